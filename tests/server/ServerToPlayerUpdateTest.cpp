// The server's update to each player: the "X4" stream with its older forms
// and bad input, and what the server puts into each human player's update.
#include "ServerTestKit.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "objects/Airfield.h"
#include "objects/City.h"
#include "objects/GameEventKinds.h"
#include "objects/ObjectClasses.h"
#include "objects/GameEventsUnit.h"
#include "objects/PoiObserver.h"
#include "objects/ResourceSource.h"
#include "objects/Unit.h"
#include "objects/UnitGroup.h"
#include "objects/UnitOrder.h"
#include "core/ObjectReader.h"
#include "rules/TechnologyResearchLevel.h"
#include "server/NationalGameEvent.h"
#include "server/NationalSummary.h"
#include "server/PlayerTechnologyList.h"
#include "server/SmallGameReplayItem.h"
#include "server/TerrainDelta.h"
#include "world/MapLabel.h"
#include "world/MapLinePoint.h"
#include "world/PlayerRelations.h"
#include "world/RoadChunk.h"
#include "world/ScenarioPopupText.h"
#include "world/TurnBasedNationalBorders.h"
#include "world/WorldDescPlayer.h"

using namespace qel::servertest;

namespace {

// A stand-in object's record under a tag of its own.
class StandInFlat : public CPoiObject_ServerToPlayerFlat {
public:
    // The tag goes first because it is what selects ReadStandInFlat when the update is read back.
    void Serialize(CByteStream& s) const override {
        s.WriteTag("Tq");
        CPoiObject_ServerToPlayerFlat::Serialize(s);
    }
    void Deserialize(CByteStream& s) override {
        // Steps over the tag that Serialize wrote; without this the base class would take the
        // tag's bytes for its first fields.
        s.GetStringA();
        CPoiObject_ServerToPlayerFlat::Deserialize(s);
    }
};

std::unique_ptr<CStreamObject> ReadStandInFlat(CByteStream& s, CWorldDesc*) {
    auto flat = std::make_unique<StandInFlat>();
    flat->Deserialize(s);
    // A record cut short gives null, so a half-filled one never enters an update.
    if (s.HasOverrun()) return nullptr;
    return flat;
}

// A server object that reports itself in the players' updates.
class Reported : public ServerObject {
public:
    using ServerObject::ServerObject;
    // The base class fills the record for the given player and detail, and listClass tells the
    // caller which of the update's lists it belongs in. A Reported made as a city therefore lands
    // in the City list.
    std::unique_ptr<CBaseObject_Flat> MakeServerToPlayerFlat(int player, int detail,
                                                             EObjectClass& listClass) const override {
        auto flat = std::make_unique<StandInFlat>();
        FillServerToPlayerFlat(*flat, player, detail);
        listClass = GetObjectClass();
        return flat;
    }
};

// Each test or fixture that reads updates calls this itself, since any test may be run alone and
// cannot count on an earlier one having registered the readers.
void RegisterRecords() {
    RegisterServerFlatTags();
    RegisterGameEventKinds();
    RegisterNationalGameEvents();
    RegisterServerToPlayerUpdateRecord();
    RegisterTagCreator("Tq", &ReadStandInFlat);
}

// Ends at position 0, so the result can go straight to Read.
CByteStream Written(const CServerToPlayerUpdate& update) {
    CByteStream stream;
    update.Write(stream);
    stream.SetPosition(0);
    return stream;
}

// Copies the whole buffer regardless of the position, so streams that were written, rewound or
// read compare alike.
std::vector<uint8_t> Bytes(const CByteStream& stream) {
    const auto* data = reinterpret_cast<const uint8_t*>(stream.GetData());
    return std::vector<uint8_t>(data, data + stream.GetLength());
}

// Takes the stream by value: the host's recorded bytes stand at their end after writing, and
// rewinding the copy leaves the record as it was. Null means that Read refused the bytes.
std::unique_ptr<CServerToPlayerUpdate> ReadBack(CByteStream stream) {
    stream.SetPosition(0);
    auto update = std::make_unique<CServerToPlayerUpdate>();
    if (!update->Read(stream)) return nullptr;
    return update;
}

// An update with something in every list.
std::unique_ptr<CServerToPlayerUpdate> FullUpdate(int type = enumTurnUpdate) {
    auto u = std::make_unique<CServerToPlayerUpdate>(type);
    u->m_iPlayer = 2;
    u->m_iTurn = 7;
    u->m_strSettingsText = L"Duel";
    u->m_pSettings = std::make_unique<CWorldBuildDesc>();
    u->m_pSettings->SetWorldSize(80, 80);
    u->m_EndGameState.m_bGameOver = true;
    u->m_EndGameState.m_iEndTurn = 30;
    // The amounts differ from one another, so two fields swapped between writer and reader would
    // show. They are exact in binary, which lets the test compare them with plain equality.
    u->m_fOil = 1.5f;
    u->m_fFood = 2.5f;
    u->m_fIron = 3.5f;
    u->m_fMoney = 4.5f;
    u->m_fCivilianDeaths = 5.0f;
    u->m_fOilSupply = 0.25f;
    u->m_fIronSupply = 0.5f;
    u->m_fFoodSupply = 0.75f;
    u->m_iFreeResearch = 11;
    u->m_iFreeProduction = 12;
    u->m_iSharedSightMask = 0x6;
    u->m_pSightMap = std::make_unique<CBoolMap>();
    u->m_pSightMap->Create(80, 80);
    // The row comes first here and the column first in IsSet: this marks x = 3 in row 4, which the
    // test asks for as IsSet(3, 4).
    u->m_pSightMap->SetRange(4, 3, 3);
    u->m_TerrainCells.push_back({5, 6, 9, 2, 3, 1, 7, 1});
    // Differs from the cell above only in its second value, y, so reading 7 back from the second
    // cell shows that the order was kept.
    u->m_TerrainCells.push_back({5, 7, 9, 2, 3, 1, 7, 1});
    auto chunk = std::make_unique<CRoadChunk>();
    chunk->m_iId = 3;
    u->m_RoadChunks.push_back(std::move(chunk));
    auto point = std::make_unique<CMapLinePoint>();
    point->m_iX = 21;
    u->m_MapLinePoints.push_back(std::move(point));
    u->m_pBorders = std::make_unique<CTurnBasedNationalBorders>(0, 7);
    auto label = std::make_unique<CMapLabel>();
    label->m_strText = L"Bay";
    u->m_MapLabels.push_back(std::move(label));
    u->m_iResearchLevel = 3;
    u->m_ResearchQueue = {L"Radar", L"Jets"};
    u->m_CompletedTechnologies = {L"Steel"};
    u->m_BonusTechnologies = {L"Optics", L"Radio"};
    auto level = std::make_unique<CTechnologyResearchLevel>();
    level->m_strTechnology = L"Radar";
    level->m_fInvestedPoints = 9.0f;
    u->m_ResearchProgress.push_back(std::move(level));
    u->m_FoodMultipliers.m_fLandFood = 1.25f;
    u->m_FoodMultipliers.m_fSeaFood = 1.5f;
    auto summary = std::make_unique<CNationalSummary>();
    summary->m_Records.push_back(std::make_unique<CNationalSummary_PlayerRecord>());
    summary->m_Records.back()->m_iPlayer = 2;
    u->m_pNationalSummary = std::move(summary);
    auto replay = std::make_unique<CSmallGameReplayItemList>();
    replay->UpdateRegion(40, 1.0f, 2.0f, 2, 7);
    // The same region changes hands, so the list keeps one item with two records: owner 2 from
    // turn 7 and owner 3 from turn 9. Turn 8 must still give 2.
    replay->UpdateRegion(40, 1.0f, 2.0f, 3, 9);
    u->m_pReplayList = std::move(replay);
    u->m_pRelations = std::make_unique<CPlayerRelations>();
    CGameEventRef event = MakeGameEvent<CNationalGameEventAirAttack>();
    event->m_fTime = 6.5f;
    // The event is filed among the references but comes back in m_NationalEvents. Writing the read
    // update again must therefore give the same bytes from that other list.
    u->m_EventRefs.push_back(event);
    auto popup = std::make_unique<CScenarioPopupText>();
    popup->m_iPlayer = 2;
    popup->m_iTurn = 7;
    popup->m_strText = L"Hold the bridge";
    u->m_PopupTexts.push_back(std::move(popup));
    auto city = std::make_unique<StandInFlat>();
    city->m_iId = 77;
    city->m_nDetail = enumDetailOwnTurn;
    u->Flats(EObjectClass::City).push_back(std::move(city));
    for (const char* tag : {"XA", "XQ"}) {
        auto flat = std::make_unique<ServerFlat>();
        flat->m_Tag = tag;
        flat->m_iId = 78;
        // The second letter of the tag picks the list: "XA" goes to the orders and "XQ" to the
        // points. These are the two lists that some update types leave out.
        u->Flats(tag[1] == 'A' ? EObjectClass::UnitOrder : EObjectClass::PoiPD).push_back(std::move(flat));
    }
    auto technologies = std::make_unique<CPlayerTechnologyObjectList>();
    technologies->SetTechnologies(1, {L"Steel"});
    u->m_pKnownTechnologies = std::move(technologies);
    return u;
}

// The hand-made form of an older writer: the items of that version only,
// and the food multipliers only when asked for.
CByteStream OlderForm(int version, bool foodMultipliers) {
    CByteStream s;
    // Items are written by hand in stream order, since the present writer cannot produce an old
    // form. Each version test adds or swaps an item at its exact place, so moving a line changes
    // the format being tested.
    s.WriteTag("X4");
    s.WriteInt32(version);
    s.WriteInt32(2);  // player
    s.WriteInt32(enumTurnUpdate);
    s.WriteInt32(4);  // turn
    s.WriteAnsiString(L"Old");
    if (version >= 6) s.WriteBool(false);
    if (version >= 5) s.WriteByte(0);
    // Writes 1 to 8, so position shows in the value: the test expects 1 in m_fOil, the first
    // amount, and 8 in m_fFoodSupply, the last.
    for (int i = 0; i < 8; ++i) s.WriteFloat(static_cast<float>(i + 1));
    if (version >= 7) {
        // Free research and free production, found from version 7 on. For older forms the reader
        // has to leave free research at 0.
        s.WriteInt32(5);
        s.WriteInt32(6);
    }
    s.WriteInt32(0x2);  // sight mask
    CBoolMap map;
    map.Create(16, 16);
    map.Serialize(s);
    CTerrainDelta().Write(s, nullptr);
    s.WriteInt32(0);  // road chunks
    s.WriteInt32(1);  // line points
    CMapLinePoint().Serialize(s);
    // Version 3 has a second point list in the place where version 4 and later have the borders. A
    // reader that missed this would take one for the other.
    if (version == 3) {
        s.WriteInt32(1);  // the second line-point list, dropped
        CMapLinePoint().Serialize(s);
    } else if (version >= 4) {
        CTurnBasedNationalBorders(0, 4).Serialize(s);
    }
    if (version >= 2) s.WriteInt32(0);  // labels
    s.WriteInt32(2);                    // research level
    s.WriteInt32(1);
    s.WriteAnsiString(L"Radar");
    s.WriteInt32(0);
    // The bonus names are out of alphabetical order on purpose: the test expects B before A, so a
    // reader that sorted them would fail.
    s.WriteInt32(2);
    s.WriteAnsiString(L"B");
    s.WriteAnsiString(L"A");
    s.WriteInt32(0);
    if (foodMultipliers) {
        // The caller chooses this block separately from the version. When it is absent the reader
        // must go straight on to the summary and keep the land multiplier at 1.
        s.WriteInt16(1);
        s.WriteFloat(1.5f);
        s.WriteFloat(2.0f);
    }
    CNationalSummary().Write(s);
    CSmallGameReplayItemList().Serialize(s);
    CPlayerRelations().Serialize(s);
    s.WriteInt32(0);  // national events
    // One more empty list that exists from version 8 on.
    if (version >= 8) s.WriteInt32(0);
    for (int i = 0; i < 10; ++i) s.WriteInt32(0);  // nine flat lists and the animations
    CPlayerTechnologyObjectList().Write(s);
    s.SetPosition(0);
    return s;
}

}  // namespace

