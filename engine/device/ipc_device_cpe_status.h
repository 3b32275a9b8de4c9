// The layout of a wireless bridge's status block in the device record
// (cpeWdsStatus, 352 bytes): what the bridge link watch last read of the
// WDS link to the far unit, the far unit's LAN MAC, and the near unit's
// alias and WAN addresses. Callers copy the block whole
// (IPCDEVICE::GetCPEWdsStatus) and read it through this record.
//
// Texts are NUL-terminated in fixed arrays; sizes count the terminator and
// every copy into them is bounded. MAC texts are "%.2X-%.2X-..." of the
// six low bytes, addresses "%d.%d.%d.%d" with the first octet on top.
#pragma once
#include <stdint.h>

#define IPC_CPE_LINK_WORDS 7
#define IPC_CPE_LINK_TIME_TEXT_SIZE 64
#define IPC_CPE_MAC_TEXT_SIZE 20
// A Wi-Fi network name is at most 32 bytes; the room left in the block is
// ample for it.
#define IPC_CPE_SSID_TEXT_SIZE 120
#define IPC_CPE_ALIAS_TEXT_SIZE 68
#define IPC_CPE_ADDRESS_TEXT_SIZE 16
#define IPC_CPE_STATUS_BLOCK_SIZE 352

struct IPCCpeWdsStatus {
  // The link's words in the bridge's order: connect status, signal and
  // noise (in dBm: the bridge's offset of 120 taken off), link quality
  // (ccq), transmit and receive rates, ACK number.
  int32_t connectStatus;
  int32_t signalDbm;
  int32_t noiseDbm;
  int32_t ccq;
  int32_t txRate;
  int32_t rxRate;
  int32_t ackNumber;
  char linkTime[IPC_CPE_LINK_TIME_TEXT_SIZE];
  char peerLanMac[IPC_CPE_MAC_TEXT_SIZE];
  char linkSsid[IPC_CPE_SSID_TEXT_SIZE];
  char linkBssid[IPC_CPE_MAC_TEXT_SIZE];
  char alias[IPC_CPE_ALIAS_TEXT_SIZE];
  char wanIp[IPC_CPE_ADDRESS_TEXT_SIZE];
  char wanNetmask[IPC_CPE_ADDRESS_TEXT_SIZE];
};
static_assert(sizeof(IPCCpeWdsStatus) == IPC_CPE_STATUS_BLOCK_SIZE, "the bridge status block is 352 bytes");

// The link reading of one poll, in the words' order above, before the
// offset is taken off.
struct IPCCpeLinkReading {
  int32_t words[IPC_CPE_LINK_WORDS];
  const char* linkTime;
  int64_t peerLanMac;
  const char* linkSsid;
  int64_t linkBssid;
};
