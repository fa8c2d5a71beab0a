/*
 * Downloads one listed document in a fixed order: check its name and kind, refuse a file that
 * already exists, fetch the bytes, check their count, write them, then read the header back. Each
 * failed step fills the error text and returns false, so later steps can rely on the earlier ones.
 * The local-files list is rebuilt only after the header check has passed.
 */
#include "ui/content/ContentDownload.h"

#include <algorithm>

#include "core/DocumentFileName.h"
#include "core/FileCatalog.h"
#include "core/HeaderInformationForMap.h"
#include "core/HeaderInformationForScenario.h"
#include "core/HeaderInformationForUnitset.h"
#include "core/LanguageTable.h"
#include "net/BCCurl.h"
#include "platform/File.h"
#include "ui/content/ContentRequests.h"

namespace {

// The file reads as its kind and is the listed author's (a file without an
// author is shared under the uploader's name), so no account serves its bytes
// for another author's file. Ids are not compared: the server gives a
// document whose own id it cannot take a new one.
template <class Header>
bool IsTheListedDocument(const CHeaderInformationForFile& listing, const CString& path) {
    Header header;
    if (!header.LoadFromFile(path)) return false;
    // The header's author is tested first, so an empty one passes whatever the listing says;
    // otherwise the two names must be equal.
    return header.m_strAuthor.IsEmpty() || header.m_strAuthor == listing.m_strAuthor;
}

bool ReadsAsItsKind(const CHeaderInformationForFile& listing, const CString& path) {
    switch (listing.GetKind()) {
        case kHeaderKindMap: return IsTheListedDocument<CHeaderInformationForMap>(listing, path);
        case kHeaderKindScenario: return IsTheListedDocument<CHeaderInformationForScenario>(listing, path);
        case kHeaderKindUnitset: return IsTheListedDocument<CHeaderInformationForUnitset>(listing, path);
        // A kind without a header class here can never be accepted, in line with the kind test
        // made before the request.
        default: return false;
    }
}

}  // namespace

bool DownloadListedDocument(const CHeaderInformationForFile& listing, CString& error) {
    const CString name = listing.MakeFileName();
    const CString path = listing.MakeLocalPath();
    // Refused before the disk is looked at or a request is sent. The kinds are tested here too, as
    // another kind would only fail after a full download.
    if (!listing.HasSafeFileNameParts() || !IsPlainFileName(name) || path.IsEmpty() ||
        (listing.GetKind() != kHeaderKindMap && listing.GetKind() != kHeaderKindScenario &&
         listing.GetKind() != kHeaderKindUnitset)) {
        error = GetLanguageText(9701, L"The server named this file in a way that cannot be stored.");
        return false;
    }
    // An existing file is never overwritten, so the delete further down is meant for bytes this
    // call wrote.
    if (qel::FileExists(path)) {
        error = GetLanguageText(1987, L"You have already downloaded this file.");
        return false;
    }
    CBCCurl request;
    request.SetURL(GetContentPageURL("DownloadSMUFile.php"));
    request.AddFormFieldW("a", GetContentAppType());
    request.AddFormFieldW("k", GetContentAppKey());
    request.AddFormFieldW("FileUID", listing.m_strFileUID);
    request.m_iTimeout = 120;
    // Stopped as it arrives: more than the listing says, or than any file may be.
    request.m_nMaxReplyBytes = listing.m_iFileSize > 0 ? std::min<size_t>(listing.m_iFileSize, kMaxDownloadBytes)
                                                       : kMaxDownloadBytes;
    // Returns only when the request has ended, so the outcome tests below need no further waiting.
    RunContentRequest(request);
    // Tested before the general failure so that an oversized reply is reported as incomplete, not
    // as a missing connection.
    if (request.WasReplyTooLarge()) {
        error = GetLanguageText(9702, L"The download was incomplete and has not been kept.");
        return false;
    }
    if (!request.HasSucceeded()) {
        error = GetLanguageText(1953, L"Internet Connection Not Found");
        return false;
    }
    // A listed size of 0 or less means no exact check, only the cap of 67,108,864 bytes. With a
    // listed size of 5000, a reply of 4999 bytes is refused. The sign is tested before the cast,
    // since a negative size would turn into a huge unsigned number.
    if (request.GetResponseSize() == 0 || request.GetResponseSize() > kMaxDownloadBytes ||
        (listing.m_iFileSize > 0 && request.GetResponseSize() != static_cast<size_t>(listing.m_iFileSize))) {
        error = GetLanguageText(9702, L"The download was incomplete and has not been kept.");
        return false;
    }
    std::string bytes;
    request.AppendResponseTo(bytes);
    if (!qel::WriteFileAtomic(path, bytes)) {
        error = GetLanguageText(9703, L"The file could not be written.");
        return false;
    }
    // The header loader takes a path, so the check can only follow the write; a file that fails it
    // is removed again.
    if (!ReadsAsItsKind(listing, path)) {
        qel::DeleteFile(path);
        error = GetLanguageText(9704, L"The downloaded file is damaged and has not been kept.");
        return false;
    }
    RebuildLocalFiles();
    return true;
}
