// Streamed music: the small part of a sound library's interface the shell
// uses (one shared output device, a decoder over a file, a streaming voice
// with play, stop, repeat and volume), over libvorbisfile and OpenAL.
//
// Every voice is one OpenAL source fed from a few queued buffers; the device's
// pump thread refills them as they play, so files are decoded as they stream,
// never up front. All calls are safe from any thread.
#pragma once

#include <memory>
#include <string>

namespace qel::audio {

class AudioDevice;   // the OpenAL context the voices play in, and their pump
class SampleSource;  // a decoder over one file
class OutputStream;  // one streaming voice

using AudioDevicePtr = std::shared_ptr<AudioDevice>;
using SampleSourcePtr = std::shared_ptr<SampleSource>;
using OutputStreamPtr = std::shared_ptr<OutputStream>;

// Opening
// Keeps ALSA's and OpenAL's own complaints (a machine without a sound device
// gives a dozen) off the terminal; the caller logs what matters. Called
// before the first device is opened; OpenDevice calls it too.
void QuietSoundLibraries();
// The output: the OpenAL context current in the process when there is one
// (shared with the sound effects), otherwise the default device with a context
// of its own, made current. Null when there is no device.
AudioDevicePtr OpenDevice();
// A decoder over a file, its format found from the file's bytes (Ogg Vorbis,
// mono or stereo). Null when the file cannot be opened or decoded.
SampleSourcePtr OpenSampleSource(const std::string& path);
// A streaming voice playing the source on the device; it keeps both alive.
// Silent and at volume 1 until played. Null on failure.
OutputStreamPtr OpenSound(const AudioDevicePtr& device, const SampleSourcePtr& source);

class OutputStream {
public:
    virtual ~OutputStream() = default;

    // Playing
    // Starts or resumes from where the voice stopped (from the start after it
    // ran to its end). Nothing while playing.
    virtual void Play() = 0;
    // Stops; the position is kept for the next Play.
    virtual void Stop() = 0;
    // True from Play until Stop, or until a voice without repeat ran out.
    virtual bool IsPlaying() = 0;

    // Settings
    // With repeat on the file starts again at its end, without a gap.
    virtual void SetRepeat(bool repeat) = 0;
    virtual bool GetRepeat() = 0;
    // Volume 0 (silent) to 1 (full); other values are clamped, NaN is silent.
    virtual void SetVolume(float volume) = 0;
    virtual float GetVolume() = 0;
};

}  // namespace qel::audio