// Checks the fields one by one and then the bytes. The fields catch what both directions might
// drop alike, and the bytes catch what no field check names.
TEST(ServerToPlayerUpdateStream, EveryFieldSurvivesAndAReadUpdateWritesTheSameBytes) {
    RegisterRecords();
    auto update = FullUpdate();
    const CByteStream first = Written(*update);
    auto read = ReadBack(first);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->m_iPlayer, 2);
    EXPECT_EQ(read->m_iType, enumTurnUpdate);
    EXPECT_EQ(read->m_iTurn, 7);
    EXPECT_EQ(read->m_strSettingsText, CString(L"Duel"));
    ASSERT_NE(read->m_pSettings, nullptr);
    EXPECT_EQ(read->m_pSettings->m_iWorldWidth, 80);
    EXPECT_TRUE(read->m_EndGameState.m_bGameOver);
    EXPECT_EQ(read->m_EndGameState.m_iEndTurn, 30);
    EXPECT_EQ(read->m_fOil, 1.5f);
    EXPECT_EQ(read->m_fFood, 2.5f);
    EXPECT_EQ(read->m_fIron, 3.5f);
    EXPECT_EQ(read->m_fMoney, 4.5f);
    EXPECT_EQ(read->m_fOilSupply, 0.25f);
    EXPECT_EQ(read->m_fIronSupply, 0.5f);
    EXPECT_EQ(read->m_fFoodSupply, 0.75f);
    EXPECT_EQ(read->m_iFreeResearch, 11);
    EXPECT_EQ(read->m_iFreeProduction, 12);
    EXPECT_EQ(read->m_iSharedSightMask, 0x6);
    ASSERT_NE(read->m_pSightMap, nullptr);
    EXPECT_TRUE(read->m_pSightMap->IsSet(3, 4));
    ASSERT_EQ(read->m_TerrainCells.size(), 2u);
    EXPECT_EQ(read->m_TerrainCells[1].m_iY, 7);
    EXPECT_EQ(read->m_TerrainCells[1].m_iCityId, 7);
    EXPECT_EQ(read->m_RoadChunks.size(), 1u);
    EXPECT_EQ(read->m_MapLinePoints.size(), 1u);
    ASSERT_NE(read->m_pBorders, nullptr);
    ASSERT_EQ(read->m_MapLabels.size(), 1u);
    EXPECT_EQ(read->m_ResearchQueue, (std::vector<CString>{L"Radar", L"Jets"}));
    EXPECT_EQ(read->m_CompletedTechnologies, std::vector<CString>{L"Steel"});
    EXPECT_EQ(read->m_BonusTechnologies, (std::vector<CString>{L"Optics", L"Radio"}));
    ASSERT_EQ(read->m_ResearchProgress.size(), 1u);
    EXPECT_EQ(read->m_FoodMultipliers.m_fLandFood, 1.25f);
    EXPECT_EQ(read->m_FoodMultipliers.m_fSeaFood, 1.5f);
    ASSERT_NE(read->m_pReplayList, nullptr);
    // A cast to a reference throws if the list has another type, so the test fails here rather
    // than reading through a wrong type.
    const auto& replayRead = dynamic_cast<const CSmallGameReplayItemList&>(*read->m_pReplayList);
    ASSERT_EQ(replayRead.m_Items.size(), 1u);
    EXPECT_EQ(replayRead.m_Items[0].GetOwnerAtTurn(8), 2);
    EXPECT_EQ(replayRead.m_Items[0].GetOwnerAtTurn(9), 3);
    ASSERT_EQ(read->m_NationalEvents.size(), 1u);
    // The event is held through its base type, so this checks that its tag brought back the same
    // class and not just some event.
    EXPECT_NE(dynamic_cast<CNationalGameEventAirAttack*>(read->m_NationalEvents[0].get()), nullptr);
    ASSERT_EQ(read->m_PopupTexts.size(), 1u);
    EXPECT_EQ(read->m_PopupTexts[0]->m_strText, CString(L"Hold the bridge"));
    ASSERT_EQ(read->Flats(EObjectClass::City).size(), 1u);
    EXPECT_EQ(static_cast<StandInFlat&>(*read->Flats(EObjectClass::City)[0]).m_nDetail, enumDetailOwnTurn);
    EXPECT_EQ(read->Flats(EObjectClass::UnitOrder).size(), 1u);
    EXPECT_EQ(read->Flats(EObjectClass::PoiPD).size(), 1u);
    ASSERT_NE(read->m_pKnownTechnologies, nullptr);
    EXPECT_TRUE(read->m_pKnownTechnologies->HasTechnology(1, L"Steel"));
    EXPECT_EQ(Bytes(Written(*read)), Bytes(first));
}

