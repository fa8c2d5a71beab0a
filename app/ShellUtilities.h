// Free functions of the shell that many screens share: multiplayer save names
// and their parsing, month names, numeric character references, the choice of
// a language's data file, the news server's start-page addresses and the
// screenshot writer.
#pragma once

#include <string>

#include "platform/String.h"

// Multiplayer save names (no extension)
CString GetServerSaveGameName(const CString& baseName, int player);                  // "%s-Server-P%02d"
CString GetClientSaveGameName(bool shortForm, const CString& baseName, int player);  // "%s-P%02d" / "%s-Client-P%02d"
CString GetClientSaveGameMask(const CString& baseName);                              // "%s-Client-P??.game"
// The ".game" file name of a multiplayer save under the game's title: the
// server form on the host, else the client form (the short one for
// play-by-email). False (and the name empty) when the title would not make a
// bare file name: a peer chose it.
bool MakeMultiplayerSaveGameName(bool host, bool playByEmail, const CString& title, int player, CString& name);
// Splits a save name at its marker (its last 11 characters: "-Server-" or
// "-Client-", "P" and two digits). Every output is optional. A name of fewer
// than 11 characters gives an empty base and player 0; one without a marker
// is its own base name.
void ParseMultiplayerSaveGameName(const CString& name, CString* baseName, bool* host, int* player);
// The client save of the base name in the saved-games folder: its title and
// player number (the last one listed when several match). Nothing found, or a
// base name that is no bare file name, gives an empty title and player 0.
void FindClientSaveGame(const CString& baseName, CString* title, int* player);

// "Jan" ... "Dec" (text ids 699-710) for months 1-12, "" for any other number.
CString GetMonthName(int month);

// Wide text for 8-bit channels: each UTF-16 unit above 255 becomes "&#%04d;",
// every other character one byte. DecodeHTMLEntities (core) reads it back.
std::string EncodeHTMLEntities(const CString& text);

// "ge", "en", "fr" or "ru" for the languages 7, 9, 12, 25; "" for others.
CString GetLanguageCode(int language);
// A data file's path (relative to the program folder, "\Data\x.txt") for the
// current language: "\Language-<code>" in front when that file exists.
CString GetLocalizedFilePath(const CString& path);

// Start-page addresses of the news server
// The web server's base address ("http://host:port"): a setting, taken from
// $QEL_WEB_SERVER until the program sets one.
void SetWebServerAddress(const CString& address);
CString GetWebServerAddress();
// What the start pages are told about the program.
struct SStartPageProgram {
    CString m_strInternalName;     // the program's internal name
    CString m_strVersionString;    // "1.01.20462"
    CString m_strVersionNumberText;  // "0101020462"
};
void SetStartPageProgram(const SStartPageProgram& program);
// The account of the signed-in user (empty when signed out).
extern CString g_strAccountUser;
extern CString g_strAccountKey;
// The user page and the shared-file page of the argument; every value is
// percent-encoded (UTF-8). The addresses hold the account key: never log them.
CString GetUserStartPageURL(const CString& argument);
CString GetStartPageURL(const CString& argument);

// First run: copies the files of an older installation's folder that match
// the pattern ("*.game*") into the destination folder, overwriting. Names
// ending in "-old" are skipped; with markSourceOld each copied source is
// renamed with the suffix "-old" so it is never moved again. A copy that fails
// leaves its source as it was; a rename that fails is logged to "Errors.txt"
// and the copy kept.
void CopyOldDocuments(const CString& sourceFolder, const CString& pattern, const CString& destinationFolder,
                      bool markSourceOld);

// Screenshots
// Saves the main window's composed frame inside the rectangle as a PNG in the
// per-user "Screenshots" folder ("Dec10-0001.png", then "-0002"...) and tells
// the user where, or that it failed. The path saved, or "" on failure.
CString SaveScreenshot(int left, int top, int right, int bottom);
