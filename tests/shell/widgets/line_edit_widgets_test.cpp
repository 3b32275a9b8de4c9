// The line edit widgets: the four-field IP edit (value and text both ways,
// what it refuses, moving between fields by typing, "." and Backspace), the
// password edit's show/hide action, the e-mail edit's tip toggle, and the
// checked edit's error tip with and without its tip area. A picture of each
// state is saved with the other widget pictures.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QSpacerItem>
#include <QTest>
#include <QVBoxLayout>

#include "shell/widgets/qz_ip_line_edit.h"
#include "shell/widgets/qz_password_line_edit.h"
#include "shell/widgets/qz_sanity_check_edit.h"
#include "tests/shell/shell_qt_app.h"
#include "tests/shell/widgets/widget_pictures.h"

namespace {

class LineEditWidgetsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { kit::ShellQtApp(); }

  // Shows a top-level widget and makes it the active window, so focus moves.
  static void ShowActive(QWidget* w) {
    // On an X server without a window manager nobody activates a new
    // window: it asks for the input focus itself once mapped.
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    w->activateWindow();
    QApplication::setActiveWindow(w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
  }
};

QStringList Fields(QZIPLineEdit& edit) {
  QStringList out;
  for (int i = 0; i < QZIPLineEdit::kFieldCount; ++i) out << edit.field(i)->text();
  return out;
}

void SetFields(QZIPLineEdit& edit, const QStringList& parts) {
  for (int i = 0; i < QZIPLineEdit::kFieldCount; ++i) edit.field(i)->setText(parts.value(i));
}

TEST_F(LineEditWidgetsTest, TheIpValueAndTextGoBothWaysInOneByteOrder) {
  QZIPLineEdit edit;
  SetFields(edit, {"1", "2", "3", "4"});
  EXPECT_EQ(edit.getIPText(), "1.2.3.4");
  // The first field is the top byte, as setIPValue reads it, so a value
  // taken out and put back shows the same address.
  EXPECT_EQ(edit.getIPValue(), 0x01020304u);
  SetFields(edit, {"", "", "", ""});
  edit.setIPValue(0x01020304u);
  EXPECT_EQ(Fields(edit), QStringList({"1", "2", "3", "4"}));
  edit.setIPValue(0xC0A8010Au);
  EXPECT_EQ(edit.getIPText(), "192.168.1.10");
  EXPECT_EQ(edit.getIPValue(), 0xC0A8010Au);
  // An empty field counts 0 and leaves the edit unfilled.
  SetFields(edit, {"10", "", "0", "1"});
  EXPECT_EQ(edit.getIPText(), "10.0.0.1");
  EXPECT_EQ(edit.getIPValue(), 0x0A000001u);
  EXPECT_FALSE(edit.isFilled());
  SetFields(edit, {"10", "0", "0", "1"});
  EXPECT_TRUE(edit.isFilled());
}

TEST_F(LineEditWidgetsTest, SetIpTextTakesExactlyFourPartsOfAtMost255) {
  struct Case {
    const char* text;
    QStringList fields;  // after the call, from 5.6.7.8
  } cases[] = {
      {"1.2.3", {"5", "6", "7", "8"}},
      {"1.2.3.4.5", {"5", "6", "7", "8"}},
      {"1.2.3.256", {"5", "6", "7", "8"}},
      {"", {"5", "6", "7", "8"}},
      {"10..0.1", {"10", "", "0", "1"}},
      {"255.0.255.0", {"255", "0", "255", "0"}},
  };
  for (const Case& c : cases) {
    QZIPLineEdit edit;
    SetFields(edit, {"5", "6", "7", "8"});
    edit.setIPText(QString::fromLatin1(c.text));
    EXPECT_EQ(Fields(edit), c.fields) << c.text;
  }
}

TEST_F(LineEditWidgetsTest, TypingMovesBetweenTheFields) {
  QZIPLineEdit edit;
  edit.resize(240, 30);
  ShowActive(&edit);
  for (int i = 0; i < QZIPLineEdit::kFieldCount; ++i) EXPECT_EQ(edit.field(i)->height(), edit.height()) << i;

  // Three digits move on; the fourth field keeps the focus.
  edit.setFocusAt(0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return edit.field(0)->hasFocus(); }, 5000));
  QTest::keyClicks(edit.field(0), "192");
  EXPECT_TRUE(edit.field(1)->hasFocus());
  QTest::keyClicks(edit.field(1), "16");
  EXPECT_TRUE(edit.field(1)->hasFocus());
  // "." moves on from a field that holds something, and types nothing.
  QTest::keyClick(edit.field(1), Qt::Key_Period);
  EXPECT_TRUE(edit.field(2)->hasFocus());
  EXPECT_EQ(edit.field(1)->text(), "16");
  // "." in an empty field stays there.
  QTest::keyClick(edit.field(2), Qt::Key_Period);
  EXPECT_TRUE(edit.field(2)->hasFocus());
  // What is no octet is refused by the field.
  QTest::keyClicks(edit.field(2), "x9");
  EXPECT_EQ(edit.field(2)->text(), "9");
  edit.setFocusAt(3);
  QTest::keyClicks(edit.field(3), "254");
  EXPECT_TRUE(edit.field(3)->hasFocus());
  EXPECT_EQ(edit.field(3)->text(), "254");
  QTest::keyClicks(edit.field(3), "7");
  EXPECT_EQ(edit.field(3)->text(), "254");
  EXPECT_TRUE(kit::SaveWidgetPicture(&edit, "ip-line-edit"));

  // Backspace in an empty third field deletes the second field's last
  // character and focuses it.
  edit.field(2)->clear();
  edit.setFocusAt(2);
  ASSERT_TRUE(QTest::qWaitFor([&] { return edit.field(2)->hasFocus(); }, 5000));
  QTest::keyClick(edit.field(2), Qt::Key_Backspace);
  EXPECT_TRUE(edit.field(1)->hasFocus());
  EXPECT_EQ(edit.field(1)->text(), "1");
  // Backspace in the empty first field has nowhere to go.
  edit.field(0)->clear();
  edit.setFocusAt(0);
  QTest::keyClick(edit.field(0), Qt::Key_Backspace);
  EXPECT_TRUE(edit.field(0)->hasFocus());
  // Out-of-range indices focus the first field.
  edit.setFocusAt(3);
  edit.setFocusAt(7);
  EXPECT_TRUE(edit.field(0)->hasFocus());
}