// FullUpdate puts one order and one point into every type, so the empty lists are the work of the
// stream. The city must stay, which shows that only those two lists are left out.
TEST(ServerToPlayerUpdateStream, TradeAndEndOfGameUpdatesCarryNoOrdersOrPoints) {
    RegisterRecords();
    for (int type : {enumTradeAgreementUpdate, enumEndOfGameUpdate}) {
        auto read = ReadBack(Written(*FullUpdate(type)));
        ASSERT_NE(read, nullptr) << type;
        EXPECT_TRUE(read->Flats(EObjectClass::UnitOrder).empty()) << type;
        EXPECT_TRUE(read->Flats(EObjectClass::PoiPD).empty()) << type;
        EXPECT_EQ(read->Flats(EObjectClass::City).size(), 1u) << type;
    }
}

TEST(ServerToPlayerUpdateStream, OlderFormsRead) {
    RegisterRecords();
    struct Case {
        int version;
        bool food;
    };
    // Version 3 has no borders, version 4 is the first with them, and version 8 leaves out the
    // food block. Together they take both branches of the checks on borders, free research and
    // food.
    for (const Case c : {Case{3, true}, Case{4, true}, Case{8, false}}) {
        SCOPED_TRACE(c.version);
        CServerToPlayerUpdate update;
        CByteStream stream = OlderForm(c.version, c.food);
        ASSERT_TRUE(update.Read(stream));
        // An item skipped or read twice would normally leave bytes over or run past the end, even
        // where the fields checked below look right.
        EXPECT_EQ(stream.GetRemaining(), 0);
        EXPECT_EQ(update.m_iTurn, 4);
        EXPECT_EQ(update.m_pSettings, nullptr);
        EXPECT_FALSE(update.m_EndGameState.m_bGameOver);
        EXPECT_EQ(update.m_fOil, 1.0f);
        EXPECT_EQ(update.m_fFoodSupply, 8.0f);
        EXPECT_EQ(update.m_iFreeResearch, c.version >= 7 ? 5 : 0);
        EXPECT_EQ(update.m_iSharedSightMask, 0x2);
        EXPECT_EQ(update.m_MapLinePoints.size(), 1u);  // a version 3 stream's second list is dropped
        EXPECT_EQ(update.m_pBorders != nullptr, c.version >= 4);
        EXPECT_EQ(update.m_ResearchQueue, std::vector<CString>{L"Radar"});
        EXPECT_EQ(update.m_BonusTechnologies, (std::vector<CString>{L"B", L"A"}));
        EXPECT_EQ(update.m_FoodMultipliers.m_fLandFood, c.food ? 1.5f : 1.0f);
        EXPECT_NE(update.m_pNationalSummary, nullptr);
    }
}

