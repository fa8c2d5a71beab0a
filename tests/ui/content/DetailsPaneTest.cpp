// The details pane: the preview picture, the rows of each kind of document,
// the score pictures, and the bad-file page.
#include "core/HeaderInformationForMap.h"
#include "core/HeaderInformationForUnitset.h"
#include "tests/ui/content/ContentTestKit.h"
#include "toolkit/BCStatic2.h"
#include "ui/content/HeaderOrderings.h"
#include "ui/content/SMUDetailsWindow.h"

namespace qel::gui::test {
namespace {

// Checks the pane that shows a document's details, placed in a 900 x 700 host window. Most tests
// hand it a header with SetFileHeader, call BuildPage and then read the resulting controls by text
// or id, or the preview by pixel. The pane goes on using the header it was given, so a test can
// change the header and call BuildPage again, and clears it with nullptr before the header is
// destroyed. Score picture names and score ordering are tested without building a page.
class DetailsPaneTest : public ContentTest {
protected:
    void SetUp() override {
        ContentTest::SetUp();
        m_host.CreateEx(0, L"Frame", L"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 900, 700), nullptr, 0);
        m_pane.Create(CRect(0, 0, 265, 600), &m_host);
    }
    // Undoes SetUp backwards: the child pane goes before its host, and the base class comes last.
    void TearDown() override {
        m_pane.DestroyWindow();
        m_host.DestroyWindow();
        ContentTest::TearDown();
    }
    // Texts come in the order of the pane's control list, which the server rows test relies on
    // when it takes the last one.
    std::vector<CString> Texts() const {
        std::vector<CString> texts;
        for (const auto& w : m_pane.GetControls().Controls()) texts.push_back(w->WindowText());
        return texts;
    }
    // Matches a control's whole text, so an extra line in front of the expected words makes it
    // fail.
    bool HasText(const wchar_t* text) const {
        for (const CString& t : Texts())
            if (t == text) return true;
        return false;
    }
    // Gives a new, valid header that the caller owns. Without m_bValid the pane would show its
    // bad-file page.
    static std::unique_ptr<CHeaderInformationForMap> Map() {
        auto map = std::make_unique<CHeaderInformationForMap>();
        map->m_bValid = true;
        map->m_strTitle = L"Europe";
        map->m_strAuthor = L"Smith";
        map->m_strVersion = L"20260101-120000";
        map->m_iPlayers = 4;
        return map;
    }

    // Declared before the pane so that it is destroyed after it.
    CRecorder m_host;
    CSMUDetailsWindow m_pane;
};

// The grid is centred on pixel (117, 50) at one pixel per cell: 117 - 50 = 67 and 50 - 25 = 25 for
// the first cell, 67 + 99 = 166 and 25 + 49 = 74 for the last. The pixels just outside must keep
// the grey background.
TEST_F(DetailsPaneTest, APreviewGridIsCentredAndAShortOneRepeats) {
    // 100 x 50 cells: drawn from column 67 and row 25, its first row on top.
    std::string grid(100 * 50, '1');
    grid[0] = '8';  // the top-left cell
    m_pane.DrawMapPreview(100, 50, grid);
    // The reference is taken once and read again after the later draws, so the pane must keep
    // using the same bitmap object.
    CMaskedBitmap& bmp = m_pane.GetPreviewBitmap();
    EXPECT_EQ(bmp.GetPixel(67, 25), RGB(255, 0, 0));
    EXPECT_EQ(bmp.GetPixel(68, 25), RGB(15, 65, 155));
    EXPECT_EQ(bmp.GetPixel(66, 25), RGB(210, 210, 210));
    EXPECT_EQ(bmp.GetPixel(67, 24), RGB(210, 210, 210));
    EXPECT_EQ(bmp.GetPixel(166, 74), RGB(15, 65, 155));
    EXPECT_EQ(bmp.GetPixel(167, 75), RGB(210, 210, 210));

    // Three codes for a 4 x 2 grid: cell n takes code n mod 3; "z" leaves the background.
    m_pane.DrawMapPreview(4, 2, "27z");
    const COLORREF green = RGB(60, 200, 40), white = RGB(255, 255, 255), back = RGB(210, 210, 210);
    const int x0 = 117 - 2, y0 = 50 - 1;
    // Cell 4 takes code 4 mod 3 = 1, "7", which is white; cell 5 takes code 2, "z", which stays
    // grey. The codes run on across rows instead of restarting.
    const COLORREF expected[8] = {green, white, back, green, white, back, green, white};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(bmp.GetPixel(x0 + i % 4, y0 + i / 4), expected[i]) << i;

    // Damage: nothing drawn outside the picture for a huge grid or a zero size.
    m_pane.DrawMapPreview(100000, 100000, "1");
    // The grid has 10,000,000,000 cells, more than a 32-bit int holds. Its single code repeats, so
    // the corner pixel still gets the sea colour.
    EXPECT_EQ(bmp.GetPixel(0, 0), RGB(15, 65, 155));
    m_pane.DrawMapPreview(0, 50, "1");
    // With a width of zero the centre is grey again, so the previous drawing has been cleared as
    // well.
    EXPECT_EQ(bmp.GetPixel(117, 50), back);
}

// Scores go to the nearest half star, and a score midway goes up: 4.74 gives 4.5 and "45Stars",
// 4.75 gives 5.0 and "50Stars". The negative score shows as zero stars.
TEST_F(DetailsPaneTest, ScoresPickTheirStarPictures) {
    const struct {
        float score;
        const wchar_t* file;
    } cases[] = {{-1.0f, L"0xStars"}, {0.0f, L"0xStars"}, {0.5f, L"05Stars"}, {0.75f, L"10Stars"},
                 {2.2f, L"20Stars"},  {4.74f, L"45Stars"}, {4.75f, L"50Stars"}, {5.0f, L"50Stars"}};
    for (const auto& c : cases)
        EXPECT_EQ(CString(CSMUDetailsWindow::GetScoreImageName(c.score)),
                  CString(L"Data\\Images\\") + c.file + L".bmp")
            << c.score;
}

TEST_F(DetailsPaneTest, DerivedFromAuthorsBecomeOneButtonEach) {
    const struct {
        const wchar_t* derived;
        std::vector<CString> buttons;
    } cases[] = {{L"A, B, C", {L"A", L"B", L"C"}}, {L"A", {L"A"}}, {L"", {}}};
    for (const auto& c : cases) {
        auto map = Map();
        map->m_strDerivedFromAuthor = c.derived;
        m_pane.SetFileHeader(map.get());
        m_pane.BuildPage();
        std::vector<CString> buttons;
        // Derived authors take the ids right after kDetailsAuthor, and nine of them are tried.
        // Missing ids are skipped, so the empty text must yield no buttons.
        for (UINT id = kDetailsAuthor + 1; id < kDetailsAuthor + 10; ++id)
            if (CWnd* b = FindWindowById(static_cast<int>(id), &m_pane)) buttons.push_back(b->WindowText());
        EXPECT_EQ(buttons, c.buttons) << Narrow(c.derived);
        // The map's own author keeps kDetailsAuthor itself, even when nothing is derived.
        ASSERT_NE(FindWindowById(kDetailsAuthor, &m_pane), nullptr);
        // This map dies at the end of the loop body, so the pane has to let go of it first.
        m_pane.SetFileHeader(nullptr);
        m_pane.BuildPage();
    }
}

// Labels and author links are as wide as their text: the text must start at
// their left edge, or its end ("Map:"'s colon, an author's last letter) is cut.
TEST_F(DetailsPaneTest, LabelsAndAuthorLinksShowTheirWholeText) {
    auto map = Map();
    map->m_strDerivedFromAuthor = L"Jones, Brown";
    CContentMarks marks;
    marks.m_bOnServer = true;
    m_pane.SetFileHeader(map.get(), &marks);
    m_pane.BuildPage();
    int checked = 0;
    for (const auto& w : m_pane.GetControls().Controls()) {
        auto* b = dynamic_cast<CBCButton*>(w.get());
        const CString text = w->WindowText();
        const bool author = b && b->GetDlgCtrlID() >= static_cast<int>(kDetailsAuthor) &&
                            b->GetDlgCtrlID() < static_cast<int>(kDetailsAuthor) + 10;
        // Keeps buttons whose text ends in a colon or whose id is in the author range, and skips
        // the rest.
        if (!b || text.IsEmpty() || (text.Right(1) != L":" && !author)) continue;
        CRect r;
        b->GetClientRect(&r);
        // A negative m_nCaptionX means no position was set, and 5 pixels are counted instead.
        const int inset = b->m_nCaptionX < 0 ? 5 : b->m_nCaptionX;
        EXPECT_LE(inset + GetTextWidth(text, b->m_pCaptionFont), r.Width()) << Narrow(text);
        ++checked;
    }
    // Guards against passing with nothing measured, should the filter above stop matching.
    EXPECT_GE(checked, 10);
    m_pane.SetFileHeader(nullptr);
}

TEST_F(DetailsPaneTest, ServerRowsOnlyForAFileOnTheServerWithTheRowsOn) {
    auto map = Map();
    CContentMarks marks;
    marks.m_bOnServer = true;
    marks.m_iMyVote = 3;
    // The file is marked as on the server, so only this switch keeps the rows away.
    m_pane.m_bServerRows = false;
    m_pane.SetFileHeader(map.get(), &marks);
    m_pane.BuildPage();
    // The page ends at "Last Saved:".
    EXPECT_TRUE(HasText(L"Last Saved:"));
    EXPECT_FALSE(HasText(L"Uploaded:"));
    EXPECT_FALSE(HasText(L"Your Vote:"));
    EXPECT_EQ(m_pane.GetVoteStar(0), nullptr);
    // The date beside "Last Saved:" must be the last control, which shows that nothing was added
    // after it.
    const CString last = Texts().back();
    EXPECT_EQ(last, map->GetVersionDateText());

    m_pane.m_bServerRows = true;
    // Header and marks are still those given above, so both must be alive here.
    m_pane.BuildPage();
    EXPECT_TRUE(HasText(L"Uploaded:"));
    // Stars count from 0, so index 2 is the third. Pictures of lit stars end in "b". Ten
    // characters are compared to leave out the folder, so "Score3b.bmp" is matched as
    // "core3b.bmp".
    ASSERT_NE(m_pane.GetVoteStar(2), nullptr);
    // The user's vote of 3 lights the first three stars, not the others.
    EXPECT_EQ(m_pane.GetVoteStar(2)->Images().front()->m_pBitmap->GetFileName().Right(10), CString(L"Score3b.bmp").Right(10));
    EXPECT_EQ(m_pane.GetVoteStar(1)->Images().front()->m_pBitmap->GetFileName().Right(10), CString(L"Score2b.bmp").Right(10));
    // The fourth star lies beyond the vote of 3, so its name has no "b".
    EXPECT_EQ(m_pane.GetVoteStar(3)->Images().front()->m_pBitmap->GetFileName().Right(10), CString(L"Score4.bmp").Right(10));
    m_pane.SetFileHeader(nullptr);
}

// With one subset the page gives only the counts, even though a subset name is set. From two on, a
// line with their number and names comes first.
TEST_F(DetailsPaneTest, RulesSetDetailsNameTheirSubsetsFromTwoOn) {
    CHeaderInformationForUnitset rules;
    rules.m_bValid = true;
    rules.m_strTitle = L"Modern";
    rules.m_iUnitCount = 40;
    rules.m_iTechCount = 12;
    rules.m_iBuildingCount = 7;
    rules.m_iUnitsubsetCount = 1;
    rules.m_strUnitsubsetNames = L"Land";
    m_pane.SetFileHeader(&rules);
    m_pane.BuildPage();
    EXPECT_TRUE(HasText(L"40 Units, 12 Technologies, 7 Buildings"));
    // Changed in place: the pane reads the same object again at the next BuildPage.
    rules.m_iUnitsubsetCount = 2;
    rules.m_strUnitsubsetNames = L"Land, Sea";
    m_pane.BuildPage();
    EXPECT_TRUE(HasText(L"2 Unitsubsets (Land, Sea),\n40 Units, 12 Technologies, 7 Buildings"));
    m_pane.SetFileHeader(nullptr);
    m_pane.BuildPage();
}

TEST_F(DetailsPaneTest, AnUnreadableFileShowsTheBadFilePageAndAMapWithoutPreviewNoImage) {
    auto map = Map();
    map->m_bValid = false;
    m_pane.SetFileHeader(map.get());
    m_pane.BuildPage();
    // Must stop the test on failure, because the next line takes element 0.
    ASSERT_EQ(m_pane.GetControls().Controls().size(), 1u);
    auto* label = static_cast<CBCButton*>(m_pane.GetControls().Controls()[0].get());
    EXPECT_EQ(label->Texts().front()->m_strText, CString(L"Bad File"));

    map->m_bValid = true;
    // A thumbnail that cannot be decoded must leave the preview's centre grey while the rest of
    // the page is built.
    map->m_strThumbnail = "garbage that decodes to nothing";
    m_pane.BuildPage();
    EXPECT_EQ(m_pane.GetPreviewBitmap().GetPixel(117, 50), RGB(210, 210, 210));
    Screenshot("content-details-map");
    m_pane.SetFileHeader(nullptr);
    m_pane.BuildPage();
}

// Headers are inserted one by one: 2 gives [2], 4 goes in front, the second 2 goes behind the
// first, and 5 goes to the top. That makes the order of maps 3, 1, 0, 2.
TEST_F(DetailsPaneTest, ScoreOrderingPutsTheHighestFirstAndKeepsEqualsInOrder) {
    // Owns the headers. The sorted list holds plain pointers, which stay valid while this vector
    // grows because each header has its own allocation.
    std::vector<std::unique_ptr<CHeaderInformationForMap>> maps;
    std::vector<CHeaderInformationForFile*> sorted;
    for (float score : {2.0f, 4.0f, 2.0f, 5.0f}) {
        maps.push_back(Map());
        maps.back()->m_fScore = score;
        AddSortedHeader(sorted, maps.back().get(), CompareHeadersByScore);
    }
    ASSERT_EQ(sorted.size(), 4u);
    EXPECT_EQ(sorted[0], maps[3].get());
    EXPECT_EQ(sorted[1], maps[1].get());
    EXPECT_EQ(sorted[2], maps[0].get());
    EXPECT_EQ(sorted[3], maps[2].get());
}

}  // namespace
}  // namespace qel::gui::test
