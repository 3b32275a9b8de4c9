// The IP address inputs: validity and value of the four octets, the
// octet keys (auto-advance, period, digits that cannot fit, Backspace,
// arrows, paste), the border that follows the focus, the range row's
// verdicts under their entries and its geometry, and the list painter.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include "shell/widgets/qz_combo_input_ip_line_edit.h"
#include "shell/widgets/qz_combo_list_delegate.h"
#include "shell/widgets/qz_input_ip_line_edit.h"
#include "tests/shell/shell_english.h"
#include "tests/shell/shell_qt_app.h"

namespace {

// Exercises the address entry, the range row and the list painter through real Qt widgets and
// checks what they show, return and signal. The tests run at three depths: some write octet text
// directly through SetOctets, the Typing fixture sends keys to whichever widget has the focus, and
// others grab pixels or geometry from laid-out widgets. SetUpTestSuite asks for the Qt application
// before any fixture is built, because a QWidget cannot be constructed without one; Typing holds
// widgets as members, so the order matters there. RangeRowTest adds the English translation that
// its expected messages depend on.
class IpInputsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { kit::ShellQtApp(); }
};

// Writes the text directly, so none of the key handling runs. QStringList::value gives an empty
// string past the end of the list, so a short list or {} clears the remaining octets; the range
// row cases rely on this to blank an entry.
void SetOctets(QZInputIpLineEdit* edit, const QStringList& parts) {
  for (int i = 0; i < 4; ++i) edit->octet(i)->setText(parts.value(i));
}

QStringList Octets(const QZInputIpLineEdit& edit) {
  QStringList out;
  for (int i = 0; i < 4; ++i) out << edit.octet(i)->text();
  return out;
}

// An entry with nothing in it counts as valid, so isValid alone does not prove there is an
// address: isEmpty, or a value of -1, tells the two apart. A partly filled entry is neither valid
// nor empty and also reads -1.
TEST_F(IpInputsTest, ValidityAndValueOfTheOctets) {
  struct Case {
    QStringList octets;
    bool valid, empty;
    qint64 value;
    const char* text;
  } cases[] = {
      {{"", "", "", ""}, true, true, -1, ""},
      {{"192", "168", "1", "10"}, true, false, (192LL << 24) | (168 << 16) | (1 << 8) | 10, "192.168.1.10"},
      {{"0", "0", "0", "0"}, true, false, 0, "0.0.0.0"},
      {{"255", "255", "255", "255"}, true, false, 4294967295LL, "255.255.255.255"},
      {{"10", "0", "", ""}, false, false, -1, "10.0.."},
      {{"", "", "", "1"}, false, false, -1, "...1"},
      // Leading zeros pass the full-address check and read decimally.
      {{"010", "0", "0", "1"}, true, false, (10LL << 24) | 1, "010.0.0.1"},
  };
  for (const Case& c : cases) {
    QZInputIpLineEdit edit;
    SetOctets(&edit, c.octets);
    EXPECT_EQ(edit.isValid(), c.valid) << c.text;
    EXPECT_EQ(edit.isEmpty(), c.empty) << c.text;
    EXPECT_EQ(edit.addressValue(), c.value) << c.text;
    // The periods stay for missing octets, as in "10.0..", but an entry with all four empty gives
    // an empty string, not "...".
    EXPECT_EQ(edit.addressText(), QString(c.text)) << c.text;
  }
}

