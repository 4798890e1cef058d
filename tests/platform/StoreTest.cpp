#include "platform/Store.h"

#include "tests/platform/ScopedProcessState.h"

#include <gtest/gtest.h>

#include <string>

namespace quillon::test {
namespace {

TEST(Store, FromTheEnvironmentFollowsIt) {
    struct Case {
        const char* registry;
        const char* xdgConfig;
        const char* home;
        std::string expected;
    };
    const Case cases[] = {
        {"/data/my.sqlite3", "/cfg", "/home/u", "/data/my.sqlite3"},
        {nullptr, "/cfg", "/home/u", "/cfg/quillon/registry.sqlite3"},
        {"", "/cfg", "/home/u", "/cfg/quillon/registry.sqlite3"},
        {nullptr, nullptr, "/home/u", "/home/u/.config/quillon/registry.sqlite3"},
        {nullptr, "", "/home/u", "/home/u/.config/quillon/registry.sqlite3"},
        {nullptr, "relative/cfg", "/home/u", "/home/u/.config/quillon/registry.sqlite3"},
    };
    for (const Case& c : cases) {
        EnvOverride env;
        env.Set("QUILLON_REGISTRY", c.registry);
        env.Set("XDG_CONFIG_HOME", c.xdgConfig);
        env.Set("HOME", c.home);
        EXPECT_EQ(Store::FromEnvironment().path(), c.expected)
            << "QUILLON_REGISTRY=" << (c.registry ? c.registry : "(unset)")
            << " XDG_CONFIG_HOME=" << (c.xdgConfig ? c.xdgConfig : "(unset)");
    }
}

TEST(Store, TheKeyFileIsBesideTheStoreUnlessNamed) {
    struct Case {
        const char* keyFile;
        const char* registry;
        std::string expected;
    };
    const Case cases[] = {
        {nullptr, "/data/store/reg.sqlite3", "/data/store/settings.key"},
        {"", "/data/store/reg.sqlite3", "/data/store/settings.key"},
        {"/keys/my.key", "/data/store/reg.sqlite3", "/keys/my.key"},
        {nullptr, nullptr, "/cfg/quillon/settings.key"},
    };
    for (const Case& c : cases) {
        EnvOverride env;
        env.Set("QUILLON_SETTINGS_KEY_FILE", c.keyFile);
        env.Set("QUILLON_REGISTRY", c.registry);
        env.Set("XDG_CONFIG_HOME", "/cfg");
        EXPECT_EQ(Store::FromEnvironment().keyFilePath(), c.expected);
    }
    // A store made from a path alone, as a second store in the same process would be.
    EXPECT_EQ(Store("/p/second/registry.sqlite3").keyFilePath(), "/p/second/settings.key");
    EXPECT_EQ(Store("/registry.sqlite3").keyFilePath(), "/settings.key");
    EXPECT_EQ(Store("/p/registry.sqlite3", "/k/key").keyFilePath(), "/k/key");
}

} // namespace
} // namespace quillon::test
