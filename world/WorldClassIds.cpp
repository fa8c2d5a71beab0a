/*
 * Ties the end-game state's class id to its creating function.
 */
#include "world/WorldClassIds.h"

#include "core/ClassIdRegistry.h"
#include "core/ClassIds.h"
#include "world/EndGameState.h"

void RegisterWorldClassIds() {
    RegisterClassId(ClassId::CEndGameState, &CreateEndGameState);
}
