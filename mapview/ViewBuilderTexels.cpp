// The colour of single terrain texels: in sight, remembered, unknown, seen by
// a spectator (DrawTerrainTexel), and the road stamps.
#include <algorithm>

#include "core/BitGrid.h"
#include "core/ByteMap.h"
#include "mapview/TerrainTextures.h"
#include "mapview/TextureTileGrid.h"
#include "mapview/ViewBuilder.h"
#include "mapview/gl/GLDraw.h"
#include "mapview/gl/GLTexture.h"
#include "platform/Random.h"
#include "world/WorldDesc.h"

namespace {

// Colours terrain one texel at a time: elevation and land type are sampled from the world's maps,
// turned into a blue, green, red colour and stored through WriteTexel in the tile holding the
// point. Elevation picks the path: up to 7 is water, 8 is coast, and from 9 the land type picks a
// texture that is shaded by relief and may be tinted. The hatching of flagged cells goes on last.
// DrawVisibleTexel depends on the maps and textures alone, while DrawTerrainTexel adds random
// sparkles and a brightness.
constexpr int kTile = CTextureTileGrid::kTileSize;

// Blue, green, red.
constexpr uint8_t kWaterColours[8][3] = {{0, 0, 0},       {170, 60, 20},  {195, 70, 40},  {215, 85, 45},
                                         {230, 100, 60},  {240, 120, 70}, {240, 140, 90}, {255, 140, 90}};
constexpr uint8_t kCoastColour[3] = {180, 230, 255};
// In the order of the index chosen in DrawRoadTexel: land types 6, 5, 3, 4, 11. Only the mean of
// the three channels reaches the stamp, as a brightness.
constexpr uint8_t kRoadColours[5][3] = {
    {40, 160, 60}, {30, 145, 50}, {225, 225, 225}, {180, 220, 235}, {30, 120, 50}};
constexpr uint8_t kKnownColour[3] = {45, 35, 35};

// The tint colour of a tint digit; black for digits other than 1 to 3.
void TintColour(int digit, uint8_t out[3]) {
    static constexpr uint8_t kTints[3][3] = {{216, 237, 250}, {185, 218, 236}, {131, 165, 208}};
    // Tint codes reach 127, so a digit can be as high as 12; the range test keeps the index inside
    // the table.
    for (int i = 0; i < 3; ++i) out[i] = digit >= 1 && digit <= 3 ? kTints[digit - 1][i] : 0;
}

void SetColour(uint8_t c[4], const uint8_t bgr[3]) {
    c[0] = bgr[0];
    c[1] = bgr[1];
    c[2] = bgr[2];
    c[3] = 255;
}

// The terrain texture's texel as blue, green, red.
void TextureTexel(CTerrainTextures::EKind kind, int x, int y, uint8_t c[4]) {
    // The modulo repeats the texture every kTile units.
    const uint8_t* p = TerrainTextures().Texel(kind, x % kTile, y % kTile);
    // The texture stores red first, so red and blue change places here.
    c[0] = p[2];
    c[1] = p[1];
    c[2] = p[0];
    c[3] = 255;
}

// Every channel times the factor plus the offset, truncated, at most 255.
// Computed in double from the single-precision factor, so 10 x 0.7 + 100
// stays below 107.
void Hatch(uint8_t c[4], float factor, double offset) {
    // The cap comes before the cast: 255 x 0.7 + 100 is about 278, which a byte cannot hold.
    for (int i = 0; i < 3; ++i)
        c[i] = static_cast<uint8_t>(std::min(255.0, static_cast<double>(factor) * c[i] + offset));
}

// s is the tint's share, from 0 to 1. With tint 216, colour 100 and s 0.2 the sum is 43.2 + 80,
// stored as 123.
void BlendTint(uint8_t c[4], const uint8_t tint[3], float s) {
    for (int i = 0; i < 3; ++i) c[i] = static_cast<uint8_t>(tint[i] * s + c[i] * (1 - s));
}

// Squares of 2 by 2 units: (0,0) and (2,2) are dark, (2,0) and (0,2) light. A 4 by 4 cell
// therefore shows two of each.
bool IsLightSquare(int x, int y) { return (x % 4 < 2) != (y % 4 < 2); }

// Relief level 0..4 of a point of elevation e against the sample n six
// units up and left.
int ReliefLevel(int n, int e) {
    // For e = 12, n of 14, 13, 12, 11 and 10 give levels 0, 1, 2, 3 and 4. The wider difference
    // must be tested first, as it also passes the narrower test.
    if (n > e + 1) return 0;
    if (n > e) return 1;
    if (n < e - 1) return 4;
    if (n < e) return 3;
    return 2;
}

}  // namespace

int CViewBuilder::SampleElevation(int x, int y) const {
    // A byte above 127 is a negative elevation: drawn as depth 0.
    return std::max<int>(static_cast<int8_t>(m_pWorld->GetTerrainMap()->Sample(x, y)), 0);
}

