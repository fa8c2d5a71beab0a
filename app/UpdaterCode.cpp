/*
 * Posts the program's name and version to the web server and turns the reply into a new version
 * text and a list of files. The constructor settles the program's own identity, CheckForUpdates
 * sends it, and ReadReply walks the reply's items, handing file items to AddFile. What they leave
 * behind in m_bReplyValid and m_DownloadFiles decides how DownloadUpdates ends, so the check has
 * to run first. m_nState tells the caller how far a run came.
 */
#include "app/UpdaterCode.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <map>

#include "app/VrelApp.h"
#include "core/BCXMLDocument.h"
#include "core/VersionNumber.h"
#include "net/BCCurl.h"
#include "net/PBEMGameHost.h"
#include "platform/File.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"

const wchar_t* const kGameProgramFileName = L"Qel.exe";
const char* const kUpdateReplyToken = "UpdateReply-4417203/";

namespace {

constexpr int kRequestTimeoutSeconds = 8;

// The last path component, after '/' or '\'.
CString BaseName(const CString& path) {
    // ReverseFind gives -1 for a separator that does not occur, so the larger result is the last
    // separator of either kind: "a/b\c" is cut at 3 and gives "c".
    int cut = std::max(path.ReverseFind(L'/'), path.ReverseFind(L'\\'));
    return cut < 0 ? path : path.Mid(cut + 1);
}

// The item's name: its tag up to the first blank, without an empty item's '/'.
std::string ItemName(const std::string& tag) {
    std::string name = tag.substr(0, tag.find_first_of(" \t\r\n"));
    if (!name.empty() && name.back() == '/') name.pop_back();
    return name;
}

// name="value" pairs written in a tag; a later pair of the same name wins.
std::map<std::string, std::string> ItemAttributes(const std::string& tag) {
    std::map<std::string, std::string> out;
    size_t pos = tag.find_first_of(" \t\r\n");
    while (pos != std::string::npos && pos < tag.size()) {
        size_t eq = tag.find('=', pos);
        // The quote must follow the equals sign directly. The size test comes first so that a tag
        // ending in '=' is not read past its end.
        if (eq == std::string::npos || eq + 1 >= tag.size() || tag[eq + 1] != '"') break;
        size_t start = tag.find_first_not_of(" \t\r\n", pos);
        size_t close = tag.find('"', eq + 2);
        if (close == std::string::npos) break;
        out[tag.substr(start, eq - start)] = tag.substr(eq + 2, close - eq - 2);
        // The search goes on behind the closing quote, so an '=' inside a value is never taken for
        // the start of another pair.
        pos = close + 1;
    }
    return out;
}

// A size attribute: decimal digits only, else 0.
int ParseSize(const std::string& text) {
    // Nine digits give at most 999999999, which fits an int, so atoi cannot overflow. A sign, a
    // blank or a tenth digit makes the result 0.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return 0;
    return std::atoi(text.c_str());
}

}  // namespace

CDownloadFileDetails::CDownloadFileDetails(bool isUpdater, const CString& name, const std::string& checksum, int size)
    : m_bIsUpdater(isUpdater), m_strName(name), m_strChecksum(checksum), m_nSize(size) {}

// Decides by the name alone and opens no file. Callers pass empty strings and take outputs that
// are still empty as "version unknown".
void ReadVersionInfo(const CString& fileName, CString& internalName, CString& version) {
    CString base = BaseName(fileName);
    if (base.CompareNoCase(kGameProgramFileName) != 0 && base.CompareNoCase(L"Qel") != 0) return;
    internalName = L"Qel";
    version.Format(L"%ld.%ld.%ld", static_cast<long>(kVersionMajor), static_cast<long>(kVersionMinor),
                   static_cast<long>(kVersionBuild));
}

