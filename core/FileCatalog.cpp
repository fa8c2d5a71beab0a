/*
 * Turns the files of the document folders into owned header records and searches lists of them.
 * Build empties the catalogue and loads one header per matching file as the include flags say, so
 * the flags must be set before it. Rules-set, map and scenario headers pass through AddHeader,
 * which can drop all but the newest version. Lookups return plain pointers that the list still
 * owns; they end when the list is cleared or a newer version replaces the header. The process-wide
 * local list is filled from a temporary catalogue whose headers are moved over.
 */
#include "core/FileCatalog.h"

#include <algorithm>

#include "core/BCString.h"
#include "core/DocumentFileName.h"
#include "core/DocumentFolders.h"
#include "core/HeaderInformationForGame.h"
#include "core/HeaderInformationForMap.h"
#include "core/HeaderInformationForScenario.h"
#include "core/HeaderInformationForUnitset.h"
#include "core/UploadedFiles.h"
#include "platform/File.h"

CFileCatalog::CFileCatalog() {
    ClearUploadedFilesLoaded();
    LoadUploadedFiles();
}

CFileCatalog::~CFileCatalog() { DeleteAll(); }

void CFileCatalog::DeleteAll() { m_headers.clear(); }

CHeaderList CFileCatalog::TakeHeaders() {
    CHeaderList taken = std::move(m_headers);
    m_headers.clear();
    return taken;
}

void CFileCatalog::Build() {
    DeleteAll();
    if (m_bIncludeSavedGames) {
        CString folder = GetSavedGamesFolder();
        for (const CString& name : qel::ListFolder(folder, L"*.game")) {
            if (qel::IsDirectory(folder + name)) continue;
            auto header = std::make_unique<CHeaderInformationForGame>();
            header->LoadFromFile(folder + name);
            // Saved games go straight into the list, so neither the first-author refresh nor the
            // newest-only rule of AddHeader applies to them.
            m_headers.push_back(std::move(header));
        }
    }
    if (m_bIncludeUnitsets) {
        CString folder = GetUnitsetsFolder();
        for (const CString& name : qel::ListFolder(folder, L"*.*")) {
            if (qel::IsDirectory(folder + name) || !CBCString::EndsWith(name, L".unitset")) continue;
            if (qel::GetFileSize(folder + name) < 0) continue;
            auto header = std::make_unique<CHeaderInformationForUnitset>();
            header->m_strFileName = name;
            header->LoadFromFile(folder + name);
            AddHeader(std::move(header));
        }
    }
    if (m_bIncludeMaps || m_bIncludeScenarios) {
        CString folder = GetMapsAndScenariosFolder();
        // One pass serves both kinds, so maps and scenarios stay mixed in listing order instead of
        // being grouped by kind.
        for (const CString& name : qel::ListFolder(folder, L"*.*")) {
            if (qel::IsDirectory(folder + name)) continue;
            if (m_bIncludeMaps && CBCString::EndsWith(name, L".map")) {
                auto header = std::make_unique<CHeaderInformationForMap>();
                header->m_strFileName = name;
                header->LoadFromFile(folder + name);
                AddHeader(std::move(header));
            } else if (m_bIncludeScenarios && CBCString::EndsWith(name, L".scen")) {
                auto header = std::make_unique<CHeaderInformationForScenario>();
                header->m_strFileName = name;
                header->LoadFromFile(folder + name);
                AddHeader(std::move(header));
            }
        }
    }
}

bool CFileCatalog::AddHeader(std::unique_ptr<CHeaderInformationForFile> header) {
    if (!header) return false;
    header->RefreshFirstAuthor();
    if (m_bKeepNewestOnly) {
        CString key = header->MakeFileNameWithoutVersion();
        // Refers into the header object, which stays in place through the loop because its pointer
        // is moved into the list only afterwards.
        const CString& version = header->m_strVersion;
        // Only headers with the same key and a version on both sides compete. When "3" comes in, a
        // held "2" is erased and a held "4" ends the call; a held "3" is erased too, so among
        // equals the later arrival stays.
        for (auto it = m_headers.begin(); it != m_headers.end();) {
            CHeaderInformationForFile& held = **it;
            if (held.MakeFileNameWithoutVersion() != key || held.m_strVersion.IsEmpty() || version.IsEmpty()) {
                ++it;
                continue;
            }
            if (IsTextGreater(held.m_strVersion, version)) return false;  // the new one is deleted
            // erase gives the iterator of the following element, so this branch must not advance
            // it again.
            it = m_headers.erase(it);
        }
    }
    m_headers.push_back(std::move(header));
    return true;
}

