/*
 * Turns one player's update into a byte stream and back. Write puts out only the newest form,
 * section by section in a fixed order, and Read walks the same order, using the version number to
 * pass over sections that older streams lack. The small templates handle counted lists: the count
 * comes first and is checked against the bytes left before an element is built. Terrain goes
 * through a CTerrainDelta, and Duplicate is Write followed by Read. The readers installed by
 * RegisterServerToPlayerUpdateRecord have to be in place before a stream holding those flats is
 * read.
 */
#include "server/ServerToPlayerUpdate.h"

#include <unordered_map>

#include "core/ByteStream.h"
#include "core/ClassIdRegistry.h"
#include "core/ClassIds.h"
#include "core/Log.h"
#include "core/ObjectReader.h"
#include "core/Stopwatch.h"
#include "objects/Fortification.h"
#include "objects/Mountain.h"
#include "objects/PoiPD.h"
#include "objects/Unit.h"
#include "objects/UnitGroup.h"
#include "objects/UnitOrder.h"
#include "rules/TechnologyResearchLevel.h"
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
#include "world/WorldBuildDesc.h"

// The order is part of the stream form: Write and Read both walk this table and tell the nine
// lists apart by position alone, so entries must not be reordered.
const EObjectClass CServerToPlayerUpdate::kFlatClasses[9] = {
    EObjectClass::Unit,          EObjectClass::UnitGroup, EObjectClass::City,
    EObjectClass::ResourceSource, EObjectClass::Airfield, EObjectClass::Fortification,
    EObjectClass::Mountain,      EObjectClass::UnitOrder, EObjectClass::PoiPD,
};

