// The titled dialog frame: its form, the road from a button or key to the
// content page and back to the dialog's result, the exchange of pages, the
// title bar's grip, the layout on resize and the language change.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "shell/widgets/qz_title_abstract_widget.h"
#include "shell/widgets/qz_title_style_dialog.h"
#include "tests/shell/shell_qt_app.h"
#include "tests/shell/shell_translator.h"

namespace {

// Checks the titled dialog against a real application object, with buttons, keys, resizes and
// translators driven as a user or caller would. A click or key travels from the dialog to its
// content page, which answers with signalSimulateDone, and the code it carries becomes the
// dialog's result: 0, 1 or 2. The tests therefore set a page before they expect the dialog to
// close. Page supplies a default-answering page of known size, and Recording replaces the window
// move with a counter. Each test builds its own dialog, so no state passes between tests except
// the shared application.
class TitleStyleDialogTest : public ::testing::Test {
 protected:
  // Runs once, before the first test of the suite: Qt needs the application object before a
  // QWidget can be constructed.
  static void SetUpTestSuite() { kit::ShellQtApp(); }
};

// A page that keeps the default answer, of a fixed size.
class Page : public QZTitleAbstractWidget {
 public:
  // The fixed height of 120 is what the title bar sums in LayoutOfTheTitleBar subtract, so
  // changing it changes the expected geometry there.
  Page() { setFixedSize(400, 120); }
};

// Counts the moves the title bar starts.
class Recording : public QZTitleStyleDialog {
 public:
  int moves = 0;

