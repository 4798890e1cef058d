#include "session/UidlStore.h"

#include "platform/RegistryStore.h"
#include "settings/SettingsStorage.h"
#include "tests/support/CaseName.h"
#include "tests/support/SameBytes.h"
#include "tests/support/TempStore.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <utility>
#include <vector>

namespace quillon::test {
namespace {

using namespace std::string_literals;
using Entries = std::vector<std::pair<int32_t, std::string>>;

Entries ReadAll(const std::string& listing) {
    Entries entries;
    UidlCursor cursor(listing);
    for (UidlEntry e = cursor.FirstEntry(); !e.id.empty(); e = cursor.NextEntry()) {
        entries.emplace_back(e.number, std::string(e.id));
    }
    return entries;
}

struct CursorCase {
    const char* name;
    std::string listing;
    Entries entries;
};

void PrintTo(const CursorCase& c, std::ostream* out) {
    *out << c.name;
}

class CursorCases : public testing::TestWithParam<CursorCase> {};

TEST_P(CursorCases, ReadsEntriesUpToTheFirstEmptyId) {
    EXPECT_EQ(ReadAll(GetParam().listing), GetParam().entries);
}

const std::string kLongId(300, 'x');

INSTANTIATE_TEST_SUITE_P(
    Listing, CursorCases,
    testing::Values(CursorCase{"Empty", "", {}}, CursorCase{"EmptyListing", ".\r\n", {}},
                    CursorCase{"TwoEntries", "1 a\r\n2 b\r\n.\r\n", {{1, "a"}, {2, "b"}}},
                    CursorCase{"ManySpaces", "3   x\r\n4    y\r\n.\r\n", {{3, "x"}, {4, "y"}}},
                    CursorCase{"SpaceBeforeLineEndEndsTheList", "1 a \r\n2 b\r\n.\r\n", {{1, "a"}}},
                    CursorCase{"IdEndsAtByteAbove7F", "1 ab\x80z\r\n.\r\n", {{1, "ab"}}},
                    CursorCase{"NulEndsTheList", "1 a\r\n\0 2 b\r\n.\r\n"s, {{1, "a"}}},
                    CursorCase{"LongIdKeptWhole", "1 " + kLongId + "\r\n.\r\n", {{1, kLongId}}},
                    CursorCase{"HugeNumberSaturates", "99999999999 a\r\n.\r\n", {{INT32_MAX, "a"}}},
                    CursorCase{"NoDigits", "x a\r\n.\r\n", {{0, "a"}}}),
    CaseName{});

// The index must answer exactly as a scan of the store from its start would, stopping at the
// first empty id.
TEST(UidlIndexTest, AnswersAsTheScanOfTheStoreDoes) {
    const std::string store = "1 abc\r\n2 ABC\r\n7 " + kLongId +
                              "\r\n3 dup\r\n9 dup\r\n4 last \r\n" + "5 hidden\r\n.\r\n";
    const UidlIndex index(store);
    const std::vector<std::string> probes = {
        "abc",  "ABC",    "ab", "abcd", "Abc", kLongId,          "dup",
        "last", "hidden", "5",  ".",    "",    kLongId.substr(1)};
    for (const std::string& id : probes) {
        SCOPED_TRACE(id);
        bool scanned = false;
        UidlCursor cursor(store);
        for (UidlEntry e = cursor.FirstEntry(); !e.id.empty(); e = cursor.NextEntry()) {
            scanned = scanned || e.id == id;
        }
        EXPECT_EQ(index.Contains(id), scanned);
    }
}

struct WithoutCase {
    const char* name;
    std::string listing;
    std::unordered_set<std::string> ids;
    std::string kept;
};

void PrintTo(const WithoutCase& c, std::ostream* out) {
    *out << c.name;
}

class WithoutCases : public testing::TestWithParam<WithoutCase> {};

TEST_P(WithoutCases, LeavesOutTheLinesOfTheGivenIds) {
    EXPECT_EQ(ListingWithout(GetParam().listing, GetParam().ids), GetParam().kept);
}

INSTANTIATE_TEST_SUITE_P(
    Listing, WithoutCases,
    testing::Values(
        WithoutCase{"Nothing", "1 a\r\n2 b\r\n.\r\n", {}, "1 a\r\n2 b\r\n.\r\n"},
        WithoutCase{"First", "1 a\r\n2 b\r\n.\r\n", {"a"}, "2 b\r\n.\r\n"},
        WithoutCase{"Last", "1 a\r\n2 b\r\n.\r\n", {"b"}, "1 a\r\n.\r\n"},
        WithoutCase{"All", "1 a\r\n2 b\r\n.\r\n", {"a", "b"}, ".\r\n"},
        WithoutCase{"EveryEntryOfARepeatedId", "1 a\r\n2 b\r\n3 a\r\n.\r\n", {"a"}, "2 b\r\n.\r\n"},
        WithoutCase{"UnknownId", "1 a\r\n.\r\n", {"z"}, "1 a\r\n.\r\n"}),
    CaseName{});

TEST(UidlStoreTest, MissingValueLoadsAsEmpty) {
    TempStore store;
    EXPECT_EQ(LoadUidlStore(), "");
}

// The value is stored as binary bytes and read back whole, far beyond any fixed buffer.
TEST(UidlStoreTest, SavedListingLoadsBackWholeAsBinaryValue) {
    TempStore store;
    std::string listing;
    for (int i = 1; listing.size() < 200'000; ++i) {
        listing += std::to_string(i) + " id-" + std::to_string(i * 7919) + "\r\n";
    }
    listing += "\0tail\r\n.\r\n"s;
    SaveUidlStore(listing);
    EXPECT_TRUE(SameBytes(LoadUidlStore(), listing));
    RegistryKey key(settingsRootName, settingsKeyPath);
    const std::optional<RegistryValue> value = key.QueryValue("UIDL00");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->type, kRegBinary);
    EXPECT_TRUE(SameBytes(value->data, listing));

    SaveUidlStore("");
    EXPECT_EQ(LoadUidlStore(), "");
}

} // namespace
} // namespace quillon::test
