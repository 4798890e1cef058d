#include "tests/support/TestCertificates.h"

#include "tests/support/TempDir.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <vector>

extern char** environ;

namespace quillon::test {

namespace {

// Valid from now for a month: long enough for any run, short-lived by design.
constexpr const char* kDays = "30";

class CertificateMaker {
public:
    explicit CertificateMaker(const TempDir& dir) : m_dir(dir) {}

    // A self-signed certificate authority; its key is kept beside it.
    bool MakeCa(const std::string& name, const std::string& subject) {
        return Run({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                    "-nodes", "-keyout", File(name + ".key"), "-out", File(name + ".pem"), "-days",
                    kDays, "-subj", "/CN=" + subject, "-addext",
                    "basicConstraints=critical,CA:TRUE", "-addext",
                    "keyUsage=critical,keyCertSign,cRLSign"});
    }

    // A server certificate for `host`, signed by the authority `ca`.
    bool MakeServer(const std::string& name, const std::string& host, const std::string& ca,
                    int serial) {
        const std::string extensions = File(name + ".ext");
        std::ofstream(extensions) << "subjectAltName=DNS:" << host
                                  << "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n";
        return Run({"req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                    "-nodes", "-keyout", File(name + ".key"), "-out", File(name + ".csr"), "-subj",
                    "/CN=" + host}) &&
               Run({"x509", "-req", "-in", File(name + ".csr"), "-CA", File(ca + ".pem"), "-CAkey",
                    File(ca + ".key"), "-set_serial", std::to_string(serial), "-out",
                    File(name + ".pem"), "-days", kDays, "-extfile", extensions});
    }

    ServerIdentity Identity(const std::string& name) const {
        return {File(name + ".pem"), File(name + ".key")};
    }
    std::string File(const std::string& name) const { return m_dir.File(name); }
    std::string Log() const { return ReadFileBytes(File("openssl.log")); }

private:
    bool Run(const std::vector<std::string>& args) {
        std::vector<char*> argv;
        std::string program = "openssl";
        argv.push_back(program.data());
        std::vector<std::string> copies = args;
        for (std::string& arg : copies) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        const std::string log = File("openssl.log");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                         0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        pid_t pid = -1;
        const int spawned =
            posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        return spawned == 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
               WEXITSTATUS(status) == 0;
    }

    const TempDir& m_dir;
};

TestCertificates Make(const TempDir& dir) {
    CertificateMaker maker(dir);
    TestCertificates made;
    const bool ok = maker.MakeCa("ca", "Quillon Test CA") &&
                    maker.MakeCa("other-ca", "Quillon Other Test CA") &&
                    maker.MakeServer("localhost", kTlsHost, "ca", 1) &&
                    maker.MakeServer("other-host", "mail.example.org", "ca", 2) &&
                    maker.MakeServer("other-ca-localhost", kTlsHost, "other-ca", 3);
    if (!ok) {
        made.problem = "cannot make test certificates with openssl (Debian package openssl; "
                       "scripts/test.sh installs it):\n" +
                       maker.Log();
        return made;
    }
    made.caFile = maker.File("ca.pem");
    made.otherCaFile = maker.File("other-ca.pem");
    made.localhost = maker.Identity("localhost");
    made.otherHost = maker.Identity("other-host");
    made.otherCa = maker.Identity("other-ca-localhost");
    return made;
}

} // namespace

const TestCertificates& TestCertificates::Get() {
    static const TempDir dir;
    static const TestCertificates certificates = Make(dir);
    return certificates;
}

} // namespace quillon::test
