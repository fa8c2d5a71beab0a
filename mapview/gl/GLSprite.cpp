/*
 * Draws file-backed pictures on the map as textured quads, putting off each costly step as long as
 * it can. A load request only notes the path, key and anchor; EnsureLoaded turns it into pixels in
 * the frame, and Prepare turns the pixels into a slot on a shared page or a texture of the
 * sprite's own. Sizes and draw offsets are copied out of the frame, since draws go on after its
 * pixels have been let go. Wrapped draws repeat a plain draw for each copy that shows, or gather
 * their quads into one call. Uploading, drawing and releasing need the GL context.
 */
#include "mapview/gl/GLSprite.h"

#include <utility>
#include <vector>

#include "core/BCString.h"
#include "core/ByteStream.h"
#include "platform/File.h"
#include "platform/gui/Hooks.h"
#include "rules/UnitImageEnvironment.h"

using qel::mapgl::Quad;
using qel::mapgl::Tint;

namespace {

// One switch for every sprite, read at the moment of upload: turning it on later does not bring
// back pixels already let go.
bool g_bKeepPixels = false;

// Tints above these thresholds add light.
constexpr float kOverBright = 1.0f;
// With a component of 1.005 a sized draw adds no light, while the same tint through DrawTinted
// does.
constexpr float kOverBrightSized = 1.01f;
constexpr float kNoOverBright = 1e30f;

}  // namespace

void CGLSprite::SetKeepPixels(bool keep) { g_bKeepPixels = keep; }

bool CGLSprite::GetKeepPixels() { return g_bKeepPixels; }

CGLSprite::~CGLSprite() { Free(); }

// A request still waiting is not cancelled here: the next use reads its file all the same.
void CGLSprite::Free() {
    m_frame.Free();
    m_iDrawOffsetX = m_iDrawOffsetY = 0;
    ReleaseTexture();
}

void CGLSprite::ReleaseTexture() {
    qel::mapgl::DeleteTexture(m_texture);
    qel::mapgl::ReleaseSpriteAtlasSlot(m_atlas);
}

// Nothing is checked yet, so a missing file shows only at the first use. A second request before
// that use replaces the first.
void CGLSprite::Load(const CString& path, uint32_t keyColour, int anchorX, int anchorY) {
    m_bPending = true;
    m_strPendingPath = path;
    m_pendingKey = keyColour;
    m_iPendingAnchorX = anchorX;
    m_iPendingAnchorY = anchorY;
}

void CGLSprite::LoadPng(const CString& name, int anchorX, int anchorY) {
    Load(CBCString::EndsWith(name, L".png") ? name : name + L".png", 0, anchorX, anchorY);
}

// Only pixels in memory count as held. A sprite whose pixels went after the upload takes the
// request, and LoadNow then exchanges its texture.
void CGLSprite::LoadIfEmpty(const CString& path, uint32_t keyColour, int anchorX, int anchorY) {
    if (m_frame.HasPixels()) return;
    m_iDrawOffsetX = m_iDrawOffsetY = 0;
    Load(path, keyColour, anchorX, anchorY);
}

void CGLSprite::LoadIfEmptyNoKey(const CString& path, int anchorX, int anchorY) {
    LoadIfEmpty(path, 0, anchorX, anchorY);
}

// Keyed with colour 0 is the same as not keyed, since 0 means no key further down.
void CGLSprite::Load(const CString& path, bool keyed, uint32_t keyColour) {
    LoadIfEmpty(path, keyed ? keyColour : 0, 0, 0);
}

// A waiting request counts before its file has been looked at; if the read then fails and no
// texture exists, the answer turns to false.
bool CGLSprite::HasPixels() const { return m_bPending || m_frame.HasPixels() || GetTextureName() != 0; }

void CGLSprite::EnsureLoaded() {
    if (!m_bPending) return;
    LoadNow(m_strPendingPath, m_pendingKey, m_iPendingAnchorX, m_iPendingAnchorY);
    // Cleared whether or not the read worked, so a missing file beeps once and not at every draw.
    m_bPending = false;
}

