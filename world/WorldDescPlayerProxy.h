// CWorldDescPlayerProxy: the server's record of one player: his stores and
// national figures, his research, the cells he has discovered and what he
// sees, the objects he knows and the cells found since his last update. It is
// a world of its own whose path grid knows only the discovered cells (a
// computer player's proxy shares the main world's grids); its other world
// queries go to the server world.
#pragma once

#include <atomic>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/BitGrid.h"
#include "core/BoolMap.h"
#include "core/BoolMapMarks.h"
#include "core/CircleCover.h"
#include "core/IntList.h"
#include "rules/CustomFieldOrder.h"
#include "rules/NationalResources.h"
#include "rules/TechnologyResearchLevel.h"
#include "world/TurnBasedNationalBorders.h"
#include "world/WorldDescBase.h"

class CBuildingDescription;
class CPlayer;
class CWorldDesc;
class IWorldPoi;
class IWorldRecord;

// What the proxy's research asks of the rules set. The default answers from
// the running game's rules set; tests install a small one.
class IResearchRules {
public:
    virtual ~IResearchRules() = default;
    // False when the rules do not know the technology.
    virtual bool GetCost(const CString& technology, float& cost) const = 0;
    virtual bool IsAllowedForPlayer(int player, const CString& technology) const = 0;
    // Every prerequisite, recursively, in the rules' order (nearest first).
    virtual void CollectPrerequisites(const CString& technology, std::vector<CString>& out) const = 0;
    // Every technology of the rules set, in order.
    virtual void CollectTechnologies(std::vector<CString>& out) const = 0;
    // It has an effect and a place in the technology tree.
    virtual bool IsInTree(const CString& technology) const = 0;
    // Marked as basic research: needs no prerequisite to be offered.
    virtual bool IsBasicResearch(const CString& technology) const = 0;
};

// The rules of the running game's rules set (none when no game runs).
IResearchRules& GetGameResearchRules();

// The calls the proxy makes on the server beyond its world.
class IProxyServer {
public:
    virtual ~IProxyServer() = default;
    // The player's computer player sees the whole map.
    virtual bool ComputerPlayerSeesEverything(int player) { (void)player; return false; }
    // Sends a trade-agreement response from the player to the server.
    virtual void SendTradeResponse(int player, const CString& agreement) { (void)player; (void)agreement; }
};

// A map object whose sight marks the maps of the players it shares sight
// with, as the discovered-map step finds it.
struct SSightSource {
    int m_iId = 0;
    int m_iOwner = 0;
    float m_fX = 0.0f;
    float m_fY = 0.0f;
    float m_fRange = 0.0f;  // its greatest view range
};

// The indices of a list of sight sources by owner (owners 0-31), each in
// the list's order, so that a player's maps visit only the sources whose
// sight they get.
struct SSightSourceOwners {
    static constexpr int kOwners = 32;
    std::vector<uint32_t> m_Lists[kOwners];
    size_t m_uSourceCount = 0;  // of the list indexed
    void Build(const std::vector<SSightSource>& sources);
};

class CWorldDescPlayerProxy : public CWorldDescBase {
public:
    static constexpr int kVersion = 8;

    struct SPendingTradeResponse {
        CString m_strName;
        bool m_bFlag = false;  // kept when sending
        int m_iPlayer = 0;
    };

    // The server world must outlive the proxy; server may be null.
    CWorldDescPlayerProxy(CWorldDesc& serverWorld, int player, bool computerPlayer, IProxyServer* server = nullptr);
    ~CWorldDescPlayerProxy() override;

    // Saving (version 8; reads 1-8). A bad save fails (false, stream marked
    // overrun): counts beyond the bytes left, grids of another size.
    void Serialize(CByteStream& stream) const override;
    bool Deserialize(CByteStream& stream) override;

