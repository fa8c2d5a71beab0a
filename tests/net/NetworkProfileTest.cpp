// The network object's [Network] settings: each key read when it is sound,
// and the default kept for a missing, malformed or out-of-range value.
#include <gtest/gtest.h>

#include "net/BCRakNetObject.h"
#include "net/NetworkProfile.h"
#include "platform/ProfileIni.h"
#include "platform/TextCodec.h"
#include "support/TestSupport.h"

namespace qel::test {
namespace {

TEST(NetworkProfileTest, SoundValuesReplaceTheDefaultsAndOthersKeepThem) {
    TempDir dir;
    const CString profile = dir.File(L"Profile.ini");
    // Comparing with a default object rather than with literals keeps the test right when a
    // default changes.
    const BCRakNetSettings defaults;
    {
        BCRakNetSettings s;
        ReadNetworkProfile(s, profile);  // no file
        EXPECT_EQ(s.gamePort, defaults.gamePort);
        EXPECT_EQ(s.discoveryHost, defaults.discoveryHost);
    }
    auto write = [&](const wchar_t* key, const wchar_t* value) {
        WritePrivateProfileString(L"Network", key, value, profile);
    };
    write(L"GamePort", L"61001");
    write(L"BindAddress", L"127.0.0.1");
    write(L"DiscoveryHost", L"127.0.0.1");
    write(L"DiscoveryPort", L"61002");
    write(L"FacilitatorPort", L"61003");
    BCRakNetSettings s;
    ReadNetworkProfile(s, profile);
    EXPECT_EQ(s.gamePort, 61001);
    EXPECT_EQ(s.bindAddress, "127.0.0.1");
    EXPECT_EQ(s.discoveryHost, "127.0.0.1");
    EXPECT_EQ(s.discoveryPort, 61002);
    EXPECT_EQ(s.facilitatorPort, 61003);

    // Each value fails for its own reason: 70000 is above the largest port, 65535, and would
    // become 4464 if cut to 16 bits; "12abc" begins with a number but does not end there; -1 is
    // negative; "localhost" is a name and not a numeric address; the host carries a port; and 0 is
    // not a usable port.
    const struct {
        const wchar_t *key, *value;
    } bad[] = {{L"GamePort", L"70000"}, {L"GamePort", L"12abc"}, {L"GamePort", L"-1"},
               {L"BindAddress", L"localhost"}, {L"DiscoveryHost", L"1.2.3.4:99"}, {L"FacilitatorPort", L"0"}};
    for (const auto& b : bad) {
        SCOPED_TRACE(WideToUtf8(CString(b.value)));
        // Clears the sound values above and the previous bad key. Without this, GamePort would
        // still be 61001 in the BindAddress case and the check against the defaults would fail.
        DeletePrivateProfileSection(L"Network", profile);
        write(b.key, b.value);
        // A fresh object for each case, so no value is carried over from the last read.
        BCRakNetSettings kept;
        ReadNetworkProfile(kept, profile);
        EXPECT_EQ(kept.gamePort, defaults.gamePort);
        EXPECT_EQ(kept.bindAddress, defaults.bindAddress);
        EXPECT_EQ(kept.discoveryHost, defaults.discoveryHost);
        EXPECT_EQ(kept.facilitatorPort, defaults.facilitatorPort);
    }
}

}  // namespace
}  // namespace qel::test
