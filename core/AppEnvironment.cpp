/*
 * Keeps one process-wide debug switch and writes short text logs to fixed file names in the user
 * data folder. Reading the arguments sets the switch, which DebugTrace checks on each call; file
 * errors are logged whatever its state.
 */
#include "core/AppEnvironment.h"

#include <atomic>

#include "core/FileHelpers.h"
#include "core/Log.h"
#include "platform/HostServices.h"
#include "platform/Paths.h"

namespace {
// Atomic, so one thread may set the switch while others trace.
std::atomic<bool> g_debugSwitch{false};
constexpr const wchar_t* kDebugNotice =
    L"This file is used for debugging the application.  It is temporary, and can be deleted.\n";
}  // namespace

void SetDebugSwitch(bool on) { g_debugSwitch = on; }

bool IsDebugSwitchOn() { return g_debugSwitch; }

bool IsDebugSwitchArgument(const std::string& argument) {
    return argument == "-debug" || argument == "-Debug" || argument == "-DEBUG";
}

void ReadDebugSwitch(int argc, const char* const* argv) {
    // Starts at 1 to pass over the program's name. Nothing in this loop turns the switch off
    // again.
    for (int i = 1; i < argc && argv; ++i)
        if (argv[i] && IsDebugSwitchArgument(argv[i])) SetDebugSwitch(true);
}

CString GetErrorLogPath() { return qel::JoinPath(qel::GetUserDataFolder(), L"Errors.txt"); }

CString GetDebugTracePath() { return qel::JoinPath(qel::GetUserDataFolder(), L"Debug.txt"); }

CString GetCheckpointLogPath() { return qel::JoinPath(qel::GetUserDataFolder(), L"checkpoint.txt"); }

void StartApplicationLogs() {
    // Must come before the append: it recreates the file and would drop the line.
    WriteAnsiTextFile(GetDebugTracePath(), kDebugNotice);
    AppendLogLine(GetDebugTracePath(), L"CVrelApp::CVrelApp()");
    DebugLogOpen(GetCheckpointLogPath());
}

void DebugTrace(const CString& text) {
    if (IsDebugSwitchOn()) AppendLogLine(GetDebugTracePath(), text);
}

void LogFileError(const CString& text) { AppendLogLine(GetErrorLogPath(), text); }

void ReportPictureError(const CString& text) {
    if (qel::ArePictureErrorBoxesQuiet())
        LogFileError(text);
    else
        qel::ShowPictureErrorBox(text);
}
