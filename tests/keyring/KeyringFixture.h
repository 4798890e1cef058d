// A check fixture whose document keeps its secrets in a real Secret Service, with helpers that
// look into that keyring and the store as another program would.
#pragma once

#include "platform/Keyring.h"
#include "session/MailboxSecrets.h"
#include "settings/SecretValue.h"
#include "tests/support/CheckFixture.h"
#include "tests/support/ScriptedPop3Server.h"
#include "tests/support/SecretService.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quillon::test {

// The keyring's accounts of the documents of CheckFixture.
inline const std::string kPasswordAccount = std::string(kUser) + "@" + kLoopback;
inline const std::string kTokenAccount = "oauth2-refresh-token:" + kPasswordAccount;

class KeyringFixture : public CheckFixture {
protected:
    void SetUp() override {
        ASSERT_EQ(SecretService::Get().problem(), "");
        // Each test starts with an empty keyring for its accounts.
        Remove(kPasswordAccount);
        Remove(kTokenAccount);
        server.ServeMailbox(Pop3Mailbox({Message("uid-1", "one")}, kPassword));
    }

    // The reply to one call of a keyring of its own, as another program would see it.
    template <class Call> KeyringReply Await(Call call) {
        std::optional<KeyringReply> reply;
        call([&reply](const KeyringReply& r) { reply = r; });
        EXPECT_TRUE(PumpUntil([&reply] { return reply.has_value(); }, 10000));
        return reply.value_or(KeyringReply{});
    }
    // What the keyring holds under `account`; none when nothing.
    std::optional<std::string> InKeyring(const std::string& account) {
        const KeyringReply reply = Await([&](auto done) { keyring.Read(account, done); });
        EXPECT_NE(reply.status, KeyringReply::Status::Unreachable) << reply.problem;
        return reply.status == KeyringReply::Status::Done ? std::optional(reply.secret)
                                                          : std::nullopt;
    }
    void Put(const std::string& account, const std::string& secret) {
        EXPECT_EQ(Await([&](auto done) { keyring.Write(account, secret, done); }).status,
                  KeyringReply::Status::Done);
    }
    void Remove(const std::string& account) {
        Await([&](auto done) { keyring.Remove(account, done); });
    }

    // A document whose secrets are in the keyring: the record holds no password.
    QLDoc& NewKeyringDoc() {
        SavePasswordInKeyring(store, true);
        NewDoc(server.port());
        SetText(doc->Settings().password, "", kPasswordLimit);
        return *doc;
    }

    // Waits for the report of the check started by hand.
    bool RunCheckToItsReport() {
        const std::size_t before = shell.reports.size();
        doc->StartCheck();
        return PumpUntil([&] {
            return shell.reports.size() > before && doc->connectionState() == ConnectionState::Idle;
        });
    }

    std::string StoredToken() {
        std::string token;
        LoadSecretValue(store, kRefreshTokenValueName, token);
        return token;
    }

    SecretResult AwaitSecret(const std::function<void(MailboxSecrets::Done)>& call) {
        std::optional<SecretResult> result;
        call([&result](const SecretResult& r) { result = r; });
        EXPECT_TRUE(PumpUntil([&result] { return result.has_value(); }, 10000));
        return result.value_or(SecretResult{false, {}, "no answer"});
    }

    SystemKeyring keyring;
    ScriptedPop3Server server;
};

} // namespace quillon::test
