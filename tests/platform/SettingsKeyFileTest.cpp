#include "platform/SettingsKeyFile.h"

#include "platform/PosixFile.h"
#include "tests/platform/ScopedProcessState.h"
#include "tests/support/TempStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace quillon::test {
namespace {

SettingsKey KeyOf(std::initializer_list<uint8_t> bytes) {
    SettingsKey key{};
    std::copy(bytes.begin(), bytes.end(), key.begin());
    return key;
}

// Puts a file (or, for nullopt, a folder) where the key file belongs.
void PlaceKeyFile(const TempStore& store, const std::optional<std::string>& contents) {
    std::filesystem::create_directories(FolderOfPath(store.keyPath()));
    if (contents) {
        ASSERT_TRUE(WriteFileBytes(store.keyPath(), *contents));
    } else {
        ASSERT_TRUE(std::filesystem::create_directory(store.keyPath()));
    }
}

TEST(SettingsKey, MissingFileIsCreatedOnceWithRandomDigits) {
    const UmaskOverride permissive(0);
    TempStore store;
    const std::optional<SettingsKey> created = LoadOrCreateSettingsKey(store.keyPath());
    ASSERT_TRUE(created.has_value());

    const std::string text = ReadFileBytes(store.keyPath());
    ASSERT_EQ(text.size(), 33u) << text;
    EXPECT_EQ(text.find_first_not_of("0123456789abcdef"), 32u) << text;
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(ModeOf(store.keyPath()), 0600u);
    EXPECT_EQ(ModeOf(FolderOfPath(store.keyPath())), 0700u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(FolderOfPath(store.keyPath())), {}),
              1)
        << "no temporary file is left behind";

    EXPECT_EQ(LoadOrCreateSettingsKey(store.keyPath()), created)
        << "the next load reads the same key";
    EXPECT_EQ(ReadFileBytes(store.keyPath()), text);

    TempStore otherInstallation;
    EXPECT_NE(LoadOrCreateSettingsKey(otherInstallation.keyPath()), created)
        << "each installation has a key of its own";
}

TEST(SettingsKey, ReadsDigitsInEitherCase) {
    const SettingsKey expected = KeyOf({0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99,
                                        0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff});
    for (const char* text :
         {"00112233445566778899aabbccddeeff", "00112233445566778899AABBCCDDEEFF\n",
          "00112233445566778899aAbBcCdDeEfF"}) {
        TempStore store;
        PlaceKeyFile(store, std::string(text));
        EXPECT_EQ(LoadOrCreateSettingsKey(store.keyPath()), expected) << text;
        EXPECT_EQ(ReadFileBytes(store.keyPath()), text);
    }
}

TEST(SettingsKey, MalformedFileIsKeptAndReportedOnce) {
    const std::string digits = "0123456789abcdef0123456789abcdef";
    const std::optional<std::string> cases[] = {
        "",
        "\n",
        digits.substr(1),
        digits + "0",
        digits.substr(1) + "g",
        digits + "\r\n",
        digits + "\n\n",
        " " + digits,
        digits + digits,
        std::string("0123456789abcdef\0"
                    "123456789abcdef",
                    32),
        std::nullopt, // a folder
    };
    for (const std::optional<std::string>& contents : cases) {
        SCOPED_TRACE(contents ? "contents \"" + *contents + "\"" : "a folder");
        TempStore store;
        PlaceKeyFile(store, contents);

        testing::internal::CaptureStderr();
        const std::optional<SettingsKey> first = LoadOrCreateSettingsKey(store.keyPath());
        const std::optional<SettingsKey> second = LoadOrCreateSettingsKey(store.keyPath());
        const std::string errors = testing::internal::GetCapturedStderr();

        EXPECT_FALSE(first.has_value());
        EXPECT_FALSE(second.has_value());
        if (contents) {
            EXPECT_EQ(ReadFileBytes(store.keyPath()), *contents);
        } else {
            EXPECT_TRUE(std::filesystem::is_empty(store.keyPath()));
        }
        EXPECT_NE(errors.find(store.keyPath()), std::string::npos) << errors;
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
        EXPECT_EQ(errors.back(), '\n');
    }
}

TEST(SettingsKey, CopiesStartingTogetherAllUseOneKey) {
    TempStore store;
    constexpr int kCopies = 8;
    int startGate[2];
    ASSERT_EQ(pipe(startGate), 0);
    std::vector<pid_t> children;
    std::vector<int> results;
    for (int i = 0; i < kCopies; ++i) {
        int result[2];
        ASSERT_EQ(pipe(result), 0);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(startGate[1]);
            char ignored;
            (void)!read(startGate[0], &ignored, 1); // returns once the parent closes the gate
            const std::optional<SettingsKey> key = LoadOrCreateSettingsKey(store.keyPath());
            if (key) {
                (void)!write(result[1], key->data(), key->size());
            }
            _exit(0);
        }
        close(result[1]);
        children.push_back(pid);
        results.push_back(result[0]);
    }
    close(startGate[0]);
    close(startGate[1]);

    std::vector<SettingsKey> keys;
    for (size_t i = 0; i < children.size(); ++i) {
        SettingsKey key{};
        const ssize_t got = read(results[i], key.data(), key.size());
        close(results[i]);
        int status = 0;
        waitpid(children[i], &status, 0);
        EXPECT_EQ(got, static_cast<ssize_t>(key.size())) << "copy " << i << " got no key";
        keys.push_back(key);
    }
    const std::optional<SettingsKey> onDisk = LoadOrCreateSettingsKey(store.keyPath());
    ASSERT_TRUE(onDisk.has_value());
    for (const SettingsKey& key : keys) {
        EXPECT_EQ(key, *onDisk);
    }
}

} // namespace
} // namespace quillon::test
