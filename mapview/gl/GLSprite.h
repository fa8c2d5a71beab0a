// CGLSprite: a file-backed picture drawn on the map as a textured quad (map
// objects, unit image frames, flags, markers). A load request only records
// the file; the first use reads it into the sprite's frame, the first draw
// makes the texture (power-of-two sized, at most 256) and then lets the
// pixels go unless the keep-pixels switch is on. The picture itself, its
// anchor and its stream form are those of CUnitImageFrame.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "mapview/gl/GLDraw.h"
#include "mapview/gl/SpriteAtlas.h"
#include "platform/String.h"
#include "platform/gui/WinDefs.h"
#include "rules/UnitImageFrame.h"
#include "world/WorldServices.h"

class CByteStream;

class CGLSprite : public IFlagPicture {
public:
    // An anchor of kCentre at load means half the picture's size.
    static constexpr int kCentre = CUnitImageFrame::kCentre;

    CGLSprite() = default;
    ~CGLSprite() override;
    CGLSprite(const CGLSprite&) = delete;
    CGLSprite& operator=(const CGLSprite&) = delete;

    // Keeps pixels after the upload, for editing and writing sprites (off by
    // default; the unit-image editor turns it on while it exists).
    static void SetKeepPixels(bool keep);
    static bool GetKeepPixels();

    // Pixels, sizes and texture back to nothing (needs the GL context).
    void Free();

    // Loading (lazy: the file is read at the first use)
    // keyColour (0x00BBGGRR) turns its pixels transparent; 0 is no key.
    void Load(const CString& path, uint32_t keyColour, int anchorX, int anchorY);
    // The name with ".png" appended unless it ends in ".png"; no key.
    void LoadPng(const CString& name, int anchorX, int anchorY);
    // Load, when the sprite holds no pixels.
    void LoadIfEmpty(const CString& path, uint32_t keyColour, int anchorX, int anchorY);
    void LoadIfEmptyNoKey(const CString& path, int anchorX, int anchorY);
    // At once: name + "-Black.bmp" with its alpha from name + "-Mask.bmp".
    // A pair of unlike sizes loads nothing.
    bool LoadBlackAndMask(const CString& name, int anchorX, int anchorY);
    bool LoadWithMask(const CString& colourPath, const CString& maskPath, int anchorX, int anchorY);
    // Does the requested load, if one waits.
    void EnsureLoaded();
    // Reads the file now (nothing while pixels are held). A failure is logged
    // to "Errors.txt" with a beep.
    bool LoadNow(const CString& path, uint32_t keyColour, int anchorX, int anchorY);

    // Sizes (the first use loads)
    int GetAnchorX();
    int GetAnchorY();
    void SetAnchorX(int x);
    void SetAnchorY(int y);
    int GetImageWidth() const { return m_iImageWidth; }
    int GetImageHeight() const { return m_iImageHeight; }
    int GetTextureWidth() const { return m_iTextureWidth; }
    int GetTextureHeight() const { return m_iTextureHeight; }
    bool IsPending() const { return m_bPending; }
    bool HoldsPixels() const { return m_frame.HasPixels(); }
    // Its own texture, or the shared page a small picture is drawn from.
    unsigned GetTextureName() const { return m_texture ? m_texture : m_atlas.texture; }
    bool IsOnSharedPage() const { return m_atlas.texture != 0; }
    const CUnitImageFrame& GetFrame() const { return m_frame; }

    // Drawing (the first draw loads and uploads). Tints above 1 add light.
    void Draw(int x, int y);
    void DrawTinted(int x, int y, qel::mapgl::Tint tint, float alpha);
    void DrawTintedScaled(int x, int y, float scale, qel::mapgl::Tint tint, float alpha);
    void DrawTintedSized(int x, int y, int width, int height, qel::mapgl::Tint tint, float alpha);
    // The same at the position and its world-wrap copies that show.
    void DrawWrapped(int x, int y);
    void DrawTintedWrapped(int x, int y, qel::mapgl::Tint tint, float alpha);
    void DrawTintedScaledWrapped(int x, int y, float scale, qel::mapgl::Tint tint, float alpha);
    void DrawTintedSizedWrapped(int x, int y, int width, int height, qel::mapgl::Tint tint, float alpha);
    // DrawWrapped at every position in one draw: one texture bind and one
    // vertex batch however many there are.
    void DrawWrappedMany(const std::vector<CPoint>& positions);

    // The frame record of the unit-image files.
    void WriteTo(CByteStream& stream);
    // Reads a record into a sprite without pixels (one holding pixels reads
    // nothing). False when the record is damaged; the sprite is then empty.
    bool ReadFrom(CByteStream& stream);

    // IFlagPicture: a keyed flag loads lazily with its anchor at the top-left.
    void Load(const CString& path, bool keyed, uint32_t keyColour) override;
    void Release() override { Free(); }
    // True while the sprite has a picture: requested, held or uploaded.
    bool HasPixels() const override;

private:
    // Sizes and offsets taken from the frame after a load or a read.
    void TakeFrameSizes();
    // Load and upload before a draw.
    void Prepare();
    void Upload();
    // The texture and its place on a shared page let go.
    void ReleaseTexture();
    qel::mapgl::Quad QuadAt(float left, float top, float width, float height) const;

    CUnitImageFrame m_frame;  // the picture while it is held
    int16_t m_iImageWidth = 0, m_iImageHeight = 0;
    int16_t m_iTextureWidth = 0, m_iTextureHeight = 0;
    int16_t m_iDrawOffsetX = 0, m_iDrawOffsetY = 0;
    unsigned m_texture = 0;            // its own texture (larger pictures)
    qel::mapgl::SAtlasSlot m_atlas;    // or its place on a shared page
    CString m_strLoadedPath;  // last successful load; "x" after a read
    bool m_bPending = false;
    CString m_strPendingPath;
    uint32_t m_pendingKey = 0;
    int m_iPendingAnchorX = 0, m_iPendingAnchorY = 0;
};

// The tint for a map object's highlight flags: bit 0 hostile-red, bit 1
// bright, bit 2 blue, else none.
qel::mapgl::Tint GetHighlightTint(int flags);

// A new empty flag picture for a player: the map's kind is a sprite. The
// dialogs' kind has no picture type of its own yet (null: not drawn).
std::unique_ptr<IFlagPicture> CreateFlagPicture(EFlagPictureKind kind);
