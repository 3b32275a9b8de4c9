// The configuration tool run as a real process by the start-up tests:
// offscreen, on temporary data, documents and run-time folders, with its
// log read back from the data folder.
#pragma once
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <memory>
#include <string>

#include "tests/kit/temp_dir.h"

namespace kit {

// The folders one copy of the tool sees.
struct ToolFolders {
  explicit ToolFolders(const char* prefix) : root(prefix) {
    for (const char* sub : {"/data", "/docs", "/config", "/run"}) QDir().mkpath(Root() + sub);
    chmod((root.Path() + "/run").c_str(), 0700);
    // The leak checker of a sanitizer build is told of the system
    // libraries' process-long caches, as in the widget tests, and of the
    // screen objects Qt's offscreen platform never frees.
    QFile supp(Root() + "/lsan.supp");
    if (supp.open(QIODevice::WriteOnly))
      supp.write("leak:libfontconfig.so\nleak:libdbus-1.so\nleak:libqoffscreen.so\n");
  }
  QString Root() const { return QString::fromStdString(root.Path()); }
  QString Data() const { return Root() + "/data/Korvat/Orvex Config Tool/"; }
  QString Runtime() const { return Root() + "/run"; }
  TempDir root;
};

class ToolProcess {
 public:
  // runtime: the run-time folder (shared by copies that should meet).
  ToolProcess(const ToolFolders& folders, const QString& runtime) : data(folders.Data()) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.remove("DISPLAY");
    env.insert("ORVEX_DATA_HOME", folders.Root() + "/data");
    env.insert("XDG_DOCUMENTS_DIR", folders.Root() + "/docs");
    env.insert("XDG_CONFIG_HOME", folders.Root() + "/config");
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
  }
  void Start(const QStringList& arguments = {}) {
    logsBefore = LogFiles().size();
    process.start(QString::fromUtf8(ORVEX_CONFIG_TOOL_PATH), arguments);
    process.waitForStarted(10000);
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
    ::kill(static_cast<pid_t>(process.processId()), signal);
    return Finish(ms);
  }
  int Finish(int ms = 30000) {
    if (!process.waitForFinished(ms)) return -1;
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  }

  QProcess process;
  QString data;
  QString errors;
  int logsBefore = 0;
};

}  // namespace kit
