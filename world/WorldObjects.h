// What the world asks of the classes that live in it but belong to the layers
// above: map objects and unit orders (game objects), national events, trade
// agreements and animations (turn server and events), and the small records
// it only keeps and saves (play-by-email results, the replay list). Those
// classes implement these interfaces; new objects come from the factory that
// the game-objects layer installs (SetWorldFactory).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/StreamObject.h"
#include "platform/String.h"
#include "world/BaseObject.h"
#include "world/PlayerRelations.h"

class CBoolMap;
class CMapObject;
class CPoiMobile;
class CPoiObject;
class CByteStream;
class CUnitTemplate;
class CWorldBuildDesc;
class CWorldDesc;
class ITradeFlows;
class IEconomicPoi;
class IWorldOrder;
class IWorldPoi;

// Object kind codes (IWorldPoi::GetKind).
enum EPoiKind : int {
    enumPoiPlain = 3,
    enumPoiCity = 4,
    enumPoiAirfield = 5,
    enumPoiFortification = 6,
    enumPoiResourceSource = 7,
    enumPoiDestination = 8,
    enumPoiMountain = 9,
    enumPoiUnit = 12,
    enumPoiUnitGroup = 13,
};

// The classes the factory makes and the server's records name.
enum class EObjectClass : int {
    Other,
    City,
    ResourceSource,
    Unit,
    Airfield,
    Fortification,
    Mountain,
    UnitGroup,
    UnitOrder,
    PoiPD,
};

// Order types the world reads and sets.
inline constexpr int enumType_Enter = 2;

// One player's remembered view of an object: what it was when last seen.
class CPoiObjectIdAndName {
public:
    // Saving: int32 version 1, owner, kind, float time, id, wide name, int32
    // value, bool flag, wide second text. False on a short stream.
    void Serialize(CByteStream& stream) const;
    bool Deserialize(CByteStream& stream);

    int32_t m_iOwner = 0;
    int32_t m_iKind = 0;       // 4 city, 7 resource site, 12 unit
    float m_fTime = 0.0f;      // game time it was recorded
    int32_t m_iId = 0;
    CString m_strName;
    int32_t m_iValue = 0;      // a city's population, a site's rate
    bool m_bFlag = true;       // a site's coastal flag
    CString m_strText;         // a unit's type name, a site's resource name
};

// A viewer as the who-sees pass found it at the start of the pass.
struct CPoiObjectViewer {
    IWorldPoi* m_pPoi = nullptr;
    float m_fX = 0.0f;
    float m_fY = 0.0f;
    float m_fReach = 0.0f;  // its sight reach, see IWorldPoi::GetSightReach
    int m_nOwner = 0;
    const CUnitTemplate* m_pRangeTemplate = nullptr;  // see IWorldPoi::GetSightRangeTemplate
};

// Viewers within 100 units of each other, seen as one circle.
struct CPoiObjectViewerGroup {
    float m_fX = 0.0f;
    float m_fY = 0.0f;
    float m_fRadius = 0.0f;
    std::vector<CPoiObjectViewer> m_Members;
};

// A member of a who-sees pass as the squares file it: its position, sight
// reach, owner (0 for one no pass counts: below 1 or above 31), place, group
// and game object, so a square's candidates are read in one run without a
// jump to each member.
struct SFiledViewer {
    float m_fX = 0.0f;
    float m_fY = 0.0f;
    float m_fReach = 0.0f;
    uint32_t m_uPlaceAndOwner = 0;  // place << 5 | owner
    CPoiObject* m_pObject = nullptr;
    int32_t m_iGroup = 0;
    int Owner() const { return static_cast<int>(m_uPlaceAndOwner & 31u); }
    size_t Place() const { return m_uPlaceAndOwner >> 5; }
};

// The viewers of a who-sees pass: their groups, and each member filed under
// the squares of the world its sight reach touches, so an object only looks
// at the members that may see it.
class CPoiObjectViewers {
public:
    CPoiObjectViewers() = default;
    // Without settings nothing is filed and every member is a candidate.
    CPoiObjectViewers(std::vector<CPoiObjectViewerGroup> groups, const CWorldBuildDesc* settings = nullptr);
    // Files another pass's groups in place of these, keeping the blocks.
    // Margin widens each member's squares past its reach (for kept lists).
    void Refile(std::vector<CPoiObjectViewerGroup> groups, const CWorldBuildDesc* settings, float margin = 0.0f);

