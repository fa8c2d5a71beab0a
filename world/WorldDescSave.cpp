// The "Xg" section of CWorldDesc and the identity record's save form.
#include <algorithm>
#include <mutex>
#include <optional>
#include <vector>

#include "core/ByteStream.h"
#include "core/Log.h"
#include "core/ParallelFor.h"
#include "core/ObjectReader.h"
#include "world/MapLabel.h"
#include "world/MapLinePoint.h"
#include "world/SaveReading.h"
#include "world/ScenarioPopupText.h"
#include "world/SemiGeoMap.h"
#include "world/TurnBasedNationalBorders.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDesc.h"

namespace {

// Writes a world to a byte stream and reads it back, including older layouts. Serialize always
// writes the newest layout, while Deserialize checks the version number and skips the parts an
// older save lacks, so a change to one must be matched in the other. Large object tables are
// written in pieces on worker threads while the calling thread writes the sections before them,
// and the pieces are then joined in order. Deserialize needs the world's settings beforehand,
// since map sizes are checked against them, and builds the derived maps only after everything is
// read.
constexpr int kSaveSectionMarker = 10101;
// Bytes reserved beyond the current position when a save starts, so that the stream does not have
// to grow in many small steps.
constexpr int kGrowthStep = 200000;

// A count read from the stream that cannot be right: negative, or more
// records than the bytes left could hold at minSize bytes each.
bool IsBadCount(const CByteStream& stream, int count, int minSize) {
    // Dividing the bytes left, rather than multiplying the count, avoids overflow with a huge
    // count. With 90 bytes left and minSize 9, a count of 10 passes and 11 is refused. The max
    // keeps a minSize of 0 from dividing by zero.
    return count < 0 || stream.HasOverrun() || count > stream.GetRemaining() / std::max(minSize, 1);
}

// Marks the stream as overrun as well as returning false, so that a caller who looks only at the
// stream sees the failure too.
bool FailSave(CByteStream& stream) {
    stream.SetOverrun();
    return false;
}

// The objects of a save are written in pieces side by side on the worker
// threads, each into its own stream, and the pieces joined in order: the
// same bytes as one writer, in a fraction of the saving thread's time. Below
// this many objects one writer is quicker than waking the workers.
constexpr size_t kShareObjectWritesFrom = 128;
// Keeps pieces from getting too small: 128 objects make at most 8 pieces, however many threads
// there are.
constexpr size_t kObjectsPerPieceAtLeast = 16;

// The pieces' streams, kept from one save to the next so that a save writes
// into memory already touched; a save finding them taken makes its own.
struct SObjectPieces {
    // Held by one save from its try_lock until it returns; the streams and the byte count may be
    // touched only under it.
    std::mutex m_Lock;
    // Empty until a first save large enough to share has run, which is how Serialize knows that it
    // is the first.
    std::vector<CByteStream> m_Streams;
    int m_iLastBytes = 0;  // the objects' bytes of the last save
};

SObjectPieces& KeptObjectPieces() {
    static SObjectPieces pieces;
    return pieces;
}

}  // namespace

// The fields go out in exactly the order Deserialize takes them. The leading 1 is read back and
// dropped.
void CPoiObjectIdAndName::Serialize(CByteStream& stream) const {
    stream.WriteInt32(1);
    stream.WriteInt32(m_iOwner);
    stream.WriteInt32(m_iKind);
    stream.WriteFloat(m_fTime);
    stream.WriteInt32(m_iId);
    stream.WriteUnicodeString(m_strName);
    stream.WriteInt32(m_iValue);
    stream.WriteBool(m_bFlag);
    stream.WriteUnicodeString(m_strText);
}

