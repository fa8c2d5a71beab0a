/*
 * Keeps one game's settings, moves them to and from a versioned byte section, answers questions
 * about players and teams, and does map geometry on wrapping axes. Saving and loading share one
 * field order in WriteSection and ReadSection; Deserialize first writes the current fields to a
 * memory backup, so a failed read can be undone. Loaded players and teams wait in local lists
 * until the whole section has proved good. Random computer players are added on top of the
 * existing list and count, so the fixed players have to be in place first. The geometry relies on
 * SetWorldSize keeping world size and cell counts in step.
 */
#include "world/WorldBuildDesc.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/BCString.h"
#include "core/ByteStream.h"
#include "core/DocumentFileName.h"
#include "core/LanguageTable.h"
#include "platform/Paths.h"
#include "platform/Random.h"
#include "world/PlayerTeam.h"

// ReadSection only raises this and never lowers it, so it stays set through later reads of other
// versions until a caller clears it.
bool g_bSettingsReadAtVersion15 = false;

namespace {

// PickRandomFlagAndName draws an index with % 16, so the table's size and that divisor have to
// change together.
constexpr const wchar_t* kRandomFlags[16] = {
    L"Brazil.bmp",      L"Canada.bmp",          L"Cuba.bmp",         L"Finland.bmp",
    L"Germany (Axis).bmp", L"India.bmp",        L"Japan (War Flag).bmp", L"Nigeria.bmp",
    L"Pakistan.bmp",    L"Portugal.bmp",        L"Russia (USSR).bmp", L"Scotland.bmp",
    L"Spain.bmp",       L"Sweden.bmp",          L"United Kingdom.bmp", L"United States.bmp",
};

// Texts of the saved form are 8-bit; the in-memory backup of a read keeps
// them whole, so a failed read gives back exactly what was there.
void WriteText(CByteStream& stream, const CString& text, bool saved) {
    if (saved) stream.WriteAnsiString(text);
    else stream.WriteUnicodeString(text);
}

// Has to choose the same form as WriteText for the same flag, or every field after the first text
// is read from the wrong position.
void ReadText(CByteStream& stream, CString& text, bool saved) {
    if (saved) stream.ReadAnsiString(text);
    else stream.ReadUnicodeString(text);
}

}  // namespace

// A new record has its own game id at once but still has no players and a count of 0;
// ResetToDefaults sets the count to 2 instead.
CWorldBuildDesc::CWorldBuildDesc() {
    GetWorldServices().GetDefaultUnitset(m_strUnitsetFileName, m_strUnitsetTitle);
    m_strGameId = CBCString::MakeUniqueId();
}

CWorldBuildDesc::~CWorldBuildDesc() = default;

// The count becomes 2 while m_Players stays as it is, so a caller has to bring the two together.
// Serialize writes only players numbered up to the count, and a load expects exactly that many.
void CWorldBuildDesc::ResetToDefaults() {
    m_strGameName.Empty();
    m_iGameTurn = 0;
    m_iMapKind = 0;
    m_strAuxText.Empty();
    m_fElevationBrightness = 1.0f;
    m_fRainfall = 0.5f;
    m_fMountains = 0.7f;
    m_fRandomAIProduction = 1.0f;
    SetWorldSize(1000, 1000);
    m_iAuxValue = 0;
    m_bWrapX = m_bWrapY = false;
    m_iPlayerCount = 2;
    m_iLandForm = 0;
    m_iLandDensity = 50;
    m_iDensityMode = 0;
    m_iCityDensity = m_iGoldDensity = m_iFoodDensity = m_iIronDensity = m_iOilDensity = 0;
    m_iFreeProduction = m_iFreeResearch = 0;
    m_iVisibilityMode = 0;
    m_iAuxValue2 = 0;
    m_bUseGameTimer = false;
    m_iSecondsPerTurn = 0;
    m_bAuxFlag = false;
    m_bTeamsLocked = false;
    m_iMinRandomAIPlayers = m_iMaxRandomAIPlayers = 0;
    m_iRandomAIPlayerKind = enumNoviceAI;
    m_strRandomAIUnitsubset.Empty();
    // The service hands out file name and title together; only the file name is wanted here, so
    // the title goes to a local and the member is emptied.
    CString title;
    GetWorldServices().GetDefaultUnitset(m_strUnitsetFileName, title);
    m_strUnitsetTitle.Empty();
    m_iStartingCities = 2;
    m_bRandomCityLocations = false;
    m_bPermanentWar = false;
    m_bResources = true;
    m_Teams.clear();
    m_iVictoryCondition = 1;
    m_iEndTurn = 0;
    m_fResearchRate = 1.0f;
    m_iFreeResearchCost = 0;
    m_strGameId = CBCString::MakeUniqueId();
}