    // Candidate lists kept from pass to pass, for passes of one group with
    // every member of bounded reach. Each object of the pass (by its place in
    // the pass's list) keeps the members of other owners (1 .. players) that
    // were within their reach, the gap of 4.5 and kListMargin of it. While no
    // member nor object has moved more than kListDrift on either axis since,
    // and none appeared, left, or changed owner, reach or whether it sees
    // others, such a pair's distance changed by less than the margin, so the
    // list still holds every member that may see the object.
    static constexpr float kListDrift = 2.5f;
    static constexpr float kListMargin = 2.0f * 1.41422f * kListDrift + 1.0f;  // and a unit for rounding
    // A pass of one group whose circle holds every point, read straight
    // from the world: the viewers are the registered objects of an owner
    // other than 0 that are not removed (in that order), the objects those
    // the pass finds viewers for. Viewers and objects are read side by side,
    // and the kept lists are kept while they hold and made again (side by
    // side) when not. False, having taken nothing, where the groups' circles
    // might keep an object from a viewer that sees it (no settings, ranges or
    // points far off the map): the caller then files the grouped viewers.
    bool TakeOneGroupPass(const CWorldBuildDesc* settings, const std::vector<IWorldPoi*>& registered,
                          const std::vector<IWorldPoi*>& objects, int players);
    bool HasKeptLists() const { return m_bListsKept; }
    // How many passes made the kept lists whole (rather than keeping them).
    uint64_t KeptListsMade() const { return m_uKeptListsMade; }

    const std::vector<CPoiObjectViewerGroup>& GetGroups() const { return m_Groups; }
    // Bit a of entry b when b sees what a's objects see (players 0 .. players,
    // at most 31), asked of ask(a, b) once per pass: sharing does not change
    // while the pass runs.
    template <class Ask>
    const std::vector<uint32_t>& GetSightShares(int players, Ask ask) const {
        if (m_iSharesPlayers == players) return m_SightShares;
        m_AskedShares.assign(static_cast<size_t>(players) + 1, 0u);
        for (int b = 0; b <= players; ++b)
            for (int a = 0; a <= players; ++a)
                if (ask(a, b)) m_AskedShares[static_cast<size_t>(b)] |= 1u << a;
        if (m_AskedShares != m_SightShares || m_uSharesSerial == 0) {
            m_SightShares.swap(m_AskedShares);
            m_uSharesSerial = NewSharesSerial();
        }
        m_iSharesPlayers = players;
        return m_SightShares;
    }
    // Whether this pass has asked the shares for that many players.
    bool HasSightShares(int players) const { return m_iSharesPlayers == players; }
    // Changes whenever the shares GetSightShares gives change, and differs
    // between any two sets of viewers: what was worked out from shares of
    // one serial holds for every later pass of that serial.
    uint32_t GetSharesSerial() const { return m_uSharesSerial; }
    // Calls visit(entry) for every member whose owner is 1 .. 31, that sees
    // others (SeesOthers) and that may see the point (and maybe some that
    // can't), each once, in runs of one owner. An owner may have a run in
    // the point's square and another among the unbounded. An entry's game
    // object is never null; GroupOf gives its group.
    // With kept lists, the object at place in the pass's list is given its
    // list's members (in runs of one owner, without its own owner's; members
    // that came near later make runs of their own); others (kNoPlace) the
    // squares'. visit returns true when done with the entry's
    // owner: the rest of his run is passed over.
    static constexpr size_t kNoPlace = static_cast<size_t>(-1);
    template <class Visit>
    void ForEachCandidate(float x, float y, size_t place, Visit visit) const {
        if (const SKeptList kept = KeptList(place); kept.members) {
            const uint32_t* const list = kept.members;
            // The first of each owner's run is nearly always asked its range:
            // fetch those objects side by side rather than one after another.
            for (size_t k = 0; k < kept.count; ++k)
                if (k == 0 || (list[k] & 31u) != (list[k - 1] & 31u))
                    __builtin_prefetch(m_Current[list[k] >> 5].m_pObject);
            for (size_t k = 0; k < kept.count;) {
                const uint32_t member = list[k];
                if (!visit(m_Current[member >> 5])) {
                    ++k;
                    continue;
                }
                while (++k < kept.count && (list[k] & 31u) == (member & 31u)) {
                }
            }
            return;
        }
        if (m_bListsKept) {
            // Lists kept leave the squares unfiled: an object from outside
            // the pass is shown every member that counts.
            for (const SFiledViewer& entry : m_Current)
                if (entry.Owner() != 0) visit(entry);
            return;
        }
        auto runs = [&](const std::vector<SFiledViewer>& entries, const std::vector<int32_t>& runEnd, int32_t begin,
                        int32_t end) {
            for (int32_t i = begin; i < end;)
                i = visit(entries[static_cast<size_t>(i)]) ? runEnd[static_cast<size_t>(i)] : i + 1;
        };
        if (!m_SquareStart.empty()) {
            const size_t square = static_cast<size_t>(SquareAt(x, y));
            runs(m_Filed, m_FiledRunEnd, m_SquareStart[square], m_SquareStart[square + 1]);
        }
        runs(m_Everywhere, m_EverywhereRunEnd, 0, static_cast<int32_t>(m_Everywhere.size()));
    }
    // The kept candidates of the object at place in the pass's list (each
    // place << 5 | owner, in runs of one owner as the list was made and then
    // those that came near since, none of the object's own owner), or no
    // members without kept lists. Every pass with kept lists
    // has one group whose circle holds every point.
    struct SKeptList {
        const uint32_t* members = nullptr;
        size_t count = 0;
    };
    SKeptList KeptList(size_t place) const {
        if (!m_bListsKept || place + 1 >= m_ListStart.size()) return {};
        return {m_ListMembers.data() + m_ListStart[place], m_ListCount[place]};
    }
    const SFiledViewer& EntryAt(uint32_t member) const { return m_Current[member >> 5]; }
    // What an object's find gave in the last pass stands while the object
    // and the members of its kept list are as that pass read them: true,
    // with found, where a find of that pass at this place gave it by the
    // rules alone (for the same sight class and template of the object).
    // The object at place must be the one the last pass had there. Inline:
    // it is asked of nearly every object every tic.
    bool FoundStands(size_t place, int sightClass, const CUnitTemplate* target, uint32_t& found) const {
        if (m_uFoundFrom == 0 || place >= m_Found.size() || place >= m_ObjectChanged.size()) return false;
        SFoundNote& note = m_Found[place];
        if (note.m_uPass != m_uFoundFrom || note.m_iSightClass != sightClass || note.m_pTarget != target ||
            m_ObjectChanged[place])
            return false;
        const SKeptList list = KeptList(place);
        if (AnyListedChanged(list.members, list.count)) return false;
        note.m_uPass = m_uPassSerial;
        found = note.m_uFound;
        return true;
    }
    // Notes the find of the object at place in this pass; byRules: no
    // member's range was asked of its object.
    void NoteFound(size_t place, uint32_t found, bool byRules, int sightClass, const CUnitTemplate* target) const;
    // The member's GetSightRangeTemplate as the pass found it.
    const CUnitTemplate* RangeTemplateAt(uint32_t member) const { return m_RangeTemplate[member >> 5]; }
    // The same as a small number: 0 where the range is asked of the
    // member's object (no rule, or one the pass left unnumbered), else one
    // more than the rule's place in GetRules(). A rule keeps its number from
    // pass to pass, so tables by number stay small and dense.
    uint32_t RuleAt(uint32_t member) const { return m_RuleOf[member >> 5]; }
    const std::vector<const CUnitTemplate*>& GetRules() const { return m_Rules; }
    // Differs between any two passes (of any world): what a pass worked
    // out may be kept under it for that pass.
    uint64_t GetPassSerial() const { return m_uPassSerial; }
    // Whether the kept lists' tests may take eight members at a time where
    // the processor allows (the default); tests compare both forms.
    static void SetWideTests(bool wide);
    static bool WideTests();
    // Each member's position and reach by place, side by side.
    const float* CurrentX() const { return m_CurrentX.data(); }
    const float* CurrentY() const { return m_CurrentY.data(); }
    const float* CurrentReach() const { return m_CurrentReach.data(); }
    const CPoiObjectViewerGroup& GroupOf(const SFiledViewer& entry) const {
        return m_Groups[static_cast<size_t>(entry.m_iGroup)];
    }

