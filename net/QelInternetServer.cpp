#include "net/QelInternetServer.h"

#include "core/DocumentFileName.h"
#include "core/HTMLEntities.h"
#include "core/HeaderInformationForFile.h"
#include "core/HeaderListing.h"
#include "core/StringData.h"

namespace {

// Titles, authors and versions become parts of file names; letters of any
// script may stay, separators and ".." may not.
bool IsSafeNamePart(const CString& part) {
    return part.IsEmpty() || (IsPlainFileName(part) && part.Find(L"..") < 0);
}

}  // namespace

std::unique_ptr<CHeaderInformationForFile> CQelInternetServer::ParseFileList(const CStringDataItem& node) {
    if (node.GetName() != "SMUItem") return nullptr;
    CString fileType;
    for (const auto& child : node.GetChildren())
        if (child->GetName() == "FileType") fileType = CString(child->GetValue());
    std::unique_ptr<CHeaderInformationForFile> header = MakeHeaderForListingType(fileType);
    if (!header) return nullptr;
    // In order, so the last child of a name wins.
    for (const auto& child : node.GetChildren()) {
        const std::string& name = child->GetName();
        if (name == "ModifiedDate") continue;  // the listing's upload date is the one kept
        CString value = IsListingReferenceText(name) ? DecodeCharacterReferences(child->GetValue()) : CString(child->GetValue());
        if (name == "OriginalUploadDate") {
            header->SetModifiedDate(value);
            continue;
        }
        ApplyListingValue(*header, name, value);
        if (name == "Author") header->m_strDerivedFromAuthor = value;
    }
    if (header->m_strTitle.IsEmpty() || !IsSafeNamePart(header->m_strTitle) || !IsSafeNamePart(header->m_strAuthor) ||
        !IsSafeNamePart(header->m_strVersion))
        return nullptr;
    header->m_iListingValue = 1;
    return header;
}
