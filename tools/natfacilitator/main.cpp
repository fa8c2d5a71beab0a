// NAT punch-through facilitator: a peer that game programs connect to so that
// two of them, each behind its own router, can be introduced by GUID and
// punch through to each other.
//   natfacilitator [--port N] [--bind ADDRESS] [--max N]
// Prints "ready <port>" once it listens; stops on SIGINT or SIGTERM.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/raknet/BitStream.h"
#include "platform/raknet/MessageIdentifiers.h"
#include "platform/raknet/NatPunchthroughClient.h"
#include "platform/raknet/RakPeerInterface.h"

namespace {

// A signal handler may portably write little more than this type, so it only sets the flag and the
// main loop does the stopping.
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

// Handles one request: an id byte, then the GUID of the wanted peer. Either the asker learns that
// the target is not connected, or both sides get each other's address and GUID.
void Introduce(RakPeerInterface& peer, const Packet& request) {
    RakNet::BitStream in(request.data + 1, request.length - 1);
    uint64_t wanted = 0;
    // A request too short to hold a GUID gets no answer.
    if (!in.Read(wanted)) return;
    const RakNetGUID target(wanted);
    const SystemAddress targetAddress = peer.GetSystemAddressFromGuid(target);
    // Asking for oneself is answered like asking for an absent peer. The reply repeats the wanted
    // GUID, so the asker can tell which request failed.
    if (targetAddress.IsUnassigned() || target == request.guid) {
        RakNet::BitStream out;
        out.Write(static_cast<unsigned char>(ID_NAT_TARGET_NOT_CONNECTED));
        WriteNatAddress(out, UNASSIGNED_SYSTEM_ADDRESS);
        WriteNatGuid(out, target);
        peer.Send(&out, HIGH_PRIORITY, RELIABLE_ORDERED, 0, request.systemAddress, false);
        return;
    }
    RakNet::BitStream toAsker, toTarget;
    // The two messages mirror each other: each carries the other side's address and GUID, and the
    // last argument is true only for the one who asked.
    WriteConnectAtTime(toAsker, targetAddress, target, true);
    WriteConnectAtTime(toTarget, request.systemAddress, request.guid, false);
    peer.Send(&toTarget, HIGH_PRIORITY, RELIABLE_ORDERED, 0, targetAddress, false);
    peer.Send(&toAsker, HIGH_PRIORITY, RELIABLE_ORDERED, 0, request.systemAddress, false);
    std::printf("introduced %s to %s\n", request.systemAddress.ToString().c_str(), targetAddress.ToString().c_str());
    // Output to a pipe is buffered, so without the flush a reader would see the line much later.
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    unsigned short port = 60481;
    std::string bind;
    unsigned short maxConnections = 1000;
    const char* const usage =
        "usage: natfacilitator [--port N] [--bind ADDRESS] [--max N]\n"
        "Introduces game programs to each other for NAT punch-through.\n\n"
        "  --port N        UDP port to listen on, 0 to 65535 (0 picks a free one), default 60481\n"
        "  --bind ADDRESS  IPv4 address to listen on, default every address\n"
        "  --max N         connections at once, 1 to 65535, default 1000\n"
        "  --help          show this and exit\n"
        "Prints \"ready <port>\" once it listens; Ctrl+C (or SIGTERM) stops it.\n";
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            std::fputs(usage, stdout);
            return 0;
        }
        const bool takesValue = option == "--port" || option == "--bind" || option == "--max";
        if (!takesValue) {
            std::fprintf(stderr, "natfacilitator: unknown option %s\n%s", argv[i], usage);
            return 2;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "natfacilitator: %s needs a value\n%s", argv[i], usage);
            return 2;
        }
        // The value is consumed here, so the loop goes on with the next option.
        const char* value = argv[++i];
        if (option == "--bind") {
            bind = value;
            continue;
        }
        // Port 0 is allowed because it asks for a free port, while a limit of 0 connections is
        // refused.
        const long low = option == "--port" ? 0 : 1;
        char* end = nullptr;
        errno = 0;
        const long number = std::strtol(value, &end, 10);
        // Refuses empty text, trailing characters such as "80x", and numbers too big for long. The
        // range check must come before the cast to unsigned short, where 65536 would turn into 0.
        if (!*value || *end || errno || number < low || number > 65535) {
            std::fprintf(stderr, "natfacilitator: %s takes %ld to 65535, not \"%s\"\n", option.c_str(), low, value);
            return 2;
        }
        (option == "--port" ? port : maxConnections) = static_cast<unsigned short>(number);
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGPIPE, SIG_IGN);  // whoever reads our lines may go away

    RakPeerInterface peer;
    SocketDescriptor socket(port, bind.c_str());
    peer.SetMaximumPacketSize(2048);  // requests are 9 bytes, greetings and connection lists a few hundred
    if (!peer.Startup(maxConnections, 10, &socket, 1)) {
        std::fprintf(stderr, "natfacilitator: cannot listen on %s port %u\n", bind.empty() ? "every address" : bind.c_str(),
                     port);
        return 1;
    }
    peer.SetMaximumIncomingConnections(maxConnections);
    // The port is asked from the peer because with --port 0 the variable still holds 0. Whoever
    // started the program can wait for this line before connecting.
    std::printf("ready %u\n", peer.GetInternalID().port);
    std::fflush(stdout);

    // Receive is polled, with a 5 ms sleep when nothing waits, so a signal is noticed soon after
    // it arrives even on an idle server.
    while (!g_stop) {
        Packet* p = peer.Receive();
        if (!p) {
            RakSleep(5);
            continue;
        }
        // The length is tested before the first byte is read, and Introduce relies on it when it
        // subtracts 1. Other messages are dropped.
        if (p->length >= 1 && p->data[0] == ID_NAT_PUNCHTHROUGH_REQUEST) Introduce(peer, *p);
        // The packet goes back to the peer only after Introduce is done, since its stream is built
        // on the packet's data.
        peer.DeallocatePacket(p);
    }
    peer.Shutdown(100);
    return 0;
}
