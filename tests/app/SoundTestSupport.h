// Helpers for the sound tests: a virtual clock the fader sleeps on, a data
// folder holding the game's sounds, and child runs of this test program with
// other OpenAL settings (the library reads them once per process).
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <functional>
#include <string>

#include "app/SoundClock.h"
#include "platform/String.h"
#include "support/TestSupport.h"

class CSoundManager;

namespace qel::test {

// Time moves only when the test says so; sleepers wake when it passes their end.
class CSteppingClock final : public ISoundClock {
public:
    uint32_t GetTime() override;
    void Sleep(int ms) override;
    // Moves time on by ms and wakes the sleepers that are due.
    void Advance(int ms);
    // From now on every sleep returns at once (for tearing down).
    void SetFree();
    int GetSleepCount();

    // Waits until the manager's fader sleeps (or has ended), then moves the
    // clock on by one fade step and waits until the fader sleeps again or ends.
    void StepFader(CSoundManager& manager);

private:
    bool WaitFor(const std::function<bool()>& done);
    std::mutex m_mutex;
    std::condition_variable m_changed;
    uint32_t m_now = 0;
    int m_nSleeps = 0;  // sleeps begun so far
    bool m_bFree = false;
};

// A temporary program data folder with a copy of the game's "Sound" folder,
// installed as the data folder with its own Profile.ini; the settings are put
// back when it goes.
class CSoundDataFolder {
public:
    CSoundDataFolder();
    ~CSoundDataFolder();
    CString SoundFile(const CString& name) const { return m_dir.File(L"Sound/" + name); }
    CString ProfileIni() const { return m_dir.File(L"Profile.ini"); }
    const TempDir& Dir() const { return m_dir; }

private:
    TempDir m_dir;
};

// The game's own data folder in the source tree.
CString RepoDataFolder();

// Runs one test of this program in a child process with extra environment
// settings ("NAME=value ..."); true when it ran and passed.
bool RunChildTest(const std::string& test, const std::string& environment, std::string* output = nullptr);
// True inside such a child run.
bool IsChildTestRun();

// The largest absolute 16-bit sample of a WAV file (-1 when unreadable).
int WavPeak(const CString& path);

}  // namespace qel::test
