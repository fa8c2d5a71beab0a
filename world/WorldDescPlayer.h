// CWorldDescPlayer: one player's own copy of the game world on the machine
// where he plays. It holds what the server has shown him (the objects and
// terrain of its base world), his stores and national figures, his research,
// the messages, mails, chat groups and named selections of his game. The
// server changes it only through its updates (ServerToPlayerUpdate); the
// player's orders leave it as the update of a turn (SubmitOrders).
#pragma once

#include <memory>
#include <vector>

#include "core/IntList.h"
#include "rules/CustomFieldOrder.h"
#include "rules/NationalResources.h"
#include "rules/TechnologyResearchLevel.h"
#include "world/ChatRecords.h"
#include "world/EndGameState.h"
#include "world/PlayerUpdates.h"
#include "world/WorldDesc.h"

class CPlayer;
class CUnitTemplate;
class CUnitset;
class CWorldDescPlayerProxy;
class IResearchRules;

// Local time of day as "%I:%M%p" in lower case (mail, offers and message lines).
CString TimeOfDayText();

class CWorldDescPlayer : public CWorldDesc {
public:
    static constexpr int kVersion = 24;
    // A first int32 up to this is the player number of a save without version.
    static constexpr int kLastUnversionedPlayer = 19;
    static constexpr int32_t kWorldMarker = 29381123;
    static constexpr int32_t kEndMarker = 120912098;

    // The settings must outlive the world.
    CWorldDescPlayer(const CWorldBuildDesc* settings, int player, bool computerPlayer);
    ~CWorldDescPlayer() override;

    // Saving (version 24; reads 1-24) under the world mutex. A bad save
    // fails (false, stream marked overrun).
    void Serialize(CByteStream& stream) const override;
    bool Deserialize(CByteStream& stream) override;

    // Identity
    int GetOwnPlayer() const override { return m_iPlayer; }
    int GetViewPlayer() const override { return m_iPlayer; }
    bool TestPlayerBit(int bit, int player) const override;
    bool IsGameOver() const override { return m_bGameOver; }
    bool IsPlayerWorld() const override { return true; }
    const wchar_t* GetClassName() const override { return L"CWorldDescPlayer"; }
    bool GetActiveResearchLevel(int player, int& level) const override;
    CNationalResources& GetNationalData() { return m_National; }
    CPlayer* GetPlayer() const;
    CString GetPlayerUnitSubset() const;
    bool IsOutOfGame() const;
    // On: no resource warnings for five turns; off: shown again.
    void SetResourceWarningsSuppressed(bool suppressed);
    // A won game: the world is over from that time.
    void SetGameOver(float endTime);

    // Research
    void SetResearchRules(const IResearchRules* rules) { m_pRules = rules; }
    void SetResearchLevel(int level) { m_iResearchLevel = level; }
    CString GetCurrentResearch() const;
    void ClearResearchQueue() { m_ResearchQueue.clear(); }
    bool IsInResearchQueue(const CString& name) const;
    void RemoveFromResearchQueue(const CString& name);
    // Appends the name at the end of the queue (no test for duplicates).
    void AddToResearchQueue(const CString& name) { m_ResearchQueue.push_back(name); }
    bool HasResearchBonus(const CString& name) const;
    // In the own player's entry of the known-technology list.
    bool HasTechnology(const CString& name) const;
    CTechnologyResearchLevel* FindResearchLevel(const CString& name) const;
    // Replaces every record of the same name.
    void SetResearchProgress(std::unique_ptr<CTechnologyResearchLevel> record);
    float GetResearchPointsInvested(const CString& name) const;
    float GetResearchPointsRemaining(const CString& name) const;
    // A bonus technology counts half.
    float GetResearchQueuePoints() const;
    float GetResearchQueueTurns() const;
    // (pool, left); both 0 below a pool of 1.
    void GetFreeResearch(int& pool, int& left) const;
    void GetFreeProduction(int& pool, int& left) const;
    bool IsAllResearched();
    bool IsAllResearchedOrQueued();
    bool NeedsResearchOrders();
    // Drops queued technologies whose missing prerequisites are not queued
    // before them.
    void PruneResearchQueue();
    // The templates the player may build (initially buildable or enabled by
    // a technology he knows, of his unit subset), without those whose linked
    // template is among them. The current rules set unless one is given.
    void GetAvailableUnitTemplates(int player, std::vector<const CUnitTemplate*>& out,
                                   const CUnitset* unitset = nullptr) const;
    // Every template of the player's unit subset, buildable now or not, in
    // the unit set's order; nothing when no player has that number.
    void GetNationalUnitTemplates(int player, std::vector<const CUnitTemplate*>& out,
                                  const CUnitset* unitset = nullptr) const;

