/*
 * Keeps RGBA pictures in memory that code can fill, edit or load, and draws them as textured
 * quads. Changes to the pixels only mark the texture dirty; Upload sends the whole buffer to a new
 * GL texture. The stretched and pixel-exact draws upload a dirty texture themselves, while the
 * other draws use the last upload, so their caller has to upload first. Labels are rendered
 * through a bitmap, whose pixels decide the alpha, and are uploaded at once. Larger pictures are
 * cut into a grid of 256-pixel tiles, each a texture of its own, uploaded when first drawn.
 */
#include "mapview/gl/GLTexture.h"

#include <GL/gl.h>

#include <algorithm>
#include <utility>

#include "core/AppEnvironment.h"
#include "core/BCString.h"
#include "platform/File.h"
#include "platform/HostServices.h"
#include "platform/gui/DC.h"
#include "platform/gui/Font.h"
#include "platform/gui/Hooks.h"
#include "rules/UnitImageEnvironment.h"
#include "toolkit/BCButton.h"
#include "toolkit/ImageFile.h"

using qel::mapgl::Quad;
using qel::mapgl::Tint;

namespace {

constexpr float kGLTextureNoOverBright = 1e30f;  // untinted draws never brighten
constexpr float kInset = 0.0018f;       // stretched draws keep off the texture's edge

// A failed file: the error log, the speaker and, when asked, a box.
void ReportFileFailure(const CString& text, bool box) {
    LogFileError(text);
    Beep(500, 500);
    if (box) qel::ShowPictureErrorBox(text);
}

// Alpha of a label pixel from the rendered bitmap: glyphs opaque, their
// outline half, the rest the band's alpha.
uint8_t LabelAlpha(const CBitmap& bmp, int x, int y, int lastColumn, int lastRow, uint8_t band) {
    if (bmp.GetPixel(x, y) != 0) return 255;
    const bool outline = (x > 0 && bmp.GetPixel(x - 1, y) != 0) || (x < lastColumn && bmp.GetPixel(x + 1, y) != 0) ||
                         (y > 0 && bmp.GetPixel(x, y - 1) != 0) || (y < lastRow && bmp.GetPixel(x, y + 1) != 0);
    return outline ? 128 : band;
}

// White text on black in a memory DC over the bitmap, framed in black.
void RenderLabelBitmap(CBitmap& bmp, const CString& text, CFont* font, const CRect& textRect, const CRect& frame) {
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SelectObject(&bmp);
    dc.FillSolidRect(CRect(0, 0, bmp.Width(), bmp.Height()), 0);
    dc.FillSolidRect(frame, 0);
    dc.SelectObject(font ? font : CFont::DefaultGuiFont());
    dc.SetTextColor(RGB(255, 255, 255));
    dc.SetBkMode(TRANSPARENT);
    CRect r = textRect;
    dc.DrawText(text, &r, 0);
    // Drawn after the text, so that glyphs reaching the frame are cut by a black border.
    dc.Draw3dRect(frame, 0, 0);
    dc.DeleteDC();
}

// Label texture: size, black, fully transparent.
void ClearLabel(CGLTexture& texture, int width, int height) {
    texture.Init(width, height);
    texture.Fill(0, 0, 0, 0);
}

// Writes the colour and alpha of a label pixel.
void PutLabelPixel(CGLTexture& texture, int x, int y, COLORREF c, uint8_t alpha) {
    const uint8_t bgr[3] = {static_cast<uint8_t>(GetRValue(c)), static_cast<uint8_t>(GetGValue(c)),
                            static_cast<uint8_t>(GetBValue(c))};
    texture.SetPixel(x, y, bgr);
    texture.SetAlpha(x, y, alpha);
}

}  // namespace

CGLTexture::~CGLTexture() { qel::mapgl::DeleteTexture(m_texture); }

// Negative sizes become 0. The old GL texture stays until the next Upload, so the texture size
// kept for drawing can differ from the new size until then.
void CGLTexture::Init(int width, int height) {
    m_iWidth = std::max(width, 0);
    m_iHeight = std::max(height, 0);
    m_pixels.assign(static_cast<size_t>(m_iWidth) * m_iHeight * 4, 0);
    m_strName.Empty();
    m_bDirty = true;
}

void CGLTexture::Fill(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    for (size_t i = 0; i + 3 < m_pixels.size(); i += 4) {
        m_pixels[i] = r;
        m_pixels[i + 1] = g;
        m_pixels[i + 2] = b;
        m_pixels[i + 3] = a;
    }
    m_strName.Empty();
    m_bDirty = true;
}

