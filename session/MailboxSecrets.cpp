#include "session/MailboxSecrets.h"

#include "settings/SecretValue.h"

#include <utility>

namespace quillon {

// One move under way: what it has gathered so far, and whom it reports to.
struct MailboxSecrets::MoveState {
    SettingsRecord from;
    bool fromKeyring = false;
    SettingsRecord& to;
    bool toKeyring = false;
    std::optional<std::string> password;
    std::string token;
    Done done;

    bool SamePlace() const {
        return fromKeyring == toKeyring &&
               (!toKeyring || MailboxSecrets::AccountOf(SecretKind::Password, from) ==
                                  MailboxSecrets::AccountOf(SecretKind::Password, to));
    }
};

namespace {

constexpr const char* kTokenAccountPrefix = "oauth2-refresh-token:";

SecretResult Failed(std::string problem) {
    return {false, std::string(), std::move(problem)};
}

SecretResult FromReply(const KeyringReply& reply) {
    if (reply.status == KeyringReply::Status::Unreachable) {
        return Failed(reply.problem);
    }
    return {true, reply.secret, std::string()};
}

} // namespace

MailboxSecrets::MailboxSecrets(const Store& store, Keyring& keyring)
    : m_store(store), m_keyring(keyring), m_self(std::make_shared<MailboxSecrets*>(this)) {}

MailboxSecrets::~MailboxSecrets() {
    *m_self = nullptr;
}

std::string MailboxSecrets::AccountOf(SecretKind kind, const SettingsRecord& record) {
    const std::string account =
        std::string(GetText(record.userName)) + "@" + std::string(GetText(record.host));
    return kind == SecretKind::Password ? account : kTokenAccountPrefix + account;
}

void MailboxSecrets::Read(SecretKind kind, const SecretsPlace& place, Done done) {
    if (!place.inKeyring) {
        ReadFromRecord(kind, *place.record, done);
        return;
    }
    std::weak_ptr<MailboxSecrets*> self = m_self;
    m_keyring.Read(AccountOf(kind, *place.record),
                   [self, done = std::move(done)](const KeyringReply& reply) {
                       if (const auto alive = self.lock(); alive && *alive) {
                           done(FromReply(reply));
                       }
                   });
}

void MailboxSecrets::ReadFromRecord(SecretKind kind, const SettingsRecord& record,
                                    const Done& done) {
    if (kind == SecretKind::Password) {
        done({true, std::string(GetText(record.password)), std::string()});
        return;
    }
    std::string token;
    const StoreRead read = LoadSecretValue(m_store, kRefreshTokenValueName, token);
    if (read.outcome == StoreReadOutcome::Unusable) {
        done(Failed(read.path + ": " + read.problem));
        return;
    }
    done({true, std::move(token), std::string()});
}

void MailboxSecrets::Write(SecretKind kind, SettingsRecord& record, bool inKeyring,
                           const std::string& value, Done done) {
    if (!inKeyring) {
        WriteToRecord(kind, record, value, done);
        return;
    }
    std::weak_ptr<MailboxSecrets*> self = m_self;
    m_keyring.Write(AccountOf(kind, record), value,
                    [self, done = std::move(done)](const KeyringReply& reply) {
                        if (const auto alive = self.lock(); alive && *alive) {
                            done(FromReply(reply));
                        }
                    });
}

void MailboxSecrets::WriteToRecord(SecretKind kind, SettingsRecord& record,
                                   const std::string& value, const Done& done) {
    if (kind == SecretKind::Password) {
        SetText(record.password, value, kPasswordLimit);
        done({});
        return;
    }
    if (!SaveSecretValue(m_store, kRefreshTokenValueName, value)) {
        done(Failed("the settings store " + m_store.path() + " cannot be written"));
        return;
    }
    done({});
}

void MailboxSecrets::RemoveFromKeyring(SecretKind kind, const SettingsRecord& record, Done done) {
    std::weak_ptr<MailboxSecrets*> self = m_self;
    m_keyring.Remove(AccountOf(kind, record),
                     [self, done = std::move(done)](const KeyringReply& reply) {
                         if (const auto alive = self.lock(); alive && *alive) {
                             done(FromReply(reply)); // nothing to remove is no failure
                         }
                     });
}

void MailboxSecrets::Move(const SettingsRecord& from, bool fromKeyring, SettingsRecord& to,
                          bool toKeyring, std::optional<std::string> password, Done done) {
    auto move = std::make_shared<MoveState>(MoveState{
        from, fromKeyring, to, toKeyring, std::move(password), std::string(), std::move(done)});
    MoveReadPassword(move);
}

void MailboxSecrets::MoveReadPassword(const std::shared_ptr<MoveState>& move) {
    if (move->password) {
        MoveReadToken(move);
        return;
    }
    Read(SecretKind::Password, {move->fromKeyring, &move->from},
         [this, move](const SecretResult& read) {
             if (!read.ok) {
                 return move->done(read);
             }
             move->password = read.value;
             MoveReadToken(move);
         });
}

void MailboxSecrets::MoveReadToken(const std::shared_ptr<MoveState>& move) {
    Read(SecretKind::RefreshToken, {move->fromKeyring, &move->from},
         [this, move](const SecretResult& read) {
             if (!read.ok) {
                 return move->done(read);
             }
             move->token = read.value;
             MoveWrite(move);
         });
}

// The token is written before the password: the record's password field is set last, so a
// failure leaves the record as it was. No token makes no entry.
void MailboxSecrets::MoveWrite(const std::shared_ptr<MoveState>& move) {
    const auto writePassword = [this, move](const SecretResult& wrote) {
        if (!wrote.ok) {
            return move->done(wrote);
        }
        Write(SecretKind::Password, move->to, move->toKeyring, *move->password,
              [this, move](const SecretResult& second) {
                  if (!second.ok) {
                      return move->done(second);
                  }
                  MoveEmptySource(move);
              });
    };
    if (move->token.empty()) {
        writePassword({});
        return;
    }
    Write(SecretKind::RefreshToken, move->to, move->toKeyring, move->token, writePassword);
}

void MailboxSecrets::MoveEmptySource(const std::shared_ptr<MoveState>& move) {
    if (move->SamePlace()) {
        return move->done({});
    }
    if (!move->fromKeyring) {
        SetText(move->to.password, "", kPasswordLimit);
        const bool emptied = SaveSecretValue(m_store, kRefreshTokenValueName, "");
        return move->done(
            emptied ? SecretResult{}
                    : Failed("the settings store " + m_store.path() + " cannot be written"));
    }
    RemoveFromKeyring(SecretKind::RefreshToken, move->from, [this, move](const SecretResult& r) {
        if (!r.ok) {
            return move->done(r);
        }
        RemoveFromKeyring(SecretKind::Password, move->from, move->done);
    });
}

} // namespace quillon
