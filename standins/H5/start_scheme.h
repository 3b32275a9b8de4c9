// The host's start page: built into the program and served on the host's
// own scheme ("webframehost://start/..."), so that it has an origin of its
// own ("webframehost://start") by which the tool's page link can tell it
// from any other page, and needs nothing from the network.
#pragma once
#include <QWebEngineUrlSchemeHandler>

namespace webframehost {

// Makes the scheme known to Chromium; before the application object.
void RegisterStartScheme();

// Answers GET of webframehost://start/<file> from the program's resources
// (:/start/<file>); anything else is refused.
class StartSchemeHandler : public QWebEngineUrlSchemeHandler {
 public:
  explicit StartSchemeHandler(QObject* parent) : QWebEngineUrlSchemeHandler(parent) {}
  void requestStarted(QWebEngineUrlRequestJob* job) override;
};

}  // namespace webframehost
