// CWorldDescServer: the one true world of a hosted game. It holds a proxy per
// player (what that player owns, knows and has ordered), the queues of the
// players' orders, the end-of-game state and the territory maps, and runs the
// turns on its own thread: it takes the players' updates, decides when a turn
// is due (everyone submitted, a forced turn, an overdue turn timer), applies
// the orders, simulates the turn in 100 tics and hands the results on.
//
// Locks: the world mutex first (held for a whole turn, from applying the
// orders to the end-of-turn save), then the objects' own; the national-borders
// mutex and the incoming queue's mutex are innermost.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/BoolMap.h"
#include "core/ByteMap.h"
#include "core/IntList.h"
#include "server/PlayerInteraction.h"
#include "world/EndGameState.h"
#include "world/PoiBucketGrid.h"
#include "world/WorldDesc.h"
#include "world/WorldDescPlayerProxy.h"

class CByteStream;
class CInternalMail;
class CPlayer;
class CReinforcementUnit;  // objects/PoiPD.h
class CPlayerTechnologyObjectList;
class CPlayerToServerUpdate;
class CServerToPlayerUpdate;
class CSmallGameReplayItemList;
class CTradeAgreement;
class CTurnSteps;
class IServerClock;
class IServerHost;

// A trade agreement as the turn server runs it (the agreement records
// implement it beside ITradeAgreement).
class IServerTradeAgreement {
public:
    virtual ~IServerTradeAgreement() = default;
    virtual int GetState() const = 0;
    virtual void SetState(int state) = 0;
    // Both sides can still pay their ongoing amounts for dt.
    virtual bool CanBeFulfilled(CWorldDesc& world, float dt) const = 0;
    // Side 0 (party A) or 1 (party B): its ongoing amount per turn of "Money",
    // "Iron", "Oil" or "Food".
    virtual int GetOngoingAmount(int side, const CString& good) const = 0;
};

// A scenario's area that a player starts with as discovered.
struct CPlayerDiscoveredMap {
    int m_iPlayer = 0;
    CBoolMap m_Map;  // world units
};

// A scenario's technology granted at the start.
struct CPlayerTech {
    int m_iPlayer = 0;
    CString m_strName;
};


// The territory of one turn: owner and strength per 8 x 8-unit cell.
struct CTerritoryMap {
    int m_iTurn = -1;
    CByteMap m_Owner;     // player number, 0 none
    CByteMap m_Strength;  // 1..127
};

class CWorldDescServer : public CWorldDesc {
public:
    // The territory's region at a cell (id and type; -1 outside the map).
    struct CTerritoryCellRegion {
        int id = -1;
        int type = -1;
    };
    static constexpr int kPollMs = 200;
    static constexpr int kTicCount = 100;

    // The host and clock must outlive the server; null keeps the quiet host
    // and the real clock.
    CWorldDescServer(const CWorldBuildDesc* settings, IServerHost* host = nullptr, IServerClock* clock = nullptr);
    ~CWorldDescServer() override;

    bool IsServerWorld() const override { return true; }
    bool IsReplaying() const { return m_bReplayMode; }
    const wchar_t* GetClassName() const override { return L"CWorldDescServer"; }
    IServerHost& GetHost() const { return *m_pHost; }
    // Steps of the turn whose object operations live in later layers.
    void SetTurnSteps(CTurnSteps* steps);
    CTurnSteps& GetTurnSteps() const { return *m_pSteps; }

    // Lifetime. The owner calls Release instead of deleting a server whose
    // thread may run: it stops and joins the thread, then frees the server.
    void RequestStop() { m_bStopRequested = true; }
    // Asks the thread to stop and waits for it (from any other thread).
    void StopThread();
    static void Release(CWorldDescServer* server);
    void StartThread();
    void ThreadLoop();
    // One cycle of the loop (accept, decide, timer), without the pause.
    void RunCycle();
    // Every player still in has submitted the turn, judged under the world
    // lock; false while another thread holds the world past one poll.
    bool IsEveryoneInReady();
    bool IsThreadRunning() const { return m_bThreadRunning; }

