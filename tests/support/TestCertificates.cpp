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

struct CertificateShape {
    std::string commonName;
    std::string subjectAltName; // as openssl's extension takes it; empty for none
    std::vector<std::string> key;
    std::string digest;
};

const std::vector<std::string> kEcKey = {"ec", "-pkeyopt", "ec_paramgen_curve:prime256v1"};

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
        return MakeServerWith(name, {host, "DNS:" + host, kEcKey, "sha256"}, ca, serial);
    }

    // A server certificate as `shape` says, signed by the authority `ca`.
    bool MakeServerWith(const std::string& name, const CertificateShape& shape,
                        const std::string& ca, int serial) {
        const std::string extensions = File(name + ".ext");
        std::ofstream out(extensions);
        if (!shape.subjectAltName.empty()) {
            out << "subjectAltName=" << shape.subjectAltName << "\n";
        }
        out << "basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n";
        out.close();
        std::vector<std::string> request = {"req", "-new", "-newkey"};
        request.insert(request.end(), shape.key.begin(), shape.key.end());
        request.insert(request.end(), {"-nodes", "-keyout", File(name + ".key"), "-out",
                                       File(name + ".csr"), "-subj", "/CN=" + shape.commonName});
        return Run(request) && Run({"x509", "-req", "-in", File(name + ".csr"), "-CA",
                                    File(ca + ".pem"), "-CAkey", File(ca + ".key"), "-set_serial",
                                    std::to_string(serial), "-out", File(name + ".pem"), "-days",
                                    kDays, "-" + shape.digest, "-extfile", extensions});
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

// Certificates whose names, signature or key decide whether a host may use them.
bool MakeNameShapes(CertificateMaker& maker) {
    return maker.MakeServerWith("cn-with-other-san",
                                {kTlsHost, "DNS:other.example.org", kEcKey, "sha256"}, "ca", 4) &&
           maker.MakeServerWith("cn-only", {kTlsHost, "", kEcKey, "sha256"}, "ca", 5) &&
           maker.MakeServerWith("ip-as-dns-name", {"127.0.0.1", "DNS:127.0.0.1", kEcKey, "sha256"},
                                "ca", 6) &&
           maker.MakeServerWith("ip-cn-only", {"127.0.0.1", "", kEcKey, "sha256"}, "ca", 7) &&
           maker.MakeServerWith("ip-address",
                                {"mail.example.org", "IP:127.0.0.1", kEcKey, "sha256"}, "ca", 8) &&
           maker.MakeServerWith("sha1-signed",
                                {kTlsHost, "DNS:" + std::string(kTlsHost), kEcKey, "sha1"}, "ca",
                                9) &&
           maker.MakeServerWith("short-key",
                                {kTlsHost, "DNS:" + std::string(kTlsHost), {"rsa:1024"}, "sha256"},
                                "ca", 10);
}

TestCertificates Make(const TempDir& dir) {
    CertificateMaker maker(dir);
    TestCertificates made;
    const bool ok = maker.MakeCa("ca", "Quillon Test CA") &&
                    maker.MakeCa("other-ca", "Quillon Other Test CA") &&
                    maker.MakeServer("localhost", kTlsHost, "ca", 1) &&
                    maker.MakeServer("other-host", "mail.example.org", "ca", 2) &&
                    maker.MakeServer("other-ca-localhost", kTlsHost, "other-ca", 3) &&
                    MakeNameShapes(maker);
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
    made.commonNameWithOtherAltName = maker.Identity("cn-with-other-san");
    made.commonNameOnly = maker.Identity("cn-only");
    made.ipAsDnsName = maker.Identity("ip-as-dns-name");
    made.ipCommonNameOnly = maker.Identity("ip-cn-only");
    made.ipAddress = maker.Identity("ip-address");
    made.sha1Signed = maker.Identity("sha1-signed");
    made.shortKey = maker.Identity("short-key");
    return made;
}

} // namespace

const TestCertificates& TestCertificates::Get() {
    static const TempDir dir;
    static const TestCertificates certificates = Make(dir);
    return certificates;
}

} // namespace quillon::test
