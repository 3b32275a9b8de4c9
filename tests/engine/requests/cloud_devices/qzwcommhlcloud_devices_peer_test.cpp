// orvex-test-label: tsan
// The cloud device requests end to end through the comm core against the
// stand-in cloud (a separate program on loopback): each builder's body as
// the stand-in recorded it, an account of 45 devices read page by page, a
// bind that adds a device and the unbind that takes it away, a device read
// from the listener of its region, and the no-check marker of a bind
// without a password, which no log line shows at the most verbose level.
#include <gtest/gtest.h>
#include <string.h>

#include <cjson/cJSON.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/comm/comm_builtin_tables.h"
#include "engine/comm/comm_config.h"
#include "engine/comm/qzwcomm.h"
#include "engine/requests/cloud_account/qzwcommhlcloud.h"
#include "tests/engine/comm/qzwcomm_e2e_kit.h"
#include "tests/engine/requests/cloud_peer_suite.h"
#include "tests/engine/requests/request_test_fixture.h"
#include "tests/kit/log_capture.h"
#include "tests/kit/peers/cloud_peer.h"
#include "vms-libs/runtime/ssl_context_registry.h"
#include "vms-libs/util/qzwlog.h"

namespace clouddevpeertest {

const char kUser[] = "installer@cloud.test";
const char kPassword[] = "Installer-pass-1";
const char kDoor[] = "8000000000000000000000000000000000000001";
const char kShop[] = "8000000000000000000000000000000000000002";
const char kFree[] = "8000000000000000000000000000000000000010";
const char kUnknown[] = "8000000000000000000000000000000000000099";

using cloudpeer::SameJson;

class CloudDevicesPeerTest : public CloudPeerSuite {
 protected:
  // A fatal assertion leaves only the function it stands in, so a failure inside RequireCloud has
  // to be looked for here before setup goes on. The schema is loaded before a test body runs
  // because SignIn hands its address to each cloud object.
  void SetUp() override {
    RequireCloud();
    if (HasFatalFailure()) return;
    ASSERT_EQ(0, CommLoadBuiltinConfig("cloud", COMM_LANG_EN_US, &schema_));
  }
  // A cloud object signed in as user on listener.
  std::unique_ptr<QZWCOMMHLCLOUD> SignIn(const char* user = kUser, const char* password = kPassword,
                                         const char* listener = "main") {
    // The schema is passed by address and belongs to the fixture, so it outlives the objects a
    // test creates in its body. The port picks the listener, "main" unless the test names another.
    std::unique_ptr<QZWCOMMHLCLOUD> c(new QZWCOMMHLCLOUD(&schema_, "127.0.0.1", cloud_->Port(listener)));
    EXPECT_EQ(0, Result(c.get(), c->Login(user, password, 0, &q_.q)));
    return c;
  }
  // The error code of id's result message; the cloud's code in *peerCode.
  int Result(QZWCOMMHLCLOUD* c, int id, int* peerCode = nullptr) {
    // A negative id means the builder refused the request. This check is not fatal, so the helper
    // can still return a value to its caller.
    EXPECT_GE(id, 0);
    return reqtest::RunToResult(c->GetComm(), &q_, id, peerCode);
  }
  // Runs a request to its end: the cloud's code (0 success), or a failure.
  int Code(QZWCOMMHLCLOUD* c, int id) {
    // Two outcomes are kept apart here: the result of the exchange, which must be 0, and the
    // cloud's own answer, which is returned. Unbinding kUnknown gives a result of 0 and a code of
    // -20507. The 0 returned after a failed exchange can't pass for success, since the expectation
    // has already failed the test.
    int code = 0;
    EXPECT_EQ(0, Result(c, id, &code));
    return code;
  }
  // Gives a copy of the newest recorded request, so call it after Code has waited for the reply.
  // With nothing recorded it returns a default request, because back() on an empty vector is
  // undefined.
  kit::CloudRequest Last() {
    std::vector<kit::CloudRequest> seen = cloud_->Requests();
    return seen.empty() ? kit::CloudRequest() : seen.back();
  }

