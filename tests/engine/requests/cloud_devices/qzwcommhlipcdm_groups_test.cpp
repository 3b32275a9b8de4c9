// orvex-test-label: tsan
// The device-group requests end to end over HTTPS against a loopback
// responder: each builder's body, the group list, the device and alarm pages
// bounded by the caller's array, the switch mask, and the authority reply by
// its version.
#include <gtest/gtest.h>
#include <string.h>

#include <cjson/cJSON.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/comm/comm_builtin_tables.h"
#include "engine/comm/comm_config.h"
#include "engine/comm/qzwcomm.h"
#include "engine/requests/cloud_devices/qzwcommhlipcdm.h"
#include "tests/engine/comm/qzwcomm_e2e_kit.h"
#include "tests/engine/requests/request_test_fixture.h"
#include "tests/kit/peers/http_responder.h"
#include "tests/kit/peers/test_pki.h"

namespace {

using reqtest::Json;

// Owns the parsed tree and frees it when it goes out of scope, also when a fatal assertion leaves
// the test early. Don't copy one, as both copies would delete the same tree. A body that doesn't
// parse leaves root null, which the tests check before they use it.
struct GroupBody {
  explicit GroupBody(const std::string& text) : root(cJSON_Parse(text.c_str())) {}
  ~GroupBody() { cJSON_Delete(root); }
  // The result points into the tree and is valid only as long as this object. It is null when
  // there is no params object.
  const cJSON* Params() const { return cJSON_GetObjectItemCaseSensitive(root, "params"); }
  cJSON* root;
};

// A 40-character device id ending in the digit n.
std::string DeviceId(int n) { return std::string(39, 'D') + std::to_string(n % 10); }

// The four switch texts differ from each other, so a builder that mixes up two fields is noticed.
// Device(1) has an id of 39 letters and a 1, and group "g1". Ids repeat after ten, so keep n
// between 0 and 9 where they must differ.
QZWDEVICEGROUPDEVICEINFO_s Device(int n) {
  QZWDEVICEGROUPDEVICEINFO_s d;
  memset(&d, 0, sizeof(d));
  strcpy(d.deviceId, DeviceId(n).c_str());
  strcpy(d.deviceGroupId, ("g" + std::to_string(n)).c_str());
  strcpy(d.channelBitmap, "1010");
  strcpy(d.alarmSwitch, "1000");
  strcpy(d.cameraAlarmSwitch, "0100");
  strcpy(d.videoBlockSwitch, "0010");
  return d;
}

// The responder answers with whatever reply_ holds, so a test sets it before it makes the request.
// The tests then read the request back through Last, or the reply through the reader that belongs
// to the builder.
class DeviceGroupTest : public reqtest::CannedReplyTlsTest {
 protected:
  void SetUp() override {
    // A success with an empty result is enough for tests that look only at what was sent.
    reply_ = R"({"error_code":0,"result":{}})";
    StartCanned("dm", "dm.test");
    if (HasFatalFailure()) return;
    // Created after StartCanned, which has to succeed before the port can be used.
    dm_.reset(new QZWCOMMHLIPCDM(&schema_, "127.0.0.1", port_));
    // The token set here comes back in the target of each request, as "/app?token=acct-2".
    ASSERT_EQ(0, dm_->GetComm()->SetToken("acct-2"));
  }
  int Result(int id) {
    EXPECT_GE(id, 0);
    return reqtest::RunToResult(dm_->GetComm(), &q_, id);
  }

