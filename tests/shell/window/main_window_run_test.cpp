// orvex-test-lock: desktop
// The whole tool as a real process over a test installation with the real
// stand-ins: under an X server of the test's own, it stops a stale server,
// starts the local server and the browser host, embeds the host's window
// sized to the window less its margins, shows itself once the web
// interface has started (a screenshot of the screen is saved and its path
// printed), tells the server window mode 1 and 0 around a dialog the page
// opens, restarts both processes on the page's "restartServer" (again and
// again, each time ending with one of each and the page shown), restarts a
// host that was killed, and at quit leaves neither process. Offscreen, a
// busy page link port shows its toast when a later copy brings the window
// up, and a host that never makes a window ends in the start-failed toast.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QHostAddress>
#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <QTcpServer>
#include <QTest>
#include <algorithm>
#include <string>
#include <vector>

#include "tests/kit/process_state.h"
#include "tests/kit/read_file.h"
#include "tests/shell/window/main_window_install.h"
#include "tests/shell/window/main_window_x.h"
#include "tests/shell/shell_qt_app.h"
#include "tests/shell/tool_process.h"
#include "tests/standins/webframehost_standin.h"

namespace {

// One command on the host's control channel; its answer line.
std::string HostControl(const std::string& socketPath, const std::string& command) {
  return h5test::Control(socketPath, command, 20000);
}

// Every number the log gives after a text, in order.
QList<qint64> NumbersAfter(const QString& log, const QString& text) {
  QList<qint64> out;
  QRegularExpression re(QRegularExpression::escape(text) + "(-?\\d+)");
  for (auto it = re.globalMatch(log); it.hasNext();) out << it.next().captured(1).toLongLong();
  return out;
}

// The live local servers of the installation (started from its server/).
std::vector<pid_t> ServersOf(const mwtest::TestInstall& install) {
  return kit::ProcessesOf(install.Server() + "/orvex-local-server");
}

// The live browser hosts below the tool.
std::vector<pid_t> HostsOf(kit::ToolProcess& tool) {
  std::vector<pid_t> out;
  const std::vector<pid_t> below = kit::Descendants(static_cast<pid_t>(tool.process.processId()));
  for (pid_t p : kit::ProcessesOf(mwtest::HostProgramPath()))
    if (std::find(below.begin(), below.end(), p) != below.end()) out.push_back(p);
  return out;
}

QString ScreenshotFolder() {
  const char* d = getenv("ORVEX_SCREENSHOT_DIR");
  return d != nullptr && *d != '\0' ? QString::fromLocal8Bit(d) : QDir::currentPath() + "/standin-screenshots";
}

class MainWindowRunTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { kit::ShellQtApp(); }
  void SetEnv(kit::ToolProcess* tool, const QList<QPair<QString, QString>>& values) {
    QProcessEnvironment env = tool->process.processEnvironment();
    for (const auto& v : values) env.insert(v.first, v.second);
    tool->process.setProcessEnvironment(env);
  }
};

