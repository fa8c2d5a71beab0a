// The constants of the integrity checks: the keyed checksum, the fixed check
// text and the unscrambling. Every writer and reader of checksummed or
// scrambled data uses these and only these.
//
// They are compiled in and public: they catch damaged or truncated files,
// nothing more. They give no authenticity and no secrecy, and nothing may rely
// on them for either (in particular no downloaded code may be trusted because
// its checksum or scrambling matched).
#pragma once

#include <cstdint>

namespace qel::integrity {

// Keyed checksum (CBCString::GetChecksum)
// The mixing key: 55 decimal digits, used as their character codes.
inline constexpr char kChecksumKey[] = "3141592653589793238462643383279502884197169399375105820";
static_assert(sizeof(kChecksumKey) == 56, "the mixing key holds 55 digits");
inline constexpr int kChecksumKeyLength = 55;
// The state: 40 bytes, written out twice as 80 characters.
inline constexpr int kChecksumStateBytes = 40;
// One constant per mixing step.
inline constexpr uint8_t kChecksumStepConstants[5] = {0x5A, 0xC3, 0x17, 0x8E, 0x61};
// The masks of steps two to five.
inline constexpr uint16_t kChecksumMasks[4] = {0x3A7C, 0x91E5, 0x5D02, 0xC6B9};
// Weights of bits 0-7 in each output pass; each row sums to less than 256.
inline constexpr uint8_t kChecksumWeights[2][8] = {
    {1, 2, 4, 8, 16, 32, 64, 127},
    {97, 61, 37, 23, 13, 7, 5, 3},
};

// The fixed check text of saved games, maps and scenarios: 80 characters of
// lowercase letters and digits.
inline constexpr char kFixedChecksumText[] =
    "q7m2x9k4c1v8b3n6z5l0p2w7e4r9t1y6u3i8o5a0s7d2f9g4h1j6k3l8z5x0c7v2b9n4m1q6w3e8r5t0";
static_assert(sizeof(kFixedChecksumText) == 81, "the fixed check text holds 80 characters");

// Unscrambling (UnscrambleBuffer, step 4): the even and odd values derived
// from s, the sum of the low four bits of every byte. Each is a count built
// from fixed tests on s; its low four bits go to the high four bits of a byte.
inline constexpr uint8_t UnscrambleEvenValue(uint64_t s) {
    unsigned count = 0;
    if (s & 0x01) count += 3;
    if (s & 0x04) count += 5;
    if (s % 3 == 0) count += 7;
    if (s % 7 == 2) count += 2;
    if (s % 11 > 5) count += 9;
    return static_cast<uint8_t>((count & 0x0F) << 4);
}
inline constexpr uint8_t UnscrambleOddValue(uint64_t s) {
    unsigned count = 0;
    if (s & 0x02) count += 6;
    if (s & 0x08) count += 1;
    if (s % 5 == 1) count += 11;
    if (s % 13 < 4) count += 4;
    if (s & 0x20) count += 13;
    return static_cast<uint8_t>((count & 0x0F) << 4);
}

}  // namespace qel::integrity
