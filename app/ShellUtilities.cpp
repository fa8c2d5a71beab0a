/*
 * Gathers helpers that build and parse save names, compose start-page addresses, pick localized
 * files, copy old documents and write screenshots. FindClientSaveGame lists files by the client
 * mask and takes each name apart with ParseMultiplayerSaveGameName, so the name formats, the mask
 * and the parser must change together. The start-page addresses are put together from globals at
 * the time of the call, so the account, the program details and the server address must be set
 * before one is requested.
 */
#include "app/ShellUtilities.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/ShellServices.h"
#include "core/AppEnvironment.h"
#include "core/DocumentFolders.h"
#include "core/LanguageTable.h"
#include "net/BCCurl.h"
#include "platform/Clock.h"
#include "platform/File.h"
#include "platform/HostServices.h"
#include "platform/Number.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"
#include "toolkit/ImageFile.h"

CString g_strAccountUser;
CString g_strAccountKey;

namespace {

// Holds for player numbers up to 99: "%02d" writes 100 with three digits, and the marker would
// then start one character before the place the parser looks at.
constexpr int kMarkerLength = 11;  // "-Server-P03"

CString g_strWebServerAddress;
SStartPageProgram g_startPageProgram;

// A name that stays inside the folder it is joined to.
bool IsBareFileName(const CString& name) {
    // Refuses ".." anywhere in the name, so a title such as "War..2" is turned down as well.
    return !name.IsEmpty() && name.FindOneOf(L"/\\") < 0 && name.Find(L"..") < 0;
}

CString StartPageURL(const wchar_t* kind, const CString& argument) {
    // Percent-encoding works on bytes, so the text goes to UTF-8 first and the result back to wide
    // text. Without it, an "&" in a value would start a new parameter. The kind is added
    // unencoded, so it must be a plain literal.
    auto encode = [](const CString& value) { return CString(qel::Utf8ToWide(PercentEncode(qel::WideToUtf8(value)))); };
    CString url = GetWebServerAddress();
    url += L"/ServerAssets/NewsAndUpdates2/StartPage.php?url=";
    url += kind;
    url += L"&urlData=" + encode(argument);
    url += L"&u=" + encode(g_strAccountUser);
    url += L"&x=" + encode(g_strAccountKey);
    url += L"&app=" + encode(g_startPageProgram.m_strInternalName);
    url += L"&version=" + encode(g_startPageProgram.m_strVersionString);
    url += L"&version_str=" + encode(g_startPageProgram.m_strVersionNumberText);
    return url;
}

// Largest screenshot taken: a side of the largest picture the readers accept.
bool IsScreenshotSizeValid(int width, int height) {
    // A rectangle with its edges swapped gives a negative side and is refused here.
    return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide;
}

void ReportScreenshotFailure(const CString& reason) {
    qel::ShowMessageBox(FormatString(L"The screenshot could not be saved: %s", reason), L"Error",
                        MB_OK | MB_ICONERROR);
}

}  // namespace

CString GetServerSaveGameName(const CString& baseName, int player) {
    return FormatString(L"%s-Server-P%02d", baseName, player);
}

// The short form carries no "-Client-", so the parser cannot separate its base name:
// "Campaign-P03" comes back whole as the base, with player 3.
CString GetClientSaveGameName(bool shortForm, const CString& baseName, int player) {
    return FormatString(shortForm ? L"%s-P%02d" : L"%s-Client-P%02d", baseName, player);
}

CString GetClientSaveGameMask(const CString& baseName) { return FormatString(L"%s-Client-P??.game", baseName); }

bool MakeMultiplayerSaveGameName(bool host, bool playByEmail, const CString& title, int player, CString& name) {
    name.Empty();
    if (!IsBareFileName(title)) return false;
    name = (host ? GetServerSaveGameName(title, player) : GetClientSaveGameName(playByEmail, title, player)) + L".game";
    return true;
}