  // Being a member of the derived class, it is destroyed before the schema of the base class,
  // whose address it was given.
  std::unique_ptr<QZWCOMMHLIPCDM> dm_;
};

TEST_F(DeviceGroupTest, BuildersSendTheirMethodAndParams) {
  // Both records carry a group of their own, "g1" and "g2". The move out of one group names the
  // source once and leaves these out, while the move out of several groups sends the group with
  // each device.
  QZWDEVICEGROUPDEVICEINFO_s devices[2] = {Device(1), Device(2)};
  struct Case {
    const char* comm;
    // The device object and queue come in as arguments, and only the rows that send records
    // capture the devices above by reference.
    std::function<int(QZWCOMMHLIPCDM*, RecordQueue*)> build;
    std::string params;  // the params object as the peer got it
  } cases[] = {
      {"addDeviceGroup", [](QZWCOMMHLIPCDM* d, RecordQueue* q) { return d->AddDeviceGroup("Hall", q); },
       R"({"deviceGroupName":"Hall"})"},
      {"deleteDeviceGroup", [](QZWCOMMHLIPCDM* d, RecordQueue* q) { return d->DeleteDeviceGroup("g7", q); },
       R"({"deviceGroupId":"g7"})"},
      {"setDeviceGroupName", [](QZWCOMMHLIPCDM* d, RecordQueue* q) { return d->SetDeviceGroupName("g7", "Yard", q); },
       R"({"deviceGroupId":"g7","deviceGroupName":"Yard"})"},
      {"updateModeForDeviceGroup",
       [](QZWCOMMHLIPCDM* d, RecordQueue* q) { return d->UpdateModeForDeviceGroup("g7", 2, q); },
       R"({"deviceGroupId":"g7","activeMode":2})"},
      {"getDeviceGroupList", [](QZWCOMMHLIPCDM* d, RecordQueue* q) { return d->GetDeviceGroupList(q); }, ""},
      {"getDeviceListInDeviceGroupByPage",
       [](QZWCOMMHLIPCDM* d, RecordQueue* q) { return d->GetDeviceListInDeviceGroupByPage("g7", "s1", 128, q); },
       R"({"deviceGroupId":"g7","seqId":"s1","limit":128})"},
      {"moveDeviceBetweenDeviceGroup",
       [&](QZWCOMMHLIPCDM* d, RecordQueue* q) { return d->MoveDeviceBetweenDeviceGroup(devices, 2, "g1", "g9", q); },
       R"({"srcDeviceGroupId":"g1","destDeviceGroupId":"g9","deviceList":[{"deviceId":")" + DeviceId(1) +
           R"(","channelBitmap":"1010"},{"deviceId":")" + DeviceId(2) + R"(","channelBitmap":"1010"}]})"},
      {"moveDevicesFromMultiGroups",
       [&](QZWCOMMHLIPCDM* d, RecordQueue* q) { return d->MoveDevicesFromMultiGroups(devices, 1, "g9", q); },
       R"({"destDeviceGroupId":"g9","deviceList":[{"deviceId":")" + DeviceId(1) +
           R"(","channelBitmap":"1010","deviceGroupId":"g1"}]})"},
      {"getDeviceAlarmConfigByPage",
       [](QZWCOMMHLIPCDM* d, RecordQueue* q) { return d->GetDeviceAlarmConfigByPage("g7", 1, "", 16, q); },
       R"({"deviceGroupId":"g7","modeId":1,"seqId":"","limit":16})"},
      {"updateDeviceAlarmConfig",
       [&](QZWCOMMHLIPCDM* d, RecordQueue* q) {
         // The mask picks the switches that go into the body. With the camera bit alone, only
         // cameraAlarmSwitch "0100" is sent, although the record has all three filled.
         return d->UpdateDeviceAlarmConfig("g7", 0, devices, 1, QZW_ALARM_SWITCH_CAMERA, q);
       },
       R"({"deviceGroupId":"g7","modeId":0,"deviceList":[{"deviceId":")" + DeviceId(1) +
           R"(","channelBitmap":"1010","cameraAlarmSwitch":"0100"}]})"},
      {"updateDeviceAlarmConfig",
       [&](QZWCOMMHLIPCDM* d, RecordQueue* q) {
         // Two bits joined: alarmSwitch and videoBlockSwitch are sent and the camera switch is
         // left out.
         return d->UpdateDeviceAlarmConfig("g7", 0, devices, 1, QZW_ALARM_SWITCH_ALARM | QZW_ALARM_SWITCH_VIDEO_BLOCK, q);
       },
       R"({"deviceGroupId":"g7","modeId":0,"deviceList":[{"deviceId":")" + DeviceId(1) +
           R"(","channelBitmap":"1010","alarmSwitch":"1000","videoBlockSwitch":"0010"}]})"},
      {"getAuthorityData", [](QZWCOMMHLIPCDM* d, RecordQueue* q) { return d->GetAuthorityData(DeviceId(3).c_str(), q); },
       R"({"deviceId":")" + DeviceId(3) + R"("})"},
  };
  for (const Case& c : cases) {
    int id = c.build(dm_.get(), &q_.q);
    // Fatal, because a refused request has no result to wait for.
    ASSERT_GE(id, 0) << c.comm;
    ASSERT_EQ(0, Result(id)) << c.comm;
    EXPECT_EQ("/app?token=acct-2", Last().target) << c.comm;
    GroupBody body(Last().body);
    ASSERT_NE(nullptr, body.root) << Last().body;
    EXPECT_STREQ(c.comm, cJSON_GetStringValue(cJSON_GetObjectItem(body.root, "method"))) << Last().body;
    // A row without params, as for getDeviceGroupList, checks only the method and the target.
    if (c.params.empty()) continue;
    // The params are compared as text, so the order of the keys counts as well as their values.
    // Missing params print as null, which becomes an empty text and fails against the row.
    char* printed = cJSON_PrintUnformatted(body.Params());
    EXPECT_EQ(c.params, printed != nullptr ? printed : "") << c.comm;
    cJSON_free(printed);
  }
}

