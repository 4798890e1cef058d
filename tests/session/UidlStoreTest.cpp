#include "session/UidlStore.h"

#include "platform/RegistryStore.h"
#include "settings/SettingsStorage.h"
#include "tests/support/CaseName.h"
#include "tests/support/SameBytes.h"
#include "tests/support/TempStore.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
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
                    CursorCase{"IdKeepsBytesFrom80Up",
                               "1 ab\x80z\xff\r\n2 \xc3\xa9\r\n.\r\n",
                               {{1, "ab\x80z\xff"}, {2, "\xc3\xa9"}}},
                    CursorCase{
                        "ControlByteEndsTheId", "1 ab\x1f\r\n2 c\r\n.\r\n", {{1, "ab"}, {0, "c"}}},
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

struct ListingOfCase {
    const char* name;
    std::string listing; // read up to its first empty id
    std::unordered_set<std::string> leftOut;
    std::string made;
};

void PrintTo(const ListingOfCase& c, std::ostream* out) {
    *out << c.name;
}

class ListingOfCases : public testing::TestWithParam<ListingOfCase> {};

TEST_P(ListingOfCases, ListsTheEntriesLessTheLeftOutIds) {
    std::vector<UidlEntry> entries;
    UidlCursor cursor(GetParam().listing);
    for (UidlEntry e = cursor.FirstEntry(); !e.id.empty(); e = cursor.NextEntry()) {
        entries.push_back(e);
    }
    EXPECT_EQ(ListingOf(entries, GetParam().leftOut), GetParam().made);
    // Read straight from the text, and compared without being made.
    const std::string& text = GetParam().listing;
    EXPECT_EQ(ListingOf(text, entries.size(), GetParam().leftOut), GetParam().made);
    EXPECT_TRUE(ListingIs(text, entries.size(), GetParam().leftOut, GetParam().made));
    const std::string& made = GetParam().made;
    EXPECT_FALSE(ListingIs(text, entries.size(), GetParam().leftOut, "1 z\r\n" + made));
    EXPECT_FALSE(ListingIs(text, entries.size(), GetParam().leftOut, made.substr(1)));
    EXPECT_FALSE(ListingIs(text, entries.size(), GetParam().leftOut, made + "9 z\r\n"));
}

INSTANTIATE_TEST_SUITE_P(
    Listing, ListingOfCases,
    testing::Values(
        ListingOfCase{"Nothing", "1 a\r\n2 b\r\n.\r\n", {}, "1 a\r\n2 b\r\n.\r\n"},
        ListingOfCase{"First", "1 a\r\n2 b\r\n.\r\n", {"a"}, "2 b\r\n.\r\n"},
        ListingOfCase{"Last", "1 a\r\n2 b\r\n.\r\n", {"b"}, "1 a\r\n.\r\n"},
        ListingOfCase{"All", "1 a\r\n2 b\r\n.\r\n", {"a", "b"}, ".\r\n"},
        ListingOfCase{"NoEntries", ".\r\n", {}, ".\r\n"},
        ListingOfCase{
            "EveryEntryOfARepeatedId", "1 a\r\n2 b\r\n3 a\r\n.\r\n", {"a"}, "2 b\r\n.\r\n"},
        // Only what the reader took as entries: nothing behind the entry that ended the list.
        ListingOfCase{
            "EndsWhereTheReaderStopped", "1 a\r\n2 b \r\n3 c\r\n.\r\n", {"b"}, "1 a\r\n.\r\n"},
        ListingOfCase{"NumbersAndIdsAsRead",
                      "+7   \xc3\xa9t\xe9\r\n-1 x\r\n.\r\n",
                      {},
                      "7 \xc3\xa9t\xe9\r\n-1 x\r\n.\r\n"}),
    CaseName{});

TEST(UidlStoreTest, MissingValueLoadsAsEmpty) {
    TempStore store;
    std::string listing = "left over";
    EXPECT_EQ(LoadUidlStore(store, listing).outcome, StoreReadOutcome::Missing);
    EXPECT_EQ(listing, "");
}

// A store that exists but is no store is never taken for an empty one.
TEST(UidlStoreTest, AnUnreadableStoreLoadsNothingAndNamesTheFile) {
    TempStore store;
    std::filesystem::create_directories(store.dir().File("config/quillon"));
    ASSERT_TRUE(WriteFileBytes(store.registryPath(), "not a store at all, just text\n"));
    std::string listing = "1 kept\r\n.\r\n";
    testing::internal::CaptureStderr();
    const StoreRead read = LoadUidlStore(store, listing);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(read.outcome, StoreReadOutcome::Unusable);
    EXPECT_EQ(read.path, store.registryPath());
    EXPECT_FALSE(read.keyFile);
    EXPECT_EQ(listing, "1 kept\r\n.\r\n");
    EXPECT_NE(errors.find(store.registryPath()), std::string::npos) << errors;
    EXPECT_FALSE(SaveUidlStore(store, "1 other\r\n.\r\n"));
    EXPECT_EQ(ReadFileBytes(store.registryPath()), "not a store at all, just text\n");
}

// The value is stored as binary bytes and read back whole, far beyond any fixed buffer.
TEST(UidlStoreTest, SavedListingLoadsBackWholeAsBinaryValue) {
    TempStore store;
    std::string listing;
    for (int i = 1; listing.size() < 200'000; ++i) {
        listing += std::to_string(i) + " id-" + std::to_string(i * 7919) + "\r\n";
    }
    listing += "\0tail\r\n.\r\n"s;
    ASSERT_TRUE(SaveUidlStore(store, listing));
    std::string loaded;
    EXPECT_EQ(LoadUidlStore(store, loaded).outcome, StoreReadOutcome::Loaded);
    EXPECT_TRUE(SameBytes(loaded, listing));
    RegistryKey key = OpenProgramKey(store);
    const std::optional<RegistryValue> value = key.QueryValue("UIDL00");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->type, kRegBinary);
    EXPECT_TRUE(SameBytes(value->data, listing));

    ASSERT_TRUE(SaveUidlStore(store, ""));
    EXPECT_EQ(LoadUidlStore(store, loaded).outcome, StoreReadOutcome::Loaded);
    EXPECT_EQ(loaded, "");
}

} // namespace
} // namespace quillon::test