CUpdaterCode::CUpdaterCode() {
    m_strAppFolder = qel::GetProgramFolder();
    std::string self;
    char buf[1024];
    // readlink writes no terminating zero, so the text is built from the returned length. If it
    // fails, the program's file name stays empty.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) self.assign(buf, static_cast<size_t>(n));
    m_strAppFileName = BaseName(CString(qel::Utf8ToWide(self)));
    CString internalName, version;
    ReadVersionInfo(qel::JoinPath(m_strAppFolder, kGameProgramFileName), internalName, version);
    SetProgramVersion(internalName, version);
}

CUpdaterCode::~CUpdaterCode() = default;

// An empty version leaves m_strVersion empty instead of parsing it, and CheckForUpdates then sends
// nothing.
void CUpdaterCode::SetProgramVersion(const CString& internalName, const CString& version) {
    m_strInternalName = internalName;
    m_strVersion.Empty();
    if (version.IsEmpty()) return;
    CVersionNumber number;
    number.Parse(version);
    m_strVersion = number.ToString();
}

void CUpdaterCode::Start(int mode, CUpdaterCodeObserver* observer) {
    m_nMode = mode;
    m_pObserver = observer;
    m_nState = kUpdaterStarted;
    m_DownloadFiles.clear();
}

void CUpdaterCode::FindUpdaterProgram(CString& fileName, int& number) const {
    fileName.Empty();
    number = -1;
    for (const CString& name : qel::ListFolder(m_strAppFolder, L"Updater*.exe")) {
        if (name.GetLength() >= 9 && name.Right(9).CompareNoCase(L"Debug.exe") == 0) continue;
        // The first 7 characters are the "Updater" of the search pattern. "Updater.exe" has no
        // digits and counts as 0, which still beats the starting value -1; of two equal numbers
        // the first one found stays.
        int n = std::wcstol(name.GetString() + 7, nullptr, 10);
        if (n > number) {
            number = n;
            fileName = name;
        }
    }
}

// Clears the results of an earlier check first, so a failed request cannot leave an old file list
// or version behind. Each way out sets m_nState.
void CUpdaterCode::CheckForUpdates() {
    m_bReplyValid = false;
    m_bUpdaterListed = false;
    m_strUpdaterFileName.Empty();
    m_strNewVersion.Empty();
    m_nTotalBytes = 0;
    m_nBytesDone = 0;
    m_DownloadFiles.clear();

    // An updater program is never started here: updates come as a new build.
    CString updaterName;
    int updaterNumber = -1;
    FindUpdaterProgram(updaterName, updaterNumber);

    if (m_strInternalName.IsEmpty() || m_strVersion.IsEmpty()) {
        m_nState = kUpdaterNoVersion;
        return;
    }
    m_nState = kUpdaterRequestSent;
    CBCCurl request;
    request.m_strName = "CheckForUpdates";
    request.SetURL(GetWebServerSettings().m_strBaseAddress + "/ServerAssets/AppUpdates/Updates.php");
    request.m_iTimeout = kRequestTimeoutSeconds;
    // Mode 1 narrows the request to the updater; every other mode sends the field empty.
    request.AddFormField("Instructions", m_nMode == 1 ? "GetLatestUpdaterOnly" : "");
    request.AddFormFieldW("QelInternalName", m_strInternalName);
    request.AddFormFieldW("QelVersion", m_strVersion);
    request.AddFormField("UpdaterVersionNumber", std::to_string(updaterNumber));
    request.Perform();
    // A failed request is turned into an empty reply, so both cases end in the same state.
    std::string reply = request.HasSucceeded() ? request.GetResponseString() : std::string();
    if (reply.empty()) {
        m_nState = kUpdaterBadReply;
        return;
    }
    ReadReply(reply);
    if (!m_bReplyValid) m_nState = kUpdaterBadReply;
    else m_nState = m_DownloadFiles.empty() ? kUpdaterNothingToDo : kUpdaterFilesListed;
    // Once an updater is listed only updater files count towards the total. The sum is kept in 64
    // bits because 4096 files of up to 999999999 bytes far exceed an int; the result is then
    // capped at INT32_MAX.
    int64_t total = 0;
    for (const auto& file : m_DownloadFiles)
        if (!m_bUpdaterListed || file->m_bIsUpdater) total += file->m_nSize;
    m_nTotalBytes = static_cast<int>(std::min<int64_t>(total, INT32_MAX));
}

