// The dialogs a user can open from the window, each made fresh with the
// caption its task bar entry shows in English. The tests that walk every
// dialog take them from here, so a dialog added to the window is added once
// and every such test covers it. The running-copy warning is not among
// them: its caption is the text it is given, and each test gives its own.
#pragma once
#include <QWidget>

#include <memory>
#include <vector>

#include "shell/dialogs/account_welcome_page_widget.h"
#include "shell/dialogs/evidence_download_success_dialog.h"
#include "shell/dialogs/exit_widget.h"
#include "shell/dialogs/login_service_change_widget.h"
#include "shell/dialogs/network_setting_dialog.h"
#include "shell/dialogs/qz_message_dialog.h"
#include "shell/dialogs/setting_option_widget.h"

namespace kit {

struct UserDialog {
  const char* name;
  const char* title;  // under the English translation
  std::unique_ptr<QWidget> dialog;
};

inline std::vector<UserDialog> UserDialogs() {
  std::vector<UserDialog> dialogs;
  dialogs.push_back({"exit", "Exit - Orvex Config Tool", std::make_unique<ExitWidget>()});
  dialogs.push_back({"system settings", "System Settings - Orvex Config Tool", std::make_unique<SettingOptionWidget>()});
  dialogs.push_back(
      {"network settings", "Network Settings - Orvex Config Tool", std::make_unique<NetworkSettingDialog>()});
  dialogs.push_back(
      {"download success", "Download Success - Orvex Config Tool", std::make_unique<EvidenceDownloadSuccessDialog>()});
  dialogs.push_back({"log in", "Log In - Orvex Config Tool", std::make_unique<AccountWelcomePageWidget>()});
  dialogs.push_back({"login service", "Orvex Config Tool", std::make_unique<LoginServiceChangeWidget>()});
  dialogs.push_back({"message", "Orvex Config Tool", std::make_unique<QZMessageDialog>()});
  return dialogs;
}

}  // namespace kit