    // The members under the squares for the kept lists, side by side: a
    // member is a candidate while within its limit on each axis and by the
    // square of the distance; its tag is place << 5 | owner.
    struct SKeptFiling {
        std::vector<float> m_X, m_Y, m_Limit;
        std::vector<uint32_t> m_Tag;
        void Resize(size_t n) {
            m_X.resize(n);
            m_Y.resize(n);
            m_Limit.resize(n);
            m_Tag.resize(n);
        }
    };

private:
    // A copy of each member beside its group's index, in one block. Only
    // the kept lists read it: a pass that reads the members in place leaves
    // it until RefreshMembers, which keeps an owner no pass counts as 0
    // (filed alike).
    struct Member {
        CPoiObjectViewer m_Member;
        int32_t m_iGroup = 0;
        CPoiObject* m_pObject = nullptr;
    };
    // A filed member's entry and its squares before wrapping.
    struct SSquares {
        SFiledViewer entry;
        int firstRow, lastRow, firstColumn, lastColumn;
    };
    // A member's or an object's facts that the kept lists rest on.
    struct SKept {
        const IWorldPoi* m_pPoi = nullptr;
        float m_fX = 0.0f;
        float m_fY = 0.0f;
        float m_fReach = 0.0f;
        uint32_t m_uOwner = 0;  // a member's filed owner (0: not filed); an object's owner
    };
    struct SKeptSpan {
        int firstRow, lastRow, firstColumn, lastColumn;
    };
    // A registered object as a one-group pass reads it.
    struct SViewerRead {
        CPoiObjectViewer m_Member;
        CPoiObject* m_pObject = nullptr;  // null unless it sees others
        bool m_bViewer = false;
    };
    void FileMembers(std::vector<CPoiObjectViewerGroup> groups);
    // Whether any of the listed members (place << 5 | owner) was read
    // otherwise than by the last pass.
    bool AnyListedChanged(const uint32_t* list, size_t count) const;
    // Reads the registered object; its greatest sight range where it is a viewer.
    static float ReadViewer(IWorldPoi* poi, SViewerRead& read);
    // Reads every registered object into m_Read again.
    void ReadViewers(const std::vector<IWorldPoi*>& registered);
    // Writes the member at place from what the pass read of it.
    void SetMember(uint32_t place, const SViewerRead& read);
    // The rule's number (see RuleAt), 0 where it has none yet: reads only,
    // so the members may be written side by side.
    uint16_t FindRule(const CUnitTemplate* rule) const;
    // The rule's number, given one if it has none (one thread).
    uint16_t NumberRule(const CUnitTemplate* rule);
    // Numbers the members' rules that were read before they had numbers.
    void NumberNewRules();
    // Makes the one-group pass's kept lists from its members (filed already)
    // and the objects' positions and owners.
    void MakeKeptLists(const CWorldBuildDesc* settings, const std::vector<IWorldPoi*>& objects, int players);
    // Brings m_Members up to the members read in place (poi and places unchanged).
    void RefreshMembers();
    // Keeps the lists where only a few members and objects drifted past
    // kListDrift: each is placed anew, an object's list made again and a
    // member added to the lists of the objects now near it. False, to be
    // made again whole, where many drifted or a list has no room.
    bool UpdateKeptLists();
    // Files anew in the kept lists the members and objects the pass marked
    // in m_MemberRefile and m_ObjectRefile (another owner or reach): a
    // member's old tag leaves every list and it is placed as one that
    // drifted, an object's list is made again. False where a member's reach
    // keeps it from the lists: they are then made again whole.
    bool RefileChanged(int players);
    // Whether the kept lists were made for these settings and players, with
    // every place's facts at hand.
    bool KeptFor(const CWorldBuildDesc* settings, int players) const;
    // Files the registered objects and the objects of the pass that came or
    // went since the last pass in place of making every list again: those
    // that stay keep their facts and lists under their new places, one that
    // came is placed as one that drifted (the pass then files it near what
    // it reaches), and an object whose list lost a member is found afresh.
    // Changes nothing where too many came or went, or one is listed twice.
    void FileComersAndGoers(const std::vector<IWorldPoi*>& registered, const std::vector<IWorldPoi*>& objects,
                            int players);
    int Column(float x) const;
    int Row(float y) const;
    int SquareAt(float x, float y) const { return Row(y) * m_iColumns + Column(x); }

