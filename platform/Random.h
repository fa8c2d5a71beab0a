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

// The calling thread draws from a sequence of its own seed while this lives,
// then goes on with its own where it left it: work that may run on any
// thread draws the same whichever runs it.
class CScopedRandSequence {
public:
    explicit CScopedRandSequence(unsigned int seed);
    ~CScopedRandSequence();
    CScopedRandSequence(const CScopedRandSequence&) = delete;
    CScopedRandSequence& operator=(const CScopedRandSequence&) = delete;

private:
    unsigned int m_uSaved;
};

}  // namespace qel
