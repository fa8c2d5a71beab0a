/*
 * Runs the file dialog in save or load mode, steered by flags the caller sets before it opens.
 * OnInitDialog turns them into a title, a viewer listing and a row of buttons. A pick in the
 * viewer comes back through OnSelectionChanged to OnFileSelected, which fills the result strings
 * and the name field. In save mode OnNameChange filters the typing and OnSave builds the name and
 * path from the field; in load mode OnLoad only closes, since the pick has already filled the
 * results. The caller reads the strings after IDOK.
 */
#include "toolkit/LoadSaveDialog2.h"

#include <cwchar>

#include "core/DocumentFolders.h"
#include "core/HeaderInformationForFile.h"
#include "core/LanguageTable.h"
#include "platform/File.h"
#include "platform/gui/Font.h"
#include "platform/gui/Hooks.h"
#include "toolkit/MessageDialogs.h"

namespace {


// Characters a typed name may hold.
bool IsNameCharacter(wchar_t c) {
    // ASCII letters and digits only, and no dot: OnSave appends the extension itself.
    return c == L' ' || c == L'(' || c == L')' || c == L'-' || c == L'_' || (c >= L'a' && c <= L'z') ||
           (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9');
}

bool AskWarning(const CString& message) {
    CWarningDialog box(0, GetLanguageText(99, L"Warning"), message, true, nullptr);
    return box.DoModal() == IDOK;
}

}  // namespace

CLoadSaveDialog2::CLoadSaveDialog2(CWnd* parent) : CCustomDialog(134, parent) {}

CLoadSaveDialog2::~CLoadSaveDialog2() {
    // Takes the window down while the child controls and the viewer still exist; members are
    // destroyed only after this body.
    if (m_hWnd) DestroyWindow();
}

bool CLoadSaveDialog2::AnyGameKind() const {
    return m_abGameKinds[0] || m_abGameKinds[1] || m_abGameKinds[2] || m_abGameKinds[3];
}

void CLoadSaveDialog2::MakeButton(CBCStatic2& button, const CString& text, const CRect& rect, UINT id) {
    button.Create(text, WS_CHILD | WS_VISIBLE, rect, this, id);
    button.AddImage(&Skin(DialogSkin::ButtonBlank90), 0, 0, kMagenta, FALSE);
    button.m_nAlignment = 6;
    button.m_crBackground = g_crButtonFace;
}

BOOL CLoadSaveDialog2::OnInitDialog() {
    CCustomDialog::OnInitDialog();

    struct Title {
        bool kinds;
        int saveId, loadId;
        const wchar_t *save, *load;
    } titles[] = {
        {m_bMaps && m_bScenarios, 100, 101, L"Save Scenario/Map", L"Load Scenario/Map"},
        {m_bMaps, 102, 103, L"Save Map", L"Load Map"},
        {m_bScenarios, 104, 105, L"Save Scenario", L"Load Scenario"},
        {AnyGameKind(), 106, 29, L"Save Game", L"Load Game"},
        {m_bRules, 107, 108, L"Save Rules", L"Load Rules"},
    };
    // The first row that applies wins, so the combined maps and scenarios row has to stand before
    // the two single ones.
    for (const Title& t : titles) {
        if (!t.kinds) continue;
        SetWindowText(m_bSave ? GetLanguageText(t.saveId, t.save) : GetLanguageText(t.loadId, t.load));
        break;
    }

    m_bmpIcon.LoadImageFile(L"Data\\Skins\\Default\\DialogIconFile.bmp", kMagenta, FALSE);
    m_pIcon = &m_bmpIcon;
    ShowHelpButton(false);
    ShowMinimizeButton(false);
    ShowMaximizeButton(false);
    ShowCloseButton(true);
    m_bResizable = false;
    m_nMinWidth = 720;
    m_nMinHeight = 420;
    SetWindowPos(nullptr, 0, 0, 720, 480, SWP_NOZORDER);
    CenterWindow();

    CRect client;
    GetClientRect(&client);
    const int W = client.Width(), H = client.Height();
    m_wndArea.Create(CRect(25, 45, W - 50, H - 100), this);

    m_wndViewer = MakeSMUViewerWindow();
    // One listing is chosen, with saved games before maps and scenarios, and rules last; OnSave
    // picks its folder in the same order.
    if (AnyGameKind()) {
        m_wndViewer->m_nListMode = kViewerSavedGames;
        for (int i = 0; i < 4; ++i) m_wndViewer->m_abShowGames[i] = m_abGameKinds[i];
    } else if (m_bMaps || m_bScenarios) {
        m_wndViewer->m_nListMode = kViewerMapsAndScenarios;
        m_wndViewer->m_bShowMaps = m_bMaps;
        m_wndViewer->m_bShowScenarios = m_bScenarios;
        m_wndViewer->m_bShowBoth = m_bMaps && m_bScenarios;
    } else if (m_bRules) {
        m_wndViewer->m_nListMode = kViewerRulesSets;
        m_wndViewer->m_bShowUnitsets = true;
    }
    m_wndViewer->m_bSaveMode = m_bSave;
    m_wndViewer->CreateViewer(2, 2, W - 51, H - 101, &m_wndArea);
    m_wndViewer->SetListingOn();
    // From here on a pick in the viewer reaches OnFileSelected.
    m_wndViewer->m_pCallback = this;

    MakeButton(m_btnDelete, GetLanguageText(489, L"Delete"), CRect(25, H - 45, 115, H - 17), IDC_FILE_DELETE);
    // Read-only when loading, so that the name can come only from a picked file.
    m_editName.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL | (m_bSave ? 0 : ES_READONLY),
                      CRect(305, H - 40, 490, H - 22), this, IDC_FILE_NAME);
    m_editName.SetFont(CFont::DefaultGuiFont());
    if (m_bSave) {
        // Created without WS_VISIBLE: the hint stays hidden until OnNameChange first strips a
        // character.
        m_lblValidChars.CreateStatic(
            GetLanguageText(758, L"Valid Characters:\nA-Z a-z 0-9 underscore dash space"), WS_CHILD,
            CRect(120, H - 45, 300, H - 15), this);
        m_lblValidChars.m_crBackground = g_crButtonFace;
        m_lblValidChars.SizeWidthToContent();
        m_editName.SetWindowText(m_strFileName);
        MakeButton(m_btnSave, GetLanguageText(564, L"Save"), CRect(W - 215, H - 45, W - 125, H - 17), IDC_FILE_SAVE);
    } else {
        // Drops any name left by the caller, so that a title here after loading comes from a pick.
        m_strFileName.Empty();
        MakeButton(m_btnLoad, GetLanguageText(565, L"Load"), CRect(W - 215, H - 45, W - 125, H - 17), IDC_FILE_LOAD);
    }
    MakeButton(m_btnCancelFile, GetLanguageText(137, L"Cancel"), CRect(W - 115, H - 45, W - 25, H - 17), IDCANCEL);
    return TRUE;
}

