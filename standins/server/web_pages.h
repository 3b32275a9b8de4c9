// The local web application's pages, served over HTTPS from one folder
// (by default webapp/ beside the server's program, where the build puts
// them). Only plain file names directly in that folder with a known type
// are served: no sub-folders, no names starting with a dot, nothing that
// could lead out of the folder. "/" is the index page.
#pragma once
#include <string>

#include "standins/server/http_wire.h"

namespace localserver {

class WebPages {
 public:
  static constexpr long long kMaxFileBytes = 4 * 1024 * 1024;

  explicit WebPages(std::string folder) : folder_(std::move(folder)) {}

  // A GET of path: the file with its type, or 404.
  HttpAnswer Get(const std::string& path) const;
  // The content type of a file name; "" for a type that is not served.
  static std::string TypeOf(const std::string& name);
  // A name that may be served (no separator, no leading dot, only
  // letters, digits, '.', '-' and '_').
  static bool IsPlainName(const std::string& name);

 private:
  std::string folder_;
};

}  // namespace localserver