// Leaves the alpha alone: after Init a pixel stays invisible until SetAlpha or Fill gives it one.
void CGLTexture::SetPixel(int x, int y, const uint8_t bgr[3]) {
    uint8_t* p = MutablePixel(x, y);
    p[0] = bgr[2];
    p[1] = bgr[1];
    p[2] = bgr[0];
    m_bDirty = true;
}

void CGLTexture::SetAlpha(int x, int y, uint8_t alpha) {
    MutablePixel(x, y)[3] = alpha;
    m_bDirty = true;
}

// The members are set only after the file has been read, so a failure leaves the earlier picture
// untouched. No GL call is made here; the new pixels wait for an upload.
bool CGLTexture::LoadFromFile(const CString& path, int anchorX, int anchorY) {
    CImageFile image;
    image.SetQuiet(true);
    if (!image.Load(qel::ResolveProgramPath(path), false, 0)) {
        ReportFileFailure(FormatString(L"Error Loading File: %s", path), true);
        return false;
    }
    const int w = image.GetWidth(), h = image.GetHeight();
    std::vector<uint8_t> rows = image.DetachPixels();
    const size_t rowBytes = static_cast<size_t>(w) * 4;
    std::vector<uint8_t> pixels(rows.size());
    for (int y = 0; y < h; ++y) {
        const uint8_t* src = &rows[static_cast<size_t>(y) * rowBytes];
        // Turns the rows over, since the upload takes them bottom-up: in a picture 3 high, row 0
        // goes to row 2.
        uint8_t* dst = &pixels[static_cast<size_t>(h - 1 - y) * rowBytes];
        for (int x = 0; x < w; ++x) {
            dst[x * 4] = src[x * 4 + 2];
            dst[x * 4 + 1] = src[x * 4 + 1];
            dst[x * 4 + 2] = src[x * 4];
            dst[x * 4 + 3] = src[x * 4 + 3];
        }
    }
    m_iWidth = w;
    m_iHeight = h;
    m_pixels = std::move(pixels);
    m_strName = path;
    m_iAnchorX = anchorX;
    m_iAnchorY = anchorY;
    m_bDirty = true;
    return true;
}

void CGLTexture::Upload() {
    static unsigned uploads = 0;
    // The counter is shared by all textures, so two uploads get different numbers even when they
    // belong to different objects.
    m_nUploadSerial = ++uploads;
    m_bDirty = false;
    qel::mapgl::DeleteTexture(m_texture);
    m_iTextureWidth = m_iWidth;
    m_iTextureHeight = m_iHeight;
    m_texture = qel::mapgl::UploadTexture(m_pixels.empty() ? nullptr : m_pixels.data(), m_iWidth, m_iHeight, true,
                                          m_bRowsTopFirst);
    // The filter chosen before belonged to the deleted texture. Without this reset
    // SetNearest(true) would take the new one as already set and skip it.
    m_bNearest = false;
}

void CGLTexture::SetNearest(bool nearest) {
    // Setting the filter first draws whatever an open batch has gathered, so an unchanged filter
    // must not get that far. Without a texture the flag stays as it is, and a later call can still
    // set it.
    if (nearest == m_bNearest || !m_texture) return;
    m_bNearest = nearest;
    qel::mapgl::SetTextureFilter(m_texture, nearest);
}

Quad CGLTexture::QuadAt(float x, float y, float width, float height) const {
    Quad q;
    q.x = x - static_cast<float>(m_iAnchorX);
    q.y = y - static_cast<float>(m_iAnchorY);
    q.width = width;
    q.height = height;
    q.s0 = 0;
    // Right after an upload both sizes agree and this is 1. If Init has since made the picture 128
    // wide over a texture of 256, it is 0.5.
    q.s1 = m_iTextureWidth ? static_cast<float>(m_iWidth) / static_cast<float>(m_iTextureWidth) : 1.f;
    q.tTop = 1;
    q.tBottom = m_iTextureHeight ? 1.f - static_cast<float>(m_iHeight) / static_cast<float>(m_iTextureHeight) : 0.f;
    return TurnedForRows(q);
}

// A texture stored top row first has t 0 at the top, so both edges are mirrored: 1 and 0.25 become
// 0 and 0.75.
Quad CGLTexture::TurnedForRows(Quad q) const {
    if (m_bRowsTopFirst) {
        q.tTop = 1.f - q.tTop;
        q.tBottom = 1.f - q.tBottom;
    }
    return q;
}

