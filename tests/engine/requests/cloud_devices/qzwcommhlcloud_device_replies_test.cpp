// orvex-test-label: tsan
// The cloud device replies read over HTTPS from a loopback responder: pages
// that are full, empty, longer than the caller's array, lacking a field or
// holding one of the wrong kind; the single-device, status, bind, QR-code,
// offline-time, storage and address replies; and the value rules that
// refuse a request before anything is queued.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/comm/comm_builtin_tables.h"
#include "engine/comm/comm_config.h"
#include "engine/comm/qzwcomm.h"
#include "engine/requests/cloud_account/qzwcommhlcloud.h"
#include "tests/engine/comm/qzwcomm_e2e_kit.h"
#include "tests/engine/requests/request_test_fixture.h"
#include "tests/kit/peers/http_responder.h"
#include "tests/kit/peers/test_pki.h"

namespace clouddevreplies {

// Queues one cloud device request at a time, has a loopback HTTPS responder answer it with a
// canned body, and checks what the matching reader writes. A test passes its reply and the new
// request's id to Answered, which runs the engine until that request is done; the returned id then
// goes to the reader. Records and buffers are filled with marks beforehand, so the checks cover
// both the values written and the places a reader must leave alone. The last test turns to the
// sending side and counts the requests that reached the responder.
const char kId40[] = "8000000000000000000000000000000000000001";
const char kUntouched[] = "untouched";

// A page reply of n devices numbered from first, and its totals.
std::string PageReply(int first, int n, int total, int current) {
  std::string rows;
  for (int i = 0; i < n; ++i) {
    char id[48];
    // The fixed 32 digits and eight padded ones make 40 characters, the id length the requests ask
    // for. Number 1 gives the same text as kId40.
    snprintf(id, sizeof(id), "80000000000000000000000000000000%08d", first + i);
    if (i > 0) rows += ",";
    // Name, alias and MAC follow the device number, first + i, but status follows the row position
    // i. A check on status must therefore use the row and not the number.
    rows += std::string(R"({"deviceId":")") + id + R"(","deviceModel":"C100","deviceType":"RORIR.IPCAM",)" +
            R"("deviceName":"cam-)" + std::to_string(first + i) + R"(","alias":"Cam )" + std::to_string(first + i) +
            R"(","fwId":"fw-1","hwId":"hw-1","deviceMac":)" + std::to_string(0x0A0B0C000000LL + first + i) +
            R"(,"deviceHwVer":"1.0","appServerUrl":"https://127.0.0.1:1","status":)" + std::to_string(i % 2) +
            R"(,"isSameRegion":1})";
  }
  return R"({"error_code":0,"result":{"deviceList":[)" + rows + R"(],"totalNum":)" + std::to_string(total) +
         R"(,"currentIndex":)" + std::to_string(current) + "}}";
}

// Fills n records with marks that PageReply never produces. Fields not marked here, such as
// deviceId, are zero, so an untouched text among them reads as empty.
void Mark(QZWCloudDeviceInfo_s* devices, int n) {
  memset(devices, 0, sizeof(QZWCloudDeviceInfo_s) * n);
  for (int i = 0; i < n; ++i) {
    snprintf(devices[i].alias, sizeof(devices[i].alias), "%s", kUntouched);
    snprintf(devices[i].deviceName, sizeof(devices[i].deviceName), "%s", kUntouched);
    snprintf(devices[i].appServerUrl, sizeof(devices[i].appServerUrl), "%s", kUntouched);
    devices[i].status = -9;
    devices[i].isSameRegion = -9;
    devices[i].deviceMac = -9;
  }
}

