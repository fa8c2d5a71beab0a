// CFileDialog: the open-file dialog, a dialog of our own drawn in the
// program's window like every other: a path box, the current folder's
// subfolders and the files that fit its one filter, OK and Cancel. Clicking
// a folder opens it, clicking a file puts its name in the path box, a double
// click on a file (or Enter/OK on a path naming a file) chooses it; Enter/OK
// on a path naming a folder lists that folder. The process's current folder
// is the same after DoModal as before it, whatever happened inside.
#pragma once

#include <memory>
#include <vector>

#include "platform/String.h"
#include "toolkit/CustomDialog.h"
#include "toolkit/GeneralWindow.h"

class CEdit;

// Flags kept from the open-file call form; only the read-only box exists in
// name here (the dialog never shows one).
constexpr DWORD OFN_READONLY = 0x00000001;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;

class CFileDialog : public CCustomDialog {
public:
    // `filter` is "description|pattern||" (one entry; "*.png|*.png||"); an
    // empty filter shows every file. `fileName` starts the path box.
    CFileDialog(BOOL openFileDialog, const wchar_t* defaultExtension, const wchar_t* fileName, DWORD flags,
                const wchar_t* filter, CWnd* parent = nullptr);
    ~CFileDialog() override;

    // The folder listed first (default: the process's current folder).
    void SetInitialFolder(const CString& folder) { m_strFolder = folder; }
    intptr_t DoModal() override;

    // After IDOK: the chosen file's whole path, its name, its extension.
    CString GetPathName() const { return m_strPathName; }
    CString GetFileName() const;
    CString GetFileExt() const;

    // The folder listed now and what it lists (subfolders first, each group
    // by name), for the dialog's users and tests.
    const CString& GetFolder() const { return m_strFolder; }
    struct Entry {
        CString name;
        bool folder = false;
    };
    const std::vector<Entry>& GetEntries() const { return m_Entries; }
    // Lists a folder (absolute, or relative to the folder listed now); a
    // folder that cannot be read lists nothing.
    void ListFolder(const CString& folder);
    // Whether a name fits the filter's pattern (letter case ignored).
    bool FitsFilter(const CString& name) const;

    CString m_strFilterDescription;
    CString m_strFilterPattern;
    DWORD m_dwFlags = 0;

    // Ids
    static constexpr UINT kPathEdit = 1152;
    static constexpr UINT kFirstRow = 10000;

    std::unique_ptr<CEdit> m_pPathEdit;
    CGeneralWindow m_wndList;
    std::vector<std::unique_ptr<CBCStatic2>> m_Rows;
    CBCStatic2 m_lblFolder;
    CBCStatic2 m_lblFilter;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnButtonGroupClicked(UINT id) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void BuildRows();
    // The path box's text as a path: absolute, or under the listed folder.
    CString ResolvePath(const CString& text) const;
    void ChooseFile(const CString& path);

    CString m_strPathName;
    CString m_strStartName;
    CString m_strFolder;
    CString m_strPendingFolder;
    std::vector<Entry> m_Entries;
    int m_nSelectedRow = -1;
};
