// The C library generator the game's randomness is defined by: MSVC's rand/srand,
// RAND_MAX 32767, one sequence per thread (a new thread starts at seed 1).
// All game code draws from these, never from the host C library's rand().
#pragma once

namespace qel {

constexpr int kRandMax = 32767;

// Next value in 0..32767 of the calling thread's sequence.
int Rand();
// Restarts the calling thread's sequence.
void SRand(unsigned int seed);

}  // namespace qel