// Expects the name without its extension, since positions are counted from the end.
// "Europe-Server-P03" has 17 characters, so the marker starts at 17 - 11 = 6, which gives base
// "Europe", host true and player 3.
void ParseMultiplayerSaveGameName(const CString& name, CString* baseName, bool* host, int* player) {
    if (baseName) baseName->Empty();
    if (host) *host = false;
    if (player) *player = 0;
    int length = name.GetLength();
    if (length < kMarkerLength) return;
    // The number is taken before a marker is looked for, so an ordinary name that ends in digits
    // also yields one: "Barbarossa41" gives player 41 and itself as the base.
    if (player) {
        CString digits = name.Right(2);
        bool numeric = iswdigit(digits[0]) && iswdigit(digits[1]);
        *player = numeric ? static_cast<int>(qel::Wtol(digits.Str())) : 0;
    }
    int markerStart = length - kMarkerLength;
    // Searching from markerStart ignores the same text earlier in the title, so a game whose own
    // name contains "-Server-" keeps it in the base.
    if (name.Find(L"-Server-", markerStart) >= 0) {
        if (host) *host = true;
        if (baseName) *baseName = name.Left(markerStart);
    } else if (name.Find(L"-Client-", markerStart) >= 0) {
        if (baseName) *baseName = name.Left(markerStart);
    } else if (baseName) {
        *baseName = name;
    }
}

void FindClientSaveGame(const CString& baseName, CString* title, int* player) {
    if (title) title->Empty();
    if (player) *player = 0;
    if (!IsBareFileName(baseName)) return;
    // Only the long client form is found; a short "-P03" save does not fit the mask.
    for (const CString& file : qel::ListFolder(GetSavedGamesFolder(), GetClientSaveGameMask(baseName))) {
        // The parser reads the player number from the last two characters, so ".game" has to come
        // off first.
        int dot = file.ReverseFind(L'.');
        CString fileTitle = dot >= 0 ? file.Left(dot) : file;
        CString parsedBase;
        int parsedPlayer = 0;
        ParseMultiplayerSaveGameName(fileTitle, &parsedBase, nullptr, &parsedPlayer);
        // Wildcard characters in a game name could match another game's saves.
        if (parsedBase != baseName) continue;
        if (title) *title = GetClientSaveGameName(false, baseName, parsedPlayer);
        if (player) *player = parsedPlayer;
    }
}

CString GetMonthName(int month) {
    static const wchar_t* const kMonths[] = {L"Jan", L"Feb", L"Mar", L"Apr", L"May", L"June",
                                             L"July", L"Aug", L"Sep", L"Oct", L"Nov", L"Dec"};
    if (month < 1 || month > 12) return CString();
    // January asks for text 698 + 1 = 699 and uses kMonths[0]; the range check above keeps the
    // index inside the array.
    return GetLanguageText(698 + month, kMonths[month - 1]);
}

std::string EncodeHTMLEntities(const CString& text) {
    std::string out;
    // Works on UTF-16 units, so a character beyond U+FFFF gives two references, one for each
    // surrogate: U+1F600 becomes "&#55357;&#56832;". Units up to 255 are single bytes and not
    // UTF-8, so the result must not be decoded as UTF-8.
    for (char16_t unit : qel::ToUtf16(text.Str())) {
        if (unit > 255)
            out += FormatStringA("&#%04d;", static_cast<int>(unit));
        else
            out += static_cast<char>(unit);
    }
    return out;
}

CString GetLanguageCode(int language) {
    switch (language) {
        case 7: return L"ge";
        case 9: return L"en";
        case 12: return L"fr";
        case 25: return L"ru";
        default: return CString();
    }
}

CString GetLocalizedFilePath(const CString& path) {
    // English is assumed while no language table exists.
    int language = g_pLanguageTable ? g_pLanguageTable->GetLanguage() : kLanguageEnglish;
    if (language == kLanguageEnglish) return path;
    CString localized = FormatString(L"\\Language-%s\\", GetLanguageCode(language)) + path;
    // The test needs the full path under the program folder, but the result stays relative in both
    // cases, so callers add the folder themselves.
    return qel::FileExists(qel::GetProgramFolder() + localized) ? localized : path;
}

