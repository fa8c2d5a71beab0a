// What the content browser's tests share: document folders of their own, a
// header-only document reader, small documents written as the game writes
// their headers, and the web-server stand-in with a catalogue, accounts and a
// request log.
#pragma once

#include <csignal>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/BCString.h"
#include "core/ByteStream.h"
#include "core/DocumentFolders.h"
#include "core/DocumentHeaderServices.h"
#include "core/FileCatalog.h"
#include "core/HeaderInformationForGame.h"
#include "core/HeaderInformationForMap.h"
#include "core/HeaderInformationForScenario.h"
#include "core/WorldFileFrame.h"
#include "net/PBEMGameHost.h"
#include "platform/File.h"
#include "platform/TextCodec.h"
#include "support/ChildProcess.h"
#include "support/TestSupport.h"
#include "tests/toolkit/DialogTestSupport.h"

namespace qel::gui::test {

// Documents of these tests hold their header alone.
class ContentHeaderServices : public IDocumentHeaderServices {
public:
    template <class H>
    static bool ReadHeader(const CString& path, H& header) {
        CByteStream stream;
        return stream.LoadFromFile(path) && header.Read(stream) && !stream.HasOverrun();
    }
    bool ReadGameFileHeader(const CString& path, CHeaderInformationForGame& header) override {
        return ReadHeader(path, header);
    }
    bool ReadMapHeader(const CString& path, CHeaderInformationForMap& header) override {
        return ReadFramedHeader(path, header);
    }
    bool ReadScenarioHeader(const CString& path, CHeaderInformationForScenario& header) override {
        return ReadFramedHeader(path, header);
    }
    static bool ReadFramedHeader(const CString& path, CHeaderInformationWithMap& header) {
        CByteStream stream;
        return stream.LoadFromFile(path, kWorldFileHeaderLimit) && ReadWorldFileHeader(stream, header);
    }
    bool SelectUnitset(const CString&, CString&) override { return false; }
};

// The bytes of a map or scenario document: its frame, as the editor writes
// it, and its header.
inline std::string WorldDocumentBytes(CHeaderInformationWithMap& header) {
    const bool scenario = header.GetKind() == kHeaderKindScenario;
    CByteStream stream;
    stream.WriteInt32(scenario ? kScenarioFileMagic : kMapFileMagic);
    stream.WriteInt32(scenario ? kMaxScenarioFileVersion : kMaxMapFileVersion);
    stream.WriteAnsiString(L"1.0.1");
    stream.WriteStringA(CBCString::GetFixedChecksumText(std::string()));
    header.Write(stream);
    return std::string(reinterpret_cast<const char*>(stream.GetData()), static_cast<size_t>(stream.GetLength()));
}

inline void SaveWorldDocument(CHeaderInformationWithMap& header, const CString& path) {
    qel::WriteFileAtomic(path, WorldDocumentBytes(header));
}

// The bytes of a map document of width x height cells whose preview is a
// quarter of its size, sea ("1") with one land row ("2").
inline std::string MapDocumentBytes(const wchar_t* title, const wchar_t* author, const wchar_t* version, int players,
                                    int width = 40, int height = 30) {
    CHeaderInformationForMap header;
    header.m_strTitle = title;
    header.m_strAuthor = author;
    header.m_strVersion = version;
    header.m_iPlayers = players;
    header.m_iWidth = width;
    header.m_iHeight = height;
    const int w = width / 4, h = height / 4;
    std::string cells(static_cast<size_t>(w * h), '1');
    if (h > 1) cells.replace(static_cast<size_t>(w * (h / 2)), static_cast<size_t>(w), static_cast<size_t>(w), '2');
    header.SetMapPreview(w, h, cells);
    return WorldDocumentBytes(header);
}

inline std::string Narrow(const CString& s) { return qel::WideToUtf8(s.Str()); }

// One row of the stand-in's catalogue.
struct CatalogueRow {
    std::string type, uid, title, author, version, players = "", score = "0", votes = "0", popularity = "0", size = "";
    std::string thumbnail = "";
};

inline std::string CatalogueSql(const std::vector<CatalogueRow>& rows) {
    std::string sql;
    auto q = [](const std::string& s) { return s.empty() ? std::string("NULL") : "'" + s + "'"; };
    for (const auto& r : rows)
        sql += "INSERT INTO shared_files (FileType, FileUID, FileThread, Title, Author, Version, NumberOfPlayers, Score,"
               " Votes, Popularity, DownloadSize, Thumbnail, OriginalUploadDate) VALUES (" +
               q(r.type) + "," + q(r.uid) + "," + q(r.title + "." + r.author + "." + r.type) + "," + q(r.title) + "," +
               q(r.author) + "," + q(r.version) + "," + q(r.players) + "," + q(r.score) + "," + q(r.votes) + "," +
               q(r.popularity) + "," + q(r.size) + "," + q(r.thumbnail) + ",'2026-12-01 10:00');\n";
    return sql;
}

// The stand-in on a free loopback port with a catalogue, accounts
// ("name:password" lines), downloadable documents and a request log.
class ContentServer {
public:
    ContentServer(const std::vector<CatalogueRow>& rows, const std::vector<std::string>& extraArgs = {},
                  const std::string& accounts = "alice:secret1\n") {
        WriteText(m_dir.File(L"seed.sql"), CatalogueSql(rows));
        WriteText(m_dir.File(L"accounts.txt"), accounts);
        qel::CreateFolder(Documents());
        std::vector<std::string> args = {QEL_WEBSERVER,    "--port",      "0",
                                         "--password-iterations", "10", "--seed-sql",
                                         Narrow(m_dir.File(L"seed.sql")), "--account-file",
                                         Narrow(m_dir.File(L"accounts.txt")), "--documents",
                                         Narrow(Documents()), "--request-log", Narrow(m_dir.File(L"log.txt"))};
        args.insert(args.end(), extraArgs.begin(), extraArgs.end());
        m_process = std::make_unique<qel::test::ChildProcess>(args, SIGKILL);
        const std::string& line = m_process->FirstLine();
        const size_t colon = line.rfind(':');
        if (line.rfind("Listening on ", 0) == 0 && colon != std::string::npos) m_port = std::stoi(line.substr(colon + 1));
        CWebServerSettings settings;
        settings.m_strBaseAddress = "http://127.0.0.1:" + std::to_string(m_port);
        SetWebServerSettings(settings);
    }
    ~ContentServer() { SetWebServerSettings(CWebServerSettings()); }