 protected:
  // Doesn't call the base class, so a press on the title bar is counted and no window move is
  // begun in the middle of a test.
  bool startTitleMove() override {
    ++moves;
    return true;
  }
};

TEST_F(TitleStyleDialogTest, TheFrameAsBuilt) {
  QZTitleStyleDialog dialog;
  EXPECT_EQ(dialog.objectName(), "QZTitleStyleDialog");
  EXPECT_EQ(dialog.windowFlags(), Qt::WindowFlags(0x801));
  EXPECT_EQ(dialog.size(), QSize(356, 219));
  EXPECT_EQ(dialog.dialogLayout->contentsMargins(), QMargins(5, 5, 5, 5));
  EXPECT_NE(dialog.loadingOverlay(), nullptr);
  EXPECT_FALSE(dialog.isLoading());
  // isHidden() tells whether a widget itself was hidden, even while the dialog has not been shown;
  // isVisible() would be false for all children at this point.
  EXPECT_TRUE(dialog.btnReturn->isHidden());
  EXPECT_TRUE(dialog.skipWidget->isHidden());
  EXPECT_TRUE(dialog.btnSkip->isHidden());
  EXPECT_FALSE(dialog.btnClose->isHidden());
  EXPECT_EQ(dialog.contentWidget(), nullptr);
  for (QPushButton* b : {dialog.btnOK, dialog.btnCancel, dialog.btnSkip}) {
    EXPECT_EQ(b->minimumSize(), QSize(97, 32));
    EXPECT_EQ(b->maximumSize(), QSize(97, 32));
    EXPECT_EQ(b->cursor().shape(), Qt::PointingHandCursor);
  }
  // Untranslated: the source texts.
  EXPECT_EQ(dialog.labelTitle->text(), "System Settings");
  EXPECT_EQ(dialog.btnOK->text(), QString::fromUtf8("确定"));
  EXPECT_EQ(dialog.windowTitle(), "Orvex Config Tool");
  for (const char* name : {"titleWidget", "btnReturn", "labelTitle", "btnClose", "actionWidget",
                           "btnOK", "btnCancel", "skipWidget", "btnSkip"}) {
    EXPECT_NE(dialog.findChild<QWidget*>(name), nullptr) << name;
  }
  // Without a page the buttons do nothing.
  dialog.show();
  QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
  // A plain QDialog closes on Escape by itself. Here Escape needs a page as the buttons do, so the
  // dialog must stay open.
  QTest::keyClick(&dialog, Qt::Key_Escape);
  EXPECT_TRUE(dialog.isVisible());
}

TEST_F(TitleStyleDialogTest, ButtonsAndKeysEndTheDialogThroughThePage) {
  struct Case {
    const char* what;
    std::function<void(QZTitleStyleDialog&)> act;
    int result;
  } cases[] = {
      {"OK", [](QZTitleStyleDialog& d) { QTest::mouseClick(d.btnOK, Qt::LeftButton); }, 1},
      {"Cancel", [](QZTitleStyleDialog& d) { QTest::mouseClick(d.btnCancel, Qt::LeftButton); }, 0},
      {"close", [](QZTitleStyleDialog& d) { QTest::mouseClick(d.btnClose, Qt::LeftButton); }, 2},
      {"return",
       [](QZTitleStyleDialog& d) {
         // The return button starts hidden, so it is shown before it is clicked. It gives the same
         // result as Cancel, 0.
         d.setReturnButtonVisible(true);
         QTest::mouseClick(d.btnReturn, Qt::LeftButton);
       },
       0},
      {"Return", [](QZTitleStyleDialog& d) { QTest::keyClick(&d, Qt::Key_Return); }, 1},
      {"Enter", [](QZTitleStyleDialog& d) { QTest::keyClick(&d, Qt::Key_Enter); }, 1},
      {"Escape", [](QZTitleStyleDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }, 2},
      {"Enter on the focused Cancel",
       [](QZTitleStyleDialog& d) {
         // A push button in a QDialog is auto-default unless told otherwise and would click itself
         // on Enter, giving Cancel's 0. The expected 1 shows that Enter means OK wherever the
         // focus is.
         d.btnCancel->setFocus();
         QTest::keyClick(d.btnCancel, Qt::Key_Enter);
       },
       1},
  };
  for (const Case& c : cases) {
    QZTitleStyleDialog dialog;
    // Declared after the dialog so that it is destroyed first. The layout makes the page a child
    // of the dialog, and a dialog destroyed first would delete this stack object.
    Page page;
    dialog.setContentWidget(&page);
    dialog.show();
    // A fresh QDialog already has result 0, which is also what Cancel gives. With -7 in place, a
    // case passes only if its action really set the result.
    dialog.setResult(-7);
    c.act(dialog);
    EXPECT_FALSE(dialog.isVisible()) << c.what;
    EXPECT_EQ(dialog.result(), c.result) << c.what;
  }
}

TEST_F(TitleStyleDialogTest, KeysThatDoNothing) {
  QZTitleStyleDialog dialog;
  Page page;
  dialog.setContentWidget(&page);
  // The arguments are OK, then Cancel. The button bar stays while one of the two is shown and goes
  // when both are hidden.
  dialog.setButtonsVisible(false, true);
  EXPECT_FALSE(dialog.actionWidget->isHidden());
  dialog.show();
  QTest::keyClick(&dialog, Qt::Key_Return);  // OK hidden: nothing
  QTest::keyClick(&dialog, Qt::Key_A);
  QTest::keyClick(&dialog, Qt::Key_Space);
  EXPECT_TRUE(dialog.isVisible());
  dialog.setButtonsVisible(false, false);
  EXPECT_TRUE(dialog.actionWidget->isHidden());
  // Escape stands for close, not for a button in the bar, so it still ends the dialog with 2 when
  // both buttons are hidden.
  QTest::keyClick(&dialog, Qt::Key_Escape);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), 2);
}

TEST_F(TitleStyleDialogTest, CodesOutsideTheButtonsAreIgnoredByThePage) {
  Page page;
  QSignalSpy done(&page, &QZTitleAbstractWidget::signalSimulateDone);
  for (int code : {3, -1, 100}) page.slotSimulateClick(code);
  EXPECT_EQ(done.count(), 0);
  for (int code : {0, 1, 2}) page.slotSimulateClick(code);
  ASSERT_EQ(done.count(), 3);
  // The third emission came from code 2, and its first argument is that same code: the page passes
  // it on unchanged.
  EXPECT_EQ(done.at(2).at(0).toInt(), 2);
}

