// The natfacilitator program's command line: its usage, the options and
// values it refuses before it listens, and a port it cannot take.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/ProgramRun.h"

namespace {

using qel::test::RunProgram;

// Both spellings must end with status 0 and put the whole usage in run.out; a missing piece is
// reported together with the text that was printed.
TEST(NatFacilitatorProgram, HelpPrintsTheUsage) {
    for (const char* flag : {"--help", "-h"}) {
        const auto run = RunProgram({QEL_NATFACILITATOR, flag});
        EXPECT_EQ(run.status, 0) << flag;
        for (const char* text : {"usage: natfacilitator", "--port N", "default 60481", "--bind ADDRESS", "--max N"})
            EXPECT_NE(run.out.find(text), std::string::npos) << text << " in\n" << run.out;
    }
}

// Status 2 stands for a refused command line, unlike the status 1 that the port test below expects
// when listening itself fails.
TEST(NatFacilitatorProgram, ABadOptionOrValueIsRefusedBeforeItListens) {
    // The port cases sit around the 16-bit range: 65536 is the first value too large, -1 lies
    // below it, and "80a" starts with digits but is no number. Port 0 is within range, while --max
    // starts at 1, so 0 is refused there.
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--speed", "3"}, "unknown option --speed"},
        {{"60481"}, "unknown option 60481"},
        {{"--port", "70000"}, "--port takes 0 to 65535"},
        {{"--port", "65536"}, "--port takes 0 to 65535"},
        {{"--port", "-1"}, "--port takes 0 to 65535"},
        {{"--port", "80a"}, "--port takes 0 to 65535"},
        {{"--port", ""}, "--port takes 0 to 65535"},
        {{"--port"}, "--port needs a value"},
        {{"--bind", "127.0.0.1", "--max", "0"}, "--max takes 1 to 65535"},
        {{"--bind"}, "--bind needs a value"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {QEL_NATFACILITATOR};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto run = RunProgram(args);
        EXPECT_EQ(run.status, 2) << c.message;
        EXPECT_NE(run.err.find(std::string("natfacilitator: ") + c.message), std::string::npos)
            << "wanted \"" << c.message << "\" in: " << run.err;
        // The program says "ready" once it listens, so the word must be missing after a refusal.
        EXPECT_EQ(run.out.find("ready"), std::string::npos) << "it never listened: " << run.out;
    }
}

TEST(NatFacilitatorProgram, APortInUseIsNamedWithItsAddress) {
    // A UDP socket of the test's own holds a loopback port.
    const int held = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(held, 0);
    // The zeroed port lets the system pick a free one, which getsockname then reads back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(held, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(::getsockname(held, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string port = std::to_string(ntohs(address.sin_port));

    // The socket must stay open until this run has ended, or the program could take the port.
    const auto run = RunProgram({QEL_NATFACILITATOR, "--port", port, "--bind", "127.0.0.1"});
    ::close(held);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("natfacilitator: cannot listen on 127.0.0.1 port " + port), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find("ready"), std::string::npos) << run.out;
}

}  // namespace
