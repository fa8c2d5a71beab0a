/*
 * Loads interface pictures and draws them whole, clipped, or with one key colour left out.
 * LoadImageFile decodes the file, flattens its alpha through Flatten and hands opaque pixels to
 * the base bitmap, so transparency afterwards rests on the key colour alone. DrawTransparent asks
 * PrepareMask for two helper bitmaps, which are kept until another key is used or Adopt announces
 * new pixels. Code that gives the bitmap new contents must therefore go through Adopt, which also
 * records the size.
 */
#include "toolkit/MaskedBitmap.h"

#include <algorithm>
#include <vector>

#include "core/Log.h"
#include "core/PictureCenter.h"
#include "platform/HostServices.h"
#include "platform/Paths.h"
#include "platform/gui/Hooks.h"
#include "toolkit/ImageFile.h"

namespace {

// Rows of 32-bit pixels for CreateFromPixels.
std::vector<uint8_t> Flatten(const std::vector<uint8_t>& rgba, int width, int height, COLORREF key, BOOL flag) {
    std::vector<uint8_t> out(size_t(width) * height * 4);
    const int k[3] = {GetRValue(key), GetGValue(key), GetBValue(key)};
    // The flag changes only fully transparent pixels; partly transparent ones still blend towards
    // the key.
    const COLORREF zero = flag ? RGB(255, 0, 255) : key;
    const int z[3] = {GetRValue(zero), GetGValue(zero), GetBValue(zero)};
    for (size_t i = 0; i < size_t(width) * height; ++i) {
        const uint8_t* p = &rgba[i * 4];
        uint8_t* q = &out[i * 4];
        int a = p[3];
        for (int c = 0; c < 3; ++c) {
            if (a == 255) q[c] = p[c];
            else if (a == 0) q[c] = uint8_t(z[c]);
            else q[c] = uint8_t((p[c] * a + k[c] * (255 - a)) / 255);
        }
        q[3] = 255;
    }
    return out;
}

CString ResolvePath(const CString& name) {
    // A colon anywhere, or a leading slash of either kind, marks a path to be used as it stands.
    if (name.Find(L':') >= 0 || (!name.IsEmpty() && (name[0] == L'/' || name[0] == L'\\'))) return name;
    return qel::GetProgramFolder() + L"\\" + name;
}

}  // namespace

CMaskedBitmap::CMaskedBitmap(const CString& fileName) {
    int n = fileName.GetLength();
    if (n >= 4 && fileName.Mid(n - 4) == L".png") LoadWithKeyColor(fileName, kMagenta, FALSE);
    else Load(fileName);
}

CMaskedBitmap::~CMaskedBitmap() = default;

void CMaskedBitmap::Adopt(int width, int height) {
    m_iWidth = width;
    m_iHeight = height;
    // The helper bitmaps were built from the old pixels and must not outlive them.
    m_maskKey = CLR_INVALID;
    m_mask.reset();
    m_keyBlack.reset();
}

BOOL CMaskedBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height) {
    Adopt(width, height);
    return CBitmap::CreateCompatibleBitmap(dc, width, height);
}

BOOL CMaskedBitmap::LoadImageFile(const CString& fileName, COLORREF key, BOOL flag) {
    CImageFile image;
    image.SetQuiet(true);
    if (image.Load(ResolvePath(fileName), flag != FALSE, kMagenta) && image.HasPixels()) {
        m_strFileName = image.GetPath();
        int w = image.GetWidth(), h = image.GetHeight();
        std::vector<uint8_t> pixels = Flatten(image.GetPixels(), w, h, key, flag);
        Adopt(w, h);
        CreateFromPixels(w, h, pixels.data(), w * 4, PixelFormat::RGBA);
        return TRUE;
    }
    CString message;
    message.Format(L"Error Loading File: %s", fileName);
    AppendLogLine(qel::GetUserDataFolder() + L"\\Errors.txt", message);
    Beep(500, 500);
    qel::ShowPictureErrorBox(message);
    Adopt(10, 10);
    // Gives callers that ignore the result a real bitmap to draw, matching the size just recorded.
    CBitmap::CreateBitmap(10, 10);
    return FALSE;
}

