/*
 * Edits the name and one number of a city (population) or a resource site (amount per turn), with
 * a list of building rows for a city. The constructor sorts the object into m_pCity or
 * m_pResourceSource, and the later methods branch on those pointers. Clicks on buildings change
 * the city at once; name and number are written only in OnOK, where the clamping readers turn any
 * text into a number within range.
 */
#include "editors/map/MapEditorCityDialog.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "app/CommonState.h"
#include "core/LanguageTable.h"
#include "editors/map/MapEditorCityDialogPictures.h"
#include "toolkit/MaskedBitmap.h"
#include "objects/City.h"
#include "objects/CityEconomy.h"
#include "objects/ResourceSource.h"
#include "platform/TextCodec.h"
#include "platform/gui/Edit.h"
#include "rules/BuildingDescription.h"
#include "rules/Unitset.h"
#include "toolkit/GeneralSubWindow.h"

namespace {

// Both edits share this id, so they are told apart by their member pointers and not by id.
constexpr UINT kCityDialogEditId = 1000;
constexpr COLORREF kCityDialogLabelBackground = RGB(168, 174, 184);

// The leading number of the text as the C library's atof/atol read it.
std::string LeadingNumberText(const CString& text) {
    std::string s = qel::WideToUtf8(text);
    // std::from_chars accepts neither leading blanks nor a plus sign, so both are removed first: "
    // +12 men" becomes "12 men". Text of blanks alone becomes empty.
    const size_t start = s.find_first_not_of(" \t\r\n");
    s = start == std::string::npos ? std::string() : s.substr(start);
    if (!s.empty() && s[0] == '+') s.erase(0, 1);
    return s;
}

}  // namespace

// Parsing stops at the first character that does not fit, so "12.5abc" reads as 12.5. Text without
// a number, or one spelling infinity or NaN, counts as 0 and is then raised to low if that is
// greater. low must not exceed high.
float ReadClampedFloat(const CString& text, float low, float high) {
    const std::string s = LeadingNumberText(text);
    double value = 0.0;
    const auto result = std::from_chars(s.data(), s.data() + s.size(), value);
    if (result.ec != std::errc() || !std::isfinite(value)) value = result.ec == std::errc::result_out_of_range ? high : 0.0;
    return std::clamp(static_cast<float>(value), low, high);
}

// Only the leading whole number counts. For the range 1..99, "7.9" gives 7, "250" gives 99 and an
// empty text gives 1. A number too long for the 64-bit value takes the end of the range that its
// sign points to.
int ReadClampedInt(const CString& text, int low, int high) {
    const std::string s = LeadingNumberText(text);
    long long value = 0;
    const auto result = std::from_chars(s.data(), s.data() + s.size(), value);
    if (result.ec == std::errc::result_out_of_range) value = s[0] == '-' ? low : high;
    else if (result.ec != std::errc()) value = 0;
    return static_cast<int>(std::clamp<long long>(value, low, high));
}

// Both pointers stay null for a null object or one of another kind. The dialog then uses the
// resource layout with empty fields, and OnOK writes nothing.
CMapEditorCityDialog::CMapEditorCityDialog(IWorldPoi* object, CWnd* parent) : CCustomDialog(134, parent) {
    m_pCity = dynamic_cast<CCity*>(object);
    m_pResourceSource = dynamic_cast<CResourceSource*>(object);
}

CMapEditorCityDialog::~CMapEditorCityDialog() {
    m_Rows.clear();
    if (m_hWnd) DestroyWindow();
}

