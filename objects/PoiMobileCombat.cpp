// The mobile's share of the tic's combat. Quiet until the combat layer
// gives it its body.
#include "objects/PoiMobile.h"

void CPoiMobile::CombatTic(float time, float dt) {
    (void)time;
    (void)dt;
}
