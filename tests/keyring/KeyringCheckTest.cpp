// Checks whose password is kept in the system keyring, and the moves of the secrets between the
// keyring and the store that keyring:on and keyring:off ask for.
#include "session/QLCommandLineInfo.h"
#include "tests/keyring/KeyringFixture.h"
#include "tests/support/StoreContents.h"

#include <gtest/gtest.h>

namespace quillon::test {
namespace {

using KeyringCheckTest = KeyringFixture;

QLCommandLineInfo KeyringOption(bool on) {
    QLCommandLineInfo info;
    info.optSeen = true;
    info.optKeyring = on;
    return info;
}

TEST_F(KeyringCheckTest, TheCheckLogsInWithThePasswordOfTheKeyring) {
    Put(kPasswordAccount, kPassword);
    NewKeyringDoc();

    ASSERT_TRUE(RunCheckToItsReport());

    EXPECT_EQ(shell.reports.back().outcome, CheckOutcome::Succeeded) << shell.reports.back().cause;
    EXPECT_EQ(GetText(StoredSettings(store).password), "");
    EXPECT_TRUE(LoadPasswordInKeyring(store));
}

// The record's password goes into the keyring before the check reads it, and the store keeps no
// copy of it; the refresh token goes along.
TEST_F(KeyringCheckTest, KeyringOnMovesTheStoredSecretsIntoTheKeyring) {
    NewDoc(server.port());
    doc->StoreSettings();
    ASSERT_TRUE(SaveSecretValue(store, kRefreshTokenValueName, "refresh-1"));

    doc->ApplyCommandLine(KeyringOption(true));
    ASSERT_TRUE(RunCheckToItsReport());

    EXPECT_EQ(shell.reports.back().outcome, CheckOutcome::Succeeded) << shell.reports.back().cause;
    EXPECT_EQ(InKeyring(kPasswordAccount), kPassword);
    EXPECT_EQ(InKeyring(kTokenAccount), "refresh-1");
    EXPECT_EQ(GetText(StoredSettings(store).password), "");
    EXPECT_EQ(StoredToken(), "");
    EXPECT_TRUE(LoadPasswordInKeyring(store));
}

TEST_F(KeyringCheckTest, KeyringOffMovesTheSecretsBackIntoTheStore) {
    Put(kPasswordAccount, kPassword);
    Put(kTokenAccount, "refresh-2");
    NewKeyringDoc();

    doc->ApplyCommandLine(KeyringOption(false));
    ASSERT_TRUE(RunCheckToItsReport());

    EXPECT_EQ(shell.reports.back().outcome, CheckOutcome::Succeeded) << shell.reports.back().cause;
    EXPECT_EQ(GetText(StoredSettings(store).password), kPassword);
    EXPECT_EQ(StoredToken(), "refresh-2");
    EXPECT_FALSE(LoadPasswordInKeyring(store));
    EXPECT_EQ(InKeyring(kPasswordAccount), std::nullopt);
    EXPECT_EQ(InKeyring(kTokenAccount), std::nullopt);
}

// A password given for the run is the run's: the keyring keeps its own.
TEST_F(KeyringCheckTest, APasswordForTheRunLeavesTheKeyringsAsItWas) {
    Put(kPasswordAccount, "the-stored-one");
    NewKeyringDoc();
    QLCommandLineInfo info;
    info.optSeen = true;
    info.optPassword = kPassword;
    doc->ApplyCommandLine(info);

    ASSERT_TRUE(RunCheckToItsReport());

    EXPECT_EQ(shell.reports.back().outcome, CheckOutcome::Succeeded) << shell.reports.back().cause;
    EXPECT_EQ(InKeyring(kPasswordAccount), "the-stored-one");
    EXPECT_EQ(GetText(StoredSettings(store).password), "");
}

TEST_F(KeyringCheckTest, TheRefreshTokenIsKeptWhereTheSettingSays) {
    NewDoc(server.port());
    ASSERT_TRUE(AwaitSecret([&](auto done) {
                    doc->SaveSecret(SecretKind::RefreshToken, "token-in-store", done);
                }).ok);
    EXPECT_EQ(StoredToken(), "token-in-store");
    EXPECT_EQ(
        AwaitSecret([&](auto done) { doc->ReadSecret(SecretKind::RefreshToken, done); }).value,
        "token-in-store");

    NewKeyringDoc();
    ASSERT_TRUE(AwaitSecret([&](auto done) {
                    doc->SaveSecret(SecretKind::RefreshToken, "token-in-keyring", done);
                }).ok);
    EXPECT_EQ(InKeyring(kTokenAccount), "token-in-keyring");
    EXPECT_EQ(StoredToken(), "token-in-store"); // untouched: the keyring holds this one
    EXPECT_EQ(
        AwaitSecret([&](auto done) { doc->ReadSecret(SecretKind::RefreshToken, done); }).value,
        "token-in-keyring");
}

} // namespace
} // namespace quillon::test
