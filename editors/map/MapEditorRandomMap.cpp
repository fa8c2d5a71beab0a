/*
 * Runs the random-map dialog over one parameter set that lasts for the whole run. Opening turns
 * the stored values into slider positions, and OnSlider turns a moved position back into a value,
 * so the two sets of formulas must be changed together. Layout and starting islands are chosen in
 * popups, whose answers reach WindowProc as messages. A slider's value is stored before its label
 * is rebuilt, because RowText reads the stored parameters. CopyInto carries the values into a
 * world's settings.
 */
#include "editors/map/MapEditorRandomMap.h"

#include "core/LanguageTable.h"
#include "toolkit/BCStatic2.h"
#include "toolkit/GeneralPopup2.h"
#include "toolkit/GeneralSubWindow.h"
#include "toolkit/PopupWnd.h"
#include "toolkit/Slider.h"
#include "world/WorldBuildDesc.h"

namespace {
constexpr COLORREF kRandomMapWhite = RGB(255, 255, 255);

struct SLayoutName {
    int layout;
    int textId;
    const wchar_t* english;
};
// Layout 5 has no row. Popup items are numbered from 1 in this order, so Pangea is item 6, and
// ChooseLayout relies on that when it turns an item back into a layout.
constexpr SLayoutName kLayouts[] = {{0, 877, L"Small Islands"},    {1, 878, L"Medium Islands"},
                                    {2, 879, L"Large Islands"},    {3, 880, L"Small Continents"},
                                    {4, 881, L"Large Continents"}, {6, 882, L"Pangea"}};

CString LayoutName(int layout) {
    for (const SLayoutName& l : kLayouts)
        if (l.layout == layout) return GetLanguageText(l.textId, l.english);
    return CString();
}

CString IslandsText(int number) {
    return FormatString(GetLanguageText(901, L"Starting Player Islands: %d"), number);
}

// The suffix of an abundance: rare below -30, uncommon below -10, abundant above 19.
CString AbundanceSuffix(int value) {
    // The limits themselves fall on the milder side: -30 is uncommon, -10 and 19 are common, and
    // 20 is the first abundant value.
    if (value < -30) return GetLanguageText(897, L" - Rare");
    if (value < -10) return GetLanguageText(898, L" - Uncommon");
    if (value > 19) return GetLanguageText(900, L" - Abundant");
    return GetLanguageText(899, L" - Common");
}
}  // namespace

SRandomMapParameters& GetRandomMapParameters() {
    // Made at the first call with the defaults and shared by later calls, so the dialog reopens
    // with the last values set.
    static SRandomMapParameters parameters;
    return parameters;
}

// Values go over as they are, without clamping: rainfall and mountains as fractions of 1, the
// abundances as signed percentages.
void SRandomMapParameters::CopyInto(CWorldBuildDesc& settings) const {
    settings.m_iLandForm = m_nLayout;
    settings.m_iLandDensity = m_nLandDensity;
    settings.m_fRainfall = m_fRainfall;
    settings.m_fMountains = m_fMountains;
    settings.m_iCityDensity = m_nCities;
    settings.m_iGoldDensity = m_nGold;
    settings.m_iFoodDensity = m_nFood;
    settings.m_iIronDensity = m_nIron;
    settings.m_iOilDensity = m_nOil;
}

CMapEditorRandomMapDialog::CMapEditorRandomMapDialog(CWnd* parent) : CCustomDialog(134, parent) {}

CMapEditorRandomMapDialog::~CMapEditorRandomMapDialog() = default;

// Reads the shared parameters, not the slider, so a new value has to be stored before the call.
// The format %+d prints the sign, so an abundance of 0 reads +0% and counts as common.
CString CMapEditorRandomMapDialog::RowText(UINT command) {
    const SRandomMapParameters& p = GetRandomMapParameters();
    switch (command) {
        case kLandSlider: return FormatString(GetLanguageText(883, L"Land Density: %d%%"), p.m_nLandDensity);
        case kRainSlider: {
            CString text = FormatString(GetLanguageText(892, L"Rainfall: %1.0f"), p.m_fRainfall * 100.0f);
            if (p.m_fRainfall < 0.3f) return text + GetLanguageText(893, L" - Dry");
            if (p.m_fRainfall < 0.7f) return text + GetLanguageText(894, L" - Normal");
            return text + GetLanguageText(895, L" - Wet");
        }
        case kMountainSlider: {
            // Mountains have limits of their own and do not use AbundanceSuffix: the default 0.7
            // reads 70 and Common.
            CString text = FormatString(GetLanguageText(896, L"Mountains: %1.0f"), p.m_fMountains * 100.0f);
            if (p.m_fMountains < 0.4f) return text + GetLanguageText(897, L" - Rare");
            if (p.m_fMountains < 0.6f) return text + GetLanguageText(898, L" - Uncommon");
            if (p.m_fMountains < 0.8f) return text + GetLanguageText(899, L" - Common");
            return text + GetLanguageText(900, L" - Abundant");
        }
        case kCitySlider:
            return FormatString(GetLanguageText(138, L"Cities: %+d%%"), p.m_nCities) + AbundanceSuffix(p.m_nCities);
        case kGoldSlider:
            return FormatString(GetLanguageText(139, L"Gold: %+d%%"), p.m_nGold) + AbundanceSuffix(p.m_nGold);
        case kFoodSlider:
            return FormatString(GetLanguageText(140, L"Food: %+d%%"), p.m_nFood) + AbundanceSuffix(p.m_nFood);
        case kIronSlider:
            return FormatString(GetLanguageText(141, L"Iron: %+d%%"), p.m_nIron) + AbundanceSuffix(p.m_nIron);
        case kOilSlider:
            return FormatString(GetLanguageText(142, L"Oil: %+d%%"), p.m_nOil) + AbundanceSuffix(p.m_nOil);
        default: return CString();
    }
}