namespace {

// The fewest bytes a counted element can take: a narrow text is at least its
// NUL, a tagged record its tag and NUL, a class-id framed one its header.
constexpr int kUpdateMinText = 1;
constexpr int kMinRecord = 3;
constexpr int kGrowStep = 50000;

// Dividing the bytes left, rather than multiplying the count, keeps a huge count from overflowing.
// With 10 bytes left and a minimum of 3, a count of 3 passes and 4 fails. This is only a lower
// bound, so elements still have to be tested as they are read. minBytes must not be zero.
bool UpdateCountFits(CByteStream& stream, int count, int minBytes) {
    if (stream.HasOverrun() || count < 0 || count > stream.GetRemaining() / minBytes) {
        stream.SetOverrun();
        return false;
    }
    return true;
}

bool FailUpdate(CByteStream& stream) {
    stream.SetOverrun();
    return false;
}

void WriteTexts(CByteStream& stream, const std::vector<CString>& texts) {
    stream.WriteInt32(static_cast<int32_t>(texts.size()));
    for (const CString& text : texts) stream.WriteAnsiString(text);
}

// Appends to the list. A text cut short does not stop the loop at once; the overrun it leaves is
// caught by the final test, and the count check keeps the loop bounded by the bytes that were
// left.
bool ReadTexts(CByteStream& stream, std::vector<CString>& texts) {
    const int count = stream.GetInt32();
    if (!UpdateCountFits(stream, count, kUpdateMinText)) return false;
    for (int i = 0; i < count; ++i) {
        CString text;
        stream.ReadAnsiString(text);
        texts.push_back(text);
    }
    return !stream.HasOverrun();
}

template <class T>
void WriteRecords(CByteStream& stream, const std::vector<std::unique_ptr<T>>& records) {
    stream.WriteInt32(static_cast<int32_t>(records.size()));
    for (const auto& record : records) record->Serialize(stream);
}

// Reads a counted list of records that read themselves with Deserialize.
template <class T>
bool ReadRecords(CByteStream& stream, std::vector<std::unique_ptr<T>>& out, int minBytes) {
    const int count = stream.GetInt32();
    if (!UpdateCountFits(stream, count, minBytes)) return false;
    for (int i = 0; i < count; ++i) {
        auto record = std::make_unique<T>();
        if (!record->Deserialize(stream) || stream.HasOverrun()) return FailUpdate(stream);
        out.push_back(std::move(record));
    }
    return true;
}

// Reads a counted list of objects through the object reader; each must be a T.
template <class T>
bool ReadObjects(CByteStream& stream, std::vector<std::unique_ptr<T>>& out) {
    const int count = stream.GetInt32();
    if (!UpdateCountFits(stream, count, kMinRecord)) return false;
    for (int i = 0; i < count; ++i) {
        std::unique_ptr<CStreamObject> object = ReadObject(stream, nullptr);
        // The stream decides what object comes back, so the cast is what proves that it belongs in
        // this list. A wrong type or a null fails here while the base pointer still owns the
        // object and frees it.
        auto* typed = dynamic_cast<T*>(object.get());
        if (!typed || stream.HasOverrun()) return FailUpdate(stream);
        object.release();
        out.emplace_back(typed);
    }
    return true;
}

// Answers the terrain writer from the cell values the update holds.
class CHeldCells : public ITerrainCellSource {
public:
    // Keeps pointers into the given vector, which must outlive this object and not be resized
    // meanwhile. If two cells share a position, the later one answers for both.
    explicit CHeldCells(const std::vector<STerrainCellRecord>& cells) {
        for (const STerrainCellRecord& cell : cells) m_Cells[Key(cell.m_iX, cell.m_iY)] = &cell;
    }
    bool GetTerrainCell(int x, int y, STerrainCellRecord& cell) const override {
        auto it = m_Cells.find(Key(x, y));
        if (it == m_Cells.end()) return false;
        cell = *it->second;
        return true;
    }

private:
    // x fills the upper 32 bits and y the lower. The unsigned cast stops a negative y from
    // spreading its sign bits over x. (1, 2) gives 4294967298.
    static int64_t Key(int x, int y) { return static_cast<int64_t>(x) << 32 | static_cast<uint32_t>(y); }
    std::unordered_map<int64_t, const STerrainCellRecord*> m_Cells;
};

template <class TFlat>
std::unique_ptr<CStreamObject> ReadFlat(CByteStream& stream, CWorldDesc* world) {
    auto flat = std::make_unique<TFlat>();
    if constexpr (std::is_base_of_v<CPoiObject_ServerToPlayerFlat, TFlat>) flat->m_pReadWorld = world;
    flat->Deserialize(stream);
    if (stream.HasOverrun()) return nullptr;
    return flat;
}

// A creator already registered for the tag is kept, so registering the same tag again changes
// nothing.
template <class TFlat>
void RegisterFlatIfMissing(const char* tag) {
    if (!FindTagCreator(tag)) RegisterTagCreator(tag, &ReadFlat<TFlat>);
}

}  // namespace

const wchar_t* GetUpdateTypeLogText(int type) {
    if (type == enumTurnUpdate) return L"enum_TurnUpdate";
    if (type == enumTradeAgreementUpdate) return L"enum_TradeAgreement";
    return L"";
}

CServerToPlayerUpdate::CServerToPlayerUpdate(int type) { m_iType = type; }

CServerToPlayerUpdate::~CServerToPlayerUpdate() = default;