    std::vector<CPoiObjectViewerGroup> m_Groups;
    float m_fSquareWidth = 0.0f;
    float m_fSquareHeight = 0.0f;
    int m_iColumns = 0;
    int m_iRows = 0;
    bool m_bWrapX = false;
    bool m_bWrapY = false;
    std::vector<int32_t> m_SquareStart;  // square i's entries are m_Filed[start[i] .. start[i + 1]); empty: no index
    std::vector<Member> m_Members;
    std::vector<SFiledViewer> m_Filed;       // the squares' entries
    std::vector<SFiledViewer> m_Everywhere;  // members of unbounded reach; every member when nothing is filed
    std::vector<int32_t> m_FiledRunEnd;       // per entry, where its owner's run in its square ends
    std::vector<int32_t> m_EverywhereRunEnd;  // the same for m_Everywhere
    std::vector<SSquares> m_Spans;  // kept for the next pass, as are m_Next and m_ByOwner
    std::vector<int32_t> m_Next;
    std::vector<int32_t> m_ByOwner;
    std::vector<SFiledViewer> m_Current;          // each member's entry, by place
    std::vector<float> m_CurrentX;
    std::vector<float> m_CurrentY;
    std::vector<float> m_CurrentReach;
    std::vector<const CUnitTemplate*> m_RangeTemplate;  // by place
    std::vector<uint16_t> m_RuleOf;                     // by place, see RuleAt
    std::vector<const CUnitTemplate*> m_Rules;          // by number less one
    struct SRuleSlot {
        const CUnitTemplate* rule = nullptr;
        uint16_t number = 0;
    };
    std::vector<SRuleSlot> m_RuleSlots;  // open addressing by rule, a power of two long
    uint64_t m_uPassSerial = 0;
    bool m_bListsKept = false;
    uint64_t m_uKeptListsMade = 0;
    std::vector<std::vector<uint32_t>> m_Lists;  // per object while they are made: its candidates' place << 5 | owner
    // Then all of them in one block, object by object: object i's are
    // m_ListMembers[m_ListStart[i] .. + m_ListCount[i]), with room up to
    // m_ListStart[i + 1] for members that come near later.
    static constexpr size_t kListRoom = 8;
    std::vector<uint32_t> m_ListStart;
    std::vector<uint32_t> m_ListCount;
    std::vector<uint32_t> m_ListMembers;
    size_t m_uListed = 0;           // the lists' members now
    size_t m_uListedWhenMade = 0;   // and when they were last made whole
    // The counted members as the lists last placed them (by their order
    // in m_ByOwner; m_KeptAllOf gives each place's, -1: counted in none),
    // and the objects (owners as tags), so that those that drift are
    // placed anew one by one.
    SKeptFiling m_KeptAll;
    std::vector<int32_t> m_KeptAllOf;
    SKeptFiling m_ObjectsAt;
    std::vector<uint8_t> m_MemberDrift;  // by place: drifted past kListDrift this pass
    std::vector<uint8_t> m_ObjectDrift;  // by object, the same
    std::vector<uint8_t> m_MemberRefile;  // by place: another owner or reach this pass
    std::vector<uint8_t> m_ObjectRefile;  // by object: another owner this pass
    std::vector<uint32_t> m_DriftedMembers;
    std::vector<uint32_t> m_DriftedObjects;
    std::vector<uint32_t> m_Near;
    // Where many drift in one pass, the members (by their place in
    // m_KeptAll) and the objects as they stand are filed by the square they
    // lie in, so each drifted one tests only those near it.
    struct SDriftSquares {
        std::vector<int32_t> m_Start;  // square i's are m_Items[start[i] .. start[i + 1]), ascending
        std::vector<uint32_t> m_Items;
        std::vector<uint32_t> m_Loose;  // positions that are not numbers: near everything
        std::vector<int32_t> m_Next;
        // Each entry's square, worked out again only where its position changed.
        std::vector<int32_t> m_SquareOf;
        std::vector<float> m_X, m_Y;
        // The squares they were worked out for.
        int m_iColumns = 0, m_iRows = 0;
        float m_fSquareWidth = 0.0f, m_fSquareHeight = 0.0f;
        bool m_bWrapX = false, m_bWrapY = false;
    };
    void FileDriftSquares(const SKeptFiling& filing, size_t count, SDriftSquares& out) const;
    // Appends to out the items filed in the squares within reach of (x, y),
    // and the loose ones, ascending where sorted.
    void DriftCandidates(const SDriftSquares& filed, float x, float y, float reach, bool sorted,
                         std::vector<uint32_t>& out) const;
    SDriftSquares m_DriftMembers;
    SDriftSquares m_DriftObjects;
    std::vector<uint32_t> m_DriftNear;
    SKeptFiling m_DriftFiling;
    float m_fKeptLimitMax = 0.0f;  // the greatest limit in m_KeptAll
    SKeptFiling m_KeptFiled;                  // by square, in runs of one owner
    std::vector<int32_t> m_KeptSquareStart;   // square i's are m_KeptFiled[start[i] .. start[i + 1])
    std::vector<SKeptSpan> m_KeptSpans;       // per m_ByOwner entry
    std::vector<SKept> m_KeptMembers;
    std::vector<SKept> m_KeptObjects;
    int m_iKeptPlayers = -1;
    // What the last one-group pass read: the registered list's objects and
    // each one's place among the members (-1: no viewer), so the next pass
    // writes its members in place while the viewers stay the same.
    std::vector<const IWorldPoi*> m_PassRegistered;
    std::vector<int32_t> m_PlaceOfRegistered;
    bool m_bPlacesRead = false;            // those places are the members'
    std::vector<SViewerRead> m_Read;       // per registered object, this pass's reading
    // A find's answer and what it rested on besides the kept list.
    struct SFoundNote {
        uint64_t m_uPass = 0;  // the pass that gave it or found it standing; 0: none that may stand
        const CUnitTemplate* m_pTarget = nullptr;
        uint32_t m_uFound = 0;
        int32_t m_iSightClass = 0;
    };
    mutable std::vector<SFoundNote> m_Found;  // by object place
    std::vector<uint8_t> m_MemberChanged;     // by place: read otherwise than by the last pass
    std::vector<uint8_t> m_ObjectChanged;     // by object place: its position or owner
    uint64_t m_uFoundFrom = 0;                // the pass whose finds may stand in this one (0: none)
    bool m_bWideListChecks = false;           // AnyListedChanged takes eight at a time this pass
    std::vector<float> m_ObjectPositions;  // x, y of each object of the pass
    std::vector<int32_t> m_ObjectOwners;
    const CWorldBuildDesc* m_pKeptSettings = nullptr;
    float m_fKeptWidth = 0.0f;
    float m_fKeptHeight = 0.0f;
    mutable std::vector<uint32_t> m_SightShares;                      // see GetSightShares
    mutable int m_iSharesPlayers = -1;
    mutable std::vector<uint32_t> m_AskedShares;
    mutable uint32_t m_uSharesSerial = 0;
    static uint32_t NewSharesSerial();
};

