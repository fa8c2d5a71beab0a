/*
 * Runs one PortAudio stream and passes its buffers to the stored callback. Open initialises the
 * library, opens the stream and starts it; Close undoes whichever of these steps were reached, so
 * it also serves as the cleanup for a failed Open.
 */
#include "net/RakNetVoice/VoiceAudio.h"

#include <portaudio.h>

#include <cstdio>

namespace {

std::string ErrorText(PaError error) {
    char text[256];
    std::snprintf(text, sizeof(text),
                  "An error occured while using the portaudio stream. Error number: %d. Error message: %s", int(error),
                  Pa_GetErrorText(error));
    return text;
}

}  // namespace

int PortAudioDevice::OnBuffer(const void* input, void* output, unsigned long frames, const void*, unsigned long,
                              void* self) {
    auto* device = static_cast<PortAudioDevice*>(self);
    device->m_callback(static_cast<const short*>(input), static_cast<short*>(output), frames);
    return paContinue;
}

bool PortAudioDevice::Open(int sampleRate, unsigned long framesPerBuffer, Callback callback) {
    // The old stream must be closed before the callback is replaced, as its audio thread may still
    // be calling it.
    Close();
    m_callback = std::move(callback);
    PaError error = Pa_Initialize();
    if (error == paNoError) {
        m_initialised = true;
        PaStream* stream = nullptr;
        error = Pa_OpenDefaultStream(
            &stream, 1, 1, paInt16, sampleRate, framesPerBuffer,
            [](const void* in, void* out, unsigned long frames, const PaStreamCallbackTimeInfo* time,
               PaStreamCallbackFlags flags, void* self) { return OnBuffer(in, out, frames, time, flags, self); },
            this);
        if (error == paNoError) {
            m_stream = stream;
            error = Pa_StartStream(stream);
        }
    }
    if (error == paNoError) return true;
    // The text is taken before Close, whose own calls come after the failure being reported.
    m_lastError = ErrorText(error);
    Close();
    return false;
}

void PortAudioDevice::Close() {
    if (m_stream) {
        const PaError error = Pa_CloseStream(static_cast<PaStream*>(m_stream));
        if (error != paNoError) m_lastError = ErrorText(error);
        m_stream = nullptr;
    }
    // Pa_Terminate has to match a successful Pa_Initialize, hence the flag; a second Close does
    // nothing.
    if (m_initialised) Pa_Terminate();
    m_initialised = false;
}
