// orvex-test-label: tsan
// The download-success dialog over an engine context that holds the save
// folder (the dated folder, the elided path, the folder opened through the
// desktop's URL handler, one hide signal per closing, its colour) and the
// message dialog (texts of the result codes, its rounded panel, Confirm).
#include <gtest/gtest.h>
#include "engine/context/ipc_app_context.h"

#include <QDate>
#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <QWebSocket>

#include "shell/dialogs/evidence_download_success_dialog.h"
#include "shell/dialogs/qz_message_dialog.h"
#include "shell/startup/shell_globals_qt.h"
#include "tests/shell/shell_english.h"
#include "tests/shell/shell_qt_app.h"

namespace {

// Takes the URL the dialog hands to the desktop in place of the desktop:
// the socket's open slot keeps the URL it is given (a file URL is refused
// at once, nothing is connected).
struct SocketUrlCatcher {
  // Registered as the handler object for "file" URLs, with its open slot called by name.
  QWebSocket socket;
  // Empty until the slot has run, which is how a test sees that nothing was opened.
  QUrl last() const { return socket.requestUrl(); }
};

class DownloadDialogTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { kit::ShellQtApp(); }
  void SetUp() override {
    // Registered for the whole process, so without this a dialog that opens a folder would reach
    // the real desktop.
    QDesktopServices::setUrlHandler("file", &catcher.socket, "open");
    ShellGlobalsRecord()->setAppContext(&context, nullptr);
  }
  void TearDown() override {
    // The shell record and the URL handler table outlive the fixture, while the context and
    // catcher are its members, so both are let go before the members are destroyed.
    ShellGlobalsRecord()->setAppContext(nullptr, nullptr);
    QDesktopServices::unsetUrlHandler("file");
  }
  SocketUrlCatcher catcher;
  IPCAPPCONTEXT context;
};

TEST_F(DownloadDialogTest, DatedFolder) {
  // March and the 7th are single digits on purpose: the folder name must pad them, giving
  // 20260307.
  const QDate day(2026, 3, 7);
  struct Case {
    const char* folder;
    const char* dated;
  } cases[] = {
      {"/home/u/Video/", "/home/u/Video/20260307/"},
      {"/home/u/Video", "/home/u/Video/20260307/"},
      {"/", "/20260307/"},
  };
  // A missing final slash is added and an existing one is not doubled: "/home/u/Video" and
  // "/home/u/Video/" give the same folder, and "/" gives "/20260307/", not "//20260307/".
  for (const Case& c : cases)
    EXPECT_EQ(EvidenceDownloadSuccessDialog::datedFolder(c.folder, day), QString(c.dated)) << c.folder;
}

TEST_F(DownloadDialogTest, EveryClosingHidesOnceAndOpenShowsTheDaysFolder) {
  // The space and the Cyrillic letters check that the path survives the trip into a file URL and
  // back out of the context as UTF-8.
  ASSERT_EQ(context.SetExternalDataPath("/tmp/orvex saves/Видео"), 0);
  struct Case {
    const char* button;
    bool opens;
  } cases[] = {{"btnOpenFile", true}, {"btnCancel", false}, {"btnClose", false}};
  for (const Case& c : cases) {
    // A new catcher for each button, so a URL kept from the btnOpenFile case cannot show up in the
    // two that must open nothing. It is declared before the dialog and so outlives it.
    SocketUrlCatcher fresh;
    QDesktopServices::setUrlHandler("file", &fresh.socket, "open");
    EvidenceDownloadSuccessDialog dialog;
    // Connected before the dialog is shown, so it counts the hide signals of the whole life of the
    // dialog, not just those after the click.
    QSignalSpy hidden(&dialog, &EvidenceDownloadSuccessDialog::signalHideWidget);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTest::mouseClick(dialog.findChild<QPushButton*>(c.button), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible()) << c.button;
    // Exactly one: a click handler and the hide it causes must not both report the closing.
    EXPECT_EQ(hidden.count(), 1) << c.button;
    if (c.opens) {
      // The engine was given the folder without a final slash; the URL must carry the slash,
      // today's dated folder and a slash at the end.
      EXPECT_EQ(fresh.last(), QUrl::fromLocalFile(QString::fromUtf8("/tmp/orvex saves/Видео/") +
                                                     QDate::currentDate().toString("yyyyMMdd") + "/"));
    } else {
      EXPECT_TRUE(fresh.last().isEmpty()) << c.button;
    }
  }
}

