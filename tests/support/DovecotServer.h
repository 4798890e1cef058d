// A private Dovecot POP3 server for one test: its own configuration, user and Maildir in a
// temporary folder, listening on 127.0.0.1, run as a child process and stopped by its PID. With a
// certificate it offers STLS on its POP3 port and POP3S on a second one; without, no TLS at all.
#pragma once

#include "tests/support/TempDir.h"
#include "tests/support/TestCertificates.h"

#include <sys/types.h>

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace quillon::test {

class DovecotServer {
public:
    DovecotServer(std::string user, std::string password);
    ~DovecotServer();
    DovecotServer(const DovecotServer&) = delete;
    DovecotServer& operator=(const DovecotServer&) = delete;

    // Starts the server and waits until its port answers. Empty on success, else what went
    // wrong, with the end of the server's log.
    std::string Start();
    // SIGTERM to the server's PID, then waits for it to end.
    void Stop();

    // Before Start: TLS with this certificate and key, copied into the server's folder.
    bool UseTls(const ServerIdentity& identity);
    // Before Start: offers every login mechanism the program knows (auth_mechanisms plain login
    // cram-md5 scram-sha-1 scram-sha-256 apop), the password being kept in plain text so that
    // each of them can check it. With an introspection address (RFC 7662, which may carry the
    // client's credentials) also xoauth2 and oauthbearer, whose tokens the server checks there.
    // Failed logins are not held up, and what clients send before they are logged in is kept
    // (ReceivedBeforeLogin).
    void OfferEveryMechanism(std::string introspectionUrl = {});

    uint16_t port() const { return m_port; }
    uint16_t pop3sPort() const { return m_pop3sPort; } // 0 without TLS
    // The lines of the server's log that contain `text`, as far as it has written them.
    std::vector<std::string> LogLines(const std::string& text) const;
    // The same, once at least `count` lines contain `text` or a deadline has passed: the server
    // writes its log a moment after it has answered.
    std::vector<std::string> AwaitLogLines(const std::string& text, std::size_t count) const;
    // With OfferEveryMechanism: every byte the clients sent before they were logged in, the
    // connections one after the other, each line with the server's time stamp in front.
    std::string ReceivedBeforeLogin() const;

    // Puts a message into the Maildir's new/ folder as a delivery agent would; the bytes are
    // stored unchanged.
    bool Deliver(const std::string& content);
    // The message files in the Maildir (new/ and cur/).
    std::vector<std::string> MessageFiles() const;

private:
    bool WriteConfiguration();
    void WriteListeners(std::ostream& config) const;
    bool WriteMechanisms(std::ostream& config, const std::string& passwdFile) const;
    void WriteServices(std::ostream& config) const;
    bool WaitUntilAnswering();
    bool MakeRawlogFolders() const;
    std::string LogTail() const;
    std::string StartOnFreePorts();
    bool GiveToMailUser(const std::string& path) const;

    TempDir m_root;
    std::string m_user;
    std::string m_password;
    std::string m_maildir;
    uid_t m_mailUid;
    gid_t m_mailGid;
    uint16_t m_port = 0;
    uint16_t m_pop3sPort = 0;
    bool m_tls = false;
    bool m_everyMechanism = false;
    std::string m_introspectionUrl;
    pid_t m_pid = -1;
    int m_delivered = 0;
};

} // namespace quillon::test
