// orvex-test-label: tsan
// The three dialogs on the offscreen platform: sizes at 96, 120 and 144
// DPI, the frame's region and keys, and the uninstall flow driven through
// the real dialogs with QTest.
#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "tests/uninstall/sandbox.h"
#include "tests/uninstall/ui/qt_app.h"
#include "uninstall/ui/qz_draw.h"
#include "uninstall/ui/uninstall_main_dlg.h"
#include "uninstall/ui/uninstall_msg_dlg.h"
#include "uninstall/ui/uninstall_progress_dlg.h"
#include "uninstall/ui/uninstall_qt_dialogs.h"
#include "uninstall/uninstall_app.h"
#include "uninstall/uninstall_safe_delete.h"
#include "uninstall/uninstall_texts.h"

namespace {

// Checks the dialogs one by one, then runs the uninstall flow through them with simulated clicks.
// The fixture creates the shared QApplication once for the suite, since a widget cannot be built
// before it. In the single-dialog tests StillRemoval lets the test write the progress and report
// the end by hand. In the flow tests Run blocks inside modal dialogs, so a Driver has to exist
// before the call: its timer fires in their nested event loops and does the clicking.
class DialogsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { kit::QtApp(); }
};

// A removal that never starts a thread: the test plays the worker.
class StillRemoval : public UninstallRemoval {
 public:
  UninstallProgress* Progress() override { return &progress; }
  // Keeps the sink so that the test can report the end itself; until it does, the dialog stays in
  // its running state.
  int Start(UninstallDoneSink* d) override {
    done = d;
    return 0;
  }
  UninstallProgress progress;
  UninstallDoneSink* done = nullptr;
};

// Expected sizes are the 96 DPI ones times dpi/96 with the fraction dropped: at 120 DPI the height
// 570 becomes 712.5 and then 712, and at 144 DPI the OK button's width 89 becomes 133.5 and then
// 133. A change to rounding up would fail here.
TEST_F(DialogsTest, SizesScaleWithTheScreen) {
  struct Case {
    int dpi;
    QSize main, close, caption, message, okButton;
  } cases[] = {
      {96, {820, 570}, {188, 42}, {28, 20}, {600, 140}, {89, 32}},
      {120, {1025, 712}, {235, 52}, {35, 25}, {750, 175}, {111, 40}},
      {144, {1230, 855}, {282, 63}, {42, 30}, {900, 210}, {133, 48}},
  };
  for (const auto& c : cases) {
    StillRemoval removal;
    CUninstallProgressDlg progress(&removal, 1033);
    progress.SetScale(c.dpi);
    progress.Create();
    EXPECT_EQ(progress.size(), c.main) << c.dpi;
    EXPECT_EQ(progress.CloseButton1011()->size(), c.close) << c.dpi;
    EXPECT_EQ(progress.CloseButton()->size(), c.caption) << c.dpi;
    EXPECT_EQ(progress.CloseButton()->pos(), QPoint(QZScale(777, c.dpi), QZScale(16, c.dpi)));
    EXPECT_EQ(progress.MinimiseButton()->pos(), QPoint(QZScale(743, c.dpi), QZScale(16, c.dpi)));
    EXPECT_EQ(progress.ProgressBar()->geometry(),
              QRect(QZScale(82, c.dpi), QZScale(332, c.dpi), QZScale(656, c.dpi), QZScale(6, c.dpi)));
    // The frame's region: the whole window, as its corners are square.
    EXPECT_TRUE(progress.mask().contains(QRect(QPoint(0, 0), progress.size())));
    // grab() paints the dialog into a pixmap measured in device pixels, so equality with c.main
    // also shows that no further pixel ratio is applied on top of the scale.
    QImage shot = progress.grab().toImage();
    EXPECT_EQ(shot.size(), c.main);
    progress.hide();
    CUninstallEnquireDlg enquire(1033);
    enquire.SetScale(c.dpi);
    enquire.Create();
    EXPECT_EQ(enquire.size(), c.main);
    EXPECT_EQ(enquire.UninstallButton()->size(), c.close);
    enquire.hide();
    CMsgDlg msg(1033);
    msg.SetScale(c.dpi);
    msg.Create();
    EXPECT_EQ(msg.size(), c.message);
    EXPECT_EQ(msg.OkButton()->size(), c.okButton);
    msg.hide();
  }
}

