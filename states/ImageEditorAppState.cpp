/*
 * Runs the screen on which unit image sets are listed, chosen, added and saved. Create takes over
 * the main window's captions, loads the sets and builds the list, and the destructor gives the
 * captions back. Clicks arrive through OnCommand as ids, and an id in the image button range is
 * turned into an index into two parallel vectors, one of buttons and one of sets. The selected set
 * is kept here for the highlight, while saving asks the panel which set it shows, so selecting and
 * adding must update both.
 */
#include "states/ImageEditorAppState.h"

#include "app/CommonState.h"
#include "app/VrelDlg.h"
#include "core/LanguageTable.h"
#include "mapview/images/AppImages.h"
#include "platform/Paths.h"
#include "rules/UnitImageLibrary.h"
#include "rules/UnitTemplateImage.h"
#include "states/EditorSeams.h"
#include "toolkit/BCButton.h"
#include "toolkit/GeneralSubWindow.h"
#include "toolkit/MaskedBitmap.h"
#include "toolkit/MessageDialogs.h"
#include "toolkit/ProgressDialog.h"
#include "toolkit/TextEntryDialogs.h"

CImageEditorAppState* g_pImageEditorAppState = nullptr;
bool g_bImageEditorActive = false;

namespace {
constexpr COLORREF kImageEditorAppStateWhite = RGB(255, 255, 255);
constexpr COLORREF kImageEditorAppStateButtonBackground = RGB(236, 236, 236);
// Both the height of a list button and the step to the next one, so rows touch without
// overlapping.
constexpr int kRowHeight = 40;
}  // namespace

// Until the editor library installs its panel: a plain panel that only keeps
// the set it shows, so that choosing and saving work.
class CImageEditorAppState::CStandInPanel : public IImageEditorUnitPanel {
public:
    // Created without WS_VISIBLE, so the panel stays hidden until a set is selected or added and
    // ShowWindow is called on it.
    CStandInPanel(CWnd* parent, const CRect& rect) { m_wnd.Create(L"", WS_CHILD, rect, parent, 0xFFFF); }
    ~CStandInPanel() override {
        if (m_wnd.m_hWnd) m_wnd.DestroyWindow();
    }
    CWnd* GetWnd() override { return &m_wnd; }
    // Null is accepted: the caption becomes empty and GetUnitTemplate then returns null, which
    // makes SaveImage do nothing.
    void SetUnitTemplate(CUnitTemplateImage* image) override {
        m_pImage = image;
        m_wnd.SetWindowText(image ? image->GetName() : CString());
        m_wnd.Invalidate(FALSE);
    }
    CUnitTemplateImage* GetUnitTemplate() const override { return m_pImage; }
    void SetViewSize(int, int) override {}

private:
    CBCButton m_wnd;
    // A plain pointer that this panel never deletes.
    CUnitTemplateImage* m_pImage = nullptr;
};

CImageEditorAppState::CImageEditorAppState() {
    g_pImageEditorAppState = this;
    g_bImageEditorActive = true;
}

CImageEditorAppState::~CImageEditorAppState() {
    g_bImageEditorActive = false;
    // Cleared only if it still points here, so that a screen constructed later keeps its own
    // registration.
    if (g_pImageEditorAppState == this) g_pImageEditorAppState = nullptr;
    // The title is filled in by Create, so an empty one means there is nothing to put back.
    if (g_pMainDlg && g_pMainDlg->m_hWnd && !m_strCallerTitle.IsEmpty()) {
        g_pMainDlg->SetCaption(m_strCallerCaption);
        g_pMainDlg->SetCaptionText(m_strCallerTitle);
    }
    if (g_pCommonState) g_pCommonState->Clear();
    // Children go before their parents: the panel sits in m_wndEditor and the image buttons in the
    // list's content window, and both of those parents are destroyed last.
    m_pPanel.reset();
    for (auto& button : m_ImageButtons)
        if (button->m_hWnd) button->DestroyWindow();
    m_ImageButtons.clear();
    // These two are children of the main window, not of either panel, so destroying the panels
    // would not remove them.
    for (CBCButton* button : {m_pAdd.get(), m_pSave.get()})
        if (button && button->m_hWnd) button->DestroyWindow();
    for (CGeneralWindow* panel : {&m_wndList, &m_wndEditor})
        if (panel->m_hWnd) panel->DestroyWindow();
}