// Read finds each section only by its position, so a change of order or content here needs the
// same change in Read and a higher kVersion. Parts that may be null are written as an empty object
// of their type, or behind a flag, which keeps the later sections where Read expects them.
void CServerToPlayerUpdate::Write(CByteStream& stream) const {
    CStopwatch watch;
    watch.Start();
    DebugLog(FormatString(L"CServerToPlayerUpdate::Serialize - Player: %d, Type: %ls, Turn: %d", m_iPlayer,
                          GetUpdateTypeLogText(m_iType), m_iTurn));
    stream.Reserve(stream.GetLength() + kGrowStep);
    stream.WriteTag("X4");
    stream.WriteInt32(kVersion);
    stream.WriteInt32(m_iPlayer);
    stream.WriteInt32(m_iType);
    stream.WriteInt32(m_iTurn);
    stream.WriteAnsiString(m_strSettingsText);
    stream.WriteBool(m_pSettings != nullptr);
    if (m_pSettings) m_pSettings->Serialize(stream);
    stream.WriteByte(m_EndGameState.m_bGameOver ? 1 : 0);
    if (m_EndGameState.m_bGameOver) m_EndGameState.Serialize(stream);
    for (float value : {m_fOil, m_fFood, m_fIron, m_fMoney, m_fCivilianDeaths, m_fOilSupply, m_fIronSupply,
                        m_fFoodSupply})
        stream.WriteFloat(value);
    stream.WriteInt32(m_iFreeResearch);
    stream.WriteInt32(m_iFreeProduction);
    stream.WriteInt32(m_iSharedSightMask);
    if (m_pSightMap) {
        m_pSightMap->Serialize(stream);
    } else {
        CBoolMap().Serialize(stream);
    }

    CTerrainDelta delta;
    // The delta gets only the positions to send and asks the cell source for the values while it
    // writes. When there are cells, this selects the coded form; filling delta.m_Cells instead
    // would give plain records.
    for (const STerrainCellRecord& cell : m_TerrainCells) delta.m_CellsToSend.push_back({cell.m_iX, cell.m_iY});
    CHeldCells cells(m_TerrainCells);
    delta.Write(stream, &cells);
    WriteRecords(stream, m_RoadChunks);
    WriteRecords(stream, m_MapLinePoints);
    if (m_pBorders) {
        m_pBorders->Serialize(stream);
    } else {
        CTurnBasedNationalBorders().Serialize(stream);
    }
    WriteRecords(stream, m_MapLabels);

    stream.WriteInt32(m_iResearchLevel);
    WriteTexts(stream, m_ResearchQueue);
    WriteTexts(stream, m_CompletedTechnologies);
    WriteTexts(stream, m_BonusTechnologies);
    stream.WriteInt32(static_cast<int32_t>(m_ResearchProgress.size()));
    for (const auto& level : m_ResearchProgress) level->Write(stream);

    // This 1 lies below kFoodMultiplierMark, which is how Read tells that the multipliers are
    // present.
    stream.WriteInt16(1);
    stream.WriteFloat(m_FoodMultipliers.m_fLandFood);
    stream.WriteFloat(m_FoodMultipliers.m_fSeaFood);

    if (m_pNationalSummary) {
        m_pNationalSummary->Serialize(stream);
    } else {
        CNationalSummary().Write(stream);
    }
    if (m_pReplayList) {
        m_pReplayList->Serialize(stream);
    } else {
        CSmallGameReplayItemList().Serialize(stream);
    }
    if (m_pRelations) {
        m_pRelations->Serialize(stream);
    } else {
        CPlayerRelations().Serialize(stream);
    }

    // One count covers both lists, as the reader sees a single run of events. Read puts all of
    // them into m_NationalEvents and does not touch m_EventRefs.
    stream.WriteInt32(static_cast<int32_t>(m_EventRefs.size() + m_NationalEvents.size()));
    for (const CGameEventRef& event : m_EventRefs) event->Write(stream);
    for (const auto& event : m_NationalEvents) event->Serialize(stream);
    WriteRecords(stream, m_PopupTexts);

    // Updates of these two types carry no orders or PoiPD flats. A zero count still stands in for
    // each list, because Read expects all nine.
    const bool ownListsEmpty = m_iType == enumTradeAgreementUpdate || m_iType == enumEndOfGameUpdate;
    for (EObjectClass objectClass : kFlatClasses) {
        const auto& flats = const_cast<CServerToPlayerUpdate*>(this)->Flats(objectClass);
        if (ownListsEmpty && (objectClass == EObjectClass::UnitOrder || objectClass == EObjectClass::PoiPD)) {
            stream.WriteInt32(0);
            continue;
        }
        stream.WriteInt32(static_cast<int32_t>(flats.size()));
        for (const auto& flat : flats) flat->Serialize(stream);
    }
    WriteRecords(stream, m_Animations);
    if (m_pKnownTechnologies) {
        m_pKnownTechnologies->Serialize(stream);
    } else {
        CPlayerTechnologyObjectList().Write(stream);
    }
    watch.Stop();
    DebugLog(FormatString(L"CServerToPlayerUpdate::Serialize() - EntireMethodTimer - %f", watch.GetSeconds()));
}

