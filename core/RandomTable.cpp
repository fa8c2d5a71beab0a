/*
 * Fills a table that is reproducible from its seed, mixing plain random draws with draws confined
 * to successive hundredths of the range. Callers then walk it with an index of their own.
 */
#include "core/RandomTable.h"

#include <limits>

#include "core/CircleSpans.h"
#include "platform/Random.h"

namespace {

// A fixed order of the hundred strata that puts consecutive draws far apart.
constexpr int kStrataHalf[50] = {0,  84, 38, 20, 62, 52, 8,  46, 78, 26, 72, 68, 4,  82, 34, 90, 18,
                                 96, 54, 14, 92, 64, 30, 48, 86, 2,  60, 98, 22, 74, 40, 10, 94, 56,
                                 28, 44, 80, 6,  70, 36, 66, 24, 50, 88, 12, 76, 42, 16, 58, 32};

// The first fifty k give the even strata and the next fifty the odd ones, so 100 steps visit each
// once: k = 1 gives 84, k = 51 gives 85.
int Stratum(int k) { return k < 50 ? kStrataHalf[k] : kStrataHalf[k - 50] + 1; }

}  // namespace

CRandomTable::CRandomTable() : m_fMix(std::numeric_limits<float>::quiet_NaN()), m_values(kSize, 0.0f) {}

void CRandomTable::Generate(int32_t seed, float mix) {
    if (seed == m_iSeed && mix == m_fMix) return;
    m_iSeed = seed;
    m_fMix = mix;
    qel::SRand(static_cast<unsigned int>(seed));
    int k = qel::Rand() % 100;
    float threshold = mix < 0.01f ? 0.01f : mix;
    for (float& value : m_values) {
        float e = static_cast<float>(qel::Rand()) / 32767.0f;
        if (threshold >= e) {
            value = static_cast<float>(qel::Rand()) / 32767.0f;
            continue;
        }
        value = static_cast<float>(qel::Rand()) * 0.01f / 32767.0f + static_cast<float>(Stratum(k)) * 0.01f;
        if (value < 0.0f) value = 0.0f;
        if (value > 1.0f) value = 1.0f;
        // Advances only on stratified draws, so a plain draw in between skips no stratum.
        k = (k + 1) % 100;
    }
}

float CRandomTable::Next(int& index) const {
    // Steps before reading: index 0 yields entry 1, and 31999 leads back to entry 0.
    index = (qel::WrapIndex(index, kSize) + 1) % kSize;
    return m_values[index];
}