BOOL CMapEditorRandomMapDialog::OnInitDialog() {
    CCustomDialog::OnInitDialog();
    SetWindowText(GetLanguageText(875, L"Generate Map"));
    ShowCloseButton(true);
    m_bResizable = false;
    // Sized before the client area is measured, as the frame takes its rectangle from that area.
    SetWindowPos(nullptr, 0, 0, 365, 365, SWP_NOMOVE | SWP_NOZORDER);
    CRect client;
    GetClientRect(&client);
    m_wndFrame.Create(CRect(25, 45, client.Width() - 50, client.Height() - 100), this);
    m_wndFrame.CreateSubWindow();
    CWnd* panel = m_wndFrame.m_pContent ? static_cast<CWnd*>(m_wndFrame.m_pContent) : &m_wndFrame;
    const SRandomMapParameters& p = GetRandomMapParameters();

    m_pGeographyLabel = std::make_unique<CBCStatic2>();
    m_pGeographyLabel->CreateStatic(GetLanguageText(876, L"Geography:"), WS_CHILD | WS_VISIBLE,
                                    CRect(10, 10, 71, 30), panel);
    m_pGeographyLabel->m_crBackground = kRandomMapWhite;
    m_pLayout = std::make_unique<CBCButton>();
    m_pLayout->Create(LayoutName(p.m_nLayout), WS_CHILD | WS_VISIBLE, CRect(71, 10, 180, 30), panel, kLayoutButton);
    m_pLayout->m_crBackground = kRandomMapWhite;

    // Start positions, the reverse of OnSlider. Land 20 gives 0, and 80 gives 99 because 60 / 0.6f
    // falls just short of 100 and is cut. Rainfall 0.5 gives 49, an abundance of -50 gives 0 and
    // +49 gives 99.
    const struct {
        UINT command;
        int position;
    } kRows[] = {{kLandSlider, static_cast<int>(static_cast<float>(p.m_nLandDensity - 20) / 0.6f)},
                 {kRainSlider, static_cast<int>(p.m_fRainfall * 99.0f)},
                 {kMountainSlider, static_cast<int>(p.m_fMountains * 99.0f)},
                 {kCitySlider, p.m_nCities + 50},
                 {kGoldSlider, p.m_nGold + 50},
                 {kFoodSlider, p.m_nFood + 50},
                 {kIronSlider, p.m_nIron + 50},
                 {kOilSlider, p.m_nOil + 50}};
    int k = 0;
    for (const auto& row : kRows) {
        auto label = std::make_unique<CBCStatic2>();
        // Rows are 25 pixels apart: the eighth, k = 7, spans 210 to 230, just above the islands
        // button at 235. A ninth would cover that button.
        label->CreateStatic(RowText(row.command), WS_CHILD | WS_VISIBLE, CRect(10, 35 + 25 * k, 180, 55 + 25 * k),
                            panel);
        label->m_crBackground = kRandomMapWhite;
        auto slider = std::make_unique<CSlider>();
        slider->Create(L"", WS_CHILD | WS_VISIBLE, CRect(180, 34 + 25 * k, 302, 55 + 25 * k), panel, row.command);
        slider->Setup();
        slider->m_nValue = row.position;
        slider->m_nUserData2 = static_cast<intptr_t>(row.command);
        slider->Refresh();
        // Last use of both locals, since the moves leave them empty. The command is the key by
        // which GetRowLabel and GetSlider find the controls again.
        m_RowLabels.emplace_back(row.command, std::move(label));
        m_Sliders.emplace_back(row.command, std::move(slider));
        ++k;
    }
    m_pIslands = std::make_unique<CBCButton>();
    m_pIslands->Create(IslandsText(p.m_nStartingIslands), WS_CHILD | WS_VISIBLE, CRect(10, 235, 180, 255), panel,
                       kIslandsButton);
    m_pIslands->m_crBackground = kRandomMapWhite;
    AddOKCancelButtons();
    return TRUE;
}