  CommConfig schema_;
  // One queue serves every cloud object of a test. The tests run each request to its result before
  // they make the next one.
  e2e::Queue q_;
};

TEST_F(CloudDevicesPeerTest, EachBuilderSendsTheBodyTheCloudRecords) {
  std::unique_ptr<QZWCOMMHLCLOUD> c = SignIn();
  RecordQueue* q = &q_.q;
  // The type and id lists are arrays of pointers, while the addresses below are rows of fixed
  // width, as their builders take them.
  const char* types[] = {"RORIR.IPCAM", "RORIR.NVR"};
  const char* ids[] = {kShop, kUnknown};
  const char ips[2][QZW_IP_INFO_IP_SIZE] = {"127.0.0.2", "127.0.0.9"};
  // Each row holds its request as a function, so building the table sends nothing and the loop
  // decides when each one goes out. The functions capture the locals above by reference, which
  // therefore have to live until the loop ends.
  struct Case {
    const char* name;
    std::function<int()> send;
    const char* comm;
    const char* params;
    int code;
    // The recorded body shows "***" for any local password, so the body alone can't tell a real
    // one from the no-check marker. This field can: "given" for a password from the caller,
    // "no-check" for a null one.
    const char* masked;  // what the local password was, "" for none sent
  } cases[] = {
      {"the whole list", [&] { return c->GetDeviceList(nullptr, nullptr, q); }, "getDeviceList", "{}", 0, ""},
      {"the whole list of a type", [&] { return c->GetDeviceList("P2P", "RORIR.NVR", q); }, "getDeviceList",
       R"({"protocol":"P2P","deviceType":"RORIR.NVR"})", 0, ""},
      {"a page of two types", [&] { return c->GetDeviceListByPage(nullptr, types, 2, 0, 20, q); },
       "getDeviceListByPage", R"({"deviceTypeList":["RORIR.IPCAM","RORIR.NVR"],"index":0,"limit":20})", 0, ""},
      {"a page of any type", [&] { return c->GetDeviceListByPage("P2P", nullptr, 0, 40, 5, q); },
       "getDeviceListByPage", R"({"protocol":"P2P","index":40,"limit":5})", 0, ""},
      {"one device", [&] { return c->GetDeviceInfo(kShop, q); }, "getDeviceInfo",
       R"({"deviceId":"8000000000000000000000000000000000000002"})", 0, ""},
      {"the state of a QR code", [&] { return c->GetDeviceStatus("QRFREE000000010", 1, q); },
       "getDeviceStatusByQRCode", R"({"qrCode":"QRFREE000000010"})", 0, ""},
      {"the state of a bar code", [&] { return c->GetDeviceStatus("BCFREE000010", 0, q); },
       "getDeviceStatusByBarcode", R"({"barcode":"BCFREE000010"})", 0, ""},
      {"an alias", [&] { return c->SetAlias(kDoor, "Door", q); }, "setAlias",
       R"({"deviceId":"8000000000000000000000000000000000000001","alias":"Door"})", 0, ""},
      {"a QR code", [&] { return c->GetQRCodeByDeviceId(kDoor, q); }, "getQRCodeByDeviceId",
       R"({"deviceId":"8000000000000000000000000000000000000001"})", 0, ""},
      {"offline times", [&] { return c->GetLastOfflineTimeByDeviceList(ids, 2, q); },
       "getLastOfflineTimeByDeviceList",
       R"({"deviceIdList":["8000000000000000000000000000000000000002","8000000000000000000000000000000000000099"]})",
       0, ""},
      {"offline times of none", [&] { return c->GetLastOfflineTimeByDeviceList(nullptr, 0, q); },
       "getLastOfflineTimeByDeviceList", R"({"deviceIdList":[]})", 0, ""},
      {"storage support", [&] { return c->CheckStorageSupport(ids, 1, q); }, "checkStorageSupport",
       R"({"deviceIdList":["8000000000000000000000000000000000000002"]})", 0, ""},
      {"address places", [&] { return c->GetIpInfo(ips, 2, q); }, "getIpInfo",
       R"({"ipList":["127.0.0.2","127.0.0.9"]})", 0, ""},
      {"an unbind of a device nobody holds", [&] { return c->UnbindDevice(kUnknown, q); }, "unbindDevice",
       R"({"deviceId":"8000000000000000000000000000000000000099","cloudUserName":"installer@cloud.test"})", -20507,
       ""},
      {"a bind without a password", [&] { return c->Bind("BC-NONE", "admin", nullptr, 0, q); }, "bind",
       R"({"barcode":"BC-NONE","localUserName":"admin","localPassword":"***"})", -20507, "no-check"},
      {"a bind of a device another account holds",
       [&] { return c->BindDeviceByQRCode("QRTAKEN00000011", "admin", "Local-pass-9", 1, q); }, "bindDeviceByQRCode",
       R"({"qrCode":"QRTAKEN00000011","localUserName":"admin","localPassword":"***"})", -20506, "given"},
  };
  for (const Case& k : cases) {
    // Code must come before Last: it sends the request and waits for the reply, so the newest
    // record is then the one of this row.
    EXPECT_EQ(k.code, Code(c.get(), k.send())) << k.name;
    kit::CloudRequest r = Last();
    EXPECT_EQ("account", r.api) << k.name;
    EXPECT_EQ(k.comm, r.comm) << k.name;
    // A body that doesn't parse needs no branch of its own. cJSON passes the null on through the
    // lookup and the printing, the null check below fails with the raw body in its message, and
    // both release calls accept null.
    cJSON* body = cJSON_Parse(r.body.c_str());
    char* params = cJSON_PrintUnformatted(cJSON_GetObjectItemCaseSensitive(body, "params"));
    EXPECT_TRUE(params != nullptr && SameJson(k.params, params)) << k.name << ": " << r.body;
    cJSON_free(params);
    cJSON_Delete(body);
    EXPECT_EQ(k.masked, r.masked["params.localPassword"]) << k.name;
  }
}

TEST_F(CloudDevicesPeerTest, AnAccountOf45DevicesIsReadPageByPage) {
  std::unique_ptr<QZWCOMMHLCLOUD> c = SignIn("many@cloud.test", "Many-pass-5");
  const char* types[] = {"RORIR.IPCAM", "RORIR.NVR"};
  // The total is known only once the first page is read, hence the loop that tests its condition
  // at the end.
  int index = 0, total = -1, pages = 0;
  std::vector<QZWCloudDeviceInfo_s> all;
  do {
    int id = c->GetDeviceListByPage(nullptr, types, 2, index, QZW_CLOUD_DEVICE_PAGE_MAX, &q_.q);
    ASSERT_EQ(0, Code(c.get(), id)) << index;
    // A fresh zeroed page for each round keeps records of the page before from passing as new
    // ones.
    QZWCloudDeviceInfo_s page[QZW_CLOUD_DEVICE_PAGE_MAX];
    memset(page, 0, sizeof(page));
    int count = -1, current = -1;
    ASSERT_EQ(0, c->OnGetDeviceListByPage(id, page, QZW_CLOUD_DEVICE_PAGE_MAX, &count, &total, &current));
    EXPECT_EQ(index, current);
    // Fatal, because a count of 0 would ask for the same index again and a negative one would make
    // the range inserted below invalid.
    ASSERT_GT(count, 0);
    all.insert(all.end(), page, page + count);
    // The next index moves by what arrived, not by the page limit, so a short page leaves no gap.
    // The cap of five pages ends the loop if the total is never reached.
    index += count;
    ++pages;
  } while (index < total && pages < 5);
  // Three pages for 45 devices means a page limit between 15 and 22 when each page but the last is
  // full.
  EXPECT_EQ(3, pages);
  ASSERT_EQ(45u, all.size());
  EXPECT_STREQ("8100000000000000000000000000000000000045", all[44].deviceId);
  EXPECT_STREQ("cam-045", all[44].alias);
  // The value needs more than 32 bits, so a field cut to an int would fail here. The 45th device
  // lies 44 above the base.
  EXPECT_EQ(11042563293184LL + 44, all[44].deviceMac);
  EXPECT_EQ(0, all[44].status);  // every fifth is offline
  // Element 43 is device 44, not a multiple of five, so it is online, while element 44 is device
  // 45.
  EXPECT_EQ(1, all[43].status);
  EXPECT_EQ(1, all[0].isSameRegion);
  EXPECT_EQ(cloud_->Url("main"), all[0].appServerUrl);
}

TEST_F(CloudDevicesPeerTest, ABoundDeviceJoinsTheListUntilItIsUnbound) {
  std::unique_ptr<QZWCOMMHLCLOUD> c = SignIn();
  int id = c->GetDeviceStatus("QRFREE000000010", 1, &q_.q);
  ASSERT_EQ(0, Code(c.get(), id));
  // The starting values differ from the expected ones, so a bind state of 0 must have come from
  // the reply.
  int online = -1, bind = -9, same = -1;
  char url[QZW_CLOUD_STATUS_URL_SIZE] = "";
  ASSERT_EQ(0, c->OnGetDeviceStatus(id, &online, &bind, url, &same));
  EXPECT_EQ(0, bind);
  EXPECT_EQ(cloud_->Url("main"), url);

  // The wrong local password is refused; the right one binds.
  EXPECT_EQ(-20505, Code(c.get(), c->BindDeviceByQRCode("QRFREE000000010", "admin", "Wrong-pass-1", 1, &q_.q)));
  // The id is kept because the reply is read by it once the request is done.
  id = c->BindDeviceByQRCode("QRFREE000000010", "admin", "Local-pass-1", 1, &q_.q);
  ASSERT_EQ(0, Code(c.get(), id));
  char deviceId[QZW_CLOUD_DEVICE_ID_TEXT_SIZE] = "";
  ASSERT_EQ(0, c->OnBindDeviceByQRCode(id, deviceId));
  // The bind was made by QR code; the reply gives the device id, which the unbind below needs.
  EXPECT_STREQ(kFree, deviceId);

  id = c->GetDeviceList(nullptr, nullptr, &q_.q);
  ASSERT_EQ(0, Code(c.get(), id));
  int n = c->GetGroupValueCount("deviceId", "deviceList", id, "getDeviceList");
  // Three devices of the account plus the new one. The check is fatal because index 3 is read
  // next.
  ASSERT_EQ(4, n);
  QZWCloudDeviceInfo_s d;
  memset(&d, 0, sizeof(d));
  ASSERT_EQ(0, c->OnGetDeviceList(id, 3, &d));
  EXPECT_STREQ(kFree, d.deviceId);
  EXPECT_STREQ("C100-New", d.deviceName);

  EXPECT_EQ(0, Code(c.get(), c->UnbindDevice(kFree, kUser, &q_.q)));
  // The second unbind gets -20507, which shows that the first one took effect.
  EXPECT_EQ(-20507, Code(c.get(), c->UnbindDevice(kFree, kUser, &q_.q)));
  // The count is read from the reply of the given id, so the list has to be requested again to see
  // the change.
  id = c->GetDeviceList(nullptr, nullptr, &q_.q);
  ASSERT_EQ(0, Code(c.get(), id));
  EXPECT_EQ(3, c->GetGroupValueCount("deviceId", "deviceList", id, "getDeviceList"));
}

TEST_F(CloudDevicesPeerTest, ADeviceIsReadFromTheListenerOfItsRegion) {
  std::unique_ptr<QZWCOMMHLCLOUD> main = SignIn();
  // The token of the main sign-in is carried over to the second object, which makes its requests
  // without a login of its own.
  char token[QZWCOMM_TOKEN_SIZE] = "";
  main->GetComm()->GetToken(token);
  QZWCOMMHLCLOUD regional(&schema_, "127.0.0.1", cloud_->Port("euw1"));
  ASSERT_EQ(0, regional.GetComm()->SetToken(token));
  int id = regional.GetDeviceInfo(kShop, &q_.q);
  ASSERT_EQ(0, Code(&regional, id));
  // Shows that the request reached the regional listener and not the one that issued the token.
  EXPECT_EQ("euw1", Last().listener);
  QZWCloudDeviceInfo_s d;
  memset(&d, 0, sizeof(d));
  ASSERT_EQ(0, regional.OnGetDeviceInfo(id, &d));
  EXPECT_STREQ("Shop", d.alias);
  EXPECT_STREQ("RORIR.NVR", d.deviceType);
  EXPECT_EQ(cloud_->Url("euw1"), d.appServerUrl);
  // The flag is 0 although the device was read from its own region's listener; devices on the main
  // listener have 1 in the paging test.
  EXPECT_EQ(0, d.isSameRegion);
  EXPECT_EQ(0, d.status);

  const char* ids[] = {kShop, kUnknown};
  id = regional.GetLastOfflineTimeByDeviceList(ids, 2, &q_.q);
  ASSERT_EQ(0, Code(&regional, id));
  // The second slot is filled beforehand to show that a device with an error keeps its old text.
  // The request as a whole still succeeds: kUnknown gets -20507 in its own code and counts among
  // the two entries.
  char times[2][QZW_CLOUD_OFFLINE_TIME_SIZE] = {"", "untouched"};
  int codes[2] = {-1, -1};
  int count = 0;
  EXPECT_EQ(0, regional.OnGetLastOfflineTimeByDeviceList(id, times, codes, 2, &count));
  EXPECT_EQ(2, count);
  EXPECT_STREQ("1765000000002", times[0]);
  EXPECT_EQ(-20507, codes[1]);
  EXPECT_STREQ("untouched", times[1]);
}

TEST_F(CloudDevicesPeerTest, TheNoCheckMarkerReachesNoLogLine) {
  // The capture starts before SignIn, so the lines of the login are searched for the account's
  // password too.
  kit::LogCapture capture("orvex-cloud-devices-log-", QZWLOG_MOD_ENGINE, QZWLOG_DEBUG);
  ASSERT_TRUE(capture.Opened());
  for (int32_t m : {QZWLOG_MOD_GENERAL, QZWLOG_MOD_COMM}) QZWLogSetModule(1, m);
  std::unique_ptr<QZWCOMMHLCLOUD> c = SignIn();
  EXPECT_EQ(-20506, Code(c.get(), c->BindDeviceByQRCode("QRTAKEN00000011", "admin", nullptr, 0, &q_.q)));
  EXPECT_EQ(-20507, Code(c.get(), c->Bind("BC-NONE", "admin", nullptr, 0, &q_.q)));
  // Without this check a marker that was never sent would also be missing from the log, and the
  // search below would prove nothing.
  EXPECT_EQ("no-check", Last().masked["params.localPassword"]) << "the cloud got the marker";
  std::string log = capture.Text();
  // The log must first be shown to hold the requests, since an empty one would pass both searches
  // for absent text.
  EXPECT_NE(std::string::npos, log.find("bindDeviceByQRCode")) << "the requests were logged";
  // The value was written to the log as the request was made, masked.
  EXPECT_NE(std::string::npos, log.find("[localPasswordNoCheck]=[***]"));
  EXPECT_EQ(std::string::npos, log.find(QZW_CLOUD_BIND_NO_CHECK_PASSWORD)) << "the no-check marker is logged";
  EXPECT_EQ(std::string::npos, log.find(kPassword)) << "the account's password is logged";
}

}  // namespace clouddevpeertest
