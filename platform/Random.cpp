/*
 * Steps a per-thread linear congruential state that wraps at 32 bits and yields bits 16 to 30:
 * seed 1 becomes 2745024, so Rand returns 41.
 */
#include "platform/Random.h"

namespace qel {

namespace {
thread_local unsigned int t_state = 1;
}

int Rand() {
    t_state = t_state * 214013u + 2531011u;
    return static_cast<int>((t_state >> 16) & 0x7FFF);
}

void SRand(unsigned int seed) { t_state = seed; }

CScopedRandSequence::CScopedRandSequence(unsigned int seed) : m_uSaved(t_state) { t_state = seed; }

CScopedRandSequence::~CScopedRandSequence() { t_state = m_uSaved; }

}  // namespace qel