TEST_F(DeviceGroupTest, BuildersRefuseWhatTheRulesRefuseAndSendNothing) {
  QZWDEVICEGROUPDEVICEINFO_s shortId = Device(1);
  // Only the id is made wrong, five characters where 40 are required, so the move is refused for
  // that and not for another field.
  strcpy(shortId.deviceId, "short");
  // The rows go just past a limit: 33 characters for a name, mode 3, a page of 257. The counts of
  // -1 and 257 come with a single record, so the builder has to refuse them before it walks the
  // array.
  struct Case {
    const char* name;
    std::function<int(QZWCOMMHLIPCDM*, RecordQueue*)> build;
  } cases[] = {
      {"group name too long",
       [](QZWCOMMHLIPCDM* d, RecordQueue* q) { return d->AddDeviceGroup(std::string(33, 'n').c_str(), q); }},
      {"empty group name", [](QZWCOMMHLIPCDM* d, RecordQueue* q) { return d->SetDeviceGroupName("g", "", q); }},
      {"mode out of range", [](QZWCOMMHLIPCDM* d, RecordQueue* q) { return d->UpdateModeForDeviceGroup("g", 3, q); }},
      {"page too large",
       [](QZWCOMMHLIPCDM* d, RecordQueue* q) { return d->GetDeviceListInDeviceGroupByPage("g", "", 257, q); }},
      {"device id not 40 characters",
       [&](QZWCOMMHLIPCDM* d, RecordQueue* q) { return d->MoveDeviceBetweenDeviceGroup(&shortId, 1, "a", "b", q); }},
      {"negative count",
       [&](QZWCOMMHLIPCDM* d, RecordQueue* q) { return d->UpdateDeviceAlarmConfig("g", 0, &shortId, -1, 1, q); }},
      {"too many devices",
       [&](QZWCOMMHLIPCDM* d, RecordQueue* q) { return d->MoveDevicesFromMultiGroups(&shortId, 257, "g", q); }},
      {"missing device id", [](QZWCOMMHLIPCDM* d, RecordQueue* q) { return d->GetAuthorityData(nullptr, q); }},
  };
  // The builders are called without Result, as a refused request has no reply to wait for.
  for (const Case& c : cases) EXPECT_LT(c.build(dm_.get(), &q_.q), 0) << c.name;
  // Checked after all the rows: a refusal happens before anything reaches the responder.
  EXPECT_EQ(0u, https_.RequestCount());
}

TEST_F(DeviceGroupTest, GroupListAndNewGroup) {
  // The second group has no deviceNumber on purpose, for the failing read below.
  reply_ = R"({"error_code":0,"result":{"deviceGroupList":[
    {"deviceGroupId":"g1","deviceGroupName":"Hall","activeMode":1,"deviceNumber":4},
    {"deviceGroupId":"g2","deviceGroupName":"Yard","activeMode":0}]}})";
  int id = dm_->GetDeviceGroupList(&q_.q);
  ASSERT_EQ(0, Result(id));
  // Fatal, since entries 0 and 1 are read next.
  ASSERT_EQ(2, dm_->GetDeviceGroupCount(id));
  QZWDeviceGroup_s g;
  memset(&g, 0, sizeof(g));
  EXPECT_EQ(0, dm_->OnGetDeviceGroupList(&g, 0, id));
  EXPECT_STREQ("g1", g.deviceGroupId);
  EXPECT_STREQ("Hall", g.deviceGroupName);
  EXPECT_EQ(1, g.activeMode);
  EXPECT_EQ(4, g.deviceNumber);
  // A value that is not in the reply. It is still there after the failed read, while the name has
  // become "Yard": a reader that returns -1 may already have filled part of the record.
  g.deviceNumber = 9;
  EXPECT_EQ(-1, dm_->OnGetDeviceGroupList(&g, 1, id));  // no device number
  EXPECT_STREQ("Yard", g.deviceGroupName);
  EXPECT_EQ(9, g.deviceNumber);

  reply_ = R"({"error_code":0,"result":{"deviceGroupId":"g-new"}})";
  id = dm_->AddDeviceGroup("Gate", &q_.q);
  ASSERT_EQ(0, Result(id));
  char newId[QZW_DEVICE_GROUP_TEXT_SIZE] = "";
  // Unlike the group list, whose entries are read one by one under the same id, this reply can be
  // read a single time.
  EXPECT_EQ(0, dm_->OnAddDeviceGroup(newId, id));
  EXPECT_STREQ("g-new", newId);
  EXPECT_EQ(-1, dm_->OnAddDeviceGroup(newId, id));  // read once
}

