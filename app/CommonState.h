// CCommonState: the game in progress, one for the whole run. It owns the
// settings record, the loaded rules sets, the server world on the hosting
// machine, one player world per local human player, the computer-player
// manager and the name lists; it starts new games, joins games as a client,
// saves and loads games and reads maps and scenarios. Everything reaches it
// through g_pCommonState.
//
// Screens, progress and boxes go through ICommonStateUI (the program's game
// screen and dialogs; tests record the calls). The AI's view of the game
// (IAIGame) is handed in by whoever makes the common state.
//
// Threads: the life-cycle operations run on the user-interface thread; the
// queries are also called from the AI and turn-server threads, and autosaves
// run on the turn-server thread (each world is written under its own lock).
// Clear and ReleaseServer stop the AI thread and join the server thread
// before anything they read is deleted.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "ai/AIServerHost.h"
#include "platform/String.h"

class CAIPlayer;
class CAIPlayerManager;
class CByteStream;
class CHeaderInformationForGame;
class CInstantMessageLine;
class CHeaderInformationForMap;
class CHeaderInformationForScenario;
class CPlayer;
class CServerToPlayerUpdateContent;
class CUnitset;
class CWorldBuildDesc;
class CWorldDesc;
class CWorldDescPlayer;
class CWorldDescServer;
struct CPlayerTargetMatch;

// The screens and boxes the common state drives. Every call comes on the
// user-interface thread except where said.
class ICommonStateUI {
public:
    virtual ~ICommonStateUI() = default;

    // Progress window (nestable; ignored while not shown).
    virtual void BeginProgress(const CString& text) { (void)text; }
    virtual void SetProgressText(const CString& text) { (void)text; }
    virtual void SetProgressPosition(int position) { (void)position; }
    virtual void EndProgress() {}
    // Repaints the current screen at once.
    virtual void RepaintNow() {}

    // A plain message box (errors of saving and loading). A failed autosave
    // reports from the server thread: the program posts the box.
    virtual void ShowMessage(const CString& text) { (void)text; }
    // A warning box with a Close button.
    virtual void ShowWarning(const CString& title, const CString& text) { (void)title; (void)text; }
    // The rules set is missing: asks "Select a new ruleset?" and lets the user
    // choose one; the chosen file name, or empty on Cancel.
    virtual CString ChooseMissingUnitset(const CString& title, const CString& question) {
        (void)title;
        (void)question;
        return CString();
    }

    // Game screen
    virtual bool HasGameScreen() const { return false; }
    // Makes the game screen (when there is none) without showing it yet.
    virtual void CreateGameScreen() {}
    // The player whose world the screen shows (0 the server world); -1 none.
    virtual void SetViewedWorld(int player) { (void)player; }
    virtual int GetViewedPlayer() const { return -1; }
    // Makes the game screen the current screen.
    virtual void SwitchToGameScreen() {}
    virtual void BeginNewTurn() {}
    // While clear, the screen begins each turn waiting.
    virtual void SetGameRunning(bool running) { (void)running; }
    // The game screen and the map drop every world pointer (a load or Clear
    // is about to delete the worlds).
    virtual void DetachWorlds() {}

    // Map editor: when its screen exists it takes the view (four values) a
    // map or scenario was saved with and applies it.
    virtual void ApplyMapEditorView(const float view[4]) { (void)view; }
    // The screen's "AutosaveTwice" preference.
    virtual bool IsAutosaveTwice() const { return false; }
    // The autosave label and its percentage. May be called from the server
    // thread: the program posts them to the user-interface thread.
    virtual void ShowAutosaveLabel(bool show) { (void)show; }
    virtual void SetAutosaveProgress(int percent) { (void)percent; }