int CViewBuilder::SampleGround(int x, int y) const {
    return std::max<int>(static_cast<int8_t>(m_pWorld->GetLandTypeMap()->Sample(x, y)), 0);
}

bool CViewBuilder::IsCellFlagged(int x, int y) const {
    const CBitGrid* flags = m_pWorld->GetImpassableMask();
    // Without a mask no cell is flagged. One cell covers 4 by 4 units, so x = 7 falls in column 1.
    return flags && flags->GetCell(x / 4, y / 4);
}

void CViewBuilder::WriteTexel(int x, int y, const uint8_t bgr[3]) {
    // The point must lie on the map: the tile is used unchecked, and a negative x would leave a
    // negative remainder.
    m_pTiles->GetTile(x / kTile, y / kTile)->SetPixel(x % kTile, y % kTile, bgr);
}

// False lets DrawVisibleTexel carry on; true would end it before it writes the texel.
bool CViewBuilder::DrawDebugOverlayTexel(int, int) { return false; }

void CViewBuilder::DrawUnknownTexel(int x, int y) {
    static constexpr uint8_t kBlack[3] = {0, 0, 0};
    WriteTexel(x, y, kBlack);
}

void CViewBuilder::DrawKnownTexel(int x, int y) { WriteTexel(x, y, kKnownColour); }

void CViewBuilder::DrawVisibleTexel(int x, int y) {
    // Without textures the texel keeps what it held.
    if (!TerrainTextures().IsLoaded()) return;
    if (DrawDebugOverlayTexel(x, y)) return;
    const int e = SampleElevation(x, y);
    const bool flagged = IsCellFlagged(x, y);
    // Level 2 is even ground. It stays for water, coast and the first six rows and columns, which
    // have no sample six units up and left.
    int k = 2;
    if (e >= 9 && x >= 6 && y >= 6) k = ReliefLevel(SampleElevation(x - 6, y - 6), e);
    uint8_t c[4] = {0, 0, 0, 255};
    if (e <= 7) {
        if (e == 1)
            TextureTexel(CTerrainTextures::Water, x, y, c);
        else
            SetColour(c, kWaterColours[e]);
    } else if (e == 8) {
        SetColour(c, kCoastColour);
    } else {
        // The tens give the tint's colour and the units its strength: 27 is colour 2 at 7/15.
        // Negative bytes become 0, no tint.
        const int t = std::max<int>(static_cast<int8_t>(m_pWorld->GetMapColoringMap()->GetCell(x / 4, y / 4)), 0);
        const int digit = t / 10, strength = t % 10;
        uint8_t tint[3] = {0, 0, 0};
        if (t >= 1 && strength >= 1) TintColour(digit, tint);
        const int g = SampleGround(x, y);
        // A land type without a case keeps row -1 and stays black.
        int row = -1;
        bool tinted = true;
        CTerrainTextures::EKind kind = CTerrainTextures::Grass;
        switch (g) {
            case 3: case 9: kind = CTerrainTextures::Arctic; row = g; tinted = false; break;
            case 4: kind = CTerrainTextures::Desert; row = 4; break;
            case 5: kind = CTerrainTextures::Grass; row = 5; break;
            case 6: case 7: case 8: kind = CTerrainTextures::Forest; row = 6; break;
            case 11: kind = CTerrainTextures::Swamp; row = 11; break;
            default: break;
        }
        if (row >= 0) {
            TextureTexel(kind, x, y, c);
            // Relief comes before the tint, so the tint itself is not shaded.
            ScaleColour(c, ReliefRow(row)[k]);
            if (tinted && digit >= 1 && strength >= 1) BlendTint(c, tint, strength / 15.0f);
        }
    }
    if (flagged) {
        if (IsLightSquare(x, y))
            Hatch(c, 0.7f, 100.0);
        else
            Hatch(c, 0.05f, 0.0);
    }
    WriteTexel(x, y, c);
}

