/*
 * Reads, replaces, lists and renames files through the C library, POSIX calls and std::filesystem.
 * Paths go through NativePath before they reach the system. A rewrite fills a temporary file first
 * and takes over the target's name only when its bytes are on disk, so whoever opens the path
 * finds the old contents or the new, not a mixture. The two line-end converters work on strings in
 * memory and touch no file.
 */
#include "platform/File.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <system_error>

#include "platform/Paths.h"
#include "platform/TextCodec.h"

namespace qel {

std::FILE* OpenFile(const CString& path, const char* mode) {
    if (path.IsEmpty()) return nullptr;
    return std::fopen(NativePath(path).c_str(), mode);
}

bool FileExists(const CString& path) {
    struct stat st {};
    return !path.IsEmpty() && ::stat(NativePath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsDirectory(const CString& path) {
    struct stat st {};
    return !path.IsEmpty() && ::stat(NativePath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int64_t GetFileSize(const CString& path) {
    struct stat st {};
    if (path.IsEmpty() || ::stat(NativePath(path).c_str(), &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
}

bool ReadFileBytes(const CString& path, std::string& out, size_t maxBytes) {
    out.clear();
    std::FILE* f = OpenFile(path, "rb");
    if (!f) return false;
    char buf[65536];
    bool ok = true;
    for (;;) {
        size_t want = sizeof buf;
        if (maxBytes > 0) {
            // With a limit of 100000 the reads ask for 65536 and then 34464 bytes, and the loop
            // ends here without trying for more.
            if (out.size() >= maxBytes) break;
            want = std::min(want, maxBytes - out.size());
        }
        size_t got = std::fread(buf, 1, want, f);
        out.append(buf, got);
        // A short read means the end of the file or an error, which ferror tells apart; after an
        // error out keeps the bytes read so far.
        if (got < want) {
            ok = !std::ferror(f);
            break;
        }
    }
    std::fclose(f);
    return ok;
}

bool WriteFileAtomic(const CString& path, const void* data, size_t n, int mode) {
    static std::atomic<unsigned> s_counter{0};
    std::string target = NativePath(path);
    if (target.empty()) return false;
    // The process id and the counter keep two writers, in one process or in several, off the same
    // temporary file. It sits beside the target because rename cannot cross file systems.
    std::string temp = target + ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(s_counter++);
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) return false;
    const char* p = static_cast<const char*>(data);
    size_t left = n;
    bool ok = true;
    while (left > 0) {
        ssize_t w = ::write(fd, p, left);
        if (w < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        // write may take fewer bytes than it was given; the next turn sends the rest.
        p += w;
        left -= static_cast<size_t>(w);
    }
    // Flushed before the rename, so the target's name is not moved to contents that are still
    // waiting to reach the disk. close can report a late write error, so it counts too.
    if (ok && ::fsync(fd) != 0) ok = false;
    if (::close(fd) != 0) ok = false;
    if (ok && ::rename(temp.c_str(), target.c_str()) != 0) ok = false;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

bool CreateFolder(const CString& path) {
    std::error_code ec;
    std::filesystem::create_directories(NativePath(path), ec);
    // create_directories also returns false for a folder that was already there, so the answer
    // comes from looking at the path.
    return IsDirectory(path);
}

bool RenameNoReplace(const CString& from, const CString& to) {
    // A hard link fails when the target exists, so nothing is overwritten.
    if (::link(NativePath(from).c_str(), NativePath(to).c_str()) != 0) return false;
    ::unlink(NativePath(from).c_str());
    return true;
}

bool DeleteFile(const CString& path) { return !path.IsEmpty() && ::unlink(NativePath(path).c_str()) == 0; }

std::vector<CString> ListFolder(const CString& folder, const CString& pattern, bool foldersToo) {
    std::vector<CString> names;
    std::error_code ec;
    std::string pat = WideToUtf8(pattern.Str());
    if (pat == "*.*") pat = "*";  // Windows' "*.*" also matches names without a dot
    // A folder that cannot be opened gives an empty list, and an error on the way ends the loop
    // with the names found so far.
    for (std::filesystem::directory_iterator it(NativePath(folder), ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name == "." || name == "..") continue;
        std::error_code tec;
        bool isDir = it->is_directory(tec);
        if (isDir && !foldersToo) continue;
        // FNM_PERIOD leaves out names with a leading dot unless the pattern starts with a dot as
        // well.
        if (::fnmatch(pat.c_str(), name.c_str(), FNM_PERIOD) != 0) continue;
        names.emplace_back(Utf8ToWide(name));
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string ToTextModeLineEnds(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

std::string FromTextModeLineEnds(const std::string& text) {
    // Copied a run at a time up to each "\r\n": the rules files are a few
    // hundred kilobytes and read on every new game.
    std::string out;
    out.reserve(text.size());
    // For "a\r\nb" the loop copies "a", skips the CR and leaves "\nb" to the append after it.
    size_t from = 0;
    for (size_t cr = text.find("\r\n"); cr != std::string::npos; cr = text.find("\r\n", from)) {
        out.append(text, from, cr - from);
        from = cr + 1;  // the '\n' starts the next run
    }
    out.append(text, from, std::string::npos);
    return out;
}

}  // namespace qel
