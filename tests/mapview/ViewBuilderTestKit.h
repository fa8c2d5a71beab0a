// Stand-ins for showing a built world through the view builder: objects
// that know the viewing player, their sight and their orders, a factory the
// world builder makes them with, a world shown god's-eye or as one player,
// and radar ranges for cities. Shared by the screen tests and the benchmark.
#pragma once

#include <memory>
#include <vector>

#include "core/BoolMap.h"
#include "mapview/ViewBuilder.h"
#include "platform/Random.h"
#include "world/BuilderTestKit.h"
#include "world/MovementRatePresets.h"
#include "world/WorldBuilder.h"

namespace qel::mapview::test {

// The player whose view the objects answer for (0: none).
inline int g_nViewer = 0;

class CTargetOrder : public qel::test::TestOrder {
public:
    void GetTargetPoint(float& x, float& y) const override {
        x = m_fX;
        y = m_fY;
    }
    float m_fX = 0, m_fY = 0;
};

// A built object that knows its viewer, its sight and its orders.
class CShownPoi : public qel::test::TestBuiltPoi {
public:
    using TestBuiltPoi::TestBuiltPoi;
    bool IsOwnedByViewer() const override { return g_nViewer != 0 && m_iOwner == g_nViewer && !m_bRemoved; }
    float GetMaxViewRange() const override { return m_iKind == enumPoiCity ? 70.0f : 35.0f; }
    bool IsSelected() const override { return m_bSelected; }
    IWorldOrder* GetCurrentOrder() const override { return m_pOrder; }
    void AddShownArea(int player, CBoolMap& area) override {
        if (m_iOwner == player) area.FillCircle(m_fX, m_fY, 80, true);
    }
    bool m_bSelected = false;
    IWorldOrder* m_pOrder = nullptr;
};

class CShownFactory : public qel::test::TestBuilderFactory {
public:
    std::unique_ptr<CBaseObject> CreateObject(EObjectClass c) override {
        switch (c) {
            case EObjectClass::City: return std::make_unique<CShownPoi>(enumPoiCity);
            case EObjectClass::ResourceSource: return std::make_unique<CShownPoi>(enumPoiResourceSource);
            case EObjectClass::Fortification: return std::make_unique<CShownPoi>(enumPoiFortification);
            case EObjectClass::Mountain: return std::make_unique<CShownPoi>(enumPoiMountain);
            case EObjectClass::Unit: return std::make_unique<CShownPoi>(enumPoiUnit);
            default: return TestBuilderFactory::CreateObject(c);
        }
    }
};

// A world shown god's-eye (viewer 0, the authoritative world) or as one player.
class CShownWorld : public qel::test::TestServerWorld {
public:
    using TestServerWorld::TestServerWorld;
    bool IsServerWorld() const override { return m_iViewer == 0; }
    int GetViewPlayer() const override { return m_iViewer; }
    void SetViewer(int player) {
        m_iViewer = m_iOwnPlayer = g_nViewer = player;
    }
    int m_iViewer = 0;
};

class CCityRadars : public IViewObjectRanges {
public:
    float GetRadarRange(const IWorldPoi& poi) const override { return poi.GetKind() == enumPoiCity ? 110.0f : 0.0f; }
};

// The world builder's default world (10 players, 1000 x 1000 units, wrapping
// in x) of shown objects with three units beside every owned city; player
// 1's units have orders, two are selected.
struct CShownDefaultWorld {
    explicit CShownDefaultWorld(const CUnitset& unitset) {
        InitMovementRatePresets();
        SetWorldFactory(&factory);
        world = std::make_unique<CShownWorld>(&b.settings, false);
        world->CreateGrids();
        b.AddPlayers(10);
        b.settings.m_iLandForm = 2;
        CWorldBuilder builder;
        builder.SetWorld(world.get());
        builder.SetUnitset(&unitset);
        qel::SRand(1);
        builder.Build(true, true, true);
        int n = 0;
        for (IWorldPoi* poi : world->GetAllObjects()) {
            auto* city = dynamic_cast<CShownPoi*>(poi);
            if (!city || city->GetKind() != enumPoiCity || city->GetOwner() == 0) continue;
            if (city->GetOwner() == 1 && !home) home = city;
            for (int i = 0; i < 3; ++i) {
                auto unit = std::make_unique<CShownPoi>(enumPoiUnit, city->GetOwner(), city->m_fX + 12.0f * (i - 1),
                                                        city->m_fY + 14.0f);
                CShownPoi* raw = unit.get();
                world->AttachObject(std::move(unit), 0);
                if (raw->GetOwner() == 1) GiveOrder(*raw, n++ < 2);
            }
        }
    }
    ~CShownDefaultWorld() {
        world.reset();
        SetWorldFactory(&b.factory);
    }
    CShownDefaultWorld(const CShownDefaultWorld&) = delete;
    CShownDefaultWorld& operator=(const CShownDefaultWorld&) = delete;

    void GiveOrder(CShownPoi& unit, bool selected) {
        auto order = std::make_unique<CTargetOrder>();
        order->m_fX = unit.m_fX + 70;
        order->m_fY = unit.m_fY + 45;
        unit.m_pOrder = order.get();
        unit.m_bSelected = selected;
        orders.push_back(std::move(order));
    }
    // The world as the player sees it: in sight round his own objects.
    void ShowAsPlayer(int player) {
        world->SetViewer(player);
        CBoolMap& visible = world->GetVisibleAreaMap();
        visible.Fill(player == 0);
        for (IWorldPoi* poi : world->GetAllObjects())
            if (poi->IsOwnedByViewer()) {
                float x = 0, y = 0;
                poi->GetPosition(x, y);
                visible.FillCircle(x, y, poi->GetMaxViewRange(), true);
            }
    }

    qel::test::BuilderWorld b{1000, 1000, true, false};
    CShownFactory factory;
    std::unique_ptr<CShownWorld> world;
    std::vector<std::unique_ptr<CTargetOrder>> orders;
    CShownPoi* home = nullptr;
};

}  // namespace qel::mapview::test
