// The log of one module in a file of a fresh folder for the life of the
// object, at the debug level or the one given; the log goes back to its
// quiet start-up state when the object goes.
//
//   kit::LogCapture log("orvex-list-log-", QZWLOG_MOD_ENGINE);
//   ...
//   EXPECT_NE(std::string::npos, log.Text().find("parse error"));
#pragma once
#include <stdint.h>

#include <string>

#include "tests/kit/read_file.h"
#include "tests/kit/temp_dir.h"
#include "vms-libs/util/qzwlog.h"

namespace kit {

class LogCapture {
 public:
  LogCapture(const char* prefix, int32_t module, int32_t level = QZWLOG_DEBUG)
      : dir_(prefix), path_(dir_.Path() + "/test.log") {
    QZWLogSetModule(1, module);
    QZWLogSetLevel(level);
    opened_ = QZWLogSetFile(path_.c_str()) == 0;
  }
  ~LogCapture() {
    QZWLogReset();
    QZWLogSetOutput(0);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // False when the file could not be made: a test that looks for what is
  // absent from the log would then pass on nothing.
  bool Opened() const { return opened_; }
  // Closes the file and returns what was written.
  std::string Text() {
    QZWLogClose();
    return ReadFile(path_);
  }
  // What was written since the start or the last take; the file is then
  // opened again empty, module and level kept, so each take is one case's.
  std::string Take() {
    std::string text = Text();
    opened_ = QZWLogSetFile(path_.c_str()) == 0;
    return text;
  }
  // What was written so far (each line is flushed), the file staying open.
  std::string Peek() const { return ReadFile(path_); }

 private:
  TempDir dir_;
  std::string path_;
  bool opened_ = false;
};

}  // namespace kit