CHeaderInformationForFile* CFileCatalog::FindByFileName(const CString& name) const {
    CString title, author, version, extension;
    SplitDocumentFileName(name, &title, &author, &version, &extension);
    if (version.IsEmpty()) return nullptr;
    for (const auto& h : m_headers) {
        if (h->m_strTitle != title || h->m_strVersion != version || h->GetKindText() != extension) continue;
        // A header without author is found both by "Europe.(local).3.map" and by "Europe..3.map",
        // whose author part is empty.
        if (h->m_strAuthor == author || (h->m_strAuthor.IsEmpty() && author == L"(local)")) return h.get();
    }
    return nullptr;
}

CHeaderInformationForFile* CFileCatalog::FindLatestVersion(const CString& name) const {
    CString title, author, version, extension;
    SplitDocumentFileName(name, &title, &author, &version, &extension);
    // Lets through only names with exactly two dots and an author: "Europe.Smith.map" passes,
    // while "Europe.map" and "Europe.Smith.3.map" do not.
    if (author.IsEmpty() || !version.IsEmpty()) return nullptr;
    CHeaderInformationForFile* best = nullptr;
    for (const auto& h : m_headers) {
        if (h->m_strTitle != title || h->m_strAuthor != author || h->GetKindText() != extension) continue;
        if (!best || IsTextGreater(h->m_strVersion, best->m_strVersion)) best = h.get();
    }
    return best;
}

bool CFileCatalog::HasFile(const CString& name, bool acceptNewer) const {
    if (acceptNewer) {
        CString title, author, extension;
        SplitDocumentFileName(name, &title, &author, nullptr, &extension);
        // Rebuilt without the version so that it can be compared with MakeFileNameWithoutVersion;
        // the full names are then compared as texts, where zero or more means the same or later in
        // text order.
        CString withoutVersion = title + L"." + author + L"." + extension;
        for (const auto& h : m_headers)
            if (h->MakeFileNameWithoutVersion() == withoutVersion && h->MakeFileName().Compare(name) >= 0) return true;
    }
    // Also runs when the search for a newer version found nothing, so a name the split cannot take
    // apart can still match by its exact text.
    for (const auto& h : m_headers)
        if (h->MakeFileName() == name) return true;
    return false;
}

CHeaderInformationForUnitset* CFileCatalog::FindUnitsetByFileUID(const CString& uid) const {
    return FindUnitsetByFileUIDInList(m_headers, uid);
}

CString GetNewestVersionText(const CHeaderList& list, const CString& key, bool byListingKey) {
    CHeaderInformationForFile* newest = FindNewestHeader(list, key, byListingKey);
    return newest ? newest->m_strVersion : CString();
}

CHeaderInformationForFile* FindNewestHeader(const CHeaderList& list, const CString& key, bool byListingKey) {
    CHeaderInformationForFile* best = nullptr;
    for (const auto& h : list) {
        CString headerKey = byListingKey ? h->GetListingKey() : h->MakeFileNameWithoutVersion();
        if (headerKey != key) continue;
        // Strictly greater, so the first of equal versions stays. With "2", "10" and "9" in the
        // list the result is "9", since texts compare character by character.
        if (!best || IsTextGreater(h->m_strVersion, best->m_strVersion)) best = h.get();
    }
    return best;
}

void CollectHeaderKeys(const CHeaderList& list, std::vector<CString>& keys, bool useEffectiveAuthor) {
    for (const auto& h : list) {
        CString author = useEffectiveAuthor ? h->GetEffectiveAuthor() : h->m_strAuthor;
        CString key = FormatString(L"%s.%s.%s", h->m_strTitle, author, h->GetKindText());
        // Keys are added to what the vector already holds, so calls for several lists merge them
        // without duplicates, in order of first appearance. The search is linear, so the cost
        // grows with headers times keys.
        if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
    }
}

CHeaderInformationForUnitset* FindUnitsetByFileUIDInList(const CHeaderList& list, const CString& uid) {
    for (const auto& h : list) {
        // The list mixes document kinds; the cast gives null for a header of another kind, which
        // is then skipped.
        auto* rules = dynamic_cast<CHeaderInformationForUnitset*>(h.get());
        if (rules && rules->m_strFileUID == uid) return rules;
    }
    return nullptr;
}

void DeleteAllHeaders(CHeaderList& list) { list.clear(); }

namespace {
// Owns its headers, so a pointer taken from it must not be kept across RebuildLocalFiles.
CHeaderList g_localFiles;
}

CHeaderList& GetLocalFiles() { return g_localFiles; }

void RebuildLocalFiles() {
    DeleteAllHeaders(g_localFiles);
    CFileCatalog catalog;
    // Keep newest only stays off, so every version of a document found on disk enters the list.
    catalog.m_bIncludeMaps = catalog.m_bIncludeScenarios = catalog.m_bIncludeUnitsets = true;
    catalog.Build();
    for (auto& header : catalog.TakeHeaders()) {
        header->RefreshFirstAuthor();
        g_localFiles.push_back(std::move(header));
    }
}

void EnsureLocalFiles() {
    // An empty result is not remembered: while the folders hold no matching files, each call scans
    // them again.
    if (g_localFiles.empty()) RebuildLocalFiles();
}
