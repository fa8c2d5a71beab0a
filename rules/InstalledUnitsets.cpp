/*
 * Keeps one process-wide list of unit set files, filled from a file catalogue, and derives titles
 * and authors from the file names. The list is empty until BuildInstalledUnitsetList has run.
 */
#include "rules/InstalledUnitsets.h"

#include "core/BCString.h"
#include "core/DocumentFileName.h"
#include "core/FileCatalog.h"
#include "core/HeaderInformationForFile.h"

namespace {
// Written once at start-up on the user-interface thread, then only read.
std::vector<CInstalledUnitset>& InstalledUnitsets() {
    static std::vector<CInstalledUnitset> list;
    return list;
}
}  // namespace

void BuildInstalledUnitsetList() {
    std::vector<CInstalledUnitset>& list = InstalledUnitsets();
    // A second build replaces the list, which ends references to its earlier entries.
    list.clear();
    CFileCatalog catalog;
    catalog.m_bIncludeUnitsets = true;
    catalog.Build();
    for (const auto& header : catalog.GetHeaders()) list.push_back({header->m_strFileName, CString(), CString()});
}

const std::vector<CInstalledUnitset>& GetInstalledUnitsets() { return InstalledUnitsets(); }

CString GetInstalledUnitsetTitle(const CInstalledUnitset& record) {
    const CString& name = !record.m_strFileName.IsEmpty() ? record.m_strFileName : record.m_strAlternativeFileName;
    return name.IsEmpty() ? CString() : CBCString::TextBefore(name, L".");
}

CString GetInstalledUnitsetAuthor(const CInstalledUnitset& record) {
    // The preference is the reverse of the title's: when both names are set, the title comes from
    // the file name and the author from the alternative.
    const CString& name =
        !record.m_strAlternativeFileName.IsEmpty() ? record.m_strAlternativeFileName : record.m_strFileName;
    CString author;
    SplitDocumentFileName(name, nullptr, &author);
    return author;
}
