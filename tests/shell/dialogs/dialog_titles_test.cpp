// What the desktop's task bar shows of each dialog a user can open: its
// caption and the product's name, never a class or form name, in every
// language the dialog is shown in.
#include <gtest/gtest.h>

#include <QString>

#include "shell/dialogs/qz_warning_dialog.h"
#include "shell/widgets/qz_widget_utils.h"
#include "tests/shell/shell_english.h"
#include "tests/shell/shell_qt_app.h"
#include "tests/shell/user_dialogs.h"

namespace {

class DialogTitles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { kit::ShellQtApp(); }
};

TEST_F(DialogTitles, EachDialogIsNamedByItsCaptionAndTheProduct) {
  kit::EnglishTranslation english;
  for (const kit::UserDialog& c : kit::UserDialogs()) {
    EXPECT_EQ(c.dialog->windowTitle().toStdString(), c.title) << c.name;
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
