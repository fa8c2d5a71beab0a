// CFileCatalog: the documents in the user's folders (saved games, maps and
// scenarios, rules sets), one header record each, with lookups by document
// file name, by file id and by newest version; operations over any list of
// header records; and the process-wide list of local maps, scenarios and rules
// sets that the content browser compares with the server.
//
// Versions compare as texts (ordinal), so "10" counts as older than "9".
#pragma once

#include <memory>
#include <vector>

#include "platform/String.h"

class CHeaderInformationForFile;
class CHeaderInformationForUnitset;

// A list that owns its header records, in list order.
using CHeaderList = std::vector<std::unique_ptr<CHeaderInformationForFile>>;

class CFileCatalog {
public:
    // Empty, every include flag off; reads the uploaded-files list afresh.
    CFileCatalog();
    ~CFileCatalog();
    CFileCatalog(const CFileCatalog&) = delete;
    CFileCatalog& operator=(const CFileCatalog&) = delete;

    // Building
    // Deletes the held headers, then scans the included folders: saved games,
    // then rules sets, then maps and scenarios, each in name order.
    void Build();
    // Takes the header. With keep newest only, a header older than one already
    // held (same title.author.kind, both versions non-empty) is deleted and the
    // result is false; older ones held are deleted instead.
    bool AddHeader(std::unique_ptr<CHeaderInformationForFile> header);
    void DeleteAll();
    // Hands the headers over; the catalogue is empty afterwards.
    CHeaderList TakeHeaders();

    // Lookups (ordinal, case-sensitive)
    // title.author.version.kind; "(local)" as author finds an empty author.
    // Null for a name without a version part.
    CHeaderInformationForFile* FindByFileName(const CString& name) const;
    // title.author.kind: the header of that document with the greatest version
    // text (the first of equals). Null for any other form of name.
    CHeaderInformationForFile* FindLatestVersion(const CString& name) const;
    // Whether the document is held; with acceptNewer a newer version counts.
    bool HasFile(const CString& name, bool acceptNewer) const;
    CHeaderInformationForUnitset* FindUnitsetByFileUID(const CString& uid) const;

    const CHeaderList& GetHeaders() const { return m_headers; }

    // Which folders Build scans, and whether AddHeader keeps one version only.
    bool m_bIncludeMaps = false;
    bool m_bIncludeScenarios = false;
    bool m_bIncludeUnitsets = false;
    bool m_bIncludeSavedGames = false;
    bool m_bKeepNewestOnly = false;

private:
    CHeaderList m_headers;  // in catalogue order
};

// Operations over any list of headers
// The greatest Version among the headers whose key (GetListingKey when
// byListingKey, else MakeFileNameWithoutVersion) equals key; empty when none.
CString GetNewestVersionText(const CHeaderList& list, const CString& key, bool byListingKey);
// The header that has that version (the first of equals), or null.
CHeaderInformationForFile* FindNewestHeader(const CHeaderList& list, const CString& key, bool byListingKey);
// Adds Title.author.kind of every header to keys unless present; the author is
// the effective one when asked for.
void CollectHeaderKeys(const CHeaderList& list, std::vector<CString>& keys, bool useEffectiveAuthor);
CHeaderInformationForUnitset* FindUnitsetByFileUIDInList(const CHeaderList& list, const CString& uid);
void DeleteAllHeaders(CHeaderList& list);

// The local files list (maps, scenarios and rules sets; user-interface thread)
// Refills it from a catalogue of the three folders, first authors refreshed.
void RebuildLocalFiles();
// RebuildLocalFiles when the list is empty.
void EnsureLocalFiles();
CHeaderList& GetLocalFiles();
