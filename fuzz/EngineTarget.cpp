// The POP3 engine fed with arbitrary server bytes, in pieces, until they are used up and the
// server closes the connection.
// Input: an options byte (bit 0: remove messages after retrieval; bit 1: upgrade with STLS, TLS
// being set up at once; bits 2-4: the login method's number, 5 to 7 meaning 0; bits 5-7: with
// method 3 the mechanism, counted in the list of mechanisms that can be named), a byte for the
// piece sizes, the stored listing ("UIDL00", ended by a NUL), then everything the server sends.
// With a login that proves the password without sending it, and with "the strongest offered"
// over a plain connection, the password must never be sent.
#include "fuzz/FuzzTarget.h"
#include "session/Pop3Engine.h"
#include "session/Pop3Session.h"
#include "session/UidlStore.h"
#include "settings/LoginMethod.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

namespace {

using quillon::fuzz::Require;

std::string MakeTemporaryFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quillon-fuzz-XXXXXX").string();
    Require(mkdtemp(pattern.data()) != nullptr, "no temporary folder");
    return pattern;
}

// A private store for the run: the engine reads its known ids from there and writes the new ones.
class PrivateStore {
public:
    PrivateStore()
        : m_folder(MakeTemporaryFolder()),
          m_store(m_folder + "/registry.sqlite3", m_folder + "/settings.key") {}
    ~PrivateStore() {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    PrivateStore(const PrivateStore&) = delete;
    PrivateStore& operator=(const PrivateStore&) = delete;

    const quillon::Store& store() const { return m_store; }

private:
    std::string m_folder;
    quillon::Store m_store;
};

// The connection: hands out the server's bytes in pieces, takes commands and checks them.
class FuzzSession final : public quillon::Pop3Session {
public:
    FuzzSession(std::string_view serverBytes, uint8_t seed)
        : m_serverBytes(serverBytes), m_sizes(seed) {}

    quillon::SettingsRecord& Settings() override { return settings; }
    int Receive(char* buffer, int size) override;
    void SendCommand(std::string_view text) override;
    void CloseConnection() override { ++closeCount; }
    void EndCheck(bool /*ok*/, int32_t retrievedCount) override;
    void NoteFailure(quillon::CheckOutcome /*outcome*/, std::string /*cause*/) override {}
    void NoteServerBusy(std::string /*text*/) override {}
    quillon::LoginMethod Method() const override { return method; }
    std::string SaslMechanism() const override { return mechanism; }
    std::string AccessToken() override { return "token"; }
    bool UsesStls() const override { return usesStls; }
    void StartTls() override { tlsAsked = true; }
    void FailSecurity(std::string /*cause*/) override { ++securityFailures; }
    void NoteRemovalRefused(std::string /*cause*/) override {}
    void NoteProgress(int32_t /*number*/, int32_t /*count*/) override {}

    // Makes the next piece of server bytes arrive; false when none are left.
    bool NextPiece();

