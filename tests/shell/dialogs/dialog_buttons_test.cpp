// Every button of every dialog a user can open takes a press at its
// middle as the pointer gives it, through the window: nothing the dialog
// keeps (its loading overlay among them) lies over a button.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <memory>
#include <vector>

#include "shell/dialogs/qz_warning_dialog.h"
#include "tests/shell/button_hits.h"
#include "tests/shell/shell_english.h"
#include "tests/shell/shell_qt_app.h"
#include "tests/shell/user_dialogs.h"

namespace {

class DialogButtons : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { kit::ShellQtApp(); }
};

TEST_F(DialogButtons, APressAtEachButtonsMiddleReachesThatButton) {
  kit::EnglishTranslation english;
  auto warning = std::make_unique<QZWarningDialog>(nullptr, 0, true);
  warning->setTexts(QStringLiteral("Orvex Config Tool"), QStringLiteral("The program is running."), QString());
  std::vector<kit::UserDialog> cases = kit::UserDialogs();
  cases.push_back({"warning", "", std::move(warning)});
  for (kit::UserDialog& c : cases) {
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
