// The test peers' own multipart reader, for the upload tests: delimiter
// lines "--" + boundary, a part head up to the blank line, the content up to
// CRLF and the next delimiter, and the closing delimiter with two more
// hyphens. Written apart from the uploader's code so that a fault there is
// not read back the same way.
#pragma once
#include <stddef.h>

#include <string>
#include <vector>

namespace multipart {

struct Part {
  std::string head;
  std::string content;
};

// The parts of body; empty when it is malformed.
inline std::vector<Part> Parse(const std::string& body, const std::string& boundary) {
  const std::string delimiter = "--" + boundary;
  std::vector<Part> parts;
  if (body.compare(0, delimiter.size(), delimiter) != 0) return {};
  size_t at = 0;
  for (;;) {
    size_t after = at + delimiter.size();
    if (body.compare(after, 4, "--\r\n") == 0 && after + 4 == body.size()) return parts;
    if (body.compare(after, 2, "\r\n") != 0) return {};
    size_t headEnd = body.find("\r\n\r\n", after + 2);
    if (headEnd == std::string::npos) return {};
    size_t next = body.find("\r\n" + delimiter, headEnd + 4);
    if (next == std::string::npos) return {};
    parts.push_back({body.substr(after + 2, headEnd + 2 - after - 2), body.substr(headEnd + 4, next - headEnd - 4)});
    at = next + 2;
  }
}

}  // namespace multipart
