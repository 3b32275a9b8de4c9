// The toast window: the queue and its timing (the timer's ticks driven by
// the test, one run on the real clock), icons and styles per kind, and the
// placement over the anchor inside the screen.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>

#include "shell/dialogs/qz_toast_dialog.h"
#include "tests/shell/shell_qt_app.h"

namespace {

class ToastDialogTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { kit::ShellQtApp(); }
  void SetUp() override {
    toast = QZToastDialog::instance();
    QZToastDialog::setAnchorWidget(nullptr);
    toast->setToastStyle(QString(), QString(), ":/CustoviaSystem/Resources/success_max.png",
                         ":/CustoviaSystem/Resources/error_max.png",
                         ":/CustoviaSystem/Resources/warning_max.png");
  }
  void TearDown() override { Drain(); }
  // Ticks the timer until the window is idle again.
  void Drain() {
    kit::ClearToasts();
    ASSERT_FALSE(toast->isVisible());
  }
  QString Shown() const { return toast->textLabel()->text(); }
  int Interval() const { return toast->toastTimer().interval(); }

  QZToastDialog* toast = nullptr;
};

TEST_F(ToastDialogTest, OneWindowForTheProcess) {
  EXPECT_EQ(QZToastDialog::instance(), toast);
  EXPECT_EQ(toast->windowFlags(), Qt::WindowFlags(264203));
  EXPECT_TRUE(toast->testAttribute(Qt::WA_TranslucentBackground));
  EXPECT_FALSE(toast->isVisible());
  EXPECT_FALSE(toast->toastTimer().isActive());
}

TEST_F(ToastDialogTest, WaitingToastsAreCutWhileOthersWait) {
  toast->showToast(nullptr, "A", 1500);
  toast->showToast(nullptr, "B", 1500);
  toast->showToast(nullptr, "C", 1500);
  struct Step {
    const char* text;
    int interval;
  } steps[] = {{"A", 1500}, {"B", 500}, {"C", 1500}};
  for (const Step& s : steps) {
    EXPECT_TRUE(toast->isVisible());
    EXPECT_TRUE(toast->toastTimer().isActive());
    EXPECT_EQ(Shown(), s.text);
    EXPECT_EQ(Interval(), s.interval) << s.text;
    toast->slotTimeOut();
  }
  EXPECT_FALSE(toast->isVisible());
  EXPECT_FALSE(toast->toastTimer().isActive());
  EXPECT_EQ(toast->waitingCount(), 0);
}

TEST_F(ToastDialogTest, ShortToastsRunOutOnTheRealClock) {
  QElapsedTimer clock;
  clock.start();
  toast->showToast(nullptr, "first", 40);
  toast->showToast(nullptr, "second", 40);
  EXPECT_TRUE(QTest::qWaitFor([&] { return Shown() == "second"; }, 5000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !toast->isVisible(); }, 5000));
  EXPECT_FALSE(toast->toastTimer().isActive());
  // Two intervals of 40 ms (coarse timers may fire a little early).
  EXPECT_GE(clock.elapsed(), 70);
}

TEST_F(ToastDialogTest, ASecondRequestOfTheLastWaitingTextIsDropped) {
  toast->showToast(nullptr, "X", 1500);
  toast->showToast(nullptr, "A", 1500);
  toast->showToast(nullptr, "A", 1500);
  EXPECT_EQ(toast->waitingCount(), 1);
  // Only the last waiting entry is compared.
  toast->showToast(nullptr, "B", 1500);
  toast->showToast(nullptr, "A", 1500);
  EXPECT_EQ(toast->waitingCount(), 3);
}

TEST_F(ToastDialogTest, TheTextOnScreenAskedAgainStaysForOneMoreInterval) {
  toast->showToast(nullptr, "A", 1200);
  toast->showToast(nullptr, "A", 1200);
  EXPECT_EQ(toast->waitingCount(), 1);
  toast->slotTimeOut();  // the second A is dropped, A stays
  EXPECT_TRUE(toast->isVisible());
  EXPECT_EQ(Shown(), "A");
  EXPECT_TRUE(toast->toastTimer().isActive());
  EXPECT_EQ(Interval(), 1200);
  toast->slotTimeOut();
  EXPECT_FALSE(toast->isVisible());
}

TEST_F(ToastDialogTest, ANegativeDurationStillEnds) {
  toast->showToast(nullptr, "A", -5);
  EXPECT_TRUE(toast->toastTimer().isActive());
  EXPECT_EQ(Interval(), QZToastDialog::kDefaultDurationMs);
  toast->showToast(nullptr, "B", -5);
  toast->slotTimeOut();
  EXPECT_EQ(Interval(), QZToastDialog::kDefaultDurationMs);
}

