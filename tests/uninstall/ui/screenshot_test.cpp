// One screenshot of each dialog under a real X server (Xvfb), saved for a
// person to look at. The test runs itself again under xvfb-run; where that
// is not installed it is skipped. The pictures go to
// $ORVEX_SCREENSHOT_DIR, or uninstall-screenshots/ in the working folder.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QTest>

#include "platform/plat_process.h"
#include "platform/plat_self_copy.h"
#include "tests/kit/eventually.h"
#include "tests/kit/missing_glyphs.h"
#include "tests/kit/text_fit.h"
#include "tests/uninstall/ui/qt_app.h"
#include "uninstall/ui/uninstall_main_dlg.h"
#include "uninstall/ui/uninstall_msg_dlg.h"
#include "uninstall/ui/uninstall_progress_dlg.h"
#include "uninstall/uninstall_texts.h"

namespace {

std::string ShotDir() {
  const char* d = getenv("ORVEX_SCREENSHOT_DIR");
  std::string dir = d && *d ? d : QDir::currentPath().toStdString() + "/uninstall-screenshots";
  QDir().mkpath(QString::fromStdString(dir));
  return dir;
}

const char* XvfbRun() {
  for (const char* p : {"/usr/bin/xvfb-run", "/bin/xvfb-run"})
    if (access(p, X_OK) == 0) return p;
  return nullptr;
}

// The LANGIDs of the confirmation texts' table.
const uint16_t kConfirmLanguages[] = {1026, 1029, 1036, 1038, 1040, 1041, 1042, 1045, 1046, 1048, 1049, 1051,
                                      1054, 1055, 1058, 1066, 2058, 2070, 2074, 3076, 3079, 3082, 5121};

class NoRemoval : public UninstallRemoval {
 public:
  UninstallProgress* Progress() override { return &progress; }
  int Start(UninstallDoneSink*) override { return 0; }
  UninstallProgress progress;
};

// Shows w on the X screen and saves what the screen shows of it, once the
// server has drawn it (its first pixel row is not the empty black screen).
bool Shoot(QWidget* w, const std::string& name) {
  w->show();
  w->raise();
  if (!QTest::qWaitForWindowExposed(w, 5000)) return false;
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return false;
  QPixmap shot;
  bool drawn = kit::Eventually([&] {
    QApplication::processEvents();
    shot = screen->grabWindow(0, w->x(), w->y(), w->width(), w->height());
    return !shot.isNull() && shot.toImage().pixel(w->width() / 2, 2) != 0xFF000000u;
  }, 5000);
  std::string path = ShotDir() + "/" + name + ".png";
  bool ok = drawn && shot.save(QString::fromStdString(path));
  w->hide();
  return ok;
}

TEST(Screenshot, EachDialogUnderXvfb) {
  if (!getenv("ORVEX_UNDER_XVFB")) {
    const char* xvfb = XvfbRun();
    if (!xvfb) GTEST_SKIP() << "xvfb-run is not installed";
    char self[4096];
    ASSERT_EQ(PlatSelfPath(self, sizeof self), 0);
    setenv("ORVEX_UNDER_XVFB", "1", 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("ORVEX_SCREENSHOT_DIR", ShotDir().c_str(), 1);
    const char* args[] = {"-a", "-s", "-screen 0 1280x1024x24", self, "--gtest_filter=Screenshot.*"};
    int pid = 0, code = -1, crashed = 0;
    ASSERT_EQ(PlatProcessSpawn(xvfb, args, 5, &pid), 0);
    ASSERT_EQ(PlatProcessWait(pid, 120000, &code, &crashed), 1);
    unsetenv("ORVEX_UNDER_XVFB");
    unsetenv("QT_QPA_PLATFORM");
    EXPECT_EQ(crashed, 0);
    EXPECT_EQ(code, 0);
    for (const char* n : {"confirm", "progress", "completion", "message"}) {
      struct stat st;
      EXPECT_EQ(stat((ShotDir() + "/" + n + ".png").c_str(), &st), 0) << n;
    }
    for (uint16_t lang : kConfirmLanguages) {
      struct stat st;
      EXPECT_EQ(stat((ShotDir() + "/confirm-" + std::to_string(lang) + ".png").c_str(), &st), 0) << lang;
    }
    return;
  }
  kit::QtApp();
  CUninstallEnquireDlg confirm(1033);
  confirm.SetScale(96);
  confirm.Create();
  EXPECT_TRUE(Shoot(&confirm, "confirm"));
  // The confirmation in every language of its table, each text drawn with
  // real glyphs (Chinese, Japanese, Korean, Thai and Arabic in the faces the
  // desktop falls back to).
  for (uint16_t lang : kConfirmLanguages) {
    CUninstallEnquireDlg dlg(lang);
    dlg.SetScale(96);
    dlg.Create();
    const std::string name = "confirm-" + std::to_string(lang);
    // Each button's text fits it, measured while the dialog shows.
    dlg.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&dlg, 5000)) << name;
    const QStringList cut = kit::TextsThatDoNotFit(&dlg);
    EXPECT_TRUE(cut.isEmpty()) << name << ": " << cut.join(" | ").toStdString();
    EXPECT_TRUE(Shoot(&dlg, name)) << name;
    EXPECT_EQ(kit::MissingGlyphsOf(dlg.Sentence()->Text(), dlg.Sentence()->font()), 0) << name;
    EXPECT_EQ(kit::MissingGlyphsOf(dlg.UninstallButton()->text(), dlg.UninstallButton()->font()), 0) << name;
    EXPECT_EQ(kit::MissingGlyphsOf(dlg.CancelButton()->text(), dlg.CancelButton()->font()), 0) << name;
  }
  NoRemoval removal;
  CUninstallProgressDlg progress(&removal, 1033);
  progress.SetScale(96);
  progress.Create();
  removal.progress.SetPercent(42);
  removal.progress.SetStatus(" Deleting file webframehost.exe");
  kit::Eventually([&] {
    QApplication::processEvents();
    return progress.ProgressBar()->Pos() == 42;
  });
  EXPECT_TRUE(Shoot(&progress, "progress"));
  progress.OnUninstallDone(0);
  EXPECT_TRUE(Shoot(&progress, "completion"));
  CMsgDlg msg(1033);
  msg.SetScale(96);
  msg.SetMessage(QString::fromStdString(UninstallLoadString(140, 1033)));
  msg.Create();
  EXPECT_TRUE(Shoot(&msg, "message"));
}

}  // namespace
