// Every test program runs with a home, XDG folders and runtime folder of
// its own (kit::ProgramHome), set before main and before any thread: the
// programs that the code under test starts (the local server, the browser
// host, an installer, the uninstaller's stages) inherit them, and so does
// anything that falls back to $HOME. A test that needs other folders sets
// its own on top. Linked into every test program as an object of its own
// (cmake/orvex.cmake), since nothing names it.
#include <stdlib.h>
#include <unistd.h>

#include "tests/kit/peers/program_env.h"

namespace {

class TestProgramHome {
 public:
  TestProgramHome() : owner_(getpid()), home_(new kit::ProgramHome("orvex-test-home-")) {
    if (home_->Root().empty()) {
      // No folder of its own: better no test run than one on the real home.
      static const char kText[] = "test program: no temporary home could be made under /tmp\n";
      (void)!write(2, kText, sizeof(kText) - 1);
      _exit(2);
    }
    for (const auto& v : home_->Vars()) setenv(v.first.c_str(), v.second.c_str(), 1);
  }
  ~TestProgramHome() {
    // A forked child that exits normally runs this too: only the process
    // that made the folder removes it.
    if (getpid() == owner_) delete home_;
  }
  TestProgramHome(const TestProgramHome&) = delete;
  TestProgramHome& operator=(const TestProgramHome&) = delete;

 private:
  pid_t owner_;
  kit::ProgramHome* home_;
};

TestProgramHome programHome;

}  // namespace
