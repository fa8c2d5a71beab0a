// CHeaderInformationForFile: the header record at the start of every document
// (saved game, map, scenario, rules set) that tells what the document is
// without loading it, and the same record filled from the web server's file
// listings. The subclasses add what each kind shows in lists.
//
// Document file names are title.author.version.kind; the kind text is also the
// file extension ("game", "map", "scen", "unitset").
#pragma once

#include <vector>

#include "core/VersionNumber.h"
#include "platform/String.h"

class CByteStream;

// Kind numbers (GetKind)
constexpr int kHeaderKindFile = -2;
constexpr int kHeaderKindMap = 0;
constexpr int kHeaderKindScenario = 1;
constexpr int kHeaderKindUnitset = 2;
constexpr int kHeaderKindGame = 3;

// Bounds on what a header read from outside may hold; a header outside them
// is refused.
constexpr int kMaxHeaderPlayers = 100;     // player counts, local player number
constexpr int kMaxHeaderMapSize = 100000;  // width and height in cells

// One document a document needs ("+" after the name in the text form).
class CRequiredFile {
public:
    CRequiredFile() = default;
    CRequiredFile(const CString& name, bool plus) : m_strName(name), m_bPlus(plus) {}

    CString m_strName;     // document file name
    bool m_bPlus = false;  // written as a "+" after the name
};

class CHeaderInformationForFile {
public:
    CHeaderInformationForFile();
    virtual ~CHeaderInformationForFile();
    CHeaderInformationForFile(const CHeaderInformationForFile&) = delete;
    CHeaderInformationForFile& operator=(const CHeaderInformationForFile&) = delete;

    // Save form (base form, header version 4). Write replaces Title, Author,
    // DerivedFromAuthor and Version by their angle-bracket-free forms first.
    virtual void Write(CByteStream& s);
    // False for a version outside 1-4 or a stream that ran out.
    virtual bool Read(CByteStream& s);

    // Copies
    // The base fields of another header (not DerivedFromAuthor, the kind text,
    // the application version or the status flags).
    virtual void CopyFrom(const CHeaderInformationForFile& other);
    // Shared, the listing int and text, the statistics and the modified dates.
    virtual void CopyListingFields(const CHeaderInformationForFile& other);
    // The base fields and every field the class adds (nothing for the base).
    virtual void CopyAll(const CHeaderInformationForFile& other);

    // Kind and display
    virtual int GetKind() const { return kHeaderKindFile; }
    // The kind's prefix ("Map: ") then Title when asked for, else Title alone.
    virtual CString GetDisplayText(bool withPrefix) const;
    virtual CString GetDescription() const { return CString(); }
    virtual CString GetFileName() const { return m_strFileName; }
    // The kind's folder followed by the file name; empty for the base kind and
    // for a file name that is not a bare name.
    virtual CString GetFullPath() const { return CString(); }
    // Rebuilds the required files from what the document names.
    virtual void RefreshRequiredFiles();
    virtual float GetFloatValue() const { return 0.0f; }

    // Names
    // Title.Author.Version.kind
    CString MakeFileName() const;
    // Title.Author.kind
    CString MakeFileNameWithoutVersion() const;
    // Title.author.kind with Author, else the first author, else Title..kind.
    CString GetListingKey() const;
    // Author, or the first author when Author is empty.
    CString GetEffectiveAuthor() const;
    // True when Title (not empty), Author, Version and the kind text (one of
    // the document kinds) are each safe as part of a file name: no path may be
    // built from a header that fails this.
    bool HasSafeFileNameParts() const;
    // The kind's folder followed by MakeFileName, where a document named by this
    // header is stored; empty unless HasSafeFileNameParts.
    CString MakeLocalPath() const;

    // Ownership
    // First author = the author of the uploaded-files entry with this Title and
    // kind text when Author is empty; else empty.
    void RefreshFirstAuthor();
    void UpdateOwnershipFlags();

    // Display texts
    CString GetScoreText() const;
    // Version read as YYYYMMDD-hhmmss, as "Jan 5, 2009, 3:30 pm"; empty for no version.
    CString GetVersionDateText() const;
    // The modified date in the same form; empty for no date.
    CString GetModifiedDateText() const;
    // Stores the raw date and makes the short text ("3:30 pm, Jan 5, 2009").
    void SetModifiedDate(const CString& date);

    // Required files
    void ClearRequiredFiles() { m_requiredFiles.clear(); }
    void AddRequiredFile(const CString& name, bool plus) { m_requiredFiles.emplace_back(name, plus); }
    // "a+/b": names in order, "/" between, "+" after those with the flag.
    CString JoinRequiredFiles() const;
    void ParseRequiredFiles(const CString& text);

    // Accessors
    CString GetTitle() const { return m_strTitle; }
    CString GetVersion() const { return m_strVersion; }
    void SetVersion(const CString& version) { m_strVersion = version; }
    const CString& GetKindText() const { return m_strKindText; }

    // The record
    bool m_bValid = false;           // read and agrees with its file name
    CString m_strFileName;           // without directory
    bool m_bOwned = false;           // the user may treat the file as the user's own
    bool m_bAuthored = false;        // the header carries an author
    bool m_bFlag3 = false;           // cleared by UpdateOwnershipFlags
    bool m_bNotOwnedInput = false;   // set by the content browser; clears owned for first-author files
    bool m_bBrowserFlag = false;     // the content browser's own
    bool m_bLocal = false;           // read from a file on this machine
    bool m_bPresent = false;         // set together with local
    CString m_strFileUID;            // unique id of the document
    CString m_strTitle;
    CString m_strAuthor;
    CString m_strFirstAuthor;        // author under which the file was first published
    CString m_strDerivedFromAuthor;  // author of the work this one derives from
    CString m_strVersion;            // document version (a save time for games)
    int m_iListingValue = 0;         // the content browser's own
    CString m_strListingText;        // the content browser's own
    bool m_bShared = false;          // shared on the server
    float m_fScore = 0.0f;           // server statistics
    float m_fPopularity = 0.0f;
    int m_iVotes = 0;
    int m_iCommentCount = 0;
    int m_iDownloadCount = 0;
    std::vector<CRequiredFile> m_requiredFiles;
    CVersionNumber m_appVersion;     // the application version the document needs
    int m_iFileSize = 0;             // bytes on disk, or the server's download size
    CString m_strModifiedDateText;   // for display
    CString m_strModifiedDate;       // raw text as stored or received

protected:
    // The kind's display prefix (empty for the base).
    virtual CString GetDisplayPrefix() const { return CString(); }
    // The folder documents of this kind live in, with its trailing backslash;
    // empty for the base.
    virtual CString GetKindFolder() const { return CString(); }
    // Folder + file name, or empty when the file name is not a bare name.
    CString JoinKindFolder(const CString& fileName) const;

    CString m_strKindText;  // "map", "scen", "unitset", "game"; empty for the base
};

// Ordinal text comparisons.
bool IsTextGreater(const CString& a, const CString& b);
bool IsTextLess(const CString& a, const CString& b);

// The 24-character random filler the base form starts with (reseeds the
// thread's generator from the millisecond clock, as every header save does).
std::string MakeHeaderFiller();
