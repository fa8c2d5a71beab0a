// The plain viewer of the user's own files inside the real load dialog: which
// saved games each of the four kinds lists, and a pick that the dialog loads.
#include <algorithm>

#include "core/ByteStream.h"
#include "core/DocumentFolders.h"
#include "core/DocumentHeaderServices.h"
#include "core/HeaderInformationForGame.h"
#include "platform/File.h"
#include "support/TestSupport.h"
#include "tests/toolkit/DialogTestSupport.h"
#include "toolkit/LoadSaveDialog2.h"
#include "ui/ingame/LocalFileViewer.h"

namespace qel::gui::test {
namespace {

// Game files of this test hold the header alone.
class HeaderOnlyServices : public IDocumentHeaderServices {
public:
    // The three steps run in order and stop at the first failure. The overrun check comes last
    // because only a finished read can show whether it ran past the end of the file.
    bool ReadGameFileHeader(const CString& path, CHeaderInformationForGame& header) override {
        CByteStream stream;
        return stream.LoadFromFile(path) && header.Read(stream) && !stream.HasOverrun();
    }
    bool ReadMapHeader(const CString&, CHeaderInformationForMap&) override { return false; }
    bool ReadScenarioHeader(const CString&, CHeaderInformationForScenario&) override { return false; }
    bool SelectUnitset(const CString&, CString&) override { return false; }
};

class LocalFileViewerTest : public DialogTest {
protected:
    // The dialog is 720 x 480.
    LocalFileViewerTest() {
        // The constructor runs before SetUp, so the size is in place when the base class sets up.
        m_screenWidth = 800;
        m_screenHeight = 560;
    }
    void SetUp() override {
        DialogTest::SetUp();
        m_folder = m_dir.Path() + L"/SavedGames/";
        qel::CreateFolder(m_folder);
        // The folder, the header services and the viewer factory are all global. They are set
        // before any dialog is built, as the viewer works from them.
        SetSavedGamesFolder(m_folder);
        SetDocumentHeaderServices(&m_services);
        InstallLocalFileViewer();
        Save(L"Alpha", false, false);
        Save(L"Europe-Server-P01", false, false);
        Save(L"Europe-Client-P02", false, false);
        Save(L"Mail", true, false);
        Save(L"Done", false, true);
        // This file has the right extension but only two bytes in it. No expected list names it,
        // so a file with an unreadable header must be left out.
        ASSERT_TRUE(qel::WriteFileAtomic(m_folder + L"Broken.game", std::string("xx")));
    }
    // The header services are a member of this fixture, so the global pointer to them is cleared
    // before the fixture goes away.
    void TearDown() override {
        SetSMUViewerFactory(nullptr);
        SetDocumentHeaderServices(nullptr);
        SetSavedGamesFolder(CString());
        DialogTest::TearDown();
    }
    // The title is used both in the header and as the file name, so a row's title can be matched
    // to its file. The turn is 3 in every file and plays no part in the sorting into kinds.
    void Save(const wchar_t* title, bool mail, bool ended) {
        CHeaderInformationForGame header;
        header.m_strTitle = title;
        header.m_bPBEM = mail;
        header.m_bWorldGameState = ended;
        header.m_iCurrentTurn = 3;
        CByteStream stream;
        header.Write(stream);
        ASSERT_TRUE(stream.SaveToFile(m_folder + title + L".game"));
    }
    // Sorting makes the comparison independent of the order in which the folder is read.
    static std::vector<CString> Titles(const CLocalFileViewer& viewer) {
        std::vector<CString> titles;
        for (const auto& h : viewer.GetListed()) titles.push_back(h->GetTitle());
        std::sort(titles.begin(), titles.end());
        return titles;
    }

    qel::test::TempDir m_dir;
    CString m_folder;
    HeaderOnlyServices m_services;
};

TEST_F(LocalFileViewerTest, EachKindListsItsSavedGamesAndClientSavesNever) {
    using V = std::vector<CString>;
    // Each kind is paired with all the titles it may list. Europe-Client-P02 is in none of them,
    // though its file is written like the others.
    const struct {
        int kind;
        V titles;
    } cases[] = {
        {0, V{L"Alpha"}}, {1, V{L"Europe-Server-P01"}}, {2, V{L"Mail"}}, {3, V{L"Done"}}};
    for (const auto& c : cases) {
        CLoadSaveDialog2 d;
        // A new dialog is used each time with one kind switched on, so no list can gain titles
        // from another kind.
        d.m_abGameKinds[c.kind] = true;
        ScriptModal([&](CWnd*) {
            auto* viewer = dynamic_cast<CLocalFileViewer*>(d.m_wndViewer.get());
            ASSERT_NE(viewer, nullptr);
            EXPECT_EQ(Titles(*viewer), c.titles) << c.kind;
            EXPECT_EQ(viewer->GetRows().size(), c.titles.size());
            d.EndDialog(IDCANCEL);
        });
        d.DoModal();
    }
    // These cases need no files. An ended game is kind 3 even with a client title, and a mail game
    // is kind 2 even with a server title. A client title alone gives -1, and "Server-P01" with no
    // game name in front counts as a plain save, kind 0.
    const struct {
        const wchar_t* title;
        bool mail, ended;
        int kind;
    } kinds[] = {{L"Europe-Server-P01", false, false, 1}, {L"Europe-Client-P01", false, false, -1},
                 {L"Server-P01", false, false, 0},        {L"x-Server-P01", true, false, 2},
                 {L"Europe-Client-P01", false, true, 3}};
    for (const auto& k : kinds) EXPECT_EQ(ClassifySavedGame(k.title, k.mail, k.ended), k.kind) << k.kind;
}

TEST_F(LocalFileViewerTest, APickedGameIsWhatTheLoadDialogLoads) {
    CLoadSaveDialog2 d;
    // Kinds 0 and 1 together list Alpha and Europe-Server-P01, hence the two rows expected below.
    d.m_abGameKinds[0] = true;
    d.m_abGameKinds[1] = true;
    ScriptModal([&](CWnd*) {
        auto* viewer = dynamic_cast<CLocalFileViewer*>(d.m_wndViewer.get());
        ASSERT_NE(viewer, nullptr);
        ASSERT_EQ(viewer->GetRows().size(), 2u);
        // The order of the list is not assumed. The index found in the list is then used for the
        // rows, which run in step with it.
        size_t alpha = viewer->GetListed()[0]->GetTitle() == L"Alpha" ? 0 : 1;
        Screenshot("load-dialog-local-files");
        ClickWindow(viewer->GetRows()[alpha].get());
        Pump();
        // The name field shows the title without its extension, while the result after DoModal
        // carries ".game".
        EXPECT_EQ(d.m_editName.WindowText(), CString(L"Alpha"));
        // This click is what ends the dialog; without it DoModal would not return IDOK.
        ClickWindow(&d.m_btnLoad);
    });
    EXPECT_EQ(d.DoModal(), IDOK);
    EXPECT_EQ(d.m_strFileNameExt, CString(L"Alpha.game"));
}

}  // namespace
}  // namespace qel::gui::test