class CloudDeviceRepliesTest : public reqtest::CannedReplyTlsTest {
 protected:
  void SetUp() override {
    StartCanned("cloud", "cloud.test");
    // A fatal failure in StartCanned does not end SetUp by itself, and the client below needs the
    // port which that call provides.
    if (HasFatalFailure()) return;
    cloud_.reset(new QZWCOMMHLCLOUD(&schema_, "127.0.0.1", port_));
  }
  // Sends a page request answered with reply; its comm id.
  int Answered(const std::string& reply, int id) {
    // The caller has already built the request while evaluating the id argument. The reply only
    // has to be in place before RunToResult drives the exchange.
    reply_ = reply;
    // ASSERT macros return without a value and cannot stand in a function that returns int, so
    // this failure is recorded and the run goes on.
    EXPECT_GE(id, 0);
    EXPECT_EQ(0, reqtest::RunToResult(cloud_->GetComm(), &q_, id));
    return id;
  }
  // The request asks for index 0 and a limit of 20 whatever the reply holds. The index a test
  // reads back is thus the reply's own and not an echo of the request.
  int Page(const std::string& reply) {
    const char* types[] = {"RORIR.IPCAM", "RORIR.NVR"};
    return Answered(reply, cloud_->GetDeviceListByPage(nullptr, types, 2, 0, 20, &q_.q));
  }

  std::unique_ptr<QZWCOMMHLCLOUD> cloud_;
};

TEST_F(CloudDeviceRepliesTest, APageIsReadAsFarAsTheCallersArrayGoes) {
  // The count read is the smallest of the rows sent, the caller's capacity and the page maximum:
  // 25 rows into 20 give 20, and 5 rows into 3 give 3. The total stays what the reply says, even
  // when fewer rows are stored.
  struct Case {
    const char* name;
    std::string reply;
    int capacity;
    int count, total, current;
  } cases[] = {
      {"a full page", PageReply(0, 20, 45, 0), 20, 20, 45, 0},
      {"an empty list", PageReply(0, 0, 0, 0), 20, 0, 0, 0},
      {"more rows than a page may hold", PageReply(20, 25, 45, 20), 20, 20, 45, 20},
      {"an array smaller than the page", PageReply(40, 5, 45, 40), 3, 3, 45, 40},
      {"an array of none", PageReply(0, 4, 4, 0), 0, 0, 4, 0},
  };
  for (const Case& c : cases) {
    // One record past the caller's capacity shows what a parser must not touch.
    QZWCloudDeviceInfo_s devices[QZW_CLOUD_DEVICE_PAGE_MAX + 1];
    // Marking covers the extra record too, since the check at devices[c.capacity] reads it when
    // the capacity is a full page.
    Mark(devices, QZW_CLOUD_DEVICE_PAGE_MAX + 1);
    int id = Page(c.reply);
    int count = -1, total = -1, current = -1;
    ASSERT_EQ(0, cloud_->OnGetDeviceListByPage(id, devices, c.capacity, &count, &total, &current)) << c.name;
    EXPECT_EQ(c.count, count) << c.name;
    EXPECT_EQ(c.total, total) << c.name;
    EXPECT_EQ(c.current, current) << c.name;
    EXPECT_STREQ(kUntouched, devices[c.capacity].alias) << c.name;
    // Without rows there is no last record, and the index below would be -1.
    if (c.count == 0) continue;
    const QZWCloudDeviceInfo_s& d = devices[c.count - 1];
    // The last stored record is the strictest one to check. With index 40 and 3 rows stored it is
    // device 42, so its alias must be "Cam 42".
    int n = c.current + c.count - 1;
    EXPECT_STREQ(("Cam " + std::to_string(n)).c_str(), d.alias) << c.name;
    EXPECT_STREQ("C100", d.deviceModel) << c.name;
    EXPECT_STREQ("RORIR.IPCAM", d.deviceType) << c.name;
    EXPECT_EQ(40u, strlen(d.deviceId)) << c.name;
    EXPECT_EQ(0x0A0B0C000000LL + n, d.deviceMac) << c.name;
    // Status goes by row: the 20th row has i = 19 and status 1, the third has i = 2 and status 0.
    EXPECT_EQ((c.count - 1) % 2, d.status) << c.name;
    EXPECT_EQ(1, d.isSameRegion) << c.name;
    EXPECT_STREQ("https://127.0.0.1:1", d.appServerUrl) << c.name;
  }
}