void CWorldBuildDesc::DeletePlayers() { m_Players.clear(); }

// ---------------------------------------------------------------------------
// Saving

void CWorldBuildDesc::Serialize(CByteStream& stream) const { WriteSection(stream, true); }

// The order of these writes is the file format. A new field needs a higher kVersion and a matching
// version test at the same place in ReadSection, or older saves shift from that point on. Without
// the lists the player count is still written, but no player records follow it.
void CWorldBuildDesc::WriteSection(CByteStream& stream, bool withLists) const {
    stream.WriteTag("XV");
    stream.WriteInt32(kVersion);
    WriteText(stream, m_strGameName, withLists);
    stream.WriteInt32(m_iGameTurn);
    stream.WriteInt32(m_iMapKind);
    WriteText(stream, m_strMapTitle, withLists);
    WriteText(stream, m_strMapFileName, withLists);
    WriteText(stream, m_strAuxText, withLists);
    m_Calendar.Serialize(stream);
    stream.WriteInt32(m_iAuxValue);
    WriteText(stream, m_strDescription, withLists);
    WriteText(stream, m_strUnitsetFileName, withLists);
    WriteText(stream, m_strUnitsetTitle, withLists);
    stream.WriteInt32(m_iStartingCities);
    stream.WriteBool(m_bRandomCityLocations);
    stream.WriteBool(m_bPermanentWar);
    stream.WriteBool(m_bResources);
    stream.WriteInt32(m_iVictoryCondition);
    stream.WriteInt32(m_iEndTurn);
    stream.WriteFloat(m_fResearchRate);
    stream.WriteInt32(m_iFreeResearchCost);
    stream.WriteInt32(m_iWorldWidth);
    stream.WriteInt32(m_iWorldHeight);
    stream.WriteBool(m_bWrapX);
    stream.WriteBool(m_bWrapY);
    stream.WriteBool(m_bUseGameTimer);
    stream.WriteInt32(m_iSecondsPerTurn);
    stream.WriteFloat(m_fElevationBrightness);
    // ReadSection skips this byte; dropping it would shift all the fields after it by one.
    stream.WriteByte(0);
    stream.WriteInt32(m_iLandForm);
    stream.WriteInt32(m_iDensityMode);
    stream.WriteInt32(m_iLandDensity);
    stream.WriteInt32(m_iCityDensity);
    stream.WriteInt32(m_iGoldDensity);
    stream.WriteInt32(m_iFoodDensity);
    stream.WriteInt32(m_iIronDensity);
    stream.WriteInt32(m_iOilDensity);
    stream.WriteInt32(m_iFreeProduction);
    stream.WriteInt32(m_iFreeResearch);
    stream.WriteInt32(m_iVisibilityMode);
    stream.WriteInt32(m_iAuxValue2);
    stream.WriteInt32(m_iPlayerCount);
    if (withLists)
        for (const auto& player : m_Players)
            if (player->m_iNumber <= m_iPlayerCount) player->Serialize(stream);
    // The backup still writes a count of 0, because ReadSection takes an int32 here in both forms.
    stream.WriteInt32(withLists ? static_cast<int32_t>(m_Teams.size()) : 0);
    if (withLists)
        for (const auto& team : m_Teams) {
            // Team names are UTF-16 even in the saved form, unlike the other texts, and
            // ReadSection reads them that way without asking the flag.
            stream.WriteUnicodeString(team->m_strName);
            team->m_Members.Serialize(stream);
        }
    stream.WriteInt32(m_iMinRandomAIPlayers);
    stream.WriteInt32(m_iMaxRandomAIPlayers);
    stream.WriteInt32(m_iRandomAIPlayerKind);
    stream.WriteFloat(m_fRandomAIProduction);
    WriteText(stream, m_strRandomAIUnitsubset, withLists);
    WriteText(stream, m_strGameId, withLists);
}