TEST_F(DeviceGroupTest, PagesAreBoundedByTheCallersArray) {
  struct Case {
    int entries;
    int capacity;
    // Five entries for room of three give three, and two entries for room of eight give two. An
    // empty list is no error: the reader returns 0 with a count of 0 and still hands over
    // lastSeqId.
    int count;
  } cases[] = {{5, 3, 3}, {2, 8, 2}, {0, 8, 0}};
  for (const Case& c : cases) {
    std::string list;
    for (int i = 0; i < c.entries; ++i) {
      if (i > 0) list += ",";
      list += R"({"deviceId":")" + DeviceId(i) + R"(","channelBitmap":"11","alarmSwitch":"10",)" +
              R"("cameraAlarmSwitch":"01","videoBlockSwitch":"00"})";
    }
    // The list is spliced into the reply as text, which is why the loop above puts a comma before
    // every entry but the first.
    reply_ = R"({"error_code":0,"result":{"lastSeqId":"next-1","deviceList":[)" + list + "]}}";
    // Both page requests get the same reply, so a difference in the records comes from the reader
    // and not from the data.
    for (int alarm = 0; alarm < 2; ++alarm) {
      int id = alarm ? dm_->GetDeviceAlarmConfigByPage("g", 0, "", 128, &q_.q)
                     : dm_->GetDeviceListInDeviceGroupByPage("g", "", 128, &q_.q);
      ASSERT_EQ(0, Result(id));
      // One record more than the reader is told about. With five entries and a capacity of three,
      // a fourth one written would land on the "guard" record at index 3.
      std::vector<QZWDEVICEGROUPDEVICEINFO_s> devices(c.capacity + 1);
      memset(devices.data(), 0, devices.size() * sizeof(devices[0]));
      strcpy(devices[c.capacity].deviceId, "guard");
      int count = -1;
      char seq[QZW_DEVICE_GROUP_TEXT_SIZE] = "";
      int r = alarm ? dm_->OnGetDeviceAlarmConfigByPage(devices.data(), c.capacity, &count, seq, id)
                    : dm_->OnGetDeviceListInDeviceGroupByPage(devices.data(), c.capacity, &count, seq, id);
      EXPECT_EQ(0, r) << c.entries << " " << alarm;
      EXPECT_EQ(c.count, count) << c.entries;
      EXPECT_STREQ("next-1", seq);
      EXPECT_STREQ("guard", devices[c.capacity].deviceId);
      // With a count of 0 the index below would be -1.
      if (c.count > 0) {
        // The last record kept is the entry with the same index: for a count of 3, index 2 holds
        // the id that ends in 2. The entries beyond the capacity are dropped from the end.
        EXPECT_EQ(DeviceId(c.count - 1), devices[c.count - 1].deviceId);
        EXPECT_STREQ("11", devices[0].channelBitmap);
        // The reply carries the switches either way, but the reader of the plain device page
        // leaves them empty.
        EXPECT_STREQ(alarm ? "01" : "", devices[0].cameraAlarmSwitch);
      }
    }
  }
}