TEST(ServerToPlayerUpdateStream, ShortOrCorruptStreamsFailWhole) {
    RegisterRecords();
    const std::vector<uint8_t> good = Bytes(Written(*FullUpdate()));
    // Every cut fails.
    for (size_t cut = 0; cut < good.size(); cut += 3) {
        // The cuts go up in steps of 3 from an empty stream and stay short of the full length.
        // Each gets a new update, so nothing read from one cut can help the next.
        CByteStream s;
        s.WriteRaw(good.data(), static_cast<int>(cut));
        s.SetPosition(0);
        CServerToPlayerUpdate update;
        EXPECT_FALSE(update.Read(s)) << cut;
    }
    // An unknown version, another tag.
    std::vector<uint8_t> bytes = Bytes(OlderForm(8, true));
    CByteStream patched;
    patched.WriteRaw(bytes.data(), static_cast<int>(bytes.size()));
    // The version field sits right after "X4\0".
    for (int32_t version : {0, 9}) {
        // Overwrites the four version bytes in place and leaves the rest valid, so the version
        // alone can cause the refusal. 0 lies just below the known range and 9 just above it.
        patched.SetPosition(3);
        patched.WriteInt32(version);
        patched.SetPosition(0);
        CServerToPlayerUpdate update;
        EXPECT_FALSE(update.Read(patched)) << version;
    }
    CByteStream tagged;
    tagged.WriteTag("X5");
    // Skips the old tag's three bytes. "X5" takes the same room, so everything behind the tag is
    // unchanged.
    tagged.WriteRaw(bytes.data() + 3, static_cast<int>(bytes.size()) - 3);
    tagged.SetPosition(0);
    CServerToPlayerUpdate wrongTag;
    EXPECT_FALSE(wrongTag.Read(tagged));
}

