#include "settings/SettingsStorage.h"

#include "platform/RegistryStore.h"
#include "platform/SettingsKeyFile.h"
#include "settings/SettingsCipher.h"
#include "tests/support/TempStore.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace quillon::test {
namespace {

constexpr size_t kRecordSize = sizeof(SettingsRecord);
constexpr size_t kStoredSize = 8736;
constexpr const char* kPassword = "pass-phrase-42";

// A record in which every field, reserved bytes included, differs from the defaults.
SettingsRecord MarkedRecord() {
    SettingsRecord record;
    record.spare0 = 0x5A5A0001;
    record.recordVersion = 0xC0FFEE02;
    record.port = 995;
    record.checkFrequency = 7;
    record.removeAfterRetrieval = 1;
    record.spare1 = -3;
    record.filterCount = 2;
    record.nextFileNumber = 0xFFFFFFFF;
    record.lastCheckTime = 1'700'000'123;
    SetText(record.host, "mail.example.test");
    SetText(record.userName, "someone");
    SetText(record.password, kPassword);
    SetText(record.saveDirectory, "/var/mail/in/");
    record.saveDirectory[200] = 'Z'; // a byte past the terminator is kept too
    SetText(record.fileSuffix, ".eml");
    record.padding[0] = 0xA1;
    record.padding[1] = 0xB2;
    record.padding[2] = 0xC3;
    SetText(record.filters[0].fieldName, "Subject");
    SetText(record.filters[0].contents, "offer");
    record.filters[0].action = static_cast<int32_t>(FilterAction::DeleteFromMailbox);
    record.filters[0].spare = 0x7E7E7E7E;
    record.filters[63].spare = 0x13579BDF;
    record.responseTimeout = 11;
    record.connectionTimeout = 12;
    record.autoCheckEnabled = 0;
    record.saveIntoDirectory = 0;
    for (size_t i = 0; i < sizeof record.spareTail; ++i) {
        record.spareTail[i] = static_cast<uint8_t>(0xE0 + i);
    }
    return record;
}

std::string BytesOf(const SettingsRecord& record) {
    return std::string(reinterpret_cast<const char*>(&record), kRecordSize);
}

// The offset of the first byte in [from, to) where the records differ, or -1 when none does.
long FirstDifference(const SettingsRecord& a, const SettingsRecord& b, size_t from = 0,
                     size_t to = kRecordSize) {
    const std::string left = BytesOf(a);
    const std::string right = BytesOf(b);
    for (size_t i = from; i < to; ++i) {
        if (left[i] != right[i]) {
            return static_cast<long>(i);
        }
    }
    return -1;
}

std::optional<RegistryValue> StoredSettings(const Store& store) {
    return OpenProgramKey(store).QueryValue("Settings00");
}

void StoreSettingsValue(const Store& store, const std::string& bytes) {
    RegistryKey key = OpenProgramKey(store);
    ASSERT_TRUE(key.SetValue("Settings00", kRegBinary, bytes));
}

// The value that saving the marked record writes.
std::string SavedMarkedValue(const Store& store) {
    SaveSettings(store, MarkedRecord());
    const std::optional<RegistryValue> value = StoredSettings(store);
    return value ? value->data : std::string();
}

class SettingsStorage : public testing::Test {
protected:
    TempStore m_store;
};

TEST_F(SettingsStorage, SaveThenLoadGivesBackEveryByte) {
    SaveSettings(m_store, MarkedRecord());
    SettingsRecord loaded;
    LoadSettings(m_store, loaded);
    EXPECT_EQ(FirstDifference(loaded, MarkedRecord()), -1);
}

TEST_F(SettingsStorage, StoredValueIsTheEncipheredRecordAndOneZeroBlock) {
    SaveSettings(m_store, MarkedRecord());
    const std::optional<RegistryValue> value = StoredSettings(m_store);
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->type, kRegBinary);
    ASSERT_EQ(value->data.size(), kStoredSize);
    EXPECT_NE(value->data.substr(0, kRecordSize), BytesOf(MarkedRecord()));
    EXPECT_EQ(value->data.find(kPassword), std::string::npos) << "the password is not in clear";

    const std::optional<SettingsKey> key = LoadOrCreateSettingsKey(m_store.keyPath());
    ASSERT_TRUE(key.has_value());
    std::vector<uint8_t> buffer(value->data.begin(), value->data.end());
    buffer.resize(kStoredSize + 15);
    ASSERT_EQ(DecipherBuffer(key->data(), buffer.data(), kStoredSize), kStoredSize);
    const std::string plain(buffer.begin(), buffer.begin() + kStoredSize);
    EXPECT_EQ(plain.substr(0, kRecordSize), BytesOf(MarkedRecord()));
    EXPECT_EQ(plain.substr(kRecordSize), std::string(8, '\0'));
}

