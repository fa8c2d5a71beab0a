// Small stand-ins for the objects' tests: a world that says whose it is, an
// owned object of any kind, one event class that plays every kind the
// objects raise (saved under the tag "Tq"), its maker, and fake services.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "core/ByteMap.h"
#include "core/ByteStream.h"
#include "objects/GameEventRegistry.h"
#include "objects/ObjectServices.h"
#include "objects/PoiObject.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDesc.h"

namespace qel::objtest {

// A world that is the server's, a player's or neither.
class TestWorldDesc : public CWorldDesc {
public:
    TestWorldDesc(const CWorldBuildDesc* settings, bool server, int ownPlayer)
        : CWorldDesc(settings, false), m_bServer(server), m_iOwn(ownPlayer) {}
    bool IsServerWorld() const override { return m_bServer; }
    // The answers exclude each other: a server world stays the server's even when it has an own
    // player, so (settings, true, 2) is no player's world, and (settings, false, 0) is neither
    // kind.
    bool IsPlayerWorld() const override { return !m_bServer && m_iOwn > 0; }
    int GetOwnPlayer() const override { return m_iOwn; }
    int GetViewPlayer() const override { return m_iView; }

    bool m_bServer;
    int m_iOwn;
    int m_iView = 0;
};

// An owned object of any kind; units and groups are mobiles.
class TestObject : public CPoiObject {
public:
    // The inherited fields are assigned in the body because an initializer list can name only the
    // class's own members and its bases. The position goes straight into its field, so the object
    // needs no world until ObjectWorld::Add attaches it.
    explicit TestObject(int kind = enumPoiPlain, int owner = 0, float x = 50.0f, float y = 50.0f) {
        m_nKind = kind;
        m_nOwner = owner;
        m_ptPosition = {x, y};
    }
    bool IsMobileKind() const override { return m_nKind == enumPoiUnit || m_nKind == enumPoiUnitGroup; }
    const CMaskedBitmap* GetImage() const override { return nullptr; }
    const CMaskedBitmap* GetSmallImage() const override { return nullptr; }
    float GetViewRange() const override { return m_fView; }
    // The larger of the two ranges wins: with a view of 10 and a far range of 40 this answers 40,
    // while GetViewRange and GetMaxRange still say 10.
    float GetRangeAgainst(CPoiObject&) override { return std::max(m_fView, m_fFarRange); }
    // 3.0e38f is finite but close to the largest float, about 3.4e38, so doubling or squaring it
    // in float gives infinity.
    float GetSightReach() const override { return m_bUnboundedReach ? 3.0e38f : std::max(m_fView, m_fFarRange); }
    float GetMaxRange() const override { return m_fView; }
    void AddSelectableObjects(std::vector<CPoiObject*>& out) override { out.push_back(this); }
    bool CanContain(CPoi&) override { return true; }
    // The three answers compare one letter, so at most one is true, and an object left at the
    // default 0 is of no movement class.
    bool IsSeaUnit() const override { return m_cMove == 's'; }
    bool IsGroundUnit() const override { return m_cMove == 'g'; }
    bool IsAirUnit() const override { return m_cMove == 'a'; }
    CString GetTemplateName() const override { return m_strTemplate; }
    CString GetTemplateExternalName() const override { return m_strExternal; }
    bool IsLanded() const override { return m_bLanded; }
    int GetDrawLayer() const override { return m_iLayer; }

    float m_fView = 0.0f;
    bool m_bUnboundedReach = false;  // answers no sight reach, as objects that know none do
    float m_fFarRange = 0.0f;        // a range against others past its view range (a radar's)
    char m_cMove = 0;  // 's' sea, 'g' ground, 'a' air
    CString m_strTemplate;
    CString m_strExternal;
    bool m_bLanded = false;
    int m_iLayer = 0;
};

// A container that repairs units of every class at its own rates.
class RepairYard : public TestObject {
public:
    RepairYard(int kind, int owner, float rate) : TestObject(kind, owner) { m_fRate = rate; }
    // One field answers for all three classes, so a yard made with rate 5 repairs ground, air and
    // sea units at 5 alike.
    float GetGroundRepairRate() const override { return m_fRate; }
    float GetAirRepairRate() const override { return m_fRate; }
    float GetSeaRepairRate() const override { return m_fRate; }
    bool IsContainer() const override { return true; }
    float m_fRate;
};

// Every kind the objects raise, in one class: a, b, c and (x, y) carry the fields.
class TestEvent : public CGameEvent {
public:
    TestEvent() = default;
    // The time belongs to the base class, so it is set in the body and not in the initializer
    // list.
    TestEvent(EGameEventKind kind, float time, int a = 0, int b = 0, int c = 0, float x = 0.0f, float y = 0.0f)
        : m_eKind(kind), m_a(a), m_b(b), m_c(c), m_x(x), m_y(y) {
        m_fTime = time;
    }

