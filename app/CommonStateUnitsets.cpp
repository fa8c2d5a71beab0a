// Rules sets: found in the catalogue of the rules-set folder, loaded once per
// game, asked for when missing. Name lists: "PlayerNames.txt" and
// "FlagNames.txt" of the data folder.
#include <cstdlib>

#include "ai/AIQuickCombat.h"
#include "app/CommonState.h"
#include "app/ShellUtilities.h"
#include "core/DocumentFileName.h"
#include "core/DocumentFolders.h"
#include "core/FileCatalog.h"
#include "core/FileHelpers.h"
#include "core/HeaderInformationForUnitset.h"
#include "core/LanguageTable.h"
#include "platform/File.h"
#include "platform/Paths.h"
#include "platform/Random.h"
#include "rules/Unitset.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"

namespace {

constexpr int32_t kUnitsetTextMagic = 0x696E553C;  // "<Uni"
constexpr int32_t kUnitsetBinaryMagic = 0x6C995134;
const wchar_t kDefaultUnitsetFile[] = L"Official 1900-2030.Pellwick.unitset";

std::unique_ptr<CFileCatalog> BuildUnitsetCatalog() {
    auto catalog = std::make_unique<CFileCatalog>();
    catalog->m_bIncludeUnitsets = true;
    catalog->Build();
    return catalog;
}

// The entry whose file in the folder has that name, else the one whose
// standard file name it is, else (a name without version) its newest version.
CHeaderInformationForFile* FindByName(const CFileCatalog& catalog, const CString& name) {
    for (const auto& header : catalog.GetHeaders())
        if (header->m_strFileName == name) return header.get();
    if (CHeaderInformationForFile* entry = catalog.FindByFileName(name)) return entry;
    return catalog.FindLatestVersion(name);
}

// By FileUID first when one is given, else (or when none has it) by name.
CHeaderInformationForFile* FindUnitsetEntry(const CFileCatalog& catalog, const CString& name, const CString& uid) {
    if (!uid.IsEmpty())
        if (CHeaderInformationForFile* entry = catalog.FindUnitsetByFileUID(uid)) return entry;
    return FindByName(catalog, name);
}

// The first four bytes of the file, or 0 when it has fewer.
int32_t ReadMagic(const CString& path) {
    std::string bytes;
    if (!qel::ReadFileBytes(path, bytes, 4) || bytes.size() < 4) return 0;
    return static_cast<int32_t>(static_cast<uint8_t>(bytes[0]) | static_cast<uint8_t>(bytes[1]) << 8 |
                                static_cast<uint8_t>(bytes[2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(bytes[3])) << 24);
}

// The rules set's standard file name: title.author.version.unitset, without
// the version part when it has none (as CUnitset::GetFileName names it).
CString StandardName(const CHeaderInformationForFile& entry) {
    return entry.GetVersion().IsEmpty() ? entry.MakeFileNameWithoutVersion() : entry.MakeFileName();
}

// The lines of a name file: "\r\n" (or a bare "\n") ends a line; text after
// the last line end is dropped.
std::vector<CString> SplitLines(const CString& text) {
    std::vector<CString> lines;
    CString line;
    for (int i = 0; i < text.GetLength(); ++i) {
        const wchar_t c = text[i];
        if (c == L'\n') {
            if (!line.IsEmpty() && line[line.GetLength() - 1] == L'\r') line = line.Left(line.GetLength() - 1);
            lines.push_back(line);
            line.Empty();
        } else {
            line += c;
        }
    }
    return lines;
}

CString DataFilePath(const wchar_t* name) {
    return qel::GetProgramFolder() + GetLocalizedFilePath(CString(L"\\Data\\") + name);
}

}  // namespace

CString GetDefaultUnitsetName() {
    auto catalog = BuildUnitsetCatalog();
    CHeaderInformationForFile* entry = FindByName(*catalog, kDefaultUnitsetFile);
    // Without the default in the catalogue, its file name as it stands.
    return entry ? StandardName(*entry) : CString(kDefaultUnitsetFile);
}

void GetDefaultUnitsetNames(CString& fileName, CString& fileUID) {
    auto catalog = BuildUnitsetCatalog();
    auto* entry = dynamic_cast<CHeaderInformationForUnitset*>(FindByName(*catalog, kDefaultUnitsetFile));
    if (!entry) return;
    fileName = StandardName(*entry);
    fileUID = entry->m_strFileUID;
}

CUnitset* CCommonState::SelectUnitset(const CString& name, const CString& fileUID, bool ask) {
    if (IsValidFileName(name))
        for (const auto& set : m_Unitsets)
            if (set->GetFileName() == name) return set.get();
    auto catalog = BuildUnitsetCatalog();
    if (CHeaderInformationForFile* entry = FindUnitsetEntry(*catalog, name, fileUID)) {
        const CString standard = StandardName(*entry);
        for (const auto& set : m_Unitsets)
            if (set->GetFileName() == standard) return set.get();
        return LoadUnitset(name, fileUID);
    }
    if (!ask) return nullptr;
    CString question;
    question.Format(GetLanguageText(131, L"Rules (%s) not found.  Select a new ruleset?"), name);
    const CString chosen = m_UI.ChooseMissingUnitset(GetLanguageText(99, L"Warning"), question);
    return chosen.IsEmpty() ? nullptr : LoadUnitset(chosen, CString());
}

CUnitset* CCommonState::LoadUnitset(const CString& fileName, const CString& fileUID) {
    auto catalog = BuildUnitsetCatalog();
    CHeaderInformationForFile* entry = FindUnitsetEntry(*catalog, fileName, fileUID);
    if (!entry) return nullptr;
    auto set = std::make_unique<CUnitset>();
    const CString path = GetUnitsetsFolder() + entry->GetFileName();
    const int32_t magic = ReadMagic(path);
    bool loaded = false;
    if (magic == kUnitsetTextMagic) {
        loaded = set->Load(path);
    } else if (magic == kUnitsetBinaryMagic && set->LoadBinary(path)) {
        loaded = true;
        std::vector<CString> missing;
        if (!set->FindMissingUnitImages(missing)) {
            CString text = GetLanguageText(2288, L"Error loading ruleset. Unit images don't exist:");
            for (const CString& image : missing) text += L"\n  - " + image;
            m_UI.ShowWarning(GetLanguageText(53, L"Error"), text);
        }
    }
    if (!loaded) {
        if (!set->IsChecksumVerified()) {
            CString text;
            text.Format(GetLanguageText(132, L"Bad Ruleset Checksum [ %s ]"),
                        entry->GetFileName());
            m_UI.ShowWarning(GetLanguageText(126, L"Error: Load Failed"), text);
        }
        return nullptr;
    }
    // Every type carries its quick-combat record from the start: the
    // computer players' estimates and the units' combat values read it.
    CAIQuickCombatData::AttachToUnitset(*set);
    m_Unitsets.push_back(std::move(set));
    return m_Unitsets.back().get();
}

// ---------------------------------------------------------------------------
// Name lists

void CCommonState::LoadPlayerNames() {
    if (!m_PlayerNames.empty() || !m_PlayerNamePairs.empty()) return;
    ReadPlayerNames(ReadUnicodeTextFile(DataFilePath(L"PlayerNames.txt")));
}

void CCommonState::LoadFlagNames() {
    if (!m_FlagNames.empty()) return;
    ReadFlagNames(ReadUnicodeTextFile(DataFilePath(L"FlagNames.txt")));
}

void CCommonState::ReadPlayerNames(const CString& text) {
    for (const CString& line : SplitLines(text)) {
        if (line.IsEmpty()) continue;
        const int equals = line.Find(L'=');
        if (equals < 0) {
            m_PlayerNames.push_back(line);
            continue;
        }
        CString flag = line.Left(equals), name = line.Mid(equals + 1);
        m_PlayerNamePairs.emplace_back(flag.Trim(L' '), name.Trim(L' '));
    }
}

void CCommonState::ReadFlagNames(const CString& text) {
    for (CString line : SplitLines(text)) {
        line.Trim(L' ');
        const int equals = line.Find(L'=');
        if (line.IsEmpty() || equals < 0) continue;
        CString flag = line.Left(equals), name = line.Mid(equals + 1);
        flag.Trim(L' ');
        name.Trim(L' ');
        if (!flag.IsEmpty() && !name.IsEmpty()) m_FlagNames.emplace_back(flag, name);
    }
}

CString CCommonState::GetFlagDisplayName(const CString& flag) const {
    for (const auto& [f, name] : m_FlagNames)
        if (f == flag) return name;
    return flag;
}

CString CCommonState::GetRandomPlayerName(const CString& flagFile, const std::vector<CString>& usedNames) const {
    for (const auto& [flag, name] : m_PlayerNamePairs)
        if (flag == flagFile) return name;
    auto used = [&](const CString& name) {
        for (const CString& u : usedNames)
            if (u == name) return true;
        if (m_pWorldBuildDesc)
            for (const auto& p : m_pWorldBuildDesc->m_Players)
                if (p->m_strName == name) return true;
        return false;
    };
    std::vector<const CString*> free;
    for (const CString& name : m_PlayerNames)
        if (!used(name)) free.push_back(&name);
    if (!free.empty()) {
        // Drawn from the whole list with the game's generator, so a given
        // seed names alike; a used name is drawn again.
        for (;;) {
            const CString& name = m_PlayerNames[static_cast<size_t>(qel::Rand()) % m_PlayerNames.size()];
            if (!used(name)) return name;
        }
    }
    // An empty or used-up list: "Player %d" with the first free number.
    for (int n = 1;; ++n) {
        CString name;
        name.Format(L"Player %d", n);
        if (!used(name)) return name;
    }
}
