/*
 * Turns the paths written in the rules into real ones and holds the settings that unit images
 * share across the process. The version has several parts and is copied under a mutex; the switch
 * and the picture pointer are single atomics that need no lock.
 */
#include "rules/UnitImageEnvironment.h"

#include <atomic>
#include <mutex>

#include "core/VersionNumber.h"
#include "platform/Paths.h"

namespace {
std::mutex g_versionMutex;
CVersionNumber g_appVersion;  // guarded by g_versionMutex
std::atomic<bool> g_bSoundEffectsOn{true};
std::atomic<const CUnitPicture*> g_pDefaultPicture{nullptr};

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }
}  // namespace

namespace qel {

CString ResolveProgramPath(const CString& path) {
    if (path.IsEmpty()) return path;
    if (path[0] == L'/') return path;
    if (path.Find(L':') >= 0) return path;
    // Leading backslashes are dropped, so "\Data\x.png" counts as relative.
    CString rest = path;
    while (!rest.IsEmpty() && IsSeparator(rest[0])) rest = rest.Mid(1);
    // Five characters, "Data" and its separator, are cut off: "Data\Units\x.png" becomes
    // "Units\x.png" in the data folder. With nothing after the separator the path goes to the
    // program folder.
    if (rest.GetLength() > 5 && rest.Left(4) == L"Data" && IsSeparator(rest[4]))
        return JoinPath(GetDataFolder(), rest.Mid(5));
    return JoinPath(GetProgramFolder(), rest);
}

CVersionNumber GetApplicationVersion() {
    std::lock_guard lock(g_versionMutex);
    return g_appVersion;
}

void SetApplicationVersion(const CVersionNumber& version) {
    std::lock_guard lock(g_versionMutex);
    g_appVersion = version;
}

bool AreSoundEffectsOn() { return g_bSoundEffectsOn.load(); }
void SetSoundEffectsOn(bool on) { g_bSoundEffectsOn.store(on); }

const CUnitPicture* GetDefaultUnitPicture() { return g_pDefaultPicture.load(); }
void SetDefaultUnitPicture(const CUnitPicture* picture) { g_pDefaultPicture.store(picture); }

}  // namespace qel
