/*
 * Reads a WAV file, unscrambles it if it is a ".snd" file, and copies its samples into an OpenAL
 * buffer that the object owns until it is reloaded or destroyed. Load stores the buffer's number
 * only when every step has succeeded, so 0 means there is nothing to play.
 */
#include "app/BCSound.h"

#include <AL/al.h>

#include <cstdio>

#include "app/SoundManager.h"
#include "app/WavImage.h"
#include "platform/File.h"
#include "rules/UnitImageEnvironment.h"

CBCSound::CBCSound(const CString& name) : m_strName(name) {}

CBCSound::CBCSound(const CString& name, const CString& filePath) : m_strName(name) { Load(filePath); }

CBCSound::~CBCSound() { DeleteBuffer(); }

bool CBCSound::Load(const CString& filePath) {
    // The old buffer goes first, so a failed load leaves the sound silent instead of playing the
    // former file.
    DeleteBuffer();
    std::vector<unsigned char> bytes;
    if (!ReadSoundFile(filePath, bytes)) return false;
    // OpenAL keeps an error until it is read; a stale one would be taken for a failure of
    // alGenBuffers.
    alGetError();
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    if (alGetError() != AL_NO_ERROR) return false;
    if (LoadWav(bytes.data(), bytes.size(), buffer) != AL_NO_ERROR) {
        alDeleteBuffers(1, &buffer);
        alGetError();
        return false;
    }
    m_nBuffer = buffer;
    return true;
}

void CBCSound::DeleteBuffer() {
    if (!m_nBuffer) return;
    ALuint buffer = m_nBuffer;
    alDeleteBuffers(1, &buffer);
    alGetError();
    m_nBuffer = 0;
}

void CBCSound::Play() const {
    if (m_nBuffer && g_pSoundManager) g_pSoundManager->PlayBuffer(m_nBuffer);
}

bool CBCSound::ReadSoundFile(const CString& path, std::vector<unsigned char>& bytes) {
    bytes.clear();
    std::FILE* file = qel::OpenFile(qel::ResolveProgramPath(path), "rb");
    if (!file) return false;
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
    // A failed seek or tell leaves the size at -1, which is refused here, as is a file of exactly
    // 10000000 bytes.
    bool ok = size >= 0 && size < kMaxSoundFileBytes && std::fseek(file, 0, SEEK_SET) == 0;
    if (ok) {
        bytes.resize(static_cast<size_t>(size));
        ok = std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
    }
    std::fclose(file);
    if (!ok) {
        bytes.clear();
        return false;
    }
    if (path.GetLength() >= 4 && path.Right(4) == L".snd") ScrambleSoundBytes(bytes.data(), bytes.size());
    return true;
}

void CBCSound::ScrambleSoundBytes(unsigned char* bytes, size_t length) {
    // XOR is its own inverse: 0x52 at position 0 becomes 0x39, and a second pass gives 0x52 again.
    for (size_t i = 0; i < length; ++i) bytes[i] ^= i % 2 == 0 ? kSoundScrambleEven : kSoundScrambleOdd;
}

int CBCSound::LoadWav(const unsigned char* bytes, size_t length, unsigned buffer) {
    WavImage wav;
    if (!ParseWavImage(bytes, length, wav)) return AL_INVALID_VALUE;
    const ALenum format = wav.nChannels == 2 ? (wav.nBitsPerSample == 16 ? AL_FORMAT_STEREO16 : AL_FORMAT_STEREO8)
                                             : (wav.nBitsPerSample == 16 ? AL_FORMAT_MONO16 : AL_FORMAT_MONO8);
    alGetError();
    alBufferData(buffer, format, wav.pData, static_cast<ALsizei>(wav.nSize), wav.nFrequency);
    return alGetError();
}
