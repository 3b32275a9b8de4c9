/*
 * Opens an ICMP echo socket, sends on it and gives received packets back in one layout, whichever
 * kind of socket the kernel granted. The kind that PlatIcmpOpen reports must be handed to
 * PlatIcmpReceive, because it decides where the bytes land in the buffer and whether a header has
 * to be built. ToSystem and FromSystem convert addresses on the way in and out. The one piece of
 * shared state is the atomic drop switch, which acts on every socket of the process.
 */
#include "platform/plat_icmp.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/icmp.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

#include "platform/plat_result.h"

namespace {

std::atomic<int> dropReplies{0};

bool ToSystem(const PlatSockAddr* in, struct sockaddr_in* out) {
  if (in->family != PLAT_AF_INET) return false;
  memset(out, 0, sizeof *out);
  out->sin_family = AF_INET;
  out->sin_port = htons(in->port);
  memcpy(&out->sin_addr, in->addr, 4);
  return true;
}

void FromSystem(const struct sockaddr_in* in, PlatSockAddr* out) {
  memset(out, 0, sizeof *out);
  out->family = PLAT_AF_INET;
  out->port = ntohs(in->sin_port);
  memcpy(out->addr, &in->sin_addr, 4);
}

// Reads errno, so it must run straight after the failed call, before another call can overwrite
// it.
int FailureCode() {
  return (errno == EAGAIN || errno == EWOULDBLOCK) ? PLAT_ERR_AGAIN : PLAT_ERR_FAILED;
}

}  // namespace

int PlatIcmpOpen(int* rawSocket) {
  int fd = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (fd >= 0) {
    // Only echo replies: a raw socket otherwise sees every ICMP packet,
    // our own requests on the loopback among them.
    struct icmp_filter filter;
    // A set bit blocks that ICMP type. ICMP_ECHOREPLY is 0, so the mask is 0xFFFFFFFE and type 0
    // alone passes.
    filter.data = ~(1u << ICMP_ECHOREPLY);
    setsockopt(fd, SOL_RAW, ICMP_FILTER, &filter, sizeof filter);
    if (rawSocket) *rawSocket = 1;
    return fd;
  }
  fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (fd < 0) return -1;
  if (rawSocket) *rawSocket = 0;
  return fd;
}

int PlatIcmpSetNonBlocking(int fd, int on) {
  int flags = fcntl(fd, F_GETFL, 0);
  if (flags < 0) return PLAT_ERR_FAILED;
  flags = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  return fcntl(fd, F_SETFL, flags) == 0 ? 0 : -1;
}

int PlatIcmpSend(int fd, const void* data, size_t size, const PlatSockAddr* to) {
  struct sockaddr_in target;
  if (fd < 0 || !data || !to || !ToSystem(to, &target)) {
    errno = EINVAL;
    return PLAT_ERR_FAILED;
  }
  ssize_t n;
  do {
    n = sendto(fd, data, size, MSG_NOSIGNAL, (const struct sockaddr*)&target, sizeof target);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return FailureCode();
  return (int)n;
}

int PlatIcmpReceive(int fd, int rawSocket, uint16_t identifier, void* buffer, size_t size,
                    PlatSockAddr* from) {
  if (fd < 0 || !buffer) return PLAT_ERR_FAILED;
  // 28 is the 20-byte IPv4 header plus the 8-byte ICMP header; the test also keeps size - 20 below
  // from wrapping round.
  if (size < 28) return PLAT_ERR_NO_ROOM;
  unsigned char* out = (unsigned char*)buffer;
  struct sockaddr_in peer;
  socklen_t plen = sizeof peer;
  memset(&peer, 0, sizeof peer);
  ssize_t n;
  if (rawSocket) {
    do {
      n = recvfrom(fd, out, size, 0, (struct sockaddr*)&peer, &plen);
    } while (n < 0 && errno == EINTR);
  } else {
    // Leave room for the header that a datagram socket does not deliver.
    do {
      n = recvfrom(fd, out + 20, size - 20, 0, (struct sockaddr*)&peer, &plen);
    } while (n < 0 && errno == EINTR);
  }
  if (n < 0) return FailureCode();
  // Tested after the read, so the packet has already left the queue and cannot turn up once the
  // switch is off again.
  if (dropReplies.load() != 0) return PLAT_ERR_AGAIN;
  if (from) FromSystem(&peer, from);
  size_t len = (size_t)n;
  if (rawSocket) {
    // Options make the header longer than 20 bytes: move the ICMP part up.
    if (len >= 20) {
      size_t ihl = (size_t)(out[0] & 0x0F) * 4;
      if (ihl > 20 && ihl <= len) {
        // With a 24-byte header and len 92, the 68 ICMP bytes move to offset 20 and len becomes
        // 88.
        memmove(out + 20, out + ihl, len - ihl);
        len -= ihl - 20;
        out[0] = 0x45;
      }
    }
    return (int)len;
  }
  memset(out, 0, 20);
  out[0] = 0x45;  // version 4, 20-byte header
  out[9] = IPPROTO_ICMP;
  memcpy(out + 12, &peer.sin_addr, 4);
  uint16_t total = htons((uint16_t)((len + 20) > 0xFFFF ? 0xFFFF : len + 20));
  memcpy(out + 2, &total, 2);
  len += 20;
  if (len >= 28) {
    struct sockaddr_in self;
    socklen_t slen = sizeof self;
    uint16_t id;
    memcpy(&id, out + 24, 2);
    // The kernel reports a ping socket's identifier as its local port. Both values are in network
    // byte order, so they compare without conversion; offset 24 is the 20-byte header plus 4,
    // where an echo message holds its identifier.
    if (getsockname(fd, (struct sockaddr*)&self, &slen) == 0 && id == self.sin_port)
      memcpy(out + 24, &identifier, 2);
  }
  return (int)len;
}

void PlatIcmpClose(int fd) {
  if (fd >= 0) close(fd);
}

void PlatIcmpSetDropReplies(int on) { dropReplies.store(on != 0 ? 1 : 0); }
