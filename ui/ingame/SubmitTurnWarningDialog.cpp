/*
 * Warns of shortages before a turn is submitted and reports whether the player submits anyway.
 * ConfirmSubmitTurn copies its four flags into the dialog, and OnInitDialog stacks one text block
 * with an icon for each flag set, moving y down as it goes. The check boxes are buttons whose
 * picture is swapped by hand. Their clicks act at once on the shown world or the player's world,
 * so they hold even when the player returns to the game without submitting.
 */
#include "ui/ingame/SubmitTurnWarningDialog.h"

#include <algorithm>

#include "app/VrelApp.h"
#include "core/LanguageTable.h"
#include "toolkit/GeneralSubWindow.h"
#include "ui/ingame/GameScreenSeam.h"
#include "world/WorldDescPlayer.h"

namespace {

constexpr COLORREF kSubmitTurnWarningDialogWhite = RGB(255, 255, 255);
constexpr int kWrapWidth = 460;
// Wider than kWrapWidth, so measuring does not break the wrapped lines a second time.
constexpr int kMeasureWidth = 800;

// Null without a game screen; the callers test for it.
CWorldDesc* ShownWorld() { return g_pInGameScreen ? g_pInGameScreen->GetWorldDesc() : nullptr; }

}  // namespace

bool CInGameDialogs::ConfirmSubmitTurn(bool research, bool oil, bool iron, bool food) {
    CSubmitTurnWarningDialog dialog;
    // The flags must be set before DoModal, since OnInitDialog reads them to choose the blocks.
    dialog.m_bResearchWarning = research;
    dialog.m_bOilWarning = oil;
    dialog.m_bIronWarning = iron;
    dialog.m_bFoodWarning = food;
    // Only Submit Turn submits; Return To Game and the caption's Close
    // leave the turn as it was.
    return dialog.DoModal() == IDOK;
}

CSubmitTurnWarningDialog::CSubmitTurnWarningDialog(CWnd* parent) : CCustomDialog(134, parent) {}

CSubmitTurnWarningDialog::~CSubmitTurnWarningDialog() {
    for (auto& label : m_Labels)
        if (label->m_hWnd) label->DestroyWindow();
    if (m_hWnd) DestroyWindow();
}

// Loads a picture that the dialog owns. Each one is held by its own pointer, so the address
// returned stays valid while m_Icons grows and the label can go on using it.
CMaskedBitmap* CSubmitTurnWarningDialog::Icon(const wchar_t* file) {
    auto icon = std::make_unique<CMaskedBitmap>();
    icon->LoadImageFile(file, kMagenta, FALSE);
    m_Icons.push_back(std::move(icon));
    return m_Icons.back().get();
}

void CSubmitTurnWarningDialog::SetCheckImage(CBCButton& box, bool checked) {
    // The old picture is removed first; otherwise the checked and unchecked ones would pile up on
    // the button.
    box.ClearImages();
    box.AddImage(checked ? &m_bmpChecked : &m_bmpUnchecked, 2, 5, kMagenta, FALSE);
    box.Invalidate();
}

void CSubmitTurnWarningDialog::MakeCheckBox(CBCButton& box, const CString& text, int x, int y, int id, bool checked) {
    // The caption starts at 17, right of the check picture, so 20 extra pixels fit it and leave 3
    // over. The box needs the container's content window as its parent, so it can be made only
    // after CreateSubWindow.
    const int width = GetTextSize(text, kMeasureWidth, g_DefaultFont).cx + 20;
    box.Create(text, WS_CHILD | WS_VISIBLE, CRect(x, y, x + width, y + 20), m_wndMessages.m_pContent,
               static_cast<UINT>(id));
    box.m_crBackground = kSubmitTurnWarningDialogWhite;
    box.m_nCaptionX = 17;
    SetCheckImage(box, checked);
}

