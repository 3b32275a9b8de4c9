// MyWebSocketServer: the page link, the plain WebSocket server on
// 127.0.0.1 (port 7568) through which the browser host's page and the tool
// talk. It accepts one page at a time, passes the main window's messages
// to it, reacts to the page's messages, watches that a page stays
// connected (else it asks the main window to restart the host) and probes
// the local web server until it answers (then the main window loads the
// real page). A child of the main window without content of its own.
//
// Messages both ways are JSON objects {"message": name, "data": ...}; the
// tool writes {"message":"<name>", "data":<data>} with data "" when empty.
//
// Only pages of the local web server's own origins (https on localhost or
// 127.0.0.1 at the server port) and the browser host's start page may
// connect; a connection with another Origin header is refused at the
// handshake, so a page in the user's ordinary browser cannot drive the
// tool. The page's restart requests are taken at most once per
// restartGapMs. The probe asks again after a pause that starts at 250 ms
// and doubles up to 5 s instead of at once; it is a plain GET on loopback
// of the link's own (LocalServerProbe). The probe's path holds the local
// token, which is never logged.
//
// A restart the page asks for begins a new generation of the link: the
// probe out is dropped, an answer to a probe of an earlier generation
// (from the server being stopped) never ends the restart, and the end of a
// page connected before it (the host being stopped) never asks for another
// host. The first page of the new generation is probed for and told what
// to load, so a restart always ends with one server, one host and the page
// shown.
// GUI thread only.
#pragma once
#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QTimer>

#include "shell/widgets/qz_base_widgets.h"

class LocalServerProbe;
class QWebSocket;
class QWebSocketServer;

// The checks' periods, in ms (the tests shorten them).
struct PageLinkTimings {
  int cefCheckMs = 30000;
  int serverCheckMs = 300000;
  int probeRetryFirstMs = 250;
  int probeRetryMaxMs = 5000;
  int restartGapMs = 10000;
};

class MyWebSocketServer : public QZBaseWidget {
  Q_OBJECT

 public:
  static constexpr quint16 kPort = 7568;
  // The browser host's start page.
  static const char kHostStartOrigin[];

  explicit MyWebSocketServer(QWidget* parent, quint16 port = kPort, const PageLinkTimings& timings = PageLinkTimings());
  ~MyWebSocketServer() override;

  void SendToWebPage(const QString& name, const QString& data);
  void setText(const QString& text) { textValue = text; }
  // 1 when nothing can listen on that port on any address; else 0.
  static int isPortUsed(quint16 port);

  // The page message text of a name and data.
  static QString PageMessageText(const QString& name, const QString& data);
  // An Origin a page may connect with ("" is not a browser page).
  static bool IsAllowedOrigin(const QString& origin, int serverPort);
  bool isListening() const;
  quint16 listenPort() const;
  // While held, a page that connects waits in the listen queue and is taken
  // once released: a link made before its receivers are connected (a start
  // ahead of the window) acts on no page meanwhile.
  void HoldConnections(bool hold);
  int pageCount() const { return clients.size(); }
  bool isServerAnswered() const { return serverAnswered; }
  // A probe is out or waiting for its next try.
  bool isProbing() const { return probeInFlight || probeRetryTimer.isActive(); }
  // The link's generation: 0 at the start, one more at each restart the
  // page asked for.
  quint32 generation() const { return linkGeneration; }

 signals:
  void signalRestartCEF();
  void signalReLoadWeb();
  void signalShowCEF(int show);
  void signalDownloadSuccess();
  void signalStartServerFailed();
  void signalRestartServer();

 public slots:
  void onNewConnection();
  void processTextMessage(QString strMessage);
  void socketDisconnected();
  void slotNetworkGetBack(quint32 generation, QByteArray body);
  void slotCheckCefIsAlive();
  void slotCheckServerIsAlive();

 private:
  void sendProbe();
  void probeLater();
  void restartServerAsked();

  QWebSocketServer* webSocketServer;
  QList<QWebSocket*> clients;
  bool closing = false;
  bool restartRequested = false;
  LocalServerProbe* networkManager = nullptr;
  bool serverAnswered = false;
  QString textValue;
  QTimer cefCheckTimer;
  bool pageLost = false;
  QTimer serverCheckTimer;

  PageLinkTimings timings;
  QTimer probeRetryTimer;
  int probeDelayMs;
  bool probeInFlight = false;
  QElapsedTimer lastRestart;
  quint32 linkGeneration = 0;
};
