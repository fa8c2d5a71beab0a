/*
 * Runs a modal open-file dialog on top of std::filesystem. ListFolder reads one folder into
 * m_Entries and BuildRows turns the entries into clickable rows, so one index serves m_Entries,
 * m_Rows and a row's command id minus kFirstRow. A click on a file only selects it; a double
 * click, or OK on a path naming a file, ends in ChooseFile, which stores the path and closes the
 * dialog. m_strFolder is the base for relative names, so DoModal fills it before the dialog
 * starts.
 */
#include "toolkit/FileDialog.h"

#include <fnmatch.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/Paths.h"
#include "platform/TextCodec.h"
#include "platform/gui/Edit.h"
#include "platform/gui/Hooks.h"
#include "toolkit/GeneralSubWindow.h"

namespace fs = std::filesystem;

namespace {

// Both ids lie below kFirstRow (10000), so neither can be taken for the id of a row.
constexpr UINT kFileDialogOpenRow = 9001;     // a row's double click
constexpr UINT kFileDialogOpenFolder = 9002;  // posted: the clicked folder is listed
constexpr int kFileDialogRowHeight = 20;
constexpr COLORREF kFileDialogWhite = RGB(255, 255, 255);
constexpr COLORREF kFileDialogSelected = RGB(220, 220, 220);
constexpr COLORREF kFileDialogFolderText = RGB(20, 50, 140);

fs::path FileDialogNative(const CString& path) { return fs::path(qel::NativePath(path)); }
CString FileDialogWide(const fs::path& path) { return CString(qel::Utf8ToWide(path.string())); }

CString FileDialogCurrentFolder() {
    // The error_code form keeps a current folder that cannot be read from throwing; the result is
    // then empty.
    std::error_code ec;
    const fs::path here = fs::current_path(ec);
    return ec ? CString() : FileDialogWide(here);
}

// Puts the process's current folder back when the dialog's run ends, however
// it ends.
class CCurrentFolderKeeper {
public:
    CCurrentFolderKeeper() : m_folder(fs::current_path(m_error)) {}
    ~CCurrentFolderKeeper() {
        if (m_error) return;
        // A throwing call could end the program here, because destructors are noexcept by default.
        std::error_code ec;
        fs::current_path(m_folder, ec);
    }

private:
    // Must stay declared before m_folder: members are built in declaration order, and m_folder's
    // initializer writes its error into this one.
    std::error_code m_error;
    fs::path m_folder;
};

}  // namespace

CFileDialog::CFileDialog(BOOL /*openFileDialog*/, const wchar_t* /*defaultExtension*/, const wchar_t* fileName,
                         DWORD flags, const wchar_t* filter, CWnd* parent)
    : CCustomDialog(134, parent), m_dwFlags(flags) {
    if (fileName) m_strStartName = fileName;
    // "description|pattern||": only the first entry is used.
    const CString all = filter ? CString(filter) : CString();
    // With "Images|*.png||" the bar is at 6, the description is "Images", the rest is "*.png||"
    // and its first bar, at 5, cuts the pattern to "*.png". Without a bar the whole text serves as
    // both description and pattern.
    const int bar = all.Find(L'|');
    if (bar >= 0) {
        m_strFilterDescription = all.Left(bar);
        CString rest = all.Mid(bar + 1);
        const int end = rest.Find(L'|');
        m_strFilterPattern = end >= 0 ? rest.Left(end) : rest;
    } else {
        m_strFilterDescription = m_strFilterPattern = all;
    }
    if (m_strFilterPattern.IsEmpty()) m_strFilterPattern = L"*";
}

CFileDialog::~CFileDialog() {
    // The window goes first, while the rows and controls held as members still exist; they are
    // destroyed only after this body.
    if (m_hWnd) DestroyWindow();
}

intptr_t CFileDialog::DoModal() {
    CCurrentFolderKeeper keeper;
    if (m_strFolder.IsEmpty()) m_strFolder = FileDialogCurrentFolder();
    // Cleared for each run, so a cancelled run does not leave the path chosen in an earlier one.
    m_strPathName.Empty();
    return CCustomDialog::DoModal();
}

CString CFileDialog::GetFileName() const {
    return FileDialogWide(FileDialogNative(m_strPathName).filename());
}

CString CFileDialog::GetFileExt() const {
    // The standard extension keeps its dot: "/a/b.png" gives ".png" here and "png" as the result.
    // A name such as ".profile" has no extension and gives an empty text.
    const CString ext = FileDialogWide(FileDialogNative(m_strPathName).extension());
    return ext.IsEmpty() ? ext : ext.Mid(1);
}