BOOL CSubmitTurnWarningDialog::OnInitDialog() {
    CCustomDialog::OnInitDialog();
    const CString title = GetLanguageText(99, L"Warning");
    SetWindowText(title);
    SetCaption(title);
    m_bResizable = false;
    m_nMinWidth = 350;
    m_nMinHeight = 220;
    ShowMinimizeButton(false);
    ShowMaximizeButton(false);
    ShowCloseButton(true);
    SetWindowPos(nullptr, 0, 0, 595, 400, SWP_NOMOVE | SWP_NOZORDER);
    CenterWindow();
    CRect client;
    GetClientRect(&client);
    const int W = client.Width(), H = client.Height();
    m_wndMessages.Create(CRect(25, 45, W - 50, H - 105), this);
    m_wndMessages.CreateSubWindow();
    m_wndMessages.FitSubWindow();
    CWnd* content = m_wndMessages.m_pContent;
    m_bmpChecked.LoadImageFile(L"Data\\Skins\\Default\\Check1.bmp", kMagenta, FALSE);
    m_bmpUnchecked.LoadImageFile(L"Data\\Skins\\Default\\Check2.bmp", kMagenta, FALSE);

    // Makes one message: the caption starts at 45, and the icon is centred on the point (20, 20)
    // whatever its size. A 40-pixel icon starts at 0, a 32-pixel one at 4. m_Labels keeps the
    // label alive after the lambda returns.
    auto block = [&](const CString& text, int top, int bottom, const wchar_t* iconFile) {
        auto label = std::make_unique<CBCStatic2>();
        label->CreateStatic(text, WS_CHILD | WS_VISIBLE, CRect(10, top, 600, bottom), content);
        label->m_crBackground = kSubmitTurnWarningDialogWhite;
        label->m_nCaptionX = 45;
        CMaskedBitmap* icon = Icon(iconFile);
        label->AddImage(icon, 20 - icon->GetWidth() / 2, 20 - icon->GetHeight() / 2, RGB(255, 0, 255), FALSE);
        m_Labels.push_back(std::move(label));
    };

    // May be null; the two boxes that read it then start unchecked.
    CWorldDesc* shown = ShownWorld();
    int y = 15;
    if (m_bResearchWarning) {
        const CString text =
            WordWrapText(GetLanguageText(2449, L"You need more research orders."), kWrapWidth, g_DefaultFont);
        const int h = GetTextSize(text, kMeasureWidth, g_DefaultFont).cy;
        // A short text still leaves room for the 40-pixel icon.
        const int b = std::max(h, 28) + 25;
        block(text, 15, b, L"Data\\Images\\UI-Microscope.bmp");
        MakeCheckBox(m_btnHideResearch, GetLanguageText(2450, L"Hide research warnings in this game"), 53, b,
                     kHideResearch, shown && shown->m_bEndTurnWarning1);
        // The next block starts where the 20-pixel check box ends. A text 14 high gives b = 28 +
        // 25 = 53, so the box takes 53 to 73 and y becomes 73.
        y = b + 20;
    }
    static const struct {
        int textId;
        const wchar_t* text;
        const wchar_t* icon;
    } kResources[] = {
        {595,
         L"You are about to experience a food shortage. Civilians in your cities will starve without food.\n"
         L"Strategies to deal with this problem:\n- Trade resources or money for food.\n- Switch some of your cities "
         L"to 'Produce Wealth' and buy food with that money.\n- Avoid creating any new units because they will "
         L"consume additional food.\n- Research some technologies that increase food production.",
         L"Data\\Images\\UI-Food.bmp"},
        {597,
         L"You are about to experience an iron shortage. Your cities cannot build certain items without iron.\n"
         L"Strategies to deal with this problem:\n- Trade resources or money for iron.\n- Switch some of your cities "
         L"to 'Produce Wealth' and buy iron with that money.\n- Edit your cities' orders to build things that require "
         L"less iron.",
         L"Data\\Images\\UI-Iron.bmp"},
        {596,
         L"You are about to experience an oil shortage. Your units cannot move and your cities cannot build new items "
         L"without oil.\nStrategies to deal with this problem:\n- Trade resources or money for oil.\n- Switch some of "
         L"your cities to 'Produce Wealth' and buy oil with that money.\n- Edit your units' orders to reduce oil "
         L"consumption.  (Non-moving units don't consume oil.)\n- Build Oil Refineries to increase oil production.",
         L"Data\\Images\\UI-Oil.bmp"},
    };
    // The order must match kResources, as one index serves both. It is food, iron, oil, not the
    // order of ConfirmSubmitTurn's parameters.
    const bool flags[3] = {m_bFoodWarning, m_bIronWarning, m_bOilWarning};
    for (int i = 0; i < 3; ++i) {
        if (!flags[i]) continue;
        const CString text =
            WordWrapText(GetLanguageText(kResources[i].textId, kResources[i].text), kWrapWidth, g_DefaultFont);
        const int h = GetTextSize(text, kMeasureWidth, g_DefaultFont).cy;
        block(text, y, y + h + 10, kResources[i].icon);
        // The blocks follow each other without a gap: with y at 15 and a text 80 high, the block
        // ends at 105 and the next one starts there. A flag that is not set takes no room.
        y += h + 10;
    }
    m_bmpButton.LoadImageFile(L"Data\\Skins\\Default\\ButtonBlank110.bmp", kMagenta, FALSE);
    // One pair of boxes serves all three resources, so it comes once, after the last block.
    if (m_bFoodWarning || m_bIronWarning || m_bOilWarning) {
        MakeCheckBox(m_btnHideResources, GetLanguageText(2233, L"Hide resource warnings in this game"), 53, y + 10,
                     kHideResourcesInGame, shown && shown->m_bEndTurnWarning2);
        // Unlike the other two boxes, this one starts from the dialog's own flag and not from the
        // shown world.
        MakeCheckBox(m_btnHideFiveTurns, GetLanguageText(2234, L"Hide resource warnings for the next 5 turns"), 53,
                     y + 30, kHideResourcesFiveTurns, m_bHideFiveTurns);
        // The second box starts at y + 30 and is 20 high, so the content ends at y + 50.
        m_nContentEnd = y + 50;
    } else {
        m_nContentEnd = y + 10;
    }
    // These buttons are children of the dialog and not of the scrolled content, so they stay in
    // place while the messages scroll.
    auto button = [&](CBCButton& b, int textId, const wchar_t* text, int id, const CRect& rect) {
        b.Create(GetLanguageText(textId, text), WS_CHILD | WS_VISIBLE, rect, this, static_cast<UINT>(id));
        b.AddImage(&m_bmpButton, 0, 0, kMagenta, FALSE);
        b.m_nAlignment = 6;
        b.m_crBackground = g_crButtonFace;
    };
    // The ids IDOK and IDCANCEL tell the two answers apart: ConfirmSubmitTurn returns true for
    // IDOK alone.
    button(m_btnSubmit, 2235, L"Submit Turn", IDOK, CRect(335, 355, 445, 383));
    button(m_btnReturn, 2236, L"Return To Game", IDCANCEL, CRect(455, 355, 565, 383));
    m_wndMessages.m_pContent->SetContentSize(200, m_nContentEnd + 15);
    return TRUE;
}

