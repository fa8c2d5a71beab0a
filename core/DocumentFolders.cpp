/*
 * Resolves the five document folders, each known by an index shared by the name table and the
 * override table. A getter takes the override, or the per-user default when that is empty, trims
 * it, creates the folder and adds one backslash. Setters only store the text, so a change takes
 * effect at the next getter call.
 */
#include "core/DocumentFolders.h"

#include <mutex>

#include "platform/File.h"
#include "platform/Paths.h"

namespace {

// kFolderNames is indexed by these values, so both must keep the same order; kFolderCount stays
// last because it sizes the arrays.
enum EFolder { kSavedGames, kMapsAndScenarios, kUnitsets, kPBEM, kCache, kFolderCount };

const wchar_t* const kFolderNames[kFolderCount] = {L"SavedGames", L"MapsAndScenarios", L"Unitsets", L"PBEM",
                                                   L"Cache"};

std::mutex g_folderLock;
CString g_overrides[kFolderCount];  // empty: under the per-user folder

CString GetFolder(EFolder which) {
    CString folder;
    {
        // Held just for the copy, so the disk work below runs outside the lock.
        std::lock_guard<std::mutex> lock(g_folderLock);
        folder = g_overrides[which];
    }
    if (folder.IsEmpty()) folder = qel::GetUserDataFolder() + L"\\" + kFolderNames[which];
    // An override may be given with or without trailing separators; the result still ends in
    // exactly one backslash.
    while (!folder.IsEmpty() && (folder[folder.GetLength() - 1] == L'\\' || folder[folder.GetLength() - 1] == L'/'))
        folder = folder.Left(folder.GetLength() - 1);
    qel::CreateFolder(folder);
    return folder + L"\\";
}

void SetFolder(EFolder which, const CString& folder) {
    std::lock_guard<std::mutex> lock(g_folderLock);
    g_overrides[which] = folder;
}

}  // namespace

CString GetSavedGamesFolder() { return GetFolder(kSavedGames); }
CString GetMapsAndScenariosFolder() { return GetFolder(kMapsAndScenarios); }
CString GetUnitsetsFolder() { return GetFolder(kUnitsets); }
CString GetPBEMFolder() { return GetFolder(kPBEM); }
CString GetCacheFolder() { return GetFolder(kCache); }

void SetSavedGamesFolder(const CString& folder) { SetFolder(kSavedGames, folder); }
void SetMapsAndScenariosFolder(const CString& folder) { SetFolder(kMapsAndScenarios, folder); }
void SetUnitsetsFolder(const CString& folder) { SetFolder(kUnitsets, folder); }
void SetPBEMFolder(const CString& folder) { SetFolder(kPBEM, folder); }
void SetCacheFolder(const CString& folder) { SetFolder(kCache, folder); }


