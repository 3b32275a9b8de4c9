// orvex-test-label: tsan
// The version dialog's four pages on their own, each in a titled dialog:
// the check page's states, the update notice (optional and forced, notes
// as plain text, install or upgrade), the progress page's minimise and
// cancel (with its confirmation) and the result page's two outcomes.
#include <gtest/gtest.h>

#include <functional>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>

#include "shell/widgets/qz_title_style_dialog.h"
#include "shell/dialogs/qz_warning_dialog.h"
#include "shell/update/setting_newest_version_download_finished_widget.h"
#include "shell/update/setting_newest_version_download_widget.h"
#include "shell/update/setting_version_check_widget.h"
#include "shell/update/setting_version_update_widget.h"
#include "tests/shell/button_hits.h"
#include "tests/shell/shell_english.h"
#include "tests/shell/shell_qt_app.h"
#include "tests/shell/update/update_test_kit.h"
#include "vms-libs/util/util_sysinfo.h"

namespace {

using updatetest::SetNewest;

// The same digest goes into the newest-version record and the installer record, so the two agree.
// It is not the MD5 of the one-byte "x" file placed below, so the notice page offers Install
// without comparing the file's content.
const char kMd5[] = "00112233445566778899aabbccddeeff";

// The test framework builds a new fixture for each test, so no test sees another's stores, context
// or dialog. The order of the members matters: they are built from the top down and destroyed from
// the bottom up.
class VersionPagesTest : public ::testing::Test {
 protected:
  // Runs once, before the first fixture is built, because Qt widgets need a QApplication to exist
  // before any of them is made.
  static void SetUpTestSuite() { kit::ShellQtApp(); }
  IPCAPPCONTEXT* Ctx() { return record.context; }
  // A dialog hosting page; the dialog owns it.
  QZTitleStyleDialog* Host(QZTitleAbstractWidget* page) {
    // The new dialog is built first, then the old one is deleted and takes its page along. A page
    // pointer from before a second Host() call is dangling afterwards, so the loops that call it
    // make a new page each round.
    dialog.reset(new QZTitleStyleDialog());
    dialog->setContentWidget(page);
    return dialog.get();
  }
  // Reads the version at run time, so the expected labels follow the build instead of holding a
  // fixed number. The buffer starts zeroed, so it reads as an empty string if nothing is written
  // to it.
  static QString Version() {
    char v[64] = {};
    GetFileVersionText(v);
    return QString::fromUtf8(v);
  }

