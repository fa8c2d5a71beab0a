#include "platform/raknet/RakNetTypes.h"

#include <charconv>
#include <cstring>
#include <random>

const SystemAddress UNASSIGNED_SYSTEM_ADDRESS{};
const RakNetGUID UNASSIGNED_RAKNET_GUID{};

namespace {

// Parses "a.b.c.d" from [p, end); returns the position after it, or nullptr.
const char* ParseDotted(const char* p, const char* end, uint32_t& networkOrder) {
    uint32_t value = 0;
    for (int octet = 0; octet < 4; ++octet) {
        if (octet > 0) {
            if (p == end || *p != '.') return nullptr;
            ++p;
        }
        unsigned part = 0;
        auto [next, ec] = std::from_chars(p, end, part);
        // from_chars takes no sign or space for an unsigned value. At most three digits may be
        // used, so 0001 is refused although its value would fit.
        if (ec != std::errc() || next == p || next - p > 3 || part > 255) return nullptr;
        value |= uint32_t(part) << (8 * octet);
        p = next;
    }
    networkOrder = value;
    return p;
}

}  // namespace

SystemAddress::SystemAddress(const char* dotted, uint16_t p) : port(p) {
    uint32_t address = 0;
    const char* end = dotted ? dotted + std::strlen(dotted) : nullptr;
    if (dotted && ParseDotted(dotted, end, address) == end) binaryAddress = address;
}

std::string SystemAddress::ToString(bool writePort) const {
    std::string text;
    for (int octet = 0; octet < 4; ++octet) {
        if (octet > 0) text += '.';
        text += std::to_string((binaryAddress >> (8 * octet)) & 0xFF);
    }
    if (writePort) text += ':' + std::to_string(port);
    return text;
}

bool SystemAddress::SetBinaryAddress(const char* text) {
    // Set first, so each failing return below leaves the address unassigned; the port keeps its
    // old value then.
    binaryAddress = 0xFFFFFFFFu;
    if (!text) return false;
    const char* end = text + std::strlen(text);
    uint32_t address = 0;
    const char* after = ParseDotted(text, end, address);
    if (!after) return false;
    if (after != end) {
        if (*after != ':') return false;
        unsigned p = 0;
        auto [next, ec] = std::from_chars(after + 1, end, p);
        if (ec != std::errc() || next != end || p > 0xFFFF) return false;
        port = uint16_t(p);
    }
    binaryAddress = address;
    return true;
}

uint32_t SystemAddress::HostOrderAddress() const {
    const uint32_t a = binaryAddress;
    // Reverses the four bytes: 0x04030201 becomes 0x01020304.
    return ((a & 0xFF) << 24) | ((a & 0xFF00) << 8) | ((a >> 8) & 0xFF00) | (a >> 24);
}

SystemAddress SystemAddress::FromHostOrder(uint32_t h, uint16_t p) {
    const uint32_t a = ((h & 0xFF) << 24) | ((h & 0xFF00) << 8) | ((h >> 8) & 0xFF00) | (h >> 24);
    return SystemAddress(a, p);
}

std::string RakNetGUID::ToString() const { return std::to_string(g); }

bool RakNetGUID::FromString(const char* text) {
    if (!text || !*text) return false;
    const char* end = text + std::strlen(text);
    uint64_t value = 0;
    auto [next, ec] = std::from_chars(text, end, value);
    if (ec != std::errc() || next != end) return false;
    g = value;
    return true;
}

RakNetGUID RakNetGUID::Generate() {
    std::random_device device;
    uint64_t value;
    do {
        // Each draw gives 32 bits, so two fill the id. All bits set means unassigned and is drawn
        // again.
        value = (uint64_t(device()) << 32) ^ device();
    } while (value == ~uint64_t{0});
    return RakNetGUID(value);
}
