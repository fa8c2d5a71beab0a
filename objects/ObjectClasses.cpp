#include "objects/ObjectClasses.h"

#include <memory>

#include "core/ByteStream.h"
#include "core/ClassIdRegistry.h"
#include "core/ClassIds.h"
#include "objects/Fortification.h"
#include "objects/Mountain.h"
#include "objects/PoiPD.h"
#include "objects/UnitOrder.h"
#include "objects/Unit.h"
#include "objects/UnitGroup.h"

namespace {

// The object gets its world before it reads itself (its observers' events need it).
template <class T>
std::unique_ptr<CStreamObject> ReadMapObject(CByteStream& stream, CWorldDesc* pWorld) {
    auto object = std::make_unique<T>();
    object->SetWorld(pWorld);
    object->Deserialize(stream);
    if (stream.HasOverrun()) return nullptr;
    return object;
}

}  // namespace

void RegisterObjectClasses() {
    RegisterTagCreator(SaveTag::CFortification, &ReadMapObject<CFortification>);
    RegisterTagCreator(SaveTag::CMountain, &ReadMapObject<CMountain>);
    RegisterTagCreator(SaveTag::CPoiPD, &ReadMapObject<CPoiPD>);
    RegisterTagCreator(SaveTag::CUnitOrder, &ReadMapObject<CUnitOrder>);
    RegisterTagCreator(SaveTag::CReinforcementsPoint, &ReadMapObject<CReinforcementsPoint>);
    RegisterTagCreator(SaveTag::CUnit, &ReadMapObject<CUnit>);
    RegisterTagCreator(SaveTag::CUnitGroup, &ReadMapObject<CUnitGroup>);
}