    // Stores and national figures (a good missing reads 0)
    using CWorldDesc::GetMoneyProduction;
    using CWorldDesc::GetOilProduction;
    float GetOilProduction() const;
    float GetOilConsumption() const;
    float GetOilNetChange() const;
    float GetFoodProduction() const;
    float GetFoodConsumption() const;
    float GetFoodNetChange() const;
    float GetIronProduction() const;
    float GetIronConsumption() const;
    float GetIronNetChange() const;
    float GetMoneyProduction() const;
    float GetMoneyConsumption() const;
    float GetMoneyNetChange() const;
    void UpdateNationalResources();
    // The national figures recomputed, then each good's production,
    // consumption and net change set to what the next turn will do to its
    // stock (ForecastOwnTurn): what the resource bar and the End Turn
    // warning read.
    void UpdateNationalSummary();
    // The own player's next turn of a good (CWorldDesc::ForecastTurn), with
    // research spending dropped as the turn server drops it when money is
    // short.
    void ForecastOwnTurn(const CString& good, STurnForecast& forecast) const;

    // Diplomacy, messages and lists
    void SetSneakAttackAllowed(int player, bool allowed);
    bool IsSneakAttackAllowed(int player) const { return m_SneakAttacks.Contains(player); }
    void SetTradeAgreementOpinion(const CString& name, const CString& text, int value);
    void GetTradeAgreementOpinion(const CString& name, CString& text, int& value) const;
    void AddEventMessage(std::unique_ptr<CInstantMessageLine> line) override;
    // Events stay owned by the world's national-event list.
    void AddMail(INationalGameEvent* mail);
    void AddSentMail(INationalGameEvent* mail) { m_SentMails.push_back(mail); }
    void AddForeignTradeEvent(INationalGameEvent* event);
    void AddOwnTradeEvent(INationalGameEvent* event) { m_OwnTradeEvents.push_back(event); }
    void AddChatGroup(std::unique_ptr<CChatGroup> group);
    // Removes and frees every entry that is this group.
    void RemoveChatGroup(const CChatGroup* group);
    CCustomFieldOrder* FindCustomFieldOrder(const CString& name) const;
    void AddCustomFieldOrder(std::unique_ptr<CCustomFieldOrder> order);
    void RemoveCustomFieldOrder(CCustomFieldOrder* order);
    void OnPlayerSubmittedOrders(int player, int turn);
    void OnPlayerUnsubmittedOrders(int player, int turn);
    void CheckAllMobileOrders();

    // Turn orders
    void BuildPlayerToServerUpdate(CPlayerToServerUpdateContent& update);
    void SubmitOrders();
    // Applies the server's update; the caller keeps and deletes it. An update
    // for another player, or with a bad type, turn or cell, changes nothing
    // (false).
    bool ServerToPlayerUpdate(CServerToPlayerUpdateContent& update);
    // Fills a new world from the host's server world (nothing without one or
    // without the player's proxy).
    void InitFromServerWorld();
    void InitFromServerWorld(CWorldDesc& server, CWorldDescPlayerProxy& proxy);

    // Lists, read by the interface
    const std::vector<CString>& GetResearchQueue() const { return m_ResearchQueue; }
    std::vector<CString>& GetResearchQueueRef() { return m_ResearchQueue; }
    const std::vector<CString>& GetBonusTechnologies() const { return m_Bonus; }
    std::vector<CString>& GetBonusTechnologiesRef() { return m_Bonus; }
    const std::vector<CString>& GetCompletedTechnologies() const { return m_Completed; }
    const std::vector<std::unique_ptr<CTechnologyResearchLevel>>& GetResearchProgress() const { return m_Progress; }
    const std::vector<std::unique_ptr<CInstantMessageLine>>& GetMessageLines() const { return m_MessageLines; }
    const std::vector<std::unique_ptr<CChatGroup>>& GetChatGroups() const { return m_ChatGroups; }
    const std::vector<INationalGameEvent*>& GetReceivedMails() const { return m_ReceivedMails; }
    const std::vector<INationalGameEvent*>& GetSentMails() const { return m_SentMails; }
    const std::vector<INationalGameEvent*>& GetForeignTradeEvents() const { return m_ForeignTradeEvents; }
    const std::vector<INationalGameEvent*>& GetOwnTradeEvents() const { return m_OwnTradeEvents; }
    const std::vector<std::unique_ptr<CCustomFieldOrder>>& GetCustomFieldOrders() const { return m_CustomFieldOrders; }
    const CIntList& GetSneakAttacks() const { return m_SneakAttacks; }
    IPlayerTechnologyList* GetKnownTechnologies() const { return m_pKnownTechnologies.get(); }
    void SetKnownTechnologies(std::unique_ptr<IPlayerTechnologyList> list) { m_pKnownTechnologies = std::move(list); }
    const IWorldRecord* GetNationalSummary() const { return m_pNationalSummary.get(); }
    std::vector<std::unique_ptr<IWorldRecord>>& GetAIAttackRecords() { return m_AIAttackRecords; }
    const CEndGameState& GetEndGameState() const { return m_EndGameState; }