// Expects a newly made update: lists are appended to, not cleared, and a failure leaves whatever
// was read so far. The version tests mark where a section came in, such as the settings from 6,
// the end state from 5 and the free research from 7; with older streams those members keep their
// initial values.
bool CServerToPlayerUpdate::Read(CByteStream& stream) {
    CStopwatch watch;
    watch.Start();
    if (stream.GetStringA() != "X4") return FailUpdate(stream);
    const int version = stream.GetInt32();
    if (stream.HasOverrun() || version < 1 || version > kVersion) return FailUpdate(stream);
    m_iPlayer = stream.GetInt32();
    m_iType = stream.GetInt32();
    m_iTurn = stream.GetInt32();
    stream.ReadAnsiString(m_strSettingsText);
    if (stream.HasOverrun()) return false;
    DebugLog(FormatString(L"CServerToPlayerUpdate::Deserialize - Player: %d, Type: %ls, Turn: %d", m_iPlayer,
                          GetUpdateTypeLogText(m_iType), m_iTurn));
    if (version >= 6 && stream.GetBool()) {
        m_pSettings = std::make_unique<CWorldBuildDesc>();
        if (!m_pSettings->Deserialize(stream)) return FailUpdate(stream);
    }
    if (version >= 5 && stream.GetByte() != 0) {
        if (!m_EndGameState.Deserialize(stream)) return FailUpdate(stream);
    }
    for (float* value : {&m_fOil, &m_fFood, &m_fIron, &m_fMoney, &m_fCivilianDeaths, &m_fOilSupply,
                         &m_fIronSupply, &m_fFoodSupply})
        *value = stream.GetFloat();
    if (version >= 7) {
        m_iFreeResearch = stream.GetInt32();
        m_iFreeProduction = stream.GetInt32();
    }
    m_iSharedSightMask = stream.GetInt32();
    if (stream.HasOverrun()) return false;
    if (!m_pSightMap) m_pSightMap = std::make_unique<CBoolMap>();
    if (!m_pSightMap->Deserialize(stream)) return FailUpdate(stream);

    CStopwatch terrain;
    terrain.Start();
    CTerrainDelta delta;
    if (!delta.Read(stream)) return FailUpdate(stream);
    m_TerrainCells.insert(m_TerrainCells.end(), delta.m_Cells.begin(), delta.m_Cells.end());
    terrain.Stop();
    if (!ReadRecords(stream, m_RoadChunks, 4)) return false;
    if (!ReadRecords(stream, m_MapLinePoints, 1)) return false;
    if (version >= 4) {
        m_pBorders = std::make_unique<CTurnBasedNationalBorders>();
        if (!m_pBorders->Deserialize(stream)) return FailUpdate(stream);
    } else if (version == 3) {
        // Version 3 streams hold a list of line points here; it is read only to move past it.
        std::vector<std::unique_ptr<CMapLinePoint>> dropped;
        if (!ReadRecords(stream, dropped, 1)) return false;
    }
    if (version >= 2 && !ReadRecords(stream, m_MapLabels, 2)) return false;

    m_iResearchLevel = stream.GetInt32();
    if (!ReadTexts(stream, m_ResearchQueue) || !ReadTexts(stream, m_CompletedTechnologies) ||
        !ReadTexts(stream, m_BonusTechnologies))
        return false;
    int count = stream.GetInt32();
    if (!UpdateCountFits(stream, count, kMinRecord)) return false;
    for (int i = 0; i < count; ++i) {
        auto level = std::make_unique<CTechnologyResearchLevel>();
        if (!level->Read(stream) || stream.HasOverrun()) return FailUpdate(stream);
        m_ResearchProgress.push_back(std::move(level));
    }

    // The multipliers have no flag of their own, so the next int16 is looked at without consuming
    // it. The 1 that Write puts out is below 12000 and starts them; 12634 means that the national
    // summary comes next, and the multipliers are left alone.
    if (stream.GetRemaining() >= 2 && stream.PeekInt16() < kFoodMultiplierMark) m_FoodMultipliers.Deserialize(stream);

    auto summary = std::make_unique<CNationalSummary>();
    if (!summary->Read(stream)) return FailUpdate(stream);
    m_pNationalSummary = std::move(summary);
    auto replay = std::make_unique<CSmallGameReplayItemList>();
    if (!replay->Load(stream)) return FailUpdate(stream);
    // An empty list leaves m_pReplayList null, and Write turns a null back into an empty list, so
    // both look the same in a stream.
    if (!replay->m_Items.empty()) m_pReplayList = std::move(replay);
    m_pRelations = std::make_unique<CPlayerRelations>();
    if (!m_pRelations->Deserialize(stream)) return FailUpdate(stream);

    if (!ReadObjects(stream, m_NationalEvents)) return false;
    if (version >= 8 && !ReadRecords(stream, m_PopupTexts, 9)) return false;
    for (EObjectClass objectClass : kFlatClasses)
        if (!ReadObjects(stream, Flats(objectClass))) return false;
    if (!ReadObjects(stream, m_Animations)) return false;
    auto technologies = std::make_unique<CPlayerTechnologyObjectList>();
    if (!technologies->Read(stream)) return FailUpdate(stream);
    m_pKnownTechnologies = std::move(technologies);
    watch.Stop();
    DebugLog(FormatString(L"CServerToPlayerUpdate::Deserialize() - EntireMethodTimer - %f, watchTerrain - %f",
                          watch.GetSeconds(), terrain.GetSeconds()));
    return !stream.HasOverrun();
}