// The static check judges a complete text and is stricter than isValid on an entry: an empty text
// fails here, while an empty entry passes there. Surrounding spaces are not trimmed away, so
// either one makes the address fail.
TEST_F(IpInputsTest, FullAddressExpression) {
  struct Case {
    const char* text;
    bool valid;
  } cases[] = {
      {"10.0.0.1", true},   {"255.255.255.255", true}, {"010.0.0.1", true}, {"10.0.0", false},
      {"256.1.1.1", false}, {"1.2.3.4.5", false},      {" 1.2.3.4", false}, {"a.b.c.d", false},
      {"1.2.3.4 ", false},  {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(QZInputIpLineEdit::isValidAddressText(c.text), c.valid) << c.text;
}

TEST_F(IpInputsTest, SetAddressValueAndText) {
  QZInputIpLineEdit edit;
  QSignalSpy changed(&edit, &QZInputIpLineEdit::lineEidtTextChanged);
  edit.setAddressValue((192LL << 24) | (168 << 16) | (1 << 8) | 10);
  EXPECT_EQ(Octets(edit), QStringList({"192", "168", "1", "10"}));
  // Each of the four octets goes from empty to a number, and each change is signalled once.
  EXPECT_EQ(changed.count(), 4);
  edit.setAddressText("127.20.30.40");
  EXPECT_EQ(edit.addressValue(), (127LL << 24) | (20 << 16) | (30 << 8) | 40);
  edit.clearOctets();
  EXPECT_TRUE(edit.isEmpty());
  EXPECT_EQ(edit.octetIndex(edit.octet(2)), 2);
  EXPECT_EQ(edit.octetIndex(&edit), -1);

  // An incomplete address is refused with the warning box, octets untouched.
  edit.setAddressValue(1);
  QString title, text;
  // Queued before the call below because that call does not return until the warning box is
  // closed; the timer fires inside the box's own event loop, reads the box and clicks OK. If no
  // box turns up, title and text stay empty and the expectations after the call fail.
  QTimer::singleShot(0, [&] {
    if (!QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, 5000)) return;
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    title = box->windowTitle();
    text = box->text();
    box->button(QMessageBox::Ok)->click();
  });
  edit.setAddressText("10.0.0");
  EXPECT_EQ(title, "Attention");
  EXPECT_EQ(text, "Your IP Address is Invalid!");
  EXPECT_EQ(Octets(edit), QStringList({"0", "0", "0", "1"}));
}

// A window with an entry and a second field to move the focus to.
class Typing : public IpInputsTest {
 protected:
  // The window has to be active before any key is sent, as Qt gives the keyboard focus only to
  // widgets in the active window. Both entries are children of the window member and are deleted
  // with it, so every test starts with fresh ones.
  void SetUp() override {
    auto* layout = new QVBoxLayout(&window);
    edit = new QZInputIpLineEdit(&window);
    other = new QLineEdit(&window);
    layout->addWidget(edit);
    layout->addWidget(other);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    Focus(0, 0);
  }
  // Sets the cursor as well as the focus, since Backspace and the arrows act differently at the
  // edges of an octet than inside its text.
  void Focus(int i, int cursor) {
    edit->octet(i)->setFocus();
    edit->octet(i)->setCursorPosition(cursor);
    ASSERT_TRUE(QTest::qWaitFor([&] { return edit->octet(i)->hasFocus(); }, 5000));
  }
  // Keys go where a user's would: to the focused widget.
  void Type(const QString& keys) {
    // The focused widget is looked up again for each character, because a digit or period may have
    // just moved the focus. Typing "19216811" in this way spreads over three octets.
    for (QChar k : keys) QTest::keyClick(QApplication::focusWidget(), k.toLatin1());
  }
  void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), key, mods);
  }
  // Gives -1 when the focus is on a widget that is not one of the octets.
  int Focused() const { return edit->octetIndex(QApplication::focusWidget()); }

  QWidget window;
  QZInputIpLineEdit* edit = nullptr;
  QLineEdit* other = nullptr;
};

// The focus moves on by itself after a third digit. Two digits such as 11 wait, as a third may
// still fit. After 25 only 0 to 5 fit, so a 6 is refused in place; after 26 nothing fits, so the
// next digit only moves the focus. In "255.255.255.2555" each period arrives in an octet that is
// already empty after the automatic move and is ignored, so no octet is skipped; the last 5 has
// nowhere to go.
TEST_F(Typing, DigitsAdvanceAndDigitsThatCannotFit) {
  struct Case {
    const char* keys;
    QStringList octets;
    int focused;
  } cases[] = {
      {"192", {"192", "", "", ""}, 1},
      {"19216811", {"192", "168", "11", ""}, 2},
      {"250", {"250", "", "", ""}, 1},             // 25 then 0: 250 and on
      {"256", {"25", "", "", ""}, 0},              // the 6 is refused, the focus stays
      {"267", {"26", "", "", ""}, 1},              // 26: the 7 moves on and is dropped
      {"1.2.3.4", {"1", "2", "3", "4"}, 3},        // periods step on
      {".", {"", "", "", ""}, 0},                  // a period in an empty octet does nothing
      {"255.255.255.2555", {"255", "255", "255", "255"}, 3},
  };
  for (const Case& c : cases) {
    edit->clearOctets();
    Focus(0, 0);
    Type(c.keys);
    EXPECT_EQ(Octets(*edit), c.octets) << c.keys;
    EXPECT_EQ(Focused(), c.focused) << c.keys;
  }
}