void CViewBuilder::DrawTerrainTexel(int x, int y, float brightness) {
    if (!TerrainTextures().IsLoaded()) return;
    int e = SampleElevation(x, y);
    const bool flagged = IsCellFlagged(x, y);
    int k = 2;
    if (e == 1) {
        const int r = qel::Rand() % 40;  // sparkles on deep water
        // About one texel in 40 each turns to elevation 3 or 2, and so takes a flat palette colour
        // instead of the water texture.
        if (r == 0) e = 3;
        if (r == 1) e = 2;
    }
    if (e >= 9) {
        // Relief must compare sampled elevations, and e is changed below.
        const int e0 = e;
        const int s = qel::Rand();
        e = e < 19 ? e + s % 4 : e + s % 2;
        if (x > 5 && y > 5) k = ReliefLevel(SampleElevation(x - 6, y - 6), e0);
        e = std::min(e, 24);
    }
    uint8_t c[4] = {0, 0, 0, 255};
    // Set once brightness has been applied, so that no texel is scaled twice.
    bool scaled = false;
    if (e == 1) {
        TextureTexel(CTerrainTextures::Water, x, y, c);
    } else if (e <= 7) {
        SetColour(c, kWaterColours[e]);
        ScaleColour(c, brightness);
        scaled = true;
    } else if (e == 8) {
        SetColour(c, kCoastColour);
    } else {
        const int t = std::max<int>(static_cast<int8_t>(m_pWorld->GetMapColoringMap()->GetCell(x / 4, y / 4)), 0);
        const int digit = t / 10, strength = t % 10;
        uint8_t tint[3] = {0, 0, 0};
        TintColour(digit, tint);
        const int g = SampleGround(x, y);
        struct SKind {
            CTerrainTextures::EKind kind;
            float factors[5];
            // Only desert and grass take the tint here, whereas DrawVisibleTexel also tints forest
            // and swamp.
            bool tinted;
        };
        static constexpr SKind kArctic{CTerrainTextures::Arctic, {0.90f, 0.93f, 1, 1.10f, 1.15f}, false};
        static constexpr SKind kDesert{CTerrainTextures::Desert, {0.90f, 0.95f, 1, 1.05f, 1.10f}, true};
        static constexpr SKind kGrass{CTerrainTextures::Grass, {0.85f, 0.90f, 1, 1.05f, 1.07f}, true};
        static constexpr SKind kForest{CTerrainTextures::Forest, {0.75f, 0.85f, 1, 1.10f, 1.15f}, false};
        static constexpr SKind kSwamp{CTerrainTextures::Swamp, {1, 1, 1, 1, 1}, false};
        const SKind* kind = nullptr;
        switch (g) {
            case 3: case 9: kind = &kArctic; break;
            case 4: kind = &kDesert; break;
            case 5: kind = &kGrass; break;
            case 6: case 7: case 8: kind = &kForest; break;
            case 11: kind = &kSwamp; break;
            default: break;
        }
        if (kind) {
            TextureTexel(kind->kind, x, y, c);
            if (k != 2) ScaleColour(c, kind->factors[k]);
            if (kind->tinted && digit > 0 && strength > 0) {
                const float u = strength / 15.0f;
                for (int i = 0; i < 3; ++i) c[i] = static_cast<uint8_t>(c[i] * (1 - u) + tint[i] * u);
            }
        }
    }
    // Brightness goes on before the hatching, whose added 100 is therefore not dimmed.
    if (!scaled) ScaleColour(c, brightness);
    if (flagged) {
        if (IsLightSquare(x, y))
            Hatch(c, 0.6f, 100.0);
        else
            Hatch(c, 0.65f, 0.0);
    }
    WriteTexel(x, y, c);
}

void CViewBuilder::DrawRoadTexel(int x, int y, float strength) {
    const CGLViewState& v = GLViewState();
    const int w = v.m_iWorldWidth, h = v.m_iWorldHeight;
    // An empty world would mean a remainder by zero and a clamp with crossed bounds below.
    if (w <= 0 || h <= 0) return;
    // The sample point itself, brought onto the map.
    const int sx = std::clamp(v.m_bWrapX ? (x % w + w) % w : x, 0, w - 1);
    // With h = 100, y = -1 samples row 99 on a wrapping map and row 0 otherwise.
    const int sy = std::clamp(v.m_bWrapY ? (y % h + h) % h : y, 0, h - 1);
    uint8_t base[3] = {0, 0, 0};
    if (SampleElevation(sx, sy) > 7) {
        int index = -1;
        switch (SampleGround(sx, sy)) {
            case 6: index = 0; break;
            case 5: index = 1; break;
            case 3: index = 2; break;
            case 4: index = 3; break;
            case 11: index = 4; break;
            default: break;
        }
        if (index >= 0) std::copy(kRoadColours[index], kRoadColours[index] + 3, base);
    }
    float d = static_cast<float>(base[0] + base[1] + base[2]);
    d = d / 3.0f;
    d = d / 255.0f;
    // From 0.75 on black to at most 1.5. Land type 6 has mean 86.7, so d is about 1.005 and the
    // stamp at strength 1 is 35, 50, 50.
    d = 0.75f + 0.75f * d;
    const uint8_t stamp[3] = {static_cast<uint8_t>(d * 35 * strength), static_cast<uint8_t>(d * 50 * strength),
                              static_cast<uint8_t>(d * 50 * strength)};
    // Nine texels get the one colour taken at the centre, replacing what was there.
    for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i) {
            int tx = x + i, ty = y + j;
            // Past an edge the stamp is cut off, or continues on the opposite side if the map
            // wraps: with w = 100, column 100 becomes 0.
            if (tx < 0 || tx >= w) {
                if (!v.m_bWrapX) continue;
                tx = ((tx % w) + w) % w;
            }
            if (ty < 0 || ty >= h) {
                if (!v.m_bWrapY) continue;
                ty = ((ty % h) + h) % h;
            }
            WriteTexel(tx, ty, stamp);
        }
}
