// Whole-file I/O, folder listing and the Windows text-mode line ends.
// Paths may use '\' or '/' (see NativePath).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/String.h"

namespace qel {

// Opens a file with a C library mode ("rb", "wb", "ab"...); null on failure.
std::FILE* OpenFile(const CString& path, const char* mode);

// Reading
bool FileExists(const CString& path);
bool IsDirectory(const CString& path);
// Size in bytes, -1 when the file cannot be examined.
int64_t GetFileSize(const CString& path);
// Reads the whole file (at most maxBytes when maxBytes > 0); false when it cannot be opened or read.
bool ReadFileBytes(const CString& path, std::string& out, size_t maxBytes = 0);

// Writing
// Replaces the file whole: written to a temporary file in the same folder and
// renamed over the old one, so a failed write leaves the old file as it was.
// mode gives the new file's permission bits (0600 for files holding secrets).
bool WriteFileAtomic(const CString& path, const void* data, size_t n, int mode = 0644);
inline bool WriteFileAtomic(const CString& path, const std::string& bytes, int mode = 0644) {
    return WriteFileAtomic(path, bytes.data(), bytes.size(), mode);
}
// Creates the folder and its parents; true when it exists afterwards.
bool CreateFolder(const CString& path);
bool DeleteFile(const CString& path);
// Moves a file to a new name in the same file system, never over an existing
// one; false (nothing moved) when the target exists or the move fails.
bool RenameNoReplace(const CString& from, const CString& to);

// Names (not paths) of the entries of a folder matching a wildcard pattern
// ("*.game", "*.*"), without "." and "..", sorted by name. Matching is case-sensitive.
std::vector<CString> ListFolder(const CString& folder, const CString& pattern, bool foldersToo = false);

// Text mode as Windows has it: on writing each LF becomes CR LF; on reading
// each CR LF becomes LF (a lone CR stays).
std::string ToTextModeLineEnds(const std::string& text);
std::string FromTextModeLineEnds(const std::string& text);

}  // namespace qel
