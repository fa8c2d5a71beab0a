/*
 * Passes creators on to the object reader's tables and keeps a single maker pointer, null until
 * SetGameEventMaker installs one.
 */
#include "objects/GameEventRegistry.h"

namespace {
IGameEventMaker* g_pMaker = nullptr;
}

bool RegisterGameEventTag(const char* tag, ObjectCreator creator) { return RegisterTagCreator(tag, creator); }

bool RegisterGameEventClassId(int classId, ObjectCreator creator) { return RegisterClassId(classId, creator); }

IGameEventMaker* GetGameEventMaker() { return g_pMaker; }

void SetGameEventMaker(IGameEventMaker* maker) { g_pMaker = maker; }
