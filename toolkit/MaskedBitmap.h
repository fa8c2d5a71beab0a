// CMaskedBitmap: an interface picture with a key colour for transparency.
// Pictures with alpha are flattened onto the key colour when loaded; drawing
// leaves out exactly the pixels of the key colour.
#pragma once

#include <memory>

#include "platform/String.h"
#include "platform/gui/DC.h"

constexpr COLORREF kMagenta = RGB(255, 0, 255);

class CMaskedBitmap : public CBitmap {
public:
    CMaskedBitmap() = default;
    // ".png" (case-sensitive) loads with the magenta key; anything else plainly.
    explicit CMaskedBitmap(const CString& fileName);
    ~CMaskedBitmap();

    BOOL CreateCompatibleBitmap(CDC* dc, int width, int height);
    // Reads the file (relative names are taken from the program folder). Alpha
    // is blended onto the key colour; fully transparent pixels take the key
    // colour, or magenta when the flag is set. On failure: logs and reports
    // "Error Loading File: %s", beeps, leaves a 10 x 10 picture, FALSE.
    BOOL LoadImageFile(const CString& fileName, COLORREF key, BOOL flag);
    BOOL LoadWithKeyColor(const CString& fileName, COLORREF key, BOOL flag) { return LoadImageFile(fileName, key, flag); }
    // For opaque pictures: key colour black.
    BOOL Load(const CString& fileName) { return LoadImageFile(fileName, RGB(0, 0, 0), FALSE); }

    void Draw(CDC* dc, int x, int y);
    void DrawClipped(CDC* dc, int x, int y, int maxWidth, int maxHeight);
    // Copies every pixel except those of the key colour.
    void DrawTransparent(CDC* dc, int x, int y, COLORREF key);

    void ComputeCenter(COLORREF key);
    // Centre of the non-magenta pixels, computed once; -1 for an empty picture.
    int GetCenterX();
    int GetCenterY();

    const CString& GetFileName() const { return m_strFileName; }
    int GetWidth() const { return m_iWidth; }
    int GetHeight() const { return m_iHeight; }

private:
    void Adopt(int width, int height);
    // The mask (white where the key is, black elsewhere) and the picture with
    // its key pixels blackened, kept for the last key drawn with.
    bool PrepareMask(COLORREF key);

    CString m_strFileName;
    int m_iHeight = 0;
    int m_iWidth = 0;
    int m_iCenterX = -1;
    int m_iCenterY = -1;
    COLORREF m_maskKey = CLR_INVALID;
    std::unique_ptr<CBitmap> m_mask;
    std::unique_ptr<CBitmap> m_keyBlack;
};
