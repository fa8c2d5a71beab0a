// CWorldBuildDesc: the settings of one game: random world, map or scenario,
// its size and wrap, calendar, rules set, density and rules-modifier options,
// victory condition, random computer players, the players and the initial
// teams. Saved as the "XV" section; also holds the wrap-aware geometry that
// all map code uses.
#pragma once

#include <cmath>
#include <memory>
#include <vector>

#include "platform/String.h"
#include "world/GameCalendar.h"
#include "world/Location.h"
#include "world/Player.h"
#include "world/PlayerTeamSetup.h"

class CByteStream;

// Raised when a version-15 record is read (such records lost the resources
// flag); the game screen clears it once it has looked at the world.
extern bool g_bSettingsReadAtVersion15;

// One (player number, message-target name, message-target id) triple.
struct CPlayerTargetMatch {
    int m_iPlayer = 0;
    CString m_strTargetName;
    int m_iTargetId = -1;
};

class CWorldBuildDesc {
public:
    // Construction and lifetime
    CWorldBuildDesc();
    ~CWorldBuildDesc();
    CWorldBuildDesc(const CWorldBuildDesc&) = delete;
    CWorldBuildDesc& operator=(const CWorldBuildDesc&) = delete;
    // The setup screens' defaults; keeps the map, description, calendar and players.
    void ResetToDefaults();
    void DeletePlayers();

    // Saving: the "XV" section, version 20; reads versions 1-20 (later ones as 20).
    void Serialize(CByteStream& stream) const;
    // False (and the stream marked overrun) on short or bad data: a player
    // count outside 0..10, a player number outside 1..count, a team member that
    // is no player number, or a count larger than the bytes that follow.
    bool Deserialize(CByteStream& stream);
    static constexpr int kVersion = 20;
    // One "XV" section as a whole file, written atomically.
    bool SaveToFile(const CString& path) const;
    bool LoadFromFile(const CString& path);
    // The per-user data folder + "\LastGameSettings.data".
    static CString GetLastGameSettingsPath();

    // Players and teams
    CPlayer* FindPlayer(int number) const;
    // The first player of kind 0, or of kind 1 named as the local user; else 0.
    int GetLocalPlayerNumber() const;
    bool IsPBEMGame() const;
    int GetHumanPlayerCount() const;
    int GetComputerPlayerCount() const;
    int GetRemainingPlayerCount() const;
    int GetRemainingHumanPlayerCount() const;
    void GetPlayerNames(std::vector<CString>& names) const;
    CPlayerTeamSetup* FindTeam(const CString& name) const;
    // Takes kind and message target of each player from other's player of the same number.
    void CopyMessageTargetsFrom(const CWorldBuildDesc& other);
    void AddPlayerTargetMatches(std::vector<CPlayerTargetMatch>& matches) const;
    // Adds min..max computer players (never more than 10 players in all).
    void AddRandomComputerPlayers();
    // A flag no player has yet, and a name for it that no player has.
    void PickRandomFlagAndName(CString& name, CString& flag) const;
    // Appends a player the record then owns.
    void AddPlayer(std::unique_ptr<CPlayer> player);
    // Appends a team unless one of that name exists; false then.
    bool AddTeam(std::unique_ptr<CPlayerTeamSetup> team);

    // Texts
    // "Random Map, Standard (Smith), 3 Players".
    CString GetGameDescription() const;
    // "Game-Client-P02" -> "Game"; "Game-Server-P01" -> "Game".
    static CString StripClientServerSuffix(const CString& text);

    // Accessors
    CString GetMapFileName() const { return m_strMapFileName; }
    void SetMapFileName(const CString& name) { m_strMapFileName = name; }
    CString GetUnitsetName() const { return m_strUnitsetFileName; }
    // Sets a world size in units and the cell counts with it.
    void SetWorldSize(int width, int height);
    // True when no rules modifier differs from its default ("(None)").
    bool HasDefaultRulesModifiers() const;