void CImageEditorAppState::Create() {
    // 1. No rules set is current while images are edited.
    if (g_pCommonState) g_pCommonState->SetUnitset(nullptr);
    // 2. Caption.
    m_strCallerTitle = g_pMainDlg->WindowText();
    CString caption;
    caption.Format(L"%s - %s", GetLanguageText(26, L"Dravenmoor").GetString(),
                   GetLanguageText(2261, L"Image Editor").GetString());
    g_pMainDlg->SetCaptionText(caption);
    // The strip's second caption (the menu's "Dravenmoor") would follow the title it begins.
    m_strCallerCaption = g_pMainDlg->m_strCaption;
    // Both old captions must be read before they are replaced, or the destructor would restore the
    // editor's own text.
    g_pMainDlg->SetCaption(caption);
    g_pMainDlg->ShowHelpButton(true);
    g_pMainDlg->ShowMinimizeButton(true);
    g_pMainDlg->ShowMaximizeButton(true);
    g_pMainDlg->ShowCloseButton(true);
    // 3. The panels; OnSize gives them their places.
    m_wndList.Create(CRect(15, 45, 225, 80), g_pMainDlg);
    m_wndList.CreateSubWindow();
    m_wndEditor.Create(CRect(245, 45, 600, 80), g_pMainDlg);
    if (const ImageEditorPanelMaker& maker = GetImageEditorPanelMaker()) m_pPanel = maker(&m_wndEditor, CRect(2, 2, 100, 100));
    // Covers both cases: no maker is installed, or the maker returned null.
    if (!m_pPanel) m_pPanel = std::make_unique<CStandInPanel>(&m_wndEditor, CRect(2, 2, 100, 100));
    // 4. Every unit type's image sets.
    CProgressDialog::Begin(GetLanguageText(2287, L"Loading Images"));
    // Has to come before BuildImageList, which only lists what the library already holds.
    if (g_pAppImages) g_pAppImages->LoadAllUnitImageFiles();
    CProgressDialog::End();
    // 5. The list.
    BuildImageList();
    // 6-7. Add and Save Image.
    auto makeButton = [&](int textId, const wchar_t* english, int id, const CRect& rect, const wchar_t* picture) {
        auto button = std::make_unique<CBCButton>();
        button->Create(GetLanguageText(textId, english), WS_CHILD | WS_VISIBLE, rect, g_pMainDlg, static_cast<UINT>(id));
        button->m_crBackground = kImageEditorAppStateButtonBackground;
        auto bitmap = new CMaskedBitmap;
        bitmap->LoadImageFile(picture, kMagenta, FALSE);
        button->AddPlacedImage(bitmap, 3, kMagenta, TRUE);  // at the right end, clear of the caption
        return button;
    };
    // The positions given here are provisional. OnSize moves both buttons to the bottom edge but
    // keeps these sizes, 70 by 28 and 110 by 28.
    m_pAdd = makeButton(13, L"Add", kCommandAdd, CRect(15, 500, 85, 528), L"Data\\Images\\Add.bmp");
    m_pSave = makeButton(2257, L"Save Image", kCommandSave, CRect(245, 500, 355, 528), L"Data\\Images\\UI-File.bmp");
    // 8.
    g_bLoading = false;
}