// Uses the last upload even when the pixels have changed since; Upload has to come first.
void CGLTexture::Draw(float x, float y, float alpha) {
    qel::mapgl::DrawQuad(m_texture, QuadAt(x, y, static_cast<float>(m_iWidth), static_cast<float>(m_iHeight)), Tint{},
                         alpha, kGLTextureNoOverBright, true);
}

void CGLTexture::DrawTinted(float x, float y, Tint tint, float alpha) {
    DrawTintedSized(x, y, static_cast<float>(m_iWidth), static_cast<float>(m_iHeight), tint, alpha);
}

void CGLTexture::DrawTintedSized(float x, float y, float width, float height, Tint tint, float alpha) {
    qel::mapgl::DrawQuad(m_texture, QuadAt(x, y, width, height), tint, alpha, 1.f, false);
}

// The wrap cuts fractions toward zero, so x 10.7 is drawn at 10, where DrawTinted called directly
// would keep the fraction.
void CGLTexture::DrawWrapped(float x, float y, Tint tint, float alpha) {
    qel::mapgl::ForEachWrappedPosition(x, y, m_iWidth, m_iHeight, [&](int px, int py) {
        DrawTinted(static_cast<float>(px), static_cast<float>(py), tint, alpha);
    });
}

// Shows the texture at one texel per unit as long as the quad is smaller, and stretches it once
// the quad is larger: on a texture 256 wide, a width of 128 reads up to s 0.5, and a width of 512
// is held at 0.9982.
void CGLTexture::DrawStretched(float x, float y, float width, float height) {
    if (m_bDirty) Upload();
    SetNearest(false);
    Quad q = QuadAt(x, y, width, height);
    auto inset = [](float v) { return std::min(std::max(v, kInset), 1.f - kInset); };
    const float tw = m_iTextureWidth ? static_cast<float>(m_iTextureWidth) : 1.f;
    const float th = m_iTextureHeight ? static_cast<float>(m_iTextureHeight) : 1.f;
    // All four texture edges are set afresh in the bottom-up order, which undoes the turn made by
    // QuadAt; TurnedForRows must therefore run once more at the draw.
    q.s0 = kInset;
    q.s1 = inset(width / tw);
    q.tTop = 1.f - kInset;
    q.tBottom = inset(1.f - height / th);
    qel::mapgl::DrawQuad(m_texture, TurnedForRows(q), Tint{}, 1.f, kGLTextureNoOverBright, true);
}

