/*
 * Checks the in-memory settings record: its defaults, how text goes into and comes out of its
 * fixed-size character areas, and how the stored filter count is bounded. The tests use SetText
 * and GetText on whole areas, CopyText with an explicit limit and FiltersInUse for the table. Some
 * look at raw bytes as well as values, because leftovers after a text or in a reserved field do
 * not show in the values.
 */
#include "settings/SettingsRecord.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace quillon {
namespace {

TEST(SettingsRecord, DefaultsAreExactlyTheDocumentedOnes) {
    const SettingsRecord record;
    EXPECT_EQ(record.spare0, 0);
    EXPECT_EQ(record.recordVersion, 0x0001000Au);
    EXPECT_EQ(record.port, 110);
    EXPECT_EQ(record.checkFrequency, 30);
    EXPECT_EQ(record.removeAfterRetrieval, 0);
    EXPECT_EQ(record.spare1, 1);
    EXPECT_EQ(record.filterCount, 0);
    EXPECT_EQ(record.nextFileNumber, 1u);
    EXPECT_EQ(record.lastCheckTime, 0);
    EXPECT_EQ(GetText(record.host), "localhost");
    EXPECT_EQ(GetText(record.userName), "");
    EXPECT_EQ(GetText(record.password), "");
    EXPECT_EQ(GetText(record.saveDirectory), "./");
    EXPECT_EQ(GetText(record.fileSuffix), ".txt");
    EXPECT_EQ(record.responseTimeout, 30);
    EXPECT_EQ(record.connectionTimeout, 45);
    EXPECT_EQ(record.autoCheckEnabled, 1);
    EXPECT_EQ(record.saveIntoDirectory, 1);
}

TEST(SettingsRecord, DefaultsLeaveEveryOtherByteZero) {
    SettingsRecord expected;
    // Wiping the object removes what its constructor set, so the expected bytes come from the
    // assignments below alone. The texts are then copied without a terminator, since the zeros are
    // already there.
    std::memset(static_cast<void*>(&expected), 0, sizeof expected);
    expected.recordVersion = 0x0001000A;
    expected.port = 110;
    expected.checkFrequency = 30;
    expected.spare1 = 1;
    expected.nextFileNumber = 1;
    std::memcpy(expected.host, "localhost", 9);
    std::memcpy(expected.saveDirectory, "./", 2);
    std::memcpy(expected.fileSuffix, ".txt", 4);
    expected.responseTimeout = 30;
    expected.connectionTimeout = 45;
    expected.autoCheckEnabled = 1;
    expected.saveIntoDirectory = 1;
    const SettingsRecord record;
    EXPECT_EQ(std::memcmp(&record, &expected, sizeof record), 0);
}

TEST(SettingsRecord, TextAtItsLimitKeepsTheLastByteZero) {
    SettingsRecord record;
    const std::string sixty(60, 'h');
    SetText(record.host, sixty);
    EXPECT_EQ(GetText(record.host), sixty);
    EXPECT_EQ(record.host[60], '\0');
    EXPECT_EQ(record.userName[0], '\0') << "the next area is untouched";

    // Three characters too many are dropped: 63 go in, 60 come back, and index 60 stays the
    // terminator.
    SetText(record.host, sixty + "xyz");
    EXPECT_EQ(GetText(record.host), sixty);
    EXPECT_EQ(record.host[60], '\0');
}

TEST(SettingsRecord, ShorterTextClearsTheRestOfTheArea) {
    SettingsRecord record;
    SetText(record.password, "longpassword");
    SetText(record.password, "pw");
    EXPECT_EQ(GetText(record.password), "pw");
    for (std::size_t i = 2; i < sizeof record.password; ++i) {
        EXPECT_EQ(record.password[i], '\0') << i;
    }
}

TEST(SettingsRecord, CutNeverSplitsAUtf8Sequence) {
    struct Case {
        std::string text;
        std::size_t limit;
        std::string expected;
    };
    const Case cases[] = {
        {"ab\xC3\xA9", 3, "ab"},         // two-byte sequence cut after its lead byte
        {"ab\xC3\xA9", 4, "ab\xC3\xA9"}, // fits exactly
        {"a\xE2\x82\xAC", 3, "a"},       // three-byte sequence cut in its middle
        {"a\xF0\x9F\x98\x80z", 5, "a\xF0\x9F\x98\x80"},
        {"plain", 3, "pla"},
    };
    for (const Case& c : cases) {
        char area[8];
        // The area starts full of 'x', so a zero in its last byte must have been written by
        // CopyText. In the first case a limit of 3 would keep the lead byte C3 alone, so the cut
        // moves back to 2 and leaves "ab".
        std::memset(area, 'x', sizeof area);
        CopyText(area, sizeof area, c.text, c.limit);
        EXPECT_EQ(std::string(area), c.expected) << c.text;
        EXPECT_EQ(area[sizeof area - 1], '\0');
    }
}

TEST(SettingsRecord, ReadersStopAtTheEndOfAnAreaWithoutItsZero) {
    SettingsRecord record;
    // With no terminator in the area, GetText has to stop by the area's size.
    std::memset(record.fileSuffix, 'z', sizeof record.fileSuffix);
    EXPECT_EQ(GetText(record.fileSuffix), std::string(41, 'z'));
}

TEST(SettingsRecord, FilterReadersNeverGoPastTheTable) {
    SettingsRecord record;
    const int stored[] = {-5, 0, 3, 64, 65, 1000000};
    // Negative counts read as 0 and counts above 64 as 64, so a loop bounded by FiltersInUse stays
    // inside the table.
    const int inUse[] = {0, 0, 3, 64, 64, 64};
    for (int i = 0; i < 6; ++i) {
        record.filterCount = stored[i];
        EXPECT_EQ(FiltersInUse(record), inUse[i]) << stored[i];
    }
}

} // namespace
} // namespace quillon
