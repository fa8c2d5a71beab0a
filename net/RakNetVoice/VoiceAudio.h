// The sound device the voice chat talks through: one duplex stream of 16-bit
// mono samples, a callback per buffer with the captured input and the output
// to fill. The program uses PortAudio's default devices; tests use a fake.
#pragma once

#include <functional>
#include <string>

class VoiceAudioDevice {
public:
    // input is nullptr when nothing was captured; output always has frames samples.
    using Callback = std::function<void(const short* input, short* output, unsigned long frames)>;

    virtual ~VoiceAudioDevice() = default;
    // Opens and starts the stream; false (see LastError) when it cannot.
    virtual bool Open(int sampleRate, unsigned long framesPerBuffer, Callback callback) = 0;
    virtual void Close() = 0;
    const std::string& LastError() const { return m_lastError; }

protected:
    std::string m_lastError;  // the device's last error text
};

// PortAudio v19: the default input and output devices, one channel each.
class PortAudioDevice : public VoiceAudioDevice {
public:
    ~PortAudioDevice() override { Close(); }
    bool Open(int sampleRate, unsigned long framesPerBuffer, Callback callback) override;
    void Close() override;

private:
    static int OnBuffer(const void* input, void* output, unsigned long frames, const void* timeInfo,
                        unsigned long statusFlags, void* self);
    void* m_stream = nullptr;
    bool m_initialised = false;
    Callback m_callback;
};
