#include "ai/AIBorderWatch.h"

void CAIBorderWatch::ClassifyForeignUnits() {}
void CAIBorderWatch::CheckBorderViolations() {}
int CAIBorderWatch::ClassifyMovement(const CWorldDescServer& world, int player, float x0, float y0, float x, float y) {
    (void)world, (void)player, (void)x0, (void)y0, (void)x, (void)y;
    return kHolding;
}