// The reads are not checked one by one; an overrun on the way shows in the final test. A record
// that returns false may be partly filled and is discarded by the caller.
bool CPoiObjectIdAndName::Deserialize(CByteStream& stream) {
    (void)stream.GetInt32();
    m_iOwner = stream.GetInt32();
    m_iKind = stream.GetInt32();
    m_fTime = stream.GetFloat();
    m_iId = stream.GetInt32();
    m_strName = stream.GetUnicodeString();
    m_iValue = stream.GetInt32();
    m_bFlag = stream.GetBool();
    m_strText = stream.GetUnicodeString();
    return !stream.HasOverrun();
}

void CWorldDesc::Serialize(CByteStream& stream) const {
    // Cleared at the start of each save, so that the flag speaks of the latest one only.
    m_bSerializeWarning = false;
    stream.Reserve(stream.GetPosition() + kGrowthStep);
    auto& table = const_cast<CResourceTable&>(m_ObjectTable);
    // Objects: the table's entries in id order, holding an object or not.
    // Listed first: their writing starts on the worker threads while this
    // thread writes everything before them.
    const size_t entered = m_ObjectIds.Size();
    // Noted before any link is looked up. As long as the count stays the same, the links listed
    // below may be used without a new look-up.
    const uint64_t changes = table.GetChangeCount();
    const size_t threads = static_cast<size_t>(std::max(1, qel::GetParallelThreadCount()));
    // Zero means a single writer. With 8 threads, 1000 objects give min(16, 62) = 16 pieces and
    // 128 give min(16, 8) = 8; 127 objects give none.
    const size_t pieceCount =
        threads >= 2 && entered >= kShareObjectWritesFrom ? std::min(threads * 2, entered / kObjectsPerPieceAtLeast) : 0;
    // The first save of a process writes alone and leaves the kept pieces
    // their room, untouched: fresh memory costs its page faults once, on the
    // workers of the next save, rather than doubling a first save's time.
    SObjectPieces& kept = KeptObjectPieces();
    std::unique_lock<std::mutex> keptLock(kept.m_Lock, std::defer_lock);
    // Only tried, never waited for: if another save holds the pieces, this one writes its objects
    // straight into its own stream.
    const bool ownKept = pieceCount >= 2 && keptLock.try_lock();
    std::vector<CByteStream>& pieces = kept.m_Streams;
    const bool share = ownKept && !pieces.empty();
    std::vector<std::pair<int, const CResourceLink*>> links;
    links.reserve(entered);
    if (share) {
        // The table's look-ups miss the cache one by one: shared too.
        m_ObjectIds.ForEach([&](int id) { links.emplace_back(id, nullptr); });
        // Each index is filled by one range only, so the workers need no lock between them.
        qel::ParallelFor(links.size(), 256, [&](size_t first, size_t last) {
            for (size_t i = first; i < last; ++i) links[i].second = table.FindLink(links[i].first);
        });
        // Ids without a link are dropped, as in the other branch, so both ways give the same list
        // in the same order.
        std::erase_if(links, [](const auto& entry) { return entry.second == nullptr; });
    } else {
        m_ObjectIds.ForEach([&](int id) {
            if (const CResourceLink* link = table.FindLink(id)) links.emplace_back(id, link);
        });
    }
    // Writes the entries from begin up to but not including end. The index after each is its place
    // in the whole list, not in the piece, so the joined pieces number on without a break. An
    // object gone since the listing still gets an entry, marked as absent, which keeps the count
    // written ahead of the entries right.
    auto writeObjects = [&](CByteStream& out, size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            const auto& [id, listed] = links[i];
            // A writer may have taken an id out of the table meanwhile.
            const CResourceLink* link = table.GetChangeCount() == changes ? listed : table.FindLink(id);
            // Only AddObject enters objects in the table, and only CBaseObjects.
            const auto* object = link ? static_cast<const CBaseObject*>(link->GetObject()) : nullptr;
            out.WriteInt32(id);
            out.WriteBool(object != nullptr);
            if (object) object->Serialize(out);
            out.WriteInt32(static_cast<int32_t>(i));
        }
    };
    // Empty when a single writer does the work; the joining step below tests this.
    std::optional<qel::CParallelJob> job;
    if (share) {
        // Only ever grown here, so streams from a save with more pieces keep their room for later.
        if (pieces.size() < pieceCount) pieces.resize(pieceCount);
        // Room made here, on this thread, for a save a little larger than the
        // last: a piece growing on a worker leaves its old block in that
        // worker's heap, which holds on to it.
        const int room = kept.m_iLastBytes / static_cast<int>(pieceCount);
        // With 1,600,000 bytes last time and 16 pieces, each gets 100,000 plus half again,
        // 150,000.
        for (size_t p = 0; p < pieceCount; ++p) {
            pieces[p].SetLength(0);
            pieces[p].SetPosition(0);
            pieces[p].Reserve(room + room / 2);
        }
        // From here until Wait the workers use links and pieces, so this thread must change
        // neither.
        job.emplace(pieceCount, 1, [&](size_t first, size_t last) {
            for (size_t p = first; p < last; ++p) {
                CByteStream& piece = pieces[p];
                piece.SetLength(0);
                piece.SetPosition(0);
                // A kept stream may still carry the mark of an earlier failed save, which would
                // otherwise spoil this one when the pieces are joined.
                piece.ClearOverrun();
                // Each piece ends where the next begins, so nothing is lost to rounding: 100 links
                // in 8 pieces split at 0, 12, 25, 37 and so on up to 100.
                writeObjects(piece, links.size() * p / pieceCount, links.size() * (p + 1) / pieceCount);
            }
        });
    }

    // The order of the writes from here to the base class is the file format; Deserialize takes
    // them in the same order.
    stream.WriteTag("Xg");
    stream.WriteInt32(kVersion);
    stream.WriteBool(m_bSaved);
    m_Calendar.Serialize(stream);
    stream.WriteFloat(m_fGameTime);
    m_Relations.Serialize(stream);

    stream.WriteInt32(static_cast<int32_t>(m_NationalEvents.size()));
    for (const auto& event : m_NationalEvents) event->Serialize(stream);
    stream.WriteInt32(static_cast<int32_t>(m_PopupTexts.size()));
    for (const auto& text : m_PopupTexts) text->Serialize(stream);

    // The first map uses a different run-length form from the three after it, and the reader has
    // to call the matching one for each.
    m_TerrainMap.SerializeRle(stream);
    m_LandTypeMap.SerializeRle2(stream);
    m_TerrainCodeMap.SerializeRle2(stream);
    m_MapColoringMap.SerializeRle2(stream);
    m_ImpassableMask.Serialize(stream);
    m_VisibleArea.Serialize(stream);
    m_ShownArea.Serialize(stream);

    stream.WriteInt32(table.GetMaxId() + 1);
    if (m_pReplayList) {
        m_pReplayList->Serialize(stream);
    } else {
        // Stands for an absent replay list; the reader tests for it with SkipAbsentRecord.
        stream.WriteInt32(0);
    }
    stream.WriteInt32(static_cast<int32_t>(m_LinePoints.size()));
    for (const auto& point : m_LinePoints) point->Serialize(stream);
    // The count of a second list of line points, always empty here. Readers expect it from version
    // 8 on and discard what it holds.
    stream.WriteInt32(0);

    // The list is indexed by turn and may have gaps. Only the filled places are counted and
    // written; each record knows its own turn, by which the reader puts it back.
    const int borderCount =
        static_cast<int>(std::count_if(m_Borders.begin(), m_Borders.end(), [](const auto& b) { return b != nullptr; }));
    stream.WriteInt32(borderCount);
    for (const auto& borders : m_Borders)
        if (borders) borders->Serialize(stream);

    stream.WriteInt32(static_cast<int32_t>(m_Labels.size()));
    for (const auto& label : m_Labels) label->Serialize(stream);

    // Counted with the same test as the loop below, or the count would not match the records that
    // follow.
    const int saved = static_cast<int>(
        std::count_if(m_Animations.begin(), m_Animations.end(), [](const auto& a) { return a->IsSaved(); }));
    stream.WriteInt32(saved);
    for (const auto& animation : m_Animations)
        if (animation->IsSaved()) animation->Serialize(stream);

    stream.WriteSz("");  // the object table's text

    stream.WriteInt32(static_cast<int32_t>(links.size()));
    if (job) {
        // The pieces may be read only once the workers are done with them.
        job->Wait();
        kept.m_iLastBytes = 0;
        for (size_t p = 0; p < pieceCount; ++p) {
            const CByteStream& piece = pieces[p];
            // Carries a failure inside a piece over to the save itself, as copying the bytes alone
            // would lose it.
            if (piece.HasOverrun()) stream.SetOverrun();
            stream.WriteRaw(piece.GetData(), piece.GetLength());
            kept.m_iLastBytes += piece.GetLength();
        }
    } else {
        const int objectsAt = stream.GetPosition();
        writeObjects(stream, 0, links.size());
        // This save was large enough to share but found no pieces yet. It makes them now with room
        // based on what it just wrote, so the next such save can use the workers.
        if (ownKept) {
            const int room = (stream.GetPosition() - objectsAt) / static_cast<int>(pieceCount);
            pieces.resize(pieceCount);
            for (CByteStream& piece : pieces) piece.Reserve(room + room / 2);
            kept.m_iLastBytes = stream.GetPosition() - objectsAt;
        }
    }
    // Objects entered or removed by what the writers called meanwhile.
    if (m_ObjectIds.Size() != entered ||
        (table.GetChangeCount() != changes &&
         std::any_of(links.begin(), links.end(), [&](const auto& entry) { return !table.FindLink(entry.first); }))) {
        // A changed count in the table alone does not raise this: either the number of ids differs
        // from the start or an id that was listed has gone.
        m_bSerializeWarning = true;
        DebugLog(CString(L"Error: CWorldDesc::Serialize - Send a copy of this game-save file to the developer."));
    }

    stream.WriteInt32(static_cast<int32_t>(m_Identities.size()));
    for (const auto& record : m_Identities) record->Serialize(stream);
    stream.WriteInt32(kSaveSectionMarker);
    stream.WriteInt32(m_iPbemValue);
    stream.WriteInt32(static_cast<int32_t>(m_PbemInts.size()));
    for (int32_t v : m_PbemInts) stream.WriteInt32(v);
    stream.WriteInt32(static_cast<int32_t>(m_PbemResults.size()));
    for (const auto& result : m_PbemResults) result->Serialize(stream);

    CWorldDescBase::Serialize(stream);
}

