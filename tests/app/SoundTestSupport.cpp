/*
 * Gives the sound tests a clock they move by hand, a temporary data folder and runs of one test in
 * a child process. The clock keeps its state behind one mutex and one condition variable: a
 * sleeping thread waits there, while the test thread advances time and polls the sleep count to
 * learn how far the other has come. Child runs are marked by an environment variable that
 * RunChildTest sets and IsChildTestRun looks for.
 */
#include "SoundTestSupport.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "app/SoundManager.h"
#include "app/WavImage.h"
#include "platform/Paths.h"
#include "platform/ProfileIni.h"

namespace qel::test {

namespace {
// OpenAL Soft's silent output for every test unless a child run sets another.
[[maybe_unused]] const bool g_nullOutput = [] { return setenv("ALSOFT_DRIVERS", "null", 0) == 0; }();
}  // namespace

uint32_t CSteppingClock::GetTime() {
    std::lock_guard lock(m_mutex);
    return m_now;
}

void CSteppingClock::Sleep(int ms) {
    std::unique_lock lock(m_mutex);
    const uint32_t until = m_now + static_cast<uint32_t>(ms);
    // Counted under the lock before the wait begins, so a test that sees the new count can advance
    // the clock without the sleeper missing it.
    ++m_nSleeps;
    m_changed.notify_all();
    // The signed difference survives the wrap of the 32-bit time: with m_now 0xFFFFFFFB and until
    // 5 it is -10, so the sleeper stays.
    m_changed.wait(lock, [&] { return m_bFree || static_cast<int32_t>(m_now - until) >= 0; });
}

void CSteppingClock::Advance(int ms) {
    std::lock_guard lock(m_mutex);
    m_now += static_cast<uint32_t>(ms);
    m_changed.notify_all();
}

void CSteppingClock::SetFree() {
    std::lock_guard lock(m_mutex);
    m_bFree = true;
    m_changed.notify_all();
}

int CSteppingClock::GetSleepCount() {
    std::lock_guard lock(m_mutex);
    return m_nSleeps;
}

bool CSteppingClock::WaitFor(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polls without holding m_mutex, because the conditions passed in lock it themselves through
    // GetSleepCount.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

void CSteppingClock::StepFader(CSoundManager& manager) {
    ASSERT_TRUE(WaitFor([&] { return GetSleepCount() > 0 || !manager.IsFaderRunning(); }));
    // Read before the clock moves; a count taken afterwards could already include the fader's next
    // sleep, and the second wait would then run out.
    const int before = GetSleepCount();
    Advance(30);
    ASSERT_TRUE(WaitFor([&] { return GetSleepCount() > before || !manager.IsFaderRunning(); }));
}

CString RepoDataFolder() {
    // QEL_TEST_FIXTURES is <source>/tests/app/fixtures.
    return CString(std::filesystem::path(QEL_TEST_FIXTURES).parent_path().parent_path().parent_path().string() + "/data");
}

CSoundDataFolder::CSoundDataFolder() {
    std::error_code ec;
    std::filesystem::copy(NativePath(RepoDataFolder() + L"/Sound"), NativePath(m_dir.File(L"Sound")), ec);
    SetDataFolder(m_dir.Path());
    SetProfileIniPath(ProfileIni());
}

CSoundDataFolder::~CSoundDataFolder() {
    SetDataFolder(CString());
    SetProfileIniPath(CString());
}

bool IsChildTestRun() { return std::getenv("QEL_SOUND_CHILD") != nullptr; }

bool RunChildTest(const std::string& test, const std::string& environment, std::string* output) {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return false;
    // readlink writes no terminator, hence the byte kept free above.
    self[n] = 0;
    const std::string command =
        "QEL_SOUND_CHILD=1 " + environment + " '" + self + "' --gtest_filter=" + test + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return false;
    std::string text;
    char chunk[4096];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0) text.append(chunk, got);
    const int status = pclose(pipe);
    if (output) *output = text;
    // A filter that matches no test also exits with 0, so the line for exactly one passed test is
    // needed too.
    return status == 0 && text.find("[  PASSED  ] 1 test.") != std::string::npos;
}

int WavPeak(const CString& path) {
    const std::string bytes = ReadAll(path);
    WavImage wav;
    if (!ParseWavImage(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), wav) ||
        wav.nBitsPerSample != 16)
        return -1;
    int peak = 0;
    // Samples are little-endian pairs; a single byte left at the end is ignored.
    for (size_t i = 0; i + 1 < wav.nSize; i += 2) {
        const int v = static_cast<int16_t>(wav.pData[i] | wav.pData[i + 1] << 8);
        peak = std::max(peak, std::abs(v));
    }
    return peak;
}

}  // namespace qel::test
