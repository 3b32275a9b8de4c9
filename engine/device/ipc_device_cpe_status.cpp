// The bridge status block of the device record: the link watch's two
// halves written into their fields, every text bounded by its field.
#include "engine/device/ipc_device_cpe_status.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "engine/device/ipc_device.h"

namespace {

// The bridge reports signal and noise offset by 120 from dBm.
const int32_t kCpeDbmOffset = 120;

// A null text leaves an empty field. Printing through "%s" keeps a percent sign in a network name
// from being taken as a format, and snprintf cuts an overlong text and still terminates it.
void CopyText(char* out, size_t size, const char* text) {
  if (text == nullptr) text = "";
  snprintf(out, size, "%s", text);
}

// Bits 47 to 40 print first and bits above 47 are dropped. Six pairs and five dashes are 17
// characters, within the 20-byte fields.
void MacText(char* out, size_t size, int64_t mac) {
  uint64_t v = static_cast<uint64_t>(mac);
  snprintf(out, size, "%.2X-%.2X-%.2X-%.2X-%.2X-%.2X", static_cast<unsigned>((v >> 40) & 0xFF),
           static_cast<unsigned>((v >> 32) & 0xFF), static_cast<unsigned>((v >> 24) & 0xFF),
           static_cast<unsigned>((v >> 16) & 0xFF), static_cast<unsigned>((v >> 8) & 0xFF),
           static_cast<unsigned>(v & 0xFF));
}

// At most 15 characters, which with the terminator fill the 16-byte fields exactly.
void AddressText(char* out, size_t size, uint32_t address) {
  snprintf(out, size, "%u.%u.%u.%u", (address >> 24) & 0xFF, (address >> 16) & 0xFF, (address >> 8) & 0xFF,
           address & 0xFF);
}

}  // namespace

void IPCDEVICE::SetCPEWdsStatus(const IPCCpeLinkReading& link) {
  IPCCpeWdsStatus block;
  // The stored block is read, changed and written back whole, so the alias and WAN fields that
  // SetCPEWanStatus filled are kept, and the two calls may come in either order.
  memcpy(&block, cpeWdsStatus, sizeof(block));
  block.connectStatus = link.words[0];
  // A reading of 55 is stored as -65.
  block.signalDbm = link.words[1] - kCpeDbmOffset;
  block.noiseDbm = link.words[2] - kCpeDbmOffset;
  block.ccq = link.words[3];
  block.txRate = link.words[4];
  block.rxRate = link.words[5];
  block.ackNumber = link.words[6];
  CopyText(block.linkTime, sizeof(block.linkTime), link.linkTime);
  MacText(block.peerLanMac, sizeof(block.peerLanMac), link.peerLanMac);
  CopyText(block.linkSsid, sizeof(block.linkSsid), link.linkSsid);
  MacText(block.linkBssid, sizeof(block.linkBssid), link.linkBssid);
  memcpy(cpeWdsStatus, &block, sizeof(block));
}

void IPCDEVICE::SetCPEWanStatus(const char* alias, uint32_t wanIp, uint32_t wanNetmask) {
  IPCCpeWdsStatus block;
  memcpy(&block, cpeWdsStatus, sizeof(block));
  CopyText(block.alias, sizeof(block.alias), alias);
  AddressText(block.wanIp, sizeof(block.wanIp), wanIp);
  AddressText(block.wanNetmask, sizeof(block.wanNetmask), wanNetmask);
  memcpy(cpeWdsStatus, &block, sizeof(block));
}