// Plays the worker by hand: writes the progress, waits until the dialog shows it, then reports the
// end through the sink and closes the dialog with its button.
TEST_F(DialogsTest, ProgressDialogShowsTheWorkersValuesAndTheCompletion) {
  StillRemoval removal;
  CUninstallProgressDlg dlg(&removal, 1036);
  dlg.SetScale(96);
  dlg.Create();
  ASSERT_NE(removal.done, nullptr);  // the worker starts from the dialog's set-up
  EXPECT_EQ(dlg.windowTitle().toStdString(), UninstallLoadString(135, 1036));
  EXPECT_FALSE(dlg.CloseButton()->isEnabled());
  EXPECT_FALSE(dlg.CloseButton1011()->isVisible());
  // The samples at x = 100 and x = 500 lie on a bar 656 pixels wide. At 50 percent the fill ends
  // near 328, so the first is green and the second still has the track's colour; at 100 percent
  // both are green.
  struct Case {
    int percent;
    QRgb at100, at500;
  } cases[] = {{0, 0xFF3E4250, 0xFF3E4250}, {50, 0xFF00865A, 0xFF3E4250}, {100, 0xFF00865A, 0xFF00865A}};
  for (const auto& c : cases) {
    removal.progress.SetPercent(c.percent);
    removal.progress.SetStatus(" Deleting file a.dll");
    // The dialog picks the values up while events are processed, hence the polling. For the 0 case
    // the position alone would prove little, as the bar may already stand there; the status text
    // shows that the new values arrived.
    ASSERT_TRUE(kit::Eventually([&] {
      QApplication::processEvents();
      return dlg.ProgressBar()->Pos() == c.percent && dlg.StatusText()->Text() == " Deleting file a.dll";
    }));
    EXPECT_EQ(dlg.Percentage()->Text(), QString("%1%").arg(c.percent));
    EXPECT_EQ(dlg.StatusText()->Text(), " Deleting file a.dll");
    QImage bar = dlg.ProgressBar()->grab().toImage();
    EXPECT_EQ(bar.pixel(100, 2), c.at100) << c.percent;
    EXPECT_EQ(bar.pixel(500, 2), c.at500) << c.percent;
  }
  // Enter and Escape do not end it; nor does a close request while it runs.
  QTest::keyClick(&dlg, Qt::Key_Escape);
  QTest::keyClick(&dlg, Qt::Key_Return);
  dlg.close();
  EXPECT_TRUE(dlg.isVisible());
  // Stands for the worker's last call. It has to stop the timer and make both ways of closing
  // available, which the checks above found shut.
  removal.done->OnUninstallDone(0);  // on the GUI thread here
  EXPECT_FALSE(dlg.TimerRunning());
  EXPECT_TRUE(dlg.CloseButton()->isEnabled());
  EXPECT_TRUE(dlg.CloseButton1011()->isVisible());
  EXPECT_EQ(dlg.CloseButton1011()->text(), "Fermer");
  EXPECT_EQ(dlg.StatusText()->Text().toStdString(), "Désinstallation terminée. Cliquez sur Fermer pour quitter.");
  QTest::mouseClick(dlg.CloseButton1011(), Qt::LeftButton);
  EXPECT_EQ(dlg.result(), QZ_IDOK);
}