TEST(ServerToPlayerUpdateStream, HugeListCountFails) {
    RegisterRecords();
    auto update = std::make_unique<CServerToPlayerUpdate>(enumTurnUpdate);
    update->m_ResearchQueue = {L"Radar"};
    // The unpatched update must read, or the failure below would prove nothing about the count.
    ASSERT_NE(ReadBack(Written(*update)), nullptr);
    std::vector<uint8_t> bytes = Bytes(Written(*update));
    // Find the research queue's count (1) followed by "Radar".
    const std::vector<uint8_t> needle = {1, 0, 0, 0, 'R', 'a', 'd', 'a', 'r', 0};
    // Searching for the count together with its text spares the test a fixed offset, which would
    // shift whenever an earlier item changed size.
    auto at = std::search(bytes.begin(), bytes.end(), needle.begin(), needle.end());
    ASSERT_NE(at, bytes.end());
    // The low byte comes first, so these four bytes make 0x7fffffff, the largest positive count. A
    // reader that trusted it would try to make room for over two billion names.
    at[0] = 0xff;
    at[1] = 0xff;
    at[2] = 0xff;
    at[3] = 0x7f;
    CByteStream s;
    s.WriteRaw(bytes.data(), static_cast<int>(bytes.size()));
    s.SetPosition(0);
    CServerToPlayerUpdate read;
    EXPECT_FALSE(read.Read(s));
    EXPECT_TRUE(read.m_ResearchQueue.empty());
}

// A replay list whose item or record count the bytes cannot hold fails the
// whole update and leaves nothing of it.
TEST(ServerToPlayerUpdateStream, HostileReplayListCountsFail) {
    RegisterRecords();
    auto update = std::make_unique<CServerToPlayerUpdate>(enumTurnUpdate);
    auto replay = std::make_unique<CSmallGameReplayItemList>();
    // Region 0x5151 makes a byte pattern that is easy to find; it appears in the needle low byte
    // first, right behind the item count of 1.
    replay->UpdateRegion(0x5151, 1.0f, 2.0f, 2, 7);
    update->m_pReplayList = std::move(replay);
    const std::vector<uint8_t> good = Bytes(Written(*update));
    const std::vector<uint8_t> needle = {1, 0, 0, 0, 0x51, 0x51, 0, 0};  // item count, region id
    const auto at = std::search(good.begin(), good.end(), needle.begin(), needle.end());
    ASSERT_NE(at, good.end());
    const size_t items = static_cast<size_t>(at - good.begin());
    // The record count lies 16 bytes after the item count: 4 for that count, 4 for the region id
    // and 8 for the two coordinates.
    const size_t records = items + 16;
    // Negative counts test the sign and large ones the comparison with the bytes left. A million
    // is a reasonable number in itself but far more records than this short stream can hold.
    for (auto [offset, count] : {std::pair{items, int32_t{-1}}, {items, int32_t{0x7fffffff}},
                                 {records, int32_t{-5}}, {records, int32_t{1000000}}}) {
        std::vector<uint8_t> bytes = good;
        std::memcpy(bytes.data() + offset, &count, 4);
        CByteStream s;
        s.WriteRaw(bytes.data(), static_cast<int>(bytes.size()));
        s.SetPosition(0);
        CServerToPlayerUpdate read;
        EXPECT_FALSE(read.Read(s)) << offset << " " << count;
        EXPECT_EQ(read.m_pReplayList, nullptr);
    }
}

// The server's side: a game of two (or three) people and a computer player.
class UpdateBuilding : public ::testing::Test {
protected:
    explicit UpdateBuilding(std::vector<int> kinds = {enumLocalPlayer, enumRemotePlayer, enumNoviceAI})
        : game(std::move(kinds)) {
        RegisterRecords();
        // Without this the host would only note that a send was asked for, and SentTo would find
        // nothing.
        game.m_Host.m_bBuildUpdates = true;
    }
    template <class... Args>
    Reported* AddReported(Args&&... args) {
        auto object = std::make_unique<Reported>(std::forward<Args>(args)...);
        Reported* raw = object.get();
        // The world owns the object from here on, so the raw pointer is good only while the object
        // stays in it. Null means that the world did not take it.
        return game.World().AttachObject(std::move(object), 0) != 0 ? raw : nullptr;
    }
    // The updates sent so far to the player, read back.
    std::vector<std::unique_ptr<CServerToPlayerUpdate>> SentTo(int player) {
        std::vector<std::unique_ptr<CServerToPlayerUpdate>> out;
        // The host files each stream under its target, 100 plus the player, so player 1 is looked
        // up as 101. The order of sending is kept, which lets tests speak of the first and second
        // update.
        for (const auto& [target, bytes] : game.m_Host.m_SentUpdates)
            if (target == ServerGame::TargetOf(player)) {
                auto update = ReadBack(bytes);
                // An unreadable update fails the test here and is left out of the result, so
                // callers may use each entry without a null check.
                EXPECT_NE(update, nullptr);
                if (update) out.push_back(std::move(update));
            }
        return out;
    }
    static bool Holds(const CServerToPlayerUpdate& update, EObjectClass list, int id) {
        // Flats has no const form, hence the cast; the lists are only read.
        for (const auto& flat : const_cast<CServerToPlayerUpdate&>(update).Flats(list))
            if (flat->m_iId == id) return true;
        return false;
    }

    ServerGame game;
};

