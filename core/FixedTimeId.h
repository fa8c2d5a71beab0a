// Pins the time ids that file headers carry (CBCString::MakeTimeId) to a
// fixed text, so a file written twice can be compared byte for byte; an empty
// text gives the clock back. Tests only.
#pragma once

#include "platform/String.h"

namespace qel {
void SetFixedTimeId(const CString& id);
}  // namespace qel
