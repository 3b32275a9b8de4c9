// Fuzz target: server and device address texts split into host, port and
// path ([scheme://]host[:port][/path], IPv6 literals in brackets), into
// outputs of the sizes the input picks, exactly allocated, so a part that
// does not fit must be refused and never cut or overrun.
// orvex-fuzz-libs: orvex_util
// orvex-fuzz-options: -max_len=2048
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "tests/fuzz/fuzz_input.h"
#include "vms-libs/util/net_url.h"

namespace {

typedef int (*SplitFn)(char*, int*, char*, const char*, size_t, size_t);

void Split(SplitFn fn, const char* url, size_t hostSize, size_t pathSize) {
  std::vector<char> host(hostSize);
  std::vector<char> path(pathSize);
  int port = -12345;
  if (fn(host.data(), &port, path.data(), url, hostSize, pathSize) == 0) {
    if (hostSize == 0 || memchr(host.data(), '\0', hostSize) == nullptr) abort();
  }
  // Outputs not asked for are not touched.
  fn(nullptr, nullptr, nullptr, url, hostSize, pathSize);
  fn(host.data(), nullptr, nullptr, url, hostSize, pathSize);
  // The default sizes with buffers of those sizes.
  std::vector<char> h(NET_URL_HOST_MAX);
  std::vector<char> p(NET_URL_PATH_MAX);
  fn(h.data(), &port, p.data(), url, NET_URL_HOST_MAX, NET_URL_PATH_MAX);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  fuzz::Input in(data, size);
  size_t hostSize = 1 + in.Below(160);
  size_t pathSize = 1 + in.Below(200) * 8;
  std::string url = fuzz::Text(in.Rest());
  int port = 0;
  const char* rest = SkipUrlScheme(url.c_str(), &port);
  if (rest < url.c_str() || rest > url.c_str() + url.size()) abort();
  Split(ParseHttpUrl, url.c_str(), hostSize, pathSize);
  Split(ParseSslUrl, url.c_str(), hostSize, pathSize);
  Split(ParseRtspUrl, url.c_str(), hostSize, pathSize);
  return 0;
}
