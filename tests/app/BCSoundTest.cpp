/*
 * Builds small WAV images in memory and checks which of them CBCSound accepts, how many bytes
 * reach the OpenAL buffer, and how sound files are read from disk. Wav assembles an image whose
 * stated data size can differ from the bytes present. The WavBuffer fixture supplies the current
 * context that buffer calls need, so the tests that load into OpenAL use it, while the SoundFile
 * tests work on bytes alone and need no device.
 */
#include <AL/al.h>
#include <AL/alc.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "SoundTestSupport.h"
#include "app/BCSound.h"
#include "app/WavImage.h"
#include "platform/Paths.h"

using namespace qel::test;

namespace {

void Put16(std::string& s, int v) { s += static_cast<char>(v & 0xFF), s += static_cast<char>((v >> 8) & 0xFF); }
// Low half first, so with Put16 the bytes come out little-endian as RIFF wants: 0x12345678 is
// written 78 56 34 12.
void Put32(std::string& s, uint32_t v) {
    Put16(s, static_cast<int>(v & 0xFFFF));
    Put16(s, static_cast<int>(v >> 16));
}

// A WAV image: format tag, channels, bits, the data chunk's stated size and
// the bytes actually present after it.
std::string Wav(int format, int channels, int bits, uint32_t dataSize, size_t dataPresent, int rate = 8000) {
    std::string fmt;
    Put16(fmt, format);
    Put16(fmt, channels);
    Put32(fmt, static_cast<uint32_t>(rate));
    Put32(fmt, static_cast<uint32_t>(rate * channels * bits / 8));
    // Bytes per frame: 2 channels of 16 bits give 4. The integer division makes it 0 for the 4-bit
    // mono case.
    Put16(fmt, channels * bits / 8);
    Put16(fmt, bits);
    std::string body = "WAVEfmt ";
    Put32(body, static_cast<uint32_t>(fmt.size()));
    body += fmt + "LIST";  // an unknown chunk of odd size, padded, before the data
    Put32(body, 3);
    // The explicit length 4 keeps the NUL, which pads the 3-byte chunk to an even offset; a plain
    // literal would stop before it.
    body += std::string("abc\0", 4) + "data";
    Put32(body, dataSize);
    body += std::string(dataPresent, '\x40');
    std::string riff = "RIFF";
    // Counts the bytes really present, not dataSize, so a false data size leaves the RIFF size
    // correct. The headers take 56 bytes: with 200 data bytes the file is 256 long and this field
    // says 248.
    Put32(riff, static_cast<uint32_t>(body.size()));
    return riff + body;
}

// An OpenAL context on the silent output, and one buffer to fill.
class WavBuffer : public ::testing::Test {
protected:
    void SetUp() override {
        device = alcOpenDevice(nullptr);
        ASSERT_NE(device, nullptr);
        context = alcCreateContext(device, nullptr);
        alcMakeContextCurrent(context);
        alGenBuffers(1, &buffer);
    }
    void TearDown() override {
        // The buffer goes while its context is still current; the context is then released before
        // it is destroyed, and the device closes last.
        alDeleteBuffers(1, &buffer);
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context);
        alcCloseDevice(device);
    }
    int Load(const std::string& bytes) {
        return CBCSound::LoadWav(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), buffer);
    }
    ALint BufferInt(ALenum what) {
        // Starts at 0 so that a failed query, which writes nothing, can't pass for an expected
        // size.
        ALint v = 0;
        alGetBufferi(buffer, what, &v);
        return v;
    }
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    ALuint buffer = 0;
};

}  // namespace

