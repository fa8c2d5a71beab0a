// The tutorial's scenario: a small two-player island world, written with the
// map editor's file writer as "Tutorial.scen". The program ships it in its
// "MapsAndScenarios" folder; the first run copies it to the player's.
#pragma once

#include "platform/String.h"

class CByteStream;
class CUnitset;

// The rules set the tutorial names, and the unit type of player 1's infantry.
inline constexpr const wchar_t* kTutorialUnitset = L"Official 1900-2030.Pellwick.unitset";
inline constexpr const wchar_t* kTutorialInfantry = L"Rifle Infantry";

// The scenario's bytes. The rules set is the one the tutorial names, loaded:
// the infantry takes its unit type from it. False when it lacks the type.
bool WriteTutorialScenario(const CUnitset& rules, CByteStream& out);
// Written whole to the path (a temporary file renamed over it); false with
// the reason in error when it could not be.
bool SaveTutorialScenario(const CUnitset& rules, const CString& path, CString& error);
