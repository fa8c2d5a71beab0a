// Where the program's files live, and how Windows-style paths become real ones.
#pragma once

#include "platform/String.h"

namespace qel {

// Per-user data folder: $XDG_DATA_HOME/Qel (default ~/.local/share/Qel), created
// on first use. No trailing separator.
CString GetUserDataFolder();
// The same, telling whether this call created the folder (a first run).
CString GetUserDataFolder(bool* created);
// The folder of the running executable (or $QEL_PROGRAM_DIR). No trailing separator.
CString GetProgramFolder();
// The "Data" folder beside the program, or $QEL_DATA_DIR.
CString GetDataFolder();

// Overrides for tests and headless runs; an empty text restores the default.
void SetUserDataFolder(const CString& folder);
void SetProgramFolder(const CString& folder);
void SetDataFolder(const CString& folder);

// A path as the game code writes it ("Data\Images\x.bmp", "C:\..\x") turned into
// the form the OS takes: separators become '/', UTF-8 encoded. Case is kept.
std::string NativePath(const CString& path);

// A path as messages show it: the same separators as NativePath ('/').
CString DisplayPath(const CString& path);

// Joins a folder and a name with one separator.
CString JoinPath(const CString& folder, const CString& name);

}  // namespace qel
