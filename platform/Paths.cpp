/*
 * Works out the user, program and data folders and converts path separators. An override set by
 * the caller wins, then an environment variable, then a built-in default; the data folder's
 * default builds on the program folder. The overrides share one mutex, held just while a value is
 * copied or stored, and lose their trailing separators on the way in.
 */
#include "platform/Paths.h"

#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <system_error>
#include <filesystem>

#include "platform/TextCodec.h"

namespace qel {

namespace {

std::mutex g_pathsMutex;
CString g_userOverride, g_programOverride, g_dataOverride;

// A variable set to empty text counts as unset, so the caller goes on to its next choice.
CString FromEnv(const char* name) {
    const char* v = std::getenv(name);
    return v && *v ? CString(Utf8ToWide(v)) : CString();
}

// A lone separator stays, so "/" remains the root while "/a//" becomes "/a".
CString StripTrailingSeparator(CString s) {
    while (s.GetLength() > 1 && (s.Right(1) == L"/" || s.Right(1) == L"\\")) s = s.Left(s.GetLength() - 1);
    return s;
}

}  // namespace

CString GetUserDataFolder() { return GetUserDataFolder(nullptr); }

CString GetUserDataFolder(bool* created) {
    CString folder;
    {
        std::lock_guard lock(g_pathsMutex);
        folder = g_userOverride;
    }
    if (folder.IsEmpty()) {
        CString base = FromEnv("XDG_DATA_HOME");
        if (base.IsEmpty()) {
            CString home = FromEnv("HOME");
            if (home.IsEmpty()) home = L"/tmp";
            base = home + L"/.local/share";
        }
        folder = StripTrailingSeparator(base) + L"/Qel";
    }
    std::error_code ec;
    // create_directories returns false without an error when the folder already exists, so a first
    // run is told apart from a later one. A failure is not thrown; the folder's name is returned
    // all the same.
    const bool made = std::filesystem::create_directories(NativePath(folder), ec);
    if (created) *created = made && !ec;
    return folder;
}

CString GetProgramFolder() {
    {
        std::lock_guard lock(g_pathsMutex);
        if (!g_programOverride.IsEmpty()) return g_programOverride;
    }
    CString env = FromEnv("QEL_PROGRAM_DIR");
    if (!env.IsEmpty()) return StripTrailingSeparator(env);
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return CString(L".");
    // readlink writes no terminating zero, so the length it returned bounds the text.
    std::string exe(buf, static_cast<size_t>(n));
    size_t slash = exe.rfind('/');
    // For "/qel" the slash is at 0 and one character is kept, giving "/" instead of empty text.
    return CString(Utf8ToWide(slash == std::string::npos ? std::string(".") : exe.substr(0, slash == 0 ? 1 : slash)));
}

CString GetDataFolder() {
    {
        std::lock_guard lock(g_pathsMutex);
        if (!g_dataOverride.IsEmpty()) return g_dataOverride;
    }
    CString env = FromEnv("QEL_DATA_DIR");
    if (!env.IsEmpty()) return StripTrailingSeparator(env);
    return GetProgramFolder() + L"/Data";
}

void SetUserDataFolder(const CString& folder) {
    std::lock_guard lock(g_pathsMutex);
    g_userOverride = folder.IsEmpty() ? folder : StripTrailingSeparator(folder);
}

void SetProgramFolder(const CString& folder) {
    std::lock_guard lock(g_pathsMutex);
    g_programOverride = folder.IsEmpty() ? folder : StripTrailingSeparator(folder);
}

void SetDataFolder(const CString& folder) {
    std::lock_guard lock(g_pathsMutex);
    g_dataOverride = folder.IsEmpty() ? folder : StripTrailingSeparator(folder);
}

std::string NativePath(const CString& path) {
    CString p = path;
    p.Replace(L'\\', L'/');
    return WideToUtf8(p.Str());
}

CString DisplayPath(const CString& path) {
    CString p = path;
    p.Replace(L'\\', L'/');
    return p;
}

CString JoinPath(const CString& folder, const CString& name) {
    if (folder.IsEmpty()) return name;
    CString f = StripTrailingSeparator(folder);
    // Leading separators of the name go too: "/a/" and "\b" join as "/a/b".
    CString n = name;
    while (!n.IsEmpty() && (n[0] == L'/' || n[0] == L'\\')) n = n.Mid(1);
    return f + L"/" + n;
}

}  // namespace qel
