// CCity: a settlement on the map. Its population grows or shrinks every tic
// and, when owned, turns into production spent on the first item of its build
// queue (units, buildings or money). It keeps its buildings, the progress per
// item, rally points for new units, and the cargo deliveries that raise its
// production. The server world runs it; player worlds hold what the last
// "XG" record said, and the owner's settings travel back in "XH".
#pragma once

#include <memory>
#include <vector>

#include "objects/PoiObject.h"
#include "rules/BuildCity.h"
#include "world/NationalAccounting.h"

class CBuildCompletion;
class CBuildingDescription;
class CBuildOption;
class CUnitset;
class CWorldDescPlayerProxy;

// One entry of the build queue: the build option's name.
class CBuildOrder {
public:
    CBuildOrder() = default;
    explicit CBuildOrder(const CString& name) : m_strItemName(name) {}
    void SetItemName(const CString& name) { m_strItemName = name; }
    const CString& GetItemName() const { return m_strItemName; }

private:
    CString m_strItemName;
};

// One cargo delivery: at most one per source city.
struct CCityCargo {
    float m_fTime = 0.0f;         // game time of the delivery
    int32_t m_nSourceCityId = 0;  // where the cargo came from
    float m_fValue = 0.0f;        // the source's population when the carrier left it
    float m_fCarriedOver = 0.0f;  // production above a tic's limit, kept for later tics
};

// "XG" server to player. Detail mode 1: the owner's turn update; 2: the
// owner's trade or end-of-game update; 3: someone else's city. The lists
// point to the city's own records when filled on the server and own nothing;
// a record read from a stream owns what it read until mode 1 hands it to the
// city, and frees it otherwise.
class CCity_ServerToPlayerFlat : public CPoiObject_ServerToPlayerFlat {
public:
    static constexpr int kVersion = 4;

    CCity_ServerToPlayerFlat() = default;
    ~CCity_ServerToPlayerFlat() override;
    CCity_ServerToPlayerFlat(const CCity_ServerToPlayerFlat&) = delete;
    CCity_ServerToPlayerFlat& operator=(const CCity_ServerToPlayerFlat&) = delete;

    // Tag "XG", int32 version 4, the fields, then "XS".
    void Serialize(CByteStream& stream) const override;
    // Reads versions 1-4. Counts beyond the bytes left mark the stream bad.
    void Deserialize(CByteStream& stream) override;

    // Gives up the read records (the city takes them).
    void ReleaseOwnedRecords();
    // Deletes the read records (a flat that hands nothing over).
    void FreeOwnedRecords();
    bool OwnsRecords() const { return m_bOwnsRecords; }

    CString m_strName;
    int32_t m_nImageVariant = 0;
    bool m_bRepeatProduction = false;
    bool m_bProduceWealth = false;
    float m_fCargoProductionBonus = 0.0f;
    float m_fRefugees = 0.0f;
    CString m_strBuildingToRemove;
    std::vector<CString> m_lstBuildingNames;
    std::vector<CBuildOrder*> m_lstBuildOrders;
    std::vector<CBuildCompletion*> m_lstBuildCompletions;

private:
    bool m_bOwnsRecords = false;
};

// "XH" player to server: the owner's settings.
class CCity_PlayerToServerFlat : public CPoiObject_PlayerToServerFlat {
public:
    static constexpr int kVersion = 3;

    // Tag "XH", int32 version 3, the fields, then "XS".
    void Serialize(CByteStream& stream) const override;
    // Reads versions 1-3; fields an older version lacks keep their defaults
    // (wealth false, no removal). A count beyond the bytes left marks the
    // stream bad.
    void Deserialize(CByteStream& stream) override;

    bool m_bRepeatProduction = false;
    bool m_bProduceWealth = false;
    CString m_strBuildingToRemove;
    int32_t m_nGroundRallyTargetId = 0;
    SMapPoint m_ptGroundRally;
    int32_t m_nSeaRallyTargetId = 0;
    SMapPoint m_ptSeaRally;
    int32_t m_nAirRallyTargetId = 0;
    std::vector<CString> m_lstBuildOrders;
};

class CCity : public CPoiObject, public qel::IBuildCity, public IEconomicPoi {
public:
    static constexpr int kSaveVersion = 6;
    // Refugees never exceed this share of the population.
    static constexpr float kMaxRefugeeShare = 0.75f;

    CCity();
    ~CCity() override;

