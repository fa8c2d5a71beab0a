// The documents the user published: read from "\Downloads\UploadedFiles.data"
// in the per-user folder (key/value text whose top-level names are document
// file names), they supply the first author of local files without one. And the
// set of texts naming the documents the user shares on the server.
#pragma once

#include <vector>

#include "platform/String.h"

// One published document.
class CUploadedFileData {
public:
    CString m_strTitle;
    CString m_strAuthor;
    CString m_strKindText;
    CString m_strName;  // title.author.kind
};

// Uploaded-files list (process-wide)
// Reads the file once after each ClearUploadedFilesLoaded; a missing file gives
// no entries. Each read replaces the entries held before.
void LoadUploadedFiles();
// Lets the next LoadUploadedFiles read the file again (every new catalogue does).
void ClearUploadedFilesLoaded();
// The first entry with that title and kind text, copied to out; false when none.
bool FindUploadedFile(const CString& title, const CString& kindText, CUploadedFileData* out);
// A copy of the entries, in file order.
std::vector<CUploadedFileData> GetUploadedFiles();
// "Downloads\UploadedFiles.data" in the per-user folder.
CString GetUploadedFilesPath();

// Shared-files set (process-wide; safe from any thread)
// Adds the text once when shared, else removes every copy.
void SetSharedEntry(const CString& text, bool shared);
bool IsSharedEntry(const CString& text);
std::vector<CString> GetSharedEntries();
