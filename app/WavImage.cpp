/*
 * Walks the chunks of a RIFF image from byte 12, takes the format from "fmt " and stops at the
 * first "data" chunk, skipping other chunks by their stated size. No samples are copied: the
 * result points into the caller's bytes, which must outlive it.
 */
#include "app/WavImage.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr int kFormatPcm = 1;
constexpr int kFormatExtensible = 0xFFFE;
constexpr int kMaxFrequency = 384000;

// Built byte by byte, so the value is little-endian on any host and the pointer needs no
// alignment.
uint32_t Read32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
int Read16(const unsigned char* p) { return p[0] | p[1] << 8; }

// The "fmt " chunk's body; false when it describes no PCM we play.
bool ReadFormat(const unsigned char* body, size_t size, WavImage& out) {
    if (size < 16) return false;
    int format = Read16(body);
    if (format == kFormatExtensible) {
        // The sub-format's first two bytes hold the plain format tag.
        if (size < 40) return false;
        format = Read16(body + 24);
    }
    const int channels = Read16(body + 2);
    const uint32_t frequency = Read32(body + 4);
    const int blockAlign = Read16(body + 12);
    const int bits = Read16(body + 14);
    if (format != kFormatPcm || (channels != 1 && channels != 2) || (bits != 8 && bits != 16)) return false;
    // The block size must agree with the other fields: 16-bit stereo needs 2 * 16 / 8 = 4.
    if (frequency == 0 || frequency > kMaxFrequency || blockAlign != channels * bits / 8) return false;
    out.nChannels = channels;
    out.nBitsPerSample = bits;
    out.nFrequency = static_cast<int>(frequency);
    return true;
}

}  // namespace

bool ParseWavImage(const unsigned char* bytes, size_t length, WavImage& out) {
    out = WavImage();
    if (!bytes || length < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0)
        return false;
    bool haveFormat = false;
    size_t pos = 12;
    // pos never passes length, so this unsigned subtraction cannot wrap.
    while (length - pos >= 8) {
        const unsigned char* header = bytes + pos;
        const size_t size = Read32(header + 4);
        pos += 8;
        // Comparing with the bytes left, not adding size to pos, keeps a huge size from
        // overflowing.
        if (size > length - pos) return false;
        const unsigned char* body = bytes + pos;
        if (std::memcmp(header, "fmt ", 4) == 0) {
            if (!ReadFormat(body, size, out)) return false;
            haveFormat = true;
        } else if (std::memcmp(header, "data", 4) == 0) {
            // Without a format the frame size below would be 0 and the remainder a division by
            // zero.
            if (!haveFormat) return false;
            const size_t frameBytes = static_cast<size_t>(out.nChannels) * out.nBitsPerSample / 8;
            // Drops a trailing partial frame: 1003 bytes of 4-byte frames give 1000.
            out.nSize = size - size % frameBytes;
            out.pData = body;
            return out.nSize > 0;
        }
        // Chunks are padded to an even length; a last pad byte may be missing.
        pos += size;
        if (size % 2 != 0 && pos < length) ++pos;
    }
    return false;
}
