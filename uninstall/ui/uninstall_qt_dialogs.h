// The uninstaller's dialogs on Qt Widgets: the confirmation, the progress
// dialog and the message dialog, with the system's message box for the
// plain "already running" note.
#pragma once
#include <memory>

#include <QApplication>

#include "uninstall/uninstall_dialogs.h"

class QtUninstallDialogs : public UninstallDialogs {
 public:
  // Makes the application object when the program has none yet.
  QtUninstallDialogs(int* argc, char** argv);
  ~QtUninstallDialogs() override;

  int ScreenDpi() override;
  void SystemMessage(const std::string& text) override;
  int Message(const std::string& text, int layout, int dpi, uint16_t langId) override;
  int Confirm(int dpi, uint16_t langId) override;
  int Progress(UninstallRemoval* removal, int dpi, uint16_t langId) override;

 private:
  std::unique_ptr<QApplication> app_;
};
