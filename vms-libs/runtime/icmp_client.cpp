/*
 * Measures round-trip time by ICMP echo in small steps that the caller drives by calling Ping
 * repeatedly. SetTarget stores an address or a host name and has to come first; Ping then calls
 * OpenSocket until the name is resolved and a socket is open. After that pingState leads each
 * request through building, sending, waiting and a pause, about one stage per call. Replies and
 * time-outs both end in RecordDelay, which feeds the average. Close drops the target, the socket
 * and the totals together.
 */
#include "vms-libs/runtime/icmp_client.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "platform/plat_clock.h"
#include "platform/plat_icmp.h"
#include "vms-libs/runtime/host_info.h"
#include "vms-libs/util/net_address.h"
#include "vms-libs/util/qzwlog.h"

namespace {
}

ICMPClient::ICMPClient() {
  memset(request, 0, sizeof request);
  ip[0] = 0;
  host[0] = 0;
  memset(&targetAddress, 0, sizeof targetAddress);
  sequence = (int32_t)getpid();
  // Only the low 16 bits reach the packet: process id 70000 goes out as 4464.
  identifier = (int32_t)getpid();
  // The generator's first value is 0; the sequence steps by 1, 2, 3, ...
  sequenceSource.Next();
}

ICMPClient::~ICMPClient() { Close(); }

int ICMPClient::SetTarget(const char* hostOrIp) {
  if (!hostOrIp || !*hostOrIp) {
    QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "ICMPClient(0x%p): ip or domain not valid\n", (void*)this);
    return -1;
  }
  // Has to run before the new target is stored, since it empties ip and host. A target refused
  // after this point leaves the client with none.
  Close();
  int version = 0;
  if (GetIpVersion(hostOrIp, &version) == 1) {
    if (strlen(hostOrIp) >= sizeof ip) return -1;
    ipVersion = version;
    snprintf(ip, sizeof ip, "%s", hostOrIp);
    QZWLog(QZWLOG_MOD_NET, QZWLOG_INFO, "ICMPClient(0x%p): just the [%s] is a valid ip, version:%d\n", (void*)this, ip,
           ipVersion);
    // An IPv6 literal is accepted here too, and fails later in OpenSocket.
    targetState = 2;
    return 0;
  }
  const char* name = hostOrIp;
  if (strncmp(name, "http://", 7) == 0)
    name += 7;
  else if (strncmp(name, "https://", 8) == 0)
    name += 8;
  // A cut name would be another host: refuse it instead.
  if (!*name || strlen(name) >= sizeof host) {
    QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "ICMPClient(0x%p): ip or domain not valid\n", (void*)this);
    return -1;
  }
  snprintf(host, sizeof host, "%s", name);
  targetState = 1;
  return 0;
}

void ICMPClient::Close() {
  // A socket is opened only while a target is set, so without one there is nothing to release and
  // repeated calls do nothing.
  if (targetState == 0) return;
  PlatIcmpClose(socket);
  socket = -1;
  targetState = 0;
  pingState = -1;
  host[0] = 0;
  ip[0] = 0;
  delaySum = 0;
  pingsDone = 0;
  // The average is lost here, so read GetAverageDelay before closing or setting another target.
  averageDelay = 0;
  QZWLog(QZWLOG_MOD_NET, QZWLOG_INFO, "ICMPClient(0x%p): close the client\n", (void*)this);
}

int ICMPClient::OpenSocket() {
  if (targetState == 0) {
    QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "ICMPClient(0x%p): Please init the client first!\n", (void*)this);
    return -1;
  }
  if (targetState == 1) {
    int family = 1;
    int rc = GetHostInfoAsync(host, nullptr, ip, &family);
    if (rc == 0) {
      ipVersion = family;
      QZWLog(QZWLOG_MOD_NET, QZWLOG_INFO, "ICMPClient(0x%p): %p, gethostbyname, [%s -> %s]\n", (void*)this,
             (void*)this, host, ip);
      targetState = 2;
      // The name is resolved but no socket exists yet; -3 makes the caller come again, and that
      // call opens it.
      return -3;
    }
    if (rc == -2) return -3;
    QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "ICMPClient(0x%p): gethostbyname error in async, [%s]\n", (void*)this, host);
    return -1;
  }
  uint8_t a[4];
  if (InetPton(PLAT_AF_INET, ip, a) != 1) {
    QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "ICMPClient(0x%p): [%s] is not an IPv4 address\n", (void*)this, ip);
    return -1;
  }
  int raw = 0;
  int fd = PlatIcmpOpen(&raw);
  if (fd < 0) {
    int e = errno;
    QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "ICMPClient(0x%p): client socket failed with error (%d), %s\n", (void*)this, e,
           strerror(e));
    return -1;
  }
  if (asyncMode) PlatIcmpSetNonBlocking(fd, 1);
  // The old socket goes only after the new one has opened, so a failed open leaves it in place.
  PlatIcmpClose(socket);
  socket = fd;
  rawSocket = raw;
  memset(&targetAddress, 0, sizeof targetAddress);
  targetAddress.family = PLAT_AF_INET;
  memcpy(targetAddress.addr, a, sizeof a);
  return 0;
}

uint16_t ICMPClient::InternetChecksum(const void* buffer, int size) {
  const uint8_t* p = (const uint8_t*)buffer;
  uint32_t sum = 0;
  while (size > 1) {
    uint16_t w;
    memcpy(&w, p, 2);
    sum += w;
    p += 2;
    size -= 2;
  }
  if (size == 1) {
    // The odd byte is summed as if a zero byte followed it in memory.
    uint16_t w = 0;
    memcpy(&w, p, 1);
    sum += w;
  }
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  // Folding repeats because a fold can carry again: 0x2FFFF becomes 0x10001, then 2, and the
  // result is 0xFFFD.
  return (uint16_t)~sum;
}