    // Lookups
    CWorldDescPlayerProxy* GetPlayerProxy(int player) const;
    CWorldDescPlayerProxy* FindProxyByMessageTarget(int target) const;
    CPlayerDiscoveredMap* GetPlayerDiscoveredMap(int player) const;
    bool HasPlayerTech(int player, const CString& name) const;
    void QueryObjectsInRange(float x, float y, float radius, std::vector<IPoiBucketObject*>& out) const;
    CPoiBucketGrid& GetSpatialIndex() { return m_SpatialIndex; }
    const std::vector<std::unique_ptr<CWorldDescPlayerProxy>>& GetPlayerProxies() const { return m_PlayerProxies; }
    // Settings' player with that message target, or null.
    CPlayer* GetPlayerByMessageTarget(int target) const;
    int GetPlayerCount() const;
    bool IsPlayByEmailGame() const;

    // Set-up
    void CreatePlayerProxies();
    void AddPlayerTech(int player, const CString& name);
    void RemovePlayerTech(int player, const CString& name);
    void ApplyScenarioTechnologies();
    void GrantTechnology(int player, const CString& name);
    void GrantTechnologyToUnitsubset(const CString& unitsubset, const CString& name);
    bool PlayerHasTechnology(int player, const CString& name) const;
    // With a starting cost limit in the settings, every technology of the tree
    // that costs less, prerequisites included, goes to each player allowed
    // all its prerequisites (null rules: the running game's).
    void GrantStartingTechnologies(const IResearchRules* rules = nullptr);
    void SetDiscoveredMapCount(int count);
    void ResizeDiscoveredMaps(int width, int height);
    void ApplyDiscoveredMaps();
    void AddReinforcementUnit(std::unique_ptr<CReinforcementUnit> record);
    void RemoveReinforcementUnit(const CReinforcementUnit* record);
    const std::vector<std::unique_ptr<CReinforcementUnit>>& GetReinforcementUnits() const {
        return m_ReinforcementUnits;
    }

    // Per turn
    void RecordFirstCombatTime(int player, float time);
    void ClearFirstCombatTimes();
    const std::vector<float>& GetFirstCombatTimes() const { return m_FirstCombatTimes; }
    void ReleaseAIThread();
    // Sets the computer players' hold and wakes the threads polling for it
    // (the AI thread rests at once; a save waiting for it goes on).
    void SetAIHold(bool hold);
    void InvalidateAICommonData();
    bool IsGameOver() const override { return m_bGameOver; }
    void SetGameOver(const CEndGameState& state);
    CEndGameState& GetEndGameState() { return m_EndGameState; }

    // Overrides of the world
    void SetViewPlayer(int player) override { m_nViewingPlayer = player; }
    int GetViewPlayer() const override { return m_nViewingPlayer; }
    // With a viewing player, only what that player received is replayed.
    void AdvanceTime(bool reset, float time) override;
    double GetLastReplaySeconds() const { return m_dReplaySeconds; }
    // Decides, once, who sees each animation started in the last 0.1 of
    // game time: the owners of the listed objects that see its place.
    void CalculateWhoCanSeeAnimations(const std::vector<IWorldPoi*>& list);
    void RemovePoi(int id);
    bool IsSightSharedWith(int owner, int viewer) const;
    CNationalResources* GetNationalData(int player) const;
    bool GetActiveResearchLevel(int player, int& level) const override;

    // Players' updates (the message thread queues, the server thread drains)
    void IncomingPlayerUpdate(std::unique_ptr<CPlayerToServerUpdate> update);
    void AcceptPlayerUpdate(std::unique_ptr<CPlayerToServerUpdate> update);
    void ApplyAcceptedPlayerUpdates();
    // Applies one update's orders; the update's field orders go to the proxy.
    void ApplyPlayerToServerUpdate(CPlayerToServerUpdate& update);
    bool HaveAllPlayersSubmitted() const;
    bool HaveAllAIPlayersSubmitted() const;
    bool HaveAllHumanPlayersSubmitted(int turn) const;
    void GetPlayersNotSubmitted(CIntList& out) const;
    void WithdrawSubmission(int player, int turn);
    int GetIncomingCount();
    int GetAcceptedCount() const { return static_cast<int>(m_AcceptedUpdates.size()); }

    // Turn timer
    void ResetTurnTimer();
    void SetTurnTimerPaused(bool paused);
    bool IsTurnTimerPaused() const { return m_bTurnTimerPaused; }
    // Whole seconds left of the turn (negative when overdue).
    int GetTurnTimerSecondsLeft();