TEST_F(MainWindowRunTest, StartsEmbedsRestartsAndQuitsUnderX) {
  mwtest::XServer x;
  if (x.Display().empty()) GTEST_SKIP() << "Xvfb is missing";
  mwtest::TestInstall install(mwtest::HostKind::kReal);
  ASSERT_TRUE(install.Ok()) << "build webframehost and orvex-local-server";
  const int stale = install.StartServer(standin::FreePort());
  ASSERT_GT(stale, 1);
  kit::ToolFolders folders("orvex-mw-run-");
  kit::ToolProcess tool(folders, folders.Runtime());
  const QString control = folders.Root() + "/host.control";
  const QString linkPort = QString::number(standin::FreePort());
  SetEnv(&tool, {{"QT_QPA_PLATFORM", "xcb"},
                 {"DISPLAY", QString::fromStdString(x.Display())},
                 {"ORVEX_INSTALL_DIR", QString::fromStdString(install.Dir())},
                 {"WEBFRAMEHOST_SERVER_CERT", QString::fromStdString(install.Server()) + "/cert/server.crt"},
                 {"WEBFRAMEHOST_CONTROL", control},
                 {"WEBFRAMEHOST_LINK_PORT", linkPort},
                 {"ORVEX_MAIN_WINDOW_TIMINGS", "pageLinkPort=" + linkPort + ",restartGapMs=0"}});
  ASSERT_TRUE(tool.Start());
  ASSERT_TRUE(tool.WaitForLog("CustoviaSystem:: main window shown", 150000))
      << tool.LastLog().toStdString() << tool.Errors().toStdString();
  QString log = tool.LastLog();
  // Construction in order, the splash percentages rising to 100.
  QList<qint64> splash = NumbersAfter(log, "CustoviaSystem:: splash ");
  splash.removeAll(99);  // only when the loading page reached 99 first
  EXPECT_EQ(splash, (QList<qint64>{30, 50, 80, 100}));
  EXPECT_LT(log.indexOf("stale local server"), log.indexOf("local server started on port"));
  EXPECT_EQ(NumbersAfter(log, "CustoviaSystem:: stale local server "), QList<qint64>{stale});
  EXPECT_TRUE(log.contains(QString("stale local server %1: 0").arg(stale)));
  EXPECT_TRUE(mwtest::ProcessGone(stale));
  EXPECT_TRUE(log.contains("CustoviaSystem:: port status 0") || log.contains("CustoviaSystem:: port status 2") ||
              log.contains("CustoviaSystem:: port status 3"));
  // Embedded within the tries, sized to the 1424 x 861 window less its margins.
  QRegularExpressionMatch embedded =
      QRegularExpression("host window embedded at tick (\\d+), (\\d+)x(\\d+)").match(log);
  ASSERT_TRUE(embedded.hasMatch()) << log.toStdString();
  EXPECT_LE(embedded.captured(1).toInt(), 301);
  EXPECT_EQ(embedded.captured(2) + "x" + embedded.captured(3), "1408x801");
  const QList<qint64> hosts = NumbersAfter(log, "browser host started: 1 pid ");
  ASSERT_EQ(hosts.size(), 1);
  EXPECT_FALSE(mwtest::ProcessGone(hosts[0]));
  const int server = install.ServerPid();
  EXPECT_GT(server, 1);
  EXPECT_NE(server, stale);
  // The tool draws no OpenGL: no OpenGL driver in its memory. The host, on
  // the environment the tool was given, keeps its own.
  const QString toolMaps = QString::fromStdString(
      kit::ReadFile("/proc/" + std::to_string(tool.process.processId()) + "/maps"));
  ASSERT_FALSE(toolMaps.isEmpty());
  for (const char* driver : {"libGLX_mesa", "_dri.so", "libLLVM"})
    EXPECT_FALSE(toolMaps.contains(driver)) << "the tool process maps " << driver;
  const std::string hostEnvironment = kit::ReadFile("/proc/" + std::to_string(hosts[0]) + "/environ");
  EXPECT_EQ(hostEnvironment.find("QT_XCB_GL_INTEGRATION"), std::string::npos);
  // On the X server: the tool's window placed on the 1600 x 1000 screen; the
  // host's window no longer a top-level of its own.
  mwtest::XConnection xc(x.Display());
  ASSERT_TRUE(xc.Ok());
  auto toolWindows = [&] {
    std::vector<mwtest::XTopLevel> out;
    for (const auto& w : xc.TopLevels())
      if (w.viewable && w.windowClass != "WEBFRAMEHOST" && w.width > 100) out.push_back(w);
    return out;
  };
  mwtest::XTopLevel main;
  for (const auto& w : toolWindows())
    if (w.Title() == "Orvex Config Tool") main = w;
  EXPECT_EQ(QRect(main.x, main.y, main.width, main.height), QRect(88, 69, 1424, 861));
  for (const auto& w : xc.TopLevels())
    EXPECT_FALSE(w.windowClass == "WEBFRAMEHOST" && w.viewable) << "the host's window is still a top-level";
  // The page got its address and folder; the application loaded in the frame.
  std::string state;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        state = HostControl(control.toStdString(), "state");
        return state.find("\"loadUrl\"") != std::string::npos && state.find("\"frameLoads\":0") == std::string::npos &&
               state.find("\"frameLoads\"") != std::string::npos;
      },
      60000))
      << state;
  EXPECT_NE(state.find("\"updateFilePath\""), std::string::npos) << state;
  // The screen with the window and the application inside, once the page
  // has painted (it paints after it has loaded).
  QImage screen;
  auto pageColours = [&] {
    QImage page = screen.copy(88 + 2 + 8, 69 + 52 + 8, 1380, 760);
    QSet<QRgb> colours;
    for (int y = 0; y < page.height(); y += 7)
      for (int x = 0; x < page.width(); x += 7) colours.insert(page.pixel(x, y));
    return colours.size();
  };
  // Checked below, with the screenshot saved either way.
  static_cast<void>(QTest::qWaitFor([&] { return !(screen = xc.Screen()).isNull() && pageColours() > 3; }, 30000));
  ASSERT_FALSE(screen.isNull());
  QDir().mkpath(ScreenshotFolder());
  const QString shot = ScreenshotFolder() + "/main-window.png";
  ASSERT_TRUE(screen.save(shot));
  printf("main window screenshot: %s\n", shot.toUtf8().constData());
  EXPECT_GT(pageColours(), 3) << "the web page area is blank";

  // A dialog the page opens is announced to the server around its run.
  EXPECT_EQ(HostControl(control.toStdString(), "page openSettings"), "{\"ok\":true}");
  ASSERT_TRUE(tool.WaitForLog("CustoviaSystem:: window mode 1", 30000));
  mwtest::XTopLevel dialog;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (const auto& w : toolWindows())
          if (w.id != main.id && w.width == 616) dialog = w;
        return dialog.id != 0;
      },
      10000));
  xc.RequestClose(dialog.id);
  ASSERT_TRUE(tool.WaitForLog("CustoviaSystem:: window mode 0", 10000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return install.WindowModes() == "10"; }, 10000)) << install.WindowModes();

  // The page's "restartServer": both processes again, the page back.
  EXPECT_EQ(HostControl(control.toStdString(), "page restartServer"), "{\"ok\":true}");
  ASSERT_TRUE(tool.WaitForLog("CustoviaSystem:: host window embedded again", 120000))
      << tool.LastLog().toStdString() << tool.Errors().toStdString();
  EXPECT_TRUE(mwtest::ProcessGone(hosts[0]));
  EXPECT_TRUE(QTest::qWaitFor([&] { return mwtest::ProcessGone(server); }, 5000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return install.ServerPid() > 1 && install.ServerPid() != server; }, 30000));
  const int server2 = install.ServerPid();
  log = tool.LastLog();
  const QList<qint64> hosts2 = NumbersAfter(log, "browser host started: 1 pid ");
  ASSERT_EQ(hosts2.size(), 2);
  EXPECT_FALSE(mwtest::ProcessGone(hosts2[1]));
  ASSERT_TRUE(QTest::qWaitFor([&] { return tool.LastLog().count("CustoviaSystem:: page 0 shown") >= 2; }, 90000));

  // Restarts again and again: each ends with one server, one host and the
  // page shown, and with one host restart only (an answer of the server
  // being stopped, or the old page's end, must not start another).
  int server3 = server2;
  for (int round = 0; round < 3; ++round) {
    const QString before = tool.LastLog();
    const int restarts = before.count("CustoviaSystem:: restarting the browser host");
    const int shown = before.count("CustoviaSystem:: page 0 shown");
    const int embedded = before.count("host window embedded again");
    EXPECT_EQ(HostControl(control.toStdString(), "page restartServer"), "{\"ok\":true}") << round;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          const QString now = tool.LastLog();
          return now.count("host window embedded again") > embedded &&
                 now.count("CustoviaSystem:: page 0 shown") > shown;
        },
        120000))
        << "round " << round << ": " << tool.LastLog().mid(before.size()).toStdString();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          const std::vector<pid_t> servers = ServersOf(install);
          return servers.size() == 1u && servers[0] == install.ServerPid() && servers[0] != server3 &&
                 HostsOf(tool).size() == 1u;
        },
        20000))
        << "round " << round << ": servers " << ServersOf(install).size() << ", hosts "
        << HostsOf(tool).size();
    server3 = install.ServerPid();
    const QString tail = tool.LastLog().mid(before.size());
    EXPECT_EQ(tail.count("CustoviaSystem:: restarting the browser host"), 1) << "round " << round << ": "
                                                                             << tail.toStdString();
    EXPECT_EQ(tool.LastLog().count("CustoviaSystem:: restarting the browser host"), restarts + 1);
  }
  const int server2b = server3;

  // A host killed from outside is started again and embedded.
  const QList<qint64> hostsNow = NumbersAfter(tool.LastLog(), "browser host started: 1 pid ");
  ASSERT_EQ(hostsNow.size(), 5);
  ASSERT_TRUE(kit::SignalDescendant(static_cast<pid_t>(tool.process.processId()), (pid_t)hostsNow.last(), SIGKILL))
      << "the host the log names last (pid " << hostsNow.last() << ") is no longer below the tool";
  ASSERT_TRUE(QTest::qWaitFor([&] { return tool.LastLog().count("host window embedded again") >= 5; }, 120000))
      << tool.LastLog().toStdString();
  const QList<qint64> hosts3 = NumbersAfter(tool.LastLog(), "browser host started: 1 pid ");
  ASSERT_EQ(hosts3.size(), 6);
  EXPECT_FALSE(mwtest::ProcessGone(hosts3.last()));
  EXPECT_EQ(install.ServerPid(), server2b);

  // Quit: "close" reaches the page (it ends the link) before the host is
  // stopped; neither process is left.
  ASSERT_TRUE(QTest::qWaitFor([&] { return tool.LastLog().count("CustoviaSystem:: page 0 shown") >= 6; }, 90000));
  const int before = tool.LastLog().size();
  EXPECT_EQ(tool.StopWith(SIGTERM, 60000), 0);
  const QString tail = tool.LastLog().mid(before);
  EXPECT_LT(tail.indexOf("Client disconnected"), tail.indexOf("CustoviaSystem:: host ended 1"));
  EXPECT_GE(tail.indexOf("Client disconnected"), 0) << tail.toStdString();
  EXPECT_LT(tail.indexOf("CustoviaSystem:: outside processes stopped"), tail.indexOf("engine stopped"));
  EXPECT_TRUE(mwtest::ProcessGone(hosts3.last()));
  EXPECT_TRUE(QTest::qWaitFor([&] { return mwtest::ProcessGone(server2b); }, 5000));
  EXPECT_TRUE(ServersOf(install).empty());
}

