// What the desktop's task bar shows of each dialog a user can open: its
// caption and the product's name, never a class or form name, in every
// language the dialog is shown in.
#include <gtest/gtest.h>

#include <QString>
#include <memory>

#include "shell/dialogs/account_welcome_page_widget.h"
#include "shell/dialogs/evidence_download_success_dialog.h"
#include "shell/dialogs/exit_widget.h"
#include "shell/dialogs/login_service_change_widget.h"
#include "shell/dialogs/network_setting_dialog.h"
#include "shell/dialogs/qz_message_dialog.h"
#include "shell/dialogs/qz_warning_dialog.h"
#include "shell/dialogs/setting_option_widget.h"
#include "shell/widgets/qz_widget_utils.h"
#include "tests/shell/shell_english.h"
#include "tests/shell/shell_qt_app.h"

namespace {

class DialogTitles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { kit::ShellQtApp(); }
};

TEST_F(DialogTitles, EachDialogIsNamedByItsCaptionAndTheProduct) {
  kit::EnglishTranslation english;
  struct Case {
    const char* title;
    std::unique_ptr<QWidget> dialog;
  };
  Case cases[] = {
      {"Exit - Orvex Config Tool", std::make_unique<ExitWidget>()},
      {"System Settings - Orvex Config Tool", std::make_unique<SettingOptionWidget>()},
      {"Network Settings - Orvex Config Tool", std::make_unique<NetworkSettingDialog>()},
      {"Download Success - Orvex Config Tool", std::make_unique<EvidenceDownloadSuccessDialog>()},
      {"Log In - Orvex Config Tool", std::make_unique<AccountWelcomePageWidget>()},
      {"Orvex Config Tool", std::make_unique<LoginServiceChangeWidget>()},
      {"Orvex Config Tool", std::make_unique<QZMessageDialog>()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.dialog->windowTitle().toStdString(), c.title);
  }
  QZWarningDialog warning(nullptr, 0, true);
  warning.setTexts(QStringLiteral("Software Version"), QStringLiteral("m"), QString());
  EXPECT_EQ(warning.windowTitle().toStdString(), "Software Version - Orvex Config Tool");
}

TEST_F(DialogTitles, TheTitleTextFoldsItsCaption) {
  EXPECT_EQ(QZWindowTitle(QString()).toStdString(), "Orvex Config Tool");
  EXPECT_EQ(QZWindowTitle(QStringLiteral("  ")).toStdString(), "Orvex Config Tool");
  EXPECT_EQ(QZWindowTitle(QStringLiteral("Orvex Config Tool")).toStdString(), "Orvex Config Tool");
  EXPECT_EQ(QZWindowTitle(QStringLiteral("Two\nlines ")).toStdString(), "Two lines - Orvex Config Tool");
}

}  // namespace
