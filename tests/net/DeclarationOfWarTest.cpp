// A player's declaration of war travels as one message to the server alone,
// which records the war.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NetTestSupport.h"
#include "net/MessageManager.h"

namespace qel::test {
namespace {

TEST_F(NetFixture, DeclarationOfWarReachesTheServerOnlyOnce) {
    n.worlds[100] = EWorldKind::Player;
    n.worlds[200] = EWorldKind::Server;
    n.relations[{1, 2}] = 2;
    n.relations[{2, 1}] = 2;
    manager->SendDeclarationOfWar(100, 2);
    EXPECT_TRUE(network.calls.empty());  // no peer hears of it
    Drain();
    EXPECT_EQ(n.Take(), (std::vector<std::string>{"DeclareWar 1 2"}));
    Drain();
    EXPECT_TRUE(n.Take().empty());
}

}  // namespace
}  // namespace qel::test