// Anything the map view draws from the world's draw buckets.
class IMapObject {
public:
    virtual ~IMapObject() = default;
    virtual void GetPosition(float& x, float& y) const = 0;
    virtual int GetWantedDrawKey() const { return 0; }
    virtual int GetCurrentDrawKey() const { return 0; }
    virtual void SetCurrentDrawKey(int key) { (void)key; }
    // An animation that has ended.
    virtual bool IsFinished() const { return false; }
    // Its drawing part, without a cast in the per-frame loops (null for none).
    virtual CMapObject* AsDrawnObject() { return nullptr; }
};

// A map object as the world sees it.
class IWorldPoi : public CBaseObject, public IMapObject {
public:
    virtual int GetKind() const = 0;
    virtual EObjectClass GetObjectClass() const { return EObjectClass::Other; }
    virtual int GetOwner() const { return 0; }
    virtual void SetOwner(int owner) { (void)owner; }
    virtual CString GetName() const { return CString(); }
    virtual void SetPosition(float x, float y) { (void)x; (void)y; }
    virtual bool IsRemoved() const { return false; }
    virtual void SetRemoved(bool removed) { (void)removed; }
    // The city, airfield, unit or group that carries it, or null.
    virtual IWorldPoi* GetContainer() const { return nullptr; }
    virtual bool IsMobile() const { return false; }
    virtual float GetPickRadius() const { return 14.0f; }
    virtual bool GetPickFlag() const { return true; }
    virtual bool IsShownOnMap() const { return true; }
    virtual bool IsOwnedByViewer() const { return false; }
    virtual bool IsSelected() const { return false; }
    virtual void SetSelected(bool selected) { (void)selected; }
    virtual bool IsInSelectionList() const { return false; }
    virtual void SetInSelectionList(bool listed) { (void)listed; }
    virtual float GetMaxViewRange() const { return 0.0f; }
    // No object farther than this is within its sight range; the who-sees
    // pass skips such pairs without asking the object.
    virtual float GetSightReach() const { return 3.0e38f; }
    // False while it sees nothing of other owners' whatever their place (a
    // removed object, a landed aircraft): the who-sees pass files it nowhere.
    virtual bool SeesOthers() const { return true; }
    // Not null while its GetRangeAgainst is a unit's rule of this template
    // (CUnit::RangeOfTemplateAgainst), which reads only the object's sight
    // class: the who-sees pass may then answer from a table.
    virtual const CUnitTemplate* GetSightRangeTemplate() const { return nullptr; }
    // What the who-sees pass reads of a registered object, in one call (it
    // reads every one every tic): false, the rest unread, where it views for
    // no one (no owner, or removed); else the member's facts, its greatest
    // sight range, and seer the game object where it SeesOthers, else null.
    virtual bool ReadAsViewer(CPoiObjectViewer& member, float& range, CPoiObject*& seer);
    // Where the fields the who-sees pass reads of the object lie, as byte
    // offsets from this part, one per line of memory; their count. The pass
    // asks the memory for them a few objects ahead: the objects lie
    // scattered over the heap, and the pass would otherwise wait on each.
    static constexpr int kSightReadsMax = 8;
    virtual int GetSightReads(std::ptrdiff_t offsets[kSightReadsMax]) const {
        (void)offsets;
        return 0;
    }
    // The game object behind this, without a cast in the per-tic loops (null for others).
    virtual CPoiObject* AsPoiObject() { return nullptr; }
    virtual CPoiMobile* AsPoiMobile() { return nullptr; }
    virtual void AdvanceToTime(bool jump, float time) { (void)jump; (void)time; }
    virtual void UpdateWhoCanSee(float time, const CPoiObjectViewers& viewers) {
        (void)time;
        (void)viewers;
    }
    // The same in two steps, so that a pass can find many objects' viewers
    // side by side: Find only reads (the object, the viewers, the world) and
    // gives the players whose own objects see this one; Record then makes
    // the sight events. Record changes only this object (its observers and
    // sight bits) and what Find reads of a viewer is never that, so once the
    // pass has prepared, one object's Find and Record may run beside other
    // objects'. An object with only the one-step form does it all in Record
    // (and so must keep to its own object too).
    // place is the object's place in the pass's list of objects.
    // Bit 0 of Find's answer (no player's): Record would change nothing, so
    // the pass may leave it out.
    static constexpr uint32_t kSightSettled = 1u;
    // Asks, before a pass's finds, what the objects' Records ask of the
    // world (who shares whose sight), so that the finds may tell settled
    // sight; true when done.
    virtual bool PrepareWhoCanSee(const CPoiObjectViewers& viewers) {
        (void)viewers;
        return false;
    }
    virtual uint32_t FindWhoCanSee(const CPoiObjectViewers& viewers, size_t place) {
        (void)viewers;
        (void)place;
        return 0;
    }
    virtual void RecordWhoCanSee(float time, uint32_t found, const CPoiObjectViewers& viewers) {
        (void)found;
        UpdateWhoCanSee(time, viewers);
    }
    virtual float GetLastSeenTime() const { return 0.0f; }
    // Whether the player's observer of the object currently sees it.
    virtual bool IsSeenBy(int player) const { (void)player; return false; }
    // IsSeenBy of players 0 .. players - 1 (at most 32) at once, bit p for player p.
    virtual uint32_t GetSeenByMask(int players) const {
        uint32_t mask = 0;
        for (int p = 0; p < players && p < 32; ++p)
            if (IsSeenBy(p)) mask |= 1u << p;
        return mask;
    }
    // What the nearby index reads of the object, in one call (it reads every
    // one every tic): its position, owner and GetSeenByMask(players).
    virtual void ReadIndexFacts(int players, float& x, float& y, int& owner, uint32_t& seenBy) const {
        GetPosition(x, y);
        owner = GetOwner();
        seenBy = GetSeenByMask(players);
    }
    // Where the fields the nearby index reads of the object (its position,
    // owner and GetSeenByMask's bits) lie, as byte offsets from this part,
    // one per line of memory; their count. The index's build asks the memory
    // for them a few objects ahead.
    static constexpr int kIndexReadsMax = 4;
    virtual int GetIndexReads(std::ptrdiff_t offsets[kIndexReadsMax]) const {
        (void)offsets;
        return 0;
    }
    // Records the object as seen by the player now (creating the observer).
    virtual void RecordVisibleTo(int player, float time) { (void)player; (void)time; }
    virtual void Die(int cause) { (void)cause; }
    // Records a capture by the new owner (0 none) and applies it.
    virtual void Capture(int newOwner) { SetOwner(newOwner); }
    // Records an ownership transfer at the time and applies it.
    virtual void TransferOwnership(int newOwner, float time) { (void)time; SetOwner(newOwner); }
    virtual bool IsStartCity() const { return false; }
    virtual void CollectOrders(std::vector<IWorldOrder*>& orders) const { (void)orders; }
    virtual void CollectMemberIds(std::vector<int>& ids) const { (void)ids; }
    virtual void EnterContainer(int containerId) { (void)containerId; }
    // A destination marker's non-owning handle takes its mobile's id (before
    // the marker is attached).
    virtual void BindMobile(int mobileId) { (void)mobileId; }
    // Fills the identity fields of its kind (name, owner, value, texts).
    virtual void FillIdentity(CPoiObjectIdAndName& record) const { (void)record; }
    // Applies a record of its own class; false when it is not one.
    virtual bool ApplyRecord(const CBaseObject_Flat& flat) { (void)flat; return false; }
    // Cities and mountains mark their cells in the world's maps and grid.
    virtual void RegisterInGrid(CWorldDesc& world) { (void)world; }
    // Drops the player's oldest observer blocks of turns up to lastTurn, keeping
    // at least one (every player's when player is negative).
    virtual void PurgeOldEventBlocks(int player, int lastTurn) { (void)player; (void)lastTurn; }
    // A mobile adds the area it shows to the player (world units).
    virtual void AddShownArea(int player, CBoolMap& area) { (void)player; (void)area; }

