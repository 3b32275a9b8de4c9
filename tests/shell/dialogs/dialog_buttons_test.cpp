// Every button of every dialog a user can open takes a press at its
// middle as the pointer gives it, through the window: nothing the dialog
// keeps (its loading overlay among them) lies over a button.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "shell/dialogs/account_welcome_page_widget.h"
#include "shell/dialogs/evidence_download_success_dialog.h"
#include "shell/dialogs/exit_widget.h"
#include "shell/dialogs/login_service_change_widget.h"
#include "shell/dialogs/network_setting_dialog.h"
#include "shell/dialogs/qz_message_dialog.h"
#include "shell/dialogs/qz_warning_dialog.h"
#include "shell/dialogs/setting_option_widget.h"
#include "tests/shell/button_hits.h"
#include "tests/shell/shell_english.h"
#include "tests/shell/shell_qt_app.h"

namespace {

class DialogButtons : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { kit::ShellQtApp(); }
};

TEST_F(DialogButtons, APressAtEachButtonsMiddleReachesThatButton) {
  kit::EnglishTranslation english;
  auto warning = std::make_unique<QZWarningDialog>(nullptr, 0, true);
  warning->setTexts(QStringLiteral("Orvex Config Tool"), QStringLiteral("The program is running."), QString());
  struct Case {
    const char* name;
    std::unique_ptr<QWidget> dialog;
  };
  Case cases[] = {
      {"exit", std::make_unique<ExitWidget>()},
      {"system settings", std::make_unique<SettingOptionWidget>()},
      {"network settings", std::make_unique<NetworkSettingDialog>()},
      {"download success", std::make_unique<EvidenceDownloadSuccessDialog>()},
      {"log in", std::make_unique<AccountWelcomePageWidget>()},
      {"login service", std::make_unique<LoginServiceChangeWidget>()},
      {"message", std::make_unique<QZMessageDialog>()},
      {"warning", std::move(warning)},
  };
  for (Case& c : cases) {
    c.dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(c.dialog.get())) << c.name;
    EXPECT_EQ(kit::CoveredButtons(c.dialog.get()), std::vector<std::string>{}) << c.name;
    c.dialog->hide();
  }
}

// The running-copy message ends by its OK button, pressed through the
// window as a user does.
TEST_F(DialogButtons, TheWarningsOkTakesAClickThroughTheWindow) {
  kit::EnglishTranslation english;
  QZWarningDialog dialog(nullptr, 0, false);
  dialog.setTexts(QStringLiteral("Orvex Config Tool"), QStringLiteral("The program is running."), QString());
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  QSignalSpy finished(&dialog, &QDialog::finished);
  QTest::mouseClick(dialog.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                    dialog.btnOK->mapTo(&dialog, dialog.btnOK->rect().center()));
  EXPECT_EQ(finished.count(), 1);
  EXPECT_FALSE(dialog.isVisible());
}

}  // namespace
