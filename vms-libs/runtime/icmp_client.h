// ICMPClient: round-trip time to a host by ICMP echo (ping), as a
// non-blocking step machine. Ping sends count requests one at a time, each
// ended by its reply or its reply time-out, with a pause between sends,
// and keeps the running average delay. IPv4 only.
//
// A reply must come from the target and carry this client's identifier and
// the current request's sequence number. A request without a reply counts
// with the time waited.
#pragma once
#include <stdint.h>

#include "platform/plat_socket.h"
#include "vms-libs/util/sequence_id.h"

class ICMPClient {
 public:
  // Used when Ping is given no reply time-out (0 or less): a lost reply
  // must not hold the client for ever.
  static constexpr int kDefaultReplyTimeoutMs = 2000;

  ICMPClient();
  ~ICMPClient();
  ICMPClient(const ICMPClient&) = delete;
  ICMPClient& operator=(const ICMPClient&) = delete;

  // An IP literal or a host name (an "http://" or "https://" prefix is
  // skipped; names of 64 characters or more are refused); 0 or -1.
  int SetTarget(const char* hostOrIp);
  // One step: -3 while pinging, 0 once count requests are done, -1 (or the
  // socket-opening error) on failure.
  int Ping(int count, int replyTimeoutMs, int intervalMs);
  int GetAverageDelay() const { return averageDelay; }
  void Close();
  // 0 socket open, -3 host still resolving, -1 failure.
  int OpenSocket();
  // Fills the 64-byte echo request; checksumOnly recomputes the checksum.
  void BuildEchoRequest(uint8_t* buffer, int size, int checksumOnly);
  // RFC 1071 checksum: 16-bit words in memory order, an odd last byte
  // alone, carries folded, inverted.
  static uint16_t InternetChecksum(const void* buffer, int size);
  void RecordDelay(uint64_t ms);
  // 0 when flag is 0 and the packet (IPv4 header of 20 bytes, then ICMP)
  // is the echo reply to the current request from the target; else -1.
  int IsEchoReply(const uint8_t* packet, int length, int flag);

  // State (fields in this order).
  int32_t asyncMode = 1;
  uint8_t request[64];
  char ip[48];
  char host[64];
  int socket = -1;
  int32_t ipVersion = 1;
  int32_t rawSocket = 0;
  int32_t sequence = 0;
  int32_t targetState = 0;  // 0 none, 1 host name to resolve, 2 address known
  int32_t pingState = -1;   // -1 no socket, 0 ready, 1 built, 2 sent, 3 pausing
  int32_t pingsDone = 0;
  int32_t averageDelay = 0;
  uint64_t delaySum = 0;
  uint64_t sendTime = 0;
  int32_t identifier = 0;
  SequenceIdGenerator sequenceSource{0};
  PlatSockAddr targetAddress;  // family PLAT_AF_INET
};