// Null for an id that is no slider's; OnCommand uses that to tell slider messages from the rest.
CSlider* CMapEditorRandomMapDialog::GetSlider(UINT command) const {
    for (const auto& [id, slider] : m_Sliders)
        if (id == command) return slider.get();
    return nullptr;
}

CBCStatic2* CMapEditorRandomMapDialog::GetRowLabel(UINT command) const {
    for (const auto& [id, label] : m_RowLabels)
        if (id == command) return label.get();
    return nullptr;
}

// The position is not clamped. Land: 0 gives 20 and 99 gives 80. Rainfall: 29 gives 0.293, shown
// as 29 and Dry, while 30 gives 0.303 and Normal. Abundances: 0 gives -50 and 99 gives +49. An
// unknown command leaves parameters and labels alone.
void CMapEditorRandomMapDialog::OnSlider(UINT command, int position) {
    SRandomMapParameters& p = GetRandomMapParameters();
    switch (command) {
        case kLandSlider: p.m_nLandDensity = static_cast<int>(static_cast<float>(position) / 0.99f * 0.6f + 20.0f); break;
        case kRainSlider: p.m_fRainfall = static_cast<float>(position) / 99.0f; break;
        case kMountainSlider: p.m_fMountains = static_cast<float>(position) / 99.0f; break;
        case kCitySlider: p.m_nCities = position - 50; break;
        case kGoldSlider: p.m_nGold = position - 50; break;
        case kFoodSlider: p.m_nFood = position - 50; break;
        case kIronSlider: p.m_nIron = position - 50; break;
        case kOilSlider: p.m_nOil = position - 50; break;
        default: return;
    }
    if (CBCStatic2* label = GetRowLabel(command)) {
        label->SetWindowText(RowText(command));
        label->Invalidate();
    }
}

void CMapEditorRandomMapDialog::ChooseLayout(int data) {
    if (data < 1 || data > 6) return;
    // Items 1 to 5 are layouts 0 to 4, while item 6 is layout 6, as 5 is skipped.
    GetRandomMapParameters().m_nLayout = data <= 5 ? data - 1 : 6;
    if (m_pLayout) m_pLayout->SetWindowText(LayoutName(GetRandomMapParameters().m_nLayout));
}

void CMapEditorRandomMapDialog::ChooseStartingIslands(int number) {
    // 0 is a real choice; a number outside 0 to 10 leaves parameter and caption as they were.
    if (number < 0 || number > 10) return;
    GetRandomMapParameters().m_nStartingIslands = number;
    if (m_pIslands) m_pIslands->SetWindowText(IslandsText(number));
}

// Layout items carry 1 to 6 and island items the number itself, which is what ChooseLayout and
// ChooseStartingIslands expect. The button's id goes along to ShowAt and comes back as the
// message's wParam.
void CMapEditorRandomMapDialog::OpenPopup(UINT button, int rows, int width, int dx) {
    CBCButton* b = button == kLayoutButton ? m_pLayout.get() : m_pIslands.get();
    if (!b) return;
    CRect r;
    b->GetWindowRect(&r);
    auto* popup = new CGeneralPopup2(this);
    popup->m_nWidth = width;
    if (button == kLayoutButton) {
        int data = 1;
        for (const SLayoutName& l : kLayouts) popup->AddItem(CString(), GetLanguageText(l.textId, l.english), data++, 0, CString());
    } else {
        for (int n = 0; n <= 10; ++n) popup->AddItem(CString(), FormatString(L"%d", n), n, 0, CString());
    }
    popup->ShowAt(r.left + dx, (r.top + r.bottom) / 2, rows * 20, this, static_cast<int>(button));
}

BOOL CMapEditorRandomMapDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    // Code 0 is a plain click (BN_CLICKED); other notifications from the same ids go to the base
    // class.
    if (HIWORD(wParam) == 0) {
        if (id == kLayoutButton) {
            OpenPopup(kLayoutButton, 10, 160, 20);
            return TRUE;
        }
        if (id == kIslandsButton) {
            OpenPopup(kIslandsButton, 10, 200, 60);
            return TRUE;
        }
        if (CSlider* slider = GetSlider(id)) {
            OnSlider(id, slider->m_nValue);
            return TRUE;
        }
    }
    return CCustomDialog::OnCommand(wParam, lParam);
}

LRESULT CMapEditorRandomMapDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_POPUP_CHOSEN) {
        // Both popups leave their answer in the same static, so wParam alone says whose it is.
        if (wParam == kLayoutButton) ChooseLayout(CGeneralPopup2::m_nChosenValue);
        if (wParam == kIslandsButton) ChooseStartingIslands(CGeneralPopup2::m_nChosenValue);
        return 1;
    }
    return CCustomDialog::WindowProc(message, wParam, lParam);
}
