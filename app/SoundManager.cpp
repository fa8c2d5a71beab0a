/*
 * Plays effects and beeps through OpenAL, streams three music pieces and fades them on a worker
 * thread. Construction opens the device, loads effects and music, then applies the stored
 * preferences; a null m_pContext afterwards marks the silent state that the playing methods test.
 * Effects rotate over a pool of voices, while beeps are computed once and cached. Fades are shared
 * between callers and the worker through a list guarded by m_FadeMutex, and the worker ends itself
 * when that list is empty.
 */
#include "app/SoundManager.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <cmath>

#include "app/SoundClock.h"
#include "core/AppEnvironment.h"
#include "core/DocumentFileName.h"
#include "core/Log.h"
#include "platform/File.h"
#include "platform/Number.h"
#include "platform/audio/Audio.h"
#include "platform/ProfileIni.h"
#include "rules/UnitImageEnvironment.h"

CSoundManager* g_pSoundManager = nullptr;

void StartSoundManager(ISoundClock* clock) {
    // The constructor stores itself in g_pSoundManager, so the result of new needs no assignment
    // here.
    if (!g_pSoundManager) new CSoundManager(clock);  // lives to the end of the process
}

namespace {

const wchar_t kSoundFolder[] = L"Data\\Sound\\";
const wchar_t kSoundPreferences[] = L"Preferences";
constexpr int kProfileBufferChars = 90;  // the values are read into buffers of this size
constexpr int kFadeStepMs = 30;
constexpr int kBeepRate = 44100;  // a whole number of samples per millisecond

ALCdevice* Device(void* p) { return static_cast<ALCdevice*>(p); }
ALCcontext* Context(void* p) { return static_cast<ALCcontext*>(p); }

CString ReadPreference(const wchar_t* key, const wchar_t* defaultValue) {
    // Keeps at most 89 characters, leaving one of the 90 for a terminator.
    return qel::GetProfileString(kSoundPreferences, key, defaultValue).Left(kProfileBufferChars - 1);
}

// Only the first character counts: "1" and "10" are on, while an empty text or "true" is off.
bool IsFlagOn(const CString& text) { return !text.IsEmpty() && text[0] == L'1'; }

void WriteFlag(const wchar_t* key, bool on) { qel::WriteProfileString(kSoundPreferences, key, on ? L"1" : L"0"); }

void WriteVolume(const wchar_t* key, float volume) {
    qel::WriteProfileString(kSoundPreferences, key, FormatString(L"%f", static_cast<double>(volume)));
}

}  // namespace

CSoundManager::CSoundManager(ISoundClock* clock) : m_pClock(clock ? clock : &GetSystemSoundClock()) {
    g_pSoundManager = this;
    if (!OpenDevice()) {
        // Without a device the stored settings are still the user's: the
        // preferences show them (not full volume) and the file is left as it is.
        ReadPreferences(false);
        return;
    }
    LoadEffects();
    OpenMusic();
    // Comes last because the volume setters act on the voices and on the in-game stream prepared
    // above.
    ReadPreferences(true);
}

