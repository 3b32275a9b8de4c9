// What the kernel counts for one TCP socket, for tests that check a client's
// acknowledgements: segments it sent include pure ACKs, which no byte count
// shows.
#pragma once
#include <stdint.h>

namespace kit {

// Segments the socket fd has sent so far (data, ACKs and handshake), or -1
// when the kernel does not tell.
int64_t TcpSegmentsSent(int fd);

}  // namespace kit
