/*
 * Plays a short Ogg Vorbis tone through OpenAL Soft and checks opening, volume, stopping and
 * repeating. The test class opens the device first, then a stream on it, and releases them in
 * reverse. Playback runs in real time, so the tests that follow it to its end poll or sleep.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "platform/audio/Audio.h"

using namespace qel::audio;

namespace {

// OpenAL Soft's silent output: the mixer runs in real time with no sound card.
const bool g_nullOutput = [] { return setenv("ALSOFT_DRIVERS", "null", 0) == 0; }();

std::string Fixture(const char* name) { return std::string(QEL_TEST_FIXTURES) + "/" + name; }

// Waits up to five seconds for the stream to reach the wanted state.
bool WaitPlaying(OutputStream& stream, bool wanted) {
    for (int i = 0; i < 500; ++i) {
        if (stream.IsPlaying() == wanted) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // One last look, so a change during the final 10 ms sleep still counts.
    return stream.IsPlaying() == wanted;
}

class AudioStream : public ::testing::Test {
protected:
    void SetUp() override {
        // Also true if ALSOFT_DRIVERS was already set: without overwriting, setenv keeps that
        // value and returns 0.
        ASSERT_TRUE(g_nullOutput);
        device = OpenDevice();
        ASSERT_NE(device, nullptr);
        stream = OpenSound(device, OpenSampleSource(Fixture("tone.ogg")));
        ASSERT_NE(stream, nullptr);
    }
    void TearDown() override {
        // The stream goes before the device it was opened on. This runs after a failed SetUp too,
        // where resetting a null pointer does nothing.
        stream.reset();
        device.reset();
    }
    AudioDevicePtr device;
    OutputStreamPtr stream;
};

}  // namespace

TEST(AudioSource, OpensOnlyMonoOrStereoOggVorbis) {
    EXPECT_NE(OpenSampleSource(Fixture("tone.ogg")), nullptr);
    EXPECT_EQ(OpenSampleSource(Fixture("text.ogg")), nullptr);
    EXPECT_EQ(OpenSampleSource(Fixture("missing.ogg")), nullptr);
    EXPECT_EQ(OpenSound(OpenDevice(), nullptr), nullptr);
}

TEST_F(AudioStream, PlayStopAndVolume) {
    EXPECT_FALSE(stream->IsPlaying());
    EXPECT_FLOAT_EQ(stream->GetVolume(), 1.0f);
    const struct {
        float set, got;
    } volumes[] = {{0.25f, 0.25f}, {2.0f, 1.0f}, {-1.0f, 0.0f}, {NAN, 0.0f}};
    // Volumes are held to 0 to 1, so 2 reads back as 1. NaN fails every ordered comparison, so it
    // needs a row of its own.
    for (const auto& v : volumes) {
        stream->SetVolume(v.set);
        EXPECT_FLOAT_EQ(stream->GetVolume(), v.got) << v.set;
    }
    // Without repeating, the short tone could end by itself before the checks.
    stream->SetRepeat(true);
    stream->Play();
    EXPECT_TRUE(stream->IsPlaying());
    stream->Stop();
    EXPECT_FALSE(stream->IsPlaying());
    stream->Play();
    EXPECT_TRUE(stream->IsPlaying());
}

TEST_F(AudioStream, EndsAtTheFileEndUnlessRepeating) {
    // The fixture lasts 0.3 s.
    stream->Play();
    EXPECT_TRUE(WaitPlaying(*stream, false));
    // Played again after its end it starts over.
    stream->Play();
    EXPECT_TRUE(stream->IsPlaying());
    EXPECT_TRUE(WaitPlaying(*stream, false));

    stream->SetRepeat(true);
    EXPECT_TRUE(stream->GetRepeat());
    stream->Play();
    // Over three lengths of the 0.3 s tone, so a stream that didn't repeat would have ended.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_TRUE(stream->IsPlaying());
    stream->Stop();
}
