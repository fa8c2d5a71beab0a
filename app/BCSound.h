// One sound effect: its name and the OpenAL buffer it was decoded into.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/String.h"

// Sound files larger than this are refused whole.
constexpr int64_t kMaxSoundFileBytes = 10000000;

// The key of ".snd" files: WAV bytes at even positions are XOR-ed with the
// first value, at odd positions with the second. tools/make_data.py writes
// the game's effects with the same pair.
constexpr unsigned char kSoundScrambleEven = 0x6B;
constexpr unsigned char kSoundScrambleOdd = 0xC5;

class CBCSound {
public:
    // A named sound with nothing loaded yet.
    explicit CBCSound(const CString& name);
    // A named sound loaded from the file (see Load).
    CBCSound(const CString& name, const CString& filePath);
    ~CBCSound();
    CBCSound(const CBCSound&) = delete;
    CBCSound& operator=(const CBCSound&) = delete;

    // Loading
    // Reads the file and decodes it into a new OpenAL buffer; a file that
    // cannot be read or holds no playable WAV leaves the sound without one.
    // Needs a current OpenAL context. True when the sound has a buffer.
    bool Load(const CString& filePath);
    // Deletes the buffer (the sound plays nothing afterwards).
    void DeleteBuffer();

    // Playing: through the sound manager's effect voices, when there is a buffer.
    void Play() const;

    CString GetName() const { return m_strName; }
    unsigned GetBuffer() const { return m_nBuffer; }

    // The file's bytes: a path without a drive or leading "/" lies under the
    // program folder; ".snd" files (that suffix exactly) are unscrambled.
    // False when the file cannot be read or is kMaxSoundFileBytes or longer.
    static bool ReadSoundFile(const CString& path, std::vector<unsigned char>& bytes);
    // Undoes (and does) the ".snd" scrambling in place.
    static void ScrambleSoundBytes(unsigned char* bytes, size_t length);
    // Fills the buffer with the WAV image's samples. AL_NO_ERROR (0) on
    // success, the OpenAL error otherwise; AL_INVALID_VALUE for bytes that
    // are no playable WAV image.
    static int LoadWav(const unsigned char* bytes, size_t length, unsigned buffer);

private:
    CString m_strName;      // the name the manager finds it by
    unsigned m_nBuffer = 0; // OpenAL buffer, 0 = none
};