CSoundManager::~CSoundManager() {
    {
        // Emptying the list makes the fader leave at its next step. The lock must be released
        // before the join below, since the fader needs the same mutex to get out.
        std::lock_guard lock(m_FadeMutex);
        m_FadingStreams.clear();
        for (CBCAudiereSound* music : {&m_ThemeMusic, &m_LoadingMusic, &m_InGameMusic}) music->m_nFadeDirection = 0;
    }
    if (m_FaderThread.joinable()) m_FaderThread.join();
    // Everything made in the context goes before the context does.
    for (CBCAudiereSound* music : {&m_ThemeMusic, &m_LoadingMusic, &m_InGameMusic}) music->m_pStream.reset();
    m_pAudioDevice.reset();
    m_NamedSounds.clear();
    for (CBCSound* sound : {&m_AirRaidSiren1, &m_AirRaidSiren2, &m_AirRaidSiren3, &m_BeepTwoUpOneLow,
                            &m_TimerNotification, &m_BeepAscending, &m_BeepDescendingShort, &m_PaperShuffle,
                            &m_BeepSequence1Short})
        sound->DeleteBuffer();
    if (m_pContext) {
        // Voices go before the beep buffers, because OpenAL refuses to delete a buffer that is
        // still attached to a source.
        alDeleteSources(kSourceCount, m_nSources);
        alDeleteSources(1, &m_nBeepSource);
        for (auto& [key, buffer] : m_BeepBuffers) alDeleteBuffers(1, &buffer);
        // A context must not be current when it is destroyed.
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(Context(m_pContext));
    }
    // Tested apart from the context: when only the context failed, the device is still open and is
    // closed here.
    if (m_pDevice) alcCloseDevice(Device(m_pDevice));
    if (g_pSoundManager == this) g_pSoundManager = nullptr;
}

bool CSoundManager::OpenDevice() {
    qel::audio::QuietSoundLibraries();
    ALCdevice* device = alcOpenDevice(nullptr);
    if (!device) {
        AppendLogLine(GetDebugTracePath(), L"CSoundManager::CSoundManager(), Failed alcOpenDevice");
        AppendLogLine(GetDebugTracePath(), L"no sound device; sound is off");
        return false;
    }
    m_pDevice = device;
    ALCcontext* context = alcCreateContext(device, nullptr);
    if (!context) {
        AppendLogLine(GetDebugTracePath(), L"CSoundManager::CSoundManager(), Failed alcCreateContext");
        return false;
    }
    // Clears any older error, so the check below reports only on making the context current.
    alcGetError(device);
    alcMakeContextCurrent(context);
    if (alcGetError(device) != ALC_NO_ERROR) {
        alcDestroyContext(context);
        return false;
    }
    // Set only once the context is current, as the other methods take a non-null m_pContext to
    // mean that OpenAL calls will work.
    m_pContext = context;

    alGetError();
    alGenSources(kSourceCount, m_nSources);
    alGetError();
    for (unsigned source : m_nSources) {
        alSourcei(source, AL_LOOPING, AL_FALSE);
        alGetError();
    }
    alGenSources(1, &m_nBeepSource);
    alGetError();
    return true;
}

void CSoundManager::LoadEffects() {
    // This one goes into the named list, where PlayNamedSound, which never loads, can find it. The
    // others are members loaded in place and are not found by a search of that list.
    GetSound(L"UI-Click.snd");
    for (CBCSound* sound : {&m_AirRaidSiren1, &m_AirRaidSiren2, &m_AirRaidSiren3, &m_BeepAscending,
                            &m_BeepDescendingShort, &m_BeepTwoUpOneLow, &m_PaperShuffle, &m_BeepSequence1Short,
                            &m_TimerNotification})
        sound->Load(kSoundFolder + sound->GetName());
}

void CSoundManager::OpenMusic() {
    auto open = [](CBCAudiereSound& music, const wchar_t* file) {
        music.Open(qel::ResolveProgramPath(CString(kSoundFolder) + file));
        music.SetRepeat(true);
    };
    open(m_ThemeMusic, L"Music-Theme.ogg");
    m_ThemeMusic.SetTargetVolume(0.5f);
    m_ThemeMusic.SetStreamVolume(0.5f);
    open(m_LoadingMusic, L"Music-Loading.ogg");
    m_LoadingMusic.SetTargetVolume(0.3f);
    m_LoadingMusic.SetStreamVolume(0.3f);
    // Gets no volume here; ReadPreferences sets it from the stored music volume.
    open(m_InGameMusic, L"Music-InGame.ogg");
}