    // Mobile objects: what the idle-unit list asks.
    // Owner and removed flag of the state shown to the local player.
    virtual int GetViewStateOwner() const { return GetOwner(); }
    virtual bool IsViewStateRemoved() const { return IsRemoved(); }
    virtual bool IsAirUnit() const { return false; }
    virtual IWorldPoi* GetContainingUnit() const { return nullptr; }
    virtual IWorldPoi* GetContainingUnitGroup() const { return nullptr; }
    virtual IWorldOrder* GetCurrentOrder() const { return nullptr; }
    virtual bool AreOrdersFinished() const { return true; }
    virtual bool HasUpgradeOrder() const { return false; }
    virtual bool IsBombardingIndefinitely() const { return false; }
    virtual bool IsBombardingUntilGarrisonDestroyed() const { return false; }
    virtual bool IsCapturing() const { return false; }
    virtual void CollectContainedUnits(std::vector<IWorldPoi*>& units) const { (void)units; }

    // What the turn server adds to (gain) and takes from (cost) the owner's
    // stock of the good through this object over one turn, forecast from
    // now: its own rate in the nation's sum (GetResourceRate) and what its
    // own tics charge. By default the economy's own rate, split by its sign.
    virtual void GetTurnStockFlows(const CString& good, float& gain, float& cost) const;

