// The start of the socket layer: whether the system lets the program create a TCP socket.
#pragma once

namespace quillon {

bool InitSocketLayer();

} // namespace quillon
