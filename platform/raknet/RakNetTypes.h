// The two RakNet value types the messaging code keeps in its records: a peer's
// IPv4 address with port, and the random 64-bit id each program picks for itself.
// They keep RakNet's names, so the code reads as its interface does.
#pragma once

#include <cstdint>
#include <string>

// A peer's IPv4 address and port. All bits set is the unassigned address.
struct SystemAddress {
    // Address bytes in network order (first octet in the lowest byte), as RakNet stores them.
    uint32_t binaryAddress = 0xFFFFFFFFu;
    uint16_t port = 0xFFFF;

    SystemAddress() = default;
    SystemAddress(uint32_t address, uint16_t p) : binaryAddress(address), port(p) {}
    // "a.b.c.d" with port p; a text that is no dotted address leaves the address unassigned.
    SystemAddress(const char* dotted, uint16_t p);

    // "a.b.c.d:port", or only "a.b.c.d" when writePort is false.
    std::string ToString(bool writePort = true) const;
    // Sets the address from "a.b.c.d" (a ":port" after it sets the port too);
    // false (and the address unassigned) when the text is not such an address.
    bool SetBinaryAddress(const char* text);
    // Host-order view of the address (first octet in the highest byte), for sockets.
    uint32_t HostOrderAddress() const;
    static SystemAddress FromHostOrder(uint32_t hostOrder, uint16_t p);

    bool IsUnassigned() const { return binaryAddress == 0xFFFFFFFFu && port == 0xFFFF; }

    friend bool operator==(const SystemAddress& a, const SystemAddress& b) {
        return a.binaryAddress == b.binaryAddress && a.port == b.port;
    }
    friend bool operator!=(const SystemAddress& a, const SystemAddress& b) { return !(a == b); }
    friend bool operator<(const SystemAddress& a, const SystemAddress& b) {
        return a.binaryAddress < b.binaryAddress || (a.binaryAddress == b.binaryAddress && a.port < b.port);
    }
};

// A program's network id: 64 random bits, picked once when its peer starts.
struct RakNetGUID {
    uint64_t g = ~uint64_t{0};

    RakNetGUID() = default;
    explicit RakNetGUID(uint64_t value) : g(value) {}

    // Decimal text of the 64 bits; FromString reads it back (false on anything else).
    std::string ToString() const;
    bool FromString(const char* text);
    // A new random id (never the unassigned one), from the system's random source.
    static RakNetGUID Generate();

    bool IsUnassigned() const { return g == ~uint64_t{0}; }

    friend bool operator==(const RakNetGUID& a, const RakNetGUID& b) { return a.g == b.g; }
    friend bool operator!=(const RakNetGUID& a, const RakNetGUID& b) { return a.g != b.g; }
    friend bool operator<(const RakNetGUID& a, const RakNetGUID& b) { return a.g < b.g; }
};

extern const SystemAddress UNASSIGNED_SYSTEM_ADDRESS;
extern const RakNetGUID UNASSIGNED_RAKNET_GUID;