TEST_F(UpdateBuilding, AfterATurnEachPersonGetsAnUpdateHisWorldApplies) {
    CWorldDescServer& world = game.World();
    game.Proxy(1).AddResource(L"Oil", 25.0f);
    game.Proxy(1).m_iResearchLevel = 4;
    game.Proxy(1).m_Bonus = {L"A", L"B", L"C"};
    for (int turn = 1; turn <= 2; ++turn) {
        // Everyone has to be in before the cycle: the two people through their updates and player
        // 3 through the mark. The assertion on the turn stops the test if the cycle did not go on.
        world.IncomingPlayerUpdate(game.MakeUpdate(1, turn));
        world.IncomingPlayerUpdate(game.MakeUpdate(2, turn));
        game.SubmitComputerPlayers();
        world.RunCycle();
        ASSERT_EQ(world.GetCurrentTurn(), turn + 1);
    }
    auto first = SentTo(1);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(SentTo(2).size(), 2u);
    // Two turns times two people make four.
    EXPECT_EQ(game.m_Host.m_SentUpdates.size(), 4u);  // none for the computer player
    EXPECT_EQ(game.m_Host.m_ComputerStates, (std::map<int, int>{{3, 3}}));
    // The settings travel with a person's first update and are left out of the next one.
    EXPECT_NE(first[0]->m_pSettings, nullptr);
    EXPECT_EQ(first[1]->m_pSettings, nullptr);
    // The update sent after turn 2 was played carries the new turn, 3.
    EXPECT_EQ(first[1]->m_iTurn, 3);
    EXPECT_EQ(world.FindLastUpdate(1)->m_iTurn, 3);
    EXPECT_EQ(world.FindLastUpdate(3), nullptr);
    // No autosave is asked for while people play; the game of computer players below shows the
    // opposite.
    EXPECT_TRUE(game.m_Host.m_Saves.empty());

    CWorldDescPlayer player(&game.m_Settings, 1, false);
    // Applies the second update to a client world that never saw the first, so the stores and
    // research compared below must all be in this one.
    ASSERT_TRUE(player.ServerToPlayerUpdate(*first[1]));
    EXPECT_EQ(player.GetCurrentTurn(), 3);
    EXPECT_EQ(player.m_fOil, game.Proxy(1).GetStore(L"Oil"));
    EXPECT_EQ(player.m_fMoney, game.Proxy(1).GetStore(L"Money"));
    EXPECT_EQ(first[1]->m_ResearchQueue, game.Proxy(1).m_ResearchQueue);
    EXPECT_EQ(player.GetResearchQueue(), game.Proxy(1).m_ResearchQueue);
    EXPECT_EQ(player.m_iResearchLevel, game.Proxy(1).m_iResearchLevel);
    // The bonus list comes out in the server's order.
    EXPECT_EQ(player.GetBonusTechnologies(), (std::vector<CString>{L"A", L"B", L"C"}));
}

class NationalEventsInUpdates : public UpdateBuilding {
protected:
    // Three people, so that one can be left out of the event while two receive it.
    NationalEventsInUpdates() : UpdateBuilding({enumLocalPlayer, enumRemotePlayer, enumRemotePlayer}) {}
};

TEST_F(NationalEventsInUpdates, AnEventReachesEachRecipientOnce) {
    CGameEventRef event = MakeGameEvent<CNationalGameEvent_PeaceAgreement>();
    auto& peace = static_cast<CNationalGameEvent&>(*event);
    // The bit number is the player number: bits 2 and 3 give 4 + 8 = 12, which leaves out player
    // 1.
    peace.m_uRecipients = 1u << 2 | 1u << 3;
    peace.AddToWorld(game.World());
    game.World().SendWorldUpdatesToPlayers(enumTurnUpdate);
    // The second send has no new event behind it, so anything it carried would be a repeat.
    game.World().SendWorldUpdatesToPlayers(enumTurnUpdate);
    for (int player : {1, 2, 3}) {
        auto sent = SentTo(player);
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[0]->m_NationalEvents.size(), player == 1 ? 0u : 1u) << player;
        EXPECT_TRUE(sent[1]->m_NationalEvents.empty()) << player;
    }
}

TEST_F(UpdateBuilding, OwnCitiesAlwaysGoForeignObjectsOnlyWithNews) {
    CWorldDescServer& world = game.World();
    Reported* city = AddReported(enumPoiCity, 1, 100.0f, 100.0f);
    Reported* enemy = AddReported(enumPoiUnit, 2, 120.0f, 100.0f);
    Reported* unseen = AddReported(enumPoiUnit, 2, 300.0f, 300.0f);
    // The observer comes first even for the owner: an own object that its player has no observer
    // on is not sent, as the test with real airfields shows.
    city->GetOrAddObserver(1);
    CGameEventRef news = MakeGameEvent<CGameEventRepair2>();
    news->m_fTime = 1.5f;
    enemy->GetOrAddObserver(1)->AddEvent(news);
    // This news is filed for observer 0, not player 1, so having news is not enough: it has to be
    // news for the player the update goes to.
    unseen->GetOrAddObserver(0)->AddEvent(MakeGameEvent<CGameEventRepair2>());

    world.SendWorldUpdatesToPlayers(enumTurnUpdate);
    // The same type again, with nothing new: the city must come again, while the enemy's news is
    // used up by the first send.
    world.SendWorldUpdatesToPlayers(enumTurnUpdate);
    world.SendWorldUpdatesToPlayers(enumTradeAgreementUpdate);
    auto sent = SentTo(1);
    ASSERT_EQ(sent.size(), 3u);
    for (const auto& update : sent) EXPECT_TRUE(Holds(*update, EObjectClass::City, city->GetId()));
    EXPECT_TRUE(Holds(*sent[0], EObjectClass::Unit, enemy->GetId()));
    EXPECT_FALSE(Holds(*sent[1], EObjectClass::Unit, enemy->GetId()));
    for (const auto& update : sent) EXPECT_FALSE(Holds(*update, EObjectClass::Unit, unseen->GetId()));
    auto detail = [](const CServerToPlayerUpdate& u) {
        // The cast holds because the one city in this game is a Reported, whose records are
        // StandInFlat.
        return static_cast<StandInFlat&>(*const_cast<CServerToPlayerUpdate&>(u).Flats(EObjectClass::City)[0]).m_nDetail;
    };
    // The same city is sent in two degrees of detail, depending on whether the update is a turn's
    // or another kind.
    EXPECT_EQ(detail(*sent[0]), enumDetailOwnTurn);
    EXPECT_EQ(detail(*sent[2]), enumDetailOwnOther);
    EXPECT_TRUE(sent[2]->Flats(EObjectClass::UnitOrder).empty());
    // Sending the enemy made it known to player 1, while player 2 was never sent the city.
    EXPECT_TRUE(game.Proxy(1).IsKnownObject(enemy));
    EXPECT_FALSE(game.Proxy(2).IsKnownObject(city));
}