bool CWorldBuildDesc::Deserialize(CByteStream& stream) {
    // A bad record must not leave a half-read one behind: keep the current
    // fields and read them back on failure (the players and teams are only
    // replaced by a good read).
    CByteStream backup;
    WriteSection(backup, false);
    if (ReadSection(stream, true) && !stream.HasOverrun()) return true;
    // A read can fail on a bad value with bytes still left, so the overrun mark is set by hand;
    // callers can then rely on it after any failure.
    stream.SetOverrun();
    backup.SetPosition(0);
    // The backup carries the current version, so every version-tested field is restored and the
    // version-15 flag is not raised by the restore.
    ReadSection(backup, false);
    return false;
}

// Fields are overwritten while reading, so an early false leaves the record half changed and
// Deserialize has to undo it. A field that an older version lacks mostly keeps its current value;
// starting cities and resources are set to 2 and true instead. A version-6 record, for example,
// brings an unit set title but leaves the victory condition alone.
bool CWorldBuildDesc::ReadSection(CByteStream& stream, bool withLists) {
    if (stream.GetRemaining() == 0) return false;  // no section (and no block to search for the tag)
    stream.GetStringA();  // the tag, not checked
    const int version = stream.GetInt32();
    if (version == 1) stream.GetInt32();  // a value only the first version kept
    ReadText(stream, m_strGameName, withLists);
    m_iGameTurn = stream.GetInt32();
    m_iMapKind = stream.GetInt32();
    ReadText(stream, m_strMapTitle, withLists);
    if (version >= 5) ReadText(stream, m_strMapFileName, withLists);
    ReadText(stream, m_strAuxText, withLists);
    m_Calendar.Deserialize(stream);
    m_iAuxValue = stream.GetInt32();
    ReadText(stream, m_strDescription, withLists);
    ReadText(stream, m_strUnitsetFileName, withLists);
    if (version >= 6) ReadText(stream, m_strUnitsetTitle, withLists);
    m_iStartingCities = version >= 14 ? stream.GetInt32() : 2;
    if (version >= 18) m_bRandomCityLocations = stream.GetBool();
    if (version >= 19) m_bPermanentWar = stream.GetBool();
    m_bResources = version >= 15 ? stream.GetBool() : true;
    if (version >= 7) m_iVictoryCondition = stream.GetInt32();
    if (version >= 12) m_iEndTurn = stream.GetInt32();
    if (version >= 4) m_fResearchRate = stream.GetFloat();
    if (version >= 13) m_iFreeResearchCost = stream.GetInt32();
    const int width = stream.GetInt32();
    const int height = stream.GetInt32();
    // A negative size is damage, and wrapping a point by it would overflow.
    if (withLists && (width < 0 || height < 0)) return false;
    // Goes through SetWorldSize so that the cell counts follow: a loaded width of 1000 also sets
    // 250 cells.
    SetWorldSize(width, height);
    m_bWrapX = stream.GetBool();
    m_bWrapY = stream.GetBool();
    m_bUseGameTimer = stream.GetBool();
    m_iSecondsPerTurn = stream.GetInt32();
    if (version >= 3) m_fElevationBrightness = stream.GetFloat();
    stream.GetByte();  // always 0
    m_iLandForm = stream.GetInt32();
    if (version >= 9) m_iDensityMode = stream.GetInt32();
    if (version >= 8) {
        m_iLandDensity = stream.GetInt32();
        m_iCityDensity = stream.GetInt32();
        m_iGoldDensity = stream.GetInt32();
        m_iFoodDensity = stream.GetInt32();
        m_iIronDensity = stream.GetInt32();
        m_iOilDensity = stream.GetInt32();
    }
    if (version >= 20) {
        m_iFreeProduction = stream.GetInt32();
        m_iFreeResearch = stream.GetInt32();
    }
    m_iVisibilityMode = stream.GetInt32();
    m_iAuxValue2 = stream.GetInt32();

    // Players are numbered 1..count and index the per-player tables.
    const int playerCount = stream.GetInt32();
    // Filled here and moved into the record only after the last check. On failure they are simply
    // dropped, and pointers to the current players and teams stay valid.
    std::vector<std::unique_ptr<CPlayer>> players;
    std::vector<std::unique_ptr<CPlayerTeamSetup>> teams;
    if (!withLists) {
        m_iPlayerCount = playerCount;  // our own copy: nothing to check
        stream.GetInt32();             // no teams
    } else {
        // The count is checked before it drives the loop. It stays in a local until the end, so
        // m_iPlayerCount never disagrees with the old list after a failure.
        if (stream.HasOverrun() || playerCount < 0 || playerCount > kMaxPlayers) return false;
        for (int i = 0; i < playerCount; ++i) {
            auto player = std::make_unique<CPlayer>();
            // Only players numbered up to the count are saved; any other number is damage.
            if (!player->Deserialize(stream) || player->m_iNumber > playerCount) return false;
            players.push_back(std::move(player));
        }
        if (version >= 17) {
            // Comparing the count with the bytes left stops a damaged number from driving a huge
            // loop: with 60 bytes remaining, 10 teams pass and 11 are refused.
            const int teamCount = stream.GetInt32();
            // Each team takes at least a name terminator and a member count.
            if (teamCount < 0 || teamCount > stream.GetRemaining() / 6) return false;
            for (int i = 0; i < teamCount; ++i) {
                auto team = std::make_unique<CPlayerTeamSetup>();
                stream.ReadUnicodeString(team->m_strName);
                if (!ReadPlayerNumberList(stream, team->m_Members)) return false;
                // The first team of a name wins, the same rule as in AddTeam. A repeated one is
                // still read in full, since its bytes must be consumed to reach the next team.
                bool repeated = false;
                for (const auto& kept : teams) repeated = repeated || kept->m_strName == team->m_strName;
                if (!repeated) teams.push_back(std::move(team));
            }
        }
    }
    if (version >= 10) {
        m_iMinRandomAIPlayers = stream.GetInt32();
        m_iMaxRandomAIPlayers = stream.GetInt32();
        m_iRandomAIPlayerKind = stream.GetInt32();
        // Counts beyond a game's players, or a kind that is no computer player, are damage.
        const auto inPlayers = [](int n) { return n >= 0 && n <= kMaxPlayers; };
        // The backup passes unchecked: values set by hand may lie outside these limits and still
        // have to come back as they were.
        if (withLists && (!inPlayers(m_iMinRandomAIPlayers) || !inPlayers(m_iMaxRandomAIPlayers) ||
                          m_iRandomAIPlayerKind < enumComputerPlayer || m_iRandomAIPlayerKind > enumEliteAI))
            return false;
        m_fRandomAIProduction = stream.GetFloat();
        ReadText(stream, m_strRandomAIUnitsubset, withLists);
    }
    if (version >= 2) ReadText(stream, m_strGameId, withLists);
    // The plain field reads above do not test for a short stream one by one, so this check must
    // come before the players and teams are replaced.
    if (stream.HasOverrun()) return false;
    if (withLists) {
        m_iPlayerCount = playerCount;
        m_Players = std::move(players);
        // Records before version 17 hold no team list, so the teams already in the record stay.
        if (version >= 17) m_Teams = std::move(teams);
    }
    if (version == 15) g_bSettingsReadAtVersion15 = true;
    return true;
}