bool CFileDialog::FitsFilter(const CString& name) const {
    // The pattern must cover the whole name: "*.png" fits "A.PNG" but not "a.png.bak". FNM_PERIOD
    // is not set, so "*" also takes names that begin with a dot.
    const std::string pattern = qel::WideToUtf8(m_strFilterPattern);
    const std::string text = qel::WideToUtf8(name);
    // Windows matches patterns without regard to letter case.
    return fnmatch(pattern.c_str(), text.c_str(), FNM_CASEFOLD) == 0;
}

CString CFileDialog::ResolvePath(const CString& text) const {
    fs::path p = FileDialogNative(text);
    if (p.is_relative()) p = FileDialogNative(m_strFolder) / p;
    // Normalizing works on the text alone, without asking the disk: ".." in "/a/b" becomes "/a/",
    // with a slash at the end that ListFolder removes.
    return FileDialogWide(p.lexically_normal());
}

void CFileDialog::ListFolder(const CString& folder) {
    CString target = ResolvePath(folder);
    // Keep "/a/b" and not "/a/b/" as the folder.
    fs::path p = FileDialogNative(target);
    // "/a/" has an empty file name and becomes "/a". The root has no relative part and is left as
    // it is.
    if (p.has_relative_path() && !p.has_filename()) p = p.parent_path();
    m_strFolder = FileDialogWide(p);
    m_Entries.clear();
    std::vector<Entry> folders, files;
    std::error_code ec;
    // An error on opening or on a later step ends the loop without throwing. What was read so far
    // stays, and ".." is still added below the root, so the user can go back up.
    fs::directory_iterator it(p, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const CString name = FileDialogWide(it->path().filename());
        // Kept apart from ec so that one entry of unreadable type does not stop the listing; it is
        // then treated as a file. A link to a folder counts as a folder, and folders skip the
        // filter.
        std::error_code typeError;
        if (it->is_directory(typeError)) {
            folders.push_back({name, true});
        } else if (FitsFilter(name)) {
            files.push_back({name, false});
        }
    }
    auto byName = [](const Entry& a, const Entry& b) { return a.name.CompareNoCase(b.name) < 0; };
    std::sort(folders.begin(), folders.end(), byName);
    std::sort(files.begin(), files.end(), byName);
    // Added after the sort so that it stays first; the root has no parent to offer.
    if (p.has_relative_path()) m_Entries.push_back({L"..", true});
    m_Entries.insert(m_Entries.end(), folders.begin(), folders.end());
    m_Entries.insert(m_Entries.end(), files.begin(), files.end());
    // The old index would point at an unrelated entry of the new list.
    m_nSelectedRow = -1;
    // Before the window exists only the entries are filled; OnInitDialog lists the folder again to
    // get the rows.
    if (m_hWnd) {
        m_lblFolder.SetWindowText(m_strFolder);
        m_lblFolder.Invalidate();
        BuildRows();
    }
}

BOOL CFileDialog::OnInitDialog() {
    CCustomDialog::OnInitDialog();
    // The system dialog it stands in for was never in the game's text table.
    SetCaption(L"Open");
    ShowCloseButton(true);
    m_bResizable = false;
    SetWindowPos(nullptr, 0, 0, 460, 420, SWP_NOMOVE | SWP_NOZORDER);
    CRect client;
    GetClientRect(&client);
    const int W = client.Width(), H = client.Height();

    m_lblFolder.CreateStatic(m_strFolder, WS_CHILD | WS_VISIBLE, CRect(25, 40, W - 25, 58), this);
    m_lblFolder.m_crBackground = RGB(168, 174, 184);
    m_wndList.Create(CRect(25, 62, W - 50, H - 160), this);
    m_wndList.CreateSubWindow();

    // Places the path box 8 pixels below the list: with H = 400 the list starts at 62 and takes
    // 240, so y is 310.
    const int y = 62 + H - 160 + 8;
    m_pPathEdit = std::make_unique<CEdit>();
    m_pPathEdit->Create(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, CRect(25, y, W - 25, y + 20),
                        this, kPathEdit);
    m_pPathEdit->SetFont(GetFont());
    m_pPathEdit->SetWindowText(m_strStartName);
    m_lblFilter.CreateStatic(CString(L"Files of type: ") + m_strFilterDescription,
                             WS_CHILD | WS_VISIBLE, CRect(25, y + 26, W - 25, y + 46), this);
    m_lblFilter.m_crBackground = RGB(168, 174, 184);
    AddOKCancelButtons();
    // Has to follow the creation of the folder label and the list's content window, since it
    // writes to the one and puts rows into the other.
    ListFolder(m_strFolder);
    m_pPathEdit->SetFocus();
    // FALSE tells the dialog code that the focus is already set and must not be moved.
    return FALSE;
}