TEST_F(CloudDeviceRepliesTest, AFieldTheReplyLacksOrGivesOfAnotherKindLeavesTheRecordSound) {
  // The expected columns carry the marks where the row lacks a key: the untouched text for the
  // alias, -9 for status and MAC. Numbers given as text are converted, so "1" reads as 1 and "42"
  // as 42. A null alias differs from an absent one, because it empties the field.
  struct Case {
    const char* name;
    const char* row;
    const char* alias;
    int status;
    long long mac;
  } cases[] = {
      {"no alias", R"({"deviceId":"a","status":1,"deviceMac":5})", kUntouched, 1, 5},
      {"no status", R"({"deviceId":"a","alias":"x","deviceMac":5})", "x", -9, 5},
      {"a status as text", R"({"deviceId":"a","alias":"x","status":"1","deviceMac":5})", "x", 1, 5},
      {"a MAC as decimal text", R"({"deviceId":"a","alias":"x","status":0,"deviceMac":"42"})", "x", 0, 42},
      {"a null alias is none", R"({"deviceId":"a","alias":null,"status":0})", "", 0, -9},
  };
  for (const Case& c : cases) {
    QZWCloudDeviceInfo_s devices[2];
    Mark(devices, 2);
    // The reply has no currentIndex, and the read below passes null for total and index, so both
    // outputs are optional to the caller.
    int id = Page(std::string(R"({"error_code":0,"result":{"totalNum":1,"deviceList":[)") + c.row + "]}}");
    int count = -1;
    ASSERT_EQ(0, cloud_->OnGetDeviceListByPage(id, devices, 2, &count, nullptr, nullptr)) << c.name;
    ASSERT_EQ(1, count) << c.name;
    EXPECT_STREQ(c.alias, devices[0].alias) << c.name;
    EXPECT_EQ(c.status, devices[0].status) << c.name;
    EXPECT_EQ(c.mac, devices[0].deviceMac) << c.name;
    // No row names a server address, so this mark must outlast every case.
    EXPECT_STREQ(kUntouched, devices[0].appServerUrl) << c.name;
  }
  // A list that is no list holds no device.
  for (const char* list : {R"("deviceList":"none")", R"("deviceList":7)", R"("other":[])"}) {
    QZWCloudDeviceInfo_s devices[2];
    Mark(devices, 2);
    int id = Page(std::string(R"({"error_code":0,"result":{)") + list + "}}");
    int count = -1;
    // A missing or mistyped list is not an error to the caller: the call returns 0 and sets the
    // count to 0, which began at -1.
    ASSERT_EQ(0, cloud_->OnGetDeviceListByPage(id, devices, 2, &count, nullptr, nullptr)) << list;
    EXPECT_EQ(0, count) << list;
    EXPECT_STREQ(kUntouched, devices[0].alias) << list;
  }
}

TEST_F(CloudDeviceRepliesTest, TheWholeListAndOneDevice) {
  int id = Answered(PageReply(0, 3, 3, 0), cloud_->GetDeviceList(nullptr, nullptr, &q_.q));
  // Counts the deviceId values in the reply's deviceList group. The whole-list reader takes one
  // index per call, so this count is the bound for a loop over it.
  EXPECT_EQ(3, cloud_->GetGroupValueCount("deviceId", "deviceList", id, "getDeviceList"));
  QZWCloudDeviceInfo_s d[1];
  Mark(d, 1);
  // Three rows have the indexes 0 to 2, so index 3 is the first one refused.
  EXPECT_EQ(-1, cloud_->OnGetDeviceList(id, 3, d));
  ASSERT_EQ(0, cloud_->OnGetDeviceList(id, 2, d));
  EXPECT_STREQ("Cam 2", d[0].alias);
  // This reply names no region: those fields stay as they were.
  EXPECT_STREQ(kUntouched, d[0].appServerUrl);
  // The canned rows do carry isSameRegion 1 and an address, yet the marks stay: reading the reply
  // of this request does not set these two fields. A page or device-info read does.
  EXPECT_EQ(-9, d[0].isSameRegion);

  // Marked anew so that nothing from the list read above can pass for a value of the device reply.
  Mark(d, 1);
  // The reply names an id other than the one asked for, which makes it plain below that the reader
  // does not copy it.
  id = Answered(R"({"error_code":0,"result":{"deviceId":"other","alias":"Gate","deviceMac":99,"status":1,)"
                R"("isSameRegion":0,"appServerUrl":"https://127.0.0.1:2"}})",
                cloud_->GetDeviceInfo(kId40, &q_.q));
  ASSERT_EQ(0, cloud_->OnGetDeviceInfo(id, d));
  EXPECT_STREQ("Gate", d[0].alias);
  EXPECT_EQ(99, d[0].deviceMac);
  EXPECT_EQ(0, d[0].isSameRegion);
  EXPECT_STREQ("https://127.0.0.1:2", d[0].appServerUrl);
  EXPECT_STREQ("", d[0].deviceId);  // the device-info reader leaves the id to the caller
  EXPECT_EQ(-1, cloud_->OnGetDeviceInfo(id, nullptr));
}