    // The turn as the game screen follows it.
    // The shown player's world applied a turn or end-of-game update; without
    // a screen the world only seeks to the turn's start.
    virtual void BeginTurnUpdate(CWorldDescPlayer& world, CServerToPlayerUpdateContent& update);
    virtual void OnPlayerSubmitted(int player, int turn) { (void)player; (void)turn; }
    // The screen's "Autosave" preference.
    virtual bool IsAutosaveOn() const { return false; }
    virtual void RefreshGameScreen() {}
    virtual void RefreshMailAndTradeEntries() {}
    // The server began processing a turn; called on the server's thread.
    virtual void TurnProcessingBegun() {}
    // The server sent a turn's updates; called on the server's thread.
    virtual void ServerTurnBegun() {}
    // The time the screen's replay shows; false when it shows none.
    virtual bool GetReplayTime(float& time) const { (void)time; return false; }
    // A line of the shown player's messages, for the map's message display.
    virtual void ShowMessageLine(const CInstantMessageLine& line) { (void)line; }
    virtual void UpdateSubmittedTurnsDisplay() {}
    // An object's selection changed (the tutorial's steps).
    virtual void OnSelectionChanged(int id, bool selected) { (void)id; (void)selected; }
};

class CCommonState {
public:
    // Both must outlive the common state. The constructor sets g_pCommonState.
    CCommonState(IAIGame& aiGame, ICommonStateUI& ui);
    virtual ~CCommonState();
    CCommonState(const CCommonState&) = delete;
    CCommonState& operator=(const CCommonState&) = delete;

    // Players and counts (of the current settings record)
    CPlayer* GetPlayer(int playerNumber) const;
    CPlayer* GetPlayerByMessageTarget(int targetId) const;
    CPlayer* GetPlayerByMessageTargetName(const CString& name) const;
    int GetNumberOfPlayers() const;
    int GetNumberOfPlayersInGame() const;
    int GetNumberOfHumanPlayers() const;
    int GetNumberOfHumanPlayersInGame() const;
    int GetNumberOfAIPlayersInGame() const;
    int GetNumberOfConnectedPlayers() const;
    bool AreAllPlayersConnected() const;
    bool IsSinglePlayerGame() const;
    bool IsMultiplayerGame() const;
    bool IsMultiplayerHost() const;
    bool IsMultiplayerClient() const;

    // Worlds
    CWorldBuildDesc* GetWorldBuildDesc() const { return m_pWorldBuildDesc.get(); }
    CWorldDescServer* GetServerWorld() const { return m_pServerWorld; }
    // The computer players' view of the game follows the server world.
    virtual void SetServerWorld(CWorldDescServer* server);
    const std::vector<std::unique_ptr<CWorldDescPlayer>>& GetPlayerWorlds() const { return m_PlayerWorlds; }
    CWorldDescPlayer* GetPlayerWorld(int playerNumber) const;
    CWorldDescPlayer* GetLocalPlayerWorld() const;
    CWorldDesc* GetWorldForPlayer(int playerNumber) const;
    CWorldDesc* GetWorldForMessageTarget(int targetId) const;

    // Computer players and the AI thread
    CAIPlayerManager& GetAIPlayerManager() { return m_Host.GetManager(); }
    // The host the server world reports to (holds the AI hand-over flags).
    CAIServerHost& GetServerHost() { return m_Host; }
    void AddAIPlayer(std::unique_ptr<CAIPlayer> player);
    CAIPlayer* GetAIPlayer(int playerNumber);
    void StopAIThread();
    void DeleteAllAIPlayers();

