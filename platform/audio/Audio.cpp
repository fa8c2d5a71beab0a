#include "platform/audio/Audio.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <alsa/asoundlib.h>
#include <vorbis/vorbisfile.h>

#include <cstdlib>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace qel::audio {

namespace {

constexpr int kBufferCount = 4;       // queued per voice
constexpr int kBufferFrames = 8192;   // frames per buffer (about 0.2 s at 44.1 kHz)
constexpr int kPumpIntervalMs = 20;   // how often the pump refills

class StreamVoice;

// ALSA's error handler; the library prints every failed probe otherwise.
void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

void QuietSoundLibraries() {
    snd_lib_error_set_handler(IgnoreAlsaError);
    // OpenAL Soft reads its log level once, when it loads its configuration
    // on the first call; a level the user set is kept.
    setenv("ALSOFT_LOGLEVEL", "0", 0);
}

class SampleSource {
public:
    // A failed open leaves the file cleared, so this is safe either way.
    ~SampleSource() { ov_clear(&m_file); }

    // Opens and checks the file; false when it is no mono or stereo Ogg Vorbis.
    bool Open(const std::string& path) {
        if (ov_fopen(path.c_str(), &m_file) != 0) return false;
        const vorbis_info* info = ov_info(&m_file, -1);
        if (!info || info->rate <= 0 || (info->channels != 1 && info->channels != 2)) return false;
        m_nChannels = info->channels;
        m_nRate = static_cast<int>(info->rate);
        return true;
    }
    // Reads up to maxFrames frames of 16-bit samples; 0 at the end (or on a
    // damaged stream, which ends the voice rather than looping on the fault).
    int Read(int16_t* out, int maxFrames) {
        const int frameBytes = 2 * m_nChannels;
        int bytes = 0;
        const int wanted = maxFrames * frameBytes;
        while (bytes < wanted) {
            int bitstream = 0;
            long got = ov_read(&m_file, reinterpret_cast<char*>(out) + bytes, wanted - bytes, 0, 2, 1, &bitstream);
            if (got <= 0) break;
            bytes += static_cast<int>(got);
        }
        return bytes / frameBytes;
    }
    bool Rewind() { return ov_pcm_seek(&m_file, 0) == 0; }

    int GetChannels() const { return m_nChannels; }
    int GetRate() const { return m_nRate; }

private:
    OggVorbis_File m_file{};
    int m_nChannels = 0;
    int m_nRate = 0;
};

class AudioDevice {
public:
    ~AudioDevice() {
        {
            std::lock_guard lock(m_mutex);
            m_bQuit = true;
        }
        m_wake.notify_all();
        if (m_pump.joinable()) m_pump.join();
        if (m_bOwnsContext) {
            if (alcGetCurrentContext() == m_pContext) alcMakeContextCurrent(nullptr);
            alcDestroyContext(m_pContext);
            alcCloseDevice(m_pDevice);
        }
    }

    bool Open() {
        QuietSoundLibraries();
        m_pContext = alcGetCurrentContext();
        if (!m_pContext) {
            m_pDevice = alcOpenDevice(nullptr);
            if (!m_pDevice) return false;
            m_pContext = alcCreateContext(m_pDevice, nullptr);
            if (!m_pContext) {
                alcCloseDevice(m_pDevice);
                m_pDevice = nullptr;
                return false;
            }
            m_bOwnsContext = true;
            alcMakeContextCurrent(m_pContext);
        }
        m_pump = std::thread([this] { Pump(); });
        return true;
    }

    // Voices register while they live so the pump can refill them.
    void Add(StreamVoice* voice) {
        std::lock_guard lock(m_mutex);
        m_voices.push_back(voice);
    }
    void Remove(StreamVoice* voice) {
        std::lock_guard lock(m_mutex);
        m_voices.erase(std::remove(m_voices.begin(), m_voices.end(), voice), m_voices.end());
    }

private:
    void Pump();

    ALCdevice* m_pDevice = nullptr;
    ALCcontext* m_pContext = nullptr;
    bool m_bOwnsContext = false;  // opened here, closed with the device object
    std::thread m_pump;
    std::mutex m_mutex;            // guards m_voices and m_bQuit; held while the pump services voices
    std::condition_variable m_wake;
    bool m_bQuit = false;
    std::vector<StreamVoice*> m_voices;
};

namespace {

class StreamVoice final : public OutputStream {
public:
    StreamVoice(AudioDevicePtr device, SampleSourcePtr source)
        : m_pDevice(std::move(device)), m_pSource(std::move(source)) {}

    ~StreamVoice() override {
        m_pDevice->Remove(this);
        if (m_nSource) {
            alSourceStop(m_nSource);
            alSourcei(m_nSource, AL_BUFFER, 0);
            alDeleteSources(1, &m_nSource);
        }
        if (m_nBuffers[0]) alDeleteBuffers(kBufferCount, m_nBuffers);
    }

