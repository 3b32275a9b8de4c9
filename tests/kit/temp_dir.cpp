#include <gtest/gtest.h>

#include "tests/kit/temp_dir.h"

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace kit {

TempDir::TempDir(const char* prefix) {
  std::string pattern = std::string("/tmp/") + prefix + "XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp failed: " + pattern);
  path_ = buf.data();
}

TempDir::~TempDir() {
  std::error_code ec;
  // Give folders back the owner's rights so their entries can go. Links are
  // not followed: a link may point out of the folder.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  for (fs::recursive_directory_iterator it(path_, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeEc;
    if (it->symlink_status(typeEc).type() == fs::file_type::directory) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, typeEc);
    }
  }
  ec.clear();
  fs::remove_all(path_, ec);
  std::error_code statEc;
  if (ec || fs::exists(fs::symlink_status(path_, statEc))) {
    ADD_FAILURE() << "could not remove " << path_ << ": " << ec.message();
  }
}

}  // namespace kit