TEST_F(TitleStyleDialogTest, ReplacingThePage) {
  QZTitleStyleDialog dialog;
  Page first, second;
  QSignalSpy firstDone(&first, &QZTitleAbstractWidget::signalSimulateDone);
  QSignalSpy secondDone(&second, &QZTitleAbstractWidget::signalSimulateDone);
  dialog.setContentWidget(&first);
  EXPECT_EQ(first.titleDialog(), &dialog);
  // The page has a fixed place in the layout, index 3, and its successor must land there too, or
  // it would change order with the bars around it.
  EXPECT_EQ(dialog.dialogLayout->indexOf(&first), 3);
  EXPECT_EQ(dialog.dialogLayout->contentsMargins(), QMargins(0, 0, 0, 0));
  dialog.setContentWidget(&second);
  EXPECT_EQ(dialog.contentWidget(), &second);
  EXPECT_TRUE(first.isHidden());
  EXPECT_EQ(dialog.dialogLayout->indexOf(&first), -1);
  EXPECT_EQ(dialog.dialogLayout->indexOf(&second), 3);
  // The hint is the page's size alone, 400 by 120, with nothing added for the title or button bar.
  EXPECT_EQ(dialog.sizeHint(), second.size());
  dialog.show();
  QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
  // The replaced page must no longer hear the buttons; otherwise one click would be answered
  // twice.
  EXPECT_EQ(firstDone.count(), 0);
  EXPECT_EQ(secondDone.count(), 1);
  EXPECT_EQ(dialog.result(), 1);
}

TEST_F(TitleStyleDialogTest, LayoutOfTheTitleBar) {
  QZTitleStyleDialog dialog;
  Page page;
  dialog.setContentWidget(&page);
  dialog.setReturnButtonVisible(true);
  dialog.show();
  dialog.resize(500, 300);
  // The title bar takes the height the page and the button bar leave.
  QWidget* title = dialog.titleWidget;
  int h = title->height();
  // The button bar takes 80, so 300 - 120 - 80 leaves 100. The 24-pixel close button then sits at
  // x 468 and y 38.
  EXPECT_EQ(h, 300 - 120 - 80);
  EXPECT_EQ(title->geometry(), QRect(0, 0, 500, h));
  EXPECT_EQ(dialog.labelTitle->geometry(), QRect(0, 0, 500, h));
  EXPECT_EQ(dialog.btnClose->geometry(), QRect(500 - 24 - 8, (h - 24) / 2, 24, 24));
  EXPECT_EQ(dialog.btnReturn->pos(), QPoint(8, (h - dialog.btnReturn->height()) / 2));
  dialog.setCloseButtonStyle("QPushButton{border:none;}", QSize(30, 30));
  dialog.resize(520, 230);
  // 230 - 120 - 80 would leave only 30, but the title bar keeps 50. The 30-pixel button is
  // therefore centred at y (50 - 30) / 2 = 10.
  EXPECT_EQ(title->height(), 50);
  EXPECT_EQ(dialog.btnClose->geometry(), QRect(520 - 30 - 8, 10, 30, 30));
}

TEST_F(TitleStyleDialogTest, TheTitleBarMovesTheWindow) {
  Recording dialog;
  Page page;
  dialog.setContentWidget(&page);
  dialog.show();
  // Row h - 1 is the last one inside the title bar and row h the first below it; the cases press
  // on both sides of that edge.
  int h = dialog.titleWidget->height();
  int w = dialog.titleWidget->width();
  struct Case {
    QPoint at;
    Qt::MouseButton button;
    bool moves;
  } cases[] = {
      {{10, 5}, Qt::LeftButton, true},
      {{w - 1, h - 1}, Qt::LeftButton, true},
      {{10, h}, Qt::LeftButton, false},
      {{10, h + 40}, Qt::LeftButton, false},
      {{10, 5}, Qt::RightButton, false},
  };
  for (const Case& c : cases) {
    // One dialog serves all cases and its counter keeps growing, so each case compares with the
    // count before its own press.
    int before = dialog.moves;
    QTest::mousePress(&dialog, c.button, Qt::NoModifier, c.at);
    QTest::mouseRelease(&dialog, c.button, Qt::NoModifier, c.at);
    EXPECT_EQ(dialog.moves - before, c.moves ? 1 : 0) << c.at.x() << "," << c.at.y();
  }
}

