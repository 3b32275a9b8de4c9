// The drop-down menu: the number each entry reports and the close after
// the click, the reduced forms, elision with its tool tip, closing on
// lost activation, and its background.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "shell/dialogs/login_service_change_widget.h"
#include "tests/shell/shell_qt_app.h"

namespace {

class DropDownMenuTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { kit::ShellQtApp(); }
};

// The numbers are fixed to the entries, not to their places: btnUserGuide reports 2 though it
// stands second in the menu, above btnLocalService, which reports 1.
TEST_F(DropDownMenuTest, EachEntryReportsItsNumberAndCloses) {
  struct Case {
    const char* entry;
    int number;
  } cases[] = {{"btnCloudService", 0}, {"btnLocalService", 1}, {"btnUserGuide", 2}};
  // A click closes the menu, so each entry gets a new one.
  for (const Case& c : cases) {
    LoginServiceChangeWidget menu;
    menu.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    bool shownWhenTold = false;
    // Reads the visibility at the moment of the signal. The connection is direct, so this runs
    // inside the menu's click handling; looking only after the click could not tell which came
    // first.
    QObject::connect(&menu, &LoginServiceChangeWidget::signalButtonClicked, [&] { shownWhenTold = menu.isVisible(); });
    QSignalSpy clicked(&menu, &LoginServiceChangeWidget::signalButtonClicked);
    QTest::mouseClick(menu.findChild<QPushButton*>(c.entry), Qt::LeftButton);
    ASSERT_EQ(clicked.count(), 1) << c.entry;
    EXPECT_EQ(clicked[0][0].toInt(), c.number) << c.entry;
    EXPECT_TRUE(shownWhenTold) << c.entry;  // the receiver runs before the close
    EXPECT_FALSE(menu.isVisible()) << c.entry;
  }
}

TEST_F(DropDownMenuTest, ConstructionAndOrder) {
  LoginServiceChangeWidget menu;
  // 0x801 is Qt::Window (0x1) with Qt::FramelessWindowHint (0x800). The exact comparison also
  // rules out further flags such as Qt::Popup, so the closing on a click elsewhere cannot come
  // from Qt's popup handling.
  EXPECT_EQ(menu.windowFlags(), Qt::WindowFlags(0x801));
  EXPECT_TRUE(menu.testAttribute(Qt::WA_TranslucentBackground));
  EXPECT_FALSE(menu.isVisible());
  EXPECT_EQ(menu.menuWidth(), 180);
  EXPECT_EQ(menu.windowTitle(), "Orvex Config Tool");
  menu.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
  EXPECT_LT(menu.btnCloudService->y(), menu.btnUserGuide->y());
  EXPECT_LT(menu.btnUserGuide->y(), menu.btnLocalService->y());
  EXPECT_EQ(menu.btnCloudService->y(), 8);
  EXPECT_EQ(menu.btnCloudService->x(), 1);
  EXPECT_GE(menu.btnLocalService->height(), 36);
  EXPECT_EQ(menu.btnLocalService->iconSize(), QSize(18, 18));
  EXPECT_EQ(menu.btnCloudService->iconSize(), QSize(16, 16));
  // Taken from the inner mainLayout widget, because the menu window itself has a translucent
  // background.
  QImage back = menu.mainLayout->grab().toImage();
  EXPECT_EQ(back.pixelColor(back.width() / 2, 3), QColor("#202222"));
}

TEST_F(DropDownMenuTest, ReducedForms) {
  LoginServiceChangeWidget settings;
  settings.showSecondButtonOnly();
  settings.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&settings));
  EXPECT_FALSE(settings.btnCloudService->isVisible());
  EXPECT_FALSE(settings.btnUserGuide->isVisible());
  EXPECT_TRUE(settings.btnLocalService->isVisible());
  // One entry gives 54 and the two of the next form give 90, so an entry adds 36 and the remaining
  // 18 is there in both. A hidden entry must leave no gap.
  EXPECT_EQ(settings.height(), 54);

  LoginServiceChangeWidget help;
  help.hideThirdButton();
  // Set before the menu is shown; both the real width and the value menuWidth reports must follow
  // it.
  help.setMenuWidth(220);
  help.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&help));
  EXPECT_FALSE(help.btnUserGuide->isVisible());
  EXPECT_TRUE(help.btnCloudService->isVisible());
  EXPECT_EQ(help.height(), 90);
  EXPECT_EQ(help.width(), 220);
  EXPECT_EQ(help.menuWidth(), 220);
}

TEST_F(DropDownMenuTest, LongTextsAreElidedWithTheirToolTip) {
  LoginServiceChangeWidget menu;
  const QString shortText = "Help";
  const QString longText = "A very long entry text that cannot fit into the menu at all";
  menu.setSecondButtonText(shortText);
  EXPECT_EQ(menu.btnLocalService->text(), shortText);
  // The tool tip is set even when the text fits, so it always matches the last text given.
  EXPECT_EQ(menu.btnLocalService->toolTip(), shortText);
  menu.setThirdButtonText(longText);
  EXPECT_TRUE(menu.btnUserGuide->text().endsWith(QChar(0x2026)));
  EXPECT_EQ(menu.btnUserGuide->toolTip(), longText);
  QFontMetrics metrics(menu.btnUserGuide->font());
  // Of the default width of 180, 35 px are kept free, which leaves 145 px for the text. The width
  // is measured in the button's own font.
  EXPECT_LE(metrics.horizontalAdvance(menu.btnUserGuide->text()), 180 - 35);

  // A margin of 20 takes 20 px more from the first entry's room.
  menu.setFirstButtonTextMargin(20);
  // Set after the margin, because the text is cut when it is given: with the margin it has 180 -
  // 55 = 125 px.
  menu.setFirstButtonText(longText);
  QFontMetrics first(menu.btnCloudService->font());
  EXPECT_EQ(menu.btnCloudService->text(), first.elidedText(longText, Qt::ElideRight, 180 - 55));
  // The same text cut for 145 px must come out different; otherwise the check above would pass
  // even with the margin ignored.
  EXPECT_NE(menu.btnCloudService->text(), first.elidedText(longText, Qt::ElideRight, 180 - 35));
  // A later width change leaves the texts as they were.
  QString before = menu.btnCloudService->text();
  // The tool tip holds the full text, but the shown one is not cut anew for the wider menu, so a
  // caller that wants the extra room has to set the width first.
  menu.setMenuWidth(400);
  EXPECT_EQ(menu.btnCloudService->text(), before);
}

TEST_F(DropDownMenuTest, LosingActivationClosesTheMenu) {
  // A second window of the same application, shown first so that it can take the activation from
  // the menu later.
  QWidget elsewhere;
  elsewhere.resize(200, 100);
  elsewhere.show();
  LoginServiceChangeWidget menu;
  QSignalSpy hidden(&menu, &LoginServiceChangeWidget::signalHideWidget);
  QSignalSpy clicked(&menu, &LoginServiceChangeWidget::signalButtonClicked);
  menu.show();
  QApplication::setActiveWindow(&menu);
  // The menu can only lose an activation it has had, so the test goes no further until the window
  // system has granted it.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&menu));
  QApplication::setActiveWindow(&elsewhere);  // a click elsewhere
  // The change of activation may arrive through the event loop, so the hide signal is waited for,
  // up to 5 seconds, rather than read at once.
  ASSERT_TRUE(QTest::qWaitFor([&] { return hidden.count() == 1; }, 5000));
  EXPECT_FALSE(menu.isVisible());
  // Closing this way is not a choice: no entry number may be reported.
  EXPECT_EQ(clicked.count(), 0);
}

}  // namespace
