/*
 * Plays the user's part in the uninstall flow. A message or confirmation writes a transcript line
 * and gives the scripted answer at once; Progress instead starts the removal and blocks until
 * OnUninstallDone reports its end. The transcript, the progress values and the completion state
 * share one mutex. It is not recursive and Note takes it, so callers have to let go of it before
 * they note a line.
 */
#include "tests/uninstall/scripted_dialogs.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "uninstall/uninstall_texts.h"

namespace kit {

namespace {

// A word other than these two, misspelt ones included, counts as cancel.
int Answer(const std::string& v) {
  if (v == "ok") return UNINSTALL_DLG_OK;
  if (v == "other") return UNINSTALL_DLG_OTHER;
  return UNINSTALL_DLG_CANCEL;
}

std::string OneLine(std::string s) {
  for (auto& c : s)
    if (c == '\n') c = '|';
  return s;
}

}  // namespace

DialogScript ReadDialogScript(const std::string& path) {
  DialogScript s;
  std::ifstream in(path);
  std::string key, value;
  // Reads pairs split at white space. A file that cannot be opened yields none and leaves the
  // defaults, an unknown key is dropped with its value, and a repeated key takes the last value.
  while (in >> key >> value) {
    if (key == "tool-running") s.toolRunning = Answer(value);
    else if (key == "damaged") s.damaged = Answer(value);
    else if (key == "confirm") s.confirm = Answer(value);
    else if (key == "close") s.close = Answer(value);
    else if (key == "dpi") s.dpi = atoi(value.c_str());
  }
  return s;
}

ScriptedDialogs::ScriptedDialogs(const DialogScript& script, const std::string& transcriptPath)
    : script_(script), path_(transcriptPath) {}

void ScriptedDialogs::Note(const std::string& line) {
  std::lock_guard<std::mutex> hold(lock_);
  lines_.push_back(line);
  if (path_.empty()) return;
  // Opened anew for each line in append mode, so several processes can add to the same transcript.
  int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  std::string l = line + "\n";
  ssize_t n = write(fd, l.data(), l.size());
  (void)n;
  close(fd);
}

void ScriptedDialogs::SystemMessage(const std::string& text) { Note("system-message " + text); }

int ScriptedDialogs::Message(const std::string& text, int layout, int dpi, uint16_t langId) {
  Note("message " + std::to_string(layout) + " " + std::to_string(dpi) + " " + std::to_string(langId) +
       " " + OneLine(text));
  // The dialog is told apart by its text, loaded again in the same language; a text that differs
  // gets the damaged answer.
  return text == UninstallLoadString(UNINSTALL_IDS_TOOL_RUNNING, langId) ? script_.toolRunning
                                                                           : script_.damaged;
}

int ScriptedDialogs::Confirm(int dpi, uint16_t langId) {
  UninstallConfirmTexts t = UninstallConfirmTextsFor(langId);
  Note("confirm " + std::to_string(dpi) + " " + std::to_string(langId) + " " + t.uninstall + "/" +
       t.cancel);
  return script_.confirm;
}

int ScriptedDialogs::Progress(UninstallRemoval* removal, int dpi, uint16_t langId) {
  Note("progress-dialog " + std::to_string(dpi));
  {
    std::lock_guard<std::mutex> hold(lock_);
    langId_ = langId;
    done_ = false;
  }
  removal->Progress()->SetObserver(this);
  if (removal->Start(this) != 0) {
    Note("worker-not-started");
    return UNINSTALL_DLG_CANCEL;
  }
  std::unique_lock<std::mutex> hold(lock_);
  // The predicate also covers a removal that finishes before the wait begins, whose notification
  // would otherwise be missed.
  doneCv_.wait(hold, [this] { return done_; });
  hold.unlock();
  Note(script_.close == UNINSTALL_DLG_OK ? "close" : "caption-close");
  return script_.close;
}

void ScriptedDialogs::OnProgress(int percent, const std::string& status) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    percents_.push_back(percent);
  }
  Note("progress " + std::to_string(percent) + " " + status);
}

void ScriptedDialogs::OnUninstallDone(int failures) {
  uint16_t lang;
  {
    std::lock_guard<std::mutex> hold(lock_);
    lang = langId_;
  }
  UninstallDoneTexts t = UninstallDoneTextsFor(lang, failures > 0);
  // Noted before done_ is set, so this line comes ahead of the close line that Progress writes
  // once it wakes.
  Note("done " + std::to_string(failures) + " " + t.close + " " + t.sentence);
  std::lock_guard<std::mutex> hold(lock_);
  doneFailures_ = failures;
  done_ = true;
  doneCv_.notify_all();
}

std::vector<std::string> ScriptedDialogs::Transcript() const {
  std::lock_guard<std::mutex> hold(lock_);
  return lines_;
}

std::vector<int> ScriptedDialogs::Percents() const {
  std::lock_guard<std::mutex> hold(lock_);
  return percents_;
}

int ScriptedDialogs::DoneFailures() const {
  std::lock_guard<std::mutex> hold(lock_);
  return doneFailures_;
}

}  // namespace kit