// The whole-number position, the picture's own size and nearest sampling belong together: where
// one unit is one pixel, each pixel takes exactly one texel, with no blending.
void CGLTexture::DrawPixelExact(int x, int y) {
    if (m_bDirty) Upload();
    SetNearest(true);
    Quad q = QuadAt(static_cast<float>(x), static_cast<float>(y), static_cast<float>(m_iWidth),
                    static_cast<float>(m_iHeight));
    // The texels as they are (white opaque modulation would change nothing):
    // a plain fetch the software renderer can copy.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    qel::mapgl::DrawQuad(m_texture, q, Tint{}, 1.f, kGLTextureNoOverBright, true);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}

// Makes a one-line label in a texture of 256 by 16 and returns the columns used: text 40 wide
// gives 46, and longer text is cut at 256. Glyphs are opaque, their outline has alpha 128 and the
// band behind them 100; the columns beyond and the last two rows stay transparent.
int CGLTexture::RenderText(const CString& text) {
    constexpr int kWidth = 256, kHeight = 16, kBandRows = 14;
    const int textWidth = GetTextWidth(text, nullptr);
    const int w = std::min(textWidth + 6, kWidth);
    Init(kWidth, kHeight);
    Fill(0, 0, 0, 255);
    for (size_t i = 3; i < m_pixels.size(); i += 4) m_pixels[i] = 0;
    CBitmap bmp;
    bmp.CreateBitmap(kWidth, kHeight);
    RenderLabelBitmap(bmp, text, nullptr, CRect(3, 0, textWidth + 4, 13), CRect(0, 0, w, kBandRows));
    for (int y = 0; y < kBandRows; ++y)
        for (int x = 0; x < w; ++x)
            PutLabelPixel(*this, x, y, bmp.GetPixel(x, y), LabelAlpha(bmp, x, y, kWidth - 1, kHeight - 1, 100));
    Upload();
    return w;
}

// Makes a label up to 512 wide from two strips of 256, either of which may be null and is then
// skipped. A result above 256 means that part of the text lies on the second strip. Unlike
// RenderText it has no band: everything outside glyphs and outline is transparent.
int CGLTexture::RenderLabelText(const CString& text, CFont* font, CGLTexture* first, CGLTexture* second) {
    constexpr int kStripWidth = 256, kMaxWidth = 512;
    const CSize size = GetTextSize(text, 1000, font);
    // Text 20 high gets 32 rows and text 40 high gets 64; anything taller is cut off.
    const int rows = size.cy < 32 ? 32 : 64;
    const int textWidth = GetTextWidth(text, font);
    const int w = std::min(textWidth + 6, kMaxWidth);
    if (first) ClearLabel(*first, kStripWidth, rows);
    if (second) ClearLabel(*second, kStripWidth, rows);
    CBitmap bmp;
    bmp.CreateBitmap(kMaxWidth, rows);
    RenderLabelBitmap(bmp, text, font, CRect(3, 0, textWidth + 4, rows), CRect(0, 0, w, rows));
    for (int r = 0; r < rows; ++r)
        for (int x = 0; x < w; ++x) {
            CGLTexture* strip = x < kStripWidth ? first : second;
            if (!strip) continue;
            // Column 300 goes to column 44 of the second strip. The alpha is worked out on the
            // whole bitmap, so an outline carries on across the seam between columns 255 and 256.
            PutLabelPixel(*strip, x % kStripWidth, r, bmp.GetPixel(x, r),
                          LabelAlpha(bmp, x, r, kMaxWidth - 1, rows - 1, 0));
        }
    if (first) first->Upload();
    if (second) second->Upload();
    return w;
}

// The tiles are only filled here and get their textures at the first Draw. When the file is
// missing or cannot be read, the earlier picture stays, as nothing is replaced before the read has
// succeeded.
bool CGLTiledImage::Load(const CString& path) {
    constexpr int kTile = 256;
    const CString full = qel::ResolveProgramPath(path);
    if (!qel::FileExists(full)) {
        ReportFileFailure(FormatString(L"Cannot find file %s", full), false);
        return false;
    }
    CImageFile image;
    if (!image.Load(full, false, 0)) return false;
    m_iWidth = image.GetWidth();
    m_iHeight = image.GetHeight();
    m_strPath = full;
    // This gives one tile more than needed when the size is an exact multiple: 255 gives 1, 300
    // gives 2, and 256 also gives 2, the second staying fully transparent.
    m_iColumns = (m_iWidth + kTile) / kTile;
    m_iRows = (m_iHeight + kTile) / kTile;
    // Destroys the tiles of an earlier picture along with their textures, so loading again needs
    // the GL context.
    m_tiles.clear();
    for (int i = 0; i < m_iColumns * m_iRows; ++i) {
        auto tile = std::make_unique<CGLTexture>();
        tile->Init(kTile, kTile);
        tile->Fill(255, 0, 0, 0);
        m_tiles.push_back(std::move(tile));
    }
    const std::vector<uint8_t>& px = image.GetPixels();
    for (int y = 0; y < m_iHeight; ++y)
        for (int x = 0; x < m_iWidth; ++x) {
            const uint8_t* p = &px[(static_cast<size_t>(y) * m_iWidth + x) * 4];
            // The quotient picks the tile and the remainder the place in it: pixel (300, 10) is
            // column 44, row 10 of the second tile.
            CGLTexture* tile = Tile(x / kTile, y / kTile);
            const uint8_t bgr[3] = {p[2], p[1], p[0]};
            tile->SetPixel(x % kTile, y % kTile, bgr);
            tile->SetAlpha(x % kTile, y % kTile, p[3]);
        }
    return true;
}

void CGLTiledImage::Draw(float x, float y, float width, float height, Tint tint, float alpha) {
    // Covers a picture never loaded, and keeps the divisions that follow from a size of 0.
    if (m_iColumns == 0 || m_iWidth == 0 || m_iHeight == 0) return;
    // Tiles are scaled whole: a picture 300 wide drawn 600 wide has tiles of 512, the second
    // starting at x + 512. The grid reaches past the requested size, but only with transparent
    // texels.
    const float tileW = 256.f * (width / static_cast<float>(m_iWidth));
    const float tileH = 256.f * (height / static_cast<float>(m_iHeight));
    for (int r = 0; r < m_iRows; ++r)
        for (int c = 0; c < m_iColumns; ++c) {
            CGLTexture* tile = Tile(c, r);
            if (tile->IsDirty()) tile->Upload();
            tile->DrawTintedSized(x + tileW * static_cast<float>(c), y + tileH * static_cast<float>(r), tileW, tileH,
                                  tint, alpha);
        }
}