// Fails at the first thing that does not fit. What was read up to then stays in the world, so
// after a false return the world is incomplete and should not be used.
bool CWorldDesc::Deserialize(CByteStream& stream) {
    const CWorldBuildDesc* settings = GetSettings();
    // Tested before SizeMaps, so that no maps are made for a size outside the readable range.
    if (!settings || !IsReadableWorldSize(settings->m_iWorldWidth, settings->m_iWorldHeight)) return FailSave(stream);
    SizeMaps(settings->m_iWorldWidth, settings->m_iWorldHeight);
    // One cell covers 4 by 4 units of the world: a width of 400 makes 100 cells.
    const int cellsX = settings->m_iWorldWidth / 4;
    const int cellsY = settings->m_iWorldHeight / 4;

    (void)stream.GetStringA();
    const int v = stream.GetInt32();
    // A version above kVersion is refused, since its layout is not known here. Lower ones are
    // sorted out by the tests on v below.
    if (stream.HasOverrun() || v < 1 || v > kVersion) return FailSave(stream);
    if (v >= 5) m_bSaved = stream.GetBool();
    m_Calendar.Deserialize(stream);
    m_fGameTime = stream.GetFloat();
    if (!m_Relations.Deserialize(stream)) return FailSave(stream);

    int count = stream.GetInt32();
    if (IsBadCount(stream, count, 1)) return FailSave(stream);
    for (int i = 0; i < count; ++i) {
        EObjectRead status = EObjectRead::Unknown;
        std::unique_ptr<CStreamObject> object = ReadObject(stream, nullptr, &status);
        // A discarded object has been read past but gives nothing to add, so the rest of the list
        // can go on. Any other missing or wrong object fails the load.
        if (status == EObjectRead::Discarded && !stream.HasOverrun()) continue;
        auto* event = dynamic_cast<INationalGameEvent*>(object.get());
        if (!event || stream.HasOverrun()) return FailSave(stream);
        // Ownership passes from the general pointer to one of the event type; without the release
        // both would delete the same object.
        object.release();
        AddNationalEvent(std::unique_ptr<INationalGameEvent>(event));
    }
    if (v >= 12) {
        count = stream.GetInt32();
        if (IsBadCount(stream, count, 9)) return FailSave(stream);
        for (int i = 0; i < count; ++i) {
            auto text = std::make_unique<CScenarioPopupText>();
            if (!text->Deserialize(stream)) return FailSave(stream);
            AddPopupText(std::move(text));
        }
    }

    // Maps: each must have the settings' size in cells.
    auto sized = [&](const CByteMap& map) { return map.GetWidth() == cellsX && map.GetHeight() == cellsY; };
    bool mapsRead = true;
    // Saves up to version 5 hold these maps uncompressed, later ones run-length coded.
    if (v <= 5) {
        mapsRead = m_TerrainMap.DeserializeRaw(stream) && m_LandTypeMap.DeserializeRaw(stream) &&
                   m_TerrainCodeMap.DeserializeRaw(stream);
    } else {
        mapsRead = m_TerrainMap.DeserializeRle(stream) && m_LandTypeMap.DeserializeRle2(stream) &&
                   m_TerrainCodeMap.DeserializeRle2(stream);
    }
    if (!mapsRead || !sized(m_TerrainMap) || !sized(m_LandTypeMap) || !sized(m_TerrainCodeMap)) return FailSave(stream);
    // Older saves have no such map, so it stays as SizeMaps left it; the same goes for the
    // impassable mask before version 11.
    if (v >= 10 && (!m_MapColoringMap.DeserializeRle2(stream) || !sized(m_MapColoringMap))) return FailSave(stream);
    if (v >= 11) {
        if (!m_ImpassableMask.Deserialize(stream) || m_ImpassableMask.GetWidth() != cellsX ||
            m_ImpassableMask.GetHeight() != cellsY)
            return FailSave(stream);
    }
    if (!m_VisibleArea.Deserialize(stream) || !m_ShownArea.Deserialize(stream)) return FailSave(stream);
    for (CBoolMap* area : {&m_VisibleArea, &m_ShownArea}) {
        // Unlike the cell maps, these two are as large as the world itself: 400 wide, not 100, in
        // a world 400 wide.
        if (area->GetWidth() != settings->m_iWorldWidth || area->GetHeight() != settings->m_iWorldHeight)
            return FailSave(stream);
        area->SetWrap(settings->m_bWrapX, settings->m_bWrapY);
    }
    for (CByteMap* map : {&m_TerrainMap, &m_LandTypeMap, &m_TerrainCodeMap, &m_MapColoringMap}) {
        map->SetWrap(settings->m_bWrapX, settings->m_bWrapY);
        map->SetFullSize(settings->m_iWorldWidth, settings->m_iWorldHeight);
    }
    m_ImpassableMask.SetWrap(settings->m_bWrapX, settings->m_bWrapY);

    const int nextId = stream.GetInt32();
    (void)nextId;  // the table hands out ids above the largest one it holds
    if (qel::save::SkipAbsentRecord(stream)) {
        m_pReplayList.reset();
    } else if (IWorldFactory* factory = GetWorldFactory()) {
        m_pReplayList = factory->ReadReplayList(stream);
        if (!m_pReplayList) return FailSave(stream);
    } else {
        // A list that is present cannot be passed over without a factory to read it, as its length
        // is not known, and everything after it would be misread.
        return FailSave(stream);
    }

    if (v >= 4) {
        count = stream.GetInt32();
        if (IsBadCount(stream, count, 8)) return FailSave(stream);
        for (int i = 0; i < count; ++i) {
            auto point = std::make_unique<CMapLinePoint>();
            if (!point->Deserialize(stream)) return FailSave(stream);
            AddMapLinePoint(std::move(point));
        }
    }
    if (v >= 8) {
        count = stream.GetInt32();
        if (IsBadCount(stream, count, 8)) return FailSave(stream);
        for (int i = 0; i < count; ++i) {
            CMapLinePoint discarded;
            // Read only to move the stream past the record.
            if (!discarded.Deserialize(stream)) return FailSave(stream);
        }
    }
    if (v >= 9) {
        count = stream.GetInt32();
        if (IsBadCount(stream, count, 6) || count > CTurnBasedNationalBorders::kMaxTurn) return FailSave(stream);
        // A starting size with some room for gaps between turns; the loop enlarges it when a turn
        // lies beyond.
        m_Borders.resize(static_cast<size_t>(count) + 10);
        for (int i = 0; i < count; ++i) {
            auto borders = std::make_unique<CTurnBasedNationalBorders>();
            if (!borders->Deserialize(stream)) return FailSave(stream);
            const size_t turn = static_cast<size_t>(borders->GetTurn());
            // At least doubles, so that rising turns do not resize each time. With 15 places, turn
            // 18 gives max(19, 30) = 30 and turn 40 gives max(41, 30) = 41.
            if (turn >= m_Borders.size()) m_Borders.resize(std::max(turn + 1, m_Borders.size() * 2));
            m_Borders[turn] = std::move(borders);
        }
    }
    if (v >= 7) {
        count = stream.GetInt32();
        if (IsBadCount(stream, count, 2)) return FailSave(stream);
        for (int i = 0; i < count; ++i) {
            auto label = std::make_unique<CMapLabel>();
            if (!label->Deserialize(stream)) return FailSave(stream);
            // A label without text is read but not kept, so a world saved again no longer has it.
            if (!label->m_strText.IsEmpty()) AddMapLabel(std::move(label));
        }
    }

    count = stream.GetInt32();
    if (IsBadCount(stream, count, 1)) return FailSave(stream);
    for (int i = 0; i < count; ++i) {
        std::unique_ptr<CStreamObject> object = ReadObject(stream, this);
        auto* animation = dynamic_cast<IWorldAnimation*>(object.get());
        if (!animation || stream.HasOverrun()) return FailSave(stream);
        object.release();
        AddAnimation(std::unique_ptr<IWorldAnimation>(animation));
    }
    if (v >= 2) (void)stream.GetStringA();
    if (!ReadObjects(stream, v)) return FailSave(stream);

    if (v >= 3) {
        count = stream.GetInt32();
        if (IsBadCount(stream, count, 30)) return FailSave(stream);
        for (int i = 0; i < count; ++i) {
            auto record = std::make_unique<CPoiObjectIdAndName>();
            if (!record->Deserialize(stream)) return FailSave(stream);
            m_Identities.push_back(std::move(record));
        }
    }
    (void)stream.GetInt32();  // marker
    // The stream's order is not the order of versions: the value added in version 15 stands ahead
    // of the lists from 13 and 14.
    if (v >= 15) m_iPbemValue = stream.GetInt32();
    if (v >= 13) {
        count = stream.GetInt32();
        if (IsBadCount(stream, count, 4)) return FailSave(stream);
        m_PbemInts.clear();
        for (int i = 0; i < count; ++i) m_PbemInts.push_back(stream.GetInt32());
    }
    if (v >= 14) {
        count = stream.GetInt32();
        if (IsBadCount(stream, count, 1)) return FailSave(stream);
        IWorldFactory* factory = GetWorldFactory();
        // The factory is needed only if there are results to read, so an empty list loads without
        // one.
        if (count > 0 && !factory) return FailSave(stream);
        for (int i = 0; i < count; ++i) {
            std::unique_ptr<IWorldRecord> result = factory->ReadPbemResult(stream);
            if (!result) return FailSave(stream);
            AddPbemResult(std::move(result));
        }
    }
    // The last overrun test also catches the plain reads above whose results were not checked.
    if (!CWorldDescBase::Deserialize(stream) || stream.HasOverrun()) return FailSave(stream);

    // Done last because these maps are derived from the terrain and objects just read. A computer
    // player's world goes without them here.
    if (!IsComputerPlayerWorld()) {
        RefreshDerivedMaps(true, true);
        RefreshNodeClasses();
        BuildGeoMap();
        if (CSemiGeoMap* regions = GetSemiGeoMap(); regions && !SharesMainGrids()) regions->Build(this);
    }
    return true;
}