TEST_F(LineEditWidgetsTest, ThePasswordActionShowsAndHidesTheText) {
  QWidget top;
  QVBoxLayout column(&top);
  QZPasswordLineEdit* edit = new QZPasswordLineEdit(&top);
  column.addWidget(edit);
  EXPECT_EQ(edit->showAction(), nullptr);
  const QString shown = ":/CustoviaSystem/Resources/Orvex_VMS/SortUpHover.svg";
  const QString hidden = ":/CustoviaSystem/Resources/Orvex_VMS/SortDownHover.svg";
  edit->setActionIcons(shown, hidden);
  ASSERT_NE(edit->showAction(), nullptr);
  EXPECT_EQ(edit->actions().size(), 1);
  edit->setEchoMode(QLineEdit::Password);
  edit->setText("secret");
  top.resize(240, 40);
  top.show();
  EXPECT_TRUE(kit::SaveWidgetPicture(&top, "password-line-edit-hidden"));
  const QImage hiddenIcon = edit->showAction()->icon().pixmap(8, 5).toImage();

  edit->showAction()->trigger();
  EXPECT_EQ(edit->echoMode(), QLineEdit::Normal);
  EXPECT_NE(edit->showAction()->icon().pixmap(8, 5).toImage(), hiddenIcon);
  EXPECT_TRUE(kit::SaveWidgetPicture(&top, "password-line-edit-shown"));
  edit->showAction()->trigger();
  EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
  EXPECT_EQ(edit->showAction()->icon().pixmap(8, 5).toImage(), hiddenIcon);
  // Other echo modes are left alone.
  edit->setEchoMode(QLineEdit::NoEcho);
  edit->showAction()->trigger();
  EXPECT_EQ(edit->echoMode(), QLineEdit::NoEcho);

  // A second set replaces the action; removing leaves none.
  edit->setActionIcons(shown, hidden);
  EXPECT_EQ(edit->actions().size(), 1);
  edit->removeShowAction();
  EXPECT_EQ(edit->showAction(), nullptr);
  EXPECT_TRUE(edit->actions().isEmpty());
}

TEST_F(LineEditWidgetsTest, TwoClicksOnTheTipActionShowThenHideTheTip) {
  QZResetPwdEmailLineEdit edit;
  edit.setTipIcon(":/CustoviaSystem/Resources/warning.png");
  QSignalSpy show(&edit, &QZResetPwdEmailLineEdit::signalShowResetPwdEmailInfoTip);
  QSignalSpy hide(&edit, &QZResetPwdEmailLineEdit::signalHideResetPwdEmailInfoTip);
  edit.tipAction()->trigger();
  EXPECT_EQ(show.count(), 1);
  EXPECT_EQ(hide.count(), 0);
  EXPECT_TRUE(edit.isTipShown());
  edit.tipAction()->trigger();
  EXPECT_EQ(show.count(), 1);
  EXPECT_EQ(hide.count(), 1);
  EXPECT_FALSE(edit.isTipShown());
  edit.removeTipAction();
  EXPECT_EQ(edit.tipAction(), nullptr);
}

