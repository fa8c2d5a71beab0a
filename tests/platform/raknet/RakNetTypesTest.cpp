/*
 * Checks that addresses and GUIDs survive conversion to text and back, and what a failed parse
 * leaves behind: an address becomes unassigned, a GUID keeps its value.
 */
#include "platform/raknet/RakNetTypes.h"

#include <gtest/gtest.h>

TEST(RakNetTypesTest, AddressTextRoundTripsAndUnassignedIsAllBits) {
    SystemAddress a("192.168.1.20", 60062);
    EXPECT_EQ(a.ToString(), "192.168.1.20:60062");
    EXPECT_EQ(a.ToString(false), "192.168.1.20");
    // 192, 168, 1 and 20 are C0, A8, 01 and 14 in hex, first octet highest.
    EXPECT_EQ(a.HostOrderAddress(), 0xC0A80114u);
    EXPECT_EQ(SystemAddress::FromHostOrder(0xC0A80114u, 60062), a);

    SystemAddress b;
    EXPECT_TRUE(b.IsUnassigned());
    EXPECT_EQ(b, UNASSIGNED_SYSTEM_ADDRESS);
    EXPECT_TRUE(b.SetBinaryAddress("127.0.0.1:5"));
    EXPECT_EQ(b.ToString(), "127.0.0.1:5");
    EXPECT_LT(b, a);
}

TEST(RakNetTypesTest, BadAddressTextsLeaveTheAddressUnassigned) {
    for (const char* text : {"", "1.2.3", "1.2.3.256", "1.2.3.4.5", "a.b.c.d", "1.2.3.4:70000", "1.2.3.4:"}) {
        // Starting from an assigned address shows that the failed parse itself resets it.
        SystemAddress a(0x0100007Fu, 7);
        EXPECT_FALSE(a.SetBinaryAddress(text)) << text;
        EXPECT_EQ(a.binaryAddress, 0xFFFFFFFFu) << text;
    }
}

TEST(RakNetTypesTest, GuidTextRoundTrips) {
    RakNetGUID g = RakNetGUID::Generate();
    EXPECT_FALSE(g.IsUnassigned());
    RakNetGUID back;
    ASSERT_TRUE(back.FromString(g.ToString().c_str()));
    EXPECT_EQ(back, g);
    EXPECT_FALSE(back.FromString("12x"));
    EXPECT_FALSE(back.FromString(""));
    // The two refused texts above must not have touched the earlier value.
    EXPECT_EQ(back, g);
}
