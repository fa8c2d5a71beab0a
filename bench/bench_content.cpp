// The content browser's work that blocks the window: filling the load
// dialog's viewer from 500 local documents (catalogue and rows), and one
// Downloads page of 10 results from the web-server stand-in with each file's
// details pane and map preview built. Goals: 300 ms and 50 ms. Run under Xvfb:
// these build their real widgets.
#include <benchmark/benchmark.h>
#include <signal.h>

#include <filesystem>
#include <string>

#include "core/ByteStream.h"
#include "core/DocumentFolders.h"
#include "core/DocumentHeaderServices.h"
#include "core/FileCatalog.h"
#include "core/HeaderInformationForGame.h"
#include "core/HeaderInformationForMap.h"
#include "core/HeaderInformationForScenario.h"
#include "net/PBEMGameHost.h"
#include "platform/File.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"
#include "platform/gui/TestApi.h"
#include "support/ChildProcess.h"
#include "ui/content/SMUFileViewer.h"
#include "ui/content/UpdatesWindowDownloads.h"

namespace {

class BenchHeaderServices : public IDocumentHeaderServices {
public:
    // One reader serves all three header kinds. The order of the tests matters: parsing starts
    // only once the file has loaded, and the overrun test comes last because only a finished read
    // can show that the file was too short for its header.
    template <class H>
    static bool ReadHeader(const CString& path, H& header) {
        CByteStream stream;
        return stream.LoadFromFile(path) && header.Read(stream) && !stream.HasOverrun();
    }
    bool ReadGameFileHeader(const CString& p, CHeaderInformationForGame& h) override { return ReadHeader(p, h); }
    bool ReadMapHeader(const CString& p, CHeaderInformationForMap& h) override { return ReadHeader(p, h); }
    bool ReadScenarioHeader(const CString& p, CHeaderInformationForScenario& h) override { return ReadHeader(p, h); }
    // Always refuses and leaves both strings as they were, so no unit set gets chosen through
    // these services.
    bool SelectUnitset(const CString&, CString&) override { return false; }
};

CString Wide(const std::filesystem::path& p) { return CString(qel::Utf8ToWide(p.string())); }

// Builds a private data folder named after the process id, so that two runs at once don't share
// files, and points the program's global folders and header services at it. The session is
// declared before the host window and therefore outlives it.
struct BenchContent {
    BenchContent() : session(1000, 760) {
        folder = std::filesystem::temp_directory_path() / ("qel-bench-content-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder / "Maps");
        std::error_code ec;
        // The error code keeps a failed link, for instance one left over under the same name, from
        // throwing.
        std::filesystem::create_directory_symlink(QEL_SOURCE_DIR "/data", folder / "Data", ec);
        qel::SetProgramFolder(Wide(folder));
        qel::SetUserDataFolder(Wide(folder));
        SetMapsAndScenariosFolder(Wide(folder / "Maps") + L"/");
        SetDocumentHeaderServices(&services);
        // The titles and versions differ for each document: number 7 is Map007 with version
        // 20260101-120007 and 2 + 7 % 8 = 9 players. Two documents with the same file name would
        // overwrite each other and leave fewer than the 500 the viewer benchmark checks for.
        for (int i = 0; i < 500; ++i) {
            CHeaderInformationForMap header;
            header.m_strTitle.Format(L"Map%03d", i);
            header.m_strAuthor = L"Smith";
            header.m_strVersion.Format(L"20260101-12%04d", i);
            header.m_iPlayers = 2 + i % 8;
            CByteStream stream;
            header.Write(stream);
            stream.SaveToFile(Wide(folder / "Maps") + L"/" + header.MakeFileName());
        }
        host.CreateEx(0, L"Frame", L"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 1000, 760), nullptr, 0);
    }
    ~BenchContent() {
        host.DestroyWindow();
        // The global pointer refers to a member of this object, so it is cleared before that
        // member goes.
        SetDocumentHeaderServices(nullptr);
        SetMapsAndScenariosFolder(CString());
        std::error_code ec;
        // remove_all deletes the Data link itself and doesn't follow it, so the source tree's data
        // folder stays whole.
        std::filesystem::remove_all(folder, ec);
    }
    std::filesystem::path folder;
    qel::gui::test::Session session;
    BenchHeaderServices services;
    CWnd host;
};

void BM_FillViewerFrom500Documents(benchmark::State& state) {
    BenchContent bench;
    CSMUFileViewer viewer;
    viewer.m_nListMode = kViewerMapsAndScenarios;
    viewer.m_bShowMaps = true;
    viewer.m_bShowScenarios = true;
    viewer.CreateViewer(2, 2, 667, 400, &bench.host);
    for (auto _ : state) {
        viewer.FillList();
        benchmark::DoNotOptimize(viewer.GetRows().size());
    }
    // The same viewer is filled ten times, so this also shows that each fill replaces the rows:
    // added up, they would come to 5000.
    if (viewer.GetRows().size() != 500) state.SkipWithError("not every document was listed");
}
BENCHMARK(BM_FillViewerFrom500Documents)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_DownloadsPageOf10WithPreviews(benchmark::State& state) {
    BenchContent bench;
    const std::string seed = (bench.folder / "seed.sql").string();
    std::string sql;
    std::string thumbnail = "1100050" + std::string(19, 'j') + "ie";
    // Ten rows with their own ids and titles but one shared thumbnail, so each result brings a
    // preview to build.
    for (int i = 0; i < 10; ++i)
        sql += "INSERT INTO shared_files (FileType, FileUID, FileThread, Title, Author, Version, NumberOfPlayers, "
               "Thumbnail, Score, Votes, Popularity) VALUES ('map','U" + std::to_string(i) + "','Map" +
               std::to_string(i) + ".Smith.map','Map" + std::to_string(i) + "','Smith','20260101-120000','4','" +
               thumbnail + "','3.5','4','2.0');\n";
    qel::WriteFileAtomic(Wide(seed), sql);
    qel::test::ChildProcess server({QEL_WEBSERVER, "--port", "0", "--password-iterations", "10", "--seed-sql", seed},
                                   SIGKILL);
    const std::string& line = server.FirstLine();
    CWebServerSettings settings;
    settings.m_strBaseAddress = "http://127.0.0.1:" + line.substr(line.rfind(':') + 1);
    SetWebServerSettings(settings);
    CUpdatesWindow_Downloads tab;
    tab.Create(CRect(0, 0, 980, 740), &bench.host);
    tab.CreateControls();
    for (auto _ : state) {
        // The search is inside the timing, so the figure holds the exchange with the server as
        // well as the ten details pages. The rows are read straight after the call.
        tab.Search();
        for (const auto& row : tab.GetRows()) {
            tab.GetDetails().SetFileHeader(row->m_pHeader, row->m_pMarks);
            tab.GetDetails().BuildPage();
        }
        benchmark::DoNotOptimize(tab.GetRows().size());
    }
    if (tab.GetRows().size() != 10) state.SkipWithError("the page did not hold 10 results");
    // Takes the last row's header out of the details pane before the tab and its rows are
    // destroyed.
    tab.GetDetails().SetFileHeader(nullptr);
    // The settings are global and would otherwise keep the address of a server that ends with this
    // function.
    SetWebServerSettings(CWebServerSettings());
}
BENCHMARK(BM_DownloadsPageOf10WithPreviews)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
