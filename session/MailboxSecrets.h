// The mailbox's secrets, wherever they are kept: the password and the OAuth 2.0 refresh token.
// With the keyring off, the password is the settings record's and the token an enciphered value
// beside it ("OAuth2RefreshToken"); with it on, both are entries of the system keyring, and the
// record and the value hold nothing. Reads and writes are asynchronous because the keyring's
// are: each reports once, through the event loop when the keyring is involved.
#pragma once

#include "platform/Keyring.h"
#include "platform/Store.h"
#include "settings/SettingsRecord.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quillon {

enum class SecretKind {
    Password,     // the login's password
    RefreshToken, // what OAuth 2.0 trades for an access token
};

// What reading or writing a secret came to. A secret that was never kept reads as empty.
struct SecretResult {
    bool ok = true;
    std::string value;   // of a read
    std::string problem; // why it failed: the keyring's words, or the file that cannot be used
};

// Where the secrets are: the record and the value beside it, or the keyring under the accounts
// of the record's user name and host.
struct SecretsPlace {
    bool inKeyring = false;
    const SettingsRecord* record = nullptr; // names the accounts; holds the password when not
                                            // in the keyring
};

class MailboxSecrets {
public:
    using Done = std::function<void(const SecretResult& result)>;

    // `store` and `keyring` outlive this object; no report arrives after it is gone.
    MailboxSecrets(const Store& store, Keyring& keyring);
    ~MailboxSecrets();
    MailboxSecrets(const MailboxSecrets&) = delete;
    MailboxSecrets& operator=(const MailboxSecrets&) = delete;

    // The keyring's account of a secret: "user@host" for the password, and
    // "oauth2-refresh-token:user@host" for the refresh token.
    static std::string AccountOf(SecretKind kind, const SettingsRecord& record);

    void Read(SecretKind kind, const SecretsPlace& place, Done done);
    // Into the record when not in the keyring: the record's password field is set (the caller
    // stores the record), the token's value is stored at once.
    void Write(SecretKind kind, SettingsRecord& record, bool inKeyring, const std::string& value,
               Done done);
    // Moves both secrets from `from` to the record `to` and the place `toKeyring` says: the
    // password given (or, when none is, the one kept at `from`) and the refresh token. Once both
    // are written, `from` is emptied when it is another place (the record's password field and
    // the token's value, or the keyring's entries). The first failure ends the move and is
    // reported; `from` then still holds everything.
    void Move(const SettingsRecord& from, bool fromKeyring, SettingsRecord& to, bool toKeyring,
              std::optional<std::string> password, Done done);

private:
    struct MoveState;
    void ReadFromRecord(SecretKind kind, const SettingsRecord& record, const Done& done);
    void WriteToRecord(SecretKind kind, SettingsRecord& record, const std::string& value,
                       const Done& done);
    void MoveReadPassword(const std::shared_ptr<MoveState>& move);
    void MoveReadToken(const std::shared_ptr<MoveState>& move);
    void MoveWrite(const std::shared_ptr<MoveState>& move);
    void MoveEmptySource(const std::shared_ptr<MoveState>& move);
    void RemoveFromKeyring(SecretKind kind, const SettingsRecord& record, Done done);

    const Store& m_store;
    Keyring& m_keyring;
    // Shared with the reports under way: cleared when this object goes, so they do nothing.
    std::shared_ptr<MailboxSecrets*> m_self;
};

} // namespace quillon