// Rebuilds the list from the library. Both vectors are emptied before the content window is
// checked, so they stay equal in length even on the early return. Row i gets id kFirstImageButton
// + i and top 40 * i; with three sets the rows start at 0, 40 and 80, and the content height ends
// as 122.
void CImageEditorAppState::BuildImageList() {
    for (auto& button : m_ImageButtons)
        if (button->m_hWnd) button->DestroyWindow();
    m_ImageButtons.clear();
    m_ButtonImages.clear();
    CGeneralSubWindow* content = m_wndList.m_pContent;
    if (!content) return;
    content->SetContentSize(50, 100);
    int y = 0, id = kFirstImageButton;
    CUnitImageLibrary* library = g_pAppImages ? &g_pAppImages->GetUnitImages() : nullptr;
    const int count = library ? library->GetCount() : 0;
    // The id limit caps the list at 2000 rows, since ids past kLastImageButton would not reach
    // SelectImageButton.
    for (int i = 0; i < count && id <= kLastImageButton; ++i) {
        CUnitTemplateImage* image = library->GetImage(i);
        image->LoadPicture();
        auto button = std::make_unique<CBCButton>();
        button->Create(image->GetName(), WS_CHILD | WS_VISIBLE, CRect(0, y, 210, y + kRowHeight), content,
                       static_cast<UINT>(id));
        // Keeps the highlight across a rebuild, provided m_pSelected was set beforehand.
        button->m_crBackground = image == m_pSelected ? kSelectedBackground : kImageEditorAppStateWhite;
        button->m_nCaptionX = 60;
        // The two pushes belong together: SelectImageButton uses one index for both vectors.
        m_ImageButtons.push_back(std::move(button));
        m_ButtonImages.push_back(image);
        y += kRowHeight;
        ++id;
    }
    content->SetContentSize(50, y + 2);
}