// The 7 cannot follow 26, so it is used up moving the focus and must not overwrite the 5. The 5
// arrives selected, which lets the next digit replace it instead of being added to it.
TEST_F(Typing, AFullOctetSelectsTheNextOnesText) {
  edit->octet(1)->setText("5");
  Focus(0, 0);
  Type("26");
  Type("7");
  EXPECT_EQ(Focused(), 1);
  EXPECT_EQ(edit->octet(1)->selectedText(), "5");
  Type("9");  // replaces the selection
  EXPECT_EQ(Octets(*edit), QStringList({"26", "9", "", ""}));
}

// Crossing leftwards lands at the end of the neighbour's text and crossing rightwards at its
// start. Backspace at the start of octet 2 therefore puts the cursor at 2, behind "20", and only a
// second press could delete anything. Left crosses only from position 0, which is why Home comes
// before it.
TEST_F(Typing, BackspaceAndArrowsMoveBetweenOctets) {
  SetOctets(edit, {"10", "20", "", ""});
  Focus(2, 0);
  Key(Qt::Key_Backspace);
  EXPECT_EQ(Focused(), 1);
  EXPECT_EQ(edit->octet(1)->cursorPosition(), 2);
  EXPECT_EQ(Octets(*edit), QStringList({"10", "20", "", ""}));  // nothing deleted
  Key(Qt::Key_Left);  // inside the text: the octet's own move
  EXPECT_EQ(Focused(), 1);
  Key(Qt::Key_Home);
  Key(Qt::Key_Left);
  EXPECT_EQ(Focused(), 0);
  EXPECT_EQ(edit->octet(0)->cursorPosition(), 2);
  Key(Qt::Key_Right);
  EXPECT_EQ(Focused(), 1);
  EXPECT_EQ(edit->octet(1)->cursorPosition(), 0);
  Focus(0, 0);
  Key(Qt::Key_Left);  // octet 0 has no left neighbour
  EXPECT_EQ(Focused(), 0);
}

// Only a complete valid address is spread over the octets. Any other text is left to the focused
// octet, which accepts "42" but takes nothing from "10.0.0", not even its leading digits.
TEST_F(Typing, PasteOfAWholeAddress) {
  struct Case {
    const char* clipboard;
    QStringList octets;
  } cases[] = {
      {"10.0.0.1", {"10", "0", "0", "1"}},  // taken whole, not appended to again
      {"10.0.0", {"", "", "", ""}},         // the octet's own paste refuses the dots
      {"999.1.1.1", {"", "", "", ""}},
      {"42", {"42", "", "", ""}},           // a number is the octet's own paste
  };
  for (const Case& c : cases) {
    edit->clearOctets();
    Focus(0, 0);
    QApplication::clipboard()->setText(c.clipboard);
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Octets(*edit), c.octets) << c.clipboard;
  }
}

// Moving from one octet to another takes the focus from the first before the second is settled,
// yet the entry must end up with the focused style. The style sheet text and the painted pixel are
// both compared, as the right text alone does not show that the border is drawn in that colour.
TEST_F(Typing, TheBorderFollowsTheFocus) {
  EXPECT_EQ(edit->styleSheet(), QZInputIpLineEdit::kFocusedStyle);
  Focus(2, 0);  // between octets: still focused
  EXPECT_EQ(edit->styleSheet(), QZInputIpLineEdit::kFocusedStyle);
  other->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return other->hasFocus(); }, 5000));
  EXPECT_EQ(edit->styleSheet(), QZInputIpLineEdit::kIdleStyle);
  // The borders' colours on screen.
  QImage idle = edit->grab().toImage();
  EXPECT_EQ(idle.pixelColor(edit->width() / 2, 0), QColor("#626870"));
  Focus(1, 0);
  QImage focused = edit->grab().toImage();
  EXPECT_EQ(focused.pixelColor(edit->width() / 2, 0), QColor("#00778C"));
}