TEST_F(DeviceGroupTest, AuthorityByItsVersion) {
  // Each row sends all of these fields, so the version alone decides which of them are read.
  const std::string full =
      R"("video_share":true,"share_func":["live","playback"],"max_channels":8,"added_chn":2,"reonboarding":1,)"
      R"("chn_id":[1,2],"chn_name":["Front","Back"])";
  // Version 1.0 gives the share functions only, and 1.1 and later add the channel fields. Versions
  // 0.9 and 1.x fail with nothing stored.
  struct Case {
    const char* version;
    int want;
    int shareFuncs;
    int maxChannels;  // 77: not read
    int channels;
  } cases[] = {
      {"0.9", -1, 0, 77, 0}, {"1.0", 0, 2, 77, 0}, {"1.1", 0, 2, 8, 2},
      {"1.10", 0, 2, 8, 2},  {"2.0", 0, 2, 8, 2},  {"1.x", -1, 0, 77, 0},
  };
  for (const Case& c : cases) {
    reply_ = std::string(R"({"error_code":0,"result":{"authorityData":{"version":")") + c.version + R"(",)" + full +
             "}}}";
    int id = dm_->GetAuthorityData(DeviceId(1).c_str(), &q_.q);
    ASSERT_EQ(0, Result(id));
    // The parentheses zero the record, so a count that was not read shows as 0.
    std::unique_ptr<QZWDeviceAuthorityData_s> a(new QZWDeviceAuthorityData_s());
    // The reply says 8, so 77 left in place means the field was skipped, not read as zero.
    a->max_channels = 77;
    EXPECT_EQ(c.want, dm_->OnGetAuthorityData(a.get(), id)) << c.version;
    EXPECT_EQ(c.shareFuncs, a->share_func_count) << c.version;
    EXPECT_EQ(c.maxChannels, a->max_channels) << c.version;
    EXPECT_EQ(c.channels, a->chn_count) << c.version;
    if (c.channels > 0) {
      EXPECT_EQ(2, a->chn_id[1]);
      EXPECT_STREQ("Back", a->chn_name[1]);
      // The reply has a JSON true here, which is stored as 1.
      EXPECT_EQ(1, a->video_share);
    }
  }
  // Compared as a pair, not as major * 10 + minor.
  EXPECT_EQ(0, QZWCOMMHLIPCDM::IsAuthorityVersionAtLeast("1.10", "2.0"));
  // Compared as text or as a decimal number, 1.10 would rank below 1.9; the minor parts 10 and 9
  // are compared as numbers.
  EXPECT_EQ(1, QZWCOMMHLIPCDM::IsAuthorityVersionAtLeast("1.10", "1.9"));
  // Equal versions count as at least.
  EXPECT_EQ(1, QZWCOMMHLIPCDM::IsAuthorityVersionAtLeast("1.1", "1.1"));
  // A version without a minor part is not accepted, even against 1.0.
  EXPECT_EQ(0, QZWCOMMHLIPCDM::IsAuthorityVersionAtLeast("1", "1.0"));

  // More entries than the record holds are not stored.
  std::string many;
  // Five entries more than the record can hold, with a comma before each but the first.
  for (int i = 0; i < QZW_AUTHORITY_MAX_ENTRIES + 5; ++i) many += std::string(i ? "," : "") + "\"f\"";
  reply_ = R"({"error_code":0,"result":{"authorityData":{"version":"1.0","video_share":0,"share_func":[)" + many +
           "]}}}";
  int id = dm_->GetAuthorityData(DeviceId(1).c_str(), &q_.q);
  ASSERT_EQ(0, Result(id));
  std::unique_ptr<QZWDeviceAuthorityData_s> a(new QZWDeviceAuthorityData_s());
  EXPECT_EQ(0, dm_->OnGetAuthorityData(a.get(), id));
  // The surplus doesn't make the read fail: it returns 0 and the count stops at the limit.
  EXPECT_EQ(QZW_AUTHORITY_MAX_ENTRIES, a->share_func_count);

  const char* ids[] = {"", ""};
  // The strings are named variables because ids keeps pointers into them, and they have to live
  // until the request is built.
  std::string a1 = DeviceId(1), a2 = DeviceId(2);
  ids[0] = a1.c_str();
  ids[1] = a2.c_str();
  reply_ = R"({"error_code":0,"result":{}})";
  id = dm_->UpdateAuthorityData(ids, 2, &q_.q);
  ASSERT_EQ(0, Result(id));
  GroupBody body(Last().body);
  const cJSON* list = cJSON_GetObjectItem(body.Params(), "deviceList");
  // Fatal, so that the entry is taken only from a real array.
  ASSERT_TRUE(cJSON_IsArray(list)) << Last().body;
  // The entries of this list are plain id texts, where the move requests send an object for each
  // device. Checking the second one shows that the list goes beyond its first id.
  EXPECT_EQ(a2, cJSON_GetStringValue(cJSON_GetArrayItem(list, 1)));
}

}  // namespace
