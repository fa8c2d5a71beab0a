// The airfield a BuildAirfield order leaves behind.
#include "objects/Airfield.h"
#include "objects/UnitOrder.h"
#include "rules/NameLists.h"
#include "world/WorldDesc.h"

int CUnitOrder::CreateAirfieldForBuilder() {
    CPoiObject* builder = GetPoiMobile();
    CWorldDesc* world = builder ? builder->GetWorld() : nullptr;
    if (!world || !world->IsServerWorld()) return 0;
    auto airfield = std::make_unique<CAirfield>();
    airfield->SetName(GenerateAirfieldName(*world, builder->GetOwner()));
    airfield->SetOwner(builder->GetOwner());
    airfield->RestoreHitPoints();
    float x = 0.0f;
    float y = 0.0f;
    builder->GetPosition(x, y);
    airfield->SetPosition(x, y);
    return world->AttachObject(std::move(airfield), 0);
}
