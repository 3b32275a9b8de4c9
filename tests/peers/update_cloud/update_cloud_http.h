// The stand-in update cloud's own HTTP/1.1 request reading and reply
// writing over a loopback stream: request line, headers, and a body framed
// by Content-Length or chunked. Bounded: heads of at most 64 KiB, bodies of
// at most 1 MiB.
#pragma once
#include <stdint.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/kit/peers/loopback_tls_server.h"

namespace updatecloud {

struct Request {
  std::string method;
  std::string target;  // as sent
  std::string path;    // target cut at '?'
  std::map<std::string, std::string> query;  // percent-decoded; a repeated name keeps its first value
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // How the body was framed: "length" (a valid Content-Length), "chunked",
  // "none" (neither), or "bad" (a Content-Length that is not a number, such
  // as -1, or a body cut short).
  std::string framing;
  std::string Header(const std::string& name) const;  // first of that name, any case; "" when absent
};

// Reads the requests of one connection in turn (bytes past one request
// belong to the next).
class RequestReader {
 public:
  explicit RequestReader(kit::KitStream& stream) : stream_(stream) {}
  // 1 a request was read, 0 the client closed between requests, -1 a broken
  // or oversized request (the connection should end).
  int Next(Request* out);

 private:
  // Reads more bytes into buf_; false at the end of the stream.
  bool Fill();
  // The bytes up to CRLF (removed with it) into *line; false at the end.
  bool Line(std::string* line);
  bool Take(size_t n, std::string* out);

  kit::KitStream& stream_;
  std::string buf_;
};

// A whole reply with a sized body. keepAlive 0 adds "Connection: close".
bool WriteReply(kit::KitStream& stream, int status, const std::string& contentType, const std::string& body,
                bool keepAlive);
// The head of a reply alone; the caller sends the body. length < 0: chunked.
bool WriteHead(kit::KitStream& stream, int status, const std::string& contentType, int64_t length, bool keepAlive);

const char* ReasonOf(int status);

}  // namespace updatecloud