    // Overrides of CPoi and CPoiObject
    int AttachToWorld(CWorldDesc* world, int requestedId) override;
    // "Y8", then "Y2".
    void Serialize(CByteStream& stream) const override;
    // Reads "Y8" versions 1-6; a count beyond the bytes left marks the stream bad.
    void Deserialize(CByteStream& stream) override;
    bool CanContainTemplate(const CUnitTemplate& unitTemplate) override;
    bool CanContain(CPoi& object) override;
    int GetGeoId() const override;
    bool IsMobileKind() const override { return false; }
    // The bundle's picture of the object (none before the bundle is loaded).
    const CMaskedBitmap* GetImage() const override;
    const CMaskedBitmap* GetSmallImage() const override;
    SScreenOffset GetSecondaryOffset() const override { return {7, 0}; }
    // Centres the population's number picture under the city.
    SScreenOffset GetSizeOffset() const override;
    // Population step, then (owned) the production tic.
    void UpdateTic(float time, float dt) override;
    float GetViewRange() const override;
    void ShowDescriptionDialog() override;
    void ShowPopup(int x, int y) override;
    CString GetDescription() const override { return m_strName; }
    int GetObjectType() const override { return enumPoiCity; }
    EObjectClass GetObjectClass() const override { return EObjectClass::City; }
    float GetGroundRepairRate() const override;
    float GetAirRepairRate() const override;
    float GetSeaRepairRate() const override;
    float GetConsumptionRate(const CString& good, float dt) const override;
    float GetProductionRate(const CString& good, float dt) const override;
    bool IsContainer() const override { return true; }
    float GetRangeAgainst(CPoiObject& object) override;
    float GetMaxRange() const override;
    // Nothing farther is within the range it sees any object at.
    float GetSightReach() const override { return GetMaxRange(); }
    float GetRadarRange() const override;
    float GetMoneyRate(float dt) const override;
    float GetIronRate(float dt) const override;
    float GetOilRate(float dt) const override;
    float GetFoodRate(float dt) const override;
    float GetFoodDemandRate(float dt) const override;
    float GetUpkeepValue() const override { return GetProduction(false, false) * 6.0f; }
    void AddSelectableObjects(std::vector<CPoiObject*>& out) override;
    bool IsStaticTarget() const override { return true; }
    bool IsAttackable() const override { return true; }
    float GetDefenseMultiplier() const override { return 1.0f; }
    bool IsStartCity() const override { return m_bStartLocation; }
    bool IsCityCoastal() const override { return m_bCoastal; }
    void SetCityCoastal(bool coastal) override { m_bCoastal = coastal; }
    float GetPopulation() const override { return m_fPopulation; }
    void SetPopulation(float population) override { m_fPopulation = population; }
    float GetRefugees() const override { return m_fRefugees; }
    void SetRefugees(float refugees) override { m_fRefugees = refugees; }
    void RemoveBuildingNamed(const CString& name) override { RemoveBuilding(name); }
    void RegisterInGrid(CWorldDesc& world) override { MarkCityCells(world); }
    bool ApplyRecord(const CBaseObject_Flat& flat) override;
    std::unique_ptr<CBaseObject_Flat> MakePlayerToServerFlat(int ownPlayer, EObjectClass& listClass) const override;
    std::unique_ptr<CBaseObject_Flat> MakeServerToPlayerFlat(int player, int detail,
                                                             EObjectClass& listClass) const override;

    // The city's own operations
    virtual void ProductionTic(float time, float& dt);
    virtual float GetBuildingMoneyUpkeep(float dt) const;
    virtual float GetBuildingIronUpkeep(float dt) const;
    virtual float GetCityOilDemand(float dt) const;
    virtual float GetCityFoodDemand(float dt) const;

    // IEconomicPoi (the world's national accounting)
    float GetRateOfGood(const CString& good, float span) const override { return GetNetResourceRate(good, span); }
    float GetGrossFoodRate(float span) const override { return GetCityFoodDemand(span); }
    // Its buildings' rate and one turn of its production: wealth, or the
    // goods the items it builds use up.
    void GetTurnStockFlows(const CString& good, float& gain, float& cost) const override;
    bool IsCoastal() const override { return m_bCoastal; }
    void CollectBuildings(std::vector<const CBuildingDescription*>& out) const override;
    void CollectQueuedBuildings(std::vector<const CBuildingDescription*>& out) const override;
    void CollectContents(std::vector<IWorldPoi*>& out) const override;

    // qel::IBuildCity
    int GetBuildQueueCount() const override { return static_cast<int>(m_listBuildOrders.size()); }
    CString GetBuildQueueItem(int index) const override;
    const CBuildCompletion* FindBuildCompletionByName(const CString& name) const override;
    float GetProduction(bool bLessRefugees, bool bResourceBonus) const override;
    float GetProductionForBuildItem(const CBuildOption* option, bool bLessRefugees) const override;
    bool GetOwnerFoodBalance(float& balance) const override;
    bool GetOwnerOilBalance(float& balance) const override;
    float GetValue() const override { return GetUpkeepValue(); }

