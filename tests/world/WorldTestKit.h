// Small stand-ins for the classes that live in a world (map objects, flat
// records, national events) and a painted test world, shared by the world
// model's tests.
#pragma once

#include <memory>
#include <vector>

#include "core/ByteMap.h"
#include "core/ByteStream.h"
#include "core/ClassIdRegistry.h"
#include "world/MapNodeGrid.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDesc.h"

namespace qel::test {

// A record carrying an owner, a position, a linked id and members.
class TestFlat : public CBaseObject_Flat {
public:
    int GetLinkedObjectId() const override { return m_iLinked; }
    void CollectMemberIds(std::vector<int>& ids) const override { ids = m_Members; }
    bool GetPosition(float& x, float& y) const override {
        x = m_fX;
        y = m_fY;
        return true;
    }
    int m_iOwner = 0;
    int m_iLinked = 0;
    float m_fX = 0.0f;
    float m_fY = 0.0f;
    std::vector<int> m_Members;
};

// A map object of any kind; saved under the tag "T1".
class TestPoi : public IWorldPoi {
public:
    explicit TestPoi(int kind = enumPoiCity, int owner = 0, float x = 0.0f, float y = 0.0f)
        : m_iKind(kind), m_iOwner(owner), m_fX(x), m_fY(y) {}

    int GetKind() const override { return m_iKind; }
    EObjectClass GetObjectClass() const override {
        switch (m_iKind) {
            case enumPoiCity: return EObjectClass::City;
            case enumPoiUnit: return EObjectClass::Unit;
            case enumPoiUnitGroup: return EObjectClass::UnitGroup;
            case enumPoiMountain: return EObjectClass::Mountain;
            case enumPoiAirfield: return EObjectClass::Airfield;
            default: return EObjectClass::Other;
        }
    }
    int GetOwner() const override { return m_iOwner; }
    void SetOwner(int owner) override { m_iOwner = owner; }
    void GetPosition(float& x, float& y) const override {
        x = m_fX;
        y = m_fY;
    }
    void SetPosition(float x, float y) override {
        m_fX = x;
        m_fY = y;
    }
    bool IsRemoved() const override { return m_bRemoved; }
    void SetRemoved(bool removed) override { m_bRemoved = removed; }
    bool IsStartCity() const override { return m_bStart; }
    float GetMaxViewRange() const override { return m_fView; }
    void Die(int) override { m_bRemoved = true; }
    void CollectMemberIds(std::vector<int>& ids) const override { ids = m_Members; }
    bool IsMobile() const override { return m_iKind == enumPoiUnit || m_iKind == enumPoiUnitGroup; }
    void CollectOrders(std::vector<IWorldOrder*>& orders) const override { orders = m_Orders; }
    bool IsSeenBy(int player) const override { return player == m_iOwner || player == m_iSeenBy; }
    bool ApplyRecord(const CBaseObject_Flat& flat) override {
        const auto* record = dynamic_cast<const TestFlat*>(&flat);
        if (!record) return false;
        m_iOwner = record->m_iOwner;
        m_Members = record->m_Members;
        ++m_iApplied;
        return true;
    }
    // A city marks its own cell as a city cell of the world.
    void RegisterInGrid(CWorldDesc& world) override {
        if (m_iKind != enumPoiCity) return;
        const int cx = static_cast<int>(m_fX / 4);
        const int cy = static_cast<int>(m_fY / 4);
        world.GetTerrainCodeMap()->SetCell(cx, cy, kTerrainCodeCity);
        if (CTerrainNode* node = world.GetMapNodeGrid()->GetNode(cx, cy)) {
            node->m_uTerrainCode = kTerrainCodeCity;
            node->m_iNodeClass = enumNodeCity;
            node->m_uCityId = static_cast<uint16_t>(GetId());
        }
    }
    void Serialize(CByteStream& stream) const override {
        stream.WriteTag("T1");
        stream.WriteInt32(m_iKind);
        stream.WriteInt32(m_iOwner);
        stream.WriteFloat(m_fX);
        stream.WriteFloat(m_fY);
        stream.WriteBool(m_bStart);
        CBaseObject::Serialize(stream);
    }
    void Deserialize(CByteStream& stream) override {
        (void)stream.GetStringA();
        m_iKind = stream.GetInt32();
        m_iOwner = stream.GetInt32();
        m_fX = stream.GetFloat();
        m_fY = stream.GetFloat();
        m_bStart = stream.GetBool();
        CBaseObject::Deserialize(stream);
    }