    // Geometry (world units unless said)
    // Straight-line distance, the short way round on a wrapping axis (inline:
    // path searches ask it in their inner loop).
    float GetDistance(float x1, float y1, float x2, float y2) const {
        float dx = std::fabs(x2 - x1);
        float dy = std::fabs(y2 - y1);
        if (m_bWrapX && dx > m_iWorldWidth / 2.0f) dx = m_iWorldWidth - dx;
        if (m_bWrapY && dy > m_iWorldHeight / 2.0f) dy = m_iWorldHeight - dy;
        return std::sqrt(dx * dx + dy * dy);
    }
    // The vector from the second point to the first, the short way round.
    void GetDelta(float x1, float y1, float x2, float y2, float& outX, float& outY) const;
    // The same distance in cells.
    float GetCellDistance(int cx1, int cy1, int cx2, int cy2) const;
    // Brings a point back into the world on a wrapping axis (one step each way).
    void WrapPoint(float& x, float& y) const;
    void WrapPoint(int& x, int& y) const;
    // The point brought into the world on both axes, whatever the wrap flags say.
    CLocation GetWrappedPoint(float x, float y) const;

    CString m_strGameName;                 // saved game to continue
    int m_iGameTurn = 0;                   // its turn
    CString m_strGameId;                   // unique id of the game
    int m_iMapKind = 0;                    // 0 random world, 1 map file, 2 scenario file
    CString m_strMapTitle;
    CString m_strMapFileName;
    CString m_strAuxText;                  // base name of the multiplayer save files
    CGameCalendar m_Calendar;
    int m_iAuxValue = 0;                   // carried and saved only
    bool m_bWrapX = false;
    bool m_bWrapY = false;
    bool m_bUseGameTimer = false;
    int m_iSecondsPerTurn = 0;
    bool m_bAuxFlag = false;               // carried only, not saved
    // No team may be formed. The saved form has no place for it, so it
    // holds for the running game only (off in every loaded one).
    bool m_bTeamsLocked = false;
    float m_fElevationBrightness = 1.0f;
    int m_iLandForm = 0;                   // 0 Small Islands .. 6 Pangea
    float m_fRainfall = 0.5f;              // not saved
    float m_fMountains = 0.7f;             // not saved
    int m_iLandDensity = 50;               // percent of land; -1 random 30-70
    int m_iDensityMode = 0;                // 0 Normal, 1 Random, 2 Custom
    int m_iCityDensity = 0;                // density offsets in percent
    int m_iGoldDensity = 0;
    int m_iFoodDensity = 0;
    int m_iIronDensity = 0;
    int m_iOilDensity = 0;
    int m_iFreeProduction = 0;
    int m_iFreeResearch = 0;
    int m_iPlayerCount = 0;                // players are numbered 1..count
    std::vector<std::unique_ptr<CPlayer>> m_Players;
    std::vector<std::unique_ptr<CPlayerTeamSetup>> m_Teams;  // initial teams
    int m_iMinRandomAIPlayers = 0;
    int m_iMaxRandomAIPlayers = 0;
    int m_iRandomAIPlayerKind = enumNoviceAI;
    float m_fRandomAIProduction = 1.0f;
    CString m_strRandomAIUnitsubset;
    int m_iVisibilityMode = 0;             // 0 normal; 1, 2 every cell visible
    int m_iAuxValue2 = 0;                  // carried and saved only
    int m_iWorldWidth = 0;                 // world units
    int m_iWorldHeight = 0;
    int m_iCellsX = 0;                     // width / 4
    int m_iCellsY = 0;                     // height / 4
    CString m_strDescription;
    CString m_strUnitsetFileName;          // title.author.version.unitset
    CString m_strUnitsetTitle;
    bool m_bResources = true;              // resources are in the game
    int m_iStartingCities = 2;             // per player, unless the player sets its own
    bool m_bRandomCityLocations = false;
    bool m_bPermanentWar = false;          // all players permanently at war
    int m_iVictoryCondition = 1;           // 1 last player/team; 2, 3, 4: 90, 80, 70% population
    int m_iEndTurn = 0;                    // 0: no last turn
    float m_fResearchRate = 1.0f;          // 1.0 = 100%
    int m_iFreeResearchCost = 0;

private:
    // Writes the "XV" section; without the lists it holds no players and no
    // teams and keeps texts in UTF-16: the in-memory backup of a read.
    void WriteSection(CByteStream& stream, bool withLists) const;
    // Reads one "XV" section in place; players and teams change only when the
    // whole section is good. Without the lists it reads what WriteSection
    // wrote without them. False on bad data.
    bool ReadSection(CByteStream& stream, bool withLists);
};
