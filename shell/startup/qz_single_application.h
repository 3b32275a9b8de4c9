// QZSingleApplication: the program's QApplication, which makes sure one
// copy runs per user.
//
// While it is constructed it takes the named instance lock "Korvat Orvex
// Config Tool.exe". The first copy then listens on the local socket "Korvat
// Orvex Config Tool Server"; a later copy connects to it, writes its first
// command-line argument (nothing when it has none) and closes, and the
// running copy brings its main window to the front.
//
// The socket lies in the user's private run-time folder
// (PlatRuntimeDir) and is made readable and writable by this user only, so
// no other user can reach the running copy.
#pragma once
#include <QApplication>
#include <QString>

class QLocalServer;
class QWidget;

#define SHELL_INSTANCE_MUTEX_NAME "Korvat Orvex Config Tool.exe"
#define SHELL_INSTANCE_SERVER_NAME "Korvat Orvex Config Tool Server"
#define SHELL_HANDOVER_CONNECT_MS 500
#define SHELL_HANDOVER_WRITE_MS 30000
#define SHELL_HANDOVER_READ_MS 1000

class QZSingleApplication : public QApplication {
  Q_OBJECT

 public:
  QZSingleApplication(int& argc, char** argv);

  // Another copy held the instance lock when this one started.
  bool isRunning() const { return running; }
  // Shows, raises and activates the stored main window (restored when
  // minimised); nothing without one.
  void activateWindow();
  // What a later copy's hand-over does to the main window: shown, raised
  // and activated (restored when minimised).
  static void BringToFront(QWidget* window);

  QWidget* mainWindow = nullptr;

  // The socket's full path for a server name: the private run-time folder
  // and the name; empty when there is no private folder.
  static QString socketPath(const QString& name);
  QLocalServer* server() const { return localServer; }

 signals:
  // The text a later copy handed over (not interpreted further).
  void signalHandOver(const QString& text);

 private slots:
  void _newLocalConnection();

 private:
  void initLocalConnection(const char* argument);
  void newLocalServer();

  bool running = false;
  QLocalServer* localServer = nullptr;
  QString serverName;
};
