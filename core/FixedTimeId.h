// Pins the time ids that file headers carry (CBCString::MakeTimeId) and the
// unique ids made from the clock (CBCString::MakeUniqueId) to a fixed text,
// so a file written twice can be compared byte for byte; an empty text gives
// the clock back. The file headers' random filler follows the pin. Tests only.
#pragma once

#include "platform/String.h"

namespace qel {
void SetFixedTimeId(const CString& id);
// Whether the ids are pinned (the header filler then draws from a fixed seed).
bool IsTimeIdFixed();
}  // namespace qel
