// A common state on a scratch per-user folder holding the default rules set,
// with a recording screen, the program's seams installed and a message-target
// directory whose own target is the local person.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ai/AIPlayerFakes.h"
#include "ai/ServerAIGame.h"
#include "app/CommonState.h"
#include "app/CommonStateServices.h"
#include "core/ByteStream.h"
#include "core/DocumentFolders.h"
#include "net/MessageTarget.h"
#include "platform/Paths.h"
#include "platform/Random.h"
#include "platform/TextCodec.h"
#include "server/ServerToPlayerUpdate.h"
#include "server/WorldDescServer.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDesc.h"
#include "world/WorldDescPlayer.h"

namespace qel::test {

inline std::string Narrow(const CString& s) { return qel::WideToUtf8(s); }

// Records what the common state asks of the screens.
class RecordingUI : public ICommonStateUI {
public:
    void BeginProgress(const CString& text) override {
        Add("BeginProgress " + Narrow(text));
        DrawFrame();
    }
    void SetProgressText(const CString& text) override { Add("ProgressText " + Narrow(text)); }
    void SetProgressPosition(int position) override {
        Add("Progress " + std::to_string(position));
        DrawFrame();
    }
    void EndProgress() override {
        Add("EndProgress");
        DrawFrame();
    }
    void ShowMessage(const CString& text) override { Add("Message " + Narrow(text)); }
    void ShowWarning(const CString& title, const CString& text) override {
        Add("Warning " + Narrow(title) + ": " + Narrow(text));
    }
    CString ChooseMissingUnitset(const CString& title, const CString& question) override {
        Add("Ask " + Narrow(title) + ": " + Narrow(question));
        return chosenUnitset;
    }
    bool HasGameScreen() const override { return screen; }
    void CreateGameScreen() override {
        screen = true;
        viewed = -1;
    }
    void SetViewedWorld(int player) override {
        viewed = player;
        shown = g_pCommonState ? g_pCommonState->GetWorldForPlayer(player) : nullptr;
        Add("View " + std::to_string(player));
    }
    int GetViewedPlayer() const override { return viewed; }
    void SwitchToGameScreen() override { Add("SwitchToGameScreen"); }
    void BeginNewTurn() override { Add("BeginNewTurn"); }
    void DetachWorlds() override {
        Add("DetachWorlds");
        shown = nullptr;
    }
    void ApplyMapEditorView(const float view[4]) override {
        Add("EditorView " + std::to_string(view[0]) + " " + std::to_string(view[1]) + " " + std::to_string(view[2]) +
            " " + std::to_string(view[3]));
    }
    bool IsAutosaveTwice() const override { return autosaveTwice; }
    // The turn's calls go on to a real screen when one is set.
    void BeginTurnUpdate(CWorldDescPlayer& world, CServerToPlayerUpdateContent& update) override {
        if (turnScreens) turnScreens->BeginTurnUpdate(world, update);
        else ICommonStateUI::BeginTurnUpdate(world, update);
    }
    void OnPlayerSubmitted(int player, int turn) override {
        if (turnScreens) turnScreens->OnPlayerSubmitted(player, turn);
    }
    void TurnProcessingBegun() override {
        if (turnScreens) turnScreens->TurnProcessingBegun();
    }
    void ServerTurnBegun() override {
        if (turnScreens) turnScreens->ServerTurnBegun();
    }

    void Add(const std::string& call) {
        calls.push_back(call);
        if (onCall) onCall(call);
    }
    bool Has(const std::string& call) const {
        for (const auto& c : calls)
            if (c == call) return true;
        return false;
    }
    std::vector<int> Positions() const {
        std::vector<int> out;
        for (const auto& c : calls)
            if (c.rfind("Progress ", 0) == 0) out.push_back(std::stoi(c.substr(9)));
        return out;
    }

    // With drawFrames the screen reads the world it shows whenever the
    // progress window repaints, as the map does while a load runs.
    void DrawFrame() {
        if (!drawFrames || !shown) return;
        std::lock_guard<qel::RecursiveMutex> lock(shown->GetMutex());
        framedObjects += static_cast<int>(shown->GetAllObjects().size());
        ++frames;
    }

    std::vector<std::string> calls;
    std::function<void(const std::string&)> onCall;  // sees each call as it is made
    ICommonStateUI* turnScreens = nullptr;  // not owned
    CWorldDesc* shown = nullptr;  // the world the screen holds
    bool drawFrames = false;
    int frames = 0;
    int framedObjects = 0;
    bool screen = false;
    int viewed = -1;
    bool autosaveTwice = false;
    CString chosenUnitset;
};

// Objects of a kind; with an owner, only that player's.
inline int CountKind(const CWorldDesc& world, int kind, int owner = -1) {
    int n = 0;
    for (IWorldPoi* poi : world.GetAllObjects())
        n += poi->GetKind() == kind && (owner < 0 || poi->GetOwner() == owner);
    return n;
}

// The server's last update for the player, through the byte form it travels
// in, applied to his world; then the world goes to the turn's start, as the
// game screen does when it begins the turn.
inline void DeliverLastUpdate(CWorldDescServer& server, CWorldDescPlayer& world) {
    CByteStream wire;
    {
        std::lock_guard<qel::RecursiveMutex> lock(server.GetMutex());
        const CServerToPlayerUpdate* update = server.FindLastUpdate(world.GetOwnPlayer());
        ASSERT_NE(update, nullptr);
        update->Write(wire);
    }
    wire.SetPosition(0);
    CServerToPlayerUpdate received;
    ASSERT_TRUE(received.Read(wire));
    world.ServerToPlayerUpdate(received);
    world.SeekToTurnStart();
}

// The repository's data folder, found above the suite's fixtures folder
// (suites sit at different depths under tests/).
inline std::filesystem::path RepositoryData() {
    std::filesystem::path p(QEL_TEST_FIXTURES);
    while (p.has_parent_path() && p != p.parent_path()) {
        p = p.parent_path();
        if (std::filesystem::exists(p / "data" / "Unitsets")) return p / "data";
    }
    return {};
}

class CommonStateKit {
public:
    static constexpr const wchar_t* kDefaultUnitset = L"Official 1900-2030.Pellwick.unitset";

