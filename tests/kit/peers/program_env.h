// The environment of every program a test starts: a home, config, data and
// cache folder and a runtime folder (0700) of its own under a fresh folder
// in /tmp, so that nothing a started program does (or a regression makes
// it do) reaches the home or the desktop session of whoever runs the tests.
// Engine-free and header-only: the benchmarks start the same programs.
//
//   kit::ProgramHome home("orvex-peer-");
//   kit::ProgramEnv env(home, {{"WEBFRAMEHOST_CONTROL", socket}}, {"DISPLAY"});
//   execve(path, argv, env.Envp());        // or posix_spawn(..., env.Envp())
//
// Qt's QProcess takes home.Vars() into its QProcessEnvironment
// (tests/shell/tool_process.h).
#pragma once
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace kit {

using EnvVars = std::vector<std::pair<std::string, std::string>>;

// The folders; removed with all they hold when the object goes (after the
// program it was for has ended). Root() is empty when /tmp had no room.
class ProgramHome {
 public:
  explicit ProgramHome(const char* prefix = "orvex-home-") {
    std::string pattern = std::string("/tmp/") + prefix + "XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) == nullptr) return;
    root_ = buf.data();
    for (const char* sub : {"/home", "/config", "/share", "/cache", "/run"}) mkdir((root_ + sub).c_str(), 0700);
  }
  ~ProgramHome() {
    if (root_.empty()) return;
    std::error_code ec;
    // A program may have left folders without write rights; links are not
    // followed.
    for (std::filesystem::recursive_directory_iterator it(root_, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code typeEc;
      if (it->symlink_status(typeEc).type() == std::filesystem::file_type::directory)
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, typeEc);
    }
    ec.clear();
    std::filesystem::remove_all(root_, ec);
  }
  ProgramHome(const ProgramHome&) = delete;
  ProgramHome& operator=(const ProgramHome&) = delete;

  const std::string& Root() const { return root_; }
  std::string Home() const { return root_ + "/home"; }
  std::string Runtime() const { return root_ + "/run"; }

  // HOME and the XDG base folders pointing here.
  EnvVars Vars() const {
    return {{"HOME", root_ + "/home"},
            {"XDG_CONFIG_HOME", root_ + "/config"},
            {"XDG_DATA_HOME", root_ + "/share"},
            {"XDG_CACHE_HOME", root_ + "/cache"},
            {"XDG_RUNTIME_DIR", root_ + "/run"}};
  }

 private:
  std::string root_;
};

// This process's environment with home's folders, then set (a later name
// wins, so set may give a shared runtime folder), and without the names in
// unset. Made before a fork: the child only execs with Envp().
class ProgramEnv {
 public:
  ProgramEnv(const ProgramHome& home, const EnvVars& set = {}, const std::vector<std::string>& unset = {}) {
    EnvVars all = home.Vars();
    all.insert(all.end(), set.begin(), set.end());
    auto replaced = [&](const std::string& name) {
      for (const std::string& u : unset)
        if (u == name) return true;
      for (const auto& v : all)
        if (v.first == name) return true;
      return false;
    };
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
      const std::string entry = *e;
      if (!replaced(entry.substr(0, entry.find('=')))) entries_.push_back(entry);
    }
    for (size_t i = 0; i < all.size(); ++i) {
      bool later = false;
      for (size_t j = i + 1; j < all.size(); ++j) later = later || all[j].first == all[i].first;
      bool dropped = false;
      for (const std::string& u : unset) dropped = dropped || u == all[i].first;
      if (!later && !dropped) entries_.push_back(all[i].first + "=" + all[i].second);
    }
    for (std::string& entry : entries_) pointers_.push_back(&entry[0]);
    pointers_.push_back(nullptr);
  }
  ProgramEnv(const ProgramEnv&) = delete;
  ProgramEnv& operator=(const ProgramEnv&) = delete;

  char** Envp() { return pointers_.data(); }
  // The value the program gets for name; "" when it gets none.
  std::string Value(const std::string& name) const {
    for (const std::string& entry : entries_)
      if (entry.compare(0, name.size() + 1, name + "=") == 0) return entry.substr(name.size() + 1);
    return std::string();
  }

 private:
  std::vector<std::string> entries_;
  std::vector<char*> pointers_;
};

}  // namespace kit