  // Must stay above record, whose initialiser takes this folder's path.
  kit::TempDir tmp{"orvex-version-pages-"};
  // The pages are built without a context argument. This member puts the context in the shell's
  // record, and what a test writes through Ctx() then shows up in the pages.
  updatetest::RecordContext record{tmp.Path()};
  kit::EnglishTranslation english;
  // Declared last so that it is destroyed first: the dialog and its page go while the translation,
  // the context and the folder still exist.
  std::unique_ptr<QZTitleStyleDialog> dialog;
};

// One page lives through all four outcomes, which also shows that each outcome clears the labels
// of the one before. The test plays the cloud itself: it counts the requests with a spy and hands
// the answer to the finished slot.
TEST_F(VersionPagesTest, TheCheckPageChecksOnEveryShowingAndShowsTheOutcome) {
  auto* page = new SettingVersionCheckWidget();
  Host(page);
  QSignalSpy asked(page, &SettingVersionCheckWidget::singleCheckNewestVersion);
  EXPECT_EQ(page->pCurrentVersionHintLabel->text(), "Version: " + Version());
  struct Case {
    const char* name;
    // Goes into the newest-version record, not to the slot. With code 0 this alone decides: empty
    // means up to date, "9.9.9 Build 20260101" means there is something newer.
    const char* fullVersion;
    int code;
    const char* text;
    // Both are false for a newer version, where this page shows neither the up-to-date label nor
    // the failure row.
    bool upToDate, failed;
  } cases[] = {
      {"no version listed", "", 0, "", true, false},
      {"the cloud's no-newer code", "", -23001, "", true, false},
      {"a newer version", "9.9.9 Build 20260101", 0, "", false, false},
      {"a failure", "", -5, "<b>Network failure</b>", false, true},
  };
  for (const Case& c : cases) {
    SetNewest(Ctx(), 1, "", c.fullVersion, "");
    // The spy adds up over the cases, so each one compares with its own start: 0 to 1 in the first
    // case, 1 to 2 in the second.
    int before = asked.count();
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    EXPECT_EQ(asked.count(), before + 1) << c.name;
    EXPECT_TRUE(page->isChecking());
    EXPECT_TRUE(page->pCheckingNewestVersionHint->isVisible());
    EXPECT_FALSE(page->btnCheckVersionUpdate->isVisible());
    page->slotCheckNewestVersionFinished(c.code, c.text);
    EXPECT_FALSE(page->isChecking());
    EXPECT_TRUE(page->btnCheckVersionUpdate->isVisible()) << c.name;
    EXPECT_FALSE(page->pCheckingNewestVersionHint->isVisible());
    EXPECT_EQ(page->pNewestVersionHintLabel->isVisible(), c.upToDate) << c.name;
    EXPECT_EQ(page->pVersionCheckFailedLabel->isVisible(), c.failed) << c.name;
    EXPECT_EQ(page->pCheckVersionFailedHint->isVisible(), c.failed) << c.name;
    if (c.failed) {
      EXPECT_EQ(page->pVersionCheckFailedLabel->text(), QString(c.text));
      // text() gives back the same string whether or not markup is read, so only the format proves
      // that the tags are shown as characters.
      EXPECT_EQ(page->pVersionCheckFailedLabel->textFormat(), Qt::PlainText);
    }
    // show() on a visible dialog does nothing. Without this hide the next case would get no new
    // showing and so no new check.
    dialog->hide();
  }
  EXPECT_EQ(page->pNewestVersionHintLabel->text(), "Up-to-date");
  // The button starts another check.
  dialog->show();
  // The showing has just started a check of its own, which hides the button. Ending it with a
  // failure brings the button back for the click.
  page->slotCheckNewestVersionFinished(-5, "x");
  // Taken after the showing's check, so only the click's request is counted.
  int before = asked.count();
  QTest::mouseClick(page->btnCheckVersionUpdate, Qt::LeftButton);
  EXPECT_EQ(asked.count(), before + 1);
}

TEST_F(VersionPagesTest, TheUpdateNoticeOfEachKind) {
  // A tag, a remote image and a bare ampersand. Read as HTML, the tags would vanish from
  // toPlainText() and the comparison below would fail.
  const char notes[] = "<b>Fixes</b><img src=\"http://127.0.0.1:1/x.png\"> & more";
  struct Case {
    const char* name;
    int type;
    bool downloaded;
    const char *left, *right;
  } cases[] = {
      {"optional", 1, false, "Upgrade Now", "Later"},
      {"forced", 4, false, "Upgrade Now", "Exit"},
      {"optional, installer here", 1, true, "Install", "Later"},
  };
  for (const Case& c : cases) {
    // The records are filled before the page is built, since its texts are checked below without
    // the dialog having been shown.
    SetNewest(Ctx(), c.type, "9.9.9", "9.9.9 Build 20260101", kMd5, notes);
    std::string path;
    if (c.downloaded) path = updatetest::PlaceInstaller(Ctx(), record.home, "Setup_9.9.9.sh", "x", kMd5);
    auto* page = new SettingVersionUpdateWidget();
    Host(page);
    EXPECT_EQ(page->btnVersionUpdateLeft->text(), QString(c.left)) << c.name;
    EXPECT_EQ(page->btnVersionUpdateRight->text(), QString(c.right)) << c.name;
    // The dialog is not shown yet, so isVisible() would be false in every case. isVisibleTo()
    // tells whether the label would appear once the page does.
    EXPECT_EQ(page->pNewestVersionDownloadedLabel->isVisibleTo(page), c.downloaded) << c.name;
    EXPECT_EQ(page->pCurrentVersionLabel->text(), "Current Version: " + Version());
    EXPECT_EQ(page->pNewVersionLabel->text(), QString("New Version: 9.9.9"));
    // The cloud's notes as they stand: no markup read, nothing loaded.
    EXPECT_EQ(page->pVersionInfoTextEdit->toPlainText(), QString(notes)) << c.name;
    EXPECT_TRUE(page->pVersionInfoTextEdit->isReadOnly());
    QSignalSpy install(page, &SettingVersionUpdateWidget::signalInstallNewestVersion);
    QSignalSpy upgrade(page, &SettingVersionUpdateWidget::signalUpgradeNewestVersion);
    QTest::mouseClick(page->btnVersionUpdateLeft, Qt::LeftButton);
    // The left button sends exactly one of the two signals: install with an installer in place,
    // upgrade without.
    EXPECT_EQ(install.count(), c.downloaded ? 1 : 0) << c.name;
    EXPECT_EQ(upgrade.count(), c.downloaded ? 0 : 1) << c.name;
    if (c.downloaded) {
      // Gone since the page opened: the button still reads Install but
      // the download starts again.
      QFile::remove(QString::fromStdString(path));
      QTest::mouseClick(page->btnVersionUpdateLeft, Qt::LeftButton);
      EXPECT_EQ(upgrade.count(), 1);
      EXPECT_EQ(page->btnVersionUpdateLeft->text(), "Install");
      // Drops the record of the file just deleted, so it cannot reach a case added after this one.
      Ctx()->ClearAppVersionDownload();
    }
    // The right button closes the dialog with code 2.
    updatetest::Soon([page] { QTest::mouseClick(page->btnVersionUpdateRight, Qt::LeftButton); });
    // exec() blocks until the dialog closes, so the click had to be queued before it and runs
    // inside its event loop.
    EXPECT_EQ(dialog->exec(), 2) << c.name;
  }
}

TEST_F(VersionPagesTest, AnOptionalDownloadMinimisesAndCancelsAfterAsking) {
  SetNewest(Ctx(), 1, "9.9.9", "9.9.9 Build 20260101", kMd5);
  auto* page = new SettingNewestVersionDownloadWidget();
  Host(page);
  page->setProgress(10);
  page->slotSettingNewestVersionDownload(37);
  EXPECT_EQ(page->pNewestVersionDownloadProgressBar->value(), 37);
  // With an empty format the bar draws no percentage text of its own.
  EXPECT_EQ(page->pNewestVersionDownloadProgressBar->format(), QString());
  QSignalSpy minimised(page, &SettingNewestVersionDownloadWidget::signalDialogMinimumClicked);
  QSignalSpy cancelled(page, &SettingNewestVersionDownloadWidget::signalNewestVersionDownloadCancelClicked);

  // The close button hides without cancelling.
  updatetest::Soon([this] { dialog->btnClose->click(); });
  EXPECT_EQ(dialog->exec(), 2);
  EXPECT_EQ(minimised.count(), 1);
  EXPECT_EQ(cancelled.count(), 0);

  // Cancel asks; "Cancel" in the question keeps the download.
  struct Case {
    bool confirm;
    int result;
  } cases[] = {{false, -1}, {true, 1}};
  for (const Case& c : cases) {
    int result = -1;
    // The click and the answer are two separate timers, because the click may not return until the
    // question is answered. The second timer can then still run, inside the question's own event
    // loop.
    updatetest::Soon([&] {
      QTest::mouseClick(page->btnNewestVersionDownloadCancel, Qt::LeftButton);
    });
    updatetest::Soon([&] {
      QZWarningDialog* ask = page->confirmDialog();
      ASSERT_TRUE(QTest::qWaitFor([&] { return ask->isVisible(); }, updatetest::kWaitMs));
      EXPECT_EQ(ask->btnOK->text(), "Quit");
      EXPECT_EQ(ask->btnCancel->text(), "Cancel");
      (c.confirm ? ask->btnOK : ask->btnCancel)->click();
      if (!c.confirm) {
        // Still downloading: leave this run by the close button.
        QTimer::singleShot(0, [this] { dialog->done(7); });
      }
    });
    result = dialog->exec();
    EXPECT_EQ(result, c.confirm ? 1 : 7);
    // The count runs over both cases, so the declined one must come first: 0 after it, then 1.
    EXPECT_EQ(cancelled.count(), c.confirm ? 1 : 0);
  }
}

// The steps are nested timers, each queued by the one before, since the whole exchange happens
// while the test body waits in exec(). That wait also keeps the locals alive which the lambdas
// capture by reference.
TEST_F(VersionPagesTest, AForcedDownloadTurnsEveryWayOutIntoACancel) {
  SetNewest(Ctx(), 4, "9.9.9", "9.9.9 Build 20260101", kMd5);
  auto* page = new SettingNewestVersionDownloadWidget();
  Host(page);
  QSignalSpy minimised(page, &SettingNewestVersionDownloadWidget::signalDialogMinimumClicked);
  QSignalSpy cancelled(page, &SettingNewestVersionDownloadWidget::signalNewestVersionDownloadCancelClicked);
  // Escape: the question instead of closing; declined, then closing the
  // page closes the question too; then Escape and confirm ends with 2.
  bool askedFirst = false, closedWithPage = false;
  updatetest::Soon([&] { QTest::keyClick(dialog.get(), Qt::Key_Escape); });
  updatetest::Soon([&] {
    QZWarningDialog* ask = page->confirmDialog();
    // Stored and checked after exec(), so the remaining steps still run and can end the dialog
    // when the question fails to appear.
    askedFirst = QTest::qWaitFor([&] { return ask->isVisible(); }, updatetest::kWaitMs);
    ask->btnCancel->click();
    updatetest::Soon([&] { dialog->btnOK->click(); });  // a dialog button: asked again
    updatetest::Soon([&] {
      QZWarningDialog* again = page->confirmDialog();
      if (QTest::qWaitFor([&] { return again->isVisible(); }, updatetest::kWaitMs)) {
        // Closing the page takes the open question away but does not end the dialog, which is why
        // a third round with Escape follows.
        page->close();
        closedWithPage = !again->isVisible();
      }
      updatetest::Soon([&] { QTest::keyClick(dialog.get(), Qt::Key_Escape); });
      updatetest::Soon([&] {
        QZWarningDialog* last = page->confirmDialog();
        if (QTest::qWaitFor([&] { return last->isVisible(); }, updatetest::kWaitMs)) last->btnOK->click();
      });
    });
  });
  // A confirmed exit from a forced download gives 2 and no cancel signal, where the optional one
  // gives 1 and sends it.
  EXPECT_EQ(dialog->exec(), 2);
  EXPECT_TRUE(askedFirst);
  EXPECT_TRUE(closedWithPage);
  EXPECT_EQ(minimised.count(), 0);
  EXPECT_EQ(cancelled.count(), 0);  // the main window ends the tool instead
}

TEST_F(VersionPagesTest, TheResultPageOfEachOutcome) {
  auto* page = new SettingNewestVersionDownloadFinishedWidget();
  Host(page);
  // Shown before the first result, because the isVisible() checks below are false for anything in
  // a hidden dialog.
  dialog->show();
  QSignalSpy retry(page, &SettingNewestVersionDownloadFinishedWidget::signalDownloadNewestVersion);
  QSignalSpy install(page, &SettingNewestVersionDownloadFinishedWidget::signalNewestVersionInstall);

  page->setResult(0, "New version software downloaded.");
  EXPECT_TRUE(page->btnDownloadResultRightButton->isVisible());
  EXPECT_FALSE(page->btnDownloadResultLeftButton->isVisible());
  EXPECT_EQ(page->btnDownloadResultRightButton->text(), "Install");
  // The left button is hidden after a success and cannot be clicked, so its slot is called
  // directly.
  page->slotDownloadLeftButtonClicked();
  EXPECT_EQ(retry.count(), 0);  // nothing while the outcome is a success
  QTest::mouseClick(page->btnDownloadResultRightButton, Qt::LeftButton);
  EXPECT_EQ(install.count(), 1);

  // Any result but 0 used here stands for a failure, and the right button changes its role with
  // it: the one that sent the install signal now closes the dialog.
  page->setResult(193, "<i>MD5 check failed</i>");
  EXPECT_EQ(page->pDownloadResultHintLabel->text(), "<i>MD5 check failed</i>");
  EXPECT_EQ(page->pDownloadResultHintLabel->textFormat(), Qt::PlainText);
  EXPECT_EQ(page->btnDownloadResultRightButton->text(), "Cancel");
  EXPECT_EQ(page->btnDownloadResultLeftButton->text(), "Retry");
  EXPECT_TRUE(page->btnDownloadResultLeftButton->isVisible());
  // Despite the names, the "left" button stands to the right of the "right" one.
  EXPECT_LT(page->btnDownloadResultRightButton->x(), page->btnDownloadResultLeftButton->x());
  EXPECT_TRUE(page->btnDownloadResultLeftButton->styleSheet().contains("background-color: #00a870"));
  QTest::mouseClick(page->btnDownloadResultLeftButton, Qt::LeftButton);
  EXPECT_EQ(retry.count(), 1);
  updatetest::Soon([page] { QTest::mouseClick(page->btnDownloadResultRightButton, Qt::LeftButton); });
  EXPECT_EQ(dialog->exec(), 2);
  // Still 1 from the success above: as Cancel the button sends no install signal.
  EXPECT_EQ(install.count(), 1);
}

// A failure text of several lines is shown whole: the row, the page and
// the dialog grow to it, and go back to their size at the next check.
TEST_F(VersionPagesTest, ALongFailureTextIsShownWhole) {
  auto* page = new SettingVersionCheckWidget();
  Host(page);
  dialog->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
  // Taken once the window is exposed, when the layout has settled, as the size to come back to at
  // the end.
  const QSize before = dialog->size();
  struct Case {
    const char* name;
    QString text;
  } cases[] = {
      {"two lines", "Failed to connect to the internet. Please try again later."},
      {"five lines", QString("Die Verbindung zum Internet ist fehlgeschlagen. ").repeated(5)},
  };
  for (const Case& c : cases) {
    page->slotCheckNewestVersionFinished(-5, c.text);
    // Layout changes are posted as events, so the sizes are only right after these have been
    // delivered.
    QCoreApplication::processEvents();
    QLabel* label = page->pVersionCheckFailedLabel;
    ASSERT_TRUE(label->isVisible()) << c.name;
    // heightForWidth() is the height the wrapped text needs at the label's present width; anything
    // less would cut off lines.
    EXPECT_GE(label->height(), label->heightForWidth(label->width())) << c.name;
    const QRect inParent(label->pos(), label->size());
    EXPECT_TRUE(label->parentWidget()->rect().contains(inParent)) << c.name;
    // Fitting the parent is not enough, as the parent itself could reach past the window, so the
    // label is also measured in the dialog's coordinates.
    const QRect inDialog(label->mapTo(dialog.get(), QPoint(0, 0)), label->size());
    EXPECT_TRUE(dialog->rect().contains(inDialog)) << c.name;
    EXPECT_TRUE(page->geometry().contains(QRect(label->mapTo(page, QPoint(0, 0)), label->size()))) << c.name;
  }
  // Starting a check drops the long text, and ending it with code 0 brings no new one, so the
  // dialog must return to exactly its first size.
  page->slotCheckNewestVersion();
  page->slotCheckNewestVersionFinished(0, QString());
  QCoreApplication::processEvents();
  EXPECT_EQ(dialog->size(), before);
}

// Each page in the titled dialog as a user meets it: every button takes a
// press at its middle through the window, and the title bar's close button
// closes the dialog by a click there.
TEST_F(VersionPagesTest, EveryButtonOfTheVersionDialogTakesTheMouse) {
  SetNewest(Ctx(), 1, "9.9.9", "9.9.9 Build 20260101", kMd5);
  struct Case {
    const char* name;
    // A factory, so that each page is built in its own round, just before the dialog takes
    // ownership of it.
    std::function<QZTitleAbstractWidget*()> make;
  } cases[] = {
      {"check", [] {
         auto* page = new SettingVersionCheckWidget();
         return page;
       }},
      {"update notice", [] { return new SettingVersionUpdateWidget(); }},
      {"download", [] { return new SettingNewestVersionDownloadWidget(); }},
      {"result", [] { return new SettingNewestVersionDownloadFinishedWidget(); }},
  };
  for (const Case& c : cases) {
    QZTitleAbstractWidget* page = c.make();
    Host(page);
    dialog->setCloseButtonVisible(true);
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get())) << c.name;
    // This page starts a check when shown and hides its button meanwhile. The failure brings the
    // button back, together with a long text that might push the layout around.
    if (auto* check = qobject_cast<SettingVersionCheckWidget*>(page)) {
      check->slotCheckNewestVersionFinished(-5, "Failed to connect to the internet. Please try again later.");
    }
    EXPECT_EQ(kit::CoveredButtons(dialog.get()), std::vector<std::string>{}) << c.name;
    QSignalSpy finished(dialog.get(), &QDialog::finished);
    // Sent to the window and not to the button, so Qt delivers it to whatever lies at that point.
    // A click sent straight to the button would succeed even with another widget on top.
    QTest::mouseClick(dialog->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      dialog->btnClose->mapTo(dialog.get(), dialog->btnClose->rect().center()));
    EXPECT_EQ(finished.count(), 1) << c.name;
    EXPECT_FALSE(dialog->isVisible()) << c.name;
  }
}

}  // namespace
