// What a computer player's strategic planner asks of the game around it: the
// settings' players, the computer-player manager and the server world. The
// computer player implements it over the real ones; tests use a fake.
#pragma once

#include <cstdint>
#include <vector>

#include "core/Matrix2D.h"
#include "platform/String.h"

struct CAITradeOffer;
class CTechnologyDesc;

// Relation states of a towards b.
enum EAIRelation : int { kRelationWar = 1, kRelationNeutral = 2, kRelationAlliance = 3, kRelationTeam = 4,
                         kRelationSelf = 5 };

class IAIPlannerGame {
public:
    virtual ~IAIPlannerGame() = default;

    // Settings
    virtual int GetNumberOfPlayers() const = 0;
    // A settings entry exists.
    virtual bool HasPlayer(int player) const = 0;
    // It exists and is neither eliminated nor resigned.
    virtual bool IsPlayerLive(int player) const = 0;
    virtual bool IsHuman(int player) const = 0;
    virtual int GetNumberOfPlayersInGame() const = 0;
    // Player numbers in the settings' list order.
    virtual std::vector<int> GetPlayersInListOrder() const = 0;
    virtual bool AllPlayersPermanentlyAtWar() const = 0;
    virtual bool CannotDeclareWar(int player) const = 0;
    virtual bool CannotMakeOrAcceptPeace(int player) const = 0;

    // Computer players
    virtual bool IsComputerPlayer(int player) const = 0;
    // Novice -0.03 towards computer players; Veteran -0.03 and Elite -0.06 towards humans.
    virtual float GetLevelAdjustment1(int player) const = 0;
    virtual float GetLevelAdjustment2(int player) const = 0;
    virtual float GetPersonalityValue(int player, int index) const = 0;
    // The owning computer player's proposal counter, raised by one.
    virtual int NextProposalId() = 0;

    // Server world
    virtual bool HasServerWorld() const = 0;
    virtual int GetCurrentTurn() const = 0;
    virtual int GetRelation(int a, int b) const = 0;
    virtual void SetRelation(int a, int b, int state) = 0;
    // Replays the interaction history onto the matrices (cells at (a, b) = a towards b).
    virtual void ApplyInteractions(int turn, CMatrix2DOf<int32_t>& relations, CMatrix2DOf<float>& feelings) = 0;
    // Turns since the latest declaration of war or sneak attack between them; -1 at peace.
    virtual int GetTurnsAtWar(int a, int b) const = 0;
    // 0..1
    virtual float GetAttitude(int a, int b) const = 0;
    virtual CString MakeUniqueId() = 0;
    // The world lock (the server world's mutex) around answers given on
    // the thread that executes messages.
    virtual void LockWorld() {}
    virtual void UnlockWorld() {}
    virtual int GetMessageTargetId(int player) const { (void)player; return 0; }

    // Trade
    // Refreshes the player's national resource estimates in its proxy.
    virtual void RefreshNationalResources(int player) { (void)player; }
    virtual float GetGoodStock(int player, const CString& good) const { (void)player, (void)good; return 0.0f; }
    // Below 1 critical, 2 shortage, 3 adequate, 4 surplus, above 4 ample.
    virtual float GetGoodStatus(int player, const CString& good) const { (void)player, (void)good; return 3.0f; }
    // Research points the player still needs for it (0 when known or not in its records).
    virtual float GetRemainingResearchPoints(int player, const CString& tech) const { (void)player, (void)tech; return 0.0f; }
    virtual bool HasResearchBonus(int player, const CString& tech) const { (void)player, (void)tech; return false; }
    virtual bool HasTechnology(int player, const CString& tech) const { (void)player, (void)tech; return false; }
    // The rules' "Cost"; 0 for an unknown technology.
    virtual float GetTechnologyCost(const CString& tech) const { (void)tech; return 0.0f; }
    virtual bool CanBeFulfilled(const CAITradeOffer& offer) const { (void)offer; return true; }
    // Appends a trade interaction (row player's feelings towards the column player).
    virtual void RecordTradeInteraction(int turn, int a, int b, const CString& name, int value, int row, int column,
                                        float bonus) {
        (void)turn, (void)a, (void)b, (void)name, (void)value, (void)row, (void)column, (void)bonus;
    }

    // Research
    virtual float GetMoney(int player) const { (void)player; return 0.0f; }
    // Research points per turn of the player's present research level.
    virtual float GetResearchPointsPerTurn(int player) const { (void)player; return 0.0f; }
    // The summed "Cost" of the technologies the player knows.
    virtual float GetKnownTechnologyCost(int player) const { (void)player; return 0.0f; }
    virtual bool KnowsAllTechnologies(int player) const { (void)player; return false; }
    virtual std::vector<const CTechnologyDesc*> GetResearchableTechnologies(int player) const {
        (void)player;
        return {};
    }
    virtual std::vector<CString> GetAllPrerequisites(const CTechnologyDesc& tech) const;
    // The technology is allowed to the player's unit subset.
    virtual bool IsTechnologyAllowed(int player, const CString& tech) const { (void)player, (void)tech; return true; }
    virtual void SetResearchLevel(int player, int level) { (void)player, (void)level; }
    // Replaces the player's research queue.
    virtual void SetResearchQueue(int player, const std::vector<CString>& queue) { (void)player, (void)queue; }
    // The computer player's resource factor of a good ("Food", "Iron", ...).
    virtual float GetResourceFactor(int player, const CString& good) const { (void)player, (void)good; return 0.0f; }
    // The player's units whose type upgrades into one of the named types.
    virtual int CountUnitsUpgradingTo(int player, const std::vector<CString>& types) const {
        (void)player, (void)types;
        return 0;
    }
    virtual std::vector<float> GetCityPopulations(int player) const { (void)player; return {}; }
    // A building's population multiplier, addend and cost; false when the rules have none.
    virtual bool GetBuildingGrowth(const CString& name, float& multiplier, float& addend, float& cost) const {
        (void)name, (void)multiplier, (void)addend, (void)cost;
        return false;
    }
    // Output of the player's Food sites on the coast, or inland.
    virtual float GetFoodSiteOutput(int player, bool coastal) const { (void)player, (void)coastal; return 0.0f; }

    // Writes a line to the debug log when it is on.
    virtual void DebugLog(const CString& title, const CString& text) { (void)title, (void)text; }
};