TEST_F(CloudDeviceRepliesTest, StatusBindAndQRCodeReplies) {
  // No reply below uses -9, so it tells an output that was not written from one that holds 0.
  int online = -9, bind = -9, same = -9;
  char url[QZW_CLOUD_STATUS_URL_SIZE] = "";
  int id = Answered(R"({"error_code":0,"result":{"online":1,"bindStatus":0,"appServerUrl":"https://a:1",)"
                    R"("isSameRegion":1}})",
                    cloud_->GetDeviceStatus("QR-1", 1, &q_.q));
  // The second argument of GetDeviceStatus selects the kind of code, 1 for the QR code here and 0
  // for the bar code below.
  EXPECT_EQ(0, cloud_->OnGetDeviceStatus(id, &online, &bind, url, &same));
  EXPECT_EQ(1, online);
  EXPECT_EQ(0, bind);
  EXPECT_STREQ("https://a:1", url);
  EXPECT_EQ(1, same);
  // The bar-code reply has no region: asked for, that read fails.
  online = bind = same = -9;
  id = Answered(R"({"error_code":0,"result":{"online":0,"bindStatus":1}})", cloud_->GetDeviceStatus("B-1", 0, &q_.q));
  // Online and bind status are written before the missing region makes the call return -1. A
  // caller must not take the failure to mean that all outputs are unchanged.
  EXPECT_EQ(-1, cloud_->OnGetDeviceStatus(id, &online, &bind, url, &same));
  EXPECT_EQ(0, online);
  EXPECT_EQ(1, bind);
  EXPECT_EQ(-9, same);

  // The field holds 64 characters and the terminator. An id of 65 is refused and not cut, since a
  // shortened id would name another device.
  struct Case {
    const char* name;
    std::string id;
    int result;
  } ids[] = {
      {"a 40-character id", kId40, 0},
      {"the longest id the field holds", std::string(64, '7'), 0},
      {"an id too long for the field", std::string(65, '7'), -1},
  };
  for (const Case& c : ids) {
    // Set afresh in each pass, so a refused id must leave "before" and not the id of the case
    // before it.
    char out[QZW_CLOUD_DEVICE_ID_TEXT_SIZE] = "before";
    id = Answered(R"({"error_code":0,"result":{"deviceId":")" + c.id + R"("}})",
                  cloud_->BindDeviceByQRCode("QR-1", "admin", "pw-1", 1, &q_.q));
    EXPECT_EQ(c.result, cloud_->OnBindDeviceByQRCode(id, out)) << c.name;
    EXPECT_STREQ(c.result == 0 ? c.id.c_str() : "before", out) << c.name;
  }
  // Bind accepts a null password because its flag is 0; with the flag at 1 a missing password is
  // refused, as the rules test shows for the QR form. Its reply goes through the same reader as
  // the QR form, and a reply without an id gives -1.
  id = Answered(R"({"error_code":0,"result":{}})", cloud_->Bind("B-1", "admin", nullptr, 0, &q_.q));
  char none[QZW_CLOUD_DEVICE_ID_TEXT_SIZE] = "before";
  EXPECT_EQ(-1, cloud_->OnBindDeviceByQRCode(id, none));
  EXPECT_STREQ("before", none);

  char qr[QZW_CLOUD_QR_CODE_SIZE] = "before";
  id = Answered(R"({"error_code":0,"result":{"qrCode":"ABCDEFGHIJKLMNOP"}})",
                cloud_->GetQRCodeByDeviceId(kId40, &q_.q));
  // 16 characters are the most that the reader takes as a code.
  EXPECT_EQ(0, cloud_->OnGetQRCodeByDeviceId(qr, id));
  EXPECT_STREQ("ABCDEFGHIJKLMNOP", qr);
  // A code longer than 16 characters is no code of ours: it is not cut.
  id = Answered(R"({"error_code":0,"result":{"qrCode":"ABCDEFGHIJKLMNOPQ"}})",
                cloud_->GetQRCodeByDeviceId(kId40, &q_.q));
  EXPECT_EQ(-1, cloud_->OnGetQRCodeByDeviceId(qr, id));
  // The failed read leaves the earlier code in the buffer, so only the return value tells that
  // this request gave none.
  EXPECT_STREQ("ABCDEFGHIJKLMNOP", qr);
}