    // The object's economy, or null. The accounting asks it many times each
    // tic, so the world looks it up once, when it registers the object.
    const IEconomicPoi* GetEconomy() const;
    void CacheEconomy();

private:
    // Copies start unknown: the pointer is the object's own.
    struct CEconomyCache {
        CEconomyCache() = default;
        CEconomyCache(const CEconomyCache&) {}
        CEconomyCache& operator=(const CEconomyCache&) { return *this; }
        const IEconomicPoi* m_pEconomy = nullptr;
        bool m_bCached = false;
    };
    CEconomyCache m_Economy;
};

// A unit order as the world sees it.
class IWorldOrder : public CBaseObject {
public:
    virtual int GetTargetId() const = 0;
    virtual int GetType() const = 0;
    virtual void SetType(int type) = 0;
    // The mobile that carries out the order (0 until bound).
    virtual int GetExecutorId() const = 0;
    // Binds the order to its executor; nothing when already bound.
    virtual void SetPoiMobile(int mobileId) = 0;
    virtual void OnTargetGone() {}
    virtual void RecomputeTarget() {}
    virtual void GetTargetPoint(float& x, float& y) const { x = y = 0.0f; }
    // Whether the order has a destination marker.
    virtual bool HasDestinationMarker() const { return false; }
    virtual bool ApplyRecord(const CBaseObject_Flat& flat) { (void)flat; return false; }
};

