/*
 * Supplies the building blocks from which a unit statistics page is put together. ClearPage
 * retires the old rows, then AddLabel, AddButton and AddTemplateButton create new ones that
 * m_Children owns, and the Find methods search those. Pictures are cached in m_Pictures across
 * rebuilds, while retired rows wait in m_Retired until WindowProc receives the posted message that
 * frees them.
 */
#include "ui/rules/StatisticsPage.h"

#include <algorithm>

#include "app/AppState.h"
#include "app/CommonState.h"
#include "app/VrelDlg.h"
#include "rules/UnitPicture.h"
#include "rules/UnitTemplate.h"
#include "rules/Unitset.h"
#include "toolkit/BCButton.h"
#include "toolkit/BCStatic2.h"
#include "toolkit/MaskedBitmap.h"
#include "ui/ingame/ObjectPictures.h"
#include "world/WorldDesc.h"

CStatisticsPage::CStatisticsPage() = default;

CStatisticsPage::~CStatisticsPage() {
    // Buttons are given plain pointers to the cached pictures. Members are destroyed in reverse
    // order of declaration, which would free m_Pictures before the rows, so live and retired rows
    // are released here first.
    m_Children.clear();
    m_Retired.Free();
}

// Children without a window are passed over, since a control id can only be asked of an existing
// window.
CBCButton* CStatisticsPage::FindChild(UINT id) const {
    for (const auto& child : m_Children)
        if (child->m_hWnd && static_cast<UINT>(child->GetDlgCtrlID()) == id) return child.get();
    return nullptr;
}

// An empty caption is left out, so the first entry may be a text piece instead of the caption.
std::vector<CString> CStatisticsPage::TextsOf(const CBCButton& child) {
    std::vector<CString> texts;
    CString caption;
    child.GetWindowText(caption);
    if (!caption.IsEmpty()) texts.push_back(caption);
    for (const auto& piece : child.Texts()) texts.push_back(piece->m_strText);
    return texts;
}

CBCButton* CStatisticsPage::FindChildWithText(const CString& text) const {
    for (const auto& child : m_Children)
        for (const CString& t : TextsOf(*child))
            if (t == text) return child.get();
    return nullptr;
}

void CStatisticsPage::ClearPage() {
    ++m_nBuildCount;
    SetContentSize(1, 1);
    // Leaves m_Children empty at once, so the Find methods no longer see the old rows although
    // their objects still exist.
    m_Retired.Retire(m_Children, this);
}

CBCStatic2* CStatisticsPage::AddLabel(const CRect& rect, COLORREF background) {
    auto label = std::make_unique<CBCStatic2>();
    label->CreateStatic(L"", WS_CHILD | WS_VISIBLE, rect, this);
    label->m_crBackground = background;
    // Taken before the move. Moving the unique_ptr hands over ownership but not the object, so the
    // pointer stays good until the row is retired and freed.
    CBCStatic2* raw = label.get();
    m_Children.push_back(std::move(label));
    return raw;
}

CBCButton* CStatisticsPage::AddButton(const CString& caption, const CRect& rect, UINT id, COLORREF background) {
    auto button = std::make_unique<CBCButton>();
    button->Create(caption, WS_CHILD | WS_VISIBLE, rect, this, id);
    button->m_crBackground = background;
    CBCButton* raw = button.get();
    m_Children.push_back(std::move(button));
    return raw;
}

void CStatisticsPage::AddRightText(CBCButton& row, const CString& text, int rightX, int y) {
    if (text.IsEmpty()) return;
    // With rightX 200 and a text 35 wide, the text starts at 165.
    row.AddText(text, rightX - GetTextWidth(text, nullptr), y);
}

CMaskedBitmap* CStatisticsPage::PictureOf(const CUnitTemplate* unitTemplate) {
    if (!unitTemplate) return nullptr;
    for (auto& [owner, picture] : m_Pictures)
        if (owner == unitTemplate) return picture.get();
    std::unique_ptr<CMaskedBitmap> picture;
    if (const CUnitPicture* source = unitTemplate->GetBitmap()) picture = MakeUnitPictureBitmap(*source);
    // A template without a bitmap is stored with a null picture, so it is not tried again. The
    // pictures are held by unique_ptr, so pointers handed out earlier survive when the vector
    // grows.
    m_Pictures.emplace_back(unitTemplate, std::move(picture));
    return m_Pictures.back().second.get();
}

CBCButton* CStatisticsPage::AddTemplateButton(const CUnitTemplate* unitTemplate, const CRect& rect, UINT id,
                                              CMaskedBitmap* emptyPicture, const CString& emptyCaption) {
    CString caption = emptyCaption;
    CMaskedBitmap* picture = emptyPicture;
    if (unitTemplate) {
        caption = unitTemplate->GetExternalName();
        // "Tank (heavy)" becomes two lines, the second starting at the bracket. The tooltip below
        // uses the unbroken name.
        caption.Replace(L"(", L"\n(");
        picture = PictureOf(unitTemplate);
    }
    CBCButton* button = AddButton(caption, rect, id, kStatsWhite);
    button->m_nCaptionX = 60;
    // A picture whose centre is at (20, 16) is drawn at (10, 8), which puts that centre at (30,
    // 24).
    if (picture && picture->GetWidth() > 0)
        button->AddImage(picture, 30 - picture->GetCenterX(), 24 - picture->GetCenterY(), kMagenta, FALSE);
    if (unitTemplate) button->SetTooltipText(unitTemplate->GetExternalName());
    return button;
}

int CStatisticsPage::ViewingPlayer() {
    if (!g_pMainDlg || !g_pMainDlg->GetCurrentState()) return 0;
    const CWorldDesc* world = g_pMainDlg->GetCurrentState()->GetWorldDesc();
    return world ? world->GetOwnPlayer() : 0;
}

bool CStatisticsPage::IsBuildable(const CUnitTemplate& unitTemplate) const {
    // The current unit set of the common state takes precedence over the page's own; with neither,
    // everything counts as buildable.
    const CUnitset* rules = g_pCommonState && g_pCommonState->GetUnitset() ? g_pCommonState->GetUnitset() : m_pUnitset;
    return !rules || rules->CanPlayerBuild(ViewingPlayer(), unitTemplate.GetBuildOption(), false);
}

std::vector<const CUnitTemplate*> CStatisticsPage::CombatValueOpponents() const {
    std::vector<const CUnitTemplate*> opponents;
    if (!m_pUnitset) return opponents;
    // A militia type that is also built is listed once, among the militia.
    auto add = [&opponents](const CUnitTemplate* t) {
        if (std::find(opponents.begin(), opponents.end(), t) == opponents.end()) opponents.push_back(t);
    };
    // Militia names for which the set has no template are skipped.
    for (const CString& name : m_pUnitset->GetMilitia())
        if (const CUnitTemplate* t = m_pUnitset->FindUnitTemplate(name)) add(t);
    for (const auto& t : m_pUnitset->GetUnitTemplates())
        if (IsBuildable(*t)) add(t.get());
    return opponents;
}

LRESULT CStatisticsPage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_FREE_RETIRED_WINDOWS) {
        m_Retired.Free();
        return 0;
    }
    return CGeneralSubWindow2::WindowProc(message, wParam, lParam);
}
