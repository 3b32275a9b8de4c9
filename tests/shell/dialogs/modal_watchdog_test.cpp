// The watchdog over modal dialogs nobody answers: such a dialog is closed
// and fails the running test; one the test answers in time is left alone.
#include <gtest/gtest.h>

#include <gtest/gtest-spi.h>

#include <QDialog>
#include <QTimer>

#include "tests/kit/modal_watchdog.h"
#include "tests/shell/shell_qt_app.h"

namespace {

class ModalWatchdogTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { kit::ShellQtApp(); }
  void SetUp() override { kit::ModalWatchdog::SetLimitMs(400); }
  void TearDown() override { kit::ModalWatchdog::SetLimitMs(0); }
};

TEST_F(ModalWatchdogTest, AModalNobodyAnswersIsClosedAndFailsTheTest) {
  QDialog stray;
  stray.setWindowTitle("stray");
  int result = -1;
  EXPECT_NONFATAL_FAILURE(result = stray.exec(), "a modal dialog nobody answered (QDialog \"stray\")");
  EXPECT_EQ(result, QDialog::Rejected);
  EXPECT_FALSE(stray.isVisible());
}

TEST_F(ModalWatchdogTest, AModalTheTestAnswersIsLeftAlone) {
  QDialog answered;
  QTimer::singleShot(150, &answered, &QDialog::accept);
  EXPECT_EQ(answered.exec(), QDialog::Accepted);
}

}  // namespace
