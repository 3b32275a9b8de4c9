// Scripted HTTP/1.1 responder for tests, over plain TCP or TLS
// (LoopbackStreamServer). Engine-independent: it parses requests and writes
// replies with its own small code, and checks Digest answers with OpenSSL.
//
//   kit::HttpResponder http;
//   http.Static("/a", "hello");                       // 200, sized body
//   http.On("/b", [](const kit::HttpRequestSeen& r) { // any reply, by script
//     kit::HttpReply rep; rep.body = "x"; rep.framing = kit::HttpReply::Framing::kChunked;
//     return rep; });
//   int port = http.StartPlain();                     // or StartTls(cert)
//   ... requests ...
//   http.Requests();                                  // everything received
//
// Connections are kept open across requests (HTTP/1.1) until the client
// closes, the request says "Connection: close" or a reply sets close.
// Requests are matched by path (target without query); unknown paths get 404.
#pragma once
#include <stddef.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "tests/kit/peers/loopback_tls_server.h"

namespace kit {

struct HttpRequestSeen {
  std::string method;
  std::string target;   // as sent, with query
  std::string path;     // target cut at '?'
  std::string version;  // "HTTP/1.1"
  std::vector<std::pair<std::string, std::string>> headers;  // in arrival order
  std::string head;     // raw head bytes including the blank line
  std::string body;     // decoded body
  int connection = 0;   // 1-based number of the connection it came on
  // Value of the first header with this name (any case); "" when absent.
  std::string Header(const std::string& name) const;
  bool HasHeader(const std::string& name) const;
};

struct HttpReply {
  enum class Framing {
    kSized,           // Content-Length
    kChunked,         // Transfer-Encoding: chunked
    kCloseDelimited,  // no length: the body ends with the connection
    kNoLength         // neither header nor body (for 1xx/204/304 or HEAD)
  };
  int status = 200;
  std::string reason;  // empty: the usual text for the status
  std::vector<std::pair<std::string, std::string>> headers;  // extra headers, in order
  std::string body;
  Framing framing = Framing::kSized;
  size_t chunkSize = 0;   // chunked: bytes per chunk, 0 for one chunk
  std::string chunkExt;   // chunked: appended to every size line, e.g. ";x=1"
  std::string trailers;   // chunked: trailer lines, each ending in "\r\n"
  std::vector<std::string> interim;  // whole 1xx heads sent before the reply
  std::string raw;        // when set, sent verbatim instead of the reply
  std::vector<size_t> splitAt;  // byte offsets where the bytes are split ...
  int splitPauseMs = 5;         // ... with this pause between pieces
  bool close = false;           // close the connection after the reply
  bool abortive = false;        // close without TLS close_notify
  bool silent = false;          // send nothing; hold the connection until the client goes
  bool drop = false;            // send nothing; close the connection at once
  bool endless = false;         // after the head, body bytes without end until the client goes
  // A hostile peer: after the reply's bytes (raw or serialised), this text
  // again and again until the client goes (e.g. header or trailer lines).
  std::string endlessTail;
  // A hostile peer: when >= 0, every byte goes out on its own with this
  // pause (ms) after it, reply and endless tail alike.
  int trickleMs = -1;
};

class HttpResponder {
 public:
  using Route = std::function<HttpReply(const HttpRequestSeen&)>;

  HttpResponder();
  ~HttpResponder();
  HttpResponder(const HttpResponder&) = delete;
  HttpResponder& operator=(const HttpResponder&) = delete;

  void On(const std::string& path, Route route);
  void OnAny(Route route);  // for paths without a route (default: 404)

  // 200 with a sized body.
  void Static(const std::string& path, const std::string& body,
              const std::string& contentType = "text/plain");
  // status (3xx) with Location; the redirect body is small and sized.
  void Redirect(const std::string& path, const std::string& location, int status = 302);
  // The content with "Accept-Ranges: bytes"; "Range: bytes=a-b" (or "a-")
  // answers 206 with Content-Range, a range outside the content 416.
  void RangeFile(const std::string& path, const std::string& content);
  // Digest access authentication (RFC 2617) in front of ok: without a valid
  // Authorization the reply is 401 with a challenge (realm, nonce, opaque,
  // qop when not empty, algorithm when not empty). serverPassword is the
  // password as the server stores it.
  void DigestProtected(const std::string& path, const std::string& realm, const std::string& user,
                       const std::string& serverPassword, const std::string& qop,
                       const std::string& algorithm, HttpReply ok);
  // Bodies sent with "Content-Length: -1" (open length): read this many
  // bytes as the body before answering (default 0).
  void SetOpenLengthBody(size_t n) { openLength_ = n; }

  int StartPlain(const std::string& ip = "127.0.0.1");
  int StartTls(const TestCert& cert, const std::string& ip = "127.0.0.1");
  void Stop();
  int Port() const { return server_.Port(); }
  LoopbackStreamServer& Server() { return server_; }

  std::vector<HttpRequestSeen> Requests() const;
  size_t RequestCount() const;
  int Connections() const { return server_.Accepted(); }
  int DigestAccepted() const { return digestOk_.load(); }
  int DigestRejected() const { return digestBad_.load(); }
  const std::string& DigestNonce() const { return nonce_; }
  // Bytes written so far by replies that trickle (HttpReply::trickleMs).
  size_t BytesTrickled() const { return trickled_.load(); }

  // Serialises a reply (no splits): for tests that check wire bytes.
  static std::string Serialize(const HttpReply& reply, bool headRequest);

 private:
  void ServeConnection(KitStream& s);
  HttpReply Dispatch(const HttpRequestSeen& req);
  bool CheckDigest(const HttpRequestSeen& req, const std::string& realm, const std::string& user,
                   const std::string& password, const std::string& qop,
                   const std::string& algorithm);

  LoopbackStreamServer server_;
  mutable std::mutex mu_;
  std::map<std::string, Route> routes_;
  Route fallback_;
  std::vector<HttpRequestSeen> requests_;
  std::atomic<int> connectionNo_{0};
  std::atomic<int> digestOk_{0};
  std::atomic<int> digestBad_{0};
  std::atomic<size_t> trickled_{0};
  size_t openLength_ = 0;
  std::string nonce_;
  std::string opaque_;
};

// MD5 of text as 32 lower-case hex digits (the kit's own, via OpenSSL).
std::string KitMd5Hex(const std::string& text);

}  // namespace kit