BOOL CLoadSaveDialog2::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    if (id == IDC_FILE_NAME && code == EN_CHANGE) {
        OnNameChange();
        return TRUE;
    }
    // Cancel has no case of its own and goes on to the base class.
    if (code == BN_CLICKED) {
        switch (id) {
            case IDC_FILE_SAVE: OnSave(); return TRUE;
            case IDC_FILE_LOAD: OnLoad(); return TRUE;
            case IDC_FILE_DELETE: OnDelete(); return TRUE;
            default: break;
        }
    }
    return CCustomDialog::OnCommand(wParam, lParam);
}

void CLoadSaveDialog2::OnSize(UINT type, int cx, int cy) {
    // The SetWindowPos call in OnInitDialog comes before the area is created, so a size message
    // may arrive while it has no window.
    if (m_wndArea.m_hWnd) m_wndArea.SetWindowPos(nullptr, 0, 0, cx - 50, cy - 100, SWP_NOMOVE | SWP_NOZORDER);
    CCustomDialog::OnSize(type, cx, cy);
}

void CLoadSaveDialog2::OnFileSelected() {
    const CHeaderInformationForFile* header = m_wndViewer ? m_wndViewer->m_pSelectedHeader : nullptr;
    if (!header) return;
    const int kind = header->GetKind();
    // Any other kind of entry is ignored and leaves the results of the previous pick in place.
    if (kind != kHeaderKindGame && kind != kHeaderKindMap && kind != kHeaderKindScenario && kind != kHeaderKindUnitset)
        return;
    m_strFileName = header->GetTitle();
    m_strPath = header->GetFullPath();
    m_strFileNameExt = header->GetFileName();
    if (kind == kHeaderKindUnitset) m_strRulesFileName = header->MakeFileName();
    m_editName.SetWindowText(m_strFileName);
}