// Only the three check boxes are handled here. Everything else, Submit Turn and Return To Game
// included, goes to the base class.
BOOL CSubmitTurnWarningDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    switch (LOWORD(wParam)) {
        case kHideResearch: OnHideResearchWarnings(); return TRUE;
        case kHideResourcesInGame: OnHideResourceWarningsInGame(); return TRUE;
        case kHideResourcesFiveTurns: OnHideResourceWarningsFiveTurns(); return TRUE;
        default: return CCustomDialog::OnCommand(wParam, lParam);
    }
}

// The flag lives in the shown world, so a dialog opened later on the same world shows the box as
// it was left. Without a world neither the flag nor the picture changes.
void CSubmitTurnWarningDialog::OnHideResearchWarnings() {
    CWorldDesc* shown = ShownWorld();
    if (!shown) return;
    shown->m_bEndTurnWarning1 = !shown->m_bEndTurnWarning1;
    SetCheckImage(m_btnHideResearch, shown->m_bEndTurnWarning1);
}

// Works like the research box, but on the second flag, which covers food, iron and oil together.
void CSubmitTurnWarningDialog::OnHideResourceWarningsInGame() {
    CWorldDesc* shown = ShownWorld();
    if (!shown) return;
    shown->m_bEndTurnWarning2 = !shown->m_bEndTurnWarning2;
    SetCheckImage(m_btnHideResources, shown->m_bEndTurnWarning2);
}

// The dialog's flag flips even without a player world, and the picture follows it. The new value
// is passed on each click, so a second click passes false and takes the first one back.
void CSubmitTurnWarningDialog::OnHideResourceWarningsFiveTurns() {
    m_bHideFiveTurns = !m_bHideFiveTurns;
    if (CWorldDescPlayer* world = g_pInGameScreen ? g_pInGameScreen->GetPlayerWorld() : nullptr)
        world->SetResourceWarningsSuppressed(m_bHideFiveTurns);
    SetCheckImage(m_btnHideFiveTurns, m_bHideFiveTurns);
}
