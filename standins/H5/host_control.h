// A control channel for tests, opened only when WEBFRAMEHOST_CONTROL names
// a local socket path (the tool starts the host without it): one command a
// line, one JSON line back.
//
//   state              {"ok":true,"page":{...}} with what the start page
//                      knows: "link" (connecting, connected, waiting,
//                      closed), "appOrigin", "appReady", "appTitle",
//                      "filePath", "frameLoads" (documents the frame has
//                      finished, error pages too), "messages" (names
//                      received, newest last)
//   page <action> [<json object>]
//                      has the local web application act as its button
//                      would: download, restartServer, openFolder,
//                      openSettings, openDevice ({"ip","port"}), openUrl
//                      ({"url"}); the object replaces what the page's
//                      fields hold; {"ok":true} once the page took it
//   screenshot <path>  the window as a PNG at that absolute path
//
// Anything else: {"ok":false,"error":"..."}. The socket is made for this
// user only.
#pragma once
#include <QLocalServer>
#include <QObject>
#include <QString>

class QLocalSocket;
class QWebEnginePage;
class QWidget;

namespace webframehost {

class HostControl : public QObject {
 public:
  HostControl(QWebEnginePage* page, QWidget* window, QObject* parent);
  bool Listen(const QString& path, QString* error);

 private:
  void OnConnection();
  void OnReadable(QLocalSocket* socket);
  void Run(QLocalSocket* socket, const QString& line);

  QWebEnginePage* page_;
  QWidget* window_;
  QLocalServer server_;
};

}  // namespace webframehost