// The translation is a fixture member, so it is in place before a test builds its row and lasts
// until the row is gone.
class RangeRowTest : public IpInputsTest {
 protected:
  kit::EnglishTranslation english;
};

TEST_F(RangeRowTest, VerdictsUnderTheirEntries) {
  ASSERT_TRUE(english.isLoaded());
  struct Case {
    QStringList start, end;
    bool ok;
    const char* startError;
    const char* endError;
  } cases[] = {
      {{}, {}, true, "", ""},
      {{"10", "0", "0", "9"}, {"10", "0", "0", "10"}, true, "", ""},  // numeric, not text order
      {{"10", "0", "0", "5"}, {"10", "0", "0", "5"}, true, "", ""},
      {{"10", "0", "0", "10"}, {"10", "0", "0", "9"}, false, "End IP should not be smaller than Start IP.", ""},
      {{"10", "0", "0", "1"}, {}, false, "", "Required."},
      {{}, {"10", "0", "0", "1"}, false, "Required.", ""},
      {{"10", "0", "", ""}, {}, false, "Invalid IP.", ""},
      {{"10", "0", "0", "1"}, {"", "", "", "7"}, false, "", "Invalid IP."},
      {{"1", "", "", ""}, {"2", "", "", ""}, false, "Invalid IP.", ""},  // the start is told first
  };
  QZComboInputIpLineEdit row(nullptr, 1, true);
  for (const Case& c : cases) {
    SetOctets(row.startIpLineEdit, c.start);
    SetOctets(row.endIpLineEdit, c.end);
    EXPECT_EQ(row.validate(), c.ok);
    EXPECT_EQ(row.startErrorLabel->text(), QString(c.startError)) << c.start.join('.').toStdString();
    EXPECT_EQ(row.endErrorLabel->text(), QString(c.endError)) << c.end.join('.').toStdString();
    // The timer runs exactly when a verdict is on show, and removes it after 3000 ms.
    EXPECT_EQ(row.errorTimer().isActive(), !c.ok);
    if (!c.ok) {
      EXPECT_EQ(row.errorTimer().interval(), 3000);
    }
  }
  SetOctets(row.startIpLineEdit, {});
  SetOctets(row.endIpLineEdit, {"1", "2", "3", "4"});
  ASSERT_FALSE(row.validate());
  // Called directly to avoid the three-second wait. It must stop the timer as well as clear the
  // text.
  row.slotHideErrorLabel();  // what the timer runs
  EXPECT_EQ(row.startErrorLabel->text(), QString());
  EXPECT_FALSE(row.errorTimer().isActive());
  row.showStartError("custom");
  EXPECT_EQ(row.startErrorLabel->text(), "custom");
  EXPECT_TRUE(row.errorTimer().isActive());
}

// A click on the close button only signals; the row itself stays alive and is used by the checks
// that follow, so removing it is up to the receiver.
TEST_F(RangeRowTest, NumberDeleteAndValues) {
  QZComboInputIpLineEdit row(nullptr, 3, true);
  EXPECT_EQ(row.labelIpRangeNum->text(), "IP Range (3)");
  EXPECT_EQ(row.rowNumber(), 3);
  row.setRowNumber(12);
  EXPECT_EQ(row.labelIpRangeNum->text(), "IP Range (12)");
  QSignalSpy deleted(&row, &QZComboInputIpLineEdit::signalDelete);
  row.show();
  QTest::mouseClick(row.btnClose, Qt::LeftButton);
  EXPECT_EQ(deleted.count(), 1);
  row.setAddressRange((10LL << 24) | 1, (10LL << 24) | 254);
  EXPECT_EQ(row.startAddressValue(), (10LL << 24) | 1);
  EXPECT_EQ(row.endAddressValue(), (10LL << 24) | 254);
  EXPECT_FALSE(row.isEmpty());
  QZComboInputIpLineEdit plain(nullptr, 1, false);
  // isHidden is asked, not isVisible: this row is never shown, so its button would be invisible in
  // any case, while isHidden is true for a child only once it has been hidden explicitly.
  EXPECT_TRUE(plain.btnClose->isHidden());
  EXPECT_TRUE(plain.isEmpty());
  EXPECT_EQ(plain.windowTitle(), "Form");
}

