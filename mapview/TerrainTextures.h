// The six terrain textures the texels are sampled from. Each must be a
// 256 x 256 picture; a missing or malformed one is logged and replaced by a
// flat texture of its kind's colour, so every sample stays inside a buffer.
#pragma once

#include "mapview/gl/GLTexture.h"

class CTerrainTextures {
public:
    enum EKind { Arctic, Desert, Grass, Forest, Swamp, Water, kCount };
    static constexpr int kSize = 256;

    // Takes the graphics bundle's textures once its game images are loaded,
    // else loads "Data\Images\Terrain\<kind>.bmp" for each kind.
    void Load();
    // A texture of the kind taken as it is when it is 256 x 256 with pixels,
    // else the flat one; false then.
    bool Set(EKind kind, const CGLTexture* picture);
    bool IsLoaded() const { return m_bLoaded; }
    void Unload() { m_bLoaded = false; }
    // Red, green, blue, alpha of texel (x, y), y from the top; x and y 0..255.
    const uint8_t* Texel(EKind kind, int x, int y) const { return m_Textures[kind].PixelAt(x, y); }
    const CGLTexture& Get(EKind kind) const { return m_Textures[kind]; }

private:
    void MakeFlat(EKind kind);
    CGLTexture m_Textures[kCount];
    bool m_bLoaded = false;
};

// The program's one set, loaded at its first use by a map window's builders.
CTerrainTextures& TerrainTextures();