// Strips characters that IsNameCharacter refuses, pasted ones included, and puts the caret back
// where it was among the kept ones. Typing a colon into "abc" after the b gives "ab:c" with the
// caret at 3; one character before the caret is dropped, so the text becomes "abc" with the caret
// at 2.
void CLoadSaveDialog2::OnNameChange() {
    const CString text = m_editName.WindowText();
    int start = 0, caret = 0;
    m_editName.GetSel(start, caret);
    CString cleaned;
    int kept = caret;
    for (int i = 0; i < text.GetLength(); ++i) {
        if (IsNameCharacter(text[i])) cleaned += text[i];
        else if (i < caret) --kept;
    }
    // Also ends the nested call if the SetWindowText below raises another change notice, since
    // cleaned text passes unaltered.
    if (cleaned == text) return;
    m_editName.SetWindowText(cleaned);
    m_editName.SetSel(kept, kept);
    m_editName.ScrollCaret();
    // The label has a window only in save mode.
    if (m_lblValidChars.m_hWnd) {
        Beep(200, 10);
        m_lblValidChars.ShowWindow(SW_SHOW);
    }
}

void CLoadSaveDialog2::OnSave() {
    CString text;
    for (wchar_t c : m_editName.WindowText().Str())
        if (!wcschr(L":*?/\\\"<>|", c)) text += c;
    // With nothing left to name the file, the dialog stays open.
    if (text.IsEmpty()) return;
    m_strName = text;
    CString ext, folder;
    // The last flag that is set decides: with both maps and scenarios on, "Alps" becomes
    // "Alps.scen".
    if (AnyGameKind()) ext = L".game";
    if (m_bMaps) ext = L".map";
    if (m_bScenarios) ext = L".scen";
    if (m_bRules) ext = L".unitset";
    if (AnyGameKind()) folder = GetSavedGamesFolder();
    else if (m_bMaps || m_bScenarios) folder = GetMapsAndScenariosFolder();
    else if (m_bRules) folder = GetUnitsetsFolder();
    m_strFileNameExt = text + ext;
    m_strPath = folder + m_strFileNameExt;
    // The tests run left to right, so the question appears only for an existing file that is not a
    // rules set and whose name differs from the suggested or last picked title. If the user
    // refuses, the dialog stays open with the typed name still in the field.
    if (m_bRules || !qel::FileExists(m_strPath) || text == m_strFileName ||
        AskWarning(GetLanguageText(760, L"Are you sure you want to overwrite an existing file?")))
        EndDialog(IDOK);
}

void CLoadSaveDialog2::OnLoad() {
    // An empty field means that nothing is picked, or that the pick was just deleted.
    if (!m_editName.WindowText().IsEmpty()) EndDialog(IDOK);
}

void CLoadSaveDialog2::OnDelete() {
    const CString name = m_editName.WindowText();
    if (name.IsEmpty() || !m_wndViewer || !m_wndViewer->m_pSelectedHeader) return;
    CString message;
    message.Format(GetLanguageText(759, L"Are you sure you want to delete [ %s ]?").GetString(), name.GetString());
    if (!AskWarning(message)) return;
    // Only a bare listed name has a path: anything else is refused, and a
    // failed deletion is said, not passed over.
    const CString path = m_wndViewer->m_pSelectedHeader->GetFullPath();
    // An empty path never reaches the delete call and counts as a failure.
    const bool deleted = !path.IsEmpty() && qel::DeleteFile(path);
    m_wndViewer->FillList();
    m_editName.SetWindowText(L"");
    // With the selection cleared, another click on Delete returns at the top until something is
    // picked again.
    m_wndViewer->m_pSelectedHeader = nullptr;
    if (!deleted) {
        CString failed;
        failed.Format(GetLanguageText(761, L"The file [ %s ] could not be deleted.").GetString(), name.GetString());
        CWarningDialog box(0, GetLanguageText(99, L"Warning"), failed, false, nullptr);
        box.DoModal();
    }
}
