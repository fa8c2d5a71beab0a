// Stand-ins for the objects the random world builder makes, a factory for
// them and an authoritative test world; shared by the builder's tests and
// its benchmark.
#pragma once

#include <memory>

#include "rules/UnitTemplate.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldBuilderObjects.h"
#include "world/WorldDesc.h"
#include "world/WorldTestKit.h"

namespace qel::test {

// A map object that takes what the builder sets; saved under the tag "T3".
class TestBuiltPoi : public TestPoi, public IBuiltObject {
public:
    using TestPoi::TestPoi;
    void SetName(const CString& name) override { m_strName = name; }
    CString GetName() const override { return m_strName; }
    void SetPopulation(float population) override { m_fPopulation = population; }
    float GetPopulation() const override { return m_fPopulation; }
    void SetStartLocation(bool start) override { m_bStart = start; }
    // Stores the name and the amount together; GetResourceName gives back the name, while a test
    // reads the amount from m_iAmount.
    void SetResource(const CString& resource, int amount) override {
        m_strResource = resource;
        m_iAmount = amount;
    }
    CString GetResourceName() const override { return m_strResource; }
    void SetPictureNumber(int picture) override { m_iPicture = picture; }
    void MakeVisibleToAll() override { m_bVisibleToAll = true; }
    // Keeps only the internal name, not the template or its address, so the object does not depend
    // on how long the template lives.
    void SetUnitTemplate(const CUnitTemplate& unitTemplate) override {
        m_strTemplate = unitTemplate.GetInternalName();
    }
    void EnterContainer(int containerId) override { m_iContainer = containerId; }
    // Writes a fixed order that any reader of "T3" has to follow field by field. It ends with
    // CBaseObject's part directly. m_bVisibleToAll is not written, so two objects that differ only
    // in that flag give the same bytes; a test of visibility must read the field itself.
    void Serialize(CByteStream& stream) const override {
        stream.WriteTag("T3");
        stream.WriteInt32(m_iKind);
        stream.WriteInt32(m_iOwner);
        stream.WriteFloat(m_fX);
        stream.WriteFloat(m_fY);
        stream.WriteBool(m_bStart);
        stream.WriteUnicodeString(m_strName);
        stream.WriteFloat(m_fPopulation);
        stream.WriteUnicodeString(m_strResource);
        stream.WriteInt32(m_iAmount);
        stream.WriteInt32(m_iPicture);
        stream.WriteUnicodeString(m_strTemplate);
        stream.WriteInt32(m_iContainer);
        CBaseObject::Serialize(stream);
    }

