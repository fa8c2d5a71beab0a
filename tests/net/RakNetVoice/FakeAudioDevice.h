// A sound device driven by the test: each Drive is one buffer through the
// callback, and everything the callback played is kept.
#pragma once

#include <vector>

#include "net/RakNetVoice/VoiceAudio.h"

namespace qel::test {

struct FakeAudioDevice : VoiceAudioDevice {
    Callback callback;
    std::vector<short> played;
    bool Open(int, unsigned long, Callback cb) override {
        callback = std::move(cb);
        return true;
    }
    void Close() override { callback = nullptr; }
    void Drive(const short* input) {
        std::vector<short> out(1024);
        callback(input, out.data(), out.size());
        played.insert(played.end(), out.begin(), out.end());
    }
};

}  // namespace qel::test
