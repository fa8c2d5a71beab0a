// The map objects the factory makes. Apart from the other seams: the
// meeting point's header and the server world's header both declare a
// reinforcement record of the same name.
#include "app/CommonStateServices.h"
#include "objects/Airfield.h"
#include "objects/City.h"
#include "objects/Fortification.h"
#include "objects/Mountain.h"
#include "objects/PoiPD.h"
#include "objects/ResourceSource.h"
#include "objects/Unit.h"
#include "objects/UnitGroup.h"
#include "objects/UnitOrder.h"
#include "world/WorldBuilderObjects.h"

namespace {

// The objects the random world builder sets up take its values through
// IBuiltObject; saved and read again they are the plain objects.
class CBuiltCity : public CCity, public IBuiltObject {
public:
    void SetName(const CString& name) override { CPoiObject::SetName(name); }
    void SetPopulation(float population) override { CCity::SetPopulation(population); }
    float GetPopulation() const override { return CCity::GetPopulation(); }
    void SetStartLocation(bool start) override { CCity::SetStartLocation(start); }
    void UpdateCoastalFlag() override { CCity::UpdateCoastalFlag(); }
};

class CBuiltResourceSource : public CResourceSource, public IBuiltObject {
public:
    void SetName(const CString& name) override { CPoiObject::SetName(name); }
    void SetResource(const CString& resource, int amount) override {
        SetResourceName(resource);
        SetResourceAmount(amount);
    }
    CString GetResourceName() const override { return CResourceSource::GetResourceName(); }
};

class CBuiltUnit : public CUnit, public IBuiltObject {
public:
    void SetName(const CString& name) override { CPoiObject::SetName(name); }
    void SetUnitTemplate(const CUnitTemplate& unitTemplate) override {
        SetTemplate(&unitTemplate);
        SetHitPointsToMax();
    }
};

class CBuiltFortification : public CFortification, public IBuiltObject {
public:
    void SetName(const CString& name) override { CPoiObject::SetName(name); }
};

}  // namespace

std::unique_ptr<CBaseObject> CCommonStateServices::CreateObject(EObjectClass objectClass) {
    switch (objectClass) {
        case EObjectClass::City: return std::make_unique<CBuiltCity>();
        case EObjectClass::ResourceSource: return std::make_unique<CBuiltResourceSource>();
        case EObjectClass::Unit: return std::make_unique<CBuiltUnit>();
        case EObjectClass::Airfield: return std::make_unique<CAirfield>();
        case EObjectClass::Fortification: return std::make_unique<CBuiltFortification>();
        case EObjectClass::Mountain: return std::make_unique<CMountain>();
        case EObjectClass::UnitGroup: return std::make_unique<CUnitGroup>();
        case EObjectClass::UnitOrder: return std::make_unique<CUnitOrder>();
        case EObjectClass::PoiPD: return std::make_unique<CPoiPD>();
        case EObjectClass::Other: break;
    }
    return nullptr;
}

