// The program's one audio service: short effects on a pool of 12 OpenAL
// voices, beeps on a 13th, three streamed music pieces with fades run by a
// worker thread, and the four sound preferences of "Profile.ini".
//
// Created once at start-up (StartSoundManager) and reached through
// g_pSoundManager. Without an OpenAL device it stays silent: no voices, no
// effects, no music, and the preferences are not read. Callers decide whether
// to play: effects are played only while IsSoundEffectsOn(), music faded in
// only while IsGameMusicOn().
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "app/BCAudiereSound.h"
#include "app/BCSound.h"
#include "platform/String.h"
#include "platform/audio/Audio.h"

class ISoundClock;

class CSoundManager {
public:
    static constexpr int kSourceCount = 12;

    // Opens the device, loads the effects, opens the music and reads the
    // preferences; sets g_pSoundManager. A null clock is the system clock.
    explicit CSoundManager(ISoundClock* clock = nullptr);
    // The program never deletes its manager; tests do. Waits for the fader.
    ~CSoundManager();
    CSoundManager(const CSoundManager&) = delete;
    CSoundManager& operator=(const CSoundManager&) = delete;

    // Effects by name (bare file names under "Data\Sound\")
    // The loaded sound of that name, loading it on first request; null for
    // an empty name, a name with a folder in it, or a missing file.
    CBCSound* GetSound(const CString& name);
    // Loads "Data\Sound\" + name and keeps it; null when there is no such file.
    CBCSound* LoadSound(const CString& name);
    // Plays a sound already loaded under that name; never loads.
    void PlayNamedSound(const CString& name);
    // Plays a buffer on the next of the 12 voices, taking it over when it
    // still plays (the 13th effect at once cuts off the oldest).
    void PlayBuffer(unsigned buffer);

    // The preloaded effects
    void PlayBeepAscending() { m_BeepAscending.Play(); }
    void PlayBeepDescendingShort() { m_BeepDescendingShort.Play(); }
    void PlayPaperShuffle() { m_PaperShuffle.Play(); }
    void PlayBeepSequence1Short() { m_BeepSequence1Short.Play(); }

    // For the window layer's sound hook: a sine beep on its own voice (the
    // system beep's frequency and length), and an effect by name (loaded on
    // first use, like GetSound).
    void Beep(int hz, int ms);
    void PlaySoundNamed(const CString& name);

    // Preferences: each setter writes its key to "Profile.ini" at once.
    void SetSoundEffectsOn(bool on);
    void SetSoundEffectsVolume(float volume);
    void SetGameMusicOn(bool on);
    void SetGameMusicVolume(float volume);
    bool IsSoundEffectsOn() const { return m_bSoundEffectsOn != 0; }
    float GetSoundEffectsVolume() const { return m_fSoundEffectsVolume; }
    bool IsGameMusicOn() const { return m_bGameMusicOn != 0; }
    float GetGameMusicVolume() const { return m_fGameMusicVolume; }

    // Fading
    // Puts a stream on the fading list and starts the fader thread when none runs.
    void AddFade(CBCAudiereSound* stream);
    bool IsFaderRunning() const;
    // Brings every fade to its end at once (out: stopped, in: at its target)
    // and waits for the fader thread to go: the program ends with no thread
    // of its own still changing streams.
    void FinishFades();

    // State, for the music streams and for tests
    bool HasDevice() const { return m_pContext != nullptr; }
    int GetLastSource() const { return m_nLastSource; }
    unsigned GetSource(int index) const { return m_nSources[index]; }
    unsigned GetBeepSource() const { return m_nBeepSource; }
    size_t GetNamedSoundCount() const { return m_NamedSounds.size(); }
    ISoundClock& GetClock() { return *m_pClock; }
    std::mutex& GetFadeMutex() const { return m_FadeMutex; }
    // The shared music device, opened on first use (null without a device).
    qel::audio::AudioDevicePtr GetAudioDevice();

    // Preloaded effects that callers play directly
    CBCSound m_AirRaidSiren1{L"Animation-AirRaidSiren1.snd"};
    CBCSound m_AirRaidSiren2{L"Animation-AirRaidSiren2.snd"};
    CBCSound m_AirRaidSiren3{L"Animation-AirRaidSiren3.snd"};
    CBCSound m_BeepTwoUpOneLow{L"Beep-two-up-1-low.snd"};
    CBCSound m_TimerNotification{L"TimerNotification.snd"};

    // The music
    CBCAudiereSound m_ThemeMusic{*this};
    CBCAudiereSound m_LoadingMusic{*this};
    CBCAudiereSound m_InGameMusic{*this};

private:
    friend class CBCAudiereSound;
    bool OpenDevice();
    void LoadEffects();
    void OpenMusic();
    // Reads the stored switches and volumes; applied through the setters
    // (which write them back) only with a device.
    void ReadPreferences(bool applyAndWrite);
    void AddFadeLocked(CBCAudiereSound* stream);
    void FaderThread();
    void RunFadeStepLocked();
    unsigned GetBeepBuffer(int hz, int ms);

    ISoundClock* m_pClock;
    unsigned char m_bSoundEffectsOn = 0;
    float m_fSoundEffectsVolume = 1.0f;
    unsigned char m_bGameMusicOn = 0;
    float m_fGameMusicVolume = 1.0f;
    int m_nLastSource = 0;
    unsigned m_nSources[kSourceCount] = {};
    unsigned m_nBeepSource = 0;
    std::map<std::pair<int, int>, unsigned> m_BeepBuffers;  // sine buffers by (hz, ms)
    std::vector<std::unique_ptr<CBCSound>> m_NamedSounds;   // loaded by name; owned
    CBCSound m_BeepAscending{L"Beep-Ascending.snd"};
    CBCSound m_BeepDescendingShort{L"Beep-Descending-Short.snd"};
    CBCSound m_PaperShuffle{L"PaperShuffle.snd"};
    CBCSound m_BeepSequence1Short{L"Beep-Sequence1-Short.snd"};

    void* m_pDevice = nullptr;   // ALCdevice
    void* m_pContext = nullptr;  // ALCcontext
    qel::audio::AudioDevicePtr m_pAudioDevice;

    mutable std::mutex m_FadeMutex;            // guards the list, the flag and every stream's fade fields
    std::vector<CBCAudiereSound*> m_FadingStreams;  // streams whose volume moves; not owned
    bool m_bFaderRunning = false;
    std::thread m_FaderThread;
};

// The manager, once started (null before).
extern CSoundManager* g_pSoundManager;
// Creates the manager when there is none yet (on the given clock; null is the system clock).
void StartSoundManager(ISoundClock* clock = nullptr);