void CSoundManager::ReadPreferences(bool applyAndWrite) {
    const bool effectsOn = IsFlagOn(ReadPreference(L"SoundEffectsOn", L"1"));
    const float effectsVolume = static_cast<float>(qel::Wtof(ReadPreference(L"SoundEffectsVolume", L"0.7").Str()));
    const bool musicOn = IsFlagOn(ReadPreference(L"GameMusicOn", L"1"));
    const float musicVolume = static_cast<float>(qel::Wtof(ReadPreference(L"GameMusicVolume", L"0.2").Str()));
    // Fills the fields directly instead of calling the setters, because those would write to the
    // profile.
    if (!applyAndWrite) {
        m_bSoundEffectsOn = effectsOn ? 1 : 0;
        qel::SetSoundEffectsOn(effectsOn);
        m_fSoundEffectsVolume = effectsVolume;
        m_bGameMusicOn = musicOn ? 1 : 0;
        m_fGameMusicVolume = musicVolume;
        m_InGameMusic.SetTargetVolume(musicVolume);
        return;
    }
    SetSoundEffectsOn(effectsOn);
    SetSoundEffectsVolume(effectsVolume);
    SetGameMusicOn(musicOn);
    SetGameMusicVolume(musicVolume);
}

CBCSound* CSoundManager::GetSound(const CString& name) {
    if (name.IsEmpty()) return nullptr;
    // The search comes first so that a repeated request reuses the loaded sound. A missing file is
    // not remembered, so each request for it looks on disk again.
    for (const auto& sound : m_NamedSounds)
        if (sound->GetName() == name) return sound.get();
    return LoadSound(name);
}

CBCSound* CSoundManager::LoadSound(const CString& name) {
    // Names come from rules sets too: only a bare file name may be joined to the folder.
    if (!IsPlainFileName(name)) return nullptr;
    const CString path = kSoundFolder + name;
    if (!qel::FileExists(qel::ResolveProgramPath(path))) return nullptr;
    // Holding each sound by unique_ptr keeps the returned pointers valid when the vector grows.
    m_NamedSounds.push_back(std::make_unique<CBCSound>(name, path));
    return m_NamedSounds.back().get();
}

void CSoundManager::PlayNamedSound(const CString& name) {
    for (const auto& sound : m_NamedSounds) {
        if (sound->GetName() == name) {
            sound->Play();
            return;
        }
    }
}

void CSoundManager::PlayBuffer(unsigned buffer) {
    if (!m_pContext) return;
    // Voices are taken in turn whether or not they still play: the first effect uses voice 1, and
    // after voice 11 comes (11 + 1) % 12 = 0.
    m_nLastSource = (m_nLastSource + 1) % kSourceCount;
    const ALuint source = m_nSources[m_nLastSource];
    // A playing source refuses a new buffer: stop it so the new effect takes it over.
    alSourceStop(source);
    // Drops errors from earlier calls, so the test below judges only whether the buffer was
    // accepted. If it was not, the voice stays stopped rather than replaying its old effect.
    alGetError();
    alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
    if (alGetError() == AL_NO_ERROR) alSourcePlay(source);
}

void CSoundManager::Beep(int hz, int ms) {
    if (!m_pContext || hz <= 0 || ms <= 0) return;
    const unsigned buffer = GetBeepBuffer(hz, ms);
    if (!buffer) return;
    // With a single beep voice, a new beep cuts off the one before it.
    alSourceStop(m_nBeepSource);
    alGetError();
    alSourcei(m_nBeepSource, AL_BUFFER, static_cast<ALint>(buffer));
    if (alGetError() == AL_NO_ERROR) alSourcePlay(m_nBeepSource);
}