// Does nothing outside ReadObjects, so callers need not test for it.
void CWorldDesc::NoteWaitingForContainer(int containerId, int id) {
    if (m_bReadingObjects) m_WaitingForContainer[containerId].push_back(id);
}

// False means that no notes are being kept and the caller has to search for itself; true with no
// ids means that nothing was noted for this container. The ids are handed over once: a second call
// for the same container gets none.
bool CWorldDesc::TakeWaitingForContainer(int containerId, std::vector<int>& ids) {
    ids.clear();
    if (!m_bReadingObjects) return false;
    if (const auto it = m_WaitingForContainer.find(containerId); it != m_WaitingForContainer.end()) {
        ids.swap(it->second);
        m_WaitingForContainer.erase(it);
    }
    return true;
}

bool CWorldDesc::ReadObjects(CByteStream& stream, int version) {
    // Every object read looks for those it carries among the objects read
    // before it: with a world that held none at the start, those are exactly
    // the ones noted as waiting for it.
    struct SReading {
        CWorldDesc& world;
        explicit SReading(CWorldDesc& w) : world(w) {
            world.m_bReadingObjects = world.m_AllObjects.empty();
            world.m_WaitingForContainer.clear();
        }
        // Also runs when reading fails midway, so no notes outlive the load.
        ~SReading() {
            world.m_bReadingObjects = false;
            world.m_WaitingForContainer.clear();
        }
        SReading(const SReading&) = delete;
        SReading& operator=(const SReading&) = delete;
    } reading(*this);
    return ReadObjectEntries(stream, version);
}

