// The tool's link to the local server stand-in as the link tests set it up:
// the server started and its port (and, for the TLS links, its
// certificate) given to the tool, the desktop's URL handling caught, and a
// marker address published behind a case so that a test knows when the
// tool has handled what came before it.
#pragma once
#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTest>
#include <QUrl>

#include <string>

#include "shell/links/local_link_settings.h"
#include "shell/startup/shell_globals_qt.h"
#include "tests/standins/local_server_standin.h"

namespace kit {

// Starts the server and points the tool at it; with trustCertificate the
// server's certificate is the one the tool trusts.
inline ::testing::AssertionResult UseLocalServer(standin::LocalServer* server, bool trustCertificate) {
  std::string why;
  if (!server->Start(&why)) return ::testing::AssertionFailure() << "the local server did not start: " << why;
  ShellGlobalsRecord()->setServerPort(server->Port());
  LocalLinkSettings s;
  if (trustCertificate) s.serverCertFile = QString::fromStdString(server->Home() + "/cert/server.crt");
  SetShellLocalLinkSettings(s);
  return ::testing::AssertionSuccess();
}

// The addresses the tool would open on the desktop go to catcher's slot
// open(QUrl) instead, until ReleaseDesktopUrls.
inline void CatchDesktopUrls(QObject* catcher) {
  for (const char* scheme : {"http", "https", "file"}) QDesktopServices::setUrlHandler(scheme, catcher, "open");
}
inline void ReleaseDesktopUrls() {
  for (const char* scheme : {"http", "https", "file"}) QDesktopServices::unsetUrlHandler(scheme);
}

// Publishes the marker address on the status socket and waits until the
// tool has opened it (urls: what the catcher has caught); *opened is then
// what it opened before the marker.
inline ::testing::AssertionResult OpenedBeforeMarker(standin::LocalServer* server, const QList<QUrl>& urls,
                                                     int waitMs, QStringList* opened) {
  const std::string reply =
      server->Control("POST", "/publish", "{\"topic\":\"url-forward\",\"url\":\"https://marker.example/\"}");
  if (reply != "{\"delivered\":1,\"errorCode\":0}") {
    return ::testing::AssertionFailure() << "the marker was not delivered: " << reply;
  }
  if (!QTest::qWaitFor([&] { return !urls.isEmpty() && urls.last().host() == "marker.example"; }, waitMs)) {
    return ::testing::AssertionFailure() << "the marker was not opened within " << waitMs << " ms";
  }
  opened->clear();
  for (const QUrl& u : urls) {
    if (u.host() != "marker.example") *opened << u.toString();
  }
  return ::testing::AssertionSuccess();
}

}  // namespace kit
