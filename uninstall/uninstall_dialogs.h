// What the uninstall flow asks of its dialogs. The program links one
// implementation: the real frameless dialogs, or (in the test variant
// only) scripted answers. Nothing in the shipped program answers for the
// user.
#pragma once
#include <stdint.h>

#include <memory>
#include <string>

#include "uninstall/uninstall_progress.h"

enum UninstallDialogResult {
  UNINSTALL_DLG_OTHER = 0,   // closed some other way
  UNINSTALL_DLG_OK = 1,
  UNINSTALL_DLG_CANCEL = 2,
};

enum UninstallMessageLayout {
  UNINSTALL_MSG_TWO_BUTTONS = 0,
  UNINSTALL_MSG_ONE_BUTTON = 1,
};

// The removal as the progress dialog drives it: started from the dialog's
// initialisation, it reports through its progress and, when done, through
// the sink (on its own thread; the sink returns once the dialog shows the
// completion state).
class UninstallRemoval {
 public:
  virtual ~UninstallRemoval() = default;
  virtual UninstallProgress* Progress() = 0;
  [[nodiscard]] virtual int Start(UninstallDoneSink* done) = 0;
};

class UninstallDialogs {
 public:
  virtual ~UninstallDialogs() = default;
  // The screen's horizontal DPI, the scale of every dialog.
  virtual int ScreenDpi() = 0;
  // A plain system message box with one OK button.
  virtual void SystemMessage(const std::string& text) = 0;
  // The message dialog with text and a layout; OK, Cancel or other.
  virtual int Message(const std::string& text, int layout, int dpi, uint16_t langId) = 0;
  // The confirmation; OK only for its Uninstall button.
  virtual int Confirm(int dpi, uint16_t langId) = 0;
  // The progress dialog: starts removal and ends with OK (its Close button
  // after completion) or Cancel (the caption's close after completion).
  virtual int Progress(UninstallRemoval* removal, int dpi, uint16_t langId) = 0;
};

// Made by the dialog implementation the program is linked with; it may
// take its own arguments (a GUI toolkit's) from argc and argv.
std::unique_ptr<UninstallDialogs> UninstallCreateDialogs(int* argc, char** argv);
