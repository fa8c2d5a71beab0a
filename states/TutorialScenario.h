// The tutorial's scenario: a small two-player island world written in the
// scenario form the common state reads ("Tutorial.scen" in the maps and
// scenarios folder beside the program).
#pragma once

#include "platform/String.h"

class CByteStream;

// The scenario's bytes.
void WriteTutorialScenario(CByteStream& stream);
// Written whole to the path (a temporary file renamed over it); false when
// the file could not be written.
bool SaveTutorialScenario(const CString& path);
