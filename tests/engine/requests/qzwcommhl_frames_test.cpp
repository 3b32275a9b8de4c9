// orvex-test-label: tsan
// The request class frames on their built-in schemas: protocol bits and
// endpoint of each class, re-pointing, the device object's cloud comm and
// share info, and the product query of the order class end to end over
// HTTPS against a loopback responder.
#include <gtest/gtest.h>
#include <string.h>

#include <cjson/cJSON.h>

#include <memory>
#include <string>

#include "engine/comm/comm_builtin_tables.h"
#include "engine/comm/comm_config.h"
#include "engine/comm/qzwcomm.h"
#include "engine/requests/cloud_services/qzwcommhlcloudorder.h"
#include "engine/requests/cloud_services/qzwcommhlcloudservice.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/requests/cloud_devices/qzwcommhlipcdm.h"
#include "engine/requests/cloud_account/qzwcommhlipcfindpwd.h"
#include "engine/requests/cloud_account/qzwcommhlipcmsgalarm.h"
#include "engine/requests/app_update/qzwcommhlvms.h"
#include "tests/engine/comm/qzwcomm_e2e_kit.h"
#include "tests/engine/requests/request_test_fixture.h"
#include "tests/kit/peers/http_responder.h"
#include "tests/kit/peers/test_pki.h"