    int32_t m_iLastSubmittedTurn = 0;
    int32_t m_iLastReceivedTurn = 0;
    int32_t m_iResourceWarningTurn = 0;
    bool m_bMapResize = false;      // not saved
    bool m_bFirstDisplay = false;   // not saved; the game screen clears it when it first shows the world
    bool m_bBusy = false;           // while the mobiles check their orders
    bool m_bGameOver = false;
    float m_fGameEndTime = 0.0f;
    float m_fOil = 0.0f;
    float m_fFood = 0.0f;
    float m_fIron = 0.0f;
    float m_fMoney = 0.0f;
    float m_fTrade[4] = {};         // shown as trade; never set here, saved as zeros
    float m_fCivilianDeaths = 0.0f;
    float m_fFoodSupply = 1.0f;
    float m_fIronSupply = 1.0f;
    float m_fOilSupply = 1.0f;
    int32_t m_iResearchLevel = 0;
    CString m_strResearchHint;
    bool m_bAllResearched = false;
    int32_t m_iSharedSightMask = 0;
    int32_t m_iFreeProduction = 0;
    int32_t m_iFreeResearch = 0;

private:
    const IResearchRules& Rules() const;
    bool IsAllowedAndUnknown(const CString& name) const;
    bool PrerequisitesKnown(const CString& name) const;
    void AddSubmitLine(int player, int turn, int textId, const wchar_t* english);
    void RebuildTradeEventLists();
    bool IsValidUpdate(const CServerToPlayerUpdateContent& update) const;
    void ApplyUpdateUnderLock(CServerToPlayerUpdateContent& update);
    void TakePlayerEntries(CServerToPlayerUpdateContent& update);
    void ApplyResearch(CServerToPlayerUpdateContent& update);
    void ApplyNationalEvents(CServerToPlayerUpdateContent& update);
    void ApplyObjects(CServerToPlayerUpdateContent& update);
    void ApplyTerrain(const CServerToPlayerUpdateContent& update);
    void AutosaveIfAllReceived(int turn);
    bool ReadOwnSection(CByteStream& stream, int version);
    bool ReadRecords(CByteStream& stream, int version);

    int m_iPlayer;
    const IResearchRules* m_pRules = nullptr;
    CEndGameState m_EndGameState;
    CNationalResources m_National;
    std::vector<CString> m_ResearchQueue;
    std::vector<CString> m_Bonus;
    std::vector<std::unique_ptr<CTechnologyResearchLevel>> m_Progress;
    std::vector<CString> m_Completed;
    std::unique_ptr<IWorldRecord> m_pNationalSummary;
    std::vector<std::unique_ptr<IWorldRecord>> m_AIAttackRecords;
    std::unique_ptr<IPlayerTechnologyList> m_pKnownTechnologies;
    CString m_strOpinionName;
    CString m_strOpinionText;
    int32_t m_iOpinionValue = 0;
    std::vector<std::unique_ptr<CCustomFieldOrder>> m_CustomFieldOrders;
    CIntList m_SneakAttacks;
    std::vector<std::unique_ptr<CInstantMessageLine>> m_MessageLines;
    std::vector<std::unique_ptr<CChatGroup>> m_ChatGroups;
    std::vector<INationalGameEvent*> m_ReceivedMails;
    std::vector<INationalGameEvent*> m_SentMails;
    std::vector<INationalGameEvent*> m_ForeignTradeEvents;
    std::vector<INationalGameEvent*> m_OwnTradeEvents;
};
