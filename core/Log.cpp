/*
 * Writes two independent kinds of log. The checkpoint writers build a line and pass it to
 * WriteCheckpoint, which puts it into one shared open file under a mutex. AppendLogLine uses
 * neither the switch nor that file: it opens, appends and closes on each call. For checkpoints the
 * switch must be on before DebugLogOpen is called, since that returns at once while it is off, and
 * lines written before the file is open are dropped.
 */
#include "core/Log.h"

#include <fcntl.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <mutex>

#include "platform/Clock.h"
#include "platform/File.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"

namespace {

std::atomic<bool> g_checkpointOn{false};
std::mutex g_checkpointMutex;       // guards the file pointer against a reopen
std::FILE* g_checkpointFile = nullptr;

void WriteCheckpoint(const std::string& line) {
    // Relaxed order is enough because the flag just allows an early exit; the file pointer is read
    // under the lock.
    if (!g_checkpointOn.load(std::memory_order_relaxed)) return;
    std::lock_guard lock(g_checkpointMutex);
    if (!g_checkpointFile) return;
    std::string bytes = qel::ToTextModeLineEnds(line);
    std::fwrite(bytes.data(), 1, bytes.size(), g_checkpointFile);
    // Flushing after each line hands it to the system, so the lines up to a crash of the program
    // are still in the file.
    std::fflush(g_checkpointFile);
}

// The running system in the header's terms: name, version numbers, build
// (the release's third number) and the kernel's version text.
CString OperatingSystemLine() {
    struct utsname u {};
    if (::uname(&u) != 0) return CString(L"Operating System: Unknown Version 0.0 Build 0 ");
    // A release of "5.15.0-91-generic" gives 5, 15 and 0. Numbers the text lacks keep their 0.
    int major = 0, minor = 0, build = 0;
    std::sscanf(u.release, "%d.%d.%d", &major, &minor, &build);
    // %S takes the other width of text than the format's own: narrow here, wide in the 8-bit
    // format of DebugLogValue.
    return FormatString(L"Operating System: %S Version %d.%d Build %d %S", u.sysname, major, minor, build, u.version);
}

long long AvailableMemoryBytes(const struct sysinfo& si) {
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    long long kb = 0;
    std::string unit;
    // Reads "name number unit" triples and stops at the first that does not fit. The figure is in
    // units of 1024 bytes, so 2048 becomes 2097152.
    while (meminfo >> key >> kb >> unit)
        if (key == "MemAvailable:") return kb * 1024;
    // Without that entry the free memory stands in, which sysinfo counts in blocks of mem_unit
    // bytes.
    return static_cast<long long>(si.freeram) * si.mem_unit;
}

}  // namespace

void SetCheckpointLogOn(bool on) { g_checkpointOn = on; }

bool IsCheckpointLogOn() { return g_checkpointOn; }

void DebugLogOpen(const CString& path) {
    if (!g_checkpointOn) return;
    {
        // The inner block frees the mutex before the header lines are written. WriteCheckpoint
        // locks the same mutex, which is not recursive, so holding it any longer would hang the
        // first DebugLog below.
        std::lock_guard lock(g_checkpointMutex);
        if (g_checkpointFile) std::fclose(g_checkpointFile);
        g_checkpointFile = qel::OpenFile(path, "wb");
        if (!g_checkpointFile) {
            g_checkpointOn = false;
            return;
        }
    }
    qel::SystemTime now = qel::GetLocalSystemTime();
    DebugLog(FormatString(L"%hd/%02hd/%02hd %02hd:%02hd:%02hd Checkpoints On", now.year, now.month, now.day,
                          now.hour, now.minute, now.second));
    DebugLog(OperatingSystemLine());
    struct sysinfo si {};
    long long total = 0, available = 0;
    if (::sysinfo(&si) == 0) {
        total = static_cast<long long>(si.totalram) * si.mem_unit;
        available = AvailableMemoryBytes(si);
    }
    // Shifting by 20 turns bytes into megabytes: 8589934592 becomes 8192. If sysinfo fails, both
    // lines show 0.
    DebugLog(FormatString(L"Total Physical Memory: %d MB", static_cast<int>(total >> 20)));
    DebugLog(FormatString(L"Total Available Memory: %d MB", static_cast<int>(available >> 20)));
}

void DebugLogClose() {
    std::lock_guard lock(g_checkpointMutex);
    if (g_checkpointFile) std::fclose(g_checkpointFile);
    // The switch stays as it was; the null pointer is what makes later writers drop their lines.
    g_checkpointFile = nullptr;
}

void DebugLog(const CString& text) {
    if (!g_checkpointOn) return;
    WriteCheckpoint(qel::WideToAnsi(text) + "\n");
}

void DebugLog(const wchar_t* text) {
    if (!g_checkpointOn) return;
    DebugLog(CString(text));
}

void DebugLogA(const CStringA& text) {
    if (!g_checkpointOn) return;
    WriteCheckpoint(text + "\n");
}

// Needs no switch test of its own, as there is nothing to format and WriteCheckpoint makes the
// test.
void DebugLogBool(bool value) { WriteCheckpoint(value ? "true\n" : "false\n"); }

void DebugLogValue(const CString& name, long value) {
    if (!g_checkpointOn) return;
    // "%ld" takes a 32-bit value, as long is where the log comes from.
    WriteCheckpoint(FormatStringA("%S = %ld\n", name.GetString(), static_cast<int>(value)));
}

void DebugLogTime() {
    if (!g_checkpointOn) return;
    qel::SystemTime now;
    bool ok = qel::LocalTimeOf(qel::GetCurrentTime(), now);
    WriteCheckpoint(MakeDebugLogTimeLine(ok ? &now : nullptr));
}

CStringA MakeDebugLogTimeLine(const qel::SystemTime* t) {
    // A failed conversion prints what each field's getter gives on failure.
    if (!t) return "0/0/0 -1:-1:-1\n";
    return FormatStringA("%d/%d/%d %d:%02d:%02d\n", t->year, t->month, t->day, t->hour, t->minute, t->second);
}

CStringA MakeLogLine(const qel::SystemTime& t, const CString& text) {
    std::string line = FormatStringA("%hd/%02hd/%02hd %02hd:%02hd:%02hd: ", t.year, t.month, t.day, t.hour,
                                     t.minute, t.second);
    line += qel::WideToAnsi(text);
    line += '\n';
    // Line ends are converted here because AppendLogLine writes the bytes as they are.
    return qel::ToTextModeLineEnds(line);
}

void AppendLogLine(const CString& path, const CString& text) {
    std::string line = MakeLogLine(qel::GetLocalSystemTime(), text);
    std::string native = qel::NativePath(path);
    if (native.empty()) return;
    // O_APPEND places each write at the file's current end, even when another process has added to
    // it meanwhile. O_CLOEXEC keeps the descriptor from programs started by this one.
    int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    const char* p = line.data();
    size_t left = line.size();
    // A write may take just part of the line, so the rest is sent again from where it stopped. An
    // interrupted call is repeated; another error gives up the remainder.
    while (left > 0) {
        ssize_t w = ::write(fd, p, left);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) break;
        p += w;
        left -= static_cast<size_t>(w);
    }
    ::close(fd);
}
