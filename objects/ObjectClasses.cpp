/*
 * Fills the object reader's tag table with a creator function for each class tag listed here, so a
 * tag met in a stream can be turned into an object. Two templates supply the creators: map objects
 * get their world first and then read themselves, while flat records read themselves without it.
 * Both build the object, let it deserialize and look at the stream's overrun flag afterwards.
 */
#include "objects/ObjectClasses.h"

#include <memory>

#include "core/ByteStream.h"
#include "core/ClassIdRegistry.h"
#include "core/ClassIds.h"
#include "objects/Airfield.h"
#include "objects/City.h"
#include "objects/Fortification.h"
#include "objects/Mountain.h"
#include "objects/PoiPD.h"
#include "objects/ResourceSource.h"
#include "objects/UnitOrder.h"
#include "objects/Unit.h"
#include "objects/UnitGroup.h"

namespace {

// The object gets its world before it reads itself (its observers' events need it).
template <class T>
std::unique_ptr<CStreamObject> ReadMapObject(CByteStream& stream, CWorldDesc* pWorld) {
    // The unique_ptr owns the object from the start, so the early return below also frees one that
    // was read halfway.
    auto object = std::make_unique<T>();
    object->SetWorld(pWorld);
    object->Deserialize(stream);
    if (stream.HasOverrun()) return nullptr;
    return object;
}

// A flat record read whole; null when its bytes ran out.
template <class T>
std::unique_ptr<CStreamObject> ReadFlat(CByteStream& stream, CWorldDesc* pWorld) {
    (void)pWorld;
    // A flat record has no use for the world. The parameter stays because both templates must have
    // the same signature to fit the tag table.
    auto flat = std::make_unique<T>();
    flat->Deserialize(stream);
    if (stream.HasOverrun()) return nullptr;
    return flat;
}

}  // namespace

void RegisterObjectClasses() {
    // A tag and its template argument must name the same class, since the compiler does not
    // compare them. A wrong pair would read the bytes in another class's layout.
    RegisterTagCreator(SaveTag::CFortification, &ReadMapObject<CFortification>);
    RegisterTagCreator(SaveTag::CMountain, &ReadMapObject<CMountain>);
    RegisterTagCreator(SaveTag::CPoiPD, &ReadMapObject<CPoiPD>);
    RegisterTagCreator(SaveTag::CUnitOrder, &ReadMapObject<CUnitOrder>);
    RegisterTagCreator(SaveTag::CReinforcementsPoint, &ReadMapObject<CReinforcementsPoint>);
    RegisterTagCreator(SaveTag::CUnit, &ReadMapObject<CUnit>);
    RegisterTagCreator(SaveTag::CUnit_PlayerToServerFlat, &ReadFlat<CUnit_PlayerToServerFlat>);
    RegisterTagCreator(SaveTag::CCity, &ReadMapObject<CCity>);
    RegisterTagCreator(SaveTag::CCity_ServerToPlayerFlat, &ReadFlat<CCity_ServerToPlayerFlat>);
    RegisterTagCreator(SaveTag::CCity_PlayerToServerFlat, &ReadFlat<CCity_PlayerToServerFlat>);
    RegisterTagCreator(SaveTag::CAirfield, &ReadMapObject<CAirfield>);
    RegisterTagCreator(SaveTag::CAirfield_ServerToPlayerFlat, &ReadFlat<CAirfield_ServerToPlayerFlat>);
    RegisterTagCreator(SaveTag::CAirfield_PlayerToServerFlat, &ReadFlat<CAirfield_PlayerToServerFlat>);
    RegisterTagCreator(SaveTag::CResourceSource, &ReadMapObject<CResourceSource>);
    RegisterTagCreator(SaveTag::CResourceSource_ServerToPlayerFlat, &ReadFlat<CResourceSource_ServerToPlayerFlat>);
    RegisterTagCreator(SaveTag::CUnitGroup, &ReadMapObject<CUnitGroup>);
    RegisterTagCreator(SaveTag::CUnitGroup_PlayerToServerFlat, &ReadFlat<CUnitGroup_PlayerToServerFlat>);
}
