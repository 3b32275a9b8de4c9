// Helpers of the update pages' and update flow's tests: an engine context
// in the shell's record with its stores in a folder of the test, the data
// folder moved there too (ORVEX_DATA_HOME), the newest-version record
// filled by hand, an installer file in place, the main window as the flow
// sees it, and the modal runs driven from a timer.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <QApplication>
#include <QDir>
#include <QAction>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "engine/context/ipc_app_context.h"
#include "shell/dialogs/login_service_change_widget.h"
#include "shell/update/custovia_update_flow.h"
#include "shell/widgets/qz_title_style_dialog.h"
#include "shell/startup/shell_globals_qt.h"
#include "tests/kit/read_file.h"
#include "tests/kit/temp_dir.h"

namespace updatetest {

const int kWaitMs = 20000;

// The data folder the shell uses under the test's data home.
inline std::string DataFolder(const std::string& home) { return home + "/Korvat/Orvex Config Tool/"; }

inline void SetNewest(IPCAPPCONTEXT* context, int type, const char* name, const char* full, const char* md5,
                      const char* notes = "") {
  QZWNewestVersionInfo_s info{};
  info.fwType = type;
  snprintf(info.versionName, sizeof(info.versionName), "%s", name);
  snprintf(info.fwVer, sizeof(info.fwVer), "%s", full);
  snprintf(info.md5, sizeof(info.md5), "%s", md5);
  snprintf(info.releaseLog, sizeof(info.releaseLog), "%s", notes);
  context->SetNewestVersionInfo(&info);
}

// Writes bytes as fileName into the data folder, mode 0600 as the download
// leaves it, and records it as the downloaded installer with md5.
inline std::string PlaceInstaller(IPCAPPCONTEXT* context, const std::string& home, const std::string& fileName,
                                  const std::string& bytes, const std::string& md5) {
  std::string folder = DataFolder(home);
  QDir().mkpath(QString::fromStdString(folder));
  std::string path = folder + fileName;
  QFile f(QString::fromStdString(path));
  EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes.data(), (qint64)bytes.size());
  f.close();
  chmod(path.c_str(), 0600);
  EXPECT_EQ(context->SetAppVersionDownload(1, "", fileName.c_str(), md5.c_str()), 0);
  return path;
}

// The top-level widget of class T that is visible, or null.
template <typename T>
T* VisibleTop() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* t = qobject_cast<T*>(w)) {
      if (t->isVisible()) return t;
    }
  }
  return nullptr;
}

// Waits for a visible top-level T; null after the wait.
template <typename T>
T* WaitVisible(int ms = kWaitMs) {
  T* found = nullptr;
  QTest::qWaitFor([&] { return (found = VisibleTop<T>()) != nullptr; }, ms);
  return found;
}

// Sets ORVEX_DATA_HOME for the life of the object, then puts back what
// was there (the tests of a folder may share one program).
class DataHome {
 public:
  explicit DataHome(const std::string& path) {
    const char* was = getenv("ORVEX_DATA_HOME");
    hadOld = was != nullptr;
    if (hadOld) old = was;
    setenv("ORVEX_DATA_HOME", path.c_str(), 1);
  }
  ~DataHome() {
    if (hadOld) {
      setenv("ORVEX_DATA_HOME", old.c_str(), 1);
    } else {
      unsetenv("ORVEX_DATA_HOME");
    }
  }
  DataHome(const DataHome&) = delete;
  DataHome& operator=(const DataHome&) = delete;

 private:
  bool hadOld = false;
  std::string old;
};

// Runs act from the event loop once, soon (inside whatever modal run is
// going then).
inline void Soon(std::function<void()> act) { QTimer::singleShot(0, qApp, std::move(act)); }

// The main window as the flow sees it: its widgets, and what it is asked
// (closes, help opened, the web window's modes).
class RecordingHost : public CustoviaUpdateHost {
 public:
  RecordingHost() : help(&window), dropDown(&window), tray(&window), entry("download", &window), network("net", &window) {}
  QWidget* UpdateDialogParent() override { return &window; }
  void UpdateCloseTool() override { ++closes; }
  void UpdateSetWebWindowMode(int mode) override { modes.push_back(mode); }
  void UpdateOpenHelpDropDown() override { ++helpOpened; }
  QPushButton* UpdateHelpButton() override { return &help; }
  LoginServiceChangeWidget* UpdateHelpDropDown() override { return &dropDown; }
  QMenu* UpdateTrayMenu() override { return &tray; }
  QAction* UpdateTrayDownloadEntry() override { return &entry; }
  QAction* UpdateTrayNetworkAction() override { return &network; }
  QLabel* UpdateSnapshotLabel() override { return &snapshot; }

  QWidget window;
  QPushButton help;
  LoginServiceChangeWidget dropDown;
  QMenu tray;
  QAction entry;
  QAction network;
  QLabel snapshot;
  int closes = 0;
  int helpOpened = 0;
  std::vector<int> modes;
};

// An engine context (its threads run; no start task) with its stores in
// the test's folder, in the shell's record.
class RecordContext {
 public:
  explicit RecordContext(const std::string& root) : home(root + "/home"), dataHome(home) {
    QDir().mkpath(QString::fromStdString(root + "/data"));
    context = new IPCAPPCONTEXT();
    context->SetDataPath((root + "/data/").c_str());
    EXPECT_EQ(context->SetupAppConfig(), 0);
    ShellGlobalsRecord()->setAppContext(context, nullptr);
  }
  ~RecordContext() {
    ShellGlobalsRecord()->setAppContext(nullptr, nullptr);
    context->CleanupAppConfig();
    delete context;
  }
  std::string home;
  DataHome dataHome;
  IPCAPPCONTEXT* context = nullptr;
};

}  // namespace updatetest
