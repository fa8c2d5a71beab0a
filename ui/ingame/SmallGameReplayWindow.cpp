/*
 * Draws a reduced map once into m_bmpTerrain, then rebuilds the control's image list for each turn
 * asked for, terrain first and markers over it. CreateReplayWindow must run before ShowTurn, since
 * it sets the scale, the offsets and the bitmaps that ShowTurn uses. SetWorld belongs before
 * CreateReplayWindow, because the terrain is sampled only there. A replay list set later appears
 * with the next ShowTurn.
 */
#include "ui/ingame/SmallGameReplayWindow.h"

#include "app/CommonState.h"
#include "core/ByteMap.h"
#include "mapview/images/AppImages.h"
#include "server/SmallGameReplayItem.h"
#include "ui/ingame/GameScreenSeam.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDesc.h"

namespace {
// The first byte is compared as signed, so 128 to 255 count as negative and come out blue like 1
// to 7. Only 8 to 127 reach the switch on the second byte.
COLORREF TerrainColour(uint8_t a, uint8_t b) {
    if (a == 0) return RGB(40, 40, 40);
    if (static_cast<int8_t>(a) <= 7) return RGB(22, 58, 167);
    switch (b) {
        case 3: return RGB(245, 245, 250);
        case 4: return RGB(200, 190, 150);
        case 6: return RGB(4, 106, 4);
        case 9: return RGB(150, 140, 130);
        default: return RGB(63, 136, 45);
    }
}
}  // namespace

CWorldDesc* CSmallGameReplayWindow::ShownWorld() const {
    if (m_pWorld) return m_pWorld;
    return g_pInGameScreen ? g_pInGameScreen->GetWorldDesc() : nullptr;
}

bool CSmallGameReplayWindow::CreateReplayWindow(DWORD style, const CRect& rect, CWnd* parent) {
    CreateStatic(L"", style, rect, parent);
    m_strName = L"GameReplayWindow";
    m_crBackground = RGB(0, 0, 0);
    m_nWidth = rect.Width();
    m_nHeight = rect.Height();
    const CWorldBuildDesc* settings = g_pCommonState ? g_pCommonState->GetWorldBuildDesc() : nullptr;
    CWorldDesc* world = ShownWorld();
    if (!settings && world) settings = world->GetSettings();
    // Without settings, or with a size that is not positive, the default world of 1000 by 400
    // stays.
    if (settings && settings->m_iWorldWidth > 0 && settings->m_iWorldHeight > 0) {
        m_nWorldWidth = settings->m_iWorldWidth;
        m_nWorldHeight = settings->m_iWorldHeight;
    }
    // The 16 pixels are the 8-pixel margin on both sides, so rect must be larger than 16 each way.
    const float sx = static_cast<float>(m_nWorldWidth) / static_cast<float>(m_nWidth - 16);
    const float sy = static_cast<float>(m_nWorldHeight) / static_cast<float>(m_nHeight - 16);
    // The larger ratio serves both axes, so the whole map fits undistorted. A 1000 by 400 world in
    // a 216 by 116 control gives sx = 5 and sy = 4; 5 is used and the picture is 200 by 80.
    if (sy > sx) {
        m_fScaleX = m_fScaleY = sy;
        m_nOffsetX = static_cast<int>((static_cast<float>(m_nWidth) - static_cast<float>(m_nWorldWidth) / sy) * 0.5f);
    } else {
        m_fScaleX = m_fScaleY = sx;
        m_nOffsetY = static_cast<int>((static_cast<float>(m_nHeight) - static_cast<float>(m_nWorldHeight) / sx) * 0.5f);
    }
    const int pw = static_cast<int>(static_cast<float>(m_nWorldWidth) / m_fScaleX);
    const int ph = static_cast<int>(static_cast<float>(m_nWorldHeight) / m_fScaleY);
    m_bmpTerrain.CreateCompatibleBitmap(nullptr, pw, ph);
    const CByteMap* first = world ? world->GetTerrainMap() : nullptr;
    const CByteMap* second = world ? world->GetLandTypeMap() : nullptr;
    for (int j = 0; j < ph; ++j)
        for (int i = 0; i < pw; ++i) {
            const int x = static_cast<int>(static_cast<float>(i) * m_fScaleX);
            const int y = static_cast<int>(static_cast<float>(j) * m_fScaleY);
            // A missing or empty map reads as 0: without the first, the whole picture is dark
            // grey.
            const uint8_t a = first && first->GetWidth() > 0 ? first->Sample(x, y) : 0;
            const uint8_t b = second && second->GetWidth() > 0 ? second->Sample(x, y) : 0;
            m_bmpTerrain.SetPixel(i, j, TerrainColour(a, b));
        }
    m_bmpItem.LoadImageFile(L"Data\\Images\\AIRegionReplayItem.png", kMagenta, FALSE);
    ShowTurn(1);
    return true;
}

void CSmallGameReplayWindow::ShowTurn(int turn) {
    ClearImages();
    AddImage(&m_bmpTerrain, m_nOffsetX + 8, m_nOffsetY + 8, kMagenta, FALSE);
    if (const CSmallGameReplayItemList* list = m_pList) {
        for (const CSmallGameReplayItem& item : list->m_Items) {
            const int owner = item.GetOwnerAtTurn(turn);
            // An owner of -1 leaves the item out for this turn, while 0 keeps the neutral marker.
            if (owner == -1) continue;
            CMaskedBitmap* marker = &m_bmpItem;
            if (owner > 0 && g_pCommonState && g_pAppImages)
                if (const CPlayer* player = g_pCommonState->GetPlayer(owner)) {
                    CString title = player->GetFlagName();
                    // The flag is looked up without its ".bmp" ending; if none is found, the
                    // neutral marker stays.
                    if (title.Right(4) == L".bmp") title = title.Left(title.GetLength() - 4);
                    if (CMaskedBitmap* flag = g_pAppImages->FindFlagBitmap(title)) marker = flag;
                }
            // The marker is centred on the position: with scale 5 and no offset, world x 500 gives
            // cx = 108, and a marker 16 wide starts at 100.
            const float cx = static_cast<float>(m_nOffsetX + 8) + item.m_Position.m_fX / m_fScaleX;
            const float cy = static_cast<float>(m_nOffsetY + 8) + item.m_Position.m_fY / m_fScaleY;
            AddImage(marker, static_cast<int>(cx - static_cast<float>(marker->GetWidth()) / 2.0f),
                     static_cast<int>(cy - static_cast<float>(marker->GetHeight()) / 2.0f), kMagenta, FALSE);
        }
    }
    if (GetSafeHwnd()) Invalidate(FALSE);
}
