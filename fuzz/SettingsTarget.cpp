// The settings loader over arbitrary stored bytes, and the cipher's round trips.
// Input: 16 bytes of key, then the stored value.
#include "fuzz/FuzzTarget.h"
#include "settings/SettingsCipher.h"
#include "settings/SettingsRecord.h"
#include "settings/SettingsStorage.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using quillon::SettingsRecord;
using quillon::fuzz::Require;

constexpr std::size_t kRecordSize = sizeof(SettingsRecord);
constexpr std::size_t kStoredSize = 8736;
constexpr std::size_t kValueLimit = kRecordSize + 15; // the longest value that is taken in

bool SameRecord(const SettingsRecord& a, const SettingsRecord& b) {
    return std::memcmp(&a, &b, kRecordSize) == 0;
}

// Reads the record the way its users do: every text within its area, the filters bounded.
void ReadAsUsersDo(const SettingsRecord& record) {
    std::size_t length =
        quillon::GetText(record.host).size() + quillon::GetText(record.userName).size() +
        quillon::GetText(record.password).size() + quillon::GetText(record.saveDirectory).size() +
        quillon::GetText(record.fileSuffix).size();
    const int count = quillon::FiltersInUse(record);
    Require(count >= 0 && count <= quillon::kMaxFilters, "filters in use out of range");
    for (int i = 0; i < count; ++i) {
        const quillon::FilterRule& filter = record.filters[i];
        length += quillon::GetText(filter.fieldName).size() +
                  quillon::GetText(filter.contents).size() + quillon::GetText(filter.target).size();
    }
    Require(length < kRecordSize, "texts longer than the record");
}

void LoadsArbitraryValue(std::string_view stored, const uint8_t* key) {
    const SettingsRecord defaults;
    SettingsRecord record;
    const bool taken = quillon::DecipherStoredSettings(stored, key, record);
    Require(taken == (!stored.empty() && stored.size() <= kValueLimit), "wrong values taken");
    const std::size_t covered = taken ? std::min(stored.size(), kRecordSize) : 0;
    Require(std::memcmp(reinterpret_cast<const char*>(&record) + covered,
                        reinterpret_cast<const char*>(&defaults) + covered,
                        kRecordSize - covered) == 0,
            "bytes the value does not cover were changed");
    ReadAsUsersDo(record);

    // What saving stores of this record loads back as the same record.
    std::vector<uint8_t> buffer(kValueLimit, 0);
    std::memcpy(buffer.data(), &record, kRecordSize);
    Require(quillon::EncipherBuffer(key, buffer.data(), kRecordSize) == kStoredSize,
            "stored length");
    SettingsRecord loaded;
    const std::string_view saved(reinterpret_cast<const char*>(buffer.data()), kStoredSize);
    Require(quillon::DecipherStoredSettings(saved, key, loaded) && SameRecord(loaded, record),
            "a saved record does not load back");
}

// Deciphering what was enciphered gives the bytes back, then the zero padding; nothing behind
// the padded length is touched.
void CipherRoundTrip(std::string_view bytes, const uint8_t* key) {
    const std::size_t length = bytes.size();
    const std::size_t padded = (length + 15) / 16 * 16;
    std::vector<uint8_t> buffer(length + 15 + 1, 0xA5);
    std::memcpy(buffer.data(), bytes.data(), length);
    Require(quillon::EncipherBuffer(key, buffer.data(), length) == padded, "padded length");
    Require(quillon::DecipherBuffer(key, buffer.data(), padded) == padded, "deciphered length");
    Require(std::memcmp(buffer.data(), bytes.data(), length) == 0, "bytes not given back");
    Require(std::all_of(buffer.begin() + static_cast<std::ptrdiff_t>(length),
                        buffer.begin() + static_cast<std::ptrdiff_t>(padded),
                        [](uint8_t b) { return b == 0; }),
            "padding not zero");
    Require(std::all_of(buffer.begin() + static_cast<std::ptrdiff_t>(padded), buffer.end(),
                        [](uint8_t b) { return b == 0xA5; }),
            "bytes behind the padding touched");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    quillon::fuzz::FuzzInput input(data, size);
    uint8_t key[16];
    for (uint8_t& byte : key) {
        byte = input.TakeByte();
    }
    LoadsArbitraryValue(input.Rest(), key);
    CipherRoundTrip(input.Rest(), key);
    return 0;
}
