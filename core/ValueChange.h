// The text of a change from a base value to a new one, as the statistics
// pages and the map objects' information lines show it: "" when equal, a
// signed percentage of the base when the base is above 0, else the signed
// difference.
#pragma once

#include "platform/String.h"

CString FormatValueChange(float base, float value);