bool CWorldBuildDesc::SaveToFile(const CString& path) const {
    CByteStream stream;
    Serialize(stream);
    return !stream.HasOverrun() && stream.SaveToFile(path);
}

bool CWorldBuildDesc::LoadFromFile(const CString& path) {
    CByteStream stream;
    if (!stream.LoadFromFile(path)) return false;
    stream.SetPosition(0);
    return Deserialize(stream);
}

CString CWorldBuildDesc::GetLastGameSettingsPath() {
    return qel::GetUserDataFolder() + L"\\LastGameSettings.data";
}

// ---------------------------------------------------------------------------
// Players and teams

CPlayer* CWorldBuildDesc::FindPlayer(int number) const {
    // Searches by number instead of indexing, because AddPlayer appends in whatever order its
    // callers use.
    for (const auto& player : m_Players)
        if (player->m_iNumber == number) return player.get();
    return nullptr;
}

// One pass in list order decides: a remote player bearing the local user's name wins over a local
// player further down. The user name is fetched at most once, and only when a remote player is
// met.
int CWorldBuildDesc::GetLocalPlayerNumber() const {
    CString localUser;
    bool haveLocalUser = false;
    for (const auto& player : m_Players) {
        if (player->m_iKind == enumLocalPlayer) return player->m_iNumber;
        if (player->m_iKind == enumRemotePlayer) {
            if (!haveLocalUser) {
                localUser = GetWorldServices().GetLocalUserName();
                haveLocalUser = true;
            }
            if (player->m_strName == localUser) return player->m_iNumber;
        }
    }
    return 0;
}

