// What a player world reads of the server's update and fills into the
// player's orders, and the records of the layers above that it keeps and
// saves without looking into them. The turn server's update classes derive
// from the two content classes and add their stream forms; the records come
// from the factory those layers install (SetPlayerWorldRecords).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/BoolMap.h"
#include "core/IntList.h"
#include "platform/String.h"
#include "world/EndGameState.h"
#include "world/PlayerFoodMultipliers.h"
#include "world/WorldObjects.h"

class CByteStream;
class CCustomFieldOrder;
class CMapLabel;
class CMapLinePoint;
class CPlayerRelations;
class CRoadChunk;
class CScenarioPopupText;
class CTechnologyResearchLevel;
class CTurnBasedNationalBorders;
class CWorldBuildDesc;
class CWorldDescPlayer;

// Update types.
enum EServerToPlayerUpdateType : int {
    enumUpdateNone = 1,
    enumTradeAgreementUpdate = 2,
    enumTurnUpdate = 3,
    enumEndOfGameUpdate = 4,
    enumFullUpdate = 5,
};

// The known technologies of every player (one entry per player).
class IPlayerTechnologyList : public IWorldRecord {
public:
    virtual bool HasTechnology(int player, const CString& name) const = 0;
    // Replaces the player's entry (creating it).
    virtual void SetTechnologies(int player, const std::vector<CString>& names) = 0;
};

// One terrain cell the server shows the player.
struct STerrainCellRecord {
    int16_t m_iX = 0;
    int16_t m_iY = 0;
    uint8_t m_uTerrain = 0;
    uint8_t m_uLandType = 0;
    uint8_t m_uTerrainCode = 0;
    uint8_t m_uMapColouring = 0;
    int16_t m_iCityId = 0;
    uint8_t m_uImpassable = 0;
};

// The server's answer to one player after a turn, a trade agreement, the end
// of the game, or everything he knows again (type 5).
class CServerToPlayerUpdateContent {
public:
    CServerToPlayerUpdateContent();
    virtual ~CServerToPlayerUpdateContent();
    CServerToPlayerUpdateContent(const CServerToPlayerUpdateContent&) = delete;
    CServerToPlayerUpdateContent& operator=(const CServerToPlayerUpdateContent&) = delete;

    // The list of flats of one class (units, unit groups, cities, resource
    // sites, airfields, fortifications, mountains, unit orders, point objects).
    std::vector<std::unique_ptr<CBaseObject_Flat>>& Flats(EObjectClass objectClass);

    int32_t m_iType = enumUpdateNone;
    int32_t m_iPlayer = 0;        // the recipient
    int32_t m_iTurn = 0;
    CString m_strSettingsText;    // the game title the host sends
    std::unique_ptr<CWorldBuildDesc> m_pSettings;  // first update only
    CEndGameState m_EndGameState;
    CPlayerFoodMultipliers m_FoodMultipliers;
    std::unique_ptr<IWorldRecord> m_pNationalSummary;
    std::unique_ptr<IWorldRecord> m_pReplayList;   // null when empty
    float m_fOil = 0.0f;
    float m_fFood = 0.0f;
    float m_fIron = 0.0f;
    float m_fMoney = 0.0f;
    float m_fCivilianDeaths = 0.0f;
    float m_fOilSupply = 1.0f;
    float m_fIronSupply = 1.0f;
    float m_fFoodSupply = 1.0f;
    int32_t m_iFreeResearch = 0;
    int32_t m_iFreeProduction = 0;
    int32_t m_iSharedSightMask = 0;
    std::unique_ptr<CBoolMap> m_pSightMap;         // world units
    std::vector<STerrainCellRecord> m_TerrainCells;
    // The player world takes the elements of these lists (leaving them empty).
    std::vector<std::unique_ptr<CRoadChunk>> m_RoadChunks;
    std::vector<std::unique_ptr<CMapLinePoint>> m_MapLinePoints;
    std::unique_ptr<CTurnBasedNationalBorders> m_pBorders;  // its players are taken
    std::vector<std::unique_ptr<CMapLabel>> m_MapLabels;
    std::vector<std::unique_ptr<INationalGameEvent>> m_NationalEvents;
    std::vector<std::unique_ptr<CScenarioPopupText>> m_PopupTexts;
    std::vector<std::unique_ptr<IWorldAnimation>> m_Animations;
    int32_t m_iResearchLevel = 0;
    std::vector<CString> m_ResearchQueue;
    std::vector<CString> m_CompletedTechnologies;
    std::vector<CString> m_BonusTechnologies;
    std::vector<std::unique_ptr<CTechnologyResearchLevel>> m_ResearchProgress;
    std::unique_ptr<IPlayerTechnologyList> m_pKnownTechnologies;
    std::unique_ptr<CPlayerRelations> m_pRelations;

private:
    std::vector<std::unique_ptr<CBaseObject_Flat>> m_Flats[10];
};

