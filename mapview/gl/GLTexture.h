// CGLTexture: an RGBA picture in memory (rows bottom-up) with its GL
// texture, written pixel by pixel or loaded from a file, uploaded when it
// changed and drawn as a quad in the window's pixel projection. Beside it the
// text labels rendered into textures and CGLTiledImage, a large picture as a
// grid of 256 x 256 textures. GL calls need the map window's context.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "mapview/gl/GLDraw.h"
#include "platform/String.h"

class CFont;

class CGLTexture {
public:
    CGLTexture() = default;
    ~CGLTexture();
    CGLTexture(const CGLTexture&) = delete;
    CGLTexture& operator=(const CGLTexture&) = delete;

    // Pixels (generated content: red, green, blue, alpha)
    // A new buffer of the size with undefined contents.
    void Init(int width, int height);
    void Fill(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
    // y counted from the top; the colour in blue, green, red order (as a
    // file-loaded texture holds its pixels). No bounds test.
    void SetPixel(int x, int y, const uint8_t bgr[3]);
    void SetAlpha(int x, int y, uint8_t alpha);
    // Loads an image file (relative paths from the program folder); its pixels
    // come out blue, green, red, alpha. A failure is logged, beeped and shown
    // and leaves the texture as it was.
    bool LoadFromFile(const CString& path, int anchorX, int anchorY);

    // GL
    // A fresh texture of the pixels (the old one deleted); clears dirty.
    void Upload();
    void Draw(float x, float y, float alpha);
    void DrawTinted(float x, float y, qel::mapgl::Tint tint, float alpha);
    void DrawTintedSized(float x, float y, float width, float height, qel::mapgl::Tint tint, float alpha);
    // DrawTinted at the integer position and its world-wrap copies that show.
    void DrawWrapped(float x, float y, qel::mapgl::Tint tint, float alpha);
    // Uploads when dirty; opaque, with texture coordinates inset so that the
    // edges do not bleed.
    void DrawStretched(float x, float y, float width, float height);
    // Uploads when dirty; the whole texture opaque, one texel on each pixel
    // at a whole-pixel position (the caller's projection is one unit per
    // pixel): each pixel takes its texel unfiltered, and no edge can bleed.
    void DrawPixelExact(int x, int y);

    // Labels
    // A one-line label in the default GUI font: white glyphs, a half-
    // transparent black outline and a dark band, in a 256 x 16 texture.
    // Returns the label width (text width + 6, at most 256).
    int RenderText(const CString& text);
    // A label of up to 512 pixels in the font over one or two 256-wide
    // textures of 32 or 64 rows, without a band. Returns the label width.
    static int RenderLabelText(const CString& text, CFont* font, CGLTexture* first, CGLTexture* second = nullptr);

    int GetWidth() const { return m_iWidth; }
    int GetHeight() const { return m_iHeight; }
    int GetTextureWidth() const { return m_iTextureWidth; }
    int GetTextureHeight() const { return m_iTextureHeight; }
    int GetAnchorX() const { return m_iAnchorX; }
    int GetAnchorY() const { return m_iAnchorY; }
    void SetAnchor(int x, int y) {
        m_iAnchorX = x;
        m_iAnchorY = y;
    }
    bool IsDirty() const { return m_bDirty; }
    // Differs after every upload of any texture: a picture made from this
    // one is current while the serial and the dirty flag stay as they were.
    unsigned GetUploadSerial() const { return m_nUploadSerial; }
    // Whether the GL texture holds the top row first (t 0), as the map's
    // picture does: terrain tiles are copied into it row for row then. The
    // pixels in memory keep their order; draws sample the same picture.
    void SetRowsTopFirst(bool topFirst) {
        m_bRowsTopFirst = topFirst;
        m_bDirty = true;
    }
    bool RowsTopFirst() const { return m_bRowsTopFirst; }
    unsigned GetTextureName() const { return m_texture; }
    const CString& GetName() const { return m_strName; }
    // The four bytes of pixel (x, y), y from the top; no bounds test.
    const uint8_t* PixelAt(int x, int y) const {
        return &m_pixels[(static_cast<size_t>(m_iHeight - 1 - y) * m_iWidth + x) * 4];
    }

private:
    uint8_t* MutablePixel(int x, int y) {
        return &m_pixels[(static_cast<size_t>(m_iHeight - 1 - y) * m_iWidth + x) * 4];
    }
    qel::mapgl::Quad QuadAt(float x, float y, float width, float height) const;
    // The quad's texture rows as this texture holds them.
    qel::mapgl::Quad TurnedForRows(qel::mapgl::Quad q) const;
    void SetNearest(bool nearest);

    int m_iWidth = 0, m_iHeight = 0;
    int m_iTextureWidth = 0, m_iTextureHeight = 0;
    int m_iAnchorX = 0, m_iAnchorY = 0;
    bool m_bDirty = true;
    CString m_strName;
    std::vector<uint8_t> m_pixels;  // width x height x 4, rows bottom-up
    unsigned m_texture = 0;
    unsigned m_nUploadSerial = 0;
    bool m_bNearest = false;  // the texture samples unfiltered
    bool m_bRowsTopFirst = false;
};

// A large picture (the map editor's reference picture) as 256 x 256 tiles.
class CGLTiledImage {
public:
    CGLTiledImage() = default;
    CGLTiledImage(const CGLTiledImage&) = delete;
    CGLTiledImage& operator=(const CGLTiledImage&) = delete;

    // Relative paths from the program folder. A missing file is logged and
    // beeped; nothing changes then.
    bool Load(const CString& path);
    // The picture stretched over (x, y) and the size, tile by tile.
    void Draw(float x, float y, float width, float height, qel::mapgl::Tint tint, float alpha);

    int GetColumns() const { return m_iColumns; }
    int GetRows() const { return m_iRows; }
    int GetImageWidth() const { return m_iWidth; }
    int GetImageHeight() const { return m_iHeight; }
    const CString& GetPath() const { return m_strPath; }
    CGLTexture* Tile(int column, int row) const { return m_tiles[column + row * m_iColumns].get(); }

private:
    CString m_strPath;
    int m_iWidth = 0, m_iHeight = 0;
    int m_iColumns = 0, m_iRows = 0;
    std::vector<std::unique_ptr<CGLTexture>> m_tiles;  // tile (c, r) at c + r x columns
};
