// One streamed music piece with its fade state. The fade fields are shared
// with the fader thread and guarded by the sound manager's fade mutex.
#pragma once

#include <cstdint>

#include "platform/String.h"
#include "platform/audio/Audio.h"

class CSoundManager;

class CBCAudiereSound {
public:
    explicit CBCAudiereSound(CSoundManager& manager) : m_Manager(manager) {}
    ~CBCAudiereSound();
    CBCAudiereSound(const CBCAudiereSound&) = delete;
    CBCAudiereSound& operator=(const CBCAudiereSound&) = delete;

    // Opens the file as a stream on the manager's shared device; the stream
    // stays null when the file is missing or unreadable, and then every
    // operation below does nothing to it.
    void Open(const CString& filePath);

    // Playing
    // Fades towards the target volume (half the target per second), starting
    // the stream silent when it is not playing. Nothing when already there.
    void FadeIn();
    // Fades to silence and then stops. Nothing when already silent, unless a
    // fade in from silence is under way (it turns round).
    void FadeOut();
    // Plays at once at the target volume.
    void Play();
    // Stops at once.
    void Stop();

    // Settings
    void SetTargetVolume(float volume);
    float GetTargetVolume() const;
    // Volume and repeat of the stream itself (no fade state changes).
    void SetStreamVolume(float volume);
    void SetRepeat(bool repeat);

    // State
    bool HasStream() const { return m_pStream != nullptr; }
    bool IsPlaying() const;
    float GetCurrentVolume() const;
    int GetFadeDirection() const;

private:
    friend class CSoundManager;  // the fade step works on the fields below under the fade mutex
    void StopLocked();

    CSoundManager& m_Manager;
    qel::audio::OutputStreamPtr m_pStream;  // null when opening failed
    float m_fTargetVolume = 1.0f;
    uint32_t m_dwFadeStart = 0;        // clock time of the last fade step
    float m_fCurrentVolume = 0.0f;
    int m_nFadeDirection = 0;          // 1 fading in, -1 fading out, 0 still
};