    CString m_strName;
    // An object whose SetPopulation was never called reports 10, not 0.
    float m_fPopulation = 10.0f;
    CString m_strResource;
    int m_iAmount = 0;
    int m_iPicture = 0;
    bool m_bVisibleToAll = false;
    CString m_strTemplate;
    int m_iContainer = 0;
};

// Makes TestBuiltPoi objects of every kind the builder asks for.
class TestBuilderFactory : public TestFactory {
public:
    // Five object classes become a TestBuiltPoi of the matching kind, so what the builder sets on
    // them can be read back. Every other class is left to TestFactory and need not be a
    // TestBuiltPoi, which matters for the cast in BuilderWorld::Objects.
    std::unique_ptr<CBaseObject> CreateObject(EObjectClass objectClass) override {
        switch (objectClass) {
            case EObjectClass::City: return std::make_unique<TestBuiltPoi>(enumPoiCity);
            case EObjectClass::ResourceSource: return std::make_unique<TestBuiltPoi>(enumPoiResourceSource);
            case EObjectClass::Fortification: return std::make_unique<TestBuiltPoi>(enumPoiFortification);
            case EObjectClass::Mountain: return std::make_unique<TestBuiltPoi>(enumPoiMountain);
            case EObjectClass::Unit: return std::make_unique<TestBuiltPoi>(enumPoiUnit);
            default: return TestFactory::CreateObject(objectClass);
        }
    }
};

// A world that answers as the authoritative one, with an own player.
class TestServerWorld : public CWorldDesc {
public:
    using CWorldDesc::CWorldDesc;
    bool IsServerWorld() const override { return true; }
    int GetOwnPlayer() const override { return m_iOwnPlayer; }
    int m_iOwnPlayer = 0;
};

// A server world of width x height units with the builder factory installed
// for its lifetime; all water until painted.
class BuilderWorld {
public:
    // The size and wrapping go into settings before the world is made, because the world is
    // constructed from that address and its grids are created right after. CreateGrids has to come
    // before Fill, which writes into the terrain map.
    explicit BuilderWorld(int width = 1000, int height = 1000, bool wrapX = false, bool wrapY = false) {
        settings.SetWorldSize(width, height);
        settings.m_bWrapX = wrapX;
        settings.m_bWrapY = wrapY;
        world = std::make_unique<TestServerWorld>(&settings, false);
        world->CreateGrids();
        world->GetTerrainMap()->Fill(3);
        // The installed factory is one global pointer, so the former one is remembered and put
        // back by the destructor. Nested BuilderWorlds must therefore end in reverse order of
        // their creation.
        m_pPrevious = GetWorldFactory();
        SetWorldFactory(&factory);
    }
    ~BuilderWorld() {
        // The world and its objects go first, while this factory is still installed; only then
        // does the former factory return.
        world.reset();
        SetWorldFactory(m_pPrevious);
    }
    // The world holds the address of settings and the global pointer that of factory, so a copy
    // would share or restore what belongs to the first one.
    BuilderWorld(const BuilderWorld&) = delete;
    BuilderWorld& operator=(const BuilderWorld&) = delete;

    // Both corners are included: Paint(0, 0, 9, 4) sets 10 x 5 = 50 squares, and a second corner
    // below the first sets none. Only terrain and land type change here; call Refresh after the
    // last Paint to bring the derived maps and the geography up to date.
    void Paint(int x0, int y0, int x1, int y1, int terrain = 10, int landType = 5) {
        for (int x = x0; x <= x1; ++x)
            for (int y = y0; y <= y1; ++y) {
                world->SetTerrain(x, y, terrain);
                world->SetLandType(x, y, landType);
            }
    }
    void Refresh() {
        world->RefreshDerivedMaps(true, true);
        world->RebuildGeography();
    }
    TestBuiltPoi* Add(int kind, float x, float y, int owner = 0) {
        auto poi = std::make_unique<TestBuiltPoi>(kind, owner, x, y);
        // The plain pointer is taken before the move empties poi. The world owns the object from
        // then on, so the result is only good while the world keeps it.
        TestBuiltPoi* raw = poi.get();
        world->AttachObject(std::move(poi), 0);
        return raw;
    }
    // Adds players 1..count with the unitsubset.
    void AddPlayers(int count, const CString& unitsubset = CString()) {
        // Numbers start at 1, so owner 0, the default in Add, is none of these players. Call it
        // once per world: a second call would number from 1 again and overwrite the player count.
        for (int i = 1; i <= count; ++i) {
            auto player = std::make_unique<CPlayer>();
            player->m_iNumber = i;
            player->m_strUnitsubset = unitsubset;
            settings.AddPlayer(std::move(player));
        }
        settings.m_iPlayerCount = count;
    }
    // Filters the world's objects by kind and casts without a check, so every object of that kind
    // must be a TestBuiltPoi, made by Add or by one of the factory's five cases.
    std::vector<TestBuiltPoi*> Objects(int kind) const {
        std::vector<TestBuiltPoi*> out;
        for (IWorldPoi* poi : world->GetAllObjects())
            if (poi->GetKind() == kind) out.push_back(static_cast<TestBuiltPoi*>(poi));
        return out;
    }

    // Declared before world, so that settings and factory are still there whenever the world is
    // destroyed.
    CWorldBuildDesc settings;
    TestBuilderFactory factory;
    std::unique_ptr<TestServerWorld> world;

private:
    IWorldFactory* m_pPrevious = nullptr;
};

}  // namespace qel::test