// Adds to what is already listed and never resets m_bReplyValid; CheckForUpdates does that
// beforehand. The index is rebuilt from the present list, so a name read earlier is updated and
// not listed twice.
void CUpdaterCode::ReadReply(const std::string& reply) {
    CBCXMLDocument document;
    document.Parse(reply);
    std::unordered_map<std::wstring, size_t> index;
    for (size_t i = 0; i < m_DownloadFiles.size(); ++i) index.emplace(m_DownloadFiles[i]->m_strName.Str(), i);
    for (const auto& item : document.GetRoot().GetChildren()) {
        const std::string& tag = item->GetTag();
        // The whole tag is compared, including the '/' that an empty item keeps at its end.
        if (tag == kUpdateReplyToken) m_bReplyValid = true;
        else if (tag == "NewVersion") m_strNewVersion = CString(qel::AnsiToWide(item->GetValue()));
        else if (ItemName(tag) == "File") AddFile(tag, index);
        // "CreateDir" and every other item are ignored: nothing is written here.
    }
}

void CUpdaterCode::AddFile(const std::string& itemTag, std::unordered_map<std::wstring, size_t>& index) {
    auto attributes = ItemAttributes(itemTag);
    // The reference stays valid while later lookups add missing attributes, because a std::map
    // does not move its elements. A missing attribute reads as empty text, so a missing size
    // becomes 0.
    const std::string& name = attributes["a"];
    // A file without a name is dropped, and so is one with ".." anywhere in it, which keeps paths
    // that climb out of a folder off the list.
    if (name.empty() || name.find("..") != std::string::npos) return;
    CString wideName(qel::AnsiToWide(name));
    const int size = ParseSize(attributes["s2"]);
    // A repeated name overwrites size and checksum in place, even when the list is full, since the
    // limit is tested only for new names.
    if (auto known = index.find(wideName.Str()); known != index.end()) {
        CDownloadFileDetails& file = *m_DownloadFiles[known->second];
        file.m_strLocalName = wideName;
        file.m_nSize = size;
        file.m_strChecksum = attributes["e"];
        return;
    }
    if (m_DownloadFiles.size() >= kMaxListedFiles) return;
    const bool isUpdater = attributes["t"] == "Updater";
    auto file = std::make_unique<CDownloadFileDetails>(isUpdater, wideName, attributes["e"], size);
    file->m_strLocalName = wideName;
    if (isUpdater) {
        m_bUpdaterListed = true;
        m_strUpdaterFileName = wideName;
    }
    index.emplace(wideName.Str(), m_DownloadFiles.size());
    m_DownloadFiles.push_back(std::move(file));
}

// Compares parsed version numbers and not the texts, and needs the reply's NewVersion item from a
// finished check.
bool CUpdaterCode::IsNewVersionAvailable() const {
    CVersionNumber mine, latest;
    mine.Parse(m_strVersion);
    latest.Parse(m_strNewVersion);
    return mine.IsLessThan(latest);
}

// The observer is called only when a valid reply listed files; the two early returns report
// through m_nState alone.
void CUpdaterCode::DownloadUpdates(int downloadMode) {
    m_nDownloadMode = downloadMode;
    if (!m_bReplyValid) {
        m_nState = kUpdaterBadReply;
        return;
    }
    if (m_DownloadFiles.empty()) {
        m_nState = kUpdaterNothingToDo;
        return;
    }
    // Fails closed: no program file is replaced while it runs.
    m_bBusy = false;
    m_bManifestMismatch = true;
    m_nState = kUpdaterRefused;
    if (m_pObserver) m_pObserver->OnUpdaterFinished();
}