// Events are processed after show so that the layout has placed the children before they are
// measured. The end entry starts at 142 + 175 + 4 + 24 + 4 = 349. QRect::right() is x + width - 1,
// hence the added 1: the entry's last pixel is 523 and the close button starts at 534.
TEST_F(RangeRowTest, Geometry) {
  QZComboInputIpLineEdit row(nullptr, 1, true);
  row.resize(572, 52);
  row.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(row.labelIpRangeNum->width(), 130);
  EXPECT_EQ(row.startIpLineEdit->size(), QSize(175, 28));
  EXPECT_EQ(row.endIpLineEdit->size(), QSize(175, 28));
  EXPECT_EQ(row.btnClose->size(), QSize(20, 20));
  EXPECT_EQ(row.labelContact->size(), QSize(24, 24));
  EXPECT_EQ(row.startIpLineEdit->x(), 142);  // number label and 12 px
  EXPECT_EQ(row.endIpLineEdit->x(), 142 + 175 + 4 + 24 + 4);
  EXPECT_EQ(row.btnClose->x(), row.endIpLineEdit->geometry().right() + 1 + 10);
  // The error labels sit under their entries.
  EXPECT_EQ(row.startErrorLabel->x(), row.startIpLineEdit->x());
  EXPECT_EQ(row.endErrorLabel->x(), row.startErrorLabel->geometry().right() + 1 + 27);
  EXPECT_EQ(row.startErrorLabel->height(), 20);
  EXPECT_GE(row.horizontalWidget_2->y(), row.horizontalWidget->geometry().bottom());
  EXPECT_EQ(row.btnClose->focusPolicy(), Qt::NoFocus);
}

// The combo box does not become the delegate's parent, so it never deletes it and the delegate can
// live on the stack here.
TEST_F(IpInputsTest, ListDelegatePaintsRowsAndTellsTheText) {
  QComboBox combo;
  QZComboListDelegate delegate(&combo);
  QStandardItemModel model;
  const QString longText = "A language name far too long to fit in the row of the list";
  model.appendRow(new QStandardItem(longText));
  QModelIndex index = model.index(0, 0);
  struct Case {
    bool hovered;
    QColor background;
  } cases[] = {{false, QColor("#272727")}, {true, QColor("#4c545c")}};
  for (const Case& c : cases) {
    QImage image(200, 30, QImage::Format_ARGB32);
    // Black is neither of the two expected backgrounds, so a pixel the delegate leaves unpainted
    // fails the colour checks.
    image.fill(Qt::black);
    QStyleOptionViewItem option;
    option.rect = QRect(20, 0, 180, 30);  // the background reaches x 0 all the same
    option.state = QStyle::State_Enabled | QStyle::State_HasFocus;
    if (c.hovered) option.state |= QStyle::State_MouseOver;
    {
      // The inner scope ends the painter before the image is read.
      QPainter painter(&image);
      delegate.paint(&painter, option, index);
    }
    EXPECT_EQ(image.pixelColor(2, 2), c.background);
    EXPECT_EQ(image.pixelColor(198, 28), c.background);
    int white = 0, past = 0;
    for (int y = 0; y < 30; ++y) {
      for (int x = 0; x < 200; ++x) {
        QColor p = image.pixelColor(x, y);
        // Both backgrounds are far darker than this limit, so only near-white text pixels count.
        // Any left of x 13 or right of x 164 lies outside the text rectangle and would mean that
        // the long name was not shortened.
        if (p.lightness() > 200) {
          ++white;
          if (x > 180 - 16 || x < 13) ++past;
        }
      }
    }
    EXPECT_GT(white, 20);  // text is drawn, white,
    EXPECT_EQ(past, 0);    // elided inside the text rectangle
  }
  // A mouse move over the row puts the full text in the tooltip, which makes up for the shortened
  // name. editorEvent returns false for it and for a key press, so neither is reported as handled.
  QStyleOptionViewItem option;
  option.rect = QRect(0, 0, 180, 30);
  QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  EXPECT_FALSE(delegate.editorEvent(&move, &model, option, index));
  EXPECT_EQ(QToolTip::text(), longText);
  QEvent other(QEvent::KeyPress);
  EXPECT_FALSE(delegate.editorEvent(&other, &model, option, index));
  EXPECT_EQ(delegate.parent(), nullptr);
}

}  // namespace