// Every kind of record a turn's updates carry has a reader, both ways: a
// player's orders for his units and groups were once dropped whole because
// their records had none. The other tests here file stand-ins under some of
// these tags, and the game files its readers only where none is yet, so the
// check runs in a fresh run of this program, as a game starts.
TEST(UpdateRecords, EveryKindAnUpdateCarriesReadsBackAsItself) {
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto check = [] {
        RegisterObjectClasses();
        RegisterServerToPlayerUpdateRecord();
        std::unique_ptr<CBaseObject_Flat> flats[] = {
            std::make_unique<CUnit_PlayerToServerFlat>(),     std::make_unique<CUnitGroup_PlayerToServerFlat>(),
            std::make_unique<CCity_PlayerToServerFlat>(),     std::make_unique<CAirfield_PlayerToServerFlat>(),
            std::make_unique<CUnit_ServerToPlayerFlat>(),     std::make_unique<CUnitGroup_ServerToPlayerFlat>(),
            std::make_unique<CCity_ServerToPlayerFlat>(),     std::make_unique<CAirfield_ServerToPlayerFlat>(),
            std::make_unique<CResourceSource_ServerToPlayerFlat>(), std::make_unique<CUnitOrder_Flat>(),
        };
        int wrong = 0;
        for (const auto& flat : flats) {
            CByteStream bytes;
            flat->Serialize(bytes);
            bytes.SetPosition(0);
            std::unique_ptr<CStreamObject> read = ReadObject(bytes, nullptr);
            const CStreamObject* written = flat.get();
            const CStreamObject* back = read.get();
            // A missing reader gives null, which is tested before typeid looks at the object.
            // Comparing typeid asks for the exact class; a cast would also accept a derived one.
            if (!back || typeid(*back) != typeid(*written) || bytes.HasOverrun()) {
                std::fprintf(stderr, "%s read back as %s\n", typeid(*written).name(),
                             back ? typeid(*back).name() : "nothing");
                ++wrong;
            }
        }
        std::fflush(stderr);
        // The exit code is all that the parent sees: 0 if every record came back as itself. _Exit
        // need not flush open streams, hence the flush before it.
        std::_Exit(wrong == 0 ? 0 : 1);  // no exit handlers: only the verdict
    };
    EXPECT_EXIT(check(), ::testing::ExitedWithCode(0), "");
    // The style is a setting of the whole program, so the old value is put back for the tests that
    // follow.
    GTEST_FLAG_SET(death_test_style, style);
}

// The game's own cities, airfields and sites build their records: a player's
// own city is in each of his updates, an enemy airfield he saw while it has
// news for him, and neither reaches a player who never saw them.
TEST_F(UpdateBuilding, RealCitiesAirfieldsAndSitesReachTheUpdate) {
    RegisterObjectClasses();
    CWorldDescServer& world = game.World();
    auto attach = [&](std::unique_ptr<CPoiObject> object, int owner, float x) {
        object->SetOwner(owner);
        object->SetPosition(x, 100.0f);
        CPoiObject* raw = object.get();
        // Ownership passes to the world, so the raw pointer is taken before the move. Owner and
        // position are set first, so the object enters the world complete.
        EXPECT_NE(world.AttachObject(std::move(object), 0), 0);
        return raw;
    };
    CPoiObject* city = attach(std::make_unique<CCity>(), 1, 100.0f);
    CPoiObject* airfield = attach(std::make_unique<CAirfield>(), 2, 140.0f);
    CPoiObject* site = attach(std::make_unique<CResourceSource>(), 0, 160.0f);
    city->GetOrAddObserver(1);
    for (CPoiObject* seen : {airfield, site}) {
        CGameEventRef news = MakeGameEvent<CGameEventRepair2>();
        news->m_fTime = 1.5f;
        // Each object gets an event of its own for player 1. Both are sent once, while the city
        // comes without any news because it is his.
        seen->GetOrAddObserver(1)->AddEvent(news);
    }
    world.SendWorldUpdatesToPlayers(enumTurnUpdate);
    world.SendWorldUpdatesToPlayers(enumTurnUpdate);
    auto sent = SentTo(1);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_TRUE(Holds(*sent[0], EObjectClass::City, city->GetId()));
    EXPECT_TRUE(Holds(*sent[0], EObjectClass::Airfield, airfield->GetId()));
    EXPECT_TRUE(Holds(*sent[0], EObjectClass::ResourceSource, site->GetId()));
    EXPECT_TRUE(Holds(*sent[1], EObjectClass::City, city->GetId()));
    // The airfield's news went out with the first update, so the second leaves it out.
    EXPECT_FALSE(Holds(*sent[1], EObjectClass::Airfield, airfield->GetId()));
    auto other = SentTo(2);
    ASSERT_EQ(other.size(), 2u);
    EXPECT_FALSE(Holds(*other[0], EObjectClass::City, city->GetId()));
    // Player 2 has no observer on his own airfield yet: nothing of it goes.
    EXPECT_FALSE(Holds(*other[0], EObjectClass::Airfield, airfield->GetId()));
}