// A national event kept in the world's list and replayed by AdvanceTime.
class INationalGameEvent : public CStreamObject {
public:
    virtual float GetTime() const = 0;
    // Plays the event's effect when the replay time passes it.
    virtual void AddNewsLine(CWorldDesc& world) = 0;
    // Writes its class header and fields (readable by the object reader).
    virtual void Serialize(CByteStream& stream) const = 0;
};

// An animation of the world's list.
class IWorldAnimation : public CStreamObject, public IMapObject {
public:
    virtual float GetStartTime() const = 0;
    virtual bool IsSaved() const { return true; }
    virtual void Serialize(CByteStream& stream) const = 0;
    virtual void OnStartReached() {}
    // The world's list now holds it (registered for drawing there).
    virtual void OnAddedToWorld(CWorldDesc& world) { (void)world; }
};

// A trade agreement of the world's list.
class ITradeAgreement {
public:
    virtual ~ITradeAgreement() = default;
    virtual CString GetIdText() const = 0;
    // The player that sent it.
    virtual int GetSender() const = 0;
    virtual bool IsOfferedBy(int player) const = 0;
    // The identities of the objects on that player's side (cities, units, sites).
    virtual void CollectSideIdentities(int player, std::vector<CPoiObjectIdAndName>& out) const {
        (void)player;
        (void)out;
    }
    // State, parties, map copies, pact and flows for the relation queries.
    virtual CTradeAgreementFacts GetFacts() const = 0;
    // Its flows of goods while it runs, null when it moves none. Asked for
    // every nation every tic: a virtual answer, not a cast.
    virtual const ITradeFlows* AsTradeFlows() const { return nullptr; }
};

// A record the world keeps and saves but never looks into.
class IWorldRecord : public CStreamObject {
public:
    virtual void Serialize(CByteStream& stream) const = 0;
};

// Makes the objects and reads the records of the layers above.
class IWorldFactory {
public:
    virtual ~IWorldFactory() = default;
    // A default object of the class, or null.
    virtual std::unique_ptr<CBaseObject> CreateObject(EObjectClass objectClass) = 0;
    // Reads one play-by-email result; null on bad data.
    virtual std::unique_ptr<IWorldRecord> ReadPbemResult(CByteStream& stream) = 0;
    // Reads the small replay list as a whole; null on bad data.
    virtual std::unique_ptr<IWorldRecord> ReadReplayList(CByteStream& stream) = 0;
};

// The installed factory, or null. The caller keeps ownership.
IWorldFactory* GetWorldFactory();
void SetWorldFactory(IWorldFactory* factory);
