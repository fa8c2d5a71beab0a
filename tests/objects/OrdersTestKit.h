// Stand-ins for the order and path tests: a mobile that keeps a plain order
// list and answers the questions an order asks, and a small painted world.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "objects/ObjectsTestKit.h"
#include "objects/PoiPD.h"
#include "objects/UnitOrder.h"
#include "rules/MovementRates.h"

namespace qel::ordertest {

using qel::objtest::TestObject;
using qel::objtest::TestWorldDesc;

class TestMobile : public TestObject, public IOrderMobile {
public:
    explicit TestMobile(int owner = 1, float x = 50.0f, float y = 50.0f) : TestObject(enumPoiUnit, owner, x, y) {
        m_Rates.SetPresetLand();
        m_cMove = 'g';
    }

    CUnitOrder* GetOrderBefore(const CUnitOrder& order) const override {
        auto it = std::find(m_Orders.begin(), m_Orders.end(), &order);
        return it == m_Orders.end() || it == m_Orders.begin() ? nullptr : *(it - 1);
    }
    CUnitOrder* GetOrderAfter(const CUnitOrder& order) const override {
        auto it = std::find(m_Orders.begin(), m_Orders.end(), &order);
        return it == m_Orders.end() || it + 1 == m_Orders.end() ? nullptr : *(it + 1);
    }
    CUnitOrder* GetFirstOrder() const override { return m_Orders.empty() ? nullptr : m_Orders.front(); }
    void RemoveOrder(CUnitOrder& order) override {
        m_Orders.erase(std::remove(m_Orders.begin(), m_Orders.end(), &order), m_Orders.end());
        ++m_iRemoved;
    }
    void RevalidateOrderPaths() override { ++m_iRevalidated; }
    float GetSpeedAt(float x, float y) override { return m_Speed ? m_Speed(x, y) : 10.0f; }
    const CMovementRates* GetMovementUnitType() const override { return &m_Rates; }
    bool WouldFieldOrdersAttack(CPoiObject&) override { return false; }
    bool TracksTarget() const override { return true; }
    bool CanPickUpGroundUnitsAnywhere() const override { return true; }
    bool CanDropOffGroundUnitsAnywhere() const override { return true; }

    bool CanCaptureCities() const override { return m_bCaptures; }
    bool CanAttackObject(CPoiObject&) override { return true; }
    bool IsBlocking() const override { return true; }
    bool Blocks(CPoiObject&) override { return true; }

    std::vector<CUnitOrder*> m_Orders;  // not owned
    std::function<float(float, float)> m_Speed;
    CMovementRates m_Rates;
    bool m_bCaptures = false;
    int m_iRemoved = 0;
    int m_iRevalidated = 0;
};

// A world of size x size units, all land, with its own grids; the server's
// when server is set, else player 1's.
struct TestMap {
    explicit TestMap(bool server = true, int size = 400) {
        settings.SetWorldSize(size, size);
        world = std::make_unique<TestWorldDesc>(&settings, server, server ? 0 : 1);
        world->CreateGrids();
        world->GetTerrainMap()->Fill(10);
        world->GetLandTypeMap()->Fill(5);
        world->SetCurrentTime(0.0f);
    }
    void Refresh() {
        world->RefreshDerivedMaps(true, true);
        world->RebuildGeography();
    }
    // Attaches the object; the world owns it.
    template <class T>
    T* Add(std::unique_ptr<T> object, int id = 0) {
        T* raw = object.get();
        world->AttachObject(std::move(object), id);
        return raw;
    }

    // A meeting point held by the map, as its order would hold it.
    CPoiPD* AddPoint() {
        const int id = world->AttachObject(std::make_unique<CPoiPD>(), 0);
        points.push_back(std::make_unique<CResourceOPtr<CPoiPD>>(&world->GetObjectTable(), id));
        return points.back()->Get();
    }

    CWorldBuildDesc settings;
    std::unique_ptr<TestWorldDesc> world;
    std::vector<std::unique_ptr<CResourceOPtr<CPoiPD>>> points;  // let go before the world
};

}  // namespace qel::ordertest