// Mode 0 shows both buttons and mode 1 hides Cancel, but OK keeps its place and Cancel its caption
// in either mode. At 96 DPI Cancel spans x = 388 to 477, which leaves a gap of 10 pixels before OK
// at 487.
TEST_F(DialogsTest, MessageDialogLayoutsAndCaptions) {
  struct Case {
    int mode;
    uint16_t lang;
    const char* ok;
    const char* cancel;
  } cases[] = {{0, 1033, "OK", "Cancel"}, {1, 1033, "OK", "Cancel"}, {0, 1031, "Bestätigen", "Abbrechen"},
               {0, 1029, "OK", "Zrušit"}};
  for (const auto& c : cases) {
    CMsgDlg dlg(c.lang);
    dlg.SetScale(96);
    dlg.SetMessage(QString::fromStdString(UninstallLoadString(140, c.lang)));
    dlg.SetLayoutMode(c.mode);
    dlg.Create();
    EXPECT_EQ(dlg.OkButton()->geometry(), QRect(487, 86, 89, 32));
    EXPECT_EQ(dlg.CancelButton()->isVisible(), c.mode == 0);
    if (c.mode == 0) {
      EXPECT_EQ(dlg.CancelButton()->geometry(), QRect(388, 86, 89, 32));
    }
    EXPECT_EQ(dlg.OkButton()->text().toStdString(), c.ok);
    EXPECT_EQ(dlg.CancelButton()->text().toStdString(), c.cancel);
    QImage shot = dlg.grab().toImage();
    EXPECT_EQ(shot.pixel(5, 5), 0xFF2E2F30u);
    EXPECT_EQ(shot.pixel(487 + 4, 86 + 28), 0xFF00865Au);  // OK's fill, below its text
    dlg.hide();
  }
}

// Drags the frame by its client area, then checks that each enlarged state gives back the normal
// size when it is left.
TEST_F(DialogsTest, FrameDialogDragsAndMaximisesToTheWorkArea) {
  CUninstallEnquireDlg dlg(1033);
  dlg.SetScale(96);
  dlg.Create();
  QPoint start = dlg.pos();
  QTest::mousePress(&dlg, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
  // Built by hand so that the event carries the held left button and a global position. From the
  // press at (100, 100) to (130, 120) the dialog must travel by (30, 20).
  QMouseEvent move(QEvent::MouseMove, QPoint(130, 120), dlg.mapToGlobal(QPoint(130, 120)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&dlg, &move);
  QTest::mouseRelease(&dlg, Qt::LeftButton, Qt::NoModifier, QPoint(130, 120));
  EXPECT_EQ(dlg.pos(), start + QPoint(30, 20));
  // Command 102 is a toggle: the first call fills the work area, the second restores 820 x 570.
  dlg.OnCommand(102);
  EXPECT_TRUE(dlg.Maximised());
  EXPECT_EQ(dlg.geometry(), QGuiApplication::primaryScreen()->availableGeometry());
  dlg.OnCommand(102);
  EXPECT_FALSE(dlg.Maximised());
  EXPECT_EQ(dlg.size(), QSize(820, 570));
  // Full screen takes the screen's whole geometry, unlike maximising, which keeps to the available
  // part.
  dlg.SetFullScreenMode(true);
  EXPECT_EQ(dlg.geometry(), QGuiApplication::primaryScreen()->geometry());
  dlg.SetFullScreenMode(false);
  EXPECT_EQ(dlg.size(), QSize(820, 570));
  QTest::keyClick(&dlg, Qt::Key_Escape);
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_EQ(dlg.UninstallButton()->text(), "Uninstall");
  EXPECT_EQ(dlg.CancelButton()->text(), "Cancel");
  // The caption's close button cancels.
  QTest::mouseClick(dlg.CloseButton(), Qt::LeftButton);
  EXPECT_EQ(dlg.result(), QZ_IDCANCEL);
}

// Inherits the real process operations and drops just the pauses, so that the flow tests still
// stop real processes but do not wait between steps.
class NoPauseOps : public UninstallProcessOps {
 public:
  void SleepMs(unsigned) override {}
};

// Clicks through whatever modal dialog the flow shows.
class Driver {
 public:
  // The step runs again every 5 ms for as long as a modal dialog is up, so it must cope with
  // seeing the same dialog many times.
  explicit Driver(std::function<void(QWidget*)> step) : step_(std::move(step)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (QWidget* w = QApplication::activeModalWidget()) step_(w);
    });
    timer_.start(5);
  }

 private:
  std::function<void(QWidget*)> step_;
  // Declared after step_, so it is destroyed first and cannot fire into a function that is already
  // gone.
  QTimer timer_;
};

// Finds a button by its object name, which is its id in decimal. A missing, hidden or disabled
// button is passed over without an error; the Driver's next tick simply tries again.
void Click(QWidget* dialog, int id) {
  auto* b = dialog->findChild<CQZButton*>(QString::number(id));
  if (b && b->isVisible() && b->isEnabled()) QTest::mouseClick(b, Qt::LeftButton);
}

