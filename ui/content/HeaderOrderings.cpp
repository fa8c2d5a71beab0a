/*
 * Holds the comparisons that order listed headers and the insertion that uses them to keep a list
 * sorted while headers are added one at a time.
 */
#include "ui/content/HeaderOrderings.h"

#include "core/HeaderInformationForFile.h"

bool CompareHeadersByDisplayText(const CHeaderInformationForFile* existing, const CHeaderInformationForFile* added) {
    return added->GetDisplayText(true) >= existing->GetDisplayText(true);
}

bool CompareHeadersByTitle(const CHeaderInformationForFile* existing, const CHeaderInformationForFile* added) {
    return added->m_strTitle >= existing->m_strTitle;
}

bool CompareHeadersByVersion(const CHeaderInformationForFile* existing, const CHeaderInformationForFile* added) {
    return existing->m_strVersion >= added->m_strVersion;
}

bool CompareHeadersByUploadDate(const CHeaderInformationForFile* existing, const CHeaderInformationForFile* added) {
    return existing->m_strModifiedDate >= added->m_strModifiedDate;
}

// Needs a list already sorted by the same ordering. Adding title B to A, B, C gives A, B, new B,
// C.
void AddSortedHeader(std::vector<CHeaderInformationForFile*>& list, CHeaderInformationForFile* header,
                     CHeaderOrdering goesFirst) {
    if (list.empty() || !goesFirst(list.front(), header)) {
        list.insert(list.begin(), header);
        return;
    }
    // The head is known to go first here, so the backward search stops at index 0 at the latest.
    for (size_t i = list.size(); i-- > 0;)
        if (goesFirst(list[i], header)) {
            list.insert(list.begin() + static_cast<std::ptrdiff_t>(i) + 1, header);
            return;
        }
}
