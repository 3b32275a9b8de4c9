/*
 * Serves scripted HTTP/1.1 replies and keeps a record of the requests it parsed. The stream server
 * runs ServeConnection for a connection; that loop reads a head and body through one Reader, lets
 * Dispatch pick and run the route, stores the request, then writes the serialised reply in the
 * manner its flags ask for. The helpers that register fixed bodies, redirects, ranges and Digest
 * checks are all closures handed to On. mu_ guards the routes, the fallback and the record, while
 * the counters are atomic.
 */
#include "tests/kit/peers/http_responder.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <chrono>
#include <thread>

#include <openssl/evp.h>
#include <openssl/rand.h>

namespace kit {

namespace {

// Bound on what ReadThrough buffers while its delimiter is still missing, so it covers chunk-size
// and trailer lines as well as heads. It is tested before another read, so the buffer can pass it
// by up to one read of 16 KiB.
const size_t kMaxHead = 64 * 1024;

std::string Lower(std::string s) {
  // tolower is undefined for negative values other than EOF, hence the cast for bytes above 127.
  for (char& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

// Gives a phrase for every status, "Status" when it is not listed, so a status line is never left
// without one; HttpReply::reason takes precedence in Serialize.
const char* ReasonFor(int status) {
  switch (status) {
    case 100: return "Continue";
    case 102: return "Processing";
    case 200: return "OK";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 416: return "Range Not Satisfiable";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

// Buffered reader over a stream.
class Reader {
 public:
  // One Reader has to live as long as the connection: bytes read beyond the current item stay in
  // buf_, and they may already be the start of the next request.
  explicit Reader(KitStream& s) : s_(s) {}
  // The head through its blank line.
  bool ReadHead(std::string* head) { return ReadThrough("\r\n\r\n", true, head); }
  // Appends to out rather than replacing it, which lets the chunks of a body pile up in one
  // string. When the stream ends early nothing is appended and the bytes stay in buf_.
  bool ReadExact(size_t n, std::string* out) {
    while (buf_.size() < n) {
      if (!Fill()) return false;
    }
    out->append(buf_, 0, n);
    buf_.erase(0, n);
    return true;
  }
  // One line, without its CRLF.
  bool ReadLine(std::string* line) { return ReadThrough("\r\n", false, line); }

 private:
  // Reads through the next delim; out gets the text before it (and the
  // delimiter with keep). False at end of stream or when too long.
  bool ReadThrough(const std::string& delim, bool keep, std::string* out) {
    for (;;) {
      // The search starts at the front of the buffer after each read, so a delimiter cut in two by
      // a read boundary is still found.
      size_t p = buf_.find(delim);
      if (p != std::string::npos) {
        *out = buf_.substr(0, keep ? p + delim.size() : p);
        buf_.erase(0, p + delim.size());
        return true;
      }
      if (buf_.size() > kMaxHead || !Fill()) return false;
    }
  }
  bool Fill() {
    char tmp[16384];
    int n = s_.Read(tmp, sizeof(tmp));
    if (n <= 0) return false;
    buf_.append(tmp, static_cast<size_t>(n));
    return true;
  }
  KitStream& s_;
  std::string buf_;
};

// Splits a Digest header's parameters into name -> value (quotes removed).
std::map<std::string, std::string> ParseAuthParams(const std::string& text) {
  // Names are lowered so lookups need one spelling, and a repeated name keeps its last value. For
  // example, Realm="a, b", nc=00000001 gives realm -> a, b and nc -> 00000001: the comma inside
  // quotes does not split.
  std::map<std::string, std::string> out;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == ',' || text[i] == '\t')) ++i;
    size_t eq = text.find('=', i);
    if (eq == std::string::npos) break;
    std::string name = Lower(Trim(text.substr(i, eq - i)));
    i = eq + 1;
    std::string value;
    if (i < text.size() && text[i] == '"') {
      ++i;
      while (i < text.size() && text[i] != '"') {
        // A backslash makes the next character literal, so an escaped quote does not end the
        // value.
        if (text[i] == '\\' && i + 1 < text.size()) ++i;
        value += text[i++];
      }
      ++i;
    } else {
      size_t c = text.find(',', i);
      if (c == std::string::npos) c = text.size();
      value = Trim(text.substr(i, c - i));
      i = c;
    }
    out[name] = value;
  }
  return out;
}

// Returns the 16 digest bytes themselves, not hex digits; CheckDigest needs this form for
// MD5-sess.
std::string Md5Raw(const std::string& text) {
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(text.data(), text.size(), d, &n, EVP_md5(), nullptr);
  return std::string(reinterpret_cast<char*>(d), n);
}

std::string Hex(const std::string& raw) {
  static const char* k = "0123456789abcdef";
  std::string out;
  // Iterating as unsigned char keeps c >> 4 within 0..15; byte 0xA7 becomes "a7".
  for (unsigned char c : raw) {
    out += k[c >> 4];
    out += k[c & 15];
  }
  return out;
}

}  // namespace

std::string KitMd5Hex(const std::string& text) { return Hex(Md5Raw(text)); }

std::string HttpRequestSeen::Header(const std::string& name) const {
  for (const auto& h : headers) {
    if (strcasecmp(h.first.c_str(), name.c_str()) == 0) return h.second;
  }
  return "";
}

// Tells a header that is present but empty from one that is absent, which Header cannot.
// DigestProtected relies on it to count an empty Authorization as a rejected answer.
bool HttpRequestSeen::HasHeader(const std::string& name) const {
  for (const auto& h : headers) {
    if (strcasecmp(h.first.c_str(), name.c_str()) == 0) return true;
  }
  return false;
}

// Both values are drawn once, 32 hex digits each, and stay the same for the life of the responder.
// Routes can therefore read them without mu_, and a client may answer several requests with one
// nonce.
HttpResponder::HttpResponder() {
  unsigned char r[16];
  RAND_bytes(r, sizeof(r));
  nonce_ = Hex(std::string(reinterpret_cast<char*>(r), sizeof(r)));
  RAND_bytes(r, sizeof(r));
  opaque_ = Hex(std::string(reinterpret_cast<char*>(r), sizeof(r)));
}

// server_ is declared first and so destroyed last, after the routes and records its handler uses;
// it has to be stopped before they go.
HttpResponder::~HttpResponder() { Stop(); }

// Registering a path again replaces its route. This also works while the server runs, from the
// next Dispatch on.
void HttpResponder::On(const std::string& path, Route route) {
  std::lock_guard<std::mutex> lk(mu_);
  routes_[path] = std::move(route);
}

void HttpResponder::OnAny(Route route) {
  std::lock_guard<std::mutex> lk(mu_);
  fallback_ = std::move(route);
}

void HttpResponder::Static(const std::string& path, const std::string& body,
                           const std::string& contentType) {
  On(path, [body, contentType](const HttpRequestSeen&) {
    HttpReply r;
    r.headers.push_back({"Content-Type", contentType});
    r.body = body;
    return r;
  });
}

void HttpResponder::Redirect(const std::string& path, const std::string& location, int status) {
  On(path, [location, status](const HttpRequestSeen&) {
    HttpReply r;
    r.status = status;
    r.headers.push_back({"Location", location});
    r.body = "moved";
    return r;
  });
}

void HttpResponder::RangeFile(const std::string& path, const std::string& content) {
  On(path, [content](const HttpRequestSeen& req) {
    HttpReply r;
    r.headers.push_back({"Accept-Ranges", "bytes"});
    std::string range = req.Header("Range");
    // No Range header, or one in another unit, gets the whole content with status 200.
    if (range.compare(0, 6, "bytes=") != 0) {
      r.body = content;
      return r;
    }
    size_t dash = range.find('-');
    unsigned long long a = strtoull(range.c_str() + 6, nullptr, 10);
    // The end defaults to the last byte for the open form. With 10 bytes, "bytes=4-" gives a=4 and
    // b=9, so the reply carries "bytes 4-9/10" and 6 bytes.
    unsigned long long b = content.empty() ? 0 : content.size() - 1;
    if (dash != std::string::npos && dash + 1 < range.size()) {
      b = strtoull(range.c_str() + dash + 1, nullptr, 10);
    }
    // Empty content lands here for every byte range, since no start is below size 0.
    if (a >= content.size() || b < a) {
      r.status = 416;
      r.headers.push_back({"Content-Range", "bytes */" + std::to_string(content.size())});
      return r;
    }
    // An end past the content is cut to the last byte: "bytes=4-99" on 10 bytes is served as 4-9.
    if (b >= content.size()) b = content.size() - 1;
    r.status = 206;
    r.headers.push_back({"Content-Range", "bytes " + std::to_string(a) + "-" + std::to_string(b) +
                                              "/" + std::to_string(content.size())});
    r.body = content.substr(a, b - a + 1);
    return r;
  });
}

void HttpResponder::DigestProtected(const std::string& path, const std::string& realm,
                                    const std::string& user, const std::string& serverPassword,
                                    const std::string& qop, const std::string& algorithm,
                                    HttpReply ok) {
  // The closure copies its settings but uses this for the nonce and counters. A request without
  // Authorization counts as neither accepted nor rejected, as it is the normal first step; a wrong
  // answer is counted and challenged again.
  On(path, [=](const HttpRequestSeen& req) {
    if (req.HasHeader("Authorization")) {
      if (CheckDigest(req, realm, user, serverPassword, qop, algorithm)) {
        digestOk_++;
        return ok;
      }
      digestBad_++;
    }
    HttpReply r;
    r.status = 401;
    std::string ch = "Digest realm=\"" + realm + "\"";
    if (!qop.empty()) ch += ", qop=\"" + qop + "\"";
    ch += ", nonce=\"" + nonce_ + "\", opaque=\"" + opaque_ + "\"";
    if (!algorithm.empty()) ch += ", algorithm=" + algorithm;
    r.headers.push_back({"WWW-Authenticate", ch});
    r.body = "unauthorized";
    return r;
  });
}

// Recomputes the response from the stored password and compares it with the client's. A missing
// parameter reads as "" through operator[].
bool HttpResponder::CheckDigest(const HttpRequestSeen& req, const std::string& realm,
                                const std::string& user, const std::string& password,
                                const std::string& qop, const std::string& algorithm) {
  std::string auth = req.Header("Authorization");
  if (strncasecmp(auth.c_str(), "Digest ", 7) != 0) return false;
  std::map<std::string, std::string> p = ParseAuthParams(auth.substr(7));
  if (p["username"] != user || p["realm"] != realm || p["nonce"] != nonce_) return false;
  // The client may sign the full target or the path without its query; ha2 below is built from the
  // uri it sent, so either form verifies.
  if (p["uri"] != req.target && p["uri"] != req.path) return false;
  // With a qop the client must also send the count and its own nonce, since both go into the hash.
  // Without one the older, shorter formula below applies.
  if (!qop.empty() && (p["qop"] != qop || p["nc"].empty() || p["cnonce"].empty())) return false;
  if (!qop.empty() && p["opaque"] != opaque_) return false;
  std::string ha1raw = Md5Raw(user + ":" + realm + ":" + password);
  std::string ha1 = Hex(ha1raw);
  if (strcasecmp(algorithm.c_str(), "MD5-sess") == 0) {
    // The session key hashes the raw first digest, not its hex digits, together with both nonces.
    // Any other algorithm name, or none, keeps the plain MD5 key.
    ha1 = Hex(Md5Raw(ha1raw + ":" + nonce_ + ":" + p["cnonce"]));
  }
  std::string ha2 = KitMd5Hex(req.method + ":" + p["uri"]);
  std::string expect =
      qop.empty() ? KitMd5Hex(ha1 + ":" + nonce_ + ":" + ha2)
                  : KitMd5Hex(ha1 + ":" + nonce_ + ":" + p["nc"] + ":" + p["cnonce"] + ":" +
                              p["qop"] + ":" + ha2);
  return p["response"] == expect;
}

int HttpResponder::StartPlain(const std::string& ip) {
  server_.SetBindAddress(ip);
  return server_.Start([this](KitStream& s) { ServeConnection(s); });
}

int HttpResponder::StartTls(const TestCert& cert, const std::string& ip) {
  // The address and certificate are set before Start, which is given the handler and returns the
  // result passed to the caller.
  server_.SetBindAddress(ip);
  server_.SetTls(cert);
  return server_.Start([this](KitStream& s) { ServeConnection(s); });
}

void HttpResponder::Stop() { server_.Stop(); }

std::vector<HttpRequestSeen> HttpResponder::Requests() const {
  // Returns a copy taken under the lock, so a test can walk it while requests still arrive.
  std::lock_guard<std::mutex> lk(mu_);
  return requests_;
}

size_t HttpResponder::RequestCount() const {
  std::lock_guard<std::mutex> lk(mu_);
  return requests_.size();
}

HttpReply HttpResponder::Dispatch(const HttpRequestSeen& req) {
  // The route is copied under the lock and called after its release. A route may thus call On or
  // Requests, which would otherwise lock mu_ a second time, and a slow one does not hold up other
  // connections.
  Route route;
  {
    std::lock_guard<std::mutex> lk(mu_);
    auto it = routes_.find(req.path);
    if (it != routes_.end()) {
      route = it->second;
    } else {
      route = fallback_;
    }
  }
  if (route) return route(req);
  HttpReply r;
  r.status = 404;
  r.body = "not found";
  return r;
}

std::string HttpResponder::Serialize(const HttpReply& rep, bool headRequest) {
  // Raw bytes replace everything, including interim heads, framing and the HEAD rule.
  if (!rep.raw.empty()) return rep.raw;
  std::string out;
  for (const std::string& i : rep.interim) out += i;
  out += "HTTP/1.1 " + std::to_string(rep.status) + " " +
         (rep.reason.empty() ? ReasonFor(rep.status) : rep.reason) + "\r\n";
  for (const auto& h : rep.headers) out += h.first + ": " + h.second + "\r\n";
  switch (rep.framing) {
    case HttpReply::Framing::kSized:
      out += "Content-Length: " + std::to_string(rep.body.size()) + "\r\n";
      break;
    case HttpReply::Framing::kChunked:
      out += "Transfer-Encoding: chunked\r\n";
      break;
    default:
      break;
  }
  if (rep.close) out += "Connection: close\r\n";
  out += "\r\n";
  // A HEAD reply keeps the length or chunked header of the full reply and drops just the body.
  if (headRequest || rep.framing == HttpReply::Framing::kNoLength) return out;
  if (rep.framing == HttpReply::Framing::kChunked) {
    // A chunkSize of 0 sends the body as one chunk. An empty body skips the loop, so a step of 0
    // cannot spin. Ten bytes with chunkSize 4 go out as chunks of 4, 4 and 2.
    size_t step = rep.chunkSize == 0 ? rep.body.size() : rep.chunkSize;
    for (size_t off = 0; off < rep.body.size(); off += step) {
      size_t n = std::min(step, rep.body.size() - off);
      char line[32];
      // Chunk sizes are hexadecimal on the wire: 26 bytes are announced as "1a".
      snprintf(line, sizeof(line), "%zx", n);
      out += line + rep.chunkExt + "\r\n" + rep.body.substr(off, n) + "\r\n";
    }
    // The last CRLF ends the trailer section; without trailers or extension this is "0", CRLF,
    // CRLF.
    out += "0" + rep.chunkExt + "\r\n" + rep.trailers + "\r\n";
  } else {
    out += rep.body;
  }
  return out;
}

// Each pass handles one request. A return ends the connection's handler; a stream that ends inside
// a request leaves that request unrecorded.
void HttpResponder::ServeConnection(KitStream& s) {
  int connNo = ++connectionNo_;
  Reader rd(s);
  for (;;) {
    HttpRequestSeen req;
    req.connection = connNo;
    if (!rd.ReadHead(&req.head)) return;
    // Request line and headers.
    size_t eol = req.head.find("\r\n");
    std::string line = req.head.substr(0, eol);
    size_t sp1 = line.find(' ');
    // The target lies between the first and the last space, so a target holding spaces is kept
    // whole. A line with fewer than two spaces ends the connection.
    size_t sp2 = line.rfind(' ');
    if (sp1 == std::string::npos || sp2 == sp1) return;
    req.method = line.substr(0, sp1);
    req.target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    req.version = line.substr(sp2 + 1);
    req.path = req.target.substr(0, req.target.find('?'));
    size_t pos = eol + 2;
    while (pos < req.head.size()) {
      size_t e = req.head.find("\r\n", pos);
      // An empty line marks the end of the headers. Lines without a colon are skipped, though they
      // remain in req.head.
      if (e == pos || e == std::string::npos) break;
      std::string h = req.head.substr(pos, e - pos);
      size_t c = h.find(':');
      if (c != std::string::npos) req.headers.push_back({h.substr(0, c), Trim(h.substr(c + 1))});
      pos = e + 2;
    }
    // Body.
    if (strcasecmp(req.Header("Transfer-Encoding").c_str(), "chunked") == 0) {
      for (;;) {
        std::string sz;
        if (!rd.ReadLine(&sz)) return;
        // Parsing stops at the first non-hex character, so a chunk extension is ignored: "1a;x=1"
        // reads as 26.
        size_t n = strtoul(sz.c_str(), nullptr, 16);
        if (n == 0) {
          std::string t;
          // Trailer lines are read and discarded up to the empty one; left in the buffer they
          // would be taken for the next request's head.
          do {
            if (!rd.ReadLine(&t)) return;
          } while (!t.empty());
          break;
        }
        std::string crlf;
        // The CRLF after the chunk data is consumed too, so the next line read is a size line.
        if (!rd.ReadExact(n, &req.body) || !rd.ReadExact(2, &crlf)) return;
      }
    } else if (req.HasHeader("Content-Length")) {
      long long n = strtoll(req.Header("Content-Length").c_str(), nullptr, 10);
      // A negative length stands for an open-length body, of which openLength_ bytes are awaited;
      // with 0 the reply goes out without reading a body.
      size_t want = n < 0 ? openLength_ : static_cast<size_t>(n);
      if (want > 0 && !rd.ReadExact(want, &req.body)) return;
    }
    HttpReply rep = Dispatch(req);
    {
      std::lock_guard<std::mutex> lk(mu_);
      // Stored after the route has run but before any reply byte is written: a client that has its
      // reply finds the request in Requests(), while a route does not yet see its own.
      requests_.push_back(req);
    }
    if (rep.silent) {
      char tmp[256];
      // Input is read and thrown away just to notice when the client goes.
      while (s.Read(tmp, sizeof(tmp)) > 0) {
      }
      return;
    }
    if (rep.drop) {
      s.Close(true);
      return;
    }
    if (rep.endless) {
      // Passing true leaves out the body, as the blocks below take its place. The loop ends when a
      // write fails.
      std::string head = Serialize(rep, true);
      if (!s.WriteAll(head.data(), head.size())) return;
      const std::string block(16 * 1024, 'e');
      while (s.WriteAll(block.data(), block.size())) {
      }
      return;
    }
    std::string bytes = Serialize(rep, req.method == "HEAD");
    if (rep.trickleMs >= 0 || !rep.endlessTail.empty()) {
      // Written a byte at a time when trickling, the tail without end: the
      // writes fail once the client has gone.
      auto put = [this, &s, &rep](const std::string& text) {
        // Without trickling, which an endless tail alone can bring here, the text goes out in one
        // write.
        if (rep.trickleMs < 0) return s.WriteAll(text.data(), text.size());
        for (char b : text) {
          if (!s.WriteAll(&b, 1)) return false;
          trickled_.fetch_add(1);
          std::this_thread::sleep_for(std::chrono::milliseconds(rep.trickleMs));
        }
        return true;
      };
      if (!put(bytes)) return;
      while (!rep.endlessTail.empty() && put(rep.endlessTail)) {
      }
      // A finite trickled reply closes the connection once its last byte is out, whatever its
      // close flag says.
      if (rep.endlessTail.empty()) s.Close(true);
      return;
    }
    size_t off = 0;
    for (size_t cut : rep.splitAt) {
      // Offsets count from the start of the serialised bytes, head included, and must rise; others
      // are skipped. For 100 bytes, cuts 10, 10, 40 and 200 give pieces 0-10, 10-40 and 40-100.
      if (cut <= off || cut >= bytes.size()) continue;
      if (!s.WriteAll(bytes.data() + off, cut - off)) return;
      off = cut;
      std::this_thread::sleep_for(std::chrono::milliseconds(rep.splitPauseMs));
    }
    if (!s.WriteAll(bytes.data() + off, bytes.size() - off)) return;
    // A close-delimited body has no other end mark, so the client would wait for more if the
    // connection stayed open. If no condition holds, the loop reads the next request with the same
    // Reader.
    bool closeNow = rep.close || rep.abortive ||
                    rep.framing == HttpReply::Framing::kCloseDelimited ||
                    strcasecmp(req.Header("Connection").c_str(), "close") == 0;
    if (closeNow) {
      s.Close(!rep.abortive);
      return;
    }
  }
}

}  // namespace kit