    // World queries, answered by the server world
    CByteMap* GetTerrainMap() const override;
    CByteMap* GetTerrainCodeMap() const override;
    CByteMap* GetLandTypeMap() const override;
    const CBitGrid* GetImpassableMask() const override;
    bool GetObjectOwner(int id, int& owner) override;
    // A city's owner as far as the player has seen the city.
    bool GetCityOwnerForGrid(int cityId, int viewer, int& owner) override;
    int GetRelation(int a, int b) const override;
    int GetOwnPlayer() const override { return m_iPlayer; }
    int GetRelationWith(int other) const { return GetRelation(m_iPlayer, other); }
    bool TestPlayerBit(int bit, int player) const override;
    // Node codes and classes of the discovered cells only.
    void RefreshNodeClasses() override;
    int GetCurrentTurn() const;
    IWorldPoi* GetPoi(int id) const;
    CWorldDesc& GetServerWorld() const { return m_Server; }
    CPlayer* GetPlayer() const;

    // Known objects (not owned)
    void AddPoi(IWorldPoi* poi);
    void RemovePoi(int id);
    void RemoveAllObjects() { m_KnownObjects.clear(); }
    bool IsKnownObject(const IWorldPoi* poi) const;
    const std::vector<IWorldPoi*>& GetKnownObjects() const { return m_KnownObjects; }

    // Stores and figures
    // "Oil", "Iron", "Food", "Gold" or "Money"; a store never falls below 0.
    void AddResource(const CString& name, float amount);
    // AddResource(L"Money", amount) without naming the good: every producing
    // city adds to it every tic.
    void AddMoney(float amount);
    float GetStore(const CString& name) const;
    // A factor above 0.99 becomes exactly 1.0.
    float GetFoodSupplyFactor();
    float GetIronSupplyFactor();
    float GetOilSupplyFactor();
    void SetSupplyFactors(float food, float iron, float oil);
    void ResetOilSupply();
    void UpdateNationalResources();
    void RecomputeNationalFigures(bool flag) { (void)flag; UpdateNationalResources(); }
    CNationalResources& GetNationalData() { return m_National; }
    // The building's production cost joins the lost (destroyed) total; the
    // new total.
    double AddBuildingLost(const CBuildingDescription& building);
    double AddBuildingDestroyed(const CBuildingDescription& building);
    float GetHistoryTotal() const;

    // Research
    void SetResearchRules(const IResearchRules* rules) { m_pRules = rules; }
    float GetResearchPointsPerTurn() const;
    float GetKnownTechnologyCost() const;
    // The technologies in the tree he lacks whose prerequisites he has or
    // are basic research.
    void GetResearchableTechnologies(std::vector<CString>& out) const;
    // The research level while the queue is not empty (for the server
    // world's accounting); false otherwise.
    bool GetActiveResearchLevel(int& level) const {
        if (m_ResearchQueue.empty()) return false;
        level = m_iResearchLevel;
        return true;
    }
    bool HasTechnology(const CString& name) const;
    bool IsAllResearched() const;
    void AddResearchBonus(const CString& name);
    bool HasResearchBonus(const CString& name) const;
    void RemoveFromResearchQueue(const CString& name);
    CString GetCurrentResearch() const;
    // Queues the technology after its missing prerequisites (nearest last).
    void QueueResearch(const CString& name);
    CTechnologyResearchLevel* GetOrCreateResearchProgress(const CString& name);
    float GetResearchPointsRemaining(const CString& name) const;
    // Invests points; a surplus flows on to the next queued technologies.
    bool AddResearchPoints(float points, const CString& name);
    void CompleteResearch(const CString& name);
    void GrantTechnology(const CString& name);
    void ClearCompletedTechnologies() { m_Completed.clear(); }

