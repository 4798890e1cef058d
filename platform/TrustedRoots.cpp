#include "platform/TrustedRoots.h"

#include <cstdlib>

#include <string_view>

namespace quillon {

namespace {

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// OpenSSL's SSL_CERT_DIR may name several folders, separated as in PATH.
std::vector<std::string> Folders(std::string_view list) {
    std::vector<std::string> folders;
    while (!list.empty()) {
        const std::size_t colon = list.find(':');
        const std::string_view folder = list.substr(0, colon);
        if (!folder.empty()) {
            folders.emplace_back(folder);
        }
        list.remove_prefix(colon == std::string_view::npos ? list.size() : colon + 1);
    }
    return folders;
}

void AddOrigin(std::string& origin, const char* name, const std::string& value) {
    if (value.empty()) {
        return;
    }
    if (!origin.empty()) {
        origin += " and ";
    }
    origin += std::string(name) + "=" + value;
}

} // namespace

TrustedRoots TrustedRootsFor(const std::string& pemFile) {
    TrustedRoots roots;
    if (!pemFile.empty()) {
        roots.files.push_back(pemFile);
        roots.origin = pemFile;
        return roots;
    }
    const std::string file = Variable("SSL_CERT_FILE");
    const std::string folders = Variable("SSL_CERT_DIR");
    if (!file.empty()) {
        roots.files.push_back(file);
    }
    roots.folders = Folders(folders);
    AddOrigin(roots.origin, "SSL_CERT_FILE", file);
    AddOrigin(roots.origin, "SSL_CERT_DIR", folders);
    return roots;
}

} // namespace quillon
