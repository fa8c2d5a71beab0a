// RakNet's millisecond clock and sleep.
#pragma once

#include <cstdint>

typedef uint64_t RakNetTime;

namespace RakNet {
// Milliseconds on a steady clock (not the calendar).
RakNetTime GetTime();
}  // namespace RakNet

void RakSleep(unsigned ms);
