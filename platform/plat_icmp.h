// IPv4 ICMP echo socket.
//
// A raw ICMP socket when the process may open one (root or CAP_NET_RAW),
// else an ICMP datagram ("ping") socket, which the kernel allows to the
// groups in net.ipv4.ping_group_range. The two kinds differ in what they
// hand back, so PlatIcmpReceive normalises every packet to one shape: a
// 20-byte IPv4 header (source address and protocol filled in) followed by
// the ICMP message. A datagram socket has the kernel choose the identifier
// of what it sends (and drop replies that do not carry it); a reply with
// that identifier is given back with the caller's identifier in its place,
// so one reply test serves both kinds.
//
// Addresses are the socket seam's own (PlatSockAddr, family PLAT_AF_INET),
// so callers include no system socket header.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "platform/plat_result.h"
#include "platform/plat_socket.h"

// The descriptor (close-on-exec), with *rawSocket 1 for raw, 0 for
// datagram; -1 when neither kind may be opened (errno from the last try).
[[nodiscard]] int PlatIcmpOpen(int* rawSocket);
int PlatIcmpSetNonBlocking(int fd, int on);
// Bytes sent, PLAT_ERR_AGAIN would block, PLAT_ERR_FAILED error (errno set;
// also for an address that is not IPv4).
[[nodiscard]] int PlatIcmpSend(int fd, const void* data, size_t size, const PlatSockAddr* to);
// One packet in the normalised shape: its length, PLAT_ERR_AGAIN nothing
// there (would block), PLAT_ERR_FAILED error (errno set), PLAT_ERR_NO_ROOM
// the buffer is under 28 bytes. from (may be null) gets the sender.
// identifier is the 16-bit field as the caller stores it in its requests.
int PlatIcmpReceive(int fd, int rawSocket, uint16_t identifier, void* buffer, size_t size,
                    PlatSockAddr* from);
void PlatIcmpClose(int fd);

// Test seam. With drop on, PlatIcmpReceive reads every packet that arrives
// and hands none back (would block): a network where no ping is answered,
// which loopback never is.
void PlatIcmpSetDropReplies(int on);
