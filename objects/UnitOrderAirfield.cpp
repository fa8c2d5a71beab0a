// The airfield a BuildAirfield order leaves behind.
#include "objects/UnitOrder.h"

int CUnitOrder::CreateAirfieldForBuilder() { return 0; }
