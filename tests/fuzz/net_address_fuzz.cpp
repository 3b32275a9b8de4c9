// Fuzz target: address texts from devices, users and servers: IPv4 and IPv6
// text checks and conversions, netmask and port texts, MAC texts. Whatever
// parses must come back the same through the formatter.
// orvex-fuzz-libs: orvex_util
// orvex-fuzz-options: -max_len=256
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "tests/fuzz/fuzz_input.h"
#include "vms-libs/util/net_address.h"

namespace {

void Check(const std::string& text) {
  const char* t = text.c_str();
  int v4 = IsIPv4Text(t);
  IsValidIPv4Address(t);
  int v6 = IsIPv6Text(t);
  int version = -7;
  if (GetIpVersion(t, &version) == 1 && version != 1 && version != 2) abort();
  IsNetmaskText(t);
  IsPortText(t);
  IpTextToHostOrder(t);
  (void)v4;
  (void)v6;

  // Binary forms, in exactly sized buffers, and back to text and again.
  for (int family : {PLAT_AF_INET, PLAT_AF_INET6}) {
    const size_t width = family == PLAT_AF_INET ? 4 : 16;
    uint8_t address[16];
    if (InetPton(family, t, address) != 1) continue;
    char out[64];
    if (InetNtop(family, address, out, sizeof(out)) == nullptr) abort();
    uint8_t again[16];
    if (InetPton(family, out, again) != 1 || memcmp(address, again, width) != 0) abort();
    // A buffer one short of the text refuses it instead of cutting it.
    size_t need = strlen(out) + 1;
    char* tight = new char[need - 1 > 0 ? need - 1 : 1];
    if (InetNtop(family, address, tight, need - 1) != nullptr) abort();
    delete[] tight;
  }

  for (uint64_t mac : {ParseMac(t), ParseMacText(t)}) {
    if (mac == 0) continue;
    char out[18];
    FormatMac(mac, '-', out);
    if (ParseMac(out) != mac) abort();
    FormatMac(mac, ':', out);
    if (ParseMacText(out) != mac) abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  Check(fuzz::Text(bytes));
  if (size >= 4) {
    uint32_t number;
    memcpy(&number, data, 4);
    char out[48];
    if (FormatIPv4(number, out) == 0) {
      if (IsIPv4Text(out) != 1 || IpTextToHostOrder(out) != number) abort();
    }
    IsPortNumber(number);
  }
  return 0;
}
