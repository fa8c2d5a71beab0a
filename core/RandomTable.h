// CRandomTable: 32000 random values in 0..1 from a seed. With a small mix the
// values step through the hundredths of the range in a spread order, so that
// successive draws stay evenly spread; mix 1 gives plain random values.
#pragma once

#include <cstdint>
#include <vector>

class CRandomTable {
public:
    static constexpr int kSize = 32000;

    CRandomTable();

    // Refills the table unless seed and mix are those of the last fill.
    // Reseeds the calling thread's generator with the seed and draws from it.
    void Generate(int32_t seed, float mix);
    // Advances index (kept by each caller) round the table and returns that value.
    float Next(int& index) const;

    int32_t GetSeed() const { return m_iSeed; }
    float GetMix() const { return m_fMix; }
    float GetValue(int index) const { return m_values[index]; }

private:
    int32_t m_iSeed = 0;          // seed of the last fill
    float m_fMix;                 // mix of the last fill; NaN until the first, so it always fills
    std::vector<float> m_values;  // kSize values
};
