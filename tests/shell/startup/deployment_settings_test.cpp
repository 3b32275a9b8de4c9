// orvex-test-label: tsan
// The deployment's device keys: read from the settings file as PEM (its
// line breaks written "\n") or as the bare Base64 body, handed to the
// engine, and usable for a device password; a missing file or key leaves
// the key unset, a broken one is refused. The update address comes from
// the same file, into an engine context.
#include <gtest/gtest.h>
#include "engine/context/ipc_app_context.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <stdlib.h>
#include <string.h>

#include <QFile>
#include <QString>

#include "engine/context/ipc_utils_device.h"
#include "shell/startup/shell_deployment_settings.h"
#include "tests/kit/rsa_key_pair.h"
#include "tests/kit/temp_dir.h"
#include "tests/shell/shell_qt_app.h"

namespace {

// A fresh 1024-bit public key as PEM text.
std::string PublicPem() { return kit::MakeRsaKeyPair().publicPem; }

std::string Body(const std::string& pem) {
  std::string body;
  size_t start = pem.find('\n') + 1, end = pem.find("-----END");
  for (char c : pem.substr(start, end - start))
    if (c != '\n') body += c;
  return body;
}

class DeploymentSettingsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { kit::ShellQtApp(); }
  void TearDown() override {
    IPCUtils::SetDevicePublicKey(0, nullptr);
    IPCUtils::SetDevicePublicKey(1, nullptr);
    unsetenv("ORVEX_DEPLOYMENT_FILE");
  }
  QString Write(const std::string& text) {
    QString path = QString::fromStdString(tmp.Path()) + "/deployment.ini";
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(text.c_str());
    return path;
  }
  static int Encrypts(int which) {
    char out[IPC_DEVICE_CIPHER_BYTES];
    return (which == 0 ? IPCUtils::RsaEncryptWithDeviceKey("pass", 4, out)
                       : IPCUtils::RsaEncryptWithDeviceKey2("pass", 4, out)) == 172;
  }
  kit::TempDir tmp{"orvex-deploy-"};
};

TEST_F(DeploymentSettingsTest, KeysFromTheFile) {
  std::string pem = PublicPem(), escaped;
  for (char c : pem) escaped += c == '\n' ? std::string("\\n") : std::string(1, c);
  QString path = Write("[device]\npublic_key_1=\"" + escaped + "\"\npublic_key_2=" + Body(PublicPem()) + "\n");
  setenv("ORVEX_DEPLOYMENT_FILE", path.toUtf8().constData(), 1);
  EXPECT_EQ(ShellDeploymentSettingsPath(), path);
  EXPECT_EQ(ApplyDeploymentSettings(), 2);
  EXPECT_TRUE(Encrypts(0));
  EXPECT_TRUE(Encrypts(1));
}

TEST_F(DeploymentSettingsTest, MissingOrBrokenKeysStayUnset) {
  EXPECT_EQ(ApplyDeploymentSettingsFrom(QString::fromStdString(tmp.Path()) + "/none.ini"), 0);
  EXPECT_EQ(IPCUtils::HasDevicePublicKey(0), 0);
  std::string tooLong(600, 'A');
  QString path = Write("[device]\npublic_key_1=" + Body(PublicPem()) + "\npublic_key_2=" + tooLong + "\n");
  EXPECT_EQ(ApplyDeploymentSettingsFrom(path), 1);
  EXPECT_TRUE(Encrypts(0));
  EXPECT_EQ(IPCUtils::HasDevicePublicKey(1), 0);
  EXPECT_FALSE(Encrypts(1));
}

// The update cloud's address and the hosts a validation may move it to
// come from the file's [update] group; a value the engine refuses leaves
// what it had.
TEST_F(DeploymentSettingsTest, UpdateAddressFromTheFile) {
  IPCAPPCONTEXT context;
  char hosts[IPC_UPDATE_ALLOW_LIST_BYTES];
  QString path = Write("[update]\nurl=https://update.test.example:8443/\nallowed_hosts=a.test.example, b.test.example:9443\n");
  EXPECT_EQ(ApplyDeploymentUpdateSettingsFrom(path, &context), 2);
  EXPECT_STREQ(context.GetDeviceApiCloudUrl(), "https://update.test.example:8443/");
  ASSERT_EQ(context.GetUpdateHostAllowList(hosts, sizeof(hosts)), 0);
  EXPECT_STREQ(hosts, "a.test.example,b.test.example:9443");

  EXPECT_EQ(ApplyDeploymentUpdateSettingsFrom(QString::fromStdString(tmp.Path()) + "/none.ini", &context), 0);
  path = Write("[update]\nurl=" + std::string(2000, 'h') + "\n");
  EXPECT_EQ(ApplyDeploymentUpdateSettingsFrom(path, &context), 0);
  EXPECT_STREQ(context.GetDeviceApiCloudUrl(), "https://update.test.example:8443/");
  EXPECT_EQ(ApplyDeploymentUpdateSettingsFrom(path, nullptr), 0);
}

}  // namespace