    // Read takes the fields back in exactly this order, so a field added here needs its
    // counterpart at the same place there, or the values after it shift.
    void Write(CByteStream& stream) const override {
        stream.WriteTag("Tq");
        stream.WriteInt32(static_cast<int>(m_eKind));
        stream.WriteInt32(m_a);
        stream.WriteInt32(m_b);
        stream.WriteInt32(m_c);
        stream.WriteFloat(m_x);
        stream.WriteFloat(m_y);
        // Two flags share a byte: 1 for server only, 2 for owner only. An event with both writes
        // 3, and Read finds both bits set again.
        stream.WriteByte(static_cast<uint8_t>((m_bServerOnly ? 1 : 0) | (m_bOwnerOnly ? 2 : 0)));
        WriteBase(stream);
    }
    void Read(CByteStream& stream) override {
        // The tag is read only to move past it; without this the kind would be taken from the
        // tag's bytes.
        stream.GetStringA();
        m_eKind = static_cast<EGameEventKind>(stream.GetInt32());
        m_a = stream.GetInt32();
        m_b = stream.GetInt32();
        m_c = stream.GetInt32();
        m_x = stream.GetFloat();
        m_y = stream.GetFloat();
        const int flags = stream.GetByte();
        m_bServerOnly = (flags & 1) != 0;
        m_bOwnerOnly = (flags & 2) != 0;
        ReadBase(stream);
    }
    bool IsServerOnly() const override { return m_bServerOnly; }
    bool IsOwnerOnly() const override { return m_bOwnerOnly; }
    EGameEventKind GetKind() const override { return m_eKind; }
    // A position is reported for every kind, so an event made without one, such as a death from
    // TestMaker, answers (0, 0) and still returns true.
    bool GetEventPosition(float& x, float& y) const override {
        x = m_x;
        y = m_y;
        return true;
    }
    // The same field answers both this and GetDeathCause, so a caller has to know the kind first:
    // a capture by player 2 would also give 2 as its cause of death.
    int GetNewOwner() const override { return m_a; }
    int GetDeathCause() const override { return m_a; }
    void GetCombatIds(int& objectId, int& opponentId) const override {
        objectId = m_a;
        opponentId = m_b;
    }

    void ApplyToObject(bool quiet, CPoiObject& object) override {
        (void)quiet;
        // Counts each call, also for kinds that change nothing on the object, so a test can tell
        // how often events reached objects at all.
        ++s_iObjectApplications;
        if (m_eKind == EGameEventKind::Visible) object.SetShown(true);
        if (m_eKind == EGameEventKind::Location) object.SetPosition(m_x, m_y);
        // A container change moves its moving object (a, from b to c).
        if (m_eKind == EGameEventKind::Containment2 && object.GetId() == m_a) object.EnterContainer(m_c);
    }
    // Changes what one state records and leaves the object itself alone; ApplyToObject is the part
    // that touches the object.
    void ApplyToState(CPoiObject& object, CPoiObjectState& state) override {
        switch (m_eKind) {
            case EGameEventKind::Visible:
                state.m_bShown = true;
                state.m_bAlive = true;
                state.m_nOwner = m_a;
                state.SetStill(m_x, m_y);
                break;
            // Only the shown flag and the time of losing sight change. Owner and position stay, so
            // the state keeps the last place the object was seen.
            case EGameEventKind::NonVisible:
            case EGameEventKind::BlueGhostVisible:
                state.m_bShown = false;
                state.m_tLostSight = m_fTime;
                break;
            case EGameEventKind::Location:
                state.SetStill(m_x, m_y);
                break;
            case EGameEventKind::Death:
                state.m_bAlive = false;
                state.m_nHitPoints = 0;
                state.m_nDeathCause = m_a;
                break;
            case EGameEventKind::Capture:
                state.m_nOwner = m_a;
                break;
            case EGameEventKind::Containment2:
                // The event may be applied to the containers too; only the moving object, whose id
                // is in a, gets a new container in its state.
                if (object.GetId() == m_a) state.m_nContainer = m_c;
                break;
            default:
                break;
        }
        // Runs for kinds without a case as well, and takes the event's time as it is, even when
        // that is earlier than the one recorded.
        state.m_tLastEvent = m_fTime;
    }