bool CWorldDesc::ReadObjectEntries(CByteStream& stream, int version) {
    const int count = stream.GetInt32();
    // The smallest entry is an id of 4 bytes, the presence byte from version 2 on, and an index of
    // 4: 9 bytes, or 8 in version 1.
    if (IsBadCount(stream, count, version >= 2 ? 9 : 8)) return false;
    int counted = 0;
    while (counted < count) {
        // The uncounted entry below does not advance counted, so a stream that has run out has to
        // end the loop here.
        if (stream.HasOverrun()) return false;
        const int id = stream.GetInt32();
        bool present = true;
        if (version >= 2) {
            present = stream.GetBool();
        } else if (id == 10000129) {
            // Version 1 wrote this id without an object and did not count it.
            (void)stream.GetInt32();
            continue;
        }
        ++counted;
        if (present) {
            std::unique_ptr<CStreamObject> object = ReadObject(stream, this);
            auto* base = dynamic_cast<CBaseObject*>(object.get());
            if (!base || stream.HasOverrun() || id <= 0) return false;
            object.release();
            // Attached under the id from the save, so that records naming objects by id still find
            // them. A result of 0 means that it was not accepted.
            if (AttachObject(std::unique_ptr<CBaseObject>(base), id) == 0) return false;
        }
        (void)stream.GetInt32();  // running index
    }
    return !stream.HasOverrun();
}