namespace {

// Builds the request classes on their built-in schemas and checks what their frames hold:
// protocol, endpoint, login state, error texts and share info. The objects keep a pointer to the
// schema they are given and do not own it, so the tests declare the schema first and let it
// outlive the object. The last test goes further and sends a real product query over TLS to a
// local responder, then inspects both the request that arrived and the record read from the reply.
std::unique_ptr<CommConfig> Builtin(const char* module) {
  std::unique_ptr<CommConfig> schema(new CommConfig());
  // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void. A failed
  // load is reported with the module's name and the test goes on with the config as it is.
  EXPECT_EQ(0, CommLoadBuiltinConfig(module, COMM_LANG_EN_US, schema.get())) << module;
  return schema;
}

// The expected protocols share 0x40000 and differ in one further bit per class, from 0x40 for dm
// to 0x800 for cloud; order, for example, is 0x40000 + 0x200 = 0x40200.
TEST(RequestFrames, EachClassBindsItsSchemaEndpointAndProtocol) {
  struct Case {
    const char* module;
    int protocol;
    // A plain function pointer is enough because the lambdas capture nothing. They return the new
    // object as its base class, and the caller takes ownership.
    QZWCOMMHL* (*make)(CommConfig*, const char*, int);
  } cases[] = {
      {"dm", 0x40040, [](CommConfig* s, const char* h, int p) -> QZWCOMMHL* { return new QZWCOMMHLIPCDM(s, h, p); }},
      {"order", 0x40200,
       [](CommConfig* s, const char* h, int p) -> QZWCOMMHL* { return new QZWCommHLCloudOrder(s, h, p); }},
      {"service", 0x40400,
       [](CommConfig* s, const char* h, int p) -> QZWCOMMHL* { return new QZWCommHLCloudService(s, h, p); }},
      {"findpwd", 0x40080,
       [](CommConfig* s, const char* h, int p) -> QZWCOMMHL* { return new QZWCOMMHLIPCFINDPWD(s, h, p); }},
      {"msgalarm", 0x40100,
       [](CommConfig* s, const char* h, int p) -> QZWCOMMHL* { return new QZWCommHLIPCMsgAlarm(s, h, p); }},
      {"cloud", 0x40800, [](CommConfig* s, const char* h, int p) -> QZWCOMMHL* { return new QZWCOMMHLVMS(s, h, p); }},
  };
  for (const Case& c : cases) {
    std::unique_ptr<CommConfig> schema = Builtin(c.module);
    // Declared after the schema and so destroyed before it, which keeps the object's schema
    // pointer valid to its end.
    std::unique_ptr<QZWCOMMHL> object(c.make(schema.get(), "127.0.0.1", 8443));
    QZWCOMMUNICATION* engine = object->GetComm();
    // Fatal, since the lines below go through this pointer.
    ASSERT_NE(engine, nullptr) << c.module;
    EXPECT_EQ(engine->IsInitialized(), 1) << c.module;
    // Compares addresses: the engine must use the very schema passed in, not a copy of it.
    EXPECT_EQ(engine->GetCommConfig(), schema.get()) << c.module;
    EXPECT_EQ(engine->iProtocol, c.protocol) << c.module;
    EXPECT_STREQ(engine->GetHostBuffer(), "127.0.0.1") << c.module;
    EXPECT_EQ(engine->GetPort(), 8443) << c.module;
  }
}

TEST(RequestFrames, ReinitRepointsAndKeepsTheProtocol) {
  std::unique_ptr<CommConfig> first = Builtin("dm");
  // The same module is loaded twice on purpose. The contents are alike, so only the pointer can
  // tell whether Reinit really switched from the first schema to the second.
  std::unique_ptr<CommConfig> second = Builtin("dm");
  QZWCOMMHLIPCDM dm(first.get(), "", 443);
  ASSERT_EQ(dm.Reinit(second.get(), "127.0.0.2", 9443), 0);
  EXPECT_EQ(dm.GetComm()->GetCommConfig(), second.get());
  EXPECT_STREQ(dm.GetComm()->GetHostBuffer(), "127.0.0.2");
  EXPECT_EQ(dm.GetComm()->GetPort(), 9443);
  EXPECT_EQ(dm.GetComm()->iProtocol, QZWCOMMHLIPCDM_PROTOCOL);
  EXPECT_EQ(dm.Reinit(nullptr, "127.0.0.3", 1), -1);  // refused: no schema
}

// The device object is built without a cloud comm, given one, and then asked again after the cloud
// logs in. Attaching the comm does not count as a login.
TEST(DeviceRequestFrame, CloudCommDecidesLoginAndErrorTexts) {
  std::unique_ptr<CommConfig> device = Builtin("device");
  std::unique_ptr<CommConfig> cloudSchema = Builtin("cloud");
  QZWCOMMHLVMS cloud(cloudSchema.get(), "127.0.0.1", 443);
  QZWCOMMHLIPC ipc(nullptr, device.get(), "127.0.0.1", 80, QZWCOMMHLIPC_PROTOCOL_HTTP);
  EXPECT_EQ(ipc.GetComm()->iProtocol, QZWCOMMHLIPC_PROTOCOL_HTTP);
  EXPECT_EQ(ipc.GetCloudComm(), nullptr);
  EXPECT_EQ(ipc.IsLoggedIn(), 0);
  ASSERT_EQ(ipc.SetCloudComm(cloud.GetComm()), 0);
  EXPECT_EQ(ipc.IsLoggedIn(), 0);
  // Set after the cloud comm was attached, so the device object has to look at the cloud's state
  // when asked and cannot rely on a value taken at attach time.
  cloud.SetLoggedIn(1);
  EXPECT_EQ(ipc.IsLoggedIn(), 1);  // reached through the logged-in cloud

  char text[512];
  int level = -1;
  EXPECT_EQ(ipc.GetServerErrorMessage(-40401, text, &level), 0);  // the device's own table
  EXPECT_STREQ(text, "The username or password is incorrect.");
  EXPECT_EQ(ipc.GetServerErrorMessage(-20601, text, &level), 0);  // then the cloud's
  EXPECT_STREQ(text, "The account or password is incorrect.");
  // A code in neither table returns -1 but still fills both outputs, the text with the code in it
  // and the level with 0, so a caller has something to show.
  EXPECT_EQ(ipc.GetServerErrorMessage(-99999, text, &level), -1);
  EXPECT_STREQ(text, "Unknown Error: -99999");
  EXPECT_EQ(level, 0);
}

// Follows the share info through its states: empty at first, set, unchanged after refused calls,
// and empty again once cleared.
TEST(DeviceRequestFrame, ShareInfoRoundTripsAndRefusesWhatWouldBeCut) {
  std::unique_ptr<CommConfig> device = Builtin("device");
  QZWCOMMHLIPC ipc(nullptr, device.get(), "127.0.0.1", 443, QZWCOMMHLIPC_PROTOCOL_HTTPS);
  EXPECT_EQ(ipc.GetComm()->iProtocol, QZWCOMMHLIPC_PROTOCOL_HTTPS);
  // Both outputs start with values that are not the defaults, so the empty id and the 0 that
  // follow must have been written by the getter.
  char id[QZWCOMMHLIPC_TEXT_SIZE] = "stale";
  int sub = -1;
  ASSERT_EQ(ipc.GetShareInfo(id, &sub), 0);
  EXPECT_STREQ(id, "");
  EXPECT_EQ(sub, 0);
  ASSERT_EQ(ipc.SetShareInfo("share-42", 3), 0);
  ASSERT_EQ(ipc.GetShareInfo(id, &sub), 0);
  EXPECT_STREQ(id, "share-42");
  EXPECT_EQ(sub, 3);
  // The text is exactly as long as the buffer size, which leaves no room for the terminator. It is
  // refused whole instead of being stored shortened, as a cut id would name a different share.
  EXPECT_EQ(ipc.SetShareInfo(std::string(QZWCOMMHLIPC_TEXT_SIZE, 'x').c_str(), 1), -1);
  EXPECT_EQ(ipc.SetShareInfo(nullptr, 1), -1);
  ASSERT_EQ(ipc.GetShareInfo(id, &sub), 0);
  EXPECT_STREQ(id, "share-42");  // unchanged
  ASSERT_EQ(ipc.ClearShareInfo(), 0);
  ASSERT_EQ(ipc.GetShareInfo(id, &sub), 0);
  EXPECT_STREQ(id, "");
  EXPECT_EQ(ipc.SetAppCloudUrl(nullptr), -1);
  EXPECT_EQ(ipc.SetAppCloudUrl("https://127.0.0.1:9443"), 0);
  EXPECT_STREQ(ipc.GetAppCloudUrl(), "https://127.0.0.1:9443");
}

using reqtest::Json;

class OrderProduct : public reqtest::LoopbackTlsTest {
 protected:
  void SetUp() override {
    schema = Builtin("order");
    leaf = kit::TestPki::Shared().MakeLeaf("shop.test", {"IP:127.0.0.1"});
  }
  // Runs the engine until the result of id arrives; its error code.
  int Result(QZWCOMMHL* object, e2e::Queue* q, int id) {
    // A request that was refused has a negative id and no result to wait for, so this is reported
    // here.
    EXPECT_GE(id, 0);
    return reqtest::RunToResult(object->GetComm(), q, id);
  }
  std::unique_ptr<CommConfig> schema;
  kit::TestCert leaf;
};

// The type in the reply becomes a flag: type 2 gives 1, type 1 gives 0. The third reply lacks a
// name, so the reader returns -1 while the id 9 and the flag 1 are still filled in.
TEST_F(OrderProduct, QueriesTheCloudStorageShopAndReadsTheProduct) {
  struct Case {
    const char* reply;
    int result;
    int productId;
    const char* name;
    int typeFlag;
  } cases[] = {
      {R"({"error_code":0,"result":{"product":{"id":7,"name":"Share plan","type":2}}})", 0, 7, "Share plan", 1},
      {R"({"error_code":0,"result":{"product":{"id":8,"name":"Storage 30","type":1}}})", 0, 8, "Storage 30", 0},
      // A missing value is a failure; what was there is still copied.
      {R"({"error_code":0,"result":{"product":{"id":9,"type":2}}})", -1, 9, "unset", 1},
  };
  for (const Case& c : cases) {
    // A new responder for each reply, so that the request count of 1 and the first stored request
    // belong to this query alone.
    kit::HttpResponder peer;
    std::string reply = c.reply;
    // The handler keeps its own copy of the reply, as it runs later, when the request comes in.
    peer.OnAny([reply](const kit::HttpRequestSeen&) { return Json(reply); });
    int port = peer.StartTls(leaf);
    ASSERT_GT(port, 0);
    QZWCommHLCloudOrder order(schema.get(), "127.0.0.1", port);
    // Salt and token are set before the query is made, because its URL depends on them.
    order.GetComm()->SetOrderSalt("0123456789abcdef0123456789abcdef01234567");
    order.SetToken("T-order");  // the shop's URL is signed once a token is held
    e2e::Queue q;
    int id = order.GetProductById(42, &q.q);
    // This is the result of the exchange and is 0 even for the reply without a name; that gap is
    // found only by the reader further down.
    ASSERT_EQ(0, Result(&order, &q, id)) << c.reply;
    ASSERT_EQ(peer.RequestCount(), 1u);
    const std::string path = peer.Requests()[0].target;
    const std::string body = peer.Requests()[0].body;
    // Checks just the start of the target, since what follows timespan= changes from run to run.
    EXPECT_EQ(path.rfind("/cloudstorage/order?timespan=", 0), 0u) << path;
    cJSON* sent = cJSON_Parse(body.c_str());
    ASSERT_NE(sent, nullptr) << body;
    EXPECT_STREQ(cJSON_GetStringValue(cJSON_GetObjectItem(sent, "method")), "getProductById");
    cJSON* params = cJSON_GetObjectItem(sent, "params");
    // The id goes in as the int 42 and must go out as a string. For a JSON number
    // cJSON_GetStringValue would return null and the check would fail.
    EXPECT_STREQ(cJSON_GetStringValue(cJSON_GetObjectItem(params, "productId")), "42");
    cJSON_Delete(sent);
    QZWCloudServiceOrderItem_s item;
    memset(&item, 0, sizeof(item));
    // A marker to tell a name that was not written from one that was cleared.
    strcpy(item.productName, "unset");
    EXPECT_EQ(order.OnGetProductById(&item, id), c.result) << c.reply;
    EXPECT_EQ(item.productId, c.productId);
    EXPECT_STREQ(item.productName, c.name);
    EXPECT_EQ(item.typeFlag, c.typeFlag);
  }
  // Nothing is sent from this object, so the port needs no listener.
  QZWCommHLCloudOrder order(schema.get(), "127.0.0.1", 1);
  EXPECT_EQ(order.OnGetProductById(nullptr, 1), -1);
  EXPECT_EQ(QZWCommHLCloudOrder::ProductTypePath(1), std::string("paidshare"));
  EXPECT_EQ(QZWCommHLCloudOrder::ProductTypePath(4), std::string("vippreview"));
  // Type 2 has no path, so callers have to be ready for null.
  EXPECT_EQ(QZWCommHLCloudOrder::ProductTypePath(2), nullptr);
}

}  // namespace
