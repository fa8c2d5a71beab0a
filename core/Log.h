// The program's plain-text logs.
// - The checkpoint log: one file held open for the run, written line by line
//   by DebugLog and its siblings. Its switch is off unless a developer sets
//   it; while it is off every writer returns at once and no file is made.
// - Dated lines appended to "Errors.txt" and "Debug.txt" (AppendLogLine).
// Log files are 8-bit (Windows-1252) with CR LF line ends. No log operation
// reports a failure: a file that cannot be opened loses the line.
#pragma once

#include "platform/String.h"

namespace qel {
struct SystemTime;
}

// Checkpoint log switch (off by default)
void SetCheckpointLogOn(bool on);
bool IsCheckpointLogOn();

// Checkpoint log (each writer flushes the file)
// Opens (truncates) the file and writes the header: the time with
// " Checkpoints On", the operating system, total and available memory.
// A file that cannot be opened turns the switch off.
void DebugLogOpen(const CString& path);
// Closes the file (the run-time otherwise closes it at exit).
void DebugLogClose();
void DebugLog(const CString& text);           // the text and a line end
// The same for a fixed text: nothing is made of it while the switch is off.
void DebugLog(const wchar_t* text);
void DebugLogA(const CStringA& text);         // 8-bit text and a line end
void DebugLogBool(bool value);                // "true" or "false"
void DebugLogValue(const CString& name, long value);  // "name = value"
void DebugLogTime();                          // "2024/3/13 9:05:07"

// Dated lines
// Appends "2024/03/13 09:05:07: text" and CR LF to the file (created when
// missing). Each line is one append, so concurrent writers do not mix bytes.
void AppendLogLine(const CString& path, const CString& text);

// The bytes the writers put down for a given moment (null: the time could not
// be converted).
CStringA MakeLogLine(const qel::SystemTime& time, const CString& text);
CStringA MakeDebugLogTimeLine(const qel::SystemTime* time);
