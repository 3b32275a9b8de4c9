// The warning dialog: icon per kind, the buttons shown, the result codes
// of exec, the page's geometry and growth with a long message, the button
// colours, and the caller's texts across a language change.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "shell/dialogs/qz_warning_dialog.h"
#include "tests/shell/shell_qt_app.h"
#include "tests/shell/shell_translator.h"

namespace {

// Builds warning dialogs in code and checks what they show and return through their public
// widgets. The constructor's second argument selects the icon and its third adds the Cancel
// button; texts go in through setTexts, or through execWithTexts when the dialog is to run
// modally. Each test makes its own dialogs on the stack, so no dialog state passes between tests.
// The suite's setup brings up the Qt application first, because widgets cannot be created without
// it.
class WarningDialogTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { kit::ShellQtApp(); }
};

TEST_F(WarningDialogTest, IconPerKind) {
  struct Case {
    int kind;
    const char* image;
    // Whether the label is shown is kept apart from its picture: kind 3 hides the label yet still
    // loads the error picture, and a kind the dialog does not know, such as 99, shows that same
    // picture.
    bool shown;
  } cases[] = {
      {1, "warning_max.png", true}, {4, "success_max.png", true}, {3, "error_max.png", false},
      {0, "error_max.png", true},   {2, "error_max.png", true},   {99, "error_max.png", true},
  };
  for (const Case& c : cases) {
    QZWarningDialog dialog(nullptr, c.kind, false);
    QLabel* image = dialog.page()->labelImage;
    // The dialog is not shown here, so isVisible() would be false for every kind; isHidden()
    // reports just an explicit hide.
    EXPECT_EQ(!image->isHidden(), c.shown) << c.kind;
    ASSERT_FALSE(image->pixmap(Qt::ReturnByValue).isNull());
    // Images of different pixel formats do not compare equal, so the picture from the file is
    // first converted to the format the pixmap ended up with.
    EXPECT_EQ(image->pixmap(Qt::ReturnByValue).toImage(),
              QImage(QString(":/CustoviaSystem/Resources/") + c.image)
                  .convertToFormat(image->pixmap(Qt::ReturnByValue).toImage().format()))
        << c.kind;
  }
}

TEST_F(WarningDialogTest, ButtonsShown) {
  QZWarningDialog plain(nullptr, 1, false);
  EXPECT_FALSE(plain.btnOK->isHidden());
  EXPECT_TRUE(plain.btnCancel->isHidden());
  EXPECT_FALSE(plain.btnClose->isHidden());
  EXPECT_TRUE(plain.btnReturn->isHidden());
  QZWarningDialog both(nullptr, 1, true);
  EXPECT_FALSE(both.btnCancel->isHidden());
  EXPECT_EQ(both.contentWidget(), both.page());
  // 0x801 is Qt::Window (0x1) plus Qt::FramelessWindowHint (0x800). The whole value is compared,
  // so one extra flag fails the test.
  EXPECT_EQ(both.windowFlags(), Qt::WindowFlags(0x801));
  EXPECT_NE(both.loadingOverlay(), nullptr);
}

TEST_F(WarningDialogTest, ExecReturnsTheButtonsCode) {
  struct Case {
    const char* what;
    std::function<void(QZWarningDialog&)> act;
    // Cancel gives 0 but the close button and Escape give 2, which lets a caller tell a refusal
    // from a dismissal. QDialog's own handling of Escape would return 0.
    int result;
  } cases[] = {
      {"close", [](QZWarningDialog& d) { QTest::mouseClick(d.btnClose, Qt::LeftButton); }, 2},
      {"OK", [](QZWarningDialog& d) { QTest::mouseClick(d.btnOK, Qt::LeftButton); }, 1},
      {"Cancel", [](QZWarningDialog& d) { QTest::mouseClick(d.btnCancel, Qt::LeftButton); }, 0},
      {"Enter", [](QZWarningDialog& d) { QTest::keyClick(&d, Qt::Key_Enter); }, 1},
      {"Escape", [](QZWarningDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }, 2},
  };
  for (const Case& c : cases) {
    QZWarningDialog dialog(nullptr, 1, true);
    bool acted = false;
    // Acts once the modal loop runs and the dialog shows.
    QTimer::singleShot(0, &dialog, [&] {
      // The action runs even if the wait times out, so that exec still gets its click or key;
      // acted then stays false and reports the case.
      acted = QTest::qWaitFor([&] { return dialog.isVisible(); }, 5000);
      c.act(dialog);
    });
    // Blocks in the modal loop until the action closes the dialog, so the timer has to be queued
    // before this call. The references its lambda holds stay valid because exec returns within the
    // same round.
    int result = dialog.execWithTexts("Title", "Message", "Detail");
    EXPECT_TRUE(acted) << c.what;
    EXPECT_EQ(result, c.result) << c.what;
  }
}