    int m_iKind;
    int m_iOwner;
    float m_fX;
    float m_fY;
    bool m_bRemoved = false;
    bool m_bStart = false;
    float m_fView = 10.0f;
    int m_iApplied = 0;
    std::vector<int> m_Members;
    std::vector<IWorldOrder*> m_Orders;  // not owned
    int m_iSeenBy = -1;                  // a player besides the owner who sees it
};

// A unit order bound to its executor.
class TestOrder : public IWorldOrder {
public:
    int GetTargetId() const override { return m_iTarget; }
    int GetType() const override { return m_iType; }
    void SetType(int type) override { m_iType = type; }
    int GetExecutorId() const override { return m_iExecutor; }
    void SetPoiMobile(int mobileId) override {
        if (m_iExecutor == 0) m_iExecutor = mobileId;
    }
    void OnTargetGone() override { m_bTargetGone = true; }
    void RecomputeTarget() override { ++m_iRecomputed; }
    bool ApplyRecord(const CBaseObject_Flat&) override {
        ++m_iApplied;
        return true;
    }
    int m_iTarget = 0;
    int m_iType = 1;
    int m_iExecutor = 0;
    int m_iApplied = 0;
    bool m_bTargetGone = false;
    int m_iRecomputed = 0;
};

// A national event stamped with a time; saved under the tag "T2".
class TestEvent : public INationalGameEvent {
public:
    explicit TestEvent(float time = 0.0f) : m_fTime(time) {}
    float GetTime() const override { return m_fTime; }
    void AddNewsLine(CWorldDesc&) override { ++m_iFired; }
    void Serialize(CByteStream& stream) const override {
        stream.WriteTag("T2");
        stream.WriteFloat(m_fTime);
    }
    float m_fTime;
    int m_iFired = 0;
};

// Makes test objects for every class and keeps no records of its own.
class TestFactory : public IWorldFactory {
public:
    std::unique_ptr<CBaseObject> CreateObject(EObjectClass objectClass) override {
        switch (objectClass) {
            case EObjectClass::City: return std::make_unique<TestPoi>(enumPoiCity);
            case EObjectClass::Unit: return std::make_unique<TestPoi>(enumPoiUnit);
            case EObjectClass::UnitGroup: return std::make_unique<TestPoi>(enumPoiUnitGroup);
            case EObjectClass::UnitOrder: return std::make_unique<TestOrder>();
            default: return nullptr;
        }
    }
    std::unique_ptr<IWorldRecord> ReadPbemResult(CByteStream&) override { return nullptr; }
    std::unique_ptr<IWorldRecord> ReadReplayList(CByteStream&) override { return nullptr; }
};

// Writes the record and reads it back into out; the reader's answer.
template <class T>
bool WriteAndRead(const T& record, T& out) {
    CByteStream stream;
    record.Serialize(stream);
    stream.SetPosition(0);
    return out.Deserialize(stream);
}

// Registers the test tags with the object reader (once).
void RegisterTestWorldTags();

// A world of size x size units (size / 4 cells a side), all water, with its own grids.
class TestWorld {
public:
    explicit TestWorld(int size = 1000, bool wrapX = false, bool wrapY = false, int water = 3) {
        settings.SetWorldSize(size, size);
        settings.m_bWrapX = wrapX;
        settings.m_bWrapY = wrapY;
        world = std::make_unique<CWorldDesc>(&settings, false);
        world->CreateGrids();
        world->GetTerrainMap()->Fill(static_cast<uint8_t>(water));
    }
    // Land of the type on the cells x0..x1, y0..y1 (inclusive).
    void Paint(int x0, int y0, int x1, int y1, int terrain = 10, int landType = 5) {
        for (int x = x0; x <= x1; ++x) {
            for (int y = y0; y <= y1; ++y) {
                world->SetTerrain(x, y, terrain);
                world->SetLandType(x, y, landType);
            }
        }
    }
    // A city object at the centre of the cell (registered on Refresh).
    TestPoi* AddCity(int cx, int cy, int owner) {
        auto city = std::make_unique<TestPoi>(enumPoiCity, owner, cx * 4 + 2.0f, cy * 4 + 2.0f);
        TestPoi* raw = city.get();
        world->AttachObject(std::move(city), 0);
        return raw;
    }
    // Codes, cities, node classes, geography and regions from the painted maps.
    void Refresh() {
        world->RefreshDerivedMaps(true, true);
        world->RebuildGeography();
    }
    int GeoAt(int cx, int cy) const { return world->GetMapNodeGrid()->GetNode(cx, cy)->m_uGeoId; }

    CWorldBuildDesc settings;
    std::unique_ptr<CWorldDesc> world;
};

}  // namespace qel::test
