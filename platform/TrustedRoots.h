// Where the certificates that vouch for servers over TLS come from: the trusted certificate file
// the settings name; with none named, the files that SSL_CERT_FILE and SSL_CERT_DIR name (the
// conventions of OpenSSL: a PEM file, and folders of PEM files separated by ":"), in place of the
// system's trusted roots; with neither set, the system's trusted roots.
#pragma once

#include <string>
#include <vector>

namespace quillon {

struct TrustedRoots {
    std::vector<std::string> files;   // PEM files
    std::vector<std::string> folders; // folders whose files are PEM files
    // What names them, for reports: the file, or "SSL_CERT_FILE=/etc/mail-ca.pem".
    std::string origin;

    // Neither files nor folders: the system's trusted roots.
    bool AreTheSystems() const { return files.empty() && folders.empty(); }
};

// The roots for a trusted certificate file `pemFile` of the settings (empty for none), reading
// the environment for the case of none.
TrustedRoots TrustedRootsFor(const std::string& pemFile);

} // namespace quillon
