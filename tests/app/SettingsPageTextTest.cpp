#include "app/settings/PageText.h"
#include "settings/DirectoryText.h"

#include <gtest/gtest.h>

#include <limits>

namespace quillon {
namespace {

TEST(SettingsPageText, ReadsNumbersAsThePagesDo) {
    struct Case {
        const char* text;
        int32_t expected;
    };
    const Case cases[] = {
        {"", 0},
        {"abc", 0},
        {"30", 30},
        {"  \t42", 42},
        {"+7", 7},
        {"-3", -3},
        {"12abc", 12},
        {"1 2", 1},
        {"- 5", 0},
        {"0120", 120},
        {"99999999999", std::numeric_limits<int32_t>::max()},
        {"-99999999999", std::numeric_limits<int32_t>::min()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReadNumber(QString::fromUtf8(c.text)), c.expected) << c.text;
    }
}

TEST(SettingsPageText, ShowsNumbersAsUnsignedDecimals) {
    EXPECT_EQ(FormatUnsigned(30), "30");
    EXPECT_EQ(FormatUnsigned(-1), "4294967295");
}

TEST(SettingsPageText, EnsureTrailingBackslashAppendsTheSeparatorOnce) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"", "/"}, {"/", "/"}, {"mail", "mail/"}, {"/var/mail/", "/var/mail/"}, {"  ", "  /"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EnsureTrailingBackslash(c.text), c.expected) << c.text;
    }
}

} // namespace
} // namespace quillon
