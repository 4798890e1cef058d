// The system keyring: the desktop's Secret Service, reached over D-Bus through QtKeychain. Every
// call returns at once; its outcome arrives later through the application's event loop.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace quillon {

struct KeyringReply {
    enum class Status {
        Done,        // read, written or removed
        NotFound,    // nothing is kept under the account
        Unreachable, // no keyring answered, it stayed locked, or it refused
    };
    Status status = Status::Unreachable;
    std::string secret;  // what a read found
    std::string problem; // why it failed, in the keyring's words
};

// Where secrets are kept, one per account name.
class Keyring {
public:
    using Done = std::function<void(const KeyringReply& reply)>;

    virtual ~Keyring() = default;
    virtual void Read(const std::string& account, Done done) = 0;
    virtual void Write(const std::string& account, const std::string& secret, Done done) = 0;
    virtual void Remove(const std::string& account, Done done) = 0;
};

// The Secret Service under the program's service name, "org.example.Quillon". Nothing falls back
// to a file when no keyring answers. A reply due after this object is gone is dropped.
class SystemKeyring final : public Keyring {
public:
    SystemKeyring();
    ~SystemKeyring() override;
    SystemKeyring(const SystemKeyring&) = delete;
    SystemKeyring& operator=(const SystemKeyring&) = delete;

    void Read(const std::string& account, Done done) override;
    void Write(const std::string& account, const std::string& secret, Done done) override;
    void Remove(const std::string& account, Done done) override;

    static constexpr const char* kServiceName = "org.example.Quillon";

private:
    struct Replies;
    std::unique_ptr<Replies> m_replies; // the context the jobs answer to
};

} // namespace quillon
