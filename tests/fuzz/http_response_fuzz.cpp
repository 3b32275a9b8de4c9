// Fuzz target: what an HTTP server sends back, read by the runtime's HTTP
// client: status lines, header lines, Content-Length and chunked bodies,
// interim responses, redirects, 401 challenges and what follows on a
// kept-alive connection. The client is driven through its public calls
// (Open, SendRequest or SendStreamRequest, Process until done, the result
// getters) over a transport that hands it the input as the server's byte
// stream, in pieces of the size the input picks, and swallows what it
// sends; no socket, no thread, no clock wait.
//
// Input: five set-up bytes (method and read mode, piece size, caller buffer
// size, ring size, request count), then the server's bytes.
// orvex-fuzz-libs: orvex_runtime
// orvex-fuzz-options: -max_len=8192
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "tests/fuzz/fuzz_input.h"
#include "vms-libs/runtime/http_client.h"
#include "vms-libs/runtime/tcp_client.h"
#include "vms-libs/util/byte_ring.h"

namespace {

// The server's side of the connection, shared by every transport the client
// makes (a redirect to another host reads on in the same stream).
struct Server {
  std::string stream;
  size_t at = 0;
  size_t piece = 0;  // 0: all that is left at once
};

Server* g_server = nullptr;

class FeedTransport : public QZ_TCPCLIENT {
 public:
  int Init(const char* hostOrUrl, int newPort, const char* serverName) override {
    int r = QZ_TCPCLIENT::Init(hostOrUrl, newPort, serverName);  // parses the target only
    if (r == 0) state = 2;
    return r;
  }
  int Connect() override {
    if (state == 0) return -1;
    state = 4;
    return 0;
  }
  int ConnectSocket() override { return 0; }
  int Close() override {
    state = 0;
    return 0;
  }
  int SendRaw(const void*, int length) override { return length; }
  int RecvRaw(void* buffer, int size) override {
    Server* s = g_server;
    size_t left = s->stream.size() - s->at;
    if (left == 0) return 0;  // the server has closed
    size_t n = s->piece == 0 ? left : (s->piece < left ? s->piece : left);
    if (n > static_cast<size_t>(size)) n = static_cast<size_t>(size);
    memcpy(buffer, s->stream.data() + s->at, n);
    s->at += n;
    return static_cast<int>(n);
  }
};

class FuzzClient : public QZ_HTTPCLIENT {
 public:
  FuzzClient() { InitTransport(); }
  QZ_TCPCLIENT* CreateTransport() override { return new FeedTransport(); }
};

// The getters a caller uses on a finished response, with their bounds.
void ReadResults(FuzzClient* c, bool streamed) {
  int code = 0;
  int sub = 0;
  c->GetStatusCode(&code, &sub);
  char value[QZ_HTTP_VALUE_SIZE];
  for (int i = 0; i < QZ_HTTP_HEADER_COUNT; ++i) {
    if (c->GetResponseHeader(i, value) == 0 && strnlen(value, sizeof(value)) == sizeof(value)) abort();
  }
  int64_t start = 0, end = 0, total = 0;
  c->GetContentRange(&start, &end, &total);
  int whole = c->GetResponseLength(1);
  if (whole < 0 || whole >= QZ_HTTP_RESPONSE_SIZE) abort();
  if (!streamed) {
    int body = c->GetResponseLength(0);
    if (body < 0 || body > whole) abort();
    // Every byte the getters promise is readable.
    const char* data = c->GetResponseData(0);
    volatile char sink = 0;
    for (int i = 0; i < body; ++i) sink = sink ^ data[i];
  }
  char ip[52];
  c->GetPeerIp(ip);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  fuzz::Input in(data, size);
  const uint8_t mode = in.Byte();
  const int method = 1 + (mode & 3);         // POST, GET, PUT, HEAD
  const bool callerBuffer = (mode & 4) != 0;  // read into the caller's buffer
  const bool ring = (mode & 8) != 0;          // body bytes go on to a ring
  const bool streamed = (mode & 16) != 0 && (method == QZ_HTTP_POST || method == QZ_HTTP_PUT);
  const bool keepAlive = (mode & 32) != 0;
  const bool digest = (mode & 64) != 0;
  const bool drainRing = (mode & 128) == 0;
  Server server;
  server.piece = in.Byte();
  const int bufferSize = 1 + static_cast<int>(in.Byte()) * 16;
  const int ringSize = 2 + static_cast<int>(in.Byte()) * 64;
  const int requests = 1 + static_cast<int>(in.Below(3));
  server.stream = in.Rest();
  g_server = &server;

  // One client for the whole run, as a caller keeps one per host: a fresh
  // one per input spends most of the time mapping its 2 MB of buffers. Each
  // input starts it over with the calls a caller makes between requests.
  static FuzzClient* client = new FuzzClient();
  client->Close();
  client->ClearHeaders(1);
  client->ClearResponseHeaders();
  ByteRing responseRing;
  ByteRing bodyRing;
  if (ByteRingInit(nullptr, 0, 0, ringSize, &responseRing) != 0 || ByteRingInit(nullptr, 0, 0, 256, &bodyRing) != 0) {
    abort();
  }
  std::vector<char> buffer(static_cast<size_t>(bufferSize));
  if (client->Open("http://device.test", 8080, nullptr) != 0) abort();
  client->SetRecvTimeout(-1);

  for (int request = 0; request < requests; ++request) {
    if (client->ClearHeaders(1) != 0) abort();
    client->SetHeader(QZ_HTTP_HDR_CONNECTION, keepAlive ? "keep-alive" : "close");
    if (ring) client->SetResponseRing(&responseRing);
    int r;
    if (streamed) {
      ByteRingReset(0, &bodyRing);
      ByteRingWrite("part=1&part=2", 13, &bodyRing);
      r = client->SendStreamRequest(method, "/upload", &bodyRing, 0);
    } else {
      r = client->SendRequest(method, "/cgi-bin/a?b=c", method == QZ_HTTP_POST ? "{\"k\":1}" : nullptr, 0);
    }
    if (r != 0) break;
    bool digestSent = false;
    // Each step takes at least one byte of the stream or ends the exchange;
    // the bound only stops a client that would spin without reading.
    const size_t steps = 64 + 4 * server.stream.size();
    for (size_t step = 0; step < steps; ++step) {
      int got = 0;
      r = callerBuffer ? client->Process(buffer.data(), bufferSize, &got) : client->Process(nullptr, 0, nullptr);
      // Into the caller's buffer never more than it holds (with a ring the
      // count is of the bytes that went on to the ring).
      if (got < 0 || (!ring && got > bufferSize)) abort();
      if (ring && drainRing) ByteRingSkip(ByteRingUsed(&responseRing), &responseRing);
      if (r == -3 || r > 0) continue;
      if (r == -64 && digest && !digestSent) {
        digestSent = true;
        if (client->ResendWithDigest("admin", "secret") == 0) continue;
      }
      break;
    }
    if (r == 0 || r == -64 || r == -65) ReadResults(client, streamed || ring || callerBuffer);
    if (r != 0 || server.at >= server.stream.size()) break;
  }
  client->Close();
  client->SetResponseRing(nullptr);
  ByteRingReset(1, &responseRing);
  ByteRingReset(1, &bodyRing);
  g_server = nullptr;
  return 0;
}
