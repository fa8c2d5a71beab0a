// CUpdaterCode: the version check. It asks the web server's update page which
// version is current and which files an update would bring. On this system
// updates come as a new build, so nothing is ever downloaded, written or
// started: a download run refuses at once.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/String.h"

// The game program's file name and the updater programs' name pattern.
extern const wchar_t* const kGameProgramFileName;  // "Qel.exe"
// The fixed 20-character token a genuine update reply carries as an empty item.
extern const char* const kUpdateReplyToken;

// One file of an update as the server lists it.
class CDownloadFileDetails {
public:
    CDownloadFileDetails(bool isUpdater, const CString& name, const std::string& checksum, int size);

    bool m_bIsUpdater = false;
    CString m_strName;        // its path on the server, below the update folder
    CString m_strLocalName;   // target name, relative to the program folder
    std::string m_strChecksum;
    int m_nSize = 0;
    bool m_bDownloaded = false;
    std::unique_ptr<unsigned char[]> m_pData;  // never filled here
    int m_nDataSize = 0;
};

class CUpdaterCodeObserver {
public:
    virtual ~CUpdaterCodeObserver() = default;
    // A download run has ended (refused ones too).
    virtual void OnUpdaterFinished() {}
};

// Progress and result (m_nState).
enum UpdaterState {
    kUpdaterStarted = 0,
    kUpdaterRequestSent = 3,
    kUpdaterNoVersion = 4,     // the program's internal name or version is unknown
    kUpdaterBadReply = 5,      // request failed, empty reply or no reply token
    kUpdaterFilesListed = 6,
    kUpdaterNothingToDo = 7,
    kUpdaterRefused = 8,       // a download was asked for: refused
};

// The product version of the program file and its internal name. The game
// program carries the build's version constants; for any other file both
// outputs stay as they were. The version reads "%ld.%ld.%ld".
void ReadVersionInfo(const CString& fileName, CString& internalName, CString& version);

class CUpdaterCode {
public:
    // Reads the running program's folder and name and the game program's version.
    CUpdaterCode();
    ~CUpdaterCode();
    CUpdaterCode(const CUpdaterCode&) = delete;
    CUpdaterCode& operator=(const CUpdaterCode&) = delete;

    // Keeps the internal name and the version text normalised ("1.1.20462"
    // is kept as "1.01.20462").
    void SetProgramVersion(const CString& internalName, const CString& version);

    void Start(int mode, CUpdaterCodeObserver* observer);
    // The update request; runs on the calling thread and waits for the reply.
    void CheckForUpdates();
    bool IsNewVersionAvailable() const;
    // The updater program with the largest number in the program folder
    // ("Updater12.exe" gives 12; names ending in "Debug.exe" are skipped);
    // an empty name and -1 without one.
    void FindUpdaterProgram(CString& fileName, int& number) const;
    // No self-update here: with a valid reply that lists files the run is
    // refused at once (state 8) and the observer told.
    void DownloadUpdates(int downloadMode);

    CUpdaterCodeObserver* m_pObserver = nullptr;
    int m_nMode = 0;  // 1 = ask only for the latest updater
    CString m_strAppFolder;
    CString m_strAppFileName;
    bool m_bReplyValid = false;
    bool m_bUpdaterListed = false;
    CString m_strUpdaterFileName;
    CString m_strInternalName;
    CString m_strVersion;
    bool m_bManifestMismatch = false;
    int m_nDownloadMode = 0;
    CString m_strNewVersion;
    std::vector<std::unique_ptr<CDownloadFileDetails>> m_DownloadFiles;
    bool m_bBusy = false;
    int m_nState = kUpdaterStarted;
    int m_nTotalBytes = 0;
    int m_nBytesDone = 0;

    // Reads an update reply into the listed files (at most kMaxListedFiles).
    void ReadReply(const std::string& reply);
    static constexpr size_t kMaxListedFiles = 4096;

private:
    // index: each listed name's place in m_DownloadFiles.
    void AddFile(const std::string& itemTag, std::unordered_map<std::wstring, size_t>& index);
};