bool CWorldBuildDesc::IsPBEMGame() const {
    return std::any_of(m_Players.begin(), m_Players.end(),
                       [](const auto& p) { return p->m_iKind == enumPBEMPlayer; });
}

int CWorldBuildDesc::GetHumanPlayerCount() const {
    return static_cast<int>(std::count_if(m_Players.begin(), m_Players.end(),
                                          [](const auto& p) { return p->IsHuman(); }));
}

// Everyone who is not human counts as a computer player. The list's size is used, not
// m_iPlayerCount.
int CWorldBuildDesc::GetComputerPlayerCount() const {
    return static_cast<int>(m_Players.size()) - GetHumanPlayerCount();
}

int CWorldBuildDesc::GetRemainingPlayerCount() const {
    return static_cast<int>(std::count_if(m_Players.begin(), m_Players.end(),
                                          [](const auto& p) { return !p->IsEliminatedOrResigned(); }));
}

int CWorldBuildDesc::GetRemainingHumanPlayerCount() const {
    return static_cast<int>(std::count_if(m_Players.begin(), m_Players.end(), [](const auto& p) {
        return p->IsHuman() && !p->IsEliminatedOrResigned();
    }));
}

void CWorldBuildDesc::GetPlayerNames(std::vector<CString>& names) const {
    names.clear();
    for (const auto& player : m_Players) names.push_back(player->m_strName);
}

CPlayerTeamSetup* CWorldBuildDesc::FindTeam(const CString& name) const {
    for (const auto& team : m_Teams)
        if (team->m_strName == name) return team.get();
    return nullptr;
}

void CWorldBuildDesc::CopyMessageTargetsFrom(const CWorldBuildDesc& other) {
    for (const auto& player : m_Players) {
        const CPlayer* source = other.FindPlayer(player->m_iNumber);
        if (!source) continue;  // the caller keeps both lists alike
        player->m_iKind = source->m_iKind;
        player->m_iMessageTargetId = source->m_iMessageTargetId;
        player->m_strMessageTargetName = source->m_strMessageTargetName;
    }
}

void CWorldBuildDesc::AddPlayerTargetMatches(std::vector<CPlayerTargetMatch>& matches) const {
    for (const auto& player : m_Players)
        matches.push_back({player->m_iNumber, player->m_strMessageTargetName, player->m_iMessageTargetId});
}