BOOL CMapEditorCityDialog::OnInitDialog() {
    CCustomDialog::OnInitDialog();
    const bool city = m_pCity != nullptr;
    m_bResizable = false;
    m_pIcon = nullptr;
    SetCaption(city ? GetLanguageText(772, L"City") : GetLanguageText(773, L"Resource"));
    // The extra height for a city holds the building list, which is not created for a resource.
    SetWindowPos(nullptr, 0, 0, 240, city ? 295 : 155, SWP_NOMOVE | SWP_NOZORDER);

    m_lblName.CreateStatic(GetLanguageText(14, L"Name:"), WS_CHILD | WS_VISIBLE, CRect(17, 40, 80, 60), this);
    m_lblName.m_crBackground = kCityDialogLabelBackground;
    m_pNameEdit = std::make_unique<CEdit>();
    m_pNameEdit->Create(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, CRect(80, 40, 214, 60), this,
                        kCityDialogEditId);
    m_pNameEdit->SetFont(GetFont());

    CString value;
    if (m_pCity) {
        m_pNameEdit->SetWindowText(m_pCity->GetName());
        value.Format(L"%0.2f", static_cast<double>(m_pCity->GetPopulation()));
    } else if (m_pResourceSource) {
        m_pNameEdit->SetWindowText(m_pResourceSource->GetName());
        value.Format(L"%d", m_pResourceSource->GetIntegerRate());
    }
    m_lblValue.CreateStatic(city ? GetLanguageText(774, L"Population:") : GetLanguageText(775, L"Resource / Turn:"),
                            WS_CHILD | WS_VISIBLE, CRect(17, 70, 110, 90), this);
    m_lblValue.m_crBackground = kCityDialogLabelBackground;
    m_pValueEdit = std::make_unique<CEdit>();
    m_pValueEdit->Create(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, CRect(110, 70, 214, 90),
                         this, kCityDialogEditId);
    m_pValueEdit->SetFont(GetFont());
    m_pValueEdit->SetWindowText(value);

    if (m_pCity) {
        m_wndBuildings.Create(CRect(22, 100, 193, 140), this);
        m_wndBuildings.CreateSubWindow();
        const CUnitset* unitset = GetCurrentUnitset();
        int k = 0;
        if (unitset) {
            for (const auto& building : unitset->GetBuildings()) {
                const CBuildingDescription* b = building.get();
                // A skipped entry does not advance k, so 10000 + k always matches the row's index
                // in m_Rows, on which OnButtonGroupClicked relies.
                if (!b) continue;
                SRow row;
                // Borrowed from the unitset, which must stay alive as long as the rows.
                row.building = b;
                row.button = std::make_unique<CBCStatic2>();
                row.button->Create(b->m_strExternalName, WS_CHILD | WS_VISIBLE, CRect(0, 20 * k, 200, 20 * k + 20),
                                   m_wndBuildings.m_pContent, 10000 + k);
                row.button->m_crBackground = RGB(255, 255, 255);
                row.button->m_nCaptionX = 20;
                ShowCheck(*row.button, m_pCity->CountBuildingsNamed(b->m_strInternalName) > 0);
                m_Rows.push_back(std::move(row));
                ++k;
            }
        }
        m_wndBuildings.m_pContent->SetContentSize(200, 20 * k);
    }
    AddOKCancelButtons();
    return TRUE;
}

// Serves new rows and clicked ones alike. Clearing first keeps a single picture per row, and the
// shared check picture is added without passing ownership.
void CMapEditorCityDialog::ShowCheck(CBCStatic2& row, bool checked) {
    row.ClearImages();
    row.AddImage(&EditorCheckPicture(checked), 6, 5, kMagenta, FALSE);
    row.Invalidate();
}

void CMapEditorCityDialog::OnButtonGroupClicked(UINT id) {
    if (!m_pCity || id < 10000 || id > 11000) return;
    const size_t k = id - 10000;
    if (k >= m_Rows.size()) return;
    const CString& name = m_Rows[k].building->m_strInternalName;
    // Any count above zero is shown as ticked, so a click then removes by name. The count is read
    // again afterwards, so the tick follows the city's real state and not an assumed toggle.
    if (m_pCity->CountBuildingsNamed(name) == 0) {
        m_pCity->AddBuildingByName(name);
    } else {
        m_pCity->RemoveBuilding(name);
    }
    ShowCheck(*m_Rows[k].button, m_pCity->CountBuildingsNamed(name) > 0);
}

// The number is rewritten even when the user left it alone, so it always ends up in range: a typed
// 150 is stored as 99, and text without a number as 1. Population keeps its fraction, while the
// resource amount is whole.
void CMapEditorCityDialog::OnOK() {
    const CString name = m_pNameEdit->WindowText();
    const CString value = m_pValueEdit->WindowText();
    if (m_pCity) {
        m_pCity->SetName(name);
        m_pCity->SetPopulation(ReadClampedFloat(value, 1.0f, 99.0f));
    } else if (m_pResourceSource) {
        m_pResourceSource->SetName(name);
        m_pResourceSource->SetResourceAmount(ReadClampedInt(value, 1, 99));
    }
    EndDialog(IDOK);
}