// Lays out the screen from the client size. For 1000 by 700 the panels run from 75 to 645 and the
// buttons start at 655; the editor panel is 740 wide, leaving 15 at the right, and the inner panel
// gets 737 by 542.
void CImageEditorAppState::OnSize(int cx, int cy) {
    m_nWidth = cx;
    m_nHeight = cy;
    // Before Create there are no windows to place, so only the size is stored.
    if (!m_wndList.m_hWnd) return;
    // The panels end above the Add and Save Image row, which would cover their foot.
    m_wndList.MoveWindow(15, 75, 225, cy - 130, TRUE);
    m_wndList.FitSubWindow();
    m_wndEditor.MoveWindow(245, 75, cx - 260, cy - 130, TRUE);
    if (m_pAdd) m_pAdd->SetWindowPos(nullptr, 15, cy - 45, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    if (m_pSave) m_pSave->SetWindowPos(nullptr, 245, cy - 45, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    if (m_pPanel && m_pPanel->GetWnd() && m_pPanel->GetWnd()->m_hWnd) {
        m_pPanel->GetWnd()->SetWindowPos(nullptr, 0, 0, cx - 263, cy - 158, SWP_NOMOVE | SWP_NOZORDER);
        m_pPanel->SetViewSize(cx - 263, cy - 158);
    }
}

void CImageEditorAppState::OnCommand(int id) {
    if (id >= kFirstImageButton && id <= kLastImageButton) {
        // A blocked click is still used up here and does not fall through to the switch.
        if (!m_bBlockImageButtons) SelectImageButton(id);
        return;
    }
    switch (id) {
        case kCommandAdd: AddFromDialog(); break;
        case kCommandSave: SaveImage(); break;
        case ID_CAPTION_CLOSE: LeaveEditor(); break;
        default: break;
    }
}

void CImageEditorAppState::AddFromDialog() {
    CGenericDialog dialog(g_pMainDlg);
    dialog.m_strTitle = GetLanguageText(2276, L"New Unit Image");
    dialog.m_strPrompt = GetLanguageText(14, L"Name:");
    if (dialog.DoModal() != IDOK) return;
    AddImage(dialog.m_strText);
}

// Makes a set, selects it and shows it in the panel. m_pSelected is set before the rebuild so that
// the new row is drawn highlighted. MarkNewFormat matters later, because SaveImage refuses a set
// without that mark.
CUnitTemplateImage* CImageEditorAppState::AddImage(const CString& name) {
    if (name.IsEmpty() || !g_pAppImages) return nullptr;
    CUnitTemplateImage* image = g_pAppImages->GetUnitImages().AddNewImage(name);
    image->SetName(name);
    image->NewFileSuffix();
    // Only the name's letters and digits reach the file name, so outside
    // text never makes a path.
    image->MakeFileName();
    image->MarkNewFormat();
    m_pSelected = image;
    BuildImageList();
    if (m_pPanel) {
        m_pPanel->SetUnitTemplate(image);
        if (CWnd* wnd = m_pPanel->GetWnd(); wnd && wnd->m_hWnd) wnd->ShowWindow(SW_SHOW);
    }
    return image;
}

// Saves the set the panel shows, not m_pSelected, and does nothing if the panel shows none. The
// format is checked before writing, so a refused set never reaches WriteUnit2.
void CImageEditorAppState::SaveImage() {
    CUnitTemplateImage* image = m_pPanel ? m_pPanel->GetUnitTemplate() : nullptr;
    if (!image) return;
    // The refusals say why, after the short heading.
    auto refuse = [](const CString& why) {
        CWarningDialog box(0, GetLanguageText(53, L"Error"),
                           GetLanguageText(2285, L"Cannot Save This Unit Image") + L"\n\n" + why, false, g_pMainDlg);
        box.DoModal();
    };
    if (!image->IsNewFormat()) {
        refuse(GetLanguageText(2954, L"It is one of the program's own images, kept in an older form. Add a new "
                                     L"image to make one of your own."));
        return;
    }
    // A failed write is reported with the folder, and the success message below is skipped.
    if (!image->WriteUnit2(image->GetFileName())) {
        refuse(FormatString(GetLanguageText(2955, L"The file could not be written in %s."),
                            qel::DisplayPath(CUnitTemplateImage::GetUserUnitsFolder()).GetString()));
        return;
    }
    CString text;
    text.Format(GetLanguageText(2286, L"Saved Unit Image: %s").GetString(), image->GetFileName().GetString());
    CWarningDialog box(1, GetLanguageText(52, L"Notification"), text, false, g_pMainDlg);
    box.DoModal();
}

void CImageEditorAppState::SelectImageButton(int id) {
    // An id below the first one wraps to a huge unsigned value, so the single test below rejects
    // ids on either side. Id 10002 gives index 2.
    const size_t index = static_cast<size_t>(id - kFirstImageButton);
    if (index >= m_ImageButtons.size()) return;
    for (size_t i = 0; i < m_ImageButtons.size(); ++i) {
        // Finds the old row through m_pSelected, which is why that is updated only after this
        // loop. The clicked row is passed over so that choosing the same set again does not turn
        // it white first.
        if (m_ButtonImages[i] == m_pSelected && i != index) {
            m_ImageButtons[i]->m_crBackground = kImageEditorAppStateWhite;
            m_ImageButtons[i]->Invalidate(FALSE);
        }
    }
    m_ImageButtons[index]->m_crBackground = kSelectedBackground;
    m_ImageButtons[index]->Invalidate(FALSE);
    m_pSelected = m_ButtonImages[index];
    if (m_pPanel) {
        m_pPanel->SetUnitTemplate(m_pSelected);
        if (CWnd* wnd = m_pPanel->GetWnd(); wnd && wnd->m_hWnd) wnd->ShowWindow(SW_SHOW);
    }
}

// Cancelling keeps the editor open. Choice 1 closes the whole program window, and any other choice
// returns to the main menu.
void CImageEditorAppState::LeaveEditor() {
    CExitGameDialog exit(GetLanguageText(1655, L"Warning: This action will exit the Editor."), g_pMainDlg);
    if (exit.DoModal() != IDOK) return;
    if (exit.m_nChoice == 1) {
        // Posted rather than sent, so this handler returns before the close is processed.
        g_pMainDlg->PostMessage(WM_CLOSE);
        return;
    }
    g_pMainDlg->ShowMainMenu();
}
