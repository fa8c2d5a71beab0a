/*
 * Holds two independent process-wide collections, each behind its own mutex: the entries read from
 * the user's file and the texts marked as shared. A load parses into a local vector and moves it
 * into place at the end. Queries hand out copies, so callers keep no reference into guarded data.
 */
#include "core/UploadedFiles.h"

#include <algorithm>
#include <mutex>

#include "core/DocumentFileName.h"
#include "core/StringData.h"
#include "platform/Paths.h"

namespace {

// Guards both the loaded flag and the entries.
std::mutex g_uploadedLock;
bool g_bUploadedLoaded = false;
std::vector<CUploadedFileData> g_uploaded;

std::mutex g_sharedLock;
std::vector<CString> g_shared;

}  // namespace

CString GetUploadedFilesPath() { return qel::GetUserDataFolder() + L"\\Downloads\\UploadedFiles.data"; }

void ClearUploadedFilesLoaded() {
    std::lock_guard<std::mutex> lock(g_uploadedLock);
    g_bUploadedLoaded = false;
}

void LoadUploadedFiles() {
    {
        std::lock_guard<std::mutex> lock(g_uploadedLock);
        if (g_bUploadedLoaded) return;
        // Set before the read and left set when the read fails, so a missing file is not tried
        // again on each call.
        g_bUploadedLoaded = true;
    }
    CStringData data;
    // The result needs no test: a failed load leaves the root without children, and the entries
    // become empty.
    data.LoadFile(GetUploadedFilesPath());
    std::vector<CUploadedFileData> entries;
    for (const auto& item : data.GetRoot().GetChildren()) {
        CUploadedFileData entry;
        CString version;
        SplitDocumentFileName(CString(item->GetName()), &entry.m_strTitle, &entry.m_strAuthor, &version,
                              &entry.m_strKindText);
        // The version is left out, so two versions of one document get the same name.
        entry.m_strName = entry.m_strTitle + L"." + entry.m_strAuthor + L"." + entry.m_strKindText;
        entries.push_back(entry);
    }
    // Locked again only for the move, so lookups do not wait for the disk.
    std::lock_guard<std::mutex> lock(g_uploadedLock);
    g_uploaded = std::move(entries);
}

bool FindUploadedFile(const CString& title, const CString& kindText, CUploadedFileData* out) {
    std::lock_guard<std::mutex> lock(g_uploadedLock);
    for (const CUploadedFileData& entry : g_uploaded) {
        if (entry.m_strTitle == title && entry.m_strKindText == kindText) {
            // A null out makes this a plain test for existence.
            if (out) *out = entry;
            return true;
        }
    }
    return false;
}

std::vector<CUploadedFileData> GetUploadedFiles() {
    std::lock_guard<std::mutex> lock(g_uploadedLock);
    return g_uploaded;
}

void SetSharedEntry(const CString& text, bool shared) {
    std::lock_guard<std::mutex> lock(g_sharedLock);
    auto found = std::find(g_shared.begin(), g_shared.end(), text);
    if (shared) {
        if (found == g_shared.end()) g_shared.push_back(text);
    } else {
        g_shared.erase(std::remove(g_shared.begin(), g_shared.end(), text), g_shared.end());
    }
}

bool IsSharedEntry(const CString& text) {
    std::lock_guard<std::mutex> lock(g_sharedLock);
    return std::find(g_shared.begin(), g_shared.end(), text) != g_shared.end();
}

std::vector<CString> GetSharedEntries() {
    std::lock_guard<std::mutex> lock(g_sharedLock);
    return g_shared;
}