// Returns a cached or newly computed sine buffer, or 0 when OpenAL cannot make one. Limits are
// applied before the key is built, so requests that end up equal share a buffer: 30 Hz becomes 37
// and 30000 Hz becomes 22050, half the sample rate. The 10000 ms cap also keeps kBeepRate * ms at
// 441,000,000, within an int.
unsigned CSoundManager::GetBeepBuffer(int hz, int ms) {
    hz = std::clamp(hz, 37, kBeepRate / 2);
    ms = std::min(ms, 10000);
    const auto key = std::make_pair(hz, ms);
    if (auto it = m_BeepBuffers.find(key); it != m_BeepBuffers.end()) return it->second;
    std::vector<int16_t> samples(static_cast<size_t>(std::max(1, kBeepRate * ms / 1000)));
    // Each ramp takes a quarter of the beep but at most 220 samples, about 5 ms. A 100 ms beep has
    // 4410 samples, so the limit applies and 220 are used at each end.
    const size_t fade = std::min<size_t>(samples.size() / 4, kBeepRate / 200);  // no click at the ends
    for (size_t i = 0; i < samples.size(); ++i) {
        double env = 1.0;
        if (fade > 0 && i < fade) env = static_cast<double>(i) / fade;
        if (fade > 0 && samples.size() - i < fade) env = static_cast<double>(samples.size() - i) / fade;
        // The peak of 12000 stays well inside the 16-bit range of 32767.
        samples[i] = static_cast<int16_t>(12000.0 * env * std::sin(2.0 * M_PI * hz * static_cast<double>(i) / kBeepRate));
    }
    alGetError();
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    if (alGetError() != AL_NO_ERROR) return 0;
    // The size is in bytes, two for each 16-bit sample.
    alBufferData(buffer, AL_FORMAT_MONO16, samples.data(), static_cast<ALsizei>(samples.size() * 2), kBeepRate);
    if (alGetError() != AL_NO_ERROR) {
        alDeleteBuffers(1, &buffer);
        return 0;
    }
    // Cached only after a successful upload, so a failed beep is tried afresh next time. The
    // buffer then lives until the destructor.
    m_BeepBuffers[key] = buffer;
    return buffer;
}

void CSoundManager::PlaySoundNamed(const CString& name) {
    if (CBCSound* sound = GetSound(name)) sound->Play();
}

void CSoundManager::SetSoundEffectsOn(bool on) {
    m_bSoundEffectsOn = on ? 1 : 0;
    qel::SetSoundEffectsOn(on);  // the unit images' select sounds follow the same switch
    WriteFlag(L"SoundEffectsOn", on);
}

void CSoundManager::SetSoundEffectsVolume(float volume) {
    m_fSoundEffectsVolume = volume;
    WriteVolume(L"SoundEffectsVolume", volume);
    if (!m_pContext) return;
    // Reaches the 12 effect voices only; the beep voice keeps its own gain.
    for (unsigned source : m_nSources) alSourcef(source, AL_GAIN, volume);
    alGetError();
}

void CSoundManager::SetGameMusicOn(bool on) {
    // An unchanged value writes nothing. The switch neither starts nor stops music; that is left
    // to the callers.
    if ((m_bGameMusicOn != 0) == on) return;
    m_bGameMusicOn = on ? 1 : 0;
    WriteFlag(L"GameMusicOn", on);
}

void CSoundManager::SetGameMusicVolume(float volume) {
    m_fGameMusicVolume = volume;
    WriteVolume(L"GameMusicVolume", volume);
    // The target is where later fades in will end, and the stream volume changes what is playing
    // now, so both must move together.
    m_InGameMusic.SetTargetVolume(volume);
    m_InGameMusic.SetStreamVolume(volume);
}

qel::audio::AudioDevicePtr CSoundManager::GetAudioDevice() {
    // Opened on demand and only with an OpenAL context; while the pointer is null, the next call
    // tries again.
    if (!m_pAudioDevice && m_pContext) m_pAudioDevice = qel::audio::OpenDevice();
    return m_pAudioDevice;
}

void CSoundManager::AddFade(CBCAudiereSound* stream) {
    std::lock_guard lock(m_FadeMutex);
    AddFadeLocked(stream);
}