class FlowTest : public DialogsTest {
 protected:
  // Language.ini holds hexadecimal 0409, which is 1033, so the texts expected below are the
  // English ones.
  void SetUp() override {
    box_.InstallFiles();
    box_.Register(UNINSTALL_PRODUCT_NAME, box_.install);
    box_.ToolRegistry();
    box_.Set("LANG", "C");
    kit::WriteText(box_.data + "/Language.ini", "0409");
  }
  // Passes one argument after the program name, which starts the flow as its second stage. The
  // dialogs object is declared before the app that uses it, so it outlives the app.
  int Run() {
    int argc = 2;
    char a0[] = "uninstall", a1[] = "/folder";
    char* argv[] = {a0, a1, nullptr};
    QtUninstallDialogs dialogs(&argc, argv);
    CUninstallApp app(&dialogs, &ops_);
    return app.InitInstance(argc, argv);
  }
  kit::UninstallSandbox box_;
  NoPauseOps ops_;
};

TEST_F(FlowTest, UninstallButtonRunsTheRemovalToItsCompletion) {
  int tool = kit::StartDummy(box_.install + "/" UNINSTALL_TOOL_EXE);
  // A process that has just been started may not show the tool's name in the process table yet.
  // Starting the flow too early could make it miss the tool and skip the question expected first.
  ASSERT_TRUE(kit::Eventually([&] {
    PlatProcEntry e;
    return PlatProcTableRead(tool, &e) == 0 && PlatProcExeName(e.exe) == UNINSTALL_TOOL_EXE;
  }));
  std::vector<std::string> seen;
  bool closeHiddenWhileRunning = true;
  int lastPercent = 0;
  Driver driver([&](QWidget* w) {
    if (auto* msg = qobject_cast<CMsgDlg*>(w)) {
      seen.push_back("message " + msg->MessageText()->Text().toStdString());
      Click(w, 1);
    } else if (qobject_cast<CUninstallEnquireDlg*>(w)) {
      seen.push_back("confirm");
      Click(w, 1002);
    } else if (auto* p = qobject_cast<CUninstallProgressDlg*>(w)) {
      // While the removal runs, each tick just samples the dialog and clicks nothing. The
      // completion is recorded once, because the click on 1011 then ends the dialog.
      if (!p->Done()) {
        if (p->CloseButton1011()->isVisible() || p->CloseButton()->isEnabled()) closeHiddenWhileRunning = false;
        lastPercent = p->ProgressBar()->Pos();
        return;
      }
      seen.push_back("done " + p->StatusText()->Text().toStdString() + " " + p->Percentage()->Text().toStdString());
      Click(w, 1011);
    }
  });
  EXPECT_EQ(Run(), UNINSTALL_END_REMOVED);
  // The order matters: the question about the running tool comes before the confirmation, and the
  // completion comes last.
  EXPECT_EQ(seen, (std::vector<std::string>{"message " + UninstallLoadString(140, 1033), "confirm",
                                            "done Uninstallation complete. Click Close to exit. 100%"}));
  EXPECT_TRUE(closeHiddenWhileRunning);
  EXPECT_LE(lastPercent, 100);
  EXPECT_EQ(kit::Reaped(tool), 1);
  EXPECT_FALSE(kit::Exists(box_.install));
  EXPECT_FALSE(kit::Exists(box_.data));
  EXPECT_FALSE(UninstallIsProductRegistered(UNINSTALL_PRODUCT_NAME));
}

// The tool is not started here, so the confirmation is the dialog to answer; its button 1001
// cancels. Files, settings and registration must all survive.
TEST_F(FlowTest, CancelEndsWithoutRemovingAnything) {
  Driver driver([&](QWidget* w) {
    if (qobject_cast<CUninstallEnquireDlg*>(w)) Click(w, 1001);
  });
  EXPECT_EQ(Run(), UNINSTALL_END_DECLINED);
  EXPECT_TRUE(kit::Exists(box_.install + "/" UNINSTALL_TOOL_EXE));
  EXPECT_TRUE(kit::Exists(box_.data + "/Language.ini"));
  EXPECT_TRUE(UninstallIsProductRegistered(UNINSTALL_PRODUCT_NAME));
}

}  // namespace