    bool IsRunning() const { return m_port > 0; }
    CString Documents() const { return m_dir.File(L"docs"); }
    void AddDocument(const std::string& name, const std::string& bytes) {
        WriteText(Documents() + L"/" + CString(qel::Utf8ToWide(name)), bytes);
    }
    // Each logged request of the page: its fields "name=value" in the order sent.
    std::vector<std::vector<std::string>> Requests(const std::string& page) const {
        std::vector<std::vector<std::string>> out;
        std::ifstream in(Narrow(m_dir.File(L"log.txt")));
        for (std::string line; std::getline(in, line);) {
            std::vector<std::string> parts;
            std::stringstream s(line);
            for (std::string part; std::getline(s, part, '\t');) parts.push_back(part);
            if (parts.size() < 2 || parts[1].find(page) == std::string::npos) continue;
            out.emplace_back(parts.begin() + 2, parts.end());
        }
        return out;
    }
    static std::vector<std::string> Names(const std::vector<std::string>& fields) {
        std::vector<std::string> names;
        for (const auto& f : fields) names.push_back(f.substr(0, f.find('=')));
        return names;
    }

private:
    static void WriteText(const CString& path, const std::string& text) { qel::WriteFileAtomic(path, text); }

    qel::test::TempDir m_dir;
    std::unique_ptr<qel::test::ChildProcess> m_process;
    int m_port = 0;
};

// Document folders of the test's own, read through the header-only reader.
class ContentTest : public DialogTest {
protected:
    ContentTest() {
        m_screenWidth = 900;
        m_screenHeight = 700;
    }
    void SetUp() override {
        // The stand-ins are killed with their connections open: a late write
        // to one must fail, not end the test program.
        std::signal(SIGPIPE, SIG_IGN);
        DialogTest::SetUp();
        qel::CreateFolder(m_folders.File(L"Maps"));
        qel::CreateFolder(m_folders.File(L"Rules"));
        qel::CreateFolder(m_folders.File(L"Saves"));
        SetMapsAndScenariosFolder(m_folders.File(L"Maps") + L"/");
        SetUnitsetsFolder(m_folders.File(L"Rules") + L"/");
        SetSavedGamesFolder(m_folders.File(L"Saves") + L"/");
        SetDocumentHeaderServices(&m_services);
        RebuildLocalFiles();
    }
    void TearDown() override {
        SetDocumentHeaderServices(nullptr);
        SetMapsAndScenariosFolder(CString());
        SetUnitsetsFolder(CString());
        SetSavedGamesFolder(CString());
        DialogTest::TearDown();
    }
    CString MapsFolder() const { return m_folders.File(L"Maps") + L"/"; }
    void WriteLocalMap(const wchar_t* title, const wchar_t* author, const wchar_t* version, int players = 2) {
        const std::string bytes = MapDocumentBytes(title, author, version, players);
        CString name = version;
        name.Replace(L".", L"_");  // a version text with dots would split the file name
        qel::WriteFileAtomic(MapsFolder() + title + L"." + author + L"." + name + L".map", bytes);
    }

    qel::test::TempDir m_folders;
    ContentHeaderServices m_services;
};

}  // namespace qel::gui::test