    // Turn processing (TurnProcessing.cpp)
    void ProcessTurn();
    // Seconds each timer of the last turn measured, and the pauses apart.
    struct STurnTiming {
        double m_dEntire = 0, m_dPreLoop = 0, m_dLoop = 0, m_dPostLoop = 0, m_dTerritory = 0;
        double m_Steps[21] = {};
        double m_StepsCpu[21] = {};  // the turn thread's CPU time; kept only when asked for
        double m_dTerritoryCpu = 0;  // the same
        double m_dPaused = 0;
    };
    static const char* const kStepTimerNames[21];
    const STurnTiming& GetLastTurnTiming() const { return m_LastTiming; }
    // The pause every fixed sleep of the server goes through, counted apart
    // from the compute timers.
    void Pause(int milliseconds);
    double GetPausedSeconds() const { return m_dPausedSeconds; }
    // Seeds each turn from this plus the turn instead of the clock (tests, benchmarks).
    void SetSeedOverride(int seed) { m_iSeedOverride = seed; }
    // Also keeps each tic step's CPU time on the turn thread (benchmarks):
    // set against the wall it shows what the step waits for.
    void SetMeasureStepCpu(bool measure) { m_bMeasureStepCpu = measure; }
    unsigned int GetLastSeed() const { return m_uLastSeed; }

    // Turn economy and records (TurnEconomy.cpp)
    void AddMoney(int player, float amount);
    void AddIron(int player, float amount);
    void AddOil(int player, float amount);
    void AddFood(int player, float amount);
    void UpdatePlayers(float time, float dt);
    void ProcessTradeAgreements(float dt);
    void ExecuteOngoingTrade(IServerTradeAgreement& agreement, const CTradeAgreementFacts& facts, float dt);
    void CancelTradeAgreement(int requester, const CString& name);
    void EndTradeAgreementByWar(int requester, const CString& name);
    void UpdateSightSharing();
    void RecordProductionHistory();
    void AddResourceSiteTotals();
    void RecordReplayItems(int player);
    CSmallGameReplayItemList& GetSmallGameReplayList();
    CSmallGameReplayItemList* GetProxyReplayList(int player);
    int GetServerTargetId() const { return m_iServerTargetId; }
    void SetServerTargetId(int id) { m_iServerTargetId = id; }

    // Players' updates (SendUpdates.cpp). Called on the turn server thread
    // with the world locked.
    // Fills an empty update of a type for the player.
    void CreateServerToPlayerUpdate(int player, CServerToPlayerUpdate& update);
    // Builds, stores and sends the update of every human player (type 2, 3 or
    // 4), announces the new turn, and autosaves a game without human players.
    void SendWorldUpdatesToPlayers(int type);
    // Packs a play-by-email player's new-game file from his turn-1 update and
    // hands it to the host to post (PBEMUpload.cpp).
    void UploadPBEMNewGame(const CServerToPlayerUpdate& update);
    // Sends every player the attitude matrix.
    void SendForeignRelationsFeelings();
    // The last update built for the player (the server's), or null.
    CServerToPlayerUpdate* FindLastUpdate(int player) const;
    // Keeps the update as its player's last one, freeing the previous.
    void StoreLastUpdate(std::unique_ptr<CServerToPlayerUpdate> update);

    // Diplomacy (ServerDiplomacy.cpp). The team operations take the world
    // lock; none changes anything once the game is over.
    void SetRelation(int a, int b, int state) override;
    bool SuggestTeam(const CString& id, const CString& name, const CIntList& members, int suggester) override;
    bool AcceptTeam(int member, const CString& description, const CString& id) override;
    bool DeclineTeam(int member, const CString& description, const CString& id) override;
    // At a new game: the teams, alliances and wars it starts with.
    void RecordInitialRelations();
    void AddInteraction(std::unique_ptr<CPlayerInteraction> interaction);
    void AddDeclaredWarInteraction(int a, int b, int turn);
    void AddSneakAttackInteraction(int attacker, int victim);
    // A unit attacked a nation its owner is not at war with.
    void DeclareSneakAttack(int attacker, int victim);
    // The feelings matrix rebuilt from neutral through every interaction.
    void RecalculateAttitudes();
    // Replays every interaction onto the caller's matrices (11 x 11).
    void ApplyInteractions(int turn, CMatrix2DOf<int32_t>& relations, CMatrix2DOf<float>& feelings) const;
    const CPlayerInteractionList& GetInteractions() const { return m_Interactions; }
    // Turns since the latest declaration of war or sneak attack between a and
    // b, either way round (the current turn when none is recorded); -1 when
    // they are not at war.
    int GetTurnsAtWar(int a, int b) const;
    // Each city's coastal flag, after a map, scenario or saved game is loaded.
    void UpdateCoastalFlags();
    // Appends every proxy's known technologies to its player's record.
    void CollectPlayerTechnologies(CPlayerTechnologyObjectList& list) const;
    CPlayerInteractionList& GetInteractionsForLoad() { return m_Interactions; }

