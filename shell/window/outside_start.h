// The main window's first steps with its two outside programs, and a start
// of them ahead of the window.
//
// The steps: the stale local server's stop, the port probe, the local
// server's start, the page link (which listens before the host starts, so
// the host's start page finds it at its first try) and the browser host's
// start. The window runs them in this order as it is built; the step
// functions are shared by both.
//
// CustoviaOutsideStart runs the same steps before the window exists: the
// browser host's start is the longest part of the tool's and needs nothing
// of the engine, so the program starts it before the engine (which starts
// meanwhile) and hands both programs to the window once it is built. Until
// then nothing of theirs is lost while events run (the splash's showing runs
// some): the page link holds a page that connects in its listen queue, and
// a host that ends is noted for the window. A start that no window took
// over (the engine failed to start) stops the host and the server again as
// it goes.
// GUI thread only, once the application object and the server port exist.
#pragma once
#include <QMetaObject>
#include <QString>

#include "shell/window/custovia_system_timings.h"

class MyWebSocketServer;
class QObject;
class QWidget;
class WebHostProcess;

// The stale server named in server/app.pid stopped (logged when there was one).
void OutsideStopStaleServer(const QString& appFolder, int waitMs);
// The probed ports' state (PortStatus), logged.
int OutsideProbePorts(int pageLinkPort);
// server/start.sh with the server port, logged.
void OutsideStartLocalServer(const QString& appFolder);
// H5/webframehost of the installation folder started as host's child, logged.
void OutsideStartWebHost(WebHostProcess* host, const QString& appFolder);

class CustoviaOutsideStart {
 public:
  // Runs every step at once.
  explicit CustoviaOutsideStart(const MainWindowTimings& timings);
  CustoviaOutsideStart(const CustoviaOutsideStart&) = delete;
  CustoviaOutsideStart& operator=(const CustoviaOutsideStart&) = delete;
  // What no window took over is stopped: the host ended, the server stopped.
  ~CustoviaOutsideStart();

  const QString& appFolder() const { return folder; }
  int portState() const { return ports; }
  // The host ended before the window took it over.
  bool hostEndedEarly() const { return hostEnded; }
  // The hand-over to the window, which becomes the Qt parent of both; the
  // start then stops nothing.
  WebHostProcess* TakeHost(QObject* parent);
  MyWebSocketServer* TakePageLink(QWidget* parent);

 private:
  const MainWindowTimings& timings;
  QString folder;
  int ports = 0;
  WebHostProcess* host = nullptr;
  MyWebSocketServer* link = nullptr;
  bool taken = false;
  bool hostEnded = false;
  QMetaObject::Connection hostWatch;
};
