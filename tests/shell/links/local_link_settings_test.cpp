// The links' settings from the deployment file: values taken, malformed
// ones left at their defaults, the VMS id masked in log texts.
#include <gtest/gtest.h>

#include <QFile>

#include "shell/links/local_link_settings.h"
#include "tests/kit/temp_dir.h"
#include "tests/shell/shell_qt_app.h"

namespace {

// Writes small deployment files and checks the link settings read from them, then installs
// settings for the shell and checks the helpers that depend on them. A value that is absent,
// malformed or in another section leaves its default in place, and so does a missing file.
TEST(LocalLinkSettings, ReadFromTheDeploymentFile) {
  kit::ShellQtApp();
  kit::TempDir dir("orvex-link-");
  const QString path = QString::fromStdString(dir.Path() + "/deployment.ini");
  // A file's text and the settings expected from it. In the third case 12a is refused as a token
  // for its letter and "a b" as an id for its space.
  const struct {
    const char* text;
    const char* token;
    const char* vmsId;
    const char* cert;
  } cases[] = {
      {"", LOCAL_LINK_DEFAULT_TOKEN, LOCAL_LINK_DEFAULT_VMS_ID, ""},
      {"[local_server]\ntoken=123\nvms_id=abc-1\ncert=/x/server.crt\n", "123", "abc-1", "/x/server.crt"},
      {"[local_server]\ntoken=12a\nvms_id=a b\n", LOCAL_LINK_DEFAULT_TOKEN, LOCAL_LINK_DEFAULT_VMS_ID, ""},
      {"[device]\ntoken=555\n", LOCAL_LINK_DEFAULT_TOKEN, LOCAL_LINK_DEFAULT_VMS_ID, ""},
  };
  for (const auto& c : cases) {
    QFile f(path);
    // Truncate matters because the cases share one path and a shorter text would otherwise keep
    // the end of a longer one.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(c.text);
    f.close();
    LocalLinkSettings s = ReadLocalLinkSettings(path);
    EXPECT_EQ(s.token.toStdString(), c.token) << c.text;
    EXPECT_EQ(s.vmsId.toStdString(), c.vmsId) << c.text;
    EXPECT_EQ(s.serverCertFile.toStdString(), c.cert) << c.text;
  }
  LocalLinkSettings none = ReadLocalLinkSettings(path + ".missing");
  EXPECT_EQ(none.token.toStdString(), LOCAL_LINK_DEFAULT_TOKEN);

  SetShellLocalLinkSettings(LocalLinkSettings());
  EXPECT_EQ(LocalLinkMasked(QStringLiteral("/topic/vms/" LOCAL_LINK_DEFAULT_VMS_ID "/url-forward")).toStdString(),
            "/topic/vms/***/url-forward");
  LocalLinkSettings own;
  own.serverCertFile = QStringLiteral("/srv/c.crt");
  SetShellLocalLinkSettings(own);
  EXPECT_EQ(LocalServerCertFile().toStdString(), "/srv/c.crt");
  // These settings last beyond the test, so the defaults go back in; with no certificate named,
  // the path falls back to the standard one.
  SetShellLocalLinkSettings(LocalLinkSettings());
  EXPECT_TRUE(LocalServerCertFile().endsWith(LOCAL_LINK_CERT_SUBPATH));
}

}  // namespace