// The number is drawn evenly between both limits and then cut to the free places. With limits 2
// and 5 the spread is 3, so % 4 adds 0 to 3; if 8 players exist already, at most 2 join. A maximum
// of 0 adds nobody whatever the minimum says, and a minimum above the maximum is used as it is.
void CWorldBuildDesc::AddRandomComputerPlayers() {
    // Set by hand they may still be anything: keep them to a game's players.
    const int low = std::clamp(m_iMinRandomAIPlayers, 0, kMaxPlayers);
    const int high = std::clamp(m_iMaxRandomAIPlayers, 0, kMaxPlayers);
    if (high <= 0) return;
    int n = low;
    const int spread = high - low;
    if (spread > 0) n += qel::Rand() % (spread + 1);
    n = std::min(n, kMaxPlayers - m_iPlayerCount);
    if (n <= 0) return;
    for (int i = 0; i < n; ++i) {
        CString name, flag;
        PickRandomFlagAndName(name, flag);
        auto player = std::make_unique<CPlayer>(m_iPlayerCount + 1 + i, name, 0, m_iRandomAIPlayerKind, flag,
                                                CString(L"Standard"));
        player->m_fProductionMultiplier = m_fRandomAIProduction;
        // Each player joins the list before the next draw, because PickRandomFlagAndName looks
        // there for flags and names already taken.
        m_Players.push_back(std::move(player));
    }
    // Raised only after the loop, since the numbers are built from the old count plus i. With 2
    // players the new ones are 3, 4 and so on; raising it inside the loop would give 3, 5.
    m_iPlayerCount += n;
}

void CWorldBuildDesc::PickRandomFlagAndName(CString& name, CString& flag) const {
    auto used = [this](const CString& f) {
        return std::any_of(m_Players.begin(), m_Players.end(),
                           [&](const auto& p) { return p->m_strFlagFile == f; });
    };
    // At most ten players hold flags, so a free one turns up quickly; the
    // bound only guards a list that holds every flag.
    flag = kRandomFlags[qel::Rand() % 16];
    // Redraws until a flag is free; after 1000 draws in all the last one is kept even if a player
    // has it.
    for (int draws = 1; used(flag) && draws < 1000; ++draws) flag = kRandomFlags[qel::Rand() % 16];
    std::vector<CString> names;
    GetPlayerNames(names);
    name = GetWorldServices().GetRandomPlayerName(flag, names);
}

void CWorldBuildDesc::AddPlayer(std::unique_ptr<CPlayer> player) { m_Players.push_back(std::move(player)); }

// The team is taken over in either case: a refused one is destroyed with the argument, so a raw
// pointer to it must not be used after false. The pointer must not be null.
bool CWorldBuildDesc::AddTeam(std::unique_ptr<CPlayerTeamSetup> team) {
    if (FindTeam(team->m_strName)) return false;
    m_Teams.push_back(std::move(team));
    return true;
}

// ---------------------------------------------------------------------------
// Texts

CString CWorldBuildDesc::GetGameDescription() const {
    CString text;
    switch (m_iMapKind) {
    case 0: text = GetLanguageText(970, L"Random Map, "); break;
    case 1: text = GetLanguageText(498, L"Map: ") + m_strMapTitle + L", "; break;
    case 2: text = GetLanguageText(499, L"Scenario: ") + m_strMapTitle + L", "; break;
    default: break;
    }
    CString title, author;
    SplitDocumentFileName(m_strUnitsetFileName, &title, &author);
    text += title + L" (" + author + L"), ";
    CString players;
    // The translated text serves as the format string, so each translation of it has to take
    // exactly one integer.
    players.Format(GetLanguageText(723, L"%d Players"), m_iPlayerCount);
    return text + players;
}

CString CWorldBuildDesc::StripClientServerSuffix(const CString& text) {
    if (text.IsEmpty()) return text;
    int at = text.Find(L"-Client-");
    // Looked for only when the client mark is absent, so a text with both is cut at the client
    // mark even if the server mark comes first.
    if (at < 0) at = text.Find(L"-Server-");
    return at < 0 ? text : text.Left(at);
}