TEST_F(WarningDialogTest, TextsAndGeometry) {
  QZWarningDialog dialog(nullptr, 1, true);
  dialog.setTexts("Orvex Config Tool", "The program is running.", "One copy at a time.");
  dialog.show();
  QZWarningWidget* page = dialog.page();
  EXPECT_EQ(dialog.labelTitle->text(), "Orvex Config Tool");
  EXPECT_EQ(dialog.windowTitle(), "Orvex Config Tool");
  EXPECT_EQ(page->labelMainContent->text(), "The program is running.");
  EXPECT_EQ(page->labelMinorContent->text(), "One copy at a time.");
  EXPECT_EQ(page->objectName(), "QZWarningWidget");
  EXPECT_EQ(page->width(), 430);
  EXPECT_EQ(page->minimumSize(), QSize(430, 100));
  EXPECT_EQ(page->labelImage->size(), QSize(48, 48));
  EXPECT_EQ(page->labelImage->pos(), QPoint(16, 24));  // margins 16, then 8 more at the top
  EXPECT_EQ(dialog.width(), 430);
  EXPECT_EQ(page->y(), 50);  // under the title bar
  // QRect::bottom() is top + height - 1, so adding 1 gives the first row below the page.
  EXPECT_EQ(dialog.actionWidget->y(), page->geometry().bottom() + 1);
  // The title bar takes 50 and the button row 80; the page's height is the part that varies with
  // the text.
  EXPECT_EQ(dialog.height(), 50 + page->height() + 80);
  int shortHeight = dialog.height();

  // A long message wraps inside the fixed width and the dialog grows.
  QString longText;
  for (int i = 0; i < 40; ++i) longText += "The local server did not answer in time. ";
  dialog.setTexts("Title", longText, "Detail");
  // Layout changes are posted as events, so the new height can be read only after they have been
  // processed.
  QCoreApplication::processEvents();
  EXPECT_EQ(page->width(), 430);
  EXPECT_EQ(dialog.width(), 430);
  EXPECT_GT(dialog.height(), shortHeight + 50);
  EXPECT_LE(page->labelMainContent->geometry().right(), 430);
}

TEST_F(WarningDialogTest, ButtonColours) {
  QZWarningDialog dialog(nullptr, 1, true);
  dialog.setTexts("Title", "Message", "Detail");
  dialog.show();
  // grab() paints the widget at its device pixel ratio, so these sample points assume a ratio of
  // 1.
  QImage ok = dialog.btnOK->grab().toImage();
  EXPECT_EQ(ok.pixelColor(8, 5), QColor("#00a870"));
  QImage cancel = dialog.btnCancel->grab().toImage();
  EXPECT_EQ(dialog.btnCancel->width(), 112);  // the style's 110 and its border
  EXPECT_EQ(cancel.pixelColor(8, 5), QColor("#272727"));
  EXPECT_EQ(cancel.pixelColor(0, 16), QColor("#00a870"));  // the outline
  dialog.setContentStyleSheets("color: #ff0000;", "");
  EXPECT_EQ(dialog.page()->labelMainContent->styleSheet(), "color: #ff0000;");
  // The empty second sheet does not clear the minor text's style: its padding is still there.
  EXPECT_EQ(dialog.page()->labelMinorContent->styleSheet(), "padding-left:1px;");
}

TEST_F(WarningDialogTest, LanguageChangeKeepsTheCallersTexts) {
  QZWarningDialog told(nullptr, 1, false), blank(nullptr, 1, false);
  told.setTexts("Orvex Config Tool", "The program is running.", "Detail");
  told.show();
  blank.show();
  kit::MarkingTranslator marking("[xx] ");
  // marking is declared before xx so that it is destroyed after it; xx is given its address.
  kit::InstalledTranslator xx(&marking);
  EXPECT_EQ(told.labelTitle->text(), "Orvex Config Tool");
  EXPECT_EQ(told.windowTitle(), "Orvex Config Tool");
  EXPECT_EQ(told.page()->labelMainContent->text(), "The program is running.");
  EXPECT_EQ(told.page()->labelMinorContent->text(), "Detail");
  // The dialog's own button text does change, which proves that the retranslation ran and that the
  // caller's texts above survived it.
  EXPECT_EQ(told.btnOK->text(), QString::fromUtf8("[xx] 确定"));
  // A dialog whose texts were never set shows the translated placeholders.
  EXPECT_EQ(blank.labelTitle->text(), "[xx] System Settings");
  EXPECT_EQ(blank.page()->labelMainContent->text(),
            QString::fromUtf8("[xx] <html><head/><body><p>问题</p></body></html>"));
}

}  // namespace
