// The main menu's news tried as a new user would, in the real program: a
// first run on a fresh per-user folder, then the program pointed at the
// web-server stand-in on a free loopback port shows the server's newer
// version, its two featured items, the chat's head count and a quote of the
// shipped "Quotes.txt"; started again the same day with the server gone, it
// shows what it stored. Read from the program's widget report; PNGs in
// QEL_SCREENSHOT_DIR.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>

#include "programs/Qel/QelDriver.h"
#include "support/ChildProcess.h"

namespace {

using namespace qel_desktop;
using namespace std::chrono_literals;

// The quotes of a "Quotes.txt" (UTF-16, one line each, blank lines between
// quotes) as the menu's box reports them: the lines joined by spaces, a
// right-aligned line without its mark.
std::vector<std::string> ShippedQuotes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::string text;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
        const unsigned c = static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (c < 0x80) {
            if (c != '\r') text += static_cast<char>(c);
        } else if (c < 0x800) {
            text += static_cast<char>(0xC0 | c >> 6);
            text += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            text += static_cast<char>(0xE0 | c >> 12);
            text += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            text += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    std::vector<std::string> quotes;
    std::string quote, line;
    std::istringstream lines(text);
    while (std::getline(lines, line)) {
        if (line.empty()) {
            if (!quote.empty()) quotes.push_back(quote);
            quote.clear();
            continue;
        }
        if (line.rfind("[AlignRight]", 0) == 0) line.erase(0, 12);
        quote += (quote.empty() ? "" : " ") + line;
    }
    if (!quote.empty()) quotes.push_back(quote);
    return quotes;
}

std::string ProfileValue(const fs::path& profile, const std::string& key) {
    std::ifstream in(profile);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key + "=", 0) == 0) {
            line.erase(0, key.size() + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return line;
        }
    return {};
}

class MenuNewsTrialTest : public TrialFixture {
protected:
    // The featured items show under the Downloads heading while the pointer
    // rests on it; the menu once all of `wanted` shows.
    static ProgramReport HoverDownloads(QelProgram& qel, const std::vector<std::string>& wanted) {
        ProgramReport r;
        const ShownWindow* heading = qel.WaitForText("Downloads", r, 60s);
        EXPECT_NE(heading, nullptr) << r.raw;
        if (!heading) return r;
        qel.MoveTo(heading->CentreX(), heading->CentreY());
        return qel.WaitFor([&](const ProgramReport& now) {
            for (const std::string& text : wanted)
                if (!now.Find(text)) return false;
            return true;
        }, 60s);
    }
};

TEST_F(MenuNewsTrialTest, TheMenuShowsTheServersNewsAndKeepsItForTheDay) {
    constexpr char kTopRated[] = "Top Rated (Featured User Content) Coast <Raid> (Scenario) Author: Ardent";
    constexpr char kRecent[] = "Recently Added (Featured User Content) Twin Rivers (Map) Author: Mossby";
    auto first = Launch("news", 37);
    ASSERT_TRUE(first) << "the main menu never showed";
    const fs::path user = first->UserFolder() / "Qel";
    ASSERT_NO_FATAL_FAILURE(CloseWithAltF4(*first));
    first.reset();

    auto server = std::make_unique<qel::test::ChildProcess>(
        std::vector<std::string>{QEL_WEBSERVER, "--port", "0", "--update-version", "1.2.0", "--top-rated",
                                 "Coast <Raid>|Ardent|scen|77", "--recently-added", "Twin Rivers|Mossby|map|78"},
        SIGTERM);
    const std::string listening = server->FirstLine();
    const size_t colon = listening.rfind(':');
    ASSERT_TRUE(listening.rfind("Listening on 127.0.0.1:", 0) == 0 && colon != std::string::npos) << listening;
    PointAt(user / "Profile.ini", "http://127.0.0.1:" + listening.substr(colon + 1));

    const std::vector<std::string> quotes = ShippedQuotes(fs::path(QEL_PROGRAM).parent_path() / "Data" / "Quotes.txt");
    ASSERT_FALSE(quotes.empty());
    auto quoteShown = [&](const ProgramReport& r) {
        for (const std::string& quote : quotes)
            if (r.Find(quote)) return true;
        return false;
    };
    {
        QelProgram qel(*s_desktop, s_folder / "news");
        ASSERT_TRUE(qel.Start(37)) << "the main menu never showed";
        // The reply first: a featured button it adds shows from the next hover on.
        qel.WaitFor([](const ProgramReport& now) {
            return now.Find("Update Available") && now.Find("0 Players in Chat");
        }, 60s);
        const ProgramReport r = HoverDownloads(qel, {kTopRated, kRecent, "Update Available", "0 Players in Chat"});
        qel.Shot("news_trial_menu");
        EXPECT_NE(r.Find(kTopRated), nullptr) << r.raw;
        EXPECT_NE(r.Find(kRecent), nullptr) << r.raw;
        EXPECT_NE(r.Find("Update Available"), nullptr) << r.raw;
        EXPECT_NE(r.Find("0 Players in Chat"), nullptr) << r.raw;
        EXPECT_TRUE(quoteShown(r)) << r.raw;
        ASSERT_NO_FATAL_FAILURE(CloseWithAltF4(qel));
    }
    EXPECT_EQ(ProfileValue(user / "Profile.ini", "ServerVersion"), "1.2.0");

    // Started again the same day with the server gone: the stored news shows.
    server.reset();
    QelProgram again(*s_desktop, s_folder / "news");
    ASSERT_TRUE(again.Start(38)) << "the main menu never showed";
    const ProgramReport r = HoverDownloads(again, {kTopRated, kRecent, "Update Available"});
    again.Shot("news_trial_menu_offline");
    EXPECT_NE(r.Find(kTopRated), nullptr) << r.raw;
    EXPECT_NE(r.Find(kRecent), nullptr) << r.raw;
    EXPECT_NE(r.Find("Update Available"), nullptr) << r.raw;
    EXPECT_EQ(r.Find("0 Players in Chat"), nullptr) << r.raw;
    EXPECT_TRUE(quoteShown(r)) << r.raw;
    CloseWithAltF4(again);
}

}  // namespace
