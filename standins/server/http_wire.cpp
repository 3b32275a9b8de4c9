// HTTP/1.1 request reading and reply text of the local server.
#include "standins/server/http_wire.h"

#include <ctype.h>
#include <stdio.h>
#include <string.h>

namespace localserver {

namespace {

std::string Lower(std::string text) {
  // The cast matters: tolower is undefined for negative values, which bytes above 127 become where
  // char is signed.
  for (char& c : text) c = (char)tolower((unsigned char)c);
  return text;
}

std::string Trim(const std::string& text) {
  size_t b = text.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  size_t e = text.find_last_not_of(" \t");
  return text.substr(b, e - b + 1);
}

// Accepts printable ASCII without separators: "content-length" passes, while "bad name" fails on
// its space.
bool IsToken(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text) {
    unsigned char u = (unsigned char)c;
    if (u <= 32 || u >= 127 || strchr("()<>@,;:\\\"/[]?={}", c) != nullptr) return false;
  }
  return true;
}

// Decimal digits only, at most what a body may hold; -1 otherwise.
long long LengthValue(const std::string& text, size_t limit) {
  // Twelve digits stay far below the long long range, so the sum cannot overflow. With a limit of
  // 1048576, "1048576" is returned as a number, "1048577" gives -2 (too large) and "+5" gives -1
  // (malformed).
  if (text.empty() || text.size() > 12) return -1;
  long long n = 0;
  for (char c : text) {
    if (!isdigit((unsigned char)c)) return -1;
    n = n * 10 + (c - '0');
  }
  return n > (long long)limit ? -2 : n;
}

}  // namespace

std::string HttpRequest::Header(const std::string& name) const {
  for (const auto& h : headers) {
    if (h.first == name) return h.second;
  }
  return "";
}

// Tells a header sent with an empty value from an absent one, which Header() cannot.
bool HttpRequest::HasHeader(const std::string& name) const {
  for (const auto& h : headers) {
    if (h.first == name) return true;
  }
  return false;
}

bool HttpRequest::KeepAlive() const {
  std::string connection = Lower(Header("connection"));
  if (version == "HTTP/1.0") return connection == "keep-alive";
  return connection != "close";
}

void HttpRequestReader::Reset() {
  state_ = State::kHead;
  request_ = HttpRequest();
  remaining_ = 0;
  failureStatus_ = 400;
}

// Returns 0, "no bytes taken", so that a reading step can fail and return in one statement.
size_t HttpRequestReader::Fail(int status) {
  failureStatus_ = status;
  state_ = State::kFailed;
  return 0;
}

// Runs one step per state until the request is done, has failed, or needs more bytes. The caller
// must offer the bytes not taken again, since the reader keeps no copy of a partial line.
size_t HttpRequestReader::Feed(const char* data, size_t length) {
  size_t taken = 0;
  while (taken < length && state_ != State::kDone && state_ != State::kFailed) {
    const char* p = data + taken;
    size_t left = length - taken;
    size_t n = 0;
    switch (state_) {
      case State::kHead:
        n = ReadHead(p, left);
        break;
      case State::kSizedBody:
      case State::kChunkData: {
        // Body bytes are taken as they come: with 10 remaining and 4 at hand, 4 are appended and 6
        // are still awaited.
        n = left < remaining_ ? left : remaining_;
        request_.body.append(p, n);
        remaining_ -= n;
        if (remaining_ == 0) state_ = state_ == State::kSizedBody ? State::kDone : State::kChunkEnd;
        break;
      }
      case State::kChunkSize:
        n = ReadChunkLine(p, left);
        break;
      case State::kChunkEnd:
        // Both bytes of the line end are needed to judge it; a lone CR is left for the next call.
        if (left < 2) return taken;
        if (p[0] != '\r' || p[1] != '\n') return taken + Fail(400);
        n = 2;
        state_ = State::kChunkSize;
        break;
      case State::kTrailer:
        n = ReadTrailer(p, left);
        break;
      default:
        break;
    }
    // Zero means an incomplete line or a failure. Going round again with the same bytes would
    // never end.
    if (n == 0) break;
    taken += n;
  }
  // A head without a body is complete as soon as it is read.
  if (state_ == State::kSizedBody && remaining_ == 0) state_ = State::kDone;
  return taken;
}

