// Dialogs that answer from a script, for the test variant of the uninstall
// program and for tests that run its flow in their own process. Every
// dialog shown, every progress value and the completion are written to a
// transcript (in memory and, when a path is given, to a file, one line
// each, as they happen).
//
// The test variant reads its script from the file named by
// ORVEX_UNINSTALL_SCRIPT ("key value" lines; keys tool-running, damaged,
// confirm, close; values ok, cancel, other; "dpi N") and writes its
// transcript to ORVEX_UNINSTALL_TRANSCRIPT. Answers not given are cancel.
#pragma once
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "uninstall/uninstall_dialogs.h"

namespace kit {

struct DialogScript {
  int toolRunning = UNINSTALL_DLG_CANCEL;  // string 140
  int damaged = UNINSTALL_DLG_OK;          // string 136
  int confirm = UNINSTALL_DLG_CANCEL;
  int close = UNINSTALL_DLG_OK;            // how the progress dialog ends
  int dpi = 96;
};

// Reads a script file; the defaults for what it does not say.
DialogScript ReadDialogScript(const std::string& path);

class ScriptedDialogs : public UninstallDialogs,
                        public UninstallProgressObserver,
                        public UninstallDoneSink {
 public:
  explicit ScriptedDialogs(const DialogScript& script, const std::string& transcriptPath = "");

  int ScreenDpi() override { return script_.dpi; }
  void SystemMessage(const std::string& text) override;
  int Message(const std::string& text, int layout, int dpi, uint16_t langId) override;
  int Confirm(int dpi, uint16_t langId) override;
  int Progress(UninstallRemoval* removal, int dpi, uint16_t langId) override;

  // Lines so far, and the progress values the worker published.
  std::vector<std::string> Transcript() const;
  std::vector<int> Percents() const;
  int DoneFailures() const;

  void Note(const std::string& line);

  void OnProgress(int percent, const std::string& status) override;
  void OnUninstallDone(int failures) override;

 private:

  DialogScript script_;
  std::string path_;
  mutable std::mutex lock_;
  std::condition_variable doneCv_;
  bool done_ = false;
  int doneFailures_ = -1;
  uint16_t langId_ = 1033;
  std::vector<std::string> lines_;
  std::vector<int> percents_;
};

}  // namespace kit