    // Knowledge of the map
    void UpdateDiscoveredMap();
    // The same from the sources CollectSightSources found, so that a step
    // marking every player's maps looks at the objects once.
    void UpdateDiscoveredMap(const std::vector<SSightSource>& sources);
    // UpdateDiscoveredMap in two stages, so that one person's three maps can
    // be marked on three threads: PrepareDiscoveredMap notes which circles
    // moved, then each part (0 .. kDiscoveredMapParts - 1) marks them on one
    // map, reading only what the preparation noted. The parts touch nothing
    // in common and may run side by side once the preparation is done.
    static constexpr int kDiscoveredMapParts = 3;
    static constexpr int kSightMapPart = 0;    // the sight map
    static constexpr int kExploredPart = 1;    // the discovered cells, their nodes and the new cells
    static constexpr int kOwnerRangePart = 2;  // the owner range
    // owners, when given, indexes sources; it spares the look at others' sources.
    void PrepareDiscoveredMap(const std::vector<SSightSource>& sources, const SSightSourceOwners* owners = nullptr);
    void MarkDiscoveredMap(int part);
    // A part prepared but left to be marked later, beside work that reads
    // none of its map: OweDiscoveredMap notes it, MarkOwedDiscoveredMap marks
    // it unless that is done already (on any thread; it returns once the part
    // is marked), and every reader of the proxy's maps marks what is owed
    // first, on its own thread.
    void OweDiscoveredMap(int part);
    void MarkOwedDiscoveredMap(int part);
    // Every map object not removed, in the world's list order.
    static void CollectSightSources(const CWorldDesc& world, std::vector<SSightSource>& out);
    void RevealAll();
    // The sight map in world units; also records the fixed objects it shows.
    void RevealMapArea(const CBoolMap& sight);
    void ShareDiscoveredMap(const CWorldDescPlayerProxy& other);
    void PrepareFullUpdate();
    // The area seen this turn starts empty each turn.
    void ClearTurnSightArea();
    void ClearTurnTexts() { m_TurnTexts.clear(); }
    void ResetTurnFactors() {
        m_fTurnFactor = 1.0f;
        m_fTurnOffset = 0.0f;
    }
    void RefreshCell(int x, int y);
    // After reading a save: the discovered cells and their road chunks.
    void RefreshAllCells();
    // Copies the server's road chunks of the discovered cells that it lacks.
    void UpdateRoadChunks();
    const CBitGrid& GetDiscoveredCells() const {
        SettleOwedMarks();
        return m_Discovered;
    }
    const CBitGrid& GetOwnerRangeCells() const {
        SettleOwedMarks();
        return m_OwnerRange;
    }
    const CBoolMap& GetSightMap() const {
        SettleOwedMarks();
        MergeSightMarks();
        return m_Sight;
    }
    // Cells discovered since the player's last update; the update takes them.
    std::vector<std::pair<int, int>>& GetNewCells() {
        SettleOwedMarks();
        return m_NewCells;
    }

    // Orders and trade
    CCustomFieldOrder* FindCustomFieldOrder(const CString& name) const;
    // Takes over every record of the list (emptied).
    void ReplaceCustomFieldOrders(std::vector<std::unique_ptr<CCustomFieldOrder>>& orders);
    void AddPendingTradeResponse(const SPendingTradeResponse& response) { m_PendingTrade.push_back(response); }
    void RemovePendingTradeResponse(const CString& name);
    // Sends and drops every response without its flag.
    void SendPendingTradeResponses();
    // Drops every pending agreement whose keep flag is clear and gives their
    // names, oldest first, for the server to withdraw them.
    std::vector<CString> PrunePendingTradeAgreements();
    size_t GetPendingTradeCount() const { return m_PendingTrade.size(); }

    // Set by the computer players' thread while the turn server reads it.
    std::atomic<int32_t> m_iLastSubmittedTurn{-1};
    int32_t m_iSecondInt = -1;
    bool m_bDefeated = false;
    int32_t m_iFreeProduction = 0;
    int32_t m_iFreeResearch = 0;
    int32_t m_iResearchLevel = 0;
    bool m_bSettingsSent = false;
    int32_t m_iSharedSightMask = 0;
    float m_fCivilianDeaths = 0.0f;  // this turn's
    std::vector<CString> m_TurnTexts;
    float m_fTurnFactor = 1.0f;
    float m_fTurnOffset = 0.0f;
    std::vector<CString> m_ResearchQueue;
    std::vector<CString> m_Bonus;
    std::vector<std::unique_ptr<CTechnologyResearchLevel>> m_Progress;
    std::vector<CString> m_Known;
    std::vector<CString> m_Completed;
    CIntList m_SneakAttacks;
    std::vector<std::unique_ptr<CCustomFieldOrder>> m_CustomFieldOrders;
    std::vector<float> m_TurnValues;
    std::unique_ptr<CTurnBasedNationalBorders> m_pBorders = std::make_unique<CTurnBasedNationalBorders>();
    std::unique_ptr<IWorldRecord> m_pReplayList;
    double m_Doubles[6] = {};
    // Kept beside the food and iron supply factors for the turn server.
    float m_fFoodValue = 0.0f;
    float m_fIronValue = 0.0f;

private:
    const IResearchRules& Rules() const { return m_pRules ? *m_pRules : GetGameResearchRules(); }
    bool MayResearch(const CString& name) const;
    // Marks a cell discovered, queues and refreshes it; false when it was.
    bool Discover(int x, int y);
    bool SharesSightOf(int player) const {
        return player >= 0 && player < 32 && (m_iSharedSightMask >> player & 1) != 0;
    }
    void AddRoadChunksAt(int x, int y);
    void CreateCellMaps();
    void MergeSightMarks() const { m_SightMarks.MergeInto(m_Sight); }
    void MarkPart(int part);
    // Marks every owed part (or waits for the thread marking it).
    void SettleOwedMarks() const {
        for (const auto& owed : m_OwedParts)
            if (owed.load(std::memory_order_acquire) != kNothingOwed) {
                const_cast<CWorldDescPlayerProxy*>(this)->MarkEveryOwedPart();
                return;
            }
    }
    void MarkEveryOwedPart();

