/*
 * Asks for an origin and a size, turns them into whole cells of 4 units and has the edited world
 * clip itself to that rectangle. The constructor takes the present size from the edited settings,
 * OnInitDialog builds four rows of label, field and arrows from it, and OnOK reads the fields
 * back, turns down a rectangle with too little overlap and otherwise clips and closes. The size
 * members also feed the lower limits, so they change only once a rectangle is accepted.
 */
#include "editors/map/MapEditorClippingDialog.h"

#include <algorithm>

#include "app/VrelApp.h"
#include "core/LanguageTable.h"
#include "editors/map/MapEditorSettingsSupport.h"
#include "platform/gui/Edit.h"
#include "platform/gui/SpinButton.h"
#include "server/WorldDescServer.h"
#include "toolkit/GeneralSubWindow.h"
#include "toolkit/MessageDialogs.h"
#include "world/WorldBuildDesc.h"

using namespace qel::editor;

CMapEditorMapClippingDialog::CMapEditorMapClippingDialog(CWnd* parent) : CCustomDialog(134, parent) {
    // Without settings both sizes stay 0, and MinimumSize then gives the size arrows a lower limit
    // of 4.
    if (const CWorldBuildDesc* settings = EditedSettings()) {
        m_nNewWidth = settings->m_iWorldWidth;
        m_nNewHeight = settings->m_iWorldHeight;
    }
}

CMapEditorMapClippingDialog::~CMapEditorMapClippingDialog() {
    if (m_hWnd) DestroyWindow();
}

// Intersects the new rectangle with the old map and wants at least 4 units left on both axes. The
// sums are made in 64 bits so that x + width cannot overflow. With x = 1000, width = 800 and
// oldWidth = 1002 the overlap runs from 1000 to 1002, just 2 units, so the answer is false.
bool CMapEditorMapClippingDialog::KeepsSomething(int x, int y, int width, int height, int oldWidth, int oldHeight) {
    const long long left = std::max<long long>(x, 0), right = std::min<long long>(1LL * x + width, oldWidth);
    const long long top = std::max<long long>(y, 0), bottom = std::min<long long>(1LL * y + height, oldHeight);
    return right - left >= 4 && bottom - top >= 4;
}

BOOL CMapEditorMapClippingDialog::OnInitDialog() {
    CCustomDialog::OnInitDialog();
    PrepareEditorDialog(*this, GetLanguageText(2249, L"Clip Map"), 280, 230);
    CreateEditorFrame(*this, m_wndFrame, true);
    CWnd* area = m_wndFrame.m_pContent ? static_cast<CWnd*>(m_wndFrame.m_pContent) : &m_wndFrame;
    const CString texts[kRowCount] = {GetLanguageText(2245, L"New X:"), GetLanguageText(2246, L"New Y:"),
                                      GetLanguageText(2247, L"New Width:"), GetLanguageText(2248, L"New Height:")};
    // W is the widest caption, so the columns line up whatever the language: at W = 80 a label
    // spans 15 to 105, its field 115 to 155 and its arrows 155 to 165.
    int W = 0;
    for (const CString& text : texts) W = std::max(W, GetTextWidth(text, nullptr));
    struct SRange {
        int lower, upper, start, step;
        bool editable;
    };
    // A map 600 wide gets width arrows from 600 to 4000, one 2000 wide gets 800 to 4000.
    const SRange ranges[kRowCount] = {{-1000, 1000, m_nNewX, 50, true},
                                      {-1000, 1000, m_nNewY, 50, true},
                                      {MinimumSize(m_nNewWidth), 4000, m_nNewWidth, 200, false},
                                      {MinimumSize(m_nNewHeight), 3200, m_nNewHeight, 200, false}};
    for (int k = 0; k < kRowCount; ++k) {
        SRow& row = m_Rows[k];
        const int y = 25 * k;
        row.label.CreateStatic(texts[k], WS_CHILD | WS_VISIBLE, CRect(15, 15 + y, W + 25, 36 + y), area);
        row.label.m_crBackground = kEditorWhite;
        row.edit = std::make_unique<CEdit>();
        DWORD style = WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL;
        if (!ranges[k].editable) style |= ES_READONLY;
        row.edit->Create(style, CRect(W + 35, 18 + y, W + 75, 35 + y), area, kEditId);
        if (g_DefaultFont) row.edit->SetFont(g_DefaultFont, TRUE);
        row.spin = std::make_unique<CSpinButtonCtrl>();
        row.spin->Create(WS_CHILD | WS_VISIBLE | UDS_SETBUDDYINT | UDS_NOTHOUSANDS, CRect(W + 75, 17 + y, W + 85, 36 + y),
                         area, kSpinId);
        row.spin->SetBuddy(row.edit.get());
        row.spin->SetRange32(ranges[k].lower, ranges[k].upper);
        UDACCEL accel;
        accel.nSec = 0;
        accel.nInc = static_cast<UINT>(ranges[k].step);
        row.spin->SetAccel(1, &accel);
        row.spin->SetPos32(ranges[k].start);
        row.edit->SetWindowText(FormatString(L"%d", ranges[k].start));
    }
    AddOKCancelButtons();
    return TRUE;
}

void CMapEditorMapClippingDialog::OnOK() {
    int values[kRowCount] = {};
    for (int k = 0; k < kRowCount; ++k) values[k] = m_Rows[k].edit ? ReadLeadingInt(m_Rows[k].edit->WindowText()) : 0;
    const int x = SnapToCell(values[kNewX]);
    const int y = SnapToCell(values[kNewY]);
    // The size fields follow their arrows, so they hold a range's value; a
    // typed one is kept inside it all the same.
    const int width = std::clamp(values[kNewWidth], MinimumSize(m_nNewWidth), 4000) / 4 * 4;
    // Both sizes are clamped before they are rounded down to a multiple of 4: a height of 5000
    // ends as 3200, one of 1003 as 1000.
    const int height = std::clamp(values[kNewHeight], MinimumSize(m_nNewHeight), 3200) / 4 * 4;
    // Show what the clip will use.
    if (m_Rows[kNewX].edit) m_Rows[kNewX].edit->SetWindowText(FormatString(L"%d", x));
    if (m_Rows[kNewY].edit) m_Rows[kNewY].edit->SetWindowText(FormatString(L"%d", y));
    CWorldDescServer* world = EditedWorld();
    const CWorldBuildDesc* settings = world ? world->GetSettings() : nullptr;
    if (!world || !settings) {
        EndDialog(IDOK);
        return;
    }
    if (!KeepsSomething(x, y, width, height, settings->m_iWorldWidth, settings->m_iWorldHeight)) {
        CWarningDialog box(0, GetLanguageText(2249, L"Clip Map"),
                           GetLanguageText(2952, L"The new map would keep nothing of the old one."), false, this);
        box.DoModal();
        return;
    }
    // Stored only after the check, since another OnOK after a refusal takes its lower size limits
    // from m_nNewWidth and m_nNewHeight.
    m_nNewX = x;
    m_nNewY = y;
    m_nNewWidth = width;
    m_nNewHeight = height;
    // The clip stores the new size itself; setting it first would make the
    // clip take the old grids for the new size and change nothing.
    world->ClipMap(x, y, width, height);
    EndDialog(IDOK);
}