    // End of the game (EndOfGame.cpp)
    // Players without a city are out of the game.
    void CheckEliminations();
    // Whether the game has ended; fills the end-of-game state when it ends now.
    bool DetermineGameEnd();
    // Announces the end once: the winners' event and the whole map to people.
    void CheckForGameEnd();
    // Ranks the players into winners and losers.
    void ComputeFinalStandings();
    // The map's total population; per player (slot 0: unowned) and per formed team.
    float CalculatePopulationShares(std::vector<std::pair<CString, float>>& teams, float players[11]);
    // The leading player (0 none) and the index of the leading team (-1 none).
    static void FindPopulationLeaders(const std::vector<std::pair<CString, float>>& teams, const float players[11],
                                      int& player, int& team);
    void RevealMapToHumans();
    // The player (the resigning message's sender) leaves the game.
    void PlayerResigned(int player);
    bool IsEndAnnounced() const { return m_bEndAnnounced; }

    // Trade agreements (TradeAgreement.cpp)
    // Carries out an accepted agreement and sends each human party its
    // trade update; false when it is refused (an unbalanced market offer
    // from a person, a negative amount, an unknown technology given) or can
    // no longer be met.
    bool ExecuteTradeAgreement(int requesterTarget, CTradeAgreement& agreement);
    // A party's answer, the party being the player of the sender's target;
    // false when it is not taken. Takes the world lock.
    bool ReceiveTradeAgreementResponse(int senderTarget, const CString& name, int response);

    // Players' messages (ServerMessages.cpp), executed on the thread that
    // runs messages. Each takes the world lock. The player is always the
    // sender's own: nobody answers, declares or mails for another player.
    // A declaration of war: the interaction, the feelings to every player
    // and the declaration event (applied here, then sent).
    void DeclareWar(int declarer, int target);
    // The player takes back his orders of the current turn.
    void UnsubmitTurn(int player, int turn);
    void RestartTurnTimer();
    // A party's answer to a named agreement of the current turn (an end,
    // response 5, at any time); an accepted agreement is carried out with
    // executorTarget as its requester. Fills the parties to tell; false when
    // the answer is not taken.
    bool AnswerTradeAgreement(int player, const CString& name, int response, int executorTarget,
                              std::vector<int>& parties);
    // The older answer, where the sender names the new state: only the
    // partner accepts (8) or declines (3) a waiting offer, only the proposer
    // cancels it (6), either expires it (5) or ends one in force (7). An
    // accepted one that can be met is carried out (its state then 4 or 8).
    // Fills the new state and the parties to tell; false when not taken.
    bool AnswerTradeAgreementLegacy(int player, const CString& name, int response, int& newState,
                                    int executorTarget, std::vector<int>& parties);
    // Mail handed to the server by its sender's machine. Without an
    // agreement it goes to its recipients that are players of the game; a
    // market deal of the sender is carried out and confirmed at once; a new
    // offer of the sender is registered and goes to its partner alone.
    // A new offer first withdraws the sender's older offers still waiting.
    // Fills the players to forward it to; false drops it. It waits at most
    // kMailLockWaitMs for the world (the turn holds it for a whole turn):
    // then it sets busy, when given, and leaves everything as it was.
    static constexpr int kMailLockWaitMs = 10;
    // Cancels the player's unanswered offers that his proxy does not keep,
    // telling both parties of each (legacy response 5). World lock held.
    void WithdrawPendingOffers(int player, int playerTarget);
    bool RelayMail(int sender, int senderTarget, CInternalMail& mail, std::vector<int>& forwardTo,
                   bool* busy = nullptr);

    // Save "Xh" (ServerSave.cpp): version 7 written, 1-7 read. Serialize
    // takes the world lock. Deserialize runs on a fresh server before its
    // thread is ready; on bad data it returns false (stream marked overrun)
    // and adds none of the server's own records.
    static constexpr int kSaveVersion = 7;
    void Serialize(CByteStream& stream) const override;
    bool Deserialize(CByteStream& stream) override;

