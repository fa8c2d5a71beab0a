// The text of a change from a base value to a new one, as the statistics
// pages and the map objects' information lines show it: "" when equal, a
// signed percentage of the base when the base is above 0, the signed
// difference when it is 0, and "" for a base below 0 (no meaningful change).
#pragma once

#include "platform/String.h"

CString FormatValueChange(float base, float value);
CString FormatIntValueChange(int base, int value);
