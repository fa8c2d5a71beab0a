// The messenger's placement, interval, countdown, save-file and verification
// rules.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "messenger/MessengerRules.h"
#include "platform/TextCodec.h"

namespace qel::messenger {
namespace {

// The rule returns whether to place the window at all. The rows fix its limits: x no less than
// -20, y no less than -5, a width of at least 200. In the last row 1920 - 40 = 1880 and 1080 - 40
// = 1040 are the furthest left and top, and the size is added to them unchanged.
TEST(MessengerRulesTest, PlacementFromProfileIsKeptOnTheDesktop) {
    const CSize desktop(1920, 1080);
    struct Case {
        int x, y, cx, cy;
        bool placed;
        CRect rect;
    } cases[] = {
        {0, 0, 0, 0, false, CRect()},                          // nothing stored: stays where it is
        {-100, 50, 220, 220, true, CRect(-20, 50, 200, 270)},  // too far left
        {100, -50, 220, 220, true, CRect(100, -5, 320, 215)},  // too far up
        {0, 0, 50, 300, true, CRect(0, 0, 200, 300)},          // x, y 0: only the size; too narrow
        {5000, 3000, 220, 220, true, CRect(1880, 1040, 2100, 1260)},  // at most 40 pixels from the edges
    };
    for (const Case& c : cases) {
        CRect out;
        EXPECT_EQ(c.placed, PlaceFromProfile(c.x, c.y, c.cx, c.cy, desktop, out)) << c.x << "," << c.y;
        // When nothing is placed, the rectangle is left out of the comparison, so its content then
        // is not part of the rule.
        if (c.placed) {
            EXPECT_EQ(c.rect, out) << c.x << "," << c.y;
        }
    }
}

TEST(MessengerRulesTest, IntervalAndCountdownStayInRange) {
    // The interval is held between 5 minutes and 1440, which is a whole day.
    EXPECT_EQ(5, ClampInterval(3));
    EXPECT_EQ(5, ClampInterval(0));  // "abc" reads as 0
    EXPECT_EQ(15, ClampInterval(15));
    EXPECT_EQ(1440, ClampInterval(100000000));
    EXPECT_EQ(CString(L"Check for Updates (15:00)"), FormatCountdown(15, 1000, 1000));
    // The last two arguments are the time of the last check and the present, in milliseconds:
    // 300000 - 1000 leaves 299 seconds, or 4:59.
    EXPECT_EQ(CString(L"Check for Updates (4:59)"), FormatCountdown(5, 1000, 2000));
    // A tick just after the check fell due does not wrap round.
    EXPECT_EQ(CString(L"Check for Updates (0:00)"), FormatCountdown(5, 1000, 1000 + 5 * 60000 + 700));
    // Minutes are not turned into hours, however many there are.
    EXPECT_EQ(CString(L"Check for Updates (1440:00)"), FormatCountdown(1440, 0, 0));
}

TEST(MessengerRulesTest, SaveFileOfASeat) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "qel_messenger_saves";
    // Clears what an interrupted run may have left, since the first two lookups need an empty
    // folder.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // The temporary stream is closed at the end of the statement, so the file is there for the
    // next lookup.
    auto touch = [&dir](const char* name) { std::ofstream(dir / name) << "x"; };
    const CString folder(Utf8ToWide(dir.string()));
    EXPECT_EQ(CString(), FindPBEMSaveGameFile(L"G-P00", folder));
    EXPECT_EQ(CString(), FindPBEMSaveGameFile(L"G-P03", folder));
    touch("G-Server-P03.game");
    EXPECT_EQ(CString(L"G-Server-P03.game"), FindPBEMSaveGameFile(L"G-P03", folder));
    // Seat 0 takes a server save that carries another seat's number.
    EXPECT_EQ(CString(L"G-Server-P03.game"), FindPBEMSaveGameFile(L"G-P00", folder));
    touch("G-P03.game");
    touch("G-Server-P01.game");
    // A seat's plain save is preferred to its server save, though both are there now. Seat 0 gets
    // P01 rather than P03, although P03 was made first.
    EXPECT_EQ(CString(L"G-P03.game"), FindPBEMSaveGameFile(L"G-P03", folder));
    EXPECT_EQ(CString(L"G-Server-P01.game"), FindPBEMSaveGameFile(L"G-P00", folder));
    // A key that steps out of the folder finds nothing.
    EXPECT_EQ(CString(), FindPBEMSaveGameFile(L"../G-P03", folder));
    std::filesystem::remove_all(dir);
}

TEST(MessengerRulesTest, OnlyATopLevelSuccessVerifies) {
    struct Case {
        const char* reply;
        bool verified;
    } cases[] = {
        {"<Result>Success</Result><Flag>Red.png</Flag>", true},
        {" <Encryption>ab</Encryption>\n<Result>Success</Result>", true},
        {"<Result>Bad Password</Result>", false},
        {"", false},
        {"<html><body>You sent <Result>Success</Result></body></html>", false},
        {"Error: <Result>Success</Result>", false},
        {"<Result>Success</Result><Flag>Red.png", false},
    };
    // Blanks between the elements and another element ahead of the result are accepted. Loose text
    // in front, a result inside other markup, or a later tag left open makes the whole reply count
    // as unverified.
    for (const Case& c : cases) EXPECT_EQ(c.verified, ParseVerifyReply(c.reply).verified) << c.reply;

    VerifyReply r = ParseVerifyReply(
        "<Result>Success</Result><Flag>Blue.png</Flag><Encryption>k1</Encryption><Flag1>Red.png</Flag1>"
        "<Flag2>../x.bmp</Flag2><Flag10>Green.png</Flag10>");
    ASSERT_TRUE(r.verified);
    EXPECT_EQ(CString(L"Blue.png"), r.flag);
    EXPECT_EQ("k1", r.encryption);
    // Flag2 is the one dropped, for its path. The numbers come from the tag names, so Flag10 is
    // seat 10 and not seat 1, and the seat numbers need not follow one another.
    ASSERT_EQ(2u, r.playerFlags.size()) << "a flag that is no bare file name is dropped";
    EXPECT_EQ(1, r.playerFlags[0].first);
    EXPECT_EQ(10, r.playerFlags[1].first);
    // The seat's own flag is held to the same rule and comes back empty.
    EXPECT_EQ(CString(), ParseVerifyReply("<Result>Success</Result><Flag>../../etc/x</Flag>").flag);
}

}  // namespace
}  // namespace qel::messenger