void CMaskedBitmap::Draw(CDC* dc, int x, int y) { DrawClipped(dc, x, y, m_iWidth, m_iHeight); }

void CMaskedBitmap::DrawClipped(CDC* dc, int x, int y, int maxWidth, int maxHeight) {
    if (IsNull()) return;
    CDC src;
    src.CreateCompatibleDC(dc);
    src.SelectObject(static_cast<CBitmap*>(this));
    // The limits can only shrink the copy, which starts at the picture's top left corner; a limit
    // larger than the picture has no effect.
    dc->BitBlt(x, y, std::min(Width(), maxWidth), std::min(Height(), maxHeight), &src, 0, 0, SRCCOPY);
}

bool CMaskedBitmap::PrepareMask(COLORREF key) {
    if (IsNull()) return false;
    if (m_mask && m_maskKey == key) return true;
    int w = Width(), h = Height();
    m_mask = std::make_unique<CBitmap>();
    m_keyBlack = std::make_unique<CBitmap>();
    m_mask->CreateBitmap(w, h);
    m_keyBlack->CreateBitmap(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            COLORREF c = GetPixel(x, y);
            // An exact match: a pixel one step away from the key counts as part of the picture.
            bool isKey = c == key;
            m_mask->SetPixel(x, y, isKey ? RGB(255, 255, 255) : RGB(0, 0, 0));
            m_keyBlack->SetPixel(x, y, isKey ? RGB(0, 0, 0) : c);
        }
    m_maskKey = key;
    return true;
}

void CMaskedBitmap::DrawTransparent(CDC* dc, int x, int y, COLORREF key) {
    if (!PrepareMask(key)) return;
    // Only the part the target's clip lets through: a repaint redraws a
    // button's picture for every sliver of it that changed.
    CRect clip;
    dc->GetClipBox(&clip);
    CRect part(x, y, x + Width(), y + Height());
    if (!part.IntersectRect(part, clip)) return;
    // Shifts the source by what the clip cuts off: a picture 90 wide at x 100 with a clip starting
    // at 150 gives w 40 and fromX 50.
    const int w = part.Width(), h = part.Height(), fromX = part.left - x, fromY = part.top - y;
    // Back = target AND mask (target kept only under key pixels), then XOR
    // with the picture whose key pixels are black.
    CBitmap back;
    back.CreateBitmap(w, h);
    CDC backDC, srcDC;
    backDC.CreateCompatibleDC(dc);
    backDC.SelectObject(&back);
    srcDC.CreateCompatibleDC(dc);
    backDC.BitBlt(0, 0, w, h, dc, part.left, part.top, SRCCOPY);
    srcDC.SelectObject(m_mask.get());
    // White keeps the target's bits and black clears them to 0, so the XOR below yields the
    // picture's own colour there and leaves the target alone under key pixels.
    backDC.BitBlt(0, 0, w, h, &srcDC, fromX, fromY, SRCAND);
    srcDC.SelectObject(m_keyBlack.get());
    backDC.BitBlt(0, 0, w, h, &srcDC, fromX, fromY, SRCINVERT);
    dc->BitBlt(part.left, part.top, w, h, &backDC, 0, 0, SRCCOPY);
}

void CMaskedBitmap::ComputeCenter(COLORREF key) {
    qel::ComputeKeyedCenter(Width(), Height(), key, [this](int x, int y) { return GetPixel(x, y); }, m_iCenterX,
                            m_iCenterY);
}

int CMaskedBitmap::GetCenterX() {
    // -1 stands for not yet computed. One call fills in both coordinates, so the other getter
    // usually finds its value ready.
    if (m_iHeight > 0 && m_iCenterX == -1) ComputeCenter(kMagenta);
    return m_iCenterX;
}

int CMaskedBitmap::GetCenterY() {
    if (m_iHeight > 0 && m_iCenterY == -1) ComputeCenter(kMagenta);
    return m_iCenterY;
}