// Draws and the wrap test take their sizes from these copies, so every path that replaces the
// frame has to call this afterwards.
void CGLSprite::TakeFrameSizes() {
    m_iImageWidth = static_cast<int16_t>(m_frame.GetImageWidth());
    m_iImageHeight = static_cast<int16_t>(m_frame.GetImageHeight());
    m_iTextureWidth = static_cast<int16_t>(FrameTextureSize(m_iImageWidth));
    m_iTextureHeight = static_cast<int16_t>(FrameTextureSize(m_iImageHeight));
    m_iDrawOffsetX = static_cast<int16_t>(m_frame.GetDrawOffsetX());
    m_iDrawOffsetY = static_cast<int16_t>(m_frame.GetDrawOffsetY());
}

// The file is read into a separate frame that is moved in only when complete, so a failure leaves
// an earlier texture, its path and its sizes as they were.
bool CGLSprite::LoadNow(const CString& path, uint32_t keyColour, int anchorX, int anchorY) {
    if (m_frame.HasPixels()) return true;
    m_iDrawOffsetX = m_iDrawOffsetY = 0;
    CUnitImageFrame loaded;
    if (!loaded.Load(path, anchorX, anchorY)) {
        // The frame logged an unreadable file; a missing one beeps too. Too
        // large pictures are refused silently.
        if (!qel::FileExists(qel::ResolveProgramPath(path))) Beep(500, 500);
        return false;
    }
    if (keyColour != 0) {
        std::vector<uint8_t> pixels = loaded.GetPixels();
        // The key has red in its lowest byte: 0x000080FF gives kr 255, kg 128, kb 0. Only an exact
        // match loses its alpha; a shade one step off stays visible.
        const uint8_t kr = keyColour & 0xFF, kg = (keyColour >> 8) & 0xFF, kb = (keyColour >> 16) & 0xFF;
        for (size_t i = 0; i + 3 < pixels.size(); i += 4)
            if (pixels[i] == kr && pixels[i + 1] == kg && pixels[i + 2] == kb) pixels[i + 3] = 0;
        loaded.SetPixels(loaded.GetImageWidth(), loaded.GetImageHeight(), std::move(pixels));
    }
    // A new picture replaces the texture of the old one at the next draw.
    if (!m_strLoadedPath.IsEmpty()) ReleaseTexture();
    m_strLoadedPath = path;
    m_frame = std::move(loaded);
    TakeFrameSizes();
    return true;
}

bool CGLSprite::LoadBlackAndMask(const CString& name, int anchorX, int anchorY) {
    return LoadWithMask(name + L"-Black.bmp", name + L"-Mask.bmp", anchorX, anchorY);
}

// Reads at once, past the request mechanism. A request still waiting finds the pixels held when
// its turn comes and ends without reading its file.
bool CGLSprite::LoadWithMask(const CString& colourPath, const CString& maskPath, int anchorX, int anchorY) {
    if (m_frame.HasPixels()) return true;
    m_iDrawOffsetX = m_iDrawOffsetY = 0;
    CUnitImageFrame loaded;
    if (!loaded.LoadWithMask(colourPath, maskPath, anchorX, anchorY)) {
        Beep(500, 500);
        return false;
    }
    if (!m_strLoadedPath.IsEmpty()) ReleaseTexture();
    m_strLoadedPath = loaded.GetLoadedPath();
    m_frame = std::move(loaded);
    TakeFrameSizes();
    return true;
}

// Has to load first: an anchor given as kCentre gets its value from the picture's size.
int CGLSprite::GetAnchorX() {
    EnsureLoaded();
    return m_frame.GetAnchorX();
}

int CGLSprite::GetAnchorY() {
    EnsureLoaded();
    return m_frame.GetAnchorY();
}

// Written to the waiting request as well, since the load would otherwise put the anchor of the
// request back.
void CGLSprite::SetAnchorX(int x) {
    m_frame.SetAnchorX(x);
    m_iPendingAnchorX = x;
}

void CGLSprite::SetAnchorY(int y) {
    m_frame.SetAnchorY(y);
    m_iPendingAnchorY = y;
}

