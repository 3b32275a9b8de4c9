// The test variant's dialogs: the script and transcript named by the
// environment (the shipped program links the real dialogs instead).
#include <stdlib.h>
#include <unistd.h>

#include "tests/uninstall/scripted_dialogs.h"

namespace {

// The start and end of each stage go to the transcript.
class ProgramDialogs : public kit::ScriptedDialogs {
 public:
  ProgramDialogs(const kit::DialogScript& s, const std::string& path, int argc) : ScriptedDialogs(s, path) {
    Note("start " + std::to_string((int)getpid()) + " " + std::to_string(argc));
  }
  ~ProgramDialogs() override { Note("exit " + std::to_string((int)getpid())); }
};

}  // namespace

std::unique_ptr<UninstallDialogs> UninstallCreateDialogs(int* argc, char** /*argv*/) {
  const char* script = getenv("ORVEX_UNINSTALL_SCRIPT");
  const char* transcript = getenv("ORVEX_UNINSTALL_TRANSCRIPT");
  kit::DialogScript s = script && *script ? kit::ReadDialogScript(script) : kit::DialogScript();
  return std::unique_ptr<UninstallDialogs>(new ProgramDialogs(s, transcript ? transcript : "", argc ? *argc : 0));
}