// A player's orders of one turn. The custom field orders stay owned by the
// player world that filled the update.
class CPlayerToServerUpdateContent {
public:
    CPlayerToServerUpdateContent();
    virtual ~CPlayerToServerUpdateContent();
    CPlayerToServerUpdateContent(const CPlayerToServerUpdateContent&) = delete;
    CPlayerToServerUpdateContent& operator=(const CPlayerToServerUpdateContent&) = delete;

    // Units, unit groups, cities, airfields, unit orders and point objects.
    std::vector<std::unique_ptr<CBaseObject_Flat>>& Flats(EObjectClass objectClass);
    const std::vector<std::unique_ptr<CBaseObject_Flat>>& Flats(EObjectClass objectClass) const;

    int32_t m_iPlayer = 0;
    int32_t m_iTurn = 0;
    int32_t m_iResearchLevel = 0;
    std::vector<CString> m_ResearchQueue;
    CIntList m_SneakAttacks;
    std::vector<CCustomFieldOrder*> m_CustomFieldOrders;  // not owned

private:
    std::vector<std::unique_ptr<CBaseObject_Flat>> m_Flats[10];
};

// What a player world asks of its objects beyond IWorldPoi and IWorldOrder
// (the object classes implement it beside them).
class IPlayerWorldObject {
public:
    virtual ~IPlayerWorldObject() = default;
    // The filled record of the player's orders for the object, or null when
    // it sends none (a unit another player controls); listClass names the
    // update's list.
    virtual std::unique_ptr<CBaseObject_Flat> MakePlayerToServerFlat(int ownPlayer, EObjectClass& listClass) const = 0;
    // A copy for a player's world keeps only that player's observer record.
    virtual void KeepOnlyObserver(int player) { (void)player; }
    // A mobile checks its orders at the start of a turn.
    virtual void CheckOrders() {}
    // A city's production still needed by its build queue.
    virtual float GetProductionStillNeeded() const { return 0.0f; }
    // The server's record of the object for the player's update at the
    // detail level (1 own in a turn update, 2 own otherwise, 3 foreign), or
    // null when its class sends none; listClass names the update's list.
    // Hands the player the events he has not had yet.
    virtual std::unique_ptr<CBaseObject_Flat> MakeServerToPlayerFlat(int player, int detail,
                                                                     EObjectClass& listClass) const {
        (void)player;
        (void)detail;
        (void)listClass;
        return nullptr;
    }
    // The owner's update must carry the object though no new event is due
    // (a changed unit or group clears its mark here).
    virtual bool TakeOwnerUpdateDue() { return false; }
};

// What a player world asks of national events beyond INationalGameEvent.
class IPlayerWorldEvent {
public:
    virtual ~IPlayerWorldEvent() = default;
    // Bit n set: player n receives it.
    virtual uint32_t GetRecipientMask() const = 0;
    // The event's effect on a player's world (a mail joins its lists, a won
    // game ends it).
    virtual void ApplyToPlayerWorld(CWorldDescPlayer& world) { (void)world; }
    // A trade-agreement event: the player who made the agreement; 0 for
    // other events.
    virtual int GetTradeAgreementMaker() const { return 0; }
};

// What a player world asks of animations beyond IWorldAnimation.
class IPlayerWorldAnimation {
public:
    virtual ~IPlayerWorldAnimation() = default;
    virtual uint32_t GetRecipientMask() const = 0;
    // Finds its animation template before it joins a world.
    virtual void BindTemplate() {}
};

// Makes and reads the records of the layers above that a player world keeps.
class IPlayerWorldRecords {
public:
    virtual ~IPlayerWorldRecords() = default;
    // Each reader gives null on bad data.
    virtual std::unique_ptr<IWorldRecord> ReadNationalSummary(CByteStream& stream) = 0;
    virtual std::unique_ptr<IPlayerTechnologyList> CreateTechnologyList() = 0;
    virtual std::unique_ptr<IPlayerTechnologyList> ReadTechnologyList(CByteStream& stream) = 0;
    virtual std::unique_ptr<IWorldRecord> ReadAIAttackRecord(CByteStream& stream) = 0;
    // The computer player attached to a player, or null.
    virtual const IWorldRecord* FindComputerPlayer(int player) = 0;
    // Reads a computer player for the player and hands it to the game; false
    // on bad data.
    virtual bool ReadComputerPlayer(CByteStream& stream, int player) = 0;
    virtual std::unique_ptr<ITradeAgreement> CopyTradeAgreement(const ITradeAgreement& agreement) = 0;
};

// The installed factory, or null. The caller keeps ownership.
IPlayerWorldRecords* GetPlayerWorldRecords();
void SetPlayerWorldRecords(IPlayerWorldRecords* records);