    // With realComputers the computer players are the program's own, over
    // the server world (their pauses skipped), so their orders reach the
    // turn server and a whole turn runs; otherwise they talk to a fake game.
    explicit CommonStateKit(bool realComputers = false)
        : ai(10),
          computers(realComputers ? std::make_unique<CServerAIGame>() : nullptr),
          state(computers ? static_cast<IAIGame&>(*computers) : ai, ui) {
        if (computers) computers->GetPacing().SetNoSleeps(true);
        folder = std::filesystem::temp_directory_path() /
                 ("qel-common-" + std::to_string(::getpid()) + "-" + std::to_string(++Counter()));
        // A folder of an earlier process with the same id that ended without
        // its clean-up is stale: a running one never shares this process's id.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder / "Unitsets");
        std::filesystem::create_directories(folder / "SavedGames");
        std::filesystem::create_directories(folder / "MapsAndScenarios");
        const std::filesystem::path source = RepositoryData();
        std::filesystem::copy_file(source / "Unitsets" / "Official 1900-2030.Pellwick.unitset",
                                   folder / "Unitsets" / "Official 1900-2030.Pellwick.unitset");
        qel::SetDataFolder(CString(qel::Utf8ToWide(source.string())));
        qel::SetUserDataFolder(CString(qel::Utf8ToWide(folder.string())));
        SetUnitsetsFolder(Folder("Unitsets"));
        SetSavedGamesFolder(Folder("SavedGames"));
        SetMapsAndScenariosFolder(Folder("MapsAndScenarios"));
        m_pPreviousTargets = GetMessageTargetManager();
        SetMessageTargetManager(&targets);
        targets.SetLocalName(L"Me");
        services.Install();
    }
    ~CommonStateKit() {
        state.Clear();
        services.Uninstall();
        SetMessageTargetManager(m_pPreviousTargets);
        SetUnitsetsFolder(CString());
        SetSavedGamesFolder(CString());
        SetMapsAndScenariosFolder(CString());
        qel::SetUserDataFolder(CString());
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

    CString Folder(const char* name) const {
        return CString(qel::Utf8ToWide((folder / name).string() + "/"));
    }
    std::filesystem::path Path(const char* sub, const std::string& name) const { return folder / sub / name; }

    // Players 1..kinds.size(); the first local person takes the own target.
    std::unique_ptr<CWorldBuildDesc> Settings(const std::vector<int>& kinds, int widthUnits = 400) {
        auto settings = std::make_unique<CWorldBuildDesc>();
        settings->SetWorldSize(widthUnits, widthUnits);
        settings->m_strUnitsetFileName = kDefaultUnitset;
        settings->m_iLandForm = 2;
        int number = 0;
        for (int kind : kinds) {
            auto player = std::make_unique<CPlayer>();
            player->m_iNumber = ++number;
            player->m_iKind = kind;
            player->m_strName.Format(L"Name %d", number);
            if (kind == enumLocalPlayer) {
                if (number == 1) {
                    player->m_iMessageTargetId = targets.GetOwnId();
                } else {
                    auto target = std::make_shared<CMessageTarget_NetworkPeer>(L"Second", 3, 1);
                    targets.AddMessageTarget(target);
                    player->m_iMessageTargetId = target->GetId();
                }
            }
            settings->AddPlayer(std::move(player));
        }
        settings->m_iPlayerCount = number;
        return settings;
    }

    bool NewGame(std::unique_ptr<CWorldBuildDesc> settings, unsigned seed = 7) {
        qel::SRand(seed);
        return state.NewGame(std::move(settings));
    }

    // A player's kind changed in a running game, which no screen does. The
    // turn server's thread reads the kinds without a lock, so it is stopped
    // (for good) before the write.
    void ChangePlayerKind(int number, int kind) {
        if (CWorldDescServer* server = state.GetServerWorld()) server->StopThread();
        CPlayer* player = state.GetWorldBuildDesc() ? state.GetWorldBuildDesc()->FindPlayer(number) : nullptr;
        ASSERT_NE(player, nullptr);
        player->m_iKind = kind;
    }

    FakeAIGame ai;
    std::unique_ptr<CServerAIGame> computers;  // the real computer players' game, when asked for
    RecordingUI ui;
    CMessageTargetManager targets;
    CCommonStateServices services;
    CCommonState state;
    std::filesystem::path folder;

private:
    static int& Counter() {
        static int n = 0;
        return n;
    }
    CMessageTargetManager* m_pPreviousTargets = nullptr;
};

}  // namespace qel::test
