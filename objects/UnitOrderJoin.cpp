// The unit group a Join order makes of two plain units.
#include "objects/UnitOrder.h"

CPoiObject* CUnitOrder::CreateGroupForJoin(CPoiObject& target) {
    (void)target;
    return nullptr;
}
