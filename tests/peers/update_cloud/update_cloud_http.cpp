// HTTP/1.1 framing of the stand-in update cloud, written for this peer
// alone so that it shares no code with the clients it answers.
#include "tests/peers/update_cloud/update_cloud_http.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <strings.h>

namespace updatecloud {

namespace {

// Turns the bytes of one connection into requests and writes replies back. RequestReader keeps
// what it has read in buf_: Fill appends, Line and Take remove from the front, and Next combines
// them into request line, headers and body. Bytes of a following request stay in the buffer, so
// one reader has to serve the whole connection. Replies do not pass through the reader; WriteReply
// is WriteHead followed by the body.
const size_t kHeadMax = 64 * 1024;
const size_t kBodyMax = 1024 * 1024;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A '%' without two hex digits after it is kept as it stands. One pass decides each character, so
// a decoded '+' does not become a space: "a%2Bb+c" gives "a+b c".
std::string PercentDecode(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      out += (char)(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else if (text[i] == '+') {
      out += ' ';
    } else {
      out += text[i];
    }
  }
  return out;
}

// Splits before decoding, so an encoded '&' or '=' stays inside its value: "a=1%262&b&a=3" gives a
// "1&2" and b an empty value. emplace leaves the first a in place.
void SplitQuery(const std::string& query, std::map<std::string, std::string>* out) {
  size_t start = 0;
  while (start < query.size()) {
    size_t amp = query.find('&', start);
    std::string pair = query.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
    size_t eq = pair.find('=');
    std::string name = PercentDecode(pair.substr(0, eq));
    std::string value = eq == std::string::npos ? "" : PercentDecode(pair.substr(eq + 1));
    if (!name.empty()) out->emplace(name, value);
    if (amp == std::string::npos) break;
    start = amp + 1;
  }
}

std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
  return s.substr(a, b - a);
}

// Eighteen digits stay below the int64_t maximum, so strtoll cannot overflow. The digit test also
// refuses signs, and *out is untouched on failure.
bool DecimalLength(const std::string& text, int64_t* out) {
  if (text.empty() || text.size() > 18) return false;
  for (char c : text) {
    if (!isdigit((unsigned char)c)) return false;
  }
  *out = strtoll(text.c_str(), nullptr, 10);
  return true;
}

}  // namespace

std::string Request::Header(const std::string& name) const {
  for (const auto& h : headers) {
    if (strcasecmp(h.first.c_str(), name.c_str()) == 0) return h.second;
  }
  return "";
}

bool RequestReader::Fill() {
  char chunk[16384];
  int n = stream_.Read(chunk, sizeof(chunk));
  if (n <= 0) return false;
  buf_.append(chunk, (size_t)n);
  return true;
}

bool RequestReader::Line(std::string* line) {
  for (;;) {
    size_t crlf = buf_.find("\r\n");
    if (crlf != std::string::npos) {
      *line = buf_.substr(0, crlf);
      buf_.erase(0, crlf + 2);
      return true;
    }
    // The limit is tested only while no CRLF is buffered, so a line that does not end stops
    // growing after kHeadMax plus at most one read.
    if (buf_.size() > kHeadMax || !Fill()) return false;
  }
}

// Appends to *out instead of replacing it, which lets Next gather several chunks into one body.
bool RequestReader::Take(size_t n, std::string* out) {
  while (buf_.size() < n) {
    if (!Fill()) return false;
  }
  out->append(buf_, 0, n);
  buf_.erase(0, n);
  return true;
}

int RequestReader::Next(Request* out) {
  *out = Request();
  std::string line;
  // Only an end with nothing buffered counts as a close between requests; an end met later falls
  // inside a request and gives -1.
  if (buf_.empty() && !Fill()) return 0;
  if (!Line(&line)) return -1;
  size_t sp1 = line.find(' ');
  size_t sp2 = sp1 == std::string::npos ? std::string::npos : line.find(' ', sp1 + 1);
  // Both spaces must be there, but the version text after the second one is not looked at.
  if (sp2 == std::string::npos) return -1;
  out->method = line.substr(0, sp1);
  out->target = line.substr(sp1 + 1, sp2 - sp1 - 1);
  size_t q = out->target.find('?');
  out->path = out->target.substr(0, q);
  if (q != std::string::npos) SplitQuery(out->target.substr(q + 1), &out->query);
  size_t headBytes = line.size();
  for (;;) {
    if (!Line(&line)) return -1;
    if (line.empty()) break;
    headBytes += line.size();
    // Line bounds a single line; this sum bounds many short ones. Line ends are not counted.
    if (headBytes > kHeadMax) return -1;
    size_t colon = line.find(':');
    if (colon == std::string::npos) return -1;
    out->headers.emplace_back(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
  }
  std::string te = out->Header("Transfer-Encoding");
  std::string cl = out->Header("Content-Length");
  // Chunked framing is tested first, so it wins when a Content-Length is sent as well.
  if (strcasecmp(te.c_str(), "chunked") == 0) {
    out->framing = "chunked";
    for (;;) {
      if (!Line(&line)) return -1;
      size_t semi = line.find(';');
      std::string size = Trim(line.substr(0, semi));
      // At most eight hex digits keep n within 32 bits before the kBodyMax test. Size "1a" gives 1
      // * 16 + 10 = 26.
      if (size.empty() || size.size() > 8) return -1;
      size_t n = 0;
      for (char c : size) {
        int v = HexValue(c);
        if (v < 0) return -1;
        n = n * 16 + (size_t)v;
      }
      if (n == 0) break;
      if (out->body.size() + n > kBodyMax) return -1;
      // The line read after the data must be empty; anything else means the chunk size and its
      // data disagree.
      if (!Take(n, &out->body) || !Line(&line) || !line.empty()) return -1;
    }
    // Trailers up to the blank line.
    do {
      if (!Line(&line)) return -1;
    } while (!line.empty());
    return 1;
  }
  if (cl.empty()) {
    out->framing = "none";
    return 1;
  }
  int64_t length = 0;
  // A length of 1048576 still passes and 1048577 does not. The result is 1 and not -1, so that the
  // caller can still record the request and answer it.
  if (!DecimalLength(cl, &length) || (size_t)length > kBodyMax) {
    // A length the body cannot be read by (such as -1): this request and
    // the connection are unusable.
    out->framing = "bad";
    return 1;
  }
  out->framing = "length";
  return Take((size_t)length, &out->body) ? 1 : -1;
}

const char* ReasonOf(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 411: return "Length Required";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
  }
  return "Status";
}

// Length 0 is a sized, empty body; only a negative length selects chunked.
bool WriteHead(kit::KitStream& stream, int status, const std::string& contentType, int64_t length, bool keepAlive) {
  char line[256];
  std::string head;
  snprintf(line, sizeof(line), "HTTP/1.1 %d %s\r\n", status, ReasonOf(status));
  head += line;
  if (!contentType.empty()) head += "Content-Type: " + contentType + "\r\n";
  if (length >= 0) {
    snprintf(line, sizeof(line), "Content-Length: %lld\r\n", (long long)length);
    head += line;
  } else {
    head += "Transfer-Encoding: chunked\r\n";
  }
  // HTTP/1.1 keeps a connection open by default, so only closing needs a header.
  if (!keepAlive) head += "Connection: close\r\n";
  head += "\r\n";
  return stream.WriteAll(head);
}

bool WriteReply(kit::KitStream& stream, int status, const std::string& contentType, const std::string& body,
                bool keepAlive) {
  return WriteHead(stream, status, contentType, (int64_t)body.size(), keepAlive) && stream.WriteAll(body);
}

}  // namespace updatecloud