TEST_F(UpdateBuilding, AStoredUpdateKeepsTheStateOfItsTurn) {
    CWorldDescServer& world = game.World();
    Reported* city = AddReported(enumPoiCity, 1, 100.0f, 100.0f);
    city->GetOrAddObserver(1);
    world.SendWorldUpdatesToPlayers(enumTurnUpdate);
    // Copied before anything changes, since the stored update itself is what could change.
    const std::vector<uint8_t> before = Bytes(Written(*world.FindLastUpdate(1)));
    // The live records change and the city goes; the stored update does not.
    world.GetRelations().SetAttitude(1, 2, 0.9f);
    game.Proxy(1).m_pBorders->GetPlayer(1)->AddPoint(4, 4);
    game.Proxy(1).RevealAll();
    // Each change touches a live record that the update also describes: attitudes, borders, sight
    // and an object. An update that shared one of them instead of copying it would now write other
    // bytes.
    world.RemovePoi(city->GetId());
    EXPECT_EQ(Bytes(Written(*world.FindLastUpdate(1))), before);
}

// Seeded turns send the same bytes whatever an earlier game in the process
// left behind: the thread's generator, the unique-id counter, freed memory.
TEST(UpdateBytes, SeededTurnsSendTheSameBytesWhateverRanBefore) {
    RegisterRecords();
    // Runs a whole game from start to finish and hands back copies of its bytes, because the host
    // that recorded them goes with the game.
    auto play = [] {
        ServerGame game({enumLocalPlayer, enumRemotePlayer, enumNoviceAI});
        game.m_Settings.m_strGameId = L"Seeded";  // a new record's id comes from the clocks
        CWorldDescServer& world = game.World();
        // The units draw a random number at each tic as they move, so without a fixed seed their
        // positions, and with them the bytes, would differ between runs.
        world.SetSeedOverride(77);
        for (int i = 0; i < 12; ++i) {
            const int owner = 1 + i % 2;
            // Owners alternate between 1 and 2 and the units are spread in three rows: i = 4
            // belongs to player 1 and stands at x = 120, y = 100. All twelve start inside the 400
            // wide map.
            auto unit = std::make_unique<Reported>(enumPoiUnit, owner, 20.0f + 25.0f * i, 60.0f + 40.0f * (i % 3));
            Reported* raw = unit.get();
            EXPECT_NE(world.AttachObject(std::move(unit), 0), 0);
            raw->GetOrAddObserver(owner);
            CGameEventRef news = MakeGameEvent<CGameEventRepair2>();
            news->m_fTime = 1.5f;
            // 3 - owner is the other person, so each unit is reported both to its owner and to his
            // opponent.
            raw->GetOrAddObserver(3 - owner)->AddEvent(news);
        }
        for (int turn = 0; turn < 2; ++turn) {
            world.ProcessTurn();
            world.SendWorldUpdatesToPlayers(enumTurnUpdate);
        }
        std::vector<std::vector<uint8_t>> sent;
        for (const auto& [target, bytes] : game.m_Host.m_SentUpdates) sent.push_back(Bytes(bytes));
        return sent;
    };
    const auto first = play();
    // Disturbs the state that outlives a game before the second run; two runs from the same
    // starting state could match by luck.
    qel::SRand(4321);
    (void)qel::Rand();
    (void)CWorldDesc::MakeUniqueId();
    const auto second = play();
    // Two turns for two people. Without this check two runs that sent nothing would count as
    // equal.
    ASSERT_EQ(first.size(), 4u);
    EXPECT_EQ(first, second);
}

class ComputerPlayersOnly : public UpdateBuilding {
protected:
    // With no person in the game there is nobody to send an update to, so the cycles have to
    // finish without one.
    ComputerPlayersOnly() : UpdateBuilding({enumNoviceAI, enumNoviceAI}) {}
};

TEST_F(ComputerPlayersOnly, NoUpdateIsBuiltAndEveryTurnAutosaves) {
    CWorldDescServer& world = game.World();
    for (int turn = 1; turn <= 2; ++turn) {
        game.SubmitComputerPlayers();
        world.RunCycle();
        ASSERT_EQ(world.GetCurrentTurn(), turn + 1);
    }
    EXPECT_TRUE(game.m_Host.m_SentUpdates.empty());
    EXPECT_EQ(world.FindLastUpdate(1), nullptr);
    // One save for each of the two turns, both under the same name.
    EXPECT_EQ(game.m_Host.m_Saves, (std::vector<CString>{L"Autosave.game", L"Autosave.game"}));
    EXPECT_EQ(game.m_Host.m_iNewTurns, 2);
    EXPECT_EQ(game.m_Host.m_ComputerStates, (std::map<int, int>{{1, 3}, {2, 3}}));
    EXPECT_FALSE(game.m_Host.m_bSuspended);
}