    bool Create() {
        alGetError();
        alGenSources(1, &m_nSource);
        if (alGetError() != AL_NO_ERROR) {
            m_nSource = 0;
            return false;
        }
        alGenBuffers(kBufferCount, m_nBuffers);
        if (alGetError() != AL_NO_ERROR) {
            m_nBuffers[0] = 0;
            return false;
        }
        alSourcei(m_nSource, AL_LOOPING, AL_FALSE);
        alSourcef(m_nSource, AL_GAIN, m_fVolume);
        m_free.assign(m_nBuffers, m_nBuffers + kBufferCount);
        m_samples.resize(static_cast<size_t>(kBufferFrames) * m_pSource->GetChannels());
        m_pDevice->Add(this);
        return true;
    }

    void Play() override {
        std::lock_guard lock(m_mutex);
        if (m_bPlaying) return;
        if (m_bEnded) {
            m_pSource->Rewind();
            m_bEnded = false;
        }
        QueueFreeBuffers();
        ALint queued = 0;
        alGetSourcei(m_nSource, AL_BUFFERS_QUEUED, &queued);
        if (queued == 0) return;
        alSourcePlay(m_nSource);
        m_bPlaying = true;
    }

    void Stop() override {
        std::lock_guard lock(m_mutex);
        if (!m_bPlaying) return;
        alSourceStop(m_nSource);
        ReclaimProcessed();
        m_bPlaying = false;
    }

    bool IsPlaying() override {
        std::lock_guard lock(m_mutex);
        return m_bPlaying;
    }

    void SetRepeat(bool repeat) override {
        std::lock_guard lock(m_mutex);
        m_bRepeat = repeat;
    }
    bool GetRepeat() override {
        std::lock_guard lock(m_mutex);
        return m_bRepeat;
    }

    void SetVolume(float volume) override {
        std::lock_guard lock(m_mutex);
        m_fVolume = std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
        alSourcef(m_nSource, AL_GAIN, m_fVolume);
    }
    float GetVolume() override {
        std::lock_guard lock(m_mutex);
        return m_fVolume;
    }

    // Called by the pump: refills the buffers that played and notices the end.
    void Service() {
        std::lock_guard lock(m_mutex);
        if (!m_bPlaying) return;
        ReclaimProcessed();
        QueueFreeBuffers();
        ALint state = 0, queued = 0;
        alGetSourcei(m_nSource, AL_SOURCE_STATE, &state);
        alGetSourcei(m_nSource, AL_BUFFERS_QUEUED, &queued);
        if (state == AL_PLAYING) return;
        if (queued > 0) {
            alSourcePlay(m_nSource);  // ran dry before the pump came round: carry on
        } else {
            m_bPlaying = false;  // the file ended without repeat
        }
    }

private:
    void ReclaimProcessed() {
        ALint processed = 0;
        alGetSourcei(m_nSource, AL_BUFFERS_PROCESSED, &processed);
        while (processed-- > 0) {
            ALuint buffer = 0;
            alSourceUnqueueBuffers(m_nSource, 1, &buffer);
            if (buffer) m_free.push_back(buffer);
        }
    }

    void QueueFreeBuffers() {
        while (!m_free.empty() && !m_bEnded) {
            int frames = m_pSource->Read(m_samples.data(), kBufferFrames);
            if (frames == 0 && m_bRepeat && m_pSource->Rewind()) frames = m_pSource->Read(m_samples.data(), kBufferFrames);
            if (frames == 0) {
                m_bEnded = true;
                break;
            }
            const ALuint buffer = m_free.back();
            m_free.pop_back();
            const int channels = m_pSource->GetChannels();
            alBufferData(buffer, channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, m_samples.data(),
                         frames * channels * 2, m_pSource->GetRate());
            alSourceQueueBuffers(m_nSource, 1, &buffer);
        }
    }

    AudioDevicePtr m_pDevice;   // kept alive while the voice lives
    SampleSourcePtr m_pSource;  // the decoder, owned
    std::mutex m_mutex;         // guards everything below and the AL calls on the source
    ALuint m_nSource = 0;
    ALuint m_nBuffers[kBufferCount] = {};
    std::vector<ALuint> m_free;     // buffers not queued
    std::vector<int16_t> m_samples; // one buffer's worth of decoded samples
    float m_fVolume = 1.0f;
    bool m_bRepeat = false;
    bool m_bPlaying = false;
    bool m_bEnded = false;  // the decoder gave its last frame
};

}  // namespace

void AudioDevice::Pump() {
    std::unique_lock lock(m_mutex);
    while (!m_bQuit) {
        for (StreamVoice* voice : m_voices) voice->Service();
        m_wake.wait_for(lock, std::chrono::milliseconds(kPumpIntervalMs));
    }
}

AudioDevicePtr OpenDevice() {
    auto device = std::make_shared<AudioDevice>();
    if (!device->Open()) return nullptr;
    return device;
}

SampleSourcePtr OpenSampleSource(const std::string& path) {
    auto source = std::make_shared<SampleSource>();
    if (!source->Open(path)) return nullptr;
    return source;
}

OutputStreamPtr OpenSound(const AudioDevicePtr& device, const SampleSourcePtr& source) {
    if (!device || !source) return nullptr;
    auto voice = std::make_shared<StreamVoice>(device, source);
    if (!voice->Create()) return nullptr;
    return voice;
}

}  // namespace qel::audio
