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

class CServerAIGame;

namespace qel::test {

inline std::string Narrow(const CString& s) { return qel::WideToUtf8(s); }

// Records what the common state asks of the screens.
class RecordingUI : public ICommonStateUI {
public:
    void BeginProgress(const CString& text) override;
    void SetProgressText(const CString& text) override;
    void SetProgressPosition(int position) override;
    void EndProgress() override;
    void ShowMessage(const CString& text) override;
    void ShowWarning(const CString& title, const CString& text) override;
    CString ChooseMissingUnitset(const CString& title, const CString& question) override;
    bool HasGameScreen() const override;
    void CreateGameScreen() override;
    void SetViewedWorld(int player) override;
    int GetViewedPlayer() const override;
    void SwitchToGameScreen() override;
    void BeginNewTurn() override;
    void DetachWorlds() override;
    void ApplyMapEditorView(const float view[4]) override;
    bool IsAutosaveTwice() const override;
    // The turn's calls go on to a real screen when one is set.
    void BeginTurnUpdate(CWorldDescPlayer& world, CServerToPlayerUpdateContent& update) override;
    void OnPlayerSubmitted(int player, int turn) override;
    void TurnProcessingBegun() override;
    void ServerTurnBegun() override;

    void Add(const std::string& call);
    bool Has(const std::string& call) const;
    std::vector<int> Positions() const;

    // With drawFrames the screen reads the world it shows whenever the
    // progress window repaints, as the map does while a load runs.
    void DrawFrame();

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
int CountKind(const CWorldDesc& world, int kind, int owner = -1);

// The server's last update for the player, through the byte form it travels
// in, applied to his world; then the world goes to the turn's start, as the
// game screen does when it begins the turn.
void DeliverLastUpdate(CWorldDescServer& server, CWorldDescPlayer& world);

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
    explicit CommonStateKit(bool realComputers = false);
    ~CommonStateKit();

    CString Folder(const char* name) const;
    std::filesystem::path Path(const char* sub, const std::string& name) const { return folder / sub / name; }

    // Players 1..kinds.size(); the first local person takes the own target.
    std::unique_ptr<CWorldBuildDesc> Settings(const std::vector<int>& kinds, int widthUnits = 400);

    bool NewGame(std::unique_ptr<CWorldBuildDesc> settings, unsigned seed = 7);

    // A player's kind changed in a running game, which no screen does. The
    // turn server's thread reads the kinds without a lock, so it is stopped
    // (for good) before the write.
    void ChangePlayerKind(int number, int kind);

    FakeAIGame ai;
    std::unique_ptr<CServerAIGame> computers;  // the real computer players' game, when asked for
    RecordingUI ui;
    CMessageTargetManager targets;
    CCommonStateServices services;
    CCommonState state;
    std::filesystem::path folder;

private:
    CMessageTargetManager* m_pPreviousTargets = nullptr;
};

}  // namespace qel::test
