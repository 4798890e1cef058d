/*
 * Checks how a command id is looked up along an ordered route of tables: RouteCommand runs the
 * first handler found and stops, while IsCommandEnabled follows a state handler's answer or,
 * without one, whether a command handler exists.
 */
#include "app/CommandRouter.h"

#include <gtest/gtest.h>

#include <string>

namespace quillon::test {
namespace {

constexpr int kCommand = 100;

TEST(CommandRouterTest, FirstTableWithAHandlerHandlesTheCommand) {
    std::string calls;
    CommandTable view, frame, app;
    frame.OnCommand(kCommand, [&] { calls += "frame"; });
    app.OnCommand(kCommand, [&] { calls += "app"; });
    // The empty view table and the null entry must both be passed over before frame is reached.
    const CommandTable* route[] = {&view, nullptr, &frame, &app};

    EXPECT_TRUE(RouteCommand(route, kCommand));
    EXPECT_EQ(calls, "frame");
    EXPECT_FALSE(RouteCommand(route, kCommand + 1));
    EXPECT_EQ(calls, "frame");
}

TEST(CommandRouterTest, StateHandlerDecidesEvenWhereNoTableHandlesTheCommand) {
    bool idle = true;
    CommandTable lowerView, upperView, frame;
    lowerView.OnCommand(kCommand, [] {});
    frame.OnUpdateCommand(kCommand, [&] { return idle; });
    const CommandTable* lowerRoute[] = {&lowerView, &frame};
    const CommandTable* upperRoute[] = {&upperView, &frame};

    EXPECT_TRUE(IsCommandEnabled(lowerRoute, kCommand));
    EXPECT_TRUE(IsCommandEnabled(upperRoute, kCommand)); // looks enabled, does nothing
    EXPECT_FALSE(RouteCommand(upperRoute, kCommand));
    idle = false;
    // With idle false the state handler in frame outweighs the command handler that lowerView has
    // earlier on the route.
    EXPECT_FALSE(IsCommandEnabled(lowerRoute, kCommand));
}

TEST(CommandRouterTest, WithoutStateHandlerACommandIsEnabledOnlyWhenHandled) {
    CommandTable view, app;
    app.OnCommand(kCommand, [] {});
    const CommandTable* route[] = {&view, &app};

    EXPECT_TRUE(IsCommandEnabled(route, kCommand));
    EXPECT_FALSE(IsCommandEnabled(route, kCommand + 1));
}

} // namespace
} // namespace quillon::test
