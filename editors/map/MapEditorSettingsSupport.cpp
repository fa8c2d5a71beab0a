/*
 * Gives the map editor's dialogs access to the edited world, a common look and a few conversions.
 * The lookups start from g_pCommonState and give null without it, so callers must check. The
 * viewing functions work as a pair: SetViewedPlayer stores the number in the world, and
 * RefreshViewedArea reads it back to rebuild the visible area.
 */
#include "editors/map/MapEditorSettingsSupport.h"

#include <climits>

#include "app/CommonState.h"
#include "rules/TechnologyDesc.h"
#include "rules/Unitset.h"
#include "server/WorldDescServer.h"
#include "toolkit/CustomDialog.h"
#include "toolkit/GeneralWindow.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"

namespace qel::editor {

CWorldDescServer* EditedWorld() { return g_pCommonState ? g_pCommonState->GetServerWorld() : nullptr; }

// The world's own record wins; the common state's is used only when there is no world or it has no
// settings.
CWorldBuildDesc* EditedSettings() {
    CWorldDescServer* world = EditedWorld();
    if (world && world->GetSettings()) return const_cast<CWorldBuildDesc*>(world->GetSettings());
    return g_pCommonState ? g_pCommonState->GetWorldBuildDesc() : nullptr;
}

CPlayer* EditedPlayer(int number) { return g_pCommonState ? g_pCommonState->GetPlayer(number) : nullptr; }

void PrepareEditorDialog(CCustomDialog& dialog, const CString& caption, int width, int height) {
    dialog.SetWindowText(caption);
    dialog.ShowMinimizeButton(false);
    dialog.ShowMaximizeButton(false);
    dialog.ShowCloseButton(true);
    dialog.m_bResizable = false;
    dialog.m_pIcon = nullptr;
    // SWP_NOMOVE makes the two zeros meaningless: only the size changes.
    dialog.SetWindowPos(nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
}

void CreateEditorFrame(CCustomDialog& dialog, CGeneralWindow& frame, bool withContent) {
    CRect client;
    dialog.GetClientRect(&client);
    frame.Create(CRect(25, 45, client.Width() - 50, client.Height() - 100), &dialog);
    if (withContent) frame.CreateSubWindow();
}

int ReadLeadingInt(const CString& text) {
    const std::wstring& s = text.Str();
    size_t i = 0;
    while (i < s.size() && (s[i] == L' ' || s[i] == L'\t')) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == L'-' || s[i] == L'+')) negative = s[i++] == L'-';
    long long value = 0;
    // Capping at 2^31 on each digit keeps long input from overflowing, yet leaves room for INT_MIN
    // after negation. A longer positive number ends as INT_MAX; " -12ab" gives -12.
    for (; i < s.size() && s[i] >= L'0' && s[i] <= L'9'; ++i) value = std::min(value * 10 + (s[i] - L'0'), 1LL << 31);
    if (negative) value = -value;
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

void CreateEditorButton(CBCButton& button, const CString& caption, const CRect& rect, CWnd* parent, UINT id) {
    button.Create(caption, WS_CHILD | WS_VISIBLE, rect, parent, id);
    button.m_crBackground = kEditorWhite;
}

std::unique_ptr<CMaskedBitmap> LoadPlayerFlagPicture(const CPlayer& player) {
    if (player.m_strFlagFile.IsEmpty()) return nullptr;
    auto picture = std::make_unique<CMaskedBitmap>();
    // A picture that loads with no height counts as unreadable.
    if (!picture->LoadImageFile(player.GetFlagRelativePath(), kMagenta, FALSE) || picture->GetHeight() == 0)
        return nullptr;
    return picture;
}

void SetViewedPlayer(CWorldDescServer& world, int player) {
    // Stored before RefreshViewedArea, which reads the number from the world. Negative numbers
    // become 0, which makes the whole map visible.
    world.SetViewPlayer(std::max(player, 0));
    if (player <= 0) world.GetVisibleAreaMap().Fill(true);
    else RefreshViewedArea(world);
}

int GetViewedPlayer(const CWorldDescServer& world) { return world.GetViewPlayer(); }

void RefreshViewedArea(CWorldDescServer& world) {
    const int player = world.GetViewPlayer();
    if (player <= 0) return;
    CBoolMap& visible = world.GetVisibleAreaMap();
    const CPlayerDiscoveredMap* record = world.GetPlayerDiscoveredMap(player);
    // The copy needs equal sizes; with no record, or one of another size, nothing is visible.
    if (record && record->m_Map.GetWidth() == visible.GetWidth() && record->m_Map.GetHeight() == visible.GetHeight())
        visible.CopyFrom(record->m_Map);
    else
        visible.Fill(false);
}

// Counts pairs of player and technology, so one technology held by three players adds 3. Without a
// unit set the count is 0.
int CountScenarioTechnologies(const CWorldDescServer& world) {
    const CUnitset* unitset = g_pCommonState ? g_pCommonState->GetUnitset() : nullptr;
    if (!unitset) return 0;
    int count = 0;
    for (const auto& technology : unitset->GetTechnologies())
        for (int player = 1; player <= 10; ++player) count += world.HasPlayerTech(player, technology->GetName());
    return count;
}

void SEditorCheckPictures::Load() {
    m_On.LoadImageFile(L"Data\\Skins\\Default\\Check1.bmp", kMagenta, FALSE);
    m_Off.LoadImageFile(L"Data\\Skins\\Default\\Check2.bmp", kMagenta, FALSE);
}

}  // namespace qel::editor