void CGLSprite::Upload() {
    const int tw = m_iTextureWidth, th = m_iTextureHeight, w = m_iImageWidth, h = m_iImageHeight;
    // Small pictures share pages, so that the map's marks batch together.
    if (qel::mapgl::FitsSpriteAtlas(w, h) &&
        m_frame.GetPixels().size() >= static_cast<size_t>(w) * static_cast<size_t>(h) * 4) {
        // The size test before this keeps the atlas from reading past a frame with too few pixels.
        // A slot without a texture falls through to a texture of the sprite's own.
        m_atlas = qel::mapgl::AddToSpriteAtlas(m_frame.PixelAt(0, 0), w, h);
        if (m_atlas.texture != 0) return;
    }
    // The picture in the topmost rows of a power-of-two buffer, the rest
    // transparent black.
    std::vector<uint8_t> buffer(static_cast<size_t>(tw) * th * 4, 0);
    // A picture 48 high in a texture 64 high fills buffer rows 16 to 63; QuadAt reads the same
    // part, from t 0.25 to 1.
    for (int row = 0; row < h; ++row)
        std::copy_n(m_frame.PixelAt(0, row), static_cast<size_t>(w) * 4,
                    &buffer[(static_cast<size_t>(th - h + row) * tw) * 4]);
    m_texture = qel::mapgl::UploadTexture(buffer.data(), tw, th, false);
}

// Uploads once: while either texture name is set, later calls change nothing. Every draw needs
// this before QuadAt, which picks its texture columns and rows by where the picture ended up.
void CGLSprite::Prepare() {
    EnsureLoaded();
    if (m_texture == 0 && m_atlas.texture == 0 && m_frame.HasPixels()) {
        Upload();
        if (!g_bKeepPixels) m_frame.Free();
    }
}

Quad CGLSprite::QuadAt(float left, float top, float width, float height) const {
    if (m_atlas.texture != 0) return qel::mapgl::SlotQuad(m_atlas, left, top, width, height);
    Quad q;
    q.x = left;
    q.y = top;
    q.width = width;
    q.height = height;
    if (m_iTextureWidth > 0 && m_iTextureHeight > 0) {
        // A picture 100 wide in a texture 128 wide ends at s 0.78125, which keeps the transparent
        // padding out of the quad.
        q.s1 = static_cast<float>(m_iImageWidth) / m_iTextureWidth;
        q.tBottom = 1.f - static_cast<float>(m_iImageHeight) / m_iTextureHeight;
    }
    return q;
}

void CGLSprite::Draw(int x, int y) {
    Prepare();
    // With x 100, draw offset 4 and anchor 16 the left edge is at 88. If a first load failed, the
    // sizes are 0 and the quad covers nothing.
    const Quad q = QuadAt(static_cast<float>(x + m_iDrawOffsetX - m_frame.GetAnchorX()),
                          static_cast<float>(y + m_iDrawOffsetY - m_frame.GetAnchorY()), m_iImageWidth, m_iImageHeight);
    qel::mapgl::DrawQuad(GetTextureName(), q, Tint{}, 1.f, kNoOverBright, false);
}

void CGLSprite::DrawTinted(int x, int y, Tint tint, float alpha) {
    Prepare();
    const Quad q = QuadAt(static_cast<float>(x + m_iDrawOffsetX - m_frame.GetAnchorX()),
                          static_cast<float>(y + m_iDrawOffsetY - m_frame.GetAnchorY()), m_iImageWidth, m_iImageHeight);
    qel::mapgl::DrawQuad(GetTextureName(), q, tint, alpha, kOverBright, false);
}

void CGLSprite::DrawTintedScaled(int x, int y, float scale, Tint tint, float alpha) {
    Prepare();
    // The distance from anchor to edge shrinks with the picture, so the anchor stays on (x, y):
    // anchor 16, offset 4 and scale 0.5 at x 100 give a left edge of 94.
    const float left = static_cast<float>(x) - static_cast<float>(m_frame.GetAnchorX() - m_iDrawOffsetX) * scale;
    const float top = static_cast<float>(y) - static_cast<float>(m_frame.GetAnchorY() - m_iDrawOffsetY) * scale;
    const Quad q = QuadAt(left, top, m_iImageWidth * scale, m_iImageHeight * scale);
    qel::mapgl::DrawQuad(GetTextureName(), q, tint, alpha, kOverBright, false);
}

void CGLSprite::DrawTintedSized(int x, int y, int width, int height, Tint tint, float alpha) {
    Prepare();
    // Whole-number arithmetic, multiplied before dividing to keep precision: a distance of 12 in a
    // picture 64 wide drawn 30 wide gives 360 / 64 = 5. A size of 0 would divide by zero, hence
    // the test.
    const int ex = m_iImageWidth ? (m_frame.GetAnchorX() - m_iDrawOffsetX) * width / m_iImageWidth : 0;
    const int ey = m_iImageHeight ? (m_frame.GetAnchorY() - m_iDrawOffsetY) * height / m_iImageHeight : 0;
    const Quad q = QuadAt(static_cast<float>(x - ex), static_cast<float>(y - ey), static_cast<float>(width),
                          static_cast<float>(height));
    qel::mapgl::DrawQuad(GetTextureName(), q, tint, alpha, kOverBrightSized, false);
}

