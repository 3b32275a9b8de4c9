// The settings dialog's folder picker (Qt's own dialog, whose file model
// runs a thread inside Qt) and its language change, without an engine: the
// chosen folder, shown with its tool tip, and kept in view across a
// language change.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "shell/dialogs/setting_option_widget.h"
#include "tests/kit/temp_dir.h"
#include "tests/shell/shell_qt_app.h"
#include "tests/shell/shell_translator.h"

namespace {

class SettingsPickerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { kit::ShellQtApp(); }
  kit::TempDir tmp{"orvex-picker-"};
};

TEST_F(SettingsPickerTest, ThePickerChoosesTheSavePath) {
  const QString picked = QString::fromStdString(tmp.Path()) + "/picked";
  ASSERT_TRUE(QDir().mkpath(picked));
  SettingOptionWidget dialog;
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  struct Case {
    bool accept;
    QString expected;
  } cases[] = {{false, QString()}, {true, picked}, {false, picked}};
  for (const Case& c : cases) {
    bool seen = false;
    QTimer::singleShot(0, &dialog, [&] {
      QFileDialog* picker = nullptr;
      if (!QTest::qWaitFor(
              [&] { return (picker = dialog.findChild<QFileDialog*>("savePathPicker")) && picker->isVisible(); },
              5000))
        return;
      seen = picker->fileMode() == QFileDialog::Directory && picker->windowTitle() == "IPCAPP_SETTING_SELECT_PATH";
      if (c.accept) {
        picker->selectFile(picked);
        static_cast<QDialog*>(picker)->accept();  // the picker's own accept, through its base
      } else {
        picker->reject();
      }
    });
    dialog.slotBtnPathChangeToClicked();
    EXPECT_TRUE(seen);
    EXPECT_EQ(dialog.chosenSavePath(), c.expected);
    EXPECT_EQ(dialog.etStoragePath->toolTip(), c.expected);
    if (c.accept) {
      EXPECT_EQ(dialog.etStoragePath->text(), " " + picked);
      EXPECT_EQ(dialog.etStoragePath->cursorPosition(), 0);
    }
  }
  // A language change keeps the chosen folder in view.
  kit::MarkingTranslator marking("[xx] ");
  kit::InstalledTranslator xx(&marking);
  EXPECT_EQ(dialog.label_4->text(), "[xx] System Settings");
  EXPECT_EQ(dialog.btnOK->text(), "[xx] Confirm");
  EXPECT_EQ(dialog.etStoragePath->toolTip(), picked);
}

}  // namespace