    // Map editor (ClipMap.cpp): the map becomes the rectangle (x0, y0,
    // width, height) of the old one, in world units; objects, points and
    // labels outside it are removed, new cells get terrain 1.
    void ClipMap(int x0, int y0, int width, int height);

    // Territory (Territory.cpp)
    void CalculateTerritory();
    const CTerritoryMap& GetTerritory() const { return m_Territory; }
    const CTerritoryMap& GetPreviousTerritory() const { return m_PreviousTerritory; }
    CTerritoryMap& GetTerritoryForLoad() { return m_Territory; }

    std::atomic<bool> m_bReady{false};
    std::atomic<int> m_nForcedTurn{0};
    std::atomic<int> m_nThreadStage{0};

private:
    void ProcessDueTurn();
    void AcceptIncomingUpdates();
    void CheckTurnTimer();
    void RunTic(int tic, STurnTiming& timing, std::vector<IWorldPoi*>& list);
    void SpendBankedPoints();
    void ArriveReinforcements();
    template <typename Fn>
    void ForEachAgreementNamed(int requester, const CString& name, Fn fn);

    IServerHost* m_pHost;
    std::unique_ptr<IServerHost> m_pQuietHost;
    IServerClock* m_pClock;
    CTurnSteps* m_pSteps;
    std::unique_ptr<CTurnSteps> m_pDefaultSteps;

    std::atomic<bool> m_bThreadRunning{false};
    std::atomic<bool> m_bStopRequested{false};
    std::thread m_Thread;
    bool m_bForce = false;
    int m_nViewingPlayer = 0;
    std::atomic<bool> m_bGameOver{false};
    CEndGameState m_EndGameState;
    bool m_bEndAnnounced = false;
    // The tic's end checks the players standing, then the game's end, which
    // checks them again: with nothing done between, a check that found every
    // player standing answers for the second.
    enum class ETicStandingCheck { None, Awaited, AllStanding };
    ETicStandingCheck m_TicStandingCheck = ETicStandingCheck::None;
    std::atomic<bool> m_bTurnTimerPaused{false};
    double m_dTurnTimerStart = 0.0;
    double m_dTurnTimerElapsed = 0.0;
    std::mutex m_TimerMutex;
    CTerritoryMap m_Territory;
    CTerritoryMap m_PreviousTerritory;
    // The nations' influence planes of the territory, kept from turn to turn:
    // on the largest maps fresh ones cost more in the memory's first touch
    // than in their sums.
    std::vector<float> m_TerritoryPlanes;
    // The territory's region at each cell and whether a neighbour lies in
    // another, kept as the planes are (every cell is written each turn).
    std::vector<CTerritoryCellRegion> m_TerritoryCellRegions;
    std::vector<uint8_t> m_TerritoryMixedRegions;
    std::vector<float> m_FirstCombatTimes;
    CPoiBucketGrid m_SpatialIndex;
    std::vector<std::unique_ptr<CPlayerDiscoveredMap>> m_DiscoveredMaps;
    std::vector<std::unique_ptr<CPlayerTech>> m_PlayerTechs;
    std::vector<std::unique_ptr<CReinforcementUnit>> m_ReinforcementUnits;
    std::vector<std::unique_ptr<CWorldDescPlayerProxy>> m_PlayerProxies;
    std::mutex m_IncomingMutex;
    std::vector<std::unique_ptr<CPlayerToServerUpdate>> m_IncomingUpdates;
    std::vector<std::unique_ptr<CPlayerToServerUpdate>> m_AcceptedUpdates;
    std::unique_ptr<CSmallGameReplayItemList> m_pReplayItems;
    CPlayerInteractionList m_Interactions;
    int m_iServerTargetId = 0;
    int m_iSeedOverride = -1;
    bool m_bMeasureStepCpu = false;
    unsigned int m_uLastSeed = 0;
    double m_dPausedSeconds = 0.0;
    double m_dReplaySeconds = 0.0;
    STurnTiming m_LastTiming;
    std::vector<std::unique_ptr<CServerToPlayerUpdate>> m_LastUpdates;
    // Bit n: the animation went out in player n's update.
    std::map<const IWorldAnimation*, uint32_t> m_AnimationSentMasks;
};