TEST_F(LineEditWidgetsTest, TheErrorTipShowsAboveTheEditUntilTheEditIsFocused) {
  QWidget top;
  QVBoxLayout column(&top);
  QLineEdit* other = new QLineEdit(&top);
  QZSanityCheckEdit* check = new QZSanityCheckEdit(&top, QSize(16, 16));
  column.addWidget(other);
  column.addWidget(check);
  check->setFixedSize(260, 60);
  check->setPlaceholderText("Password");
  EXPECT_EQ(check->lineEdit()->placeholderText(), "Password");
  EXPECT_EQ(check->property("placeholderText").toString(), "Password");
  EXPECT_EQ(check->lineEdit()->objectName(), "QZPasswordLineEdit");
  ShowActive(&top);
  other->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return other->hasFocus(); }, 5000));

  // At rest: room of 1.5 h above, no tip, the normal border; the edit is
  // the widget's height less the tip's row.
  EXPECT_EQ(check->topSpacer()->sizeHint().height(), 24);
  EXPECT_FALSE(check->iconLabel()->isVisible());
  EXPECT_EQ(check->lineEdit()->styleSheet(), QZSanityCheckEdit::kNormalStyle);
  EXPECT_EQ(check->lineEdit()->height(), 60 - 24);
  EXPECT_TRUE(kit::SaveWidgetPicture(&top, "sanity-check-edit-normal"));

  // A one-line message: the icon comes down half a line, the message shows
  // whole in its tool tip.
  check->showErrorTip("Wrong password");
  EXPECT_TRUE(check->isShowingError());
  EXPECT_EQ(check->lineEdit()->styleSheet(), QZSanityCheckEdit::kErrorStyle);
  EXPECT_EQ(check->topSpacer()->sizeHint().height(), 0);
  EXPECT_EQ(check->iconSpacer()->sizeHint().height(), 8);
  EXPECT_TRUE(check->iconLabel()->isVisible());
  EXPECT_TRUE(check->messageLabel()->isVisible());
  EXPECT_EQ(check->messageLabel()->text(), "Wrong password");
  EXPECT_EQ(check->messageLabel()->toolTip(), "Wrong password");
  EXPECT_TRUE(kit::SaveWidgetPicture(&top, "sanity-check-edit-error"));

  // A message far wider than the widget keeps the icon at the top and is
  // cut to three label widths.
  const QString longMessage = QString("The password must hold letters and digits. ").repeated(12);
  check->showErrorTip(longMessage);
  EXPECT_EQ(check->iconSpacer()->sizeHint().height(), 0);
  EXPECT_LT(check->messageLabel()->text().size(), longMessage.size());
  EXPECT_TRUE(check->messageLabel()->text().endsWith(QChar(0x2026)));
  EXPECT_EQ(check->messageLabel()->toolTip(), longMessage);

  // Focusing the edit resets the tip.
  check->lineEdit()->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return check->lineEdit()->hasFocus(); }, 5000));
  EXPECT_FALSE(check->isShowingError());
  EXPECT_FALSE(check->iconLabel()->isVisible());
  EXPECT_EQ(check->lineEdit()->styleSheet(), QZSanityCheckEdit::kNormalStyle);
  EXPECT_EQ(check->topSpacer()->sizeHint().height(), 24);

  // Without the tip area an error only turns the border red, and focusing
  // the edit turns it back.
  other->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return other->hasFocus(); }, 5000));
  check->setTipAreaEnabled(false);
  EXPECT_EQ(check->topSpacer()->sizeHint().height(), 0);
  check->showErrorTip("Wrong password");
  EXPECT_EQ(check->lineEdit()->styleSheet(), QZSanityCheckEdit::kErrorStyle);
  EXPECT_FALSE(check->iconLabel()->isVisible());
  EXPECT_FALSE(check->messageLabel()->isVisible());
  EXPECT_TRUE(kit::SaveWidgetPicture(&top, "sanity-check-edit-error-no-tip-area"));
  check->lineEdit()->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return check->lineEdit()->hasFocus(); }, 5000));
  EXPECT_EQ(check->lineEdit()->styleSheet(), QZSanityCheckEdit::kNormalStyle);
}

TEST_F(LineEditWidgetsTest, TheTipHeightsFollowTheMultiLineSetting) {
  QZSanityCheckEdit check(nullptr, QSize(20, 20));
  EXPECT_EQ(check.messageLabel()->height(), 30);
  check.setMultiLineTip(true);
  EXPECT_EQ(check.messageLabel()->height(), 60);
  check.resize(300, 100);
  check.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&check));
  EXPECT_EQ(check.lineEdit()->width(), 300);
  EXPECT_EQ(check.lineEdit()->height(), 100 - 60);
  check.setMultiLineTip(false);
  EXPECT_EQ(check.messageLabel()->height(), 30);
}

TEST_F(LineEditWidgetsTest, CharactersAreTakenOffAtTheEndOrBeforeTheCursor) {
  QZSanityCheckEdit check(nullptr, QSize(16, 16));
  QLineEdit* edit = check.lineEdit();
  edit->setText("abcd");
  check.removeLastCharacter();
  EXPECT_EQ(edit->text(), "abc");
  edit->setCursorPosition(2);
  check.deleteCharacterBeforeCursor();
  EXPECT_EQ(edit->text(), "ac");
  EXPECT_EQ(edit->cursorPosition(), 1);
  edit->setCursorPosition(0);
  check.deleteCharacterBeforeCursor();
  EXPECT_EQ(edit->text(), "ac");
  EXPECT_EQ(edit->cursorPosition(), 0);
  edit->clear();
  check.removeLastCharacter();
  EXPECT_EQ(edit->text(), "");
}

}  // namespace
