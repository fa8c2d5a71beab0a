// What the application sets up before anything else runs: the "-debug"
// switch, the trace file "Debug.txt" and the error log "Errors.txt" in the
// per-user data folder, and the checkpoint log's file.
#pragma once

#include <string>
#include <vector>

#include "platform/String.h"

// The debug switch ("-debug", "-Debug" or "-DEBUG" on the command line) turns
// on the extra trace lines written to Debug.txt. Off by default.
void SetDebugSwitch(bool on);
bool IsDebugSwitchOn();
// Sets the switch when one of the arguments after the program's name is a
// debug switch; other arguments are left to their readers.
void ReadDebugSwitch(int argc, const char* const* argv);
bool IsDebugSwitchArgument(const std::string& argument);

// Paths in the per-user data folder
CString GetErrorLogPath();         // "Errors.txt"
CString GetDebugTracePath();       // "Debug.txt"
CString GetCheckpointLogPath();    // "checkpoint.txt"

// Start-up: recreates Debug.txt with its notice line, appends
// "CVrelApp::CVrelApp()" and opens the checkpoint log (which does nothing
// while its own switch is off).
void StartApplicationLogs();

// A dated trace line in Debug.txt, only while the debug switch is on.
void DebugTrace(const CString& text);
// A dated line in Errors.txt, always (a file that failed to load).
void LogFileError(const CString& text);
// A picture that cannot be read: its box, or only its line in Errors.txt
// while picture error boxes are quiet.
void ReportPictureError(const CString& text);