    // Shared by all events in the program, not one per translation unit, since it is inline.
    // ObjectsTest::SetUp sets it back to 0 so counts don't carry from one test to the next.
    static inline int s_iObjectApplications = 0;
    EGameEventKind m_eKind = EGameEventKind::Other;
    int m_a = 0;
    int m_b = 0;
    int m_c = 0;
    float m_x = 0.0f;
    float m_y = 0.0f;
    bool m_bServerOnly = false;
    bool m_bOwnerOnly = false;
};

inline CGameEventRef MakeTestEvent(EGameEventKind kind, float time, int a = 0, int b = 0, int c = 0, float x = 0.0f,
                                   float y = 0.0f) {
    return MakeGameEvent<TestEvent>(kind, time, a, b, c, x, y);
}

class TestMaker : public IGameEventMaker {
public:
    CGameEventRef MakeVisible(float time, const CPoiObjectState& d) override {
        // Only the owner and the starting point travel in the event. ApplyToState puts them back
        // through SetStill, so a movement in the given state is not reproduced.
        return MakeTestEvent(EGameEventKind::Visible, time, d.m_nOwner, 0, 0, d.m_ptStart[0], d.m_ptStart[1]);
    }
    CGameEventRef MakeNonVisible(float time) override { return MakeTestEvent(EGameEventKind::NonVisible, time); }
    CGameEventRef MakeBlueGhostVisible(float time) override {
        return MakeTestEvent(EGameEventKind::BlueGhostVisible, time);
    }
    CGameEventRef MakeLocation(float time, float x, float y) override {
        return MakeTestEvent(EGameEventKind::Location, time, 0, 0, 0, x, y);
    }
    CGameEventRef MakeDeath(float time, int cause) override { return MakeTestEvent(EGameEventKind::Death, time, cause); }
    CGameEventRef MakeCapture(float time, int owner) override {
        return MakeTestEvent(EGameEventKind::Capture, time, owner);
    }
    CGameEventRef MakeTransferOwnership(float time, int owner) override {
        return MakeTestEvent(EGameEventKind::TransferOwnership, time, owner);
    }
    CGameEventRef MakeRepair(float time, int hp) override { return MakeTestEvent(EGameEventKind::Repair2, time, hp); }
    CGameEventRef MakeLaunch(float time) override { return MakeTestEvent(EGameEventKind::Launch, time); }
    CGameEventRef MakeBeginCombat(float time, int a, int b) override {
        return MakeTestEvent(EGameEventKind::BeginCombat, time, a, b);
    }
    CGameEventRef MakeEndCombat(float time, int a, int b) override {
        return MakeTestEvent(EGameEventKind::EndCombat, time, a, b);
    }
    // The ids must land in a, b and c in this order, because both apply methods read them so:
    // moving 7, old 3 and new 9 puts object 7 into container 9.
    CGameEventRef MakeContainment(float time, int moving, int oldId, int newId, float x, float y) override {
        return MakeTestEvent(EGameEventKind::Containment2, time, moving, oldId, newId, x, y);
    }
    CGameEventRef MakeAnimation(float time, const CString&, int target, int facing) override {
        return MakeTestEvent(EGameEventKind::PoiObjectAnimation, time, target, facing);
    }
};

// Sight shared along the listed (a -> b) pairs.
class FakeObjectServices : public IObjectServices {
public:
    // Sharing runs one way: the pair {1, 2} lets (1, 2) pass but not (2, 1). The same player on
    // both sides passes without an entry, and so does 0 as the second.
    bool SharesSight(const CWorldDesc&, int a, int b) override {
        return a == b || b == 0 || m_Shared.count({a, b}) != 0;
    }
    std::set<std::pair<int, int>> m_Shared;
};

// Installs the maker, the services and the test tag for the life of a test.
class ObjectsTest : public ::testing::Test {
protected:
    // A fixture that overrides this has to call it first, or its events have no maker and no
    // registered tag.
    void SetUp() override {
        RegisterClassIds();
        RegisterGameEventTag<TestEvent>("Tq");
        SetGameEventMaker(&m_Maker);
        SetObjectServices(&m_Services);
        TestEvent::s_iObjectApplications = 0;
    }
    void TearDown() override {
        // The maker and services are members of the fixture, so the global pointers are cleared
        // before it is destroyed and they would dangle.
        SetGameEventMaker(nullptr);
        SetObjectServices(nullptr);
    }

    TestMaker m_Maker;
    FakeObjectServices m_Services;
};

// A world of size x size units, all land, with its own grids.
struct ObjectWorld {
    // The steps build on each other: the settings are filled before the world is made from them,
    // and the grids exist before the terrain map is filled.
    explicit ObjectWorld(bool server = true, int ownPlayer = 0, int players = 4, int size = 400, bool wrap = false) {
        settings.SetWorldSize(size, size);
        settings.m_bWrapX = wrap;
        settings.m_bWrapY = wrap;
        settings.m_iPlayerCount = players;
        world = std::make_unique<TestWorldDesc>(&settings, server, ownPlayer);
        world->CreateGrids();
        world->GetTerrainMap()->Fill(10);
        world->SetCurrentTime(1.5f);
    }
    template <class T = TestObject, class... Args>
    T* Add(Args&&... args) {
        auto object = std::make_unique<T>(std::forward<Args>(args)...);
        // The plain pointer is taken before the move, which leaves the unique_ptr empty. An id of
        // 0 from AttachObject means the object was not taken, and the caller gets nullptr, so
        // tests should check the result.
        T* raw = object.get();
        return world->AttachObject(std::move(object), 0) != 0 ? raw : nullptr;
    }

    // Declared before the world so that it is destroyed after it: the world was given this
    // object's address.
    CWorldBuildDesc settings;
    std::unique_ptr<TestWorldDesc> world;
};

}  // namespace qel::objtest