TEST_F(MainWindowRunTest, BusyLinkPortAndNoHostWindowOffscreen) {
  mwtest::TestInstall install(mwtest::HostKind::kNone);
  ASSERT_TRUE(install.Ok());
  QTcpServer held;
  ASSERT_TRUE(held.listen(QHostAddress::Any, 0));
  kit::ToolFolders folders("orvex-mw-busy-");
  kit::ToolProcess tool(folders, folders.Runtime());
  SetEnv(&tool, {{"ORVEX_INSTALL_DIR", QString::fromStdString(install.Dir())},
                 {"ORVEX_MAIN_WINDOW_TIMINGS",
                  QString("pageLinkPort=%1,embedTickMs=5,embedMaxTries=20").arg(held.serverPort())}});
  ASSERT_TRUE(tool.Start());
  ASSERT_TRUE(tool.WaitForLog("CustoviaSystem:: toast: Start failed, please close and restart again", 60000))
      << tool.LastLog().toStdString();
  EXPECT_TRUE(tool.LastLog().contains("CustoviaSystem:: port status 1") ||
              tool.LastLog().contains("CustoviaSystem:: port status 2") ||
              tool.LastLog().contains("CustoviaSystem:: port status 3"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return install.ServerPid() > 1; }, 15000));
  const int server = install.ServerPid();
  // A later copy brings the window up: the busy port's toast at its showing.
  if (tool.LastLog().contains("CustoviaSystem:: port status 1")) {
    kit::ToolProcess later(folders, folders.Runtime());
    SetEnv(&later, {{"ORVEX_INSTALL_DIR", QString::fromStdString(install.Dir())}});
    ASSERT_TRUE(later.Start({"show"}));
    EXPECT_EQ(later.Finish(30000), 0);
    EXPECT_TRUE(tool.WaitForLog("CustoviaSystem:: toast: Port 7568 has been used! Please close the port and restart later.",
                                20000))
        << tool.LastLog().toStdString();
  }
  EXPECT_EQ(tool.StopWith(SIGTERM), 0);
  EXPECT_TRUE(tool.LastLog().contains("CustoviaSystem:: outside processes stopped"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return mwtest::ProcessGone(server); }, 5000));
}

}  // namespace