// ---------------------------------------------------------------------------
// Geometry

void CWorldBuildDesc::SetWorldSize(int width, int height) {
    m_iWorldWidth = width;
    m_iWorldHeight = height;
    // Integer division drops a remainder, so a width of 1002 also gives 250 cells. GetCellDistance
    // wraps by these counts, so a size assigned directly to the members would leave it with stale
    // ones.
    m_iCellsX = width / 4;
    m_iCellsY = height / 4;
}

// These values must match the ones in ResetToDefaults. The rate is compared exactly, which works
// because 1.0f is assigned and saved without rounding.
bool CWorldBuildDesc::HasDefaultRulesModifiers() const {
    return m_bResources && m_iVictoryCondition == 1 && m_iEndTurn == 0 && m_fResearchRate == 1.0f &&
           m_iFreeResearchCost == 0;
}

// On a wrapping axis the shorter way is taken when the direct one exceeds the rest of the world.
// In a world 1000 wide, x1 = 10 and x2 = 990 give dx = 980; the way round is 20, so dx becomes -20
// and outX is 20. At exactly half the world the direct way stays. Both points should already lie
// inside the world, as only one width is corrected.
void CWorldBuildDesc::GetDelta(float x1, float y1, float x2, float y2, float& outX, float& outY) const {
    float dx = x2 - x1;
    float dy = y2 - y1;
    if (m_bWrapX && std::fabs(dx) > m_iWorldWidth - std::fabs(dx)) dx = dx > 0 ? dx - m_iWorldWidth : dx + m_iWorldWidth;
    if (m_bWrapY && std::fabs(dy) > m_iWorldHeight - std::fabs(dy))
        dy = dy > 0 ? dy - m_iWorldHeight : dy + m_iWorldHeight;
    outX = -dx;
    outY = -dy;
}

// Works in 64 bits because the square of a difference above 46340 no longer fits a 32-bit int.
// With 250 wrapping cells, columns 5 and 245 are 240 apart directly and 10 the short way.
float CWorldBuildDesc::GetCellDistance(int cx1, int cy1, int cx2, int cy2) const {
    long long dx = std::llabs(static_cast<long long>(cx2) - cx1);
    long long dy = std::llabs(static_cast<long long>(cy2) - cy1);
    if (m_bWrapX && m_iCellsX - dx < dx) dx = m_iCellsX - dx;
    if (m_bWrapY && m_iCellsY - dy < dy) dy = m_iCellsY - dy;
    return std::sqrt(static_cast<float>(dx * dx + dy * dy));
}

namespace {
// One step back onto the map along a wrapping axis of the given size.
template <typename T>
void WrapOnce(T& v, int size) {
    // In a world of 1000, -5 becomes 995 and 1000 becomes 0, but 2500 only reaches 1500. The order
    // matters for floats: a tiny negative value plus 1000 can round to exactly 1000, which the
    // second test then turns into 0.
    if (v < 0) v += size;
    if (v >= size) v -= size;
}
}  // namespace

void CWorldBuildDesc::WrapPoint(float& x, float& y) const {
    // An axis that does not wrap is left alone, so its coordinate may still lie outside the world
    // afterwards and callers have to test it.
    if (m_bWrapX) WrapOnce(x, m_iWorldWidth);
    if (m_bWrapY) WrapOnce(y, m_iWorldHeight);
}

void CWorldBuildDesc::WrapPoint(int& x, int& y) const {
    if (m_bWrapX) WrapOnce(x, m_iWorldWidth);
    if (m_bWrapY) WrapOnce(y, m_iWorldHeight);
}

CLocation CWorldBuildDesc::GetWrappedPoint(float x, float y) const {
    WrapOnce(x, m_iWorldWidth);
    WrapOnce(y, m_iWorldHeight);
    return CLocation(x, y);
}
