// A fresh folder under /tmp for one test, removed with all it holds when the
// object goes (write-protected folders inside too).
//
//   kit::TempDir tmp("orvex-reg-");  // /tmp/orvex-reg-XXXXXX
//   std::string file = tmp.Path() + "/a.db";
#pragma once
#include <string>

namespace kit {

class TempDir {
 public:
  // Throws std::runtime_error when the folder cannot be made, which fails
  // the test before it runs on an empty path.
  explicit TempDir(const char* prefix);
  // A folder that cannot be removed fails the test.
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace kit