void SetWebServerAddress(const CString& address) { g_strWebServerAddress = address; }

// The environment is asked at each call and its value is not stored, so setting an empty address
// brings the variable back into use.
CString GetWebServerAddress() {
    if (g_strWebServerAddress.IsEmpty()) {
        const char* fromEnvironment = std::getenv("QEL_WEB_SERVER");
        if (fromEnvironment) return CString(qel::Utf8ToWide(fromEnvironment));
    }
    return g_strWebServerAddress;
}

void SetStartPageProgram(const SStartPageProgram& program) { g_startPageProgram = program; }

CString GetUserStartPageURL(const CString& argument) { return StartPageURL(L"User", argument); }
CString GetStartPageURL(const CString& argument) { return StartPageURL(L"FileId", argument); }

void CopyOldDocuments(const CString& sourceFolder, const CString& pattern, const CString& destinationFolder,
                      bool markSourceOld) {
    for (const CString& name : qel::ListFolder(sourceFolder, pattern)) {
        // A pattern such as "*.game*" also matches files marked by an earlier run; without this
        // test "x.game-old" would be copied and then renamed "x.game-old-old".
        if (name.Right(4) == L"-old") continue;
        CString source = qel::JoinPath(sourceFolder, name);
        std::string bytes;
        // The write is tried only after a successful read, and the rename below is reached only
        // after both, so a source that failed keeps its name and is picked up again by the next
        // call.
        if (!qel::ReadFileBytes(source, bytes) || !qel::WriteFileAtomic(qel::JoinPath(destinationFolder, name), bytes))
            continue;
        if (!markSourceOld) continue;
        CString renamed = source + L"-old";
        if (std::rename(qel::NativePath(source).c_str(), qel::NativePath(renamed).c_str()) != 0)
            LogFileError(FormatString(L"Error Renaming File: %s", source));
    }
}

CString SaveScreenshot(int left, int top, int right, int bottom) {
    int width = right - left, height = bottom - top;
    IShellWindow* window = GetShellWindow();
    std::vector<uint8_t> rgb;
    // The order matters: the size and the window are checked before pixels are requested. The last
    // test makes sure the buffer holds what the encoder is told to expect, for 640 by 480 exactly
    // 921600 bytes; the cast makes the product a size_t from its first factor on.
    if (!IsScreenshotSizeValid(width, height) || !window || !window->ReadFramePixels(left, top, right, bottom, rgb) ||
        rgb.size() != static_cast<size_t>(width) * height * 3) {
        ReportScreenshotFailure(L"the picture could not be read.");
        return CString();
    }
    std::vector<uint8_t> png;
    // The 24 bits per pixel match the three bytes per pixel checked above.
    if (WritePngToMemory(rgb.data(), width, height, 24, png) <= 0) {
        ReportScreenshotFailure(L"the picture could not be encoded.");
        return CString();
    }

    CString folder = qel::GetUserDataFolder() + L"\\Screenshots";
    // The result is not looked at, because a folder that could not be made shows up as a failed
    // write below.
    qel::CreateFolder(folder);
    qel::SystemTime now = qel::GetLocalSystemTime();
    CString month = GetMonthName(now.month);
    CString path;
    // Takes the first free number, so the number of a deleted picture is used again. The name has
    // no year, so pictures from the same day of another year share the sequence. If all 9999 names
    // are taken, path stays empty and the failure message names the folder instead.
    for (int n = 1; n <= 9999; ++n) {
        CString candidate = folder + FormatString(L"\\%s%d-%04d.png", month, now.day, n);
        if (!qel::FileExists(candidate)) {
            path = candidate;
            break;
        }
    }
    if (path.IsEmpty() || !qel::WriteFileAtomic(path, png.data(), png.size())) {
        ReportScreenshotFailure(FormatString(L"%s could not be written.", path.IsEmpty() ? folder : path));
        return CString();
    }
    qel::ShowMessageBox(FormatString(L"Screenshot saved as %s", path), L"Saved", MB_OK | MB_ICONINFORMATION);
    return path;
}
