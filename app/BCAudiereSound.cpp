/*
 * Plays one streamed music piece and marks it for fading. FadeIn and FadeOut only set a direction
 * and a start time and hand the piece to the sound manager, whose fade step then moves the volume;
 * Play and Stop act at once. The fade fields are read and written here under the manager's fade
 * mutex, which its fader thread shares.
 */
#include "app/BCAudiereSound.h"

#include <mutex>

#include "app/SoundClock.h"
#include "app/SoundManager.h"
#include "platform/Paths.h"

CBCAudiereSound::~CBCAudiereSound() = default;

void CBCAudiereSound::Open(const CString& filePath) {
    qel::audio::AudioDevicePtr device = m_Manager.GetAudioDevice();
    if (!device) return;
    // The file is opened before the mutex is taken, so slow disk work does not hold up the fader
    // thread; only the change of pointer is guarded.
    qel::audio::OutputStreamPtr stream = qel::audio::OpenSound(device, qel::audio::OpenSampleSource(qel::NativePath(filePath)));
    std::lock_guard lock(m_Manager.GetFadeMutex());
    m_pStream = std::move(stream);
}

void CBCAudiereSound::FadeIn() {
    std::lock_guard lock(m_Manager.GetFadeMutex());
    if (m_fCurrentVolume == m_fTargetVolume) return;
    const int before = m_nFadeDirection;
    m_nFadeDirection = 1;
    m_dwFadeStart = m_Manager.GetClock().GetTime();
    if (m_pStream && !m_pStream->IsPlaying()) {
        // Silenced before it starts, or the first samples would sound at the stream's former
        // volume.
        m_pStream->SetVolume(0.0f);
        m_pStream->Play();
    }
    // A direction of 1 or -1 means the piece was handed over earlier, so turning a running fade
    // round does not add it twice.
    if (before == 0) m_Manager.AddFadeLocked(this);
}

void CBCAudiereSound::FadeOut() {
    std::lock_guard lock(m_Manager.GetFadeMutex());
    // A fade in that has not risen yet is turned round too (the next step
    // stops it): the music must not go on rising after its screen closed.
    if (m_fCurrentVolume == 0.0f && m_nFadeDirection != 1) return;
    const int before = m_nFadeDirection;
    m_nFadeDirection = -1;
    m_dwFadeStart = m_Manager.GetClock().GetTime();
    if (before == 0) m_Manager.AddFadeLocked(this);
}

void CBCAudiereSound::Play() {
    std::lock_guard lock(m_Manager.GetFadeMutex());
    if (m_pStream) {
        m_pStream->Play();
        m_pStream->SetVolume(m_fTargetVolume);
    }
    m_fCurrentVolume = m_fTargetVolume;
}

void CBCAudiereSound::Stop() {
    std::lock_guard lock(m_Manager.GetFadeMutex());
    StopLocked();
}

// The caller holds the fade mutex, as Stop does.
void CBCAudiereSound::StopLocked() {
    if (m_pStream) m_pStream->Stop();
    m_fCurrentVolume = 0.0f;
}

void CBCAudiereSound::SetTargetVolume(float volume) {
    std::lock_guard lock(m_Manager.GetFadeMutex());
    m_fTargetVolume = volume;
}

float CBCAudiereSound::GetTargetVolume() const {
    std::lock_guard lock(m_Manager.GetFadeMutex());
    return m_fTargetVolume;
}

void CBCAudiereSound::SetStreamVolume(float volume) {
    if (m_pStream) m_pStream->SetVolume(volume);
}

void CBCAudiereSound::SetRepeat(bool repeat) {
    if (m_pStream) m_pStream->SetRepeat(repeat);
}

bool CBCAudiereSound::IsPlaying() const { return m_pStream && m_pStream->IsPlaying(); }

float CBCAudiereSound::GetCurrentVolume() const {
    std::lock_guard lock(m_Manager.GetFadeMutex());
    return m_fCurrentVolume;
}

int CBCAudiereSound::GetFadeDirection() const {
    std::lock_guard lock(m_Manager.GetFadeMutex());
    return m_nFadeDirection;
}