void CGLSprite::DrawWrapped(int x, int y) {
    // The wrap test needs the real sizes, which are 0 before the first load. The upload is left to
    // Draw, so a sprite with no copy in view makes no texture.
    EnsureLoaded();
    qel::mapgl::ForEachWrappedPosition(static_cast<float>(x), static_cast<float>(y), m_iImageWidth, m_iImageHeight,
                                       [&](int px, int py) { Draw(px, py); });
}

void CGLSprite::DrawWrappedMany(const std::vector<CPoint>& positions) {
    if (positions.empty()) return;
    Prepare();
    // Kept between frames: no allocation once it has grown.
    static std::vector<Quad> quads;
    // The buffer is shared by all sprites, so what the last call left in it must go first.
    quads.clear();
    const float dx = static_cast<float>(m_iDrawOffsetX - m_frame.GetAnchorX());
    const float dy = static_cast<float>(m_iDrawOffsetY - m_frame.GetAnchorY());
    for (const CPoint& p : positions)
        qel::mapgl::ForEachWrappedPosition(static_cast<float>(p.x), static_cast<float>(p.y), m_iImageWidth,
                                           m_iImageHeight, [&](int px, int py) {
                                               quads.push_back(QuadAt(px + dx, py + dy, m_iImageWidth, m_iImageHeight));
                                           });
    qel::mapgl::DrawQuads(GetTextureName(), quads.data(), quads.size());
}

void CGLSprite::DrawTintedWrapped(int x, int y, Tint tint, float alpha) {
    EnsureLoaded();
    qel::mapgl::ForEachWrappedPosition(static_cast<float>(x), static_cast<float>(y), m_iImageWidth, m_iImageHeight,
                                       [&](int px, int py) { DrawTinted(px, py, tint, alpha); });
}

void CGLSprite::DrawTintedScaledWrapped(int x, int y, float scale, Tint tint, float alpha) {
    EnsureLoaded();
    qel::mapgl::ForEachWrappedPosition(static_cast<float>(x), static_cast<float>(y), m_iImageWidth, m_iImageHeight,
                                       [&](int px, int py) { DrawTintedScaled(px, py, scale, tint, alpha); });
}

void CGLSprite::DrawTintedSizedWrapped(int x, int y, int width, int height, Tint tint, float alpha) {
    EnsureLoaded();
    qel::mapgl::ForEachWrappedPosition(
        static_cast<float>(x), static_cast<float>(y), m_iImageWidth, m_iImageHeight,
        [&](int px, int py) { DrawTintedSized(px, py, width, height, tint, alpha); });
}

// Writes the frame as it is held, so a sprite that has been drawn needs the keep-pixels switch on
// beforehand to have pixels left to write.
void CGLSprite::WriteTo(CByteStream& stream) {
    EnsureLoaded();
    m_frame.WriteTo(stream);
}

// While pixels are held the stream does not move on, although the result is true; a caller reading
// records in sequence has to allow for that.
bool CGLSprite::ReadFrom(CByteStream& stream) {
    if (m_frame.HasPixels()) return true;
    CUnitImageFrame read;
    if (!read.ReadFrom(stream)) return false;
    if (!m_strPendingPath.IsEmpty()) ReleaseTexture();
    m_strPendingPath = L"x";
    m_strLoadedPath = read.GetLoadedPath();
    m_frame = std::move(read);
    TakeFrameSizes();
    return true;
}

// The lowest set bit wins, so flags 3 gives the red tint. The components of 1.15 exceed 1 and so
// add light; the blue tint stops at 1.0 and adds none.
Tint GetHighlightTint(int flags) {
    if (flags & 1) return {1.15f, 0.8f, 0.8f};
    if (flags & 2) return {1.15f, 1.15f, 1.15f};
    if (flags & 4) return {0.7f, 0.7f, 1.0f};
    return {};
}

std::unique_ptr<IFlagPicture> CreateFlagPicture(EFlagPictureKind kind) {
    if (kind == EFlagPictureKind::Sprite) return std::make_unique<CGLSprite>();
    return nullptr;
}
