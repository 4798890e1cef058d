#include "platform/Store.h"

#include "tests/platform/ScopedProcessState.h"

#include <gtest/gtest.h>

#include <optional>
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

// A profile's store is in a folder of its own under the configuration folder, its key beside it,
// whatever names the installation's store.
TEST(Store, AProfileHasAFolderOfItsOwn) {
    EnvOverride env;
    env.Set("QUILLON_REGISTRY", "/data/my.sqlite3");
    env.Set("QUILLON_SETTINGS_KEY_FILE", "/keys/my.key");
    env.Set("XDG_CONFIG_HOME", "/cfg");
    const std::optional<Store> work = Store::ForProfile("work");
    ASSERT_TRUE(work);
    EXPECT_EQ(work->path(), "/cfg/quillon/profiles/work/registry.sqlite3");
    EXPECT_EQ(work->keyFilePath(), "/cfg/quillon/profiles/work/settings.key");
    env.Set("XDG_CONFIG_HOME", nullptr);
    env.Set("HOME", "/home/u");
    EXPECT_EQ(Store::ForProfile("Home-2.old_1")->path(),
              "/home/u/.config/quillon/profiles/Home-2.old_1/registry.sqlite3");
}

// Nothing but a plain name may become the profile's folder: never a path, "..", a hidden name or
// another folder of the configuration.
TEST(Store, AProfileNameIsNeverAPath) {
    for (const char* name : {"", ".", "..", ".work", "../work", "a/b", "/etc", "work/", "a b",
                             "w\u00f6rk", "work\n", "tab\there", "*"}) {
        EXPECT_FALSE(IsProfileName(name)) << name;
        EXPECT_FALSE(Store::ForProfile(name)) << name;
    }
    for (const char* name : {"work", "a.b", "a..b", "2024", "x-", "_", "A_Z-0.9"}) {
        EXPECT_TRUE(IsProfileName(name)) << name;
    }
}

TEST(Store, TheVariablesThatNameTheStoreAreFound) {
    EnvOverride env;
    env.Set("QUILLON_REGISTRY", nullptr);
    env.Set("QUILLON_SETTINGS_KEY_FILE", "");
    EXPECT_EQ(Store::VariableNamingStore(), nullptr);
    env.Set("QUILLON_SETTINGS_KEY_FILE", "/keys/my.key");
    EXPECT_STREQ(Store::VariableNamingStore(), "QUILLON_SETTINGS_KEY_FILE");
    env.Set("QUILLON_REGISTRY", "/data/my.sqlite3");
    EXPECT_STREQ(Store::VariableNamingStore(), "QUILLON_REGISTRY");
}

} // namespace
} // namespace quillon::test
