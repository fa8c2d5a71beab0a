/*
 * Keeps one program-wide pointer to the function that makes the bar, null until set.
 */
#include "ui/lobby/InstantMessengerSeam.h"

namespace {
InstantMessengerBarMaker g_InstantMessengerBarMaker = nullptr;
}

void SetInstantMessengerBarMaker(InstantMessengerBarMaker maker) { g_InstantMessengerBarMaker = maker; }
InstantMessengerBarMaker GetInstantMessengerBarMaker() { return g_InstantMessengerBarMaker; }