void ICMPClient::BuildEchoRequest(uint8_t* buffer, int size, int checksumOnly) {
  if (!buffer || size < 8) return;
  if (!checksumOnly) {
    // The unsigned sum wraps within 16 bits: 65535 is followed by 0.
    sequence = (int32_t)(((uint32_t)sequence + sequenceSource.Next()) % 65536u);
    buffer[0] = 8;
    buffer[1] = 0;
    uint16_t id = (uint16_t)identifier;  // host order, as the request carries it
    memcpy(buffer + 4, &id, 2);
    buffer[6] = (uint8_t)(sequence >> 8);
    buffer[7] = (uint8_t)sequence;
    memset(buffer + 8, 0x5A, (size_t)(size - 8));
  }
  // The checksum field has to be zero while summing, or a recomputation would include the old
  // checksum.
  buffer[2] = buffer[3] = 0;
  uint16_t sum = InternetChecksum(buffer, size);
  // Stored in the same memory order as the words were read, so no byte swap is needed.
  memcpy(buffer + 2, &sum, 2);
}

void ICMPClient::RecordDelay(uint64_t ms) {
  delaySum += ms;
  pingsDone += 1;
  // The count is raised first, so it is not zero here. The division truncates: delays of 10 and 15
  // average 12.
  averageDelay = (int32_t)(delaySum / (uint64_t)pingsDone);
  QZWLog(QZWLOG_MOD_NET, QZWLOG_INFO, "ICMPClient(0x%p): delay: %lld, sum: %lld, count: %d, iPingAverage: %d\n",
         (void*)this, (long long)ms, (long long)delaySum, pingsDone, averageDelay);
}

int ICMPClient::IsEchoReply(const uint8_t* packet, int length, int flag) {
  if (flag != 0 || !packet) return -1;
  // 28 is the 20-byte IPv4 header plus the 8-byte ICMP header; offset 12 is the source address, 20
  // the type, 24 the identifier and 26 the sequence.
  if (length < 28) {
    QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "ICMPClient(0x%p): The length of received ICMP packet is too short!\n",
           (void*)this);
    return -1;
  }
  if (packet[20] != 0) return -1;  // echo reply
  if (memcmp(packet + 12, targetAddress.addr, 4) != 0) return -1;
  uint16_t id = (uint16_t)identifier;
  if (memcmp(packet + 24, &id, 2) != 0) return -1;  // another program's ping
  // A late reply to a request that already timed out has an older sequence number and must not end
  // the current one.
  if (memcmp(packet + 26, request + 6, 2) != 0) return -1;
  return 0;
}

int ICMPClient::Ping(int count, int replyTimeoutMs, int intervalMs) {
  if (replyTimeoutMs <= 0) replyTimeoutMs = kDefaultReplyTimeoutMs;
  int result = -3;
  switch (pingState) {
    case -1: {
      int rc = OpenSocket();
      // pingState stays -1, so the next call tries again, whether the name is still resolving or
      // opening failed.
      if (rc < 0) return rc;
      pingState = 0;
      return -3;
    }
    case 0:
      if (pingsDone >= count) {
        QZWLog(QZWLOG_MOD_NET, QZWLOG_INFO, "ICMPClient(0x%p): no more times to ping\n", (void*)this);
        return 0;
      }
      memset(request, 0, sizeof request);
      BuildEchoRequest(request, (int)sizeof request, 0);
      // Taken before the send, which happens on the next call, so the delay includes that gap and
      // a send that never succeeds still times out.
      sendTime = PlatClockMonotonicMs();
      pingState = 1;
      break;
    case 1: {
      int n = PlatIcmpSend(socket, request, sizeof request, &targetAddress);
      if (n > 0) {
        pingState = 2;
      } else if (n != PLAT_ERR_AGAIN) {
        // The state stays 1, so the same request is sent again on the next call until the reply
        // time-out.
        int e = errno;
        QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "ICMPClient(0x%p): send ping failed with error (%d), %s\n", (void*)this, e,
               strerror(e));
      }
      break;
    }
    case 2: {
      uint8_t packet[1024];
      PlatSockAddr from;
      int n = PlatIcmpReceive(socket, rawSocket, (uint16_t)identifier, packet, sizeof packet, &from);
      if (n >= 0) {
        if (memcmp(from.addr, targetAddress.addr, 4) == 0 &&
            IsEchoReply(packet, n, 0) == 0) {
          RecordDelay(PlatClockMonotonicMs() - sendTime);
          pingState = 3;
        }
      } else if (n != PLAT_ERR_AGAIN) {
        int e = errno;
        QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "ICMPClient(0x%p): recv ping failed with error (%d), %s\n", (void*)this, e,
               strerror(e));
      }
      break;
    }
    case 3:
      // The interval runs from sendTime, not from the reply: with 1000 ms and a reply after 300,
      // about 700 remain; after a 2000 ms time-out none does.
      if (PlatClockMonotonicMs() - sendTime > (uint64_t)(intervalMs > 0 ? intervalMs : 0))
        pingState = 0;
      return -3;
    default:
      result = -1;
      break;
  }
  // Only a request still waiting can time out: an answered one is counted
  // once, by its reply.
  if ((pingState == 1 || pingState == 2) &&
      PlatClockMonotonicMs() - sendTime > (uint64_t)replyTimeoutMs) {
    // Records the time really waited, so a 2000 ms limit noticed at 2050 counts as 2050.
    RecordDelay(PlatClockMonotonicMs() - sendTime);
    pingState = 3;
  }
  return result;
}