    // Life cycle
    // Takes ownership; the previous record must have been cleared.
    void SetWorldBuildDesc(std::unique_ptr<CWorldBuildDesc> settings);
    void CreateServerWorld(bool startThread);
    void CreatePlayerWorlds();
    void CreateAIPlayers();
    void CreateHostMessageTargets();
    void CreatePBEMMessageTargets(CWorldDescPlayer* world);
    void LoadPlayerFlags();
    // A new game on this machine from a complete settings record; false (with
    // a message, no game left) when its map or scenario cannot be read.
    bool NewGame(std::unique_ptr<CWorldBuildDesc> settings);
    void OpenClientWorld(std::unique_ptr<CWorldBuildDesc> settings);
    // Ends the game: AI thread stopped, server thread joined, then the worlds,
    // rules sets and settings deleted.
    void Clear();
    // Gives up the server side only (the server moves to another machine).
    void ReleaseServer();
    // The other side of that move: the server world the old host sent (its
    // saved form) becomes this machine's and starts with its computer
    // players. False, nothing kept, when a server world is held already, no
    // game exists here or the bytes do not read as a server world.
    bool TakeServerWorld(CByteStream& world);

    // Small operations
    const CString& GetCurrentFilePath() const { return m_strCurrentFilePath; }
    CString GetCurrentFileTitle() const;
    CUnitset* GetUnitset() const { return m_pUnitset; }
    void SetUnitset(CUnitset* unitset);
    void LoadUnitsetImages();
    // Turn processing: 0 none, 1 while a turn is processed, 2 once it is done.
    int GetTurnProcessing() const { return m_nTurnProcessing; }
    void SetTurnProcessing(int state) { m_nTurnProcessing = state; }

    // Rules sets
    CUnitset* SelectUnitset(const CString& name, const CString& fileUID, bool ask);
    CUnitset* LoadUnitset(const CString& fileName, const CString& fileUID);
    const std::vector<std::unique_ptr<CUnitset>>& GetLoadedUnitsets() const { return m_Unitsets; }

    // Name lists
    void LoadPlayerNames();
    void LoadFlagNames();
    // The same from texts (the files' contents after the byte-order mark).
    void ReadPlayerNames(const CString& text);
    void ReadFlagNames(const CString& text);
    CString GetRandomPlayerName(const CString& flagFile, const std::vector<CString>& usedNames) const;
    CString GetFlagDisplayName(const CString& flag) const;

    // Saved games (in the SavedGames folder; names are bare file names)
    // False when the save failed (the previous file is kept). A scenario
    // game's autosave under kAutosaveName goes to kScenarioAutosaveName.
    // An autosave is written by a worker once the game is in memory (true
    // then means it was handed over; a failed write shows its message).
    bool SaveGame(const CString& saveName, bool autosave);
    // Returns once no save is being written (before a save file is read or
    // replaced, or the worlds it may still be writing change).
    static void WaitForSaveWrites();
    // The program's autosaves write the server world on the save's thread
    // too, while the interface thread goes on (the screen keeps drawing);
    // elsewhere (tests, headless games) it is written before SaveGame returns.
    static void SetSerializesAutosavesBeside(bool beside) { s_bSerializesAutosavesBeside = beside; }
    // A run pinned to a seed (QEL_SEED) plays every turn of its games from
    // it, so a seed gives the same game each run; -1 (the default) draws each
    // turn's seed from the clock.
    static void SetFixedTurnSeed(int seed) { s_iFixedTurnSeed = seed; }
    static int GetFixedTurnSeed() { return s_iFixedTurnSeed; }
    // The multiplayer save under the game's title (see MakeMultiplayerSaveGameName);
    // a title that makes no bare file name is refused with a message and
    // nothing is written.
    bool SaveMultiplayerGame(const CString& title, int localPlayer, bool host, bool playByEmail);
    bool LoadGame(const CString& saveName, bool startServer, const CWorldBuildDesc* setup);
    // The save name without ".game"; false when nothing was loaded.
    bool LoadGame_Client(const CString& saveName, const std::vector<CPlayerTargetMatch>* connections);
    bool ReadGameFileHeader(const CString& path, CHeaderInformationForGame& header);
    bool ReadHostGameHeader(const CString& path, CHeaderInformationForGame* header, CWorldBuildDesc* settings);