TEST_F(CloudDeviceRepliesTest, OfflineTimesStopAtARefusedEntryAndAtTheCallersArray) {
  // The same id is sent three times because the entries are read from the reply, whose own ids
  // differ from these.
  const char* ids[] = {kId40, kId40, kId40};
  int id = Answered(R"({"error_code":0,"result":{"offlineTimeList":[)"
                    R"({"deviceId":"a","error_code":0,"offlineTime":"1700000000000"},)"
                    R"({"deviceId":"b","error_code":5,"offlineTime":"never read"},)"
                    R"({"deviceId":"c","error_code":0,"offlineTime":"1700000000002"}]}})",
                    cloud_->GetLastOfflineTimeByDeviceList(ids, 3, &q_.q));
  // Each slot has its own mark, so a time written to the wrong slot would show.
  char times[3][QZW_CLOUD_OFFLINE_TIME_SIZE] = {"u0", "u1", "u2"};
  int codes[3] = {-9, -9, -9};
  int count = -1;
  // Room for two entries: the third is not read.
  EXPECT_EQ(0, cloud_->OnGetLastOfflineTimeByDeviceList(id, times, codes, 2, &count));
  // The count includes the refused entry, and the call still returns 0. A caller has to look at
  // the code of each entry before using its time.
  EXPECT_EQ(2, count);
  EXPECT_STREQ("1700000000000", times[0]);
  EXPECT_EQ(5, codes[1]);
  // Entry 1 carries code 5, so its offlineTime text is not copied although the reply has one.
  EXPECT_STREQ("u1", times[1]);
  EXPECT_STREQ("u2", times[2]);
  // Index 2 lies past the capacity of 2, so neither its code nor its time may change.
  EXPECT_EQ(-9, codes[2]);
}