TEST_F(ToastDialogTest, IconsAndStylesPerKind) {
  const QString ownPanel = "background: #123456;";
  const QString ownText = "color: #654321;";
  const QString ownIcon = "border: 1px solid red;";
  // Kind 1 with its own styles: the stored styles and the error icon.
  toast->showCustomToast(nullptr, "custom", 1500, ToastIconError, ownPanel, ownText, ownIcon,
                         QString(), 0.8f);
  EXPECT_FALSE(toast->iconLabel()->isHidden());
  EXPECT_EQ(toast->iconLabel()->pixmap(Qt::ReturnByValue).toImage(),
            QPixmap(":/CustoviaSystem/Resources/error_max.png").toImage());
  const QString storedText = toast->textLabel()->styleSheet();
  EXPECT_TRUE(storedText.contains("#F46055"));
  EXPECT_TRUE(toast->iconLabel()->styleSheet().contains("max-height: 16px"));
  Drain();

  // Kind 3 with empty styles clears all three for its time, showing the
  // image at its own size; the next toast of another kind restores them.
  toast->showImageToast(nullptr, "image", QString(), QString(), QString(),
                        ":/CustoviaSystem/Resources/warning_max.png", 0.8f, 1500);
  toast->showSuccessToast(nullptr, "success", 1500);
  EXPECT_TRUE(toast->panelWidget()->styleSheet().isEmpty());
  EXPECT_TRUE(toast->textLabel()->styleSheet().isEmpty());
  EXPECT_TRUE(toast->iconLabel()->styleSheet().isEmpty());
  EXPECT_EQ(toast->iconLabel()->size(), QSize(48, 48));
  toast->slotTimeOut();
  EXPECT_EQ(Shown(), "success");
  EXPECT_EQ(toast->textLabel()->styleSheet(), storedText);
  EXPECT_TRUE(toast->iconLabel()->styleSheet().contains("max-height: 16px"));
  EXPECT_EQ(toast->iconLabel()->pixmap(Qt::ReturnByValue).toImage(),
            QPixmap(":/CustoviaSystem/Resources/success_max.png").toImage());
  Drain();

  // Kind 4 after kind 0: no icon.
  toast->showSuccessToast(nullptr, "ok", 1500);
  toast->showToast(nullptr, "plain", 1500);
  EXPECT_FALSE(toast->iconLabel()->isHidden());
  toast->slotTimeOut();
  EXPECT_TRUE(toast->iconLabel()->isHidden());
  Drain();

  // A kind outside 0..4 shows no icon either.
  toast->showCustomToast(nullptr, "odd", 1500, 9, QString(), QString(), QString(), QString(),
                         0.8f);
  EXPECT_TRUE(toast->iconLabel()->isHidden());
}

TEST_F(ToastDialogTest, WithoutAnyAnchorTheToastSitsTopLeftOfThePrimaryScreen) {
  toast->showToast(nullptr, "nowhere", 1500);
  QRect g = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_EQ(toast->pos(), g.topLeft());
}

TEST_F(ToastDialogTest, PlacedAtTheRatioOfTheAnchorsHeight) {
  // Frameless: the offscreen platform puts a frame of its own around
  // other windows.
  QWidget anchor(nullptr, Qt::FramelessWindowHint);
  anchor.setGeometry(100, 100, 400, 500);
  anchor.show();
  ASSERT_EQ(QZToastDialog::widgetGlobalRect(&anchor), QRect(100, 100, 400, 500));
  toast->showToast(&anchor, "over the anchor", 1500);
  EXPECT_EQ(toast->y(), 500);  // 500 * 0.8 + 100: the top edge, not the middle
  EXPECT_EQ(toast->x(), 100 + (400 - toast->width()) / 2);
  Drain();

  // A ratio that would put it below the screen keeps it inside.
  toast->showCustomToast(&anchor, "low", 1500, ToastIconNone, QString(), QString(), QString(),
                         QString(), 5.0f);
  QRect g = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_EQ(toast->y(), g.bottom() - toast->height());
  Drain();

  // The global anchor stands in for a request without one, and a
  // destroyed anchor is forgotten.
  {
    QWidget global(nullptr, Qt::FramelessWindowHint);
    global.setGeometry(0, 0, 200, 100);
    global.show();
    QZToastDialog::setAnchorWidget(&global);
    toast->showGlobalToast("global", 1500);
    EXPECT_EQ(toast->y(), 80);
    Drain();
  }
  EXPECT_EQ(QZToastDialog::anchorWidget(), nullptr);
  toast->showGlobalToast("after", 1500);
  EXPECT_EQ(toast->pos(), QGuiApplication::primaryScreen()->availableGeometry().topLeft());
}

TEST_F(ToastDialogTest, SetToastTextNeitherShowsNorStarts) {
  toast->setToastText("quiet", QRect(0, 0, 100, 100));
  EXPECT_EQ(Shown(), "quiet");
  EXPECT_FALSE(toast->isVisible());
  EXPECT_FALSE(toast->toastTimer().isActive());
  EXPECT_TRUE(QZToastDialog::widgetGlobalRect(nullptr).isNull());
}

}  // namespace
