// The local web application's pages.
#include "standins/server/web_pages.h"

#include <QFile>

namespace localserver {

namespace {

// Answers a GET from one folder on disk. Get turns the path into a file name, and opens the file
// only once IsPlainName and TypeOf have both accepted that name. Each refusal ends in the same
// NotFound answer, so a bad name looks just like a missing file. Nothing is cached: a changed file
// is served on the next request.
bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

HttpAnswer NotFound() {
  HttpAnswer a;
  a.status = 404;
  a.contentType = "text/plain";
  a.body = "Not Found";
  return a;
}

}  // namespace

std::string WebPages::TypeOf(const std::string& name) {
  // The comparison is case-sensitive, so "page.HTML" has no type and is not served.
  if (EndsWith(name, ".html")) return "text/html;charset=UTF-8";
  if (EndsWith(name, ".js")) return "text/javascript;charset=UTF-8";
  if (EndsWith(name, ".css")) return "text/css;charset=UTF-8";
  if (EndsWith(name, ".png")) return "image/png";
  if (EndsWith(name, ".svg")) return "image/svg+xml";
  return "";
}

bool WebPages::IsPlainName(const std::string& name) {
  // For "/a/b.js" the name is "a/b.js", which fails at its slash.
  if (name.empty() || name.size() > 128 || name[0] == '.') return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

HttpAnswer WebPages::Get(const std::string& path) const {
  if (path.empty() || path[0] != '/') return NotFound();
  const std::string name = path == "/" ? "index.html" : path.substr(1);
  const std::string type = TypeOf(name);
  if (folder_.empty() || !IsPlainName(name) || type.empty()) return NotFound();
  QFile file(QString::fromStdString(folder_ + "/" + name));
  if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileBytes) return NotFound();
  HttpAnswer a;
  a.contentType = type;
  a.body = file.readAll().toStdString();
  return a;
}

}  // namespace localserver