void CFileDialog::BuildRows() {
    // This destroys the old row objects, so it must not run while one of them is still handling
    // its click. That is why a folder click gets here through a posted command.
    m_Rows.clear();
    CWnd* content = m_wndList.m_pContent;
    if (!content) return;
    CRect area;
    content->GetClientRect(&area);
    const int width = std::max<int>(area.Width(), 200);
    // Beyond the command range of the generated rows the list shows no more.
    const size_t shown = std::min<size_t>(m_Entries.size(), 2000);
    // Row k shows m_Entries[k]: k = 3 sits at y = 60 with id 10003. The cap of 2000 keeps the ids
    // within 10000 to 11999.
    for (size_t k = 0; k < shown; ++k) {
        const Entry& entry = m_Entries[k];
        auto row = std::make_unique<CBCStatic2>();
        const int top = static_cast<int>(k) * kFileDialogRowHeight;
        const CString caption = entry.folder ? L"[" + entry.name + L"]" : entry.name;
        row->Create(caption, WS_CHILD | WS_VISIBLE, CRect(0, top, width, top + kFileDialogRowHeight), content,
                    kFirstRow + static_cast<UINT>(k));
        row->m_crBackground = kFileDialogWhite;
        row->m_nCaptionX = 6;
        if (entry.folder) row->m_crText = kFileDialogFolderText;
        else row->SetAllowDoubleClick(kFileDialogOpenRow);
        m_Rows.push_back(std::move(row));
    }
    m_wndList.m_pContent->SetContentSize(width, static_cast<int>(shown) * kFileDialogRowHeight);
}

void CFileDialog::OnButtonGroupClicked(UINT id) {
    // An id below kFirstRow wraps to a huge k in this unsigned subtraction; the test on the next
    // line rejects it before k is used.
    const size_t k = id - kFirstRow;
    if (id < kFirstRow || k >= m_Rows.size() || k >= m_Entries.size()) return;
    const Entry entry = m_Entries[k];
    if (entry.folder) {
        // The rows are rebuilt once the clicked row has finished its click.
        m_strPendingFolder = entry.name;
        PostMessage(WM_COMMAND, kFileDialogOpenFolder, 0);
        return;
    }
    if (m_nSelectedRow >= 0 && static_cast<size_t>(m_nSelectedRow) < m_Rows.size()) {
        m_Rows[m_nSelectedRow]->m_crBackground = kFileDialogWhite;
        m_Rows[m_nSelectedRow]->Invalidate();
    }
    m_nSelectedRow = static_cast<int>(k);
    m_Rows[k]->m_crBackground = kFileDialogSelected;
    m_Rows[k]->Invalidate();
    m_pPathEdit->SetWindowText(entry.name);
}

BOOL CFileDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == kFileDialogOpenFolder) {
        // The stored name is relative, so ListFolder resolves it against the folder still listed.
        // Emptying it afterwards makes a second posted command from a quick repeated click do
        // nothing.
        if (!m_strPendingFolder.IsEmpty()) ListFolder(m_strPendingFolder);
        m_strPendingFolder.Empty();
        return TRUE;
    }
    if (LOWORD(wParam) == kFileDialogOpenRow) {
        // All file rows send the same double-click id, so the file is found through the selection
        // that the preceding single click made.
        if (m_nSelectedRow >= 0 && static_cast<size_t>(m_nSelectedRow) < m_Entries.size())
            ChooseFile(ResolvePath(m_Entries[m_nSelectedRow].name));
        return TRUE;
    }
    return CCustomDialog::OnCommand(wParam, lParam);
}

void CFileDialog::OnOK() {
    CString text = m_pPathEdit ? m_pPathEdit->WindowText() : CString();
    text.Trim();
    if (text.IsEmpty()) {
        Beep(500, 10);
        return;
    }
    const CString path = ResolvePath(text);
    std::error_code ec;
    const fs::path native = FileDialogNative(path);
    if (fs::is_directory(native, ec)) {
        ListFolder(path);
        // The old text would now be read against the new folder: after "sub" in "/a" has listed
        // "/a/sub", another Enter would look for "/a/sub/sub".
        m_pPathEdit->SetWindowText(L"");
        return;
    }
    if (fs::is_regular_file(native, ec)) {
        ChooseFile(path);
        return;
    }
    // Not there: an open dialog has nothing to give.
    Beep(500, 10);
}

void CFileDialog::ChooseFile(const CString& path) {
    // Stored before the dialog ends, so that the path getters are valid as soon as DoModal
    // returns.
    m_strPathName = path;
    EndDialog(IDOK);
}