    // Maps and scenarios (into the server world)
    bool LoadMap(const CString& path, CWorldBuildDesc* settings);
    bool LoadScenario(const CString& path, const CString& unitsetName, const CString& unitsetFileUID,
                      CWorldBuildDesc* settings);
    bool ReadMapHeader(const CString& path, CHeaderInformationForMap* header, CWorldBuildDesc* settings);
    bool ReadScenarioHeader(const CString& path, CHeaderInformationForScenario* header, CWorldBuildDesc* settings);

    ICommonStateUI& GetUI() { return m_UI; }

private:
    static inline int s_iFixedTurnSeed = -1;
    static inline bool s_bSerializesAutosavesBeside = false;
    // The server world's part of a save (a flag, then the world).
    void WriteServerWorld(CByteStream& stream);
    // The checksum written into its place, and the sizes noted for the next save.
    static void FinishSaveBytes(CByteStream& stream, int checksumAt, int contentStart);
    // The host the server world and the AI thread report to.
    class CHost : public CAIServerHost {
    public:
        CHost(IAIGame& game, CCommonState& state) : CAIServerHost(game), m_State(state) {}
        void SetTurnProcessing(int state) override {
            m_State.SetTurnProcessing(state);
            CAIServerHost::SetTurnProcessing(state);
        }
        bool IsMultiplayerHost() const override { return m_State.IsMultiplayerHost(); }
        bool SaveGame(const CString& name) override { return m_State.SaveGame(name, true); }
        void TurnProcessingBegun() override { m_State.GetUI().TurnProcessingBegun(); }
        void BeginNewTurn() override { m_State.GetUI().ServerTurnBegun(); }

    private:
        CCommonState& m_State;
    };

    // A load that cannot go on: no game left, the progress ended, the message shown.
    bool FailLoad();
    // Joins and deletes the server world.
    void DeleteServerWorld();
    bool IsHuman(int playerNumber) const;
    CWorldDescPlayer* FirstHumanPlayerWorld() const;
    // Clears the identity of Human and AI targets of no player, then drops
    // every Server and AI target.
    void ResetGameTargets();

    ICommonStateUI& m_UI;
    CString m_strCurrentFilePath;
    std::unique_ptr<CWorldBuildDesc> m_pWorldBuildDesc;
    CUnitset* m_pUnitset = nullptr;
    std::vector<std::unique_ptr<CUnitset>> m_Unitsets;
    // Read by the turn server, the computer players and the network while the
    // user-interface thread sets it.
    class CServerWorldPointer {
    public:
        CServerWorldPointer& operator=(CWorldDescServer* server) {
            m_pServer.store(server);
            return *this;
        }
        operator CWorldDescServer*() const { return m_pServer.load(); }
        CWorldDescServer* operator->() const { return m_pServer.load(); }

    private:
        std::atomic<CWorldDescServer*> m_pServer{nullptr};
    };
    CServerWorldPointer m_pServerWorld;
    std::vector<std::unique_ptr<CWorldDescPlayer>> m_PlayerWorlds;
    std::vector<std::pair<CString, CString>> m_PlayerNamePairs;  // (flag, name)
    std::vector<CString> m_PlayerNames;
    std::vector<std::pair<CString, CString>> m_FlagNames;  // (flag, display name)
    std::atomic<int> m_nTurnProcessing{0};
    CHost m_Host;
};

// Start-up: removes what writes through a temporary file left in the folder
// ("<name>.tmp<pid>_<n>") when the process that wrote it is gone, as after a
// crash; a running program's are kept. Returns how many went.
int RemoveStaleTemporaryFiles(const CString& folder);
// The same for the saved-games folder and the per-user folder.
int RemoveStaleTemporaryFiles();

extern CCommonState* g_pCommonState;
// The player's own game's autosave, and a scenario's (the tutorial's) beside it.
inline constexpr const wchar_t* kAutosaveName = L"Autosave.game";
inline constexpr const wchar_t* kScenarioAutosaveName = L"Autosave-Scenario.game";
// Whole MiB of the last game file written or loaded.
extern std::atomic<int> g_nLastSaveGameSizeMB;
