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
#pragma once
#include <netinet/in.h>
#include <stddef.h>
#include <stdint.h>

// The descriptor (close-on-exec), with *rawSocket 1 for raw, 0 for
// datagram; -1 when neither kind may be opened (errno from the last try).
int PlatIcmpOpen(int* rawSocket);
int PlatIcmpSetNonBlocking(int fd, int on);
// Bytes sent, -3 would block, -1 error (errno set).
int PlatIcmpSend(int fd, const void* data, size_t size, const struct sockaddr_in* to);
// One packet in the normalised shape: its length, -3 nothing there
// (would block), -1 error (errno set), -5 the buffer is under 28 bytes.
// identifier is the 16-bit field as the caller stores it in its requests.
int PlatIcmpReceive(int fd, int rawSocket, uint16_t identifier, void* buffer, size_t size,
                    struct sockaddr_in* from);
void PlatIcmpClose(int fd);
