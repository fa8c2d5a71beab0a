/*
 * Fills one 256 x 256 texture per terrain kind for the terrain drawing to sample. Load copies them
 * from the graphics bundle once its game images are in, else from bitmaps on disk, and Set
 * replaces a single kind. A picture that fails its test gives way to a flat fill of the same size,
 * so coordinates 0..255 stay valid either way.
 */
#include "mapview/TerrainTextures.h"

#include "core/AppEnvironment.h"
#include "core/BCString.h"
#include "mapview/images/AppImages.h"
#include "platform/File.h"
#include "rules/UnitImageEnvironment.h"
#include "toolkit/ImageFile.h"

namespace {

const wchar_t* const kNames[CTerrainTextures::kCount] = {L"Arctic", L"Desert", L"Grass", L"Forest", L"Swamp", L"Water"};
// The kind number indexes the names, the bundle's textures and the flat colours alike. Only the
// count is tested here; the order has to agree too.
static_assert(CTerrainTextures::kCount == CAppImages::kTerrainKinds);
const auto& kFlat = CAppImages::kFlatTerrain;

}  // namespace

CTerrainTextures& TerrainTextures() {
    static CTerrainTextures textures;
    return textures;
}

void CTerrainTextures::MakeFlat(EKind kind) {
    CGLTexture& t = m_Textures[kind];
    t.Init(kSize, kSize);
    t.Fill(kFlat[kind][2], kFlat[kind][1], kFlat[kind][0], 255);
}

bool CTerrainTextures::Set(EKind kind, const CGLTexture* picture) {
    // Marks the whole set as loaded, not just this kind, so the builder factory will not run Load
    // over it afterwards.
    m_bLoaded = true;
    if (!picture || picture->GetWidth() != kSize || picture->GetHeight() != kSize) {
        MakeFlat(kind);
        return false;
    }
    CGLTexture& t = m_Textures[kind];
    t.Init(kSize, kSize);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const uint8_t* p = picture->PixelAt(x, y);
            // Stored red, green, blue; SetPixel takes blue, green, red.
            const uint8_t bgr[3] = {p[2], p[1], p[0]};
            t.SetPixel(x, y, bgr);
            t.SetAlpha(x, y, p[3]);
        }
    return true;
}

void CTerrainTextures::Load() {
    if (g_pAppImages && g_pAppImages->AreGameImagesLoaded()) {
        for (int k = 0; k < kCount; ++k) {
            // The bundle's are checked and held blue, green, red, alpha.
            CGLTexture& from = g_pAppImages->TerrainTexture(k);
            // Has to come before the copy, which reads 256 x 256 texels of the source without
            // looking at its size.
            CAppImages::CheckTerrainTexture(from, k);
            CGLTexture& t = m_Textures[k];
            t.Init(kSize, kSize);
            for (int y = 0; y < kSize; ++y)
                for (int x = 0; x < kSize; ++x) t.SetPixel(x, y, from.PixelAt(x, y));
        }
        m_bLoaded = true;
        return;
    }
    for (int k = 0; k < kCount; ++k) {
        const CString path = FormatString(L"Data\\Images\\Terrain\\%s.bmp", kNames[k]);
        const CString full = qel::ResolveProgramPath(path);
        CImageFile image;
        image.SetQuiet(true);
        // The tests stop at the first failure. The last one wants 256 * 256 * 4 = 262144 bytes,
        // since the copy below indexes the buffer directly.
        bool ok = qel::FileExists(full) && image.Load(full, false, 0) && image.GetWidth() == kSize &&
                  image.GetHeight() == kSize && image.GetPixels().size() >= size_t{kSize} * kSize * 4;
        if (ok) {
            CGLTexture& t = m_Textures[k];
            t.Init(kSize, kSize);
            const std::vector<uint8_t>& px = image.GetPixels();
            for (int y = 0; y < kSize; ++y)
                for (int x = 0; x < kSize; ++x) {
                    const uint8_t* p = &px[(static_cast<size_t>(y) * kSize + x) * 4];
                    const uint8_t bgr[3] = {p[2], p[1], p[0]};
                    t.SetPixel(x, y, bgr);
                }
        } else {
            LogFileError(FormatString(L"Error Loading File: %s", path));
            // One bad file costs only its own kind: the loop goes on, and the set still counts as
            // loaded, so the file is not tried again for each new builder.
            MakeFlat(static_cast<EKind>(k));
        }
    }
    m_bLoaded = true;
}
