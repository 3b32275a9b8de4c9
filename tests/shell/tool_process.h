// The configuration tool run as a real process by the start-up tests:
// offscreen, on a temporary home, data, documents, XDG and run-time
// folders, with its log read back from the data folder.
#pragma once
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <dirent.h>
#include <memory>
#include <string>

#include "tests/kit/peers/program_env.h"
#include "tests/kit/temp_dir.h"

namespace kit {

// The folders one copy of the tool sees: its data and documents folders,
// and a home, XDG folders and runtime folder of its own (kit::ProgramHome).
struct ToolFolders {
  explicit ToolFolders(const char* prefix) : root(prefix) {
    for (const char* sub : {"/data", "/docs"}) QDir().mkpath(Root() + sub);
    // The leak checker of a sanitizer build is told of the system
    // libraries' process-long caches, as in the widget tests, and of the
    // screen objects Qt's offscreen platform never frees.
    QFile supp(Root() + "/lsan.supp");
    if (supp.open(QIODevice::WriteOnly))
      supp.write("leak:libfontconfig.so\nleak:libdbus-1.so\nleak:libqoffscreen.so\n");
  }
  QString Root() const { return QString::fromStdString(root.Path()); }
  QString Data() const { return Root() + "/data/Korvat/Orvex Config Tool/"; }
  QString Runtime() const { return QString::fromStdString(home.Runtime()); }
  TempDir root;
  ProgramHome home{"orvex-tool-home-"};
};

// The tool's process, leader of a process group of its own: whatever it
// forks stays in that group, so a copy that dies (or is made to crash) can
// be cleared of the children it leaves behind.
class ToolChildProcess : public QProcess {
 protected:
  void setupChildProcess() override { ::setpgid(0, 0); }
};

// Ends the processes of group that run the tool's program, and only those:
// after the tool has ended its group id may be taken by an unrelated group.
inline void EndToolGroup(pid_t group) {
  if (group <= 1) return;
  char tool[4096];
  if (realpath(ORVEX_CONFIG_TOOL_PATH, tool) == nullptr) return;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return;
  while (dirent* entry = readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(atoi(entry->d_name));
    if (pid <= 1 || getpgid(pid) != group) continue;
    char exe[4096];
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    const ssize_t n = readlink(link.c_str(), exe, sizeof(exe) - 1);
    if (n <= 0) continue;
    exe[n] = '\0';
    if (strcmp(exe, tool) == 0) ::kill(pid, SIGKILL);
  }
  closedir(proc);
}

class ToolProcess {
 public:
  // runtime: the run-time folder (shared by copies that should meet).
  ToolProcess(const ToolFolders& folders, const QString& runtime) : data(folders.Data()) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto& v : folders.home.Vars())
      env.insert(QString::fromStdString(v.first), QString::fromStdString(v.second));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.remove("DISPLAY");
    env.insert("ORVEX_DATA_HOME", folders.Root() + "/data");
    env.insert("XDG_DOCUMENTS_DIR", folders.Root() + "/docs");
    env.insert("XDG_RUNTIME_DIR", runtime);
    // An installation folder of the test's own without the two outside
    // programs: the tool then starts neither, and copies in parallel tests
    // do not stop each other's local server through a shared app.pid.
    env.insert("ORVEX_INSTALL_DIR", folders.Root() + "/install");
    env.insert("LSAN_OPTIONS", "suppressions=" + folders.Root() + "/lsan.supp");
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(folders.Root());
  }
  ~ToolProcess() {
    if (process.state() != QProcess::NotRunning) {
      process.kill();
      process.waitForFinished(10000);
    }
    EndToolGroup(group);
  }
  // Starts the tool; false (with a failure naming the program) when it is
  // not built or did not start. ASSERT_TRUE(tool.Start()).
  [[nodiscard]] bool Start(const QStringList& arguments = {}) {
    logsBefore = LogFiles().size();
    const QString program = QString::fromUtf8(ORVEX_CONFIG_TOOL_PATH);
    if (access(ORVEX_CONFIG_TOOL_PATH, X_OK) != 0) {
      ADD_FAILURE() << ORVEX_CONFIG_TOOL_PATH << " is missing: build the target orvex-config-tool";
      return false;
    }
    process.start(program, arguments);
    started = process.waitForStarted(10000);
    if (started) group = static_cast<pid_t>(process.processId());
    if (!started) ADD_FAILURE() << ORVEX_CONFIG_TOOL_PATH << " did not start: " << process.errorString().toStdString();
    return started;
  }
  // Standard error so far.
  QString Errors() {
    errors += QString::fromUtf8(process.readAllStandardError());
    return errors;
  }
  // The tool's log files, oldest name first.
  QStringList LogFiles() const {
    QDir dir(data + "log");
    QStringList names = dir.entryList({"QZCustoviaUtility_*.log"}, QDir::Files, QDir::Name);
    for (QString& n : names) n = dir.filePath(n);
    return names;
  }
  QString Log() const {
    QString all;
    for (const QString& path : LogFiles()) {
      QFile f(path);
      if (f.open(QIODevice::ReadOnly)) all += QString::fromUtf8(f.readAll());
    }
    return all;
  }
  // The log of this run: the newest file, once this run has made one.
  QString LastLog() const {
    QStringList files = LogFiles();
    if (files.size() <= logsBefore) return QString();
    QFile f(files.last());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }
  bool WaitForLog(const QString& text, int ms = 20000) {
    return QTest::qWaitFor([&] { return LastLog().contains(text) || process.state() == QProcess::NotRunning; },
                           ms) &&
           LastLog().contains(text);
  }
  bool WaitForAnyLog(const QString& text, int ms = 20000) {
    return QTest::qWaitFor([&] { return Log().contains(text) || process.state() == QProcess::NotRunning; }, ms) &&
           Log().contains(text);
  }
  // Ends the process with a signal and waits; its exit code, or -1 when it
  // did not end normally in time.
  int StopWith(int signal, int ms = 30000) {
    // Never pid 0 (the test's own process group) for a tool not running.
    const qint64 pid = process.state() == QProcess::Running ? process.processId() : 0;
    if (pid > 1) ::kill(static_cast<pid_t>(pid), signal);
    return Finish(ms);
  }
  // Its exit code once it has ended (also when it ended before the call:
  // QProcess's wait is false for a process it already saw end), -1 when it
  // did not start, did not end in time or did not end normally.
  int Finish(int ms = 30000) {
    if (!started) return -1;
    if (process.state() != QProcess::NotRunning) process.waitForFinished(ms);
    if (process.state() != QProcess::NotRunning) return -1;
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  }

  ToolChildProcess process;
  pid_t group = 0;
  QString data;
  QString errors;
  int logsBefore = 0;
  bool started = false;
};

}  // namespace kit
