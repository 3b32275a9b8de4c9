// HTTP/1.1 on the wire for the local server: an incremental request reader
// and the reply text. Plain C++, no Qt and no engine code, so the server
// reads what the tool really sends rather than what the tool's own codec
// believes it sent.
//
// The reader is fed the bytes that are available and says how many it took;
// it takes only whole head lines and chunk-size lines, so a connection can
// peek at its socket, feed, and then consume exactly what was taken. The
// bytes after a request (the next pipelined request, or a protocol switch)
// stay in the socket.
//
// Limits: a head of at most 16 KiB with at most 100 header lines, a body of
// at most 1 MiB, chunk-size lines of at most 1 KiB.
#pragma once
#include <stddef.h>

#include <string>
#include <utility>
#include <vector>

namespace localserver {

struct HttpRequest {
  std::string method;
  std::string target;   // as sent, with the query
  std::string path;     // target cut at '?'
  std::string version;  // "HTTP/1.1"
  std::vector<std::pair<std::string, std::string>> headers;  // names lower-cased, in arrival order
  std::string body;     // decoded (chunks joined)
  bool lengthGiven = false;  // a Content-Length header framed the body
  bool chunked = false;      // Transfer-Encoding: chunked framed it

  // The first header of that (lower-case) name; "" when absent.
  std::string Header(const std::string& name) const;
  bool HasHeader(const std::string& name) const;
  // HTTP/1.1 keeps the connection unless "Connection: close"; HTTP/1.0
  // closes unless "Connection: keep-alive".
  bool KeepAlive() const;
};

class HttpRequestReader {
 public:
  static constexpr size_t kMaxHead = 16 * 1024;
  static constexpr size_t kMaxHeaders = 100;
  static constexpr size_t kMaxBody = 1024 * 1024;
  static constexpr size_t kMaxChunkLine = 1024;

  // Takes what it can of data; the number of bytes taken. After Done() or
  // Failed() it takes nothing more until Reset().
  size_t Feed(const char* data, size_t length);
  bool Done() const { return state_ == State::kDone; }
  bool Failed() const { return state_ == State::kFailed; }
  // The status to answer a failed request with (400, 413, 431 or 501).
  int FailureStatus() const { return failureStatus_; }
  const HttpRequest& Request() const { return request_; }
  void Reset();

 private:
  enum class State { kHead, kSizedBody, kChunkSize, kChunkData, kChunkEnd, kTrailer, kDone, kFailed };
  size_t ReadHead(const char* data, size_t length);
  size_t ReadChunkLine(const char* data, size_t length);
  size_t ReadTrailer(const char* data, size_t length);
  size_t Fail(int status);

  State state_ = State::kHead;
  HttpRequest request_;
  size_t remaining_ = 0;  // body or chunk bytes still to come
  int failureStatus_ = 400;
};

// What a handler answers a request with. silent: nothing at all (the
// connection stays open, as with a server that hangs). webSocket: the
// request is a WebSocket handshake that the handler accepts; the
// connection answers 101 and speaks WebSocket from then on.
struct HttpAnswer {
  int status = 200;
  std::string contentType = "application/json;charset=UTF-8";
  std::string body;
  bool silent = false;
  bool webSocket = false;
};

// A complete reply: status line, the headers given, Content-Length and the
// body. keepAlive false adds "Connection: close".
std::string HttpReplyText(int status, const std::string& contentType, const std::string& body, bool keepAlive);
// The usual reason phrase of a status ("OK", "Not Found", ...).
const char* HttpReason(int status);

}  // namespace localserver
