// The system keyring as the program reaches it: QtKeychain talking to a real Secret Service.
#include "platform/Keyring.h"

#include "tests/support/EventPump.h"
#include "tests/support/SecretService.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quillon::test {
namespace {

class SystemKeyringTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(SecretService::Get().problem(), ""); }

    // Runs one call to its reply.
    template <class Call> KeyringReply Await(Call call) {
        std::optional<KeyringReply> reply;
        call([&reply](const KeyringReply& r) { reply = r; });
        EXPECT_TRUE(PumpUntil([&reply] { return reply.has_value(); }, 10000));
        return reply.value_or(KeyringReply{});
    }

    SystemKeyring keyring;
};

TEST_F(SystemKeyringTest, WritesReadsAndRemovesASecretOfAnyBytes) {
    const std::string account = "carol@pop.example.org";
    const std::string secret("s3cr\xc3\xa9t \x01\x7f", 10);

    EXPECT_EQ(Await([&](auto done) { keyring.Write(account, secret, done); }).status,
              KeyringReply::Status::Done);
    const KeyringReply read = Await([&](auto done) { keyring.Read(account, done); });
    EXPECT_EQ(read.status, KeyringReply::Status::Done);
    EXPECT_EQ(read.secret, secret);

    EXPECT_EQ(Await([&](auto done) { keyring.Remove(account, done); }).status,
              KeyringReply::Status::Done);
    EXPECT_EQ(Await([&](auto done) { keyring.Read(account, done); }).status,
              KeyringReply::Status::NotFound);
}

// One entry per account: another user of the same host has a password of their own.
TEST_F(SystemKeyringTest, AccountsAreKeptApart) {
    Await([&](auto done) { keyring.Write("carol@host", "one", done); });
    Await([&](auto done) { keyring.Write("dave@host", "two", done); });
    EXPECT_EQ(Await([&](auto done) { keyring.Read("carol@host", done); }).secret, "one");
    EXPECT_EQ(Await([&](auto done) { keyring.Read("dave@host", done); }).secret, "two");
}

} // namespace
} // namespace quillon::test
