// The settings of the tool's two links to the local web server (the page
// link's readiness probe and the status socket): the local token the
// server accepts, this tool's VMS id at the server, and the one
// certificate the status socket trusts.
//
// The installation brings them in the deployment file
// (ShellDeploymentSettingsPath), group [local_server]:
//   token    = <the local token; decimal digits>
//   vms_id   = <letters, digits, '-' and '_'>
//   cert     = <the server's certificate file>
// A missing or malformed value keeps its default. The token and the VMS id
// are never written to a log line. GUI thread only.
#pragma once
#include <QString>

#define LOCAL_LINK_DEFAULT_TOKEN "306"
#define LOCAL_LINK_DEFAULT_VMS_ID "7f3a9c1e6b2d4f80a5c7e9b1d3f5a7c9"
// Below the installation folder: the certificate the server makes at its
// first start.
#define LOCAL_LINK_CERT_SUBPATH "/server/cert/server.crt"

struct LocalLinkSettings {
  QString token = QStringLiteral(LOCAL_LINK_DEFAULT_TOKEN);
  QString vmsId = QStringLiteral(LOCAL_LINK_DEFAULT_VMS_ID);
  QString serverCertFile;  // empty: the installation folder's server certificate
};

// The settings in force: read from the deployment file on first use.
const LocalLinkSettings& ShellLocalLinkSettings();
// Replaces them (the tests, and a start-up that read them elsewhere).
void SetShellLocalLinkSettings(const LocalLinkSettings& settings);
// The settings of the file at path over the defaults.
LocalLinkSettings ReadLocalLinkSettings(const QString& path);
// The certificate file the status socket trusts.
QString LocalServerCertFile();
// text with every occurrence of the VMS id replaced by "***", for log
// lines (the token is never put into a text that is logged).
QString LocalLinkMasked(const QString& text);