TEST_F(SettingsStorage, MissingValueLeavesTheRecordAsItWas) {
    SettingsRecord defaults;
    LoadSettings(m_store, defaults);
    EXPECT_EQ(FirstDifference(defaults, SettingsRecord()), -1);

    SettingsRecord marked = MarkedRecord();
    LoadSettings(m_store, marked);
    EXPECT_EQ(FirstDifference(marked, MarkedRecord()), -1);
}

TEST_F(SettingsStorage, ValueLongerThanTheBufferCountsAsMissing) {
    const std::string saved = SavedMarkedValue(m_store);
    ASSERT_EQ(saved.size(), kStoredSize);
    struct Case {
        size_t length;
        bool loads;
    };
    for (const Case c :
         {Case{8743, true}, Case{8744, false}, Case{8752, false}, Case{100'000, false}}) {
        SCOPED_TRACE("length " + std::to_string(c.length));
        StoreSettingsValue(m_store, saved + std::string(c.length - saved.size(), '\x77'));
        SettingsRecord loaded;
        LoadSettings(m_store, loaded);
        EXPECT_EQ(FirstDifference(loaded, c.loads ? MarkedRecord() : SettingsRecord()), -1);
    }
}

TEST_F(SettingsStorage, ShortValueReplacesOnlyTheBytesItCovers) {
    const std::string saved = SavedMarkedValue(m_store);
    ASSERT_EQ(saved.size(), kStoredSize);
    for (const size_t length : {size_t{32}, size_t{20}, size_t{1}, size_t{8728}}) {
        SCOPED_TRACE("length " + std::to_string(length));
        StoreSettingsValue(m_store, saved.substr(0, length));
        SettingsRecord loaded;
        LoadSettings(m_store, loaded);
        // Whole 8-byte blocks decipher to the saved bytes; a cut block deciphers to noise.
        EXPECT_EQ(FirstDifference(loaded, MarkedRecord(), 0, length / 8 * 8), -1);
        EXPECT_EQ(FirstDifference(loaded, SettingsRecord(), length), -1);
    }
}

// A fresh installation and a store that exists but is no store differ: only the first may be
// given defaults that are later stored.
TEST_F(SettingsStorage, LoadTellsAMissingRecordFromAnUnreadableStore) {
    SettingsRecord loaded;
    EXPECT_EQ(LoadSettings(m_store, loaded).outcome, StoreReadOutcome::Missing);
    SaveSettings(m_store, MarkedRecord());
    EXPECT_EQ(LoadSettings(m_store, loaded).outcome, StoreReadOutcome::Loaded);

    ASSERT_TRUE(WriteFileBytes(m_store.registryPath(), std::string(600, 'Q')));
    testing::internal::CaptureStderr();
    SettingsRecord untouched;
    const StoreRead read = LoadSettings(m_store, untouched);
    LoadSettings(m_store, untouched);
    const std::string errors = testing::internal::GetCapturedStderr();

    EXPECT_EQ(read.outcome, StoreReadOutcome::Unusable);
    EXPECT_FALSE(read.keyFile);
    EXPECT_EQ(read.path, m_store.registryPath());
    EXPECT_EQ(read.problem, "not a store");
    EXPECT_EQ(FirstDifference(untouched, SettingsRecord()), -1);
    EXPECT_EQ(errors, "quillon: settings store \"" + m_store.registryPath() +
                          "\" cannot be read (not a store); settings and retrieved ids are "
                          "neither loaded nor saved\n")
        << "one line, once";
}

TEST_F(SettingsStorage, UnusableKeyFileMakesLoadAndSaveDoNothing) {
    SaveSettings(m_store, MarkedRecord());
    const std::optional<RegistryValue> before = StoredSettings(m_store);
    ASSERT_TRUE(before.has_value());
    ASSERT_TRUE(WriteFileBytes(m_store.keyPath(), "not a key\n"));

    testing::internal::CaptureStderr();
    SettingsRecord loaded;
    const StoreRead read = LoadSettings(m_store, loaded);
    SettingsRecord changed = MarkedRecord();
    changed.port = 1;
    SaveSettings(m_store, changed);
    const std::string errors = testing::internal::GetCapturedStderr();

    EXPECT_EQ(FirstDifference(loaded, SettingsRecord()), -1);
    EXPECT_EQ(read.outcome, StoreReadOutcome::Unusable);
    EXPECT_TRUE(read.keyFile);
    EXPECT_EQ(read.path, m_store.keyPath());
    const std::optional<RegistryValue> after = StoredSettings(m_store);
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->data, before->data);
    EXPECT_EQ(ReadFileBytes(m_store.keyPath()), "not a key\n");
    EXPECT_NE(errors.find(m_store.keyPath()), std::string::npos) << errors;
}

} // namespace
} // namespace quillon::test
