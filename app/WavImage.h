// The PCM sound inside the bytes of a WAV file, found with every size checked
// against the bytes held: a file that claims more than it has gives nothing.
#pragma once

#include <cstddef>

struct WavImage {
    int nChannels = 0;       // 1 or 2
    int nBitsPerSample = 0;  // 8 or 16
    int nFrequency = 0;      // samples per second
    const unsigned char* pData = nullptr;  // the samples, inside the parsed bytes
    size_t nSize = 0;        // bytes of whole frames, more than 0
};

// Reads a RIFF WAVE image of uncompressed PCM (mono or stereo, 8 or 16 bit).
// False for anything else, and for chunks that run past the end.
bool ParseWavImage(const unsigned char* bytes, size_t length, WavImage& out);