TEST_F(CloudDeviceRepliesTest, StorageSupportEntries) {
  // One id is asked for while the reply lists four entries. The reader's index counts the entries
  // of the reply, not the ids sent.
  const char* ids[] = {kId40};
  int id = Answered(R"({"error_code":0,"result":{"statusList":[)"
                    R"({"deviceId":"d0","errorCode":0,"isSupport":true,"storageVersion":"2.0","reportTime":"17"},)"
                    R"({"deviceId":"d1","errorCode":0,"isSupport":false,"storageVersion":"9.9","reportTime":"18"},)"
                    R"({"deviceId":"d2","errorCode":-20507},)"
                    R"({"deviceId":"d3","errorCode":0,"isSupport":true,"reportTime":"soon"}]}})",
                    cloud_->CheckStorageSupport(ids, 1, &q_.q));
  // The expected values show how far each entry is read. A nonzero errorCode ends it after the id
  // and the code, an entry without support skips the version, and an index past the last entry
  // writes nothing at all.
  struct Case {
    int index;
    int result;
    const char* deviceId;
    int errorCode, isSupport;
    const char* version;
    long long reportTime;
  } cases[] = {
      {0, 0, "d0", 0, 1, "2.0", 17},
      {1, 0, "d1", 0, 0, "none", 18},  // not supported: no version read, the time still is
      {2, 0, "d2", -20507, -9, "none", -9},
      {3, 0, "d3", 0, 1, "none", -9},  // a time that is no number stays as it was
      {4, -1, "none", -9, -9, "none", -9},
  };
  for (const Case& c : cases) {
    // Declared inside the loop so that the marks are fresh for every entry and no value carries
    // over from the one before.
    char deviceId[QZW_CLOUD_DEVICE_ID_TEXT_SIZE] = "none";
    char version[QZW_CLOUD_STORAGE_VERSION_SIZE] = "none";
    int isSupport = -9, errorCode = -9;
    int64_t reportTime = -9;
    // The call returns 0 for an entry that carries an error as well, as index 2 shows. The return
    // value says that the entry exists, and errorCode says whether the rest of it was filled.
    EXPECT_EQ(c.result, cloud_->OnCheckStorageSupport(deviceId, &isSupport, version, &reportTime, &errorCode,
                                                      c.index, id))
        << c.index;
    EXPECT_STREQ(c.deviceId, deviceId) << c.index;
    EXPECT_EQ(c.errorCode, errorCode) << c.index;
    EXPECT_EQ(c.isSupport, isSupport) << c.index;
    EXPECT_STREQ(c.version, version) << c.index;
    EXPECT_EQ(c.reportTime, reportTime) << c.index;
  }
}

TEST_F(CloudDeviceRepliesTest, AddressLocationsFillTheCallersArrayOnly) {
  const char ips[2][QZW_IP_INFO_IP_SIZE] = {"127.0.0.1", "127.0.0.2"};
  // The reply holds three locations although two addresses were asked for, so the limit has to
  // come from the caller's array size.
  int id = Answered(R"({"error_code":0,"result":{"ipInfoList":[{"ip":"127.0.0.1","location":"Loopback"},)"
                    R"({"ip":"127.0.0.2","location":"Loopback too"},{"ip":"127.0.0.3","location":"x"}]}})",
                    cloud_->GetIpInfo(ips, 2, &q_.q));
  QZWIpInfo_s infos[3];
  memset(infos, 0, sizeof(infos));
  // The third record exists but lies outside the capacity of 2 passed below, and its mark shows
  // any write past that limit.
  snprintf(infos[2].ip, sizeof(infos[2].ip), "%s", kUntouched);
  int count = -1;
  EXPECT_EQ(0, cloud_->OnGetIpInfo(infos, 2, &count, id));
  // The count is that of the records filled, not the three in the reply.
  EXPECT_EQ(2, count);
  EXPECT_STREQ("127.0.0.2", infos[1].ip);
  EXPECT_STREQ("Loopback too", infos[1].location);
  EXPECT_STREQ(kUntouched, infos[2].ip);
}