// Goes through the stream form, so events held by counted reference become objects of the copy's
// own. What Write leaves out, such as the orders of a trade agreement update, is absent from the
// copy. Returns null if the bytes cannot be read back, so callers have to test the result.
std::unique_ptr<CMessageRecord> CServerToPlayerUpdate::Duplicate() const {
    CByteStream stream;
    Write(stream);
    stream.SetPosition(0);
    auto copy = std::make_unique<CServerToPlayerUpdate>();
    if (!copy->Read(stream)) return nullptr;
    return copy;
}

void RegisterServerToPlayerUpdateRecord() {
    SetMessageRecordFactory(EMessageRecord::ServerToPlayerUpdate,
                            []() -> std::unique_ptr<CMessageRecord> { return std::make_unique<CServerToPlayerUpdate>(); });
    RegisterFlatIfMissing<CUnit_ServerToPlayerFlat>(SaveTag::CUnit_ServerToPlayerFlat);
    RegisterFlatIfMissing<CUnitGroup_ServerToPlayerFlat>(SaveTag::CUnitGroup_ServerToPlayerFlat);
    RegisterFlatIfMissing<CFortification_ServerToPlayerFlat>(SaveTag::CFortification_ServerToPlayerFlat);
    RegisterFlatIfMissing<CMountain_ServerToPlayerFlat>(SaveTag::CMountain_ServerToPlayerFlat);
    RegisterFlatIfMissing<CUnitOrder_Flat>(SaveTag::CUnitOrder_Flat);
    RegisterFlatIfMissing<CPoiPD_Flat>(SaveTag::CPoiPD_Flat);
}