    // Cells: stamps the city into the world's derived cell map and node grid
    // (worlds that share another's maps skip it).
    void MarkCityCells(CWorldDesc& world);

    // Flags, names and coast
    bool IsStartLocation() const { return m_bStartLocation; }
    void SetStartLocation(bool start) { m_bStartLocation = start; }
    void SetCoastal(bool coastal) { m_bCoastal = coastal; }
    // A large body of water (over 2000 cells) near the city; without
    // geography, any water cell near it.
    void UpdateCoastalFlag();
    bool HasNearbyOcean() const;
    bool IsOnExcludedRegion() const;
    void SetBuildingToRemove(const CString& name) { m_strBuildingToRemove = name; }
    const CString& GetBuildingToRemove() const { return m_strBuildingToRemove; }
    int GetImageVariant() const { return m_nImageVariant; }
    void SetImageVariant(int variant) { m_nImageVariant = variant; }
    bool IsRepeatProduction() const { return m_bRepeatProduction; }
    void SetRepeatProduction(bool repeat) { m_bRepeatProduction = repeat; }
    bool IsProducingWealth() const { return m_bProduceWealth; }
    void SetProduceWealth(bool wealth) { m_bProduceWealth = wealth; }
    float GetCargoProductionBonus() const { return m_fCargoProductionBonus; }
    float GetStarvationLoss() const { return m_fStarvationLoss; }

    // Rally points for new units (a target id of 0 and a point of (0, 0): none)
    void SetGroundRallyPoint(int targetId, float x, float y);
    void GetGroundRallyPoint(int& targetId, SMapPoint& point) const;
    void ClearGroundRallyPoint() { SetGroundRallyPoint(0, 0.0f, 0.0f); }
    void SetSeaRallyPoint(int targetId, float x, float y);
    void GetSeaRallyPoint(int& targetId, SMapPoint& point) const;
    void ClearSeaRallyPoint() { SetSeaRallyPoint(0, 0.0f, 0.0f); }
    void SetAirRallyTarget(int targetId) { m_nAirRallyTargetId = targetId; }
    void GetAirRallyTarget(int& targetId) const { targetId = m_nAirRallyTargetId; }
    void ClearAirRallyTarget() { m_nAirRallyTargetId = 0; }

    // Cargo deliveries
    void RecordCargoDelivery(int sourceCityId, float value);
    CCityCargo& FindOrAddCargo(int sourceCityId);
    void UpdateCargoTic(float time, float dt);
    void UpdateCargoProductionBonus(float time);
    const std::vector<std::unique_ptr<CCityCargo>>& GetCargo() const { return m_listCargo; }

    // Turn-end reports (server)
    void AddStarvationLoss(float amount);
    void ReportStarvation(float time);
    void RecordPopulation(float time);

    // Capture: the owner-bound buildings go, then the queue and the progress.
    void CleanUpAfterCapture();

    float GetGarrisonFoodDemand(float dt) const;
    float GetSpecialViewRangeFor(CPoiObject& object) const;

    // Production
    float GetProductionForUnitTemplate(bool bLessRefugees, const CUnitTemplate& unitTemplate) const;
    float GetPlayerProductionBonus() const;
    float GetResourceProductionBonus() const;
    float GetIronSupplyFactor() const;

    // Queue and completions
    void AddBuildOrder(const CString& name);
    void AddBuildOrderForOption(const CBuildOption& option);
    void RemoveBuildOrderAt(int index);
    void ClearBuildOrders();
    const CString* GetBuildOrderName(int index) const;
    const CBuildOrder* FindBuildOrder(const CString& name) const;
    bool HasBuildOrder(const CString& name) const { return FindBuildOrder(name) != nullptr; }
    int CountBuildOrders(const CString& name) const;
    CBuildCompletion* FindBuildCompletion(const CBuildOption& option);
    CBuildCompletion* FindBuildCompletionByName(const CString& name);
    CBuildCompletion& FindOrAddBuildCompletion(const CString& name);
    void RemoveBuildCompletion(const CString& name);
    void ClearBuildCompletions();
    const std::vector<std::unique_ptr<CBuildOrder>>& GetBuildOrders() const { return m_listBuildOrders; }
    const std::vector<std::unique_ptr<CBuildCompletion>>& GetBuildCompletions() const { return m_listBuildCompletions; }
    // Whether the city may build the option now. countMode 0 counts queued
    // copies of a building with the built ones, 1 only the built ones.
    // Reasons (texts) are appended when given; bNotAllowed is set when the
    // owner's rules forbid it; bChain is only ever cleared.
    bool CanBuildItem(const CBuildOption& option, int countMode, bool bAllowSuperseded,
                      std::vector<CString>* reasons = nullptr, bool* bNotAllowed = nullptr,
                      bool* bChain = nullptr) const;

