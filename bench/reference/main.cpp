// pop3_reference MODE PORT USER PASSWORD_FILE OUTPUT
//   MODE is "one" (one RETR at a time), "pipelined" (every RETR sent at once) or "list" (the
//   listing only). Connects to 127.0.0.1:PORT and writes what it receives to OUTPUT.
#include "bench/reference/ReferenceClient.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

namespace {

using quillon::bench::RetrievalMode;

std::optional<RetrievalMode> ModeNamed(const std::string& name) {
    if (name == "one") {
        return RetrievalMode::OneAtATime;
    }
    if (name == "pipelined") {
        return RetrievalMode::Pipelined;
    }
    if (name == "list") {
        return RetrievalMode::ListingOnly;
    }
    return std::nullopt;
}

int ConnectLoopback(unsigned long port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int Fail(const std::string& problem) {
    std::fprintf(stderr, "pop3_reference: %s\n", problem.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 6 || !ModeNamed(argv[1])) {
        return Fail("usage: pop3_reference one|pipelined|list PORT USER PASSWORD_FILE OUTPUT");
    }
    std::string password;
    std::getline(std::ifstream(argv[4]), password);
    const int socket = ConnectLoopback(std::strtoul(argv[2], nullptr, 10));
    if (socket < 0) {
        return Fail("cannot connect to 127.0.0.1:" + std::string(argv[2]));
    }
    const int output = ::open(argv[5], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (output < 0) {
        return Fail(std::string("cannot create ") + argv[5]);
    }
    const std::string problem =
        quillon::bench::ReferenceClient(socket, output).Run(*ModeNamed(argv[1]), argv[3], password);
    ::close(output);
    ::close(socket);
    return problem.empty() ? 0 : Fail(problem);
}