    quillon::SettingsRecord settings;
    bool usesStls = false;
    quillon::LoginMethod method = quillon::LoginMethod::UserPass;
    std::string mechanism;
    bool passwordStaysHome = false; // no command may carry the password
    bool tlsAsked = false;          // StartTls was called: TLS is taken as set up after the step
    int closeCount = 0;
    int endCheckCount = 0;
    int securityFailures = 0;

private:
    std::string_view m_serverBytes;
    quillon::fuzz::PieceSizes m_sizes;
    std::string_view m_piece;                // what the current notification can still read
    std::map<std::string, int> m_retrievals; // RETRs sent, by message number
    std::map<std::string, int> m_deletions;  // DELEs sent, by message number
    int m_retrCount = 0;
};

int FuzzSession::Receive(char* buffer, int size) {
    const std::size_t count = std::min(m_piece.size(), static_cast<std::size_t>(size));
    std::memcpy(buffer, m_piece.data(), count);
    m_piece.remove_prefix(count);
    return static_cast<int>(count);
}

bool FuzzSession::NextPiece() {
    if (m_serverBytes.empty()) {
        return false;
    }
    const std::size_t size = m_sizes.Next(m_serverBytes);
    m_piece = m_serverBytes.substr(0, size);
    m_serverBytes.remove_prefix(size);
    return true;
}

// One command line per call, nothing after the end, and DELE only for a message retrieved in this
// check, once per RETR (the DELEs of a group of messages follow the group's commit).
void FuzzSession::SendCommand(std::string_view text) {
    Require(endCheckCount == 0 && securityFailures == 0, "a command after the check ended");
    Require(text.ends_with("\r\n") && text.find_first_of("\r\n") == text.size() - 2,
            "a command that is not one line");
    const std::string_view line = text.substr(0, text.size() - 2);
    Require(!passwordStaysHome ||
                (line.find("secret") == std::string_view::npos && !line.starts_with("PASS ") &&
                 !line.starts_with("AUTH PLAIN") && !line.starts_with("AUTH LOGIN")),
            "the password was sent");
    if (line.starts_with("RETR ")) {
        ++m_retrievals[std::string(line.substr(5))];
        ++m_retrCount;
    } else if (line.starts_with("DELE ")) {
        const std::string number(line.substr(5));
        Require(++m_deletions[number] <= m_retrievals[number],
                "DELE of a message that was not retrieved");
    }
}

void FuzzSession::EndCheck(bool /*ok*/, int32_t retrievedCount) {
    ++endCheckCount;
    Require(retrievedCount >= 0 && retrievedCount <= m_retrCount, "more retrieved than asked for");
}

// A check ends once: through EndCheck, or, when TLS cannot be had, through FailSecurity alone.
void RequireOneEnd(const FuzzSession& session, const quillon::Pop3Engine& engine) {
    Require(session.securityFailures + session.endCheckCount == 1, "the check did not end once");
    Require(session.securityFailures == 0 || session.usesStls, "a security failure without STLS");
    Require(session.closeCount == session.endCheckCount, "the connection was not closed once");
    Require(engine.retrievalState() == quillon::RetrievalState::Finished,
            "not finished after the close");
}

// The method and mechanism of the options byte, and whether they keep the password at home.
void ChooseLogin(FuzzSession& session, uint8_t options) {
    using quillon::LoginMethod;
    session.method =
        quillon::LoginMethodFromNumber((options >> 2) & 7).value_or(LoginMethod::UserPass);
    session.mechanism = std::string(
        quillon::kSaslMechanisms[((options >> 5) & 7) % quillon::kSaslMechanisms.size()]);
    const bool provesPassword =
        session.mechanism.starts_with("SCRAM") || session.mechanism == "CRAM-MD5";
    session.passwordStaysHome = session.method == LoginMethod::Apop ||
                                (session.method == LoginMethod::Sasl && provesPassword) ||
                                (session.method == LoginMethod::Best && !session.usesStls);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static const PrivateStore store;
    quillon::fuzz::FuzzInput input(data, size);
    const uint8_t options = input.TakeByte();
    const uint8_t seed = input.TakeByte();
    Require(quillon::SaveUidlStore(store.store(), input.TakePart()), "the ids were not stored");

    FuzzSession session(input.Rest(), seed);
    quillon::SetText(session.settings.userName, "user");
    quillon::SetText(session.settings.password, "secret");
    session.settings.saveIntoDirectory = 0; // no filters either: nothing is written
    session.settings.removeAfterRetrieval = options & 1;
    session.usesStls = (options & 2) != 0;
    ChooseLogin(session, options);

    quillon::Pop3Engine engine(session, store.store());
    engine.Reset();
    while (session.securityFailures == 0 && session.NextPiece()) {
        engine.ReadAndDispatch();
        if (session.tlsAsked) {
            session.tlsAsked = false;
            engine.OnTlsEstablished();
        }
    }
    if (session.securityFailures == 0) {
        engine.OnServerClosed();
    }
    RequireOneEnd(session, engine);
    return 0;
}