TEST_F(TitleStyleDialogTest, SettersActAtOnce) {
  QZTitleStyleDialog dialog;
  dialog.setTitleText("Title");
  EXPECT_EQ(dialog.labelTitle->text(), "Title");
  dialog.setButtonTexts("Yes", "No");
  EXPECT_EQ(dialog.btnOK->text(), "Yes");
  EXPECT_EQ(dialog.btnCancel->text(), "No");
  dialog.setOkButtonText("Go");
  dialog.setReturnButtonText("Back");
  dialog.setSkipButtonText("Later");
  EXPECT_EQ(dialog.btnOK->text(), "Go");
  EXPECT_EQ(dialog.btnReturn->text(), "Back");
  EXPECT_EQ(dialog.btnSkip->text(), "Later");
  dialog.setButtonStyleSheets("color: red;", "color: blue;");
  dialog.setButtonStyleSheets("", "color: green;");
  // OK is still red after the second call while Cancel has turned green: one button's sheet can
  // change without the other's.
  EXPECT_EQ(dialog.btnOK->styleSheet(), "color: red;");
  EXPECT_EQ(dialog.btnCancel->styleSheet(), "color: green;");
  dialog.setTitleStyleSheet("background: #272727;");
  EXPECT_EQ(dialog.titleWidget->styleSheet(), "background: #272727;");
  EXPECT_EQ(dialog.labelTitle->styleSheet(), "background: #272727;");
  dialog.showSkipButton();
  EXPECT_FALSE(dialog.skipWidget->isHidden());
  EXPECT_FALSE(dialog.btnSkip->isHidden());
  dialog.hideSkipButton();
  EXPECT_TRUE(dialog.skipWidget->isHidden());
  dialog.hideTitleBar();
  EXPECT_TRUE(dialog.titleWidget->isHidden());
  dialog.setTitleBarVisible(true);
  EXPECT_FALSE(dialog.titleWidget->isHidden());
  dialog.setCloseButtonVisible(false);
  EXPECT_TRUE(dialog.btnClose->isHidden());
}

TEST_F(TitleStyleDialogTest, LanguageChangeKeepsTheCallersTexts) {
  QTranslator english;
  ASSERT_TRUE(english.load(ShellTranslationPath(0x0409)));
  // Installed before the dialogs are built, so their first texts are already English. It is
  // declared after the translator it uses and so goes before it.
  kit::InstalledTranslator en(&english);
  QZTitleStyleDialog own, titled;
  titled.setTitleText("Device list");
  titled.setOkButtonText("Apply");
  titled.setWindowTitle("Devices");
  EXPECT_EQ(own.btnOK->text(), "OK");
  EXPECT_EQ(own.btnCancel->text(), "Cancel");
  EXPECT_EQ(own.btnReturn->text(), "Back");
  EXPECT_EQ(own.btnSkip->text(), "Skip");
  own.show();
  titled.show();
  {
    kit::MarkingTranslator marking("[xx] ");
    // Qt asks the translator installed last first, so this one overrides English until the block
    // ends. It marks the source text, hence the Chinese after the prefix and not "[xx] OK".
    kit::InstalledTranslator xx(&marking);
    EXPECT_EQ(own.labelTitle->text(), "[xx] System Settings");
    EXPECT_EQ(own.btnOK->text(), QString::fromUtf8("[xx] 确定"));
    EXPECT_EQ(own.windowTitle(), "Orvex Config Tool");  // the product name is not translated
    EXPECT_EQ(titled.labelTitle->text(), "Device list");
    EXPECT_EQ(titled.btnOK->text(), "Apply");
    EXPECT_EQ(titled.windowTitle(), "Devices");
    // The caller set OK's text but not Cancel's, so only Cancel follows the language: texts are
    // kept one by one, not for the whole dialog.
    EXPECT_EQ(titled.btnCancel->text(), QString::fromUtf8("[xx] 取消"));
  }
  // Back to English.
  EXPECT_EQ(own.labelTitle->text(), "System Settings");
  EXPECT_EQ(own.btnOK->text(), "OK");
  EXPECT_EQ(titled.labelTitle->text(), "Device list");
  EXPECT_EQ(titled.btnCancel->text(), "Cancel");
}

}  // namespace