TEST_F(DownloadDialogTest, PathTextAndLook) {
  EvidenceDownloadSuccessDialog dialog;
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  EXPECT_EQ(dialog.labelTitle->text(), "Download Success");
  EXPECT_EQ(dialog.btnOpenFile->size(), QSize(96, 32));
  EXPECT_EQ(dialog.btnCancel->size(), QSize(97, 32));
  EXPECT_EQ(dialog.btnClose->size(), QSize(24, 24));
  EXPECT_EQ(dialog.btnClose->toolTip(), "close");
  EXPECT_EQ(dialog.titleWidget->height(), 50);
  // A lower bound only, since the layout may give the label more room.
  EXPECT_GE(dialog.labelPath->width(), 552);
  const QString shortFolder = "/tmp/saves/20260307/";
  dialog.setFilePath(shortFolder);
  EXPECT_EQ(dialog.labelPath->text(), shortFolder);
  QString longFolder = "/tmp";
  // Each round adds 26 characters, so the path ends at 4 + 30 * 26 = 784, far more than the label
  // shows.
  for (int i = 0; i < 30; ++i) longFolder += "/a-rather-long-folder-name";
  dialog.setFilePath(longFolder);
  // 0x2026 is the single ellipsis character. The cut is at the end of the path, so the tool tip
  // has to hold the full text.
  EXPECT_TRUE(dialog.labelPath->text().endsWith(QChar(0x2026)));
  EXPECT_EQ(dialog.labelPath->toolTip(), longFolder);
  QImage image = dialog.grab().toImage();
  // Two opposite corners, (2, 2) and its mirror image at the bottom right, show that the
  // background fills the dialog rather than just the title strip.
  EXPECT_EQ(image.pixelColor(2, 2), QColor("#272727"));
  EXPECT_EQ(image.pixelColor(dialog.width() - 3, dialog.height() - 3), QColor("#272727"));
}

class MessageDialogTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { kit::ShellQtApp(); }
  // Must live as long as the dialogs under test: the texts expected below are the English ones.
  kit::EnglishTranslation english;
};

TEST_F(MessageDialogTest, TextsOfTheResultCodes) {
  // Stops here if the translation is absent, since otherwise each row would fail for that one
  // reason.
  ASSERT_TRUE(english.isLoaded());
  struct Case {
    int code;
    const char* text;
  } cases[] = {
      {-82400, "Invalid parameter."},
      {-55001, "Connection time out."},
      {-55000, "Qesc internal error."},
      {-5803, "The evidence name already exists."},
      {-5802, "The amount of evidence exceeds the limit."},
      {-5801, "Failed to delete file."},
      {-5404, "The view name already exists."},
      {-5403, "The number of views reached the limit."},
      {-5400, "The view does not exist."},
      {-1, "VMS service request error.Please try again later."},
      {-7, "Unknown Error -7"},
      {0, "Unknown Error 0"},
      {12345, "Unknown Error 12345"},
  };
  // One dialog takes all the codes in turn, so each call must replace the text left by the one
  // before. Codes without a text of their own show their number with its sign, as -7 does, and 0
  // is treated as one of them, not as success.
  QZMessageDialog dialog;
  for (const Case& c : cases) {
    dialog.setErrorCode(c.code);
    EXPECT_EQ(dialog.labelErrorTips->text(), QString(c.text)) << c.code;
  }
  dialog.setMessage("Plain text");
  EXPECT_EQ(dialog.labelErrorTips->text(), "Plain text");
}

TEST_F(MessageDialogTest, PanelDragAndConfirm) {
  QZMessageDialog dialog;
  dialog.setMessage("Saved.");
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  EXPECT_EQ(dialog.errorTitleWidget->size(), QSize(400, 80));
  EXPECT_EQ(dialog.btnOK->size(), QSize(97, 32));
  EXPECT_EQ(dialog.btnOK->text(), "Confirm");
  EXPECT_TRUE(dialog.labelErrorTips->wordWrap());
  // The drag area is compared in the dialog's coordinates, which is what the title widget's
  // geometry gives.
  EXPECT_EQ(dialog.dragArea(), dialog.errorTitleWidget->geometry());
  QImage image = dialog.grab().toImage();
  // Halfway across and four pixels down is inside the panel and away from the rounded corners.
  EXPECT_EQ(image.pixelColor(dialog.width() / 2, 4), QColor("#3d454e"));
  EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);  // the rounded corner
  QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
  EXPECT_FALSE(dialog.isVisible());
}

}  // namespace