bool CSoundManager::IsFaderRunning() const {
    std::lock_guard lock(m_FadeMutex);
    return m_bFaderRunning;
}

// Ends a fade in by jumping to its target, for example from 0.1 straight to 0.3, and a fade out by
// stopping the stream. A target that is not above 0 also means stop.
void CSoundManager::FinishFades() {
    {
        std::lock_guard lock(m_FadeMutex);
        for (CBCAudiereSound* s : m_FadingStreams) {
            if (s->m_nFadeDirection < 0 || !(s->m_fTargetVolume > 0)) {
                s->StopLocked();
            } else {
                s->m_fCurrentVolume = s->m_fTargetVolume;
                s->SetStreamVolume(s->m_fTargetVolume);
            }
            s->m_nFadeDirection = 0;
        }
        m_FadingStreams.clear();
    }
    // An empty list ends the fader at its next step.
    if (m_FaderThread.joinable()) m_FaderThread.join();
}

// The caller must hold m_FadeMutex, which is not recursive, and must have set the stream's
// direction and start time for the first step. A stream must not be listed twice: the list is not
// searched, and after one entry finished a fade out, the other would find direction 0 and treat it
// as a fade in.
void CSoundManager::AddFadeLocked(CBCAudiereSound* stream) {
    m_FadingStreams.push_back(stream);
    if (m_bFaderRunning) return;
    m_bFaderRunning = true;
    // A finished fader cleared the flag under this lock and then only returns.
    if (m_FaderThread.joinable()) m_FaderThread.join();
    m_FaderThread = std::thread([this] { FaderThread(); });
}

void CSoundManager::FaderThread() {
    for (;;) {
        // Sleeps without the lock, so other threads can add or finish fades meanwhile.
        m_pClock->Sleep(kFadeStepMs);
        std::lock_guard lock(m_FadeMutex);
        RunFadeStepLocked();
        if (m_FadingStreams.empty()) {
            // Cleared under the same lock as the empty test. A new fade is therefore either seen
            // by this thread or finds the flag down and starts another.
            m_bFaderRunning = false;
            return;
        }
    }
}

// Moves each volume by the time since its last step, at half the target per second, so a full fade
// takes two seconds even when steps come late. With a target of 0.5, a 30 ms step changes the
// volume by 0.03 * 0.5 * 0.5 = 0.0075. The caller holds m_FadeMutex.
void CSoundManager::RunFadeStepLocked() {
    const uint32_t now = m_pClock->GetTime();
    for (auto it = m_FadingStreams.begin(); it != m_FadingStreams.end();) {
        CBCAudiereSound& s = **it;
        const bool out = s.m_nFadeDirection < 0;
        const float rate = out ? -s.m_fTargetVolume : s.m_fTargetVolume;
        // Unsigned subtraction survives the clock's wrap: from 4294967286 to 10 gives 20 ms.
        float v = s.m_fCurrentVolume + static_cast<float>((now - s.m_dwFadeStart) / 1000.0) * 0.5f * rate;
        bool finished = false;
        // Landing exactly on 0 does not finish the fade; the next step goes below it and does.
        if (out && v < 0) {
            v = 0;
            finished = true;
        }
        if (!out && v > s.m_fTargetVolume) {
            v = s.m_fTargetVolume;
            finished = true;
        }
        // A target of 0 gives no rate: the fade would never end.
        if (!(s.m_fTargetVolume > 0)) {
            v = out ? 0.0f : s.m_fTargetVolume;
            finished = true;
        }
        s.m_fCurrentVolume = v;
        // Moved up to now so that the next step counts only its own interval.
        s.m_dwFadeStart = now;
        if (v > 0)
            s.SetStreamVolume(v);
        else
            s.StopLocked();
        if (finished) {
            s.m_nFadeDirection = 0;
            // erase returns the following entry, so the iterator must not be advanced as well.
            it = m_FadingStreams.erase(it);
        } else {
            ++it;
        }
    }
}