    // Buildings
    void AddBuilding(const CBuildingDescription& building);
    void AddBuildingByName(const CString& name);
    void RemoveBuilding(const CString& name);
    void RemoveOwnerBoundBuildings();
    int CountBuildings(const CBuildingDescription& building) const;
    int CountBuildingsNamed(const CString& name) const;
    int CountBuildingsInGroup(const CString& group) const;
    int GetHighestLevelInGroup(const CString& group) const;
    int CountBuildingsAndQueued(const CString& name) const;
    int CountBuildingsAndStarted(const CString& name) const;
    const std::vector<const CBuildingDescription*>& GetBuildings() const { return m_listBuildings; }

    // Per tic (server): spends dt on the item (null: money); dt keeps the
    // share of the tic the item did not need.
    void ProduceItem(float time, const CString* name, float& dt);
    // Combat damage to the progress of every item.
    void DamageBuildCompletions(float amount);

    // Estimates
    float GetTurnsToCompleteBuildQueue() const;
    float GetRemainingBuildQueueCost() const;
    bool NeedsBuildOrders() const;
    float GetTurnsToBuildUnitTemplate(const CUnitTemplate& unitTemplate, bool bLessPaid) const;
    float GetTotalAccumulatedProduction() const;
    float GetBestFractionComplete() const;
    float GetBuildOrderCost(int index) const;
    float GetBuildOrderTurns(int index) const;
    float GetBuildOrderTurnsRemaining(int index) const;

    // Rates
    float GetBaseConsumption(const CString& good, float dt) const;
    float GetBuildingProduction(const CString& good, float dt) const;
    float GetNetResourceRate(const CString& good, float dt) const;
    float GetMoneyProductionRate(float dt) const { return GetProductionRate(L"Money", dt); }
    float GetOilProductionRate(float dt) const { return GetProductionRate(L"Oil", dt); }
    float GetIronProductionRate(float dt) const { return GetProductionRate(L"Iron", dt); }
    float GetFoodProductionRate(float dt) const { return GetProductionRate(L"Food", dt); }

    // Flat records
    void FillServerToPlayerFlat(CCity_ServerToPlayerFlat& flat, int player, int detail) const;
    // Mode 1 takes over the flat's read records.
    void ApplyServerToPlayerFlat(CCity_ServerToPlayerFlat& flat);
    void FillPlayerToServerFlat(CCity_PlayerToServerFlat& flat) const;
    void ApplyPlayerToServerFlat(const CCity_PlayerToServerFlat& flat);

private:
    CUnitset* GetUnitset() const;
    // The unit's completion: the new unit in the city, named, with its rally order.
    void CompleteUnit(float time, const CBuildOption& option);
    void CompleteBuilding(float time, const CBuildOption& option);
    void GiveRallyOrder(CPoiObject& unit);
    // The share of the good the first queue item takes in dt.
    float GetItemShare(const CString& good, float dt) const;
    float GetBuildingValueSum(const CString& good, bool positive) const;
    float GetOilReductionSum() const;
    bool CollectNearbyWaterRegions(std::vector<int>& ids) const;

    int32_t m_nImageVariant = 0;
    bool m_bStartLocation = false;
    bool m_bCoastal = false;
    float m_fPopulation = 10.0f;
    float m_fRefugees = 0.0f;
    float m_fStarvationLoss = 0.0f;
    float m_fCargoProductionBonus = 0.0f;
    int32_t m_nGroundRallyTargetId = 0;
    SMapPoint m_ptGroundRally;
    int32_t m_nSeaRallyTargetId = 0;
    SMapPoint m_ptSeaRally;
    int32_t m_nAirRallyTargetId = 0;
    bool m_bRepeatProduction = false;
    bool m_bProduceWealth = false;
    CString m_strBuildingToRemove;
    std::vector<std::unique_ptr<CBuildOrder>> m_listBuildOrders;
    std::vector<std::unique_ptr<CBuildCompletion>> m_listBuildCompletions;
    std::vector<const CBuildingDescription*> m_listBuildings;  // the unit set's; not owned
    std::vector<std::unique_ptr<CCityCargo>> m_listCargo;
};
