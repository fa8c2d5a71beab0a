// Sound-effect bytes (from shared content too) through the WAV loader into an
// OpenAL buffer on the silent output.
#include <AL/al.h>
#include <AL/alc.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/BCSound.h"

namespace {
ALuint g_buffer = 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("ALSOFT_DRIVERS", "null", 1);
    ALCdevice* device = alcOpenDevice(nullptr);
    ALCcontext* context = device ? alcCreateContext(device, nullptr) : nullptr;
    if (context) {
        alcMakeContextCurrent(context);
        alGenBuffers(1, &g_buffer);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CBCSound::LoadWav(data, size, g_buffer);
    return 0;
}
