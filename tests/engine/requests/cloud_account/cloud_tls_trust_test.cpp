// orvex-test-label: tsan
// The trust of a cloud host given as an IP address: the account's sign-in
// goes over TLS to a loopback peer at 127.0.0.1, and reaches it only when
// the peer's certificate verifies (a trust entry's CA, or the system's
// roots when no entry names the address) and names the address among its
// IP entries. Any other certificate ends the sign-in with the certificate
// code, the password never sent; a device's request object at the same
// address still takes a certificate that does not verify, as devices
// present self-signed ones and are pinned by their key instead.
#include <gtest/gtest.h>
#include "engine/requests/cloud_account/qzwcommhlcloud.h"

#include <string>

#include "engine/comm/comm_builtin_tables.h"
#include "engine/comm/comm_config.h"
#include "engine/comm/qzwcomm.h"
#include "engine/comm/qzwcomm_result.h"
#include "engine/requests/qzwcommhlipc.h"
#include "tests/engine/comm/qzwcomm_e2e_kit.h"
#include "tests/engine/requests/request_test_fixture.h"
#include "tests/kit/peers/http_responder.h"
#include "tests/kit/peers/test_pki.h"
#include "vms-libs/runtime/ssl_context_registry.h"

namespace {

const char kUser[] = "installer@cloud.test";
const char kPassword[] = "Installer-pass-1";

const kit::TestPki& Pki() { return kit::TestPki::Shared(); }

// What the registry holds for the address besides the engine's catch-all.
enum class Entry { kNone, kTestCa, kUnknownCa };

class CloudTlsTrustTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(0, CommLoadBuiltinConfig("cloud", COMM_LANG_EN_US, &schema_)); }
  void TearDown() override { SslContextRegistry::Instance()->ResetForTest(); }
  static void Trust(Entry entry) {
    SslContextRegistry* reg = SslContextRegistry::Instance();
    reg->ResetForTest();
    if (entry == Entry::kTestCa) {
      ASSERT_EQ(0, reg->AddDomain("127.0.0.1", Pki().CaPem().c_str()));
    } else if (entry == Entry::kUnknownCa) {
      ASSERT_EQ(0, reg->AddDomain("127.0.0.1", Pki().UnknownCaPem().c_str()));
    }
    ASSERT_EQ(0, reg->AddDomain("*", ""));
  }

  CommConfig schema_;
};

TEST_F(CloudTlsTrustTest, TheSignInReachesAnIpHostOnlyWhenItsCertificateVerifiesForTheAddress) {
  struct Case {
    const char* what;
    Entry entry;
    kit::TestCert cert;
    int want;
  } cases[] = {
      {"trusted CA, the address among its IP entries", Entry::kTestCa, Pki().MakeLeaf("", {"IP:127.0.0.1"}),
       QZWCOMM_RESULT_OK},
      {"no entry: the system's roots do not hold the test CA", Entry::kNone, Pki().MakeLeaf("", {"IP:127.0.0.1"}),
       QZWCOMM_RESULT_CERTIFICATE},
      {"no entry, self-signed", Entry::kNone, Pki().MakeSelfSigned("Cloud", {"IP:127.0.0.1"}),
       QZWCOMM_RESULT_CERTIFICATE},
      {"trusted CA, another address", Entry::kTestCa, Pki().MakeLeaf("", {"IP:127.0.0.2"}),
       QZWCOMM_RESULT_CERTIFICATE},
      {"trusted CA, a name but no address", Entry::kTestCa, Pki().MakeLeaf("127.0.0.1", {"DNS:cloud.test"}),
       QZWCOMM_RESULT_CERTIFICATE},
      {"the entry's CA did not sign it", Entry::kUnknownCa, Pki().MakeLeaf("", {"IP:127.0.0.1"}),
       QZWCOMM_RESULT_CERTIFICATE},
  };
  for (const Case& c : cases) {
    Trust(c.entry);
    kit::HttpResponder peer;
    peer.OnAny([](const kit::HttpRequestSeen&) {
      return reqtest::Json(R"({"errorCode":0,"message":"success","token":"t-1","result":{"token":"t-1"}})");
    });
    const int port = peer.StartTls(c.cert);
    ASSERT_GT(port, 0) << c.what;
    QZWCOMMHLCLOUD cloud(&schema_, "127.0.0.1", port);
    e2e::Queue q;
    const int id = cloud.Login(kUser, kPassword, 0, &q.q);
    ASSERT_GE(id, 0) << c.what;
    EXPECT_EQ(c.want, reqtest::RunToResult(cloud.GetComm(), &q, id)) << c.what;
    if (c.want == QZWCOMM_RESULT_OK) {
      ASSERT_EQ(1u, peer.Requests().size()) << c.what;
    } else {
      EXPECT_TRUE(peer.Requests().empty()) << c.what << ": the password reached the peer";
    }
  }
}

TEST_F(CloudTlsTrustTest, ADevicesRequestObjectAtAnIpAddressStillTakesItsSelfSignedCertificate) {
  Trust(Entry::kNone);
  kit::HttpResponder device;
  device.OnAny([](const kit::HttpRequestSeen&) { return reqtest::Json(R"({"error_code":0})"); });
  const int port = device.StartTls(Pki().MakeSelfSigned("IPC Camera", {}));
  ASSERT_GT(port, 0);
  CommConfig deviceSchema;
  ASSERT_EQ(0, CommLoadBuiltinConfig("device", COMM_LANG_EN_US, &deviceSchema));
  QZWCOMMHLIPC ipc(nullptr, &deviceSchema, "127.0.0.1", port, QZWCOMMHLIPC_PROTOCOL_HTTPS);
  e2e::Queue q;
  const int id = ipc.GetEncryptInfo(&q.q, DeviceRouteOf(DEVICE_ROUTE_DIRECT, -1, -1));
  ASSERT_GE(id, 0);
  EXPECT_NE(QZWCOMM_RESULT_CERTIFICATE, reqtest::RunToResult(ipc.GetComm(), &q, id));
  EXPECT_EQ(1u, device.Requests().size());
}

}  // namespace