// Nothing is stored in request_ until the blank line is found, so an incomplete head can be parsed
// afresh on each call.
size_t HttpRequestReader::ReadHead(const char* data, size_t length) {
  size_t window = length < kMaxHead ? length : kMaxHead;
  std::string text(data, window);
  size_t end = text.find("\r\n\r\n");
  // Below 16384 bytes this waits for more; with a full window and still no blank line the head is
  // too large.
  if (end == std::string::npos) return window >= kMaxHead ? Fail(431) : 0;
  size_t headLength = end + 4;
  size_t lineEnd = text.find("\r\n");
  std::string line = text.substr(0, lineEnd);
  size_t s1 = line.find(' ');
  size_t s2 = s1 == std::string::npos ? std::string::npos : line.find(' ', s1 + 1);
  // Exactly two spaces are allowed. In "GET /a?x=1 HTTP/1.1" they are at 3 and 10, giving the
  // target "/a?x=1" and the path "/a".
  if (s2 == std::string::npos || line.find(' ', s2 + 1) != std::string::npos) return Fail(400);
  request_.method = line.substr(0, s1);
  request_.target = line.substr(s1 + 1, s2 - s1 - 1);
  request_.version = line.substr(s2 + 1);
  if (!IsToken(request_.method) || request_.target.empty() || request_.target[0] != '/') return Fail(400);
  if (request_.version != "HTTP/1.1" && request_.version != "HTTP/1.0") return Fail(400);
  request_.path = request_.target.substr(0, request_.target.find('?'));
  size_t pos = lineEnd + 2;
  // end is where the last header line stops, so the search below always finds a line end. Without
  // headers pos starts at end + 2 and the loop is skipped.
  while (pos < end) {
    size_t next = text.find("\r\n", pos);
    std::string header = text.substr(pos, next - pos);
    pos = next + 2;
    if (header[0] == ' ' || header[0] == '\t') return Fail(400);  // folded lines are not taken
    size_t colon = header.find(':');
    // The token check also refuses a space between name and colon, as in "Host : x".
    if (colon == std::string::npos || !IsToken(header.substr(0, colon))) return Fail(400);
    if (request_.headers.size() >= kMaxHeaders) return Fail(431);
    request_.headers.emplace_back(Lower(header.substr(0, colon)), Trim(header.substr(colon + 1)));
  }
  // Framing: one of a chunked coding or a single length, never both (a
  // request read two ways could hide a second one).
  long long bodyLength = 0;
  bool lengthSeen = false;
  bool encodingSeen = false;
  std::string encoding;
  for (const auto& h : request_.headers) {
    if (h.first == "content-length") {
      long long n = LengthValue(h.second, kMaxBody);
      if (n == -2) return Fail(413);
      // Repeated lengths pass only when they agree: 5 and 5 is taken as 5, 5 and 6 is refused.
      if (n < 0 || (lengthSeen && n != bodyLength)) return Fail(400);
      bodyLength = n;
      lengthSeen = true;
    } else if (h.first == "transfer-encoding") {
      if (encodingSeen) return Fail(400);
      encodingSeen = true;
      encoding = Lower(h.second);
    }
  }
  if (encodingSeen && lengthSeen) return Fail(400);
  if (encodingSeen) {
    // The whole value must be "chunked"; a list such as "gzip, chunked" is answered with 501.
    if (encoding != "chunked") return Fail(501);
    request_.chunked = true;
    state_ = State::kChunkSize;
  } else {
    request_.lengthGiven = lengthSeen;
    remaining_ = (size_t)bodyLength;
    // Without a body no further bytes may be needed, so the request must be done here, not on a
    // later call.
    state_ = remaining_ > 0 ? State::kSizedBody : State::kDone;
  }
  return headLength;
}

size_t HttpRequestReader::ReadChunkLine(const char* data, size_t length) {
  size_t window = length < kMaxChunkLine ? length : kMaxChunkLine;
  std::string text(data, window);
  size_t end = text.find("\r\n");
  if (end == std::string::npos) return window >= kMaxChunkLine ? Fail(400) : 0;
  // Cuts off a chunk extension: "1a;name=x" leaves "1a", which the loop below turns into 1 * 16 +
  // 10 = 26.
  std::string size = text.substr(0, text.find_first_of(";\r"));
  size = Trim(size);
  // Eight hex digits fit in 32 bits, so n cannot overflow.
  if (size.empty() || size.size() > 8) return Fail(400);
  size_t n = 0;
  for (char c : size) {
    if (!isxdigit((unsigned char)c)) return Fail(400);
    n = n * 16 + (size_t)(isdigit((unsigned char)c) ? c - '0' : tolower((unsigned char)c) - 'a' + 10);
  }
  // Limits the joined body, not just one chunk: after 1048000 bytes only 576 more fit, so a chunk
  // of 400 hex (1024) is refused. The subtraction cannot wrap, as the body never grows past
  // kMaxBody.
  if (n > kMaxBody - request_.body.size()) return Fail(413);
  remaining_ = n;
  state_ = n == 0 ? State::kTrailer : State::kChunkData;
  return end + 2;
}

// Takes one line per call; Feed comes back until the blank line, so the length limit holds for
// each line separately.
size_t HttpRequestReader::ReadTrailer(const char* data, size_t length) {
  size_t window = length < kMaxChunkLine ? length : kMaxChunkLine;
  std::string text(data, window);
  size_t end = text.find("\r\n");
  if (end == std::string::npos) return window >= kMaxChunkLine ? Fail(400) : 0;
  // Trailer fields are read and dropped; the blank line ends the request.
  if (end == 0) state_ = State::kDone;
  return end + 2;
}

const char* HttpReason(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Content Too Large";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    // Never null, since the result is formatted with %s and also used as the body of a refusal.
    default: return "Unknown";
  }
}

std::string HttpReplyText(int status, const std::string& contentType, const std::string& body, bool keepAlive) {
  char line[128];
  snprintf(line, sizeof(line), "HTTP/1.1 %d %s\r\n", status, HttpReason(status));
  std::string text = line;
  if (!contentType.empty()) text += "Content-Type: " + contentType + "\r\n";
  // Counted in bytes and sent even when 0, so that a client on a kept connection knows where the
  // reply ends.
  text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  text += keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
  text += "Cache-Control: no-store\r\n\r\n";
  text += body;
  return text;
}

}  // namespace localserver