// Stereo 16-bit frames take 4 bytes, so 103 bytes keep 25 frames, or 100 bytes; one byte of 16-bit
// mono holds no frame. The size 0xFFFFFFF0 catches 32-bit wraparound: added to the data offset 56
// it would become 40, well inside the 256-byte file. The cut at 30 leaves 10 of the 16 format
// bytes.
TEST_F(WavBuffer, LoadsPcmAndRefusesWhatItCannotTrust) {
    const struct {
        const char* what;
        std::string bytes;
        int size;  // bytes in the buffer; -1: refused
    } cases[] = {
        {"16-bit mono", Wav(1, 1, 16, 200, 200), 200},
        {"8-bit stereo", Wav(1, 2, 8, 100, 100), 100},
        {"a partial last frame is dropped", Wav(1, 2, 16, 103, 103), 100},
        {"a missing pad byte at the end", Wav(1, 1, 8, 101, 101), 101},
        {"data chunk longer than the file", Wav(1, 1, 16, 400, 200), -1},
        {"data size near 4 GB", Wav(1, 1, 16, 0xFFFFFFF0u, 200), -1},
        {"no frames", Wav(1, 1, 16, 1, 1), -1},
        {"compressed", Wav(2, 1, 4, 100, 100), -1},
        {"24-bit", Wav(1, 1, 24, 99, 99), -1},
        {"six channels", Wav(1, 6, 16, 120, 120), -1},
        {"no rate", Wav(1, 1, 16, 100, 100, 0), -1},
        {"cut inside the header", Wav(1, 1, 16, 100, 100).substr(0, 30), -1},
        {"not RIFF", "RIFX" + Wav(1, 1, 16, 100, 100).substr(4), -1},
        {"empty", std::string(), -1},
    };
    for (const auto& c : cases) {
        const int error = Load(c.bytes);
        if (c.size < 0) {
            EXPECT_NE(error, AL_NO_ERROR) << c.what;
        } else {
            EXPECT_EQ(error, AL_NO_ERROR) << c.what;
            EXPECT_EQ(BufferInt(AL_SIZE), c.size) << c.what;
        }
    }
    // A data chunk before any format is refused too.
    std::string dataFirst = Wav(1, 1, 16, 200, 200);
    WavImage wav;
    // The first 12 bytes are the RIFF header and "WAVE"; a complete 2-byte data chunk goes in
    // before "fmt ", so its position is what gets it refused.
    std::string swapped = dataFirst.substr(0, 12) + "data" + std::string("\x02\0\0\0", 4) + "ab" + dataFirst.substr(12);
    EXPECT_FALSE(ParseWavImage(reinterpret_cast<const unsigned char*>(swapped.data()), swapped.size(), wav));
}

TEST_F(WavBuffer, ALyingFileGivesASoundWithoutBuffer) {
    TempDir dir;
    WriteAll(dir.File(L"Good.wav"), Wav(1, 1, 16, 200, 200));
    WriteAll(dir.File(L"Lying.wav"), Wav(1, 1, 16, 5000, 200));
    EXPECT_NE(CBCSound(L"Good.wav", dir.File(L"Good.wav")).GetBuffer(), 0u);
    // A refused or missing file still yields an object; buffer 0 is how a caller can tell.
    EXPECT_EQ(CBCSound(L"Lying.wav", dir.File(L"Lying.wav")).GetBuffer(), 0u);
    EXPECT_EQ(CBCSound(L"Missing.wav", dir.File(L"Missing.wav")).GetBuffer(), 0u);
}

TEST(SoundFile, UnscramblesOnlyTheLowerCaseSndSuffix) {
    TempDir dir;
    const std::string plain = "RIFF1234WAVE";
    std::string scrambled = plain;
    CBCSound::ScrambleSoundBytes(reinterpret_cast<unsigned char*>(scrambled.data()), scrambled.size());
    // Pins which constant applies where: offset 0 takes the even one, offset 1 the odd one.
    EXPECT_EQ(Hex(scrambled.substr(0, 2)), Hex(std::string{static_cast<char>('R' ^ kSoundScrambleEven),
                                                            static_cast<char>('I' ^ kSoundScrambleOdd)}));
    const struct {
        const wchar_t* name;
        std::string onDisk;
    } cases[] = {{L"a.snd", scrambled}, {L"b.SND", plain}, {L"c.wav", plain}};
    // Each file must read back as plain, so "b.SND", stored unscrambled, would come out garbled if
    // the suffix match ignored case.
    for (const auto& c : cases) {
        WriteAll(dir.File(c.name), c.onDisk);
        std::vector<unsigned char> bytes;
        ASSERT_TRUE(CBCSound::ReadSoundFile(dir.File(c.name), bytes)) << qel::NativePath(c.name);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), plain) << qel::NativePath(c.name);
    }
}

TEST(SoundFile, RefusesTenMillionBytesAndMore) {
    TempDir dir;
    const struct {
        const wchar_t* name;
        uintmax_t size;
        bool read;
    } cases[] = {{L"under.wav", 9999999, true}, {L"limit.wav", 10000000, false}, {L"over.wav", 10000001, false}};
    for (const auto& c : cases) {
        WriteAll(dir.File(c.name), "");
        // Grows the empty file to the wanted length without building ten million bytes in memory.
        std::filesystem::resize_file(qel::NativePath(dir.File(c.name)), c.size);
        std::vector<unsigned char> bytes;
        EXPECT_EQ(CBCSound::ReadSoundFile(dir.File(c.name), bytes), c.read) << c.size;
        // A refused file must also leave the vector empty, not partly filled.
        EXPECT_EQ(bytes.size(), c.read ? c.size : 0u);
    }
    std::vector<unsigned char> bytes;
    EXPECT_FALSE(CBCSound::ReadSoundFile(dir.File(L"missing.wav"), bytes));
}
