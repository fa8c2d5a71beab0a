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

std::unique_ptr<CBaseObject> CCommonStateServices::CreateObject(EObjectClass objectClass) {
    switch (objectClass) {
        case EObjectClass::City: return std::make_unique<CCity>();
        case EObjectClass::ResourceSource: return std::make_unique<CResourceSource>();
        case EObjectClass::Unit: return std::make_unique<CUnit>();
        case EObjectClass::Airfield: return std::make_unique<CAirfield>();
        case EObjectClass::Fortification: return std::make_unique<CFortification>();
        case EObjectClass::Mountain: return std::make_unique<CMountain>();
        case EObjectClass::UnitGroup: return std::make_unique<CUnitGroup>();
        case EObjectClass::UnitOrder: return std::make_unique<CUnitOrder>();
        case EObjectClass::PoiPD: return std::make_unique<CPoiPD>();
        case EObjectClass::Other: break;
    }
    return nullptr;
}

