/*
 * Opens an IPv4 TCP socket and closes it at once, so only whether creation succeeded is reported.
 */
#include "platform/SocketLayer.h"

#include <sys/socket.h>
#include <unistd.h>

#include <netinet/in.h>

namespace quillon {

bool InitSocketLayer() {
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (probe < 0) {
        return false;
    }
    ::close(probe);
    return true;
}

} // namespace quillon
