// The welcome page: its results and the one login signal, dragging by the
// title strip only, and its sizes and colours.
#include <gtest/gtest.h>

#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "shell/dialogs/account_welcome_page_widget.h"
#include "tests/shell/shell_qt_app.h"

namespace {

// Mouse events with their global positions as a window system gives them.
// A move carries the held button (moves without one are hover only).
void Mouse(QWidget* to, QEvent::Type type, QPoint local, QPoint global, Qt::MouseButton button) {
  // buttons() is the state after the event: a release leaves none held, while a press and a move
  // count the button as down.
  Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
  // No button causes a move, so its button() is NoButton and the held one appears in buttons()
  // alone.
  QMouseEvent e(type, local, global, type == QEvent::MouseMove ? Qt::NoButton : button, held, Qt::NoModifier);
  // sendEvent delivers before it returns, so a test can read the page's drag state on the next
  // line.
  QCoreApplication::sendEvent(to, &e);
}

class WelcomePageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { kit::ShellQtApp(); }
};

TEST_F(WelcomePageTest, ResultsAndTheLoginSignal) {
  struct Case {
    const char* button;
    int result;
    // How often signalLoginNow is expected, which separates logging in from the two ways of
    // declining; those share the result 0.
    int logins;
  } cases[] = {{"btnWelcome", 1, 1}, {"btnCancle", 0, 0}, {"btnExit", 0, 0}};
  for (const Case& c : cases) {
    AccountWelcomePageWidget page;
    QSignalSpy login(&page, &AccountWelcomePageWidget::signalLoginNow);
    bool shownAtLogin = false;
    // Records the page's visibility at the moment of the signal: the login has to be announced
    // before the page goes away.
    QObject::connect(&page, &AccountWelcomePageWidget::signalLoginNow, [&] { shownAtLogin = page.isVisible(); });
    QTimer::singleShot(0, &page, [&] {
      // The buttons are looked up by object name, so the spelling in the table must match the
      // page's, btnCancle included.
      if (QTest::qWaitFor([&] { return page.isVisible(); }, 5000))
        QTest::mouseClick(page.findChild<QPushButton*>(c.button), Qt::LeftButton);
    });
    EXPECT_EQ(page.exec(), c.result) << c.button;
    EXPECT_EQ(login.count(), c.logins) << c.button;
    if (c.logins) {
      EXPECT_TRUE(shownAtLogin);
    }
    EXPECT_FALSE(page.isVisible());
  }
}

TEST_F(WelcomePageTest, DraggedByTheTitleStripOnly) {
  AccountWelcomePageWidget page;
  page.move(100, 100);
  page.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
  // The strip covers rows 0 to 29, hence the cases at y 29 and y 30 on either side of its edge.
  EXPECT_EQ(page.dragArea(), QRect(0, 0, 460, 30));
  struct Case {
    QPoint at;
    Qt::MouseButton button;
    bool drags;
  } cases[] = {
      {{200, 10}, Qt::LeftButton, true},
      {{200, 29}, Qt::LeftButton, true},
      {{200, 30}, Qt::LeftButton, false},   // just under the strip
      {{230, 120}, Qt::LeftButton, false},  // the texts
      {{200, 10}, Qt::RightButton, false},
  };
  for (const Case& c : cases) {
    // Read anew for each case because drags add up: the first takes the page from (100, 100) to
    // (130, 120), the second on to (160, 140).
    QPoint start = page.pos();
    QPoint global = page.mapToGlobal(c.at);
    Mouse(&page, QEvent::MouseButtonPress, c.at, global, c.button);
    EXPECT_EQ(page.isDragging(), c.drags) << c.at.x() << "," << c.at.y();
    Mouse(&page, QEvent::MouseMove, c.at + QPoint(30, 20), global + QPoint(30, 20), c.button);
    if (c.drags) {
      // The window system may apply a move late, so the new position is waited for.
      EXPECT_TRUE(QTest::qWaitFor([&] { return page.pos() == start + QPoint(30, 20); }, 5000));
    } else {
      EXPECT_EQ(page.pos(), start);
    }
    // After a drag the page has followed the pointer, so the local point is c.at again while the
    // global one keeps the offset.
    Mouse(&page, QEvent::MouseButtonRelease, c.at, global + QPoint(30, 20), c.button);
    EXPECT_FALSE(page.isDragging());
  }
}

TEST_F(WelcomePageTest, SizesTextsAndColours) {
  AccountWelcomePageWidget page;
  page.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
  EXPECT_EQ(page.size(), QSize(460, 409));
  EXPECT_EQ(page.minimumSize(), QSize(460, 400));
  EXPECT_EQ(page.widget_4->size(), QSize(460, 400));
  EXPECT_EQ(page.btnExit->size(), QSize(28, 20));
  EXPECT_EQ(page.frame->size(), QSize(200, 38));
  EXPECT_EQ(page.frame->x(), 130);  // centred
  EXPECT_EQ(page.btnWelcome->size(), QSize(240, 32));
  EXPECT_EQ(page.btnCancle->size(), QSize(240, 32));
  // bottom() is the last row inside the button, so one more is taken off to get the 10 free rows
  // between the two.
  EXPECT_EQ(page.btnCancle->y() - page.btnWelcome->geometry().bottom() - 1, 10);
  // Centred as well: (460 - 240) / 2 = 110.
  EXPECT_EQ(page.btnWelcome->x(), 110);
  EXPECT_EQ(page.label_5->width(), 380);
  EXPECT_EQ(page.label_5->text(), "Welcome to Orvex VMS");
  EXPECT_TRUE(page.label_6->wordWrap());
  EXPECT_EQ(page.btnWelcome->text(), "Log In");
  EXPECT_EQ(page.btnCancle->text(), "Not Now");
  EXPECT_EQ(page.windowFlags() & Qt::FramelessWindowHint, Qt::FramelessWindowHint);
  QImage login = page.btnWelcome->grab().toImage();
  EXPECT_EQ(login.pixelColor(6, 4), QColor("#30B6CE"));
  QImage notNow = page.btnCancle->grab().toImage();
  EXPECT_EQ(notNow.pixelColor(6, 4), QColor("#3e3f40"));
  // The left edge at half height shows the outline; the sample at (6, 4) lies inside it.
  EXPECT_EQ(notNow.pixelColor(0, 16), QColor("#4ACBD6"));
  QImage close = page.btnExit->grab().toImage();
  // The middle of the 28 x 20 button. A lightness of 255 is reached by pure white alone.
  EXPECT_EQ(close.pixelColor(14, 10).lightness(), 255);  // the cross of the close picture
}

}  // namespace