TEST_F(CloudDeviceRepliesTest, ValuesOutsideTheirRulesAreRefusedBeforeAnythingIsQueued) {
  // These lengths sit on both sides of two limits. Most requests take an id of exactly 40
  // characters, so 39 and 41 fail, while the storage request takes up to 64 and refuses 65.
  const std::string id39(39, '8'), id41(41, '8'), id64(64, '8'), id65(65, '8');
  const char* ids39[] = {id39.c_str()};
  const char* ids64[] = {id64.c_str()};
  const char* ids65[] = {id65.c_str()};
  const char* longType[] = {"RORIR.IPCAM.0123456789.0123456789"};  // 33 characters
  // One entry more than the list may hold, each a valid id, so that only the length of the list
  // can be the reason for the refusal.
  const char* tooMany[QZW_CLOUD_DEVICE_LIST_MAX + 1];
  // The loop variable is a reference to the pointer, since a copy would leave the array itself
  // unset.
  for (const char*& p : tooMany) p = kId40;
  QZWCOMMHLCLOUD* c = cloud_.get();
  RecordQueue* q = &q_.q;
  // The calls run while this array is being filled, so each row holds a result and not a request
  // to make later. Unbinding without a user name needs a signed-in account, and this fixture never
  // logs in.
  struct Case {
    const char* name;
    int result;
  } cases[] = {
      {"device info of a 39-character id", c->GetDeviceInfo(id39.c_str(), q)},
      {"device info of a 41-character id", c->GetDeviceInfo(id41.c_str(), q)},
      {"alias of a 39-character id", c->SetAlias(id39.c_str(), "Gate", q)},
      {"an empty alias", c->SetAlias(kId40, "", q)},
      {"an alias of 64 characters", c->SetAlias(kId40, std::string(64, 'a').c_str(), q)},
      {"unbind of a 39-character id", c->UnbindDevice(id39.c_str(), "installer@cloud.test", q)},
      {"unbind without a signed-in account", c->UnbindDevice(kId40, q)},
      {"QR code of a 39-character id", c->GetQRCodeByDeviceId(id39.c_str(), q)},
      {"a page of limit 21", c->GetDeviceListByPage(nullptr, nullptr, 0, 0, 21, q)},
      {"a page of limit -1", c->GetDeviceListByPage(nullptr, nullptr, 0, 0, -1, q)},
      {"a page at index 257", c->GetDeviceListByPage(nullptr, nullptr, 0, 257, 20, q)},
      {"a page of a 33-character type", c->GetDeviceListByPage(nullptr, longType, 1, 0, 20, q)},
      {"a protocol of 9 characters", c->GetDeviceList("123456789", nullptr, q)},
      {"a local password of 33 characters", c->Bind("B-1", "admin", std::string(33, 'p').c_str(), 1, q)},
      {"a password asked for but missing", c->BindDeviceByQRCode("QR-1", "admin", nullptr, 1, q)},
      {"an empty local user name", c->BindDeviceByQRCode("QR-1", "", nullptr, 0, q)},
      {"a code of 513 characters", c->GetDeviceStatus(std::string(513, 'q').c_str(), 1, q)},
      {"offline times of a 39-character id", c->GetLastOfflineTimeByDeviceList(ids39, 1, q)},
      {"offline times of 65 ids", c->GetLastOfflineTimeByDeviceList(tooMany, QZW_CLOUD_DEVICE_LIST_MAX + 1, q)},
      {"storage of a 65-character id", c->CheckStorageSupport(ids65, 1, q)},
      {"storage of a list that is not there", c->CheckStorageSupport(nullptr, 2, q)},
  };
  // Only the sign is checked, because the refusals come from different rules and need not share
  // one code.
  for (const Case& k : cases) EXPECT_LT(k.result, 0) << k.name;
  // The rules' edges pass.
  const char* types[] = {"RORIR.IPCAM.0123456789.012345678"};  // 32 characters
  // These are functions because each request has to be sent and finished before the next one
  // starts. Each sits at the limit that a row above oversteps, such as index 256 against 257,
  // limit 20 against 21, or an alias of 63 characters against 64.
  struct Edge {
    const char* name;
    std::function<int()> send;
  } edges[] = {
      {"a page of limit 20 at index 256", [&] { return c->GetDeviceListByPage("12345678", types, 1, 256, 20, q); }},
      {"a page of limit 0", [&] { return c->GetDeviceListByPage(nullptr, nullptr, 0, 0, 0, q); }},
      {"an alias of 63 characters", [&] { return c->SetAlias(kId40, std::string(63, 'a').c_str(), q); }},
      {"storage of a 64-character id", [&] { return c->CheckStorageSupport(ids64, 1, q); }},
      {"offline times of none", [&] { return c->GetLastOfflineTimeByDeviceList(nullptr, 0, q); }},
  };
  // Set once, because these requests bypass Answered and their results are not read; an empty
  // result with error_code 0 is enough for all of them.
  reply_ = R"({"error_code":0,"result":{}})";
  for (const Edge& e : edges) {
    int id = e.send();
    ASSERT_GE(id, 0) << e.name;
    EXPECT_EQ(0, reqtest::RunToResult(cloud_->GetComm(), &q_, id)) << e.name;
  }
  // Only the requests that passed went out.
  EXPECT_EQ(sizeof(edges) / sizeof(edges[0]), https_.RequestCount());
}

}  // namespace clouddevreplies
