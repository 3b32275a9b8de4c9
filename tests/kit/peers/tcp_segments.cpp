#include "tests/kit/peers/tcp_segments.h"

#include <netinet/in.h>
#include <sys/socket.h>

// The C library's struct tcp_info stops before the segment counters; the
// kernel's own header has them (and so cannot share a unity batch with a
// file that includes <netinet/tcp.h>).
#include <linux/tcp.h>

#include <stddef.h>
#include <string.h>

namespace kit {

int64_t TcpSegmentsSent(int fd) {
  struct tcp_info info;
  memset(&info, 0, sizeof(info));
  socklen_t length = sizeof(info);
  if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return -1;
  if (length < offsetof(struct tcp_info, tcpi_segs_out) + sizeof(info.tcpi_segs_out)) return -1;
  return (int64_t)info.tcpi_segs_out;
}

}  // namespace kit