    CWorldDesc& m_Server;
    IProxyServer* m_pServer;
    int m_iPlayer;
    const IResearchRules* m_pRules = nullptr;
    float m_fOil = 100.0f;
    float m_fIron = 100.0f;
    float m_fFood = 100.0f;
    float m_fMoney = 100.0f;
    float m_fFoodSupply = 1.0f;
    float m_fIronSupply = 1.0f;
    float m_fOilSupply = 1.0f;
    float m_fOilValue = 0.0f;
    CNationalResources m_National;
    std::vector<IWorldPoi*> m_KnownObjects;
    std::vector<std::pair<int, int>> m_NewCells;
    CBitGrid m_Discovered;
    // The sight map is m_Sight with m_SightMarks merged in; readers merge first.
    mutable CBoolMap m_Sight;
    mutable CBoolMapMarks m_SightMarks;
    CBitGrid m_OwnerRange;
    // The last circle each object (by id) marked on the three maps above.
    // The maps only ever gain cells (the owner range is cleared each turn), so
    // the same circle again adds nothing, and a moved one only its new rim.
    // The covers know more: each row's run of what the object's circles set
    // on that map, so a unit walking to and fro over its own ground sets nothing.
    struct CMarkedSight {
        float m_fX = 0.0f;
        float m_fY = 0.0f;
        float m_fRange = 0.0f;
        bool m_bOwnerRange = false;  // marked on the owner range since its last clear
        bool m_bMarked = false;
        qel::CCircleCover m_SightCover;
        qel::CCircleCover m_CellCover;
        qel::CCircleCover m_OwnerCover;  // forgotten when m_bOwnerRange is
        // Among the sources since the turn began; the covers of an object
        // gone for a whole turn are let go, so dead units keep no memory.
        bool m_bSeen = false;
    };
    std::vector<CMarkedSight> m_MarkedSight;
    // A circle PrepareDiscoveredMap found moved, with what it marked before.
    struct SSightChange {
        int m_iSlot;  // in m_MarkedSight
        float m_fX, m_fY, m_fRange;
        float m_fOldX, m_fOldY, m_fOldRange;
        bool m_bOwnerRange, m_bOldOwnerRange, m_bOldMarked;
    };
    std::vector<SSightChange> m_SightChanges;  // in the sources' order
    std::unordered_map<int, int> m_MarkedSlots;  // object id: its index in m_MarkedSight
    // By the index of a source in the last sources given: its id and index in
    // m_MarkedSight (-1: none yet). The sources come in the world's order,
    // which mostly stays from tic to tic, so this spares a search per source.
    std::vector<std::pair<int, int>> m_SourceSlots;
    std::vector<std::pair<int32_t, int32_t>> m_FreshCells;  // the cells one circle found, kept for its capacity
    // Per part: nothing owed, owed, being marked, or being marked while
    // another thread waits for it.
    static constexpr uint32_t kNothingOwed = 0;
    static constexpr uint32_t kOwed = 1;
    static constexpr uint32_t kMarking = 2;
    static constexpr uint32_t kMarkingAwaited = 3;
    std::atomic<uint32_t> m_OwedParts[kDiscoveredMapParts] = {};
    std::vector<SPendingTradeResponse> m_PendingTrade;
};
