// orvex-test-label: tsan
// A recorder's channel manager end to end against the stand-in recorder:
// cameras are added (their passwords only sealed), a 64-channel report is
// read in two pages, channels are dropped, and the recorder's search is
// followed until it has finished and its cameras merged. Each task posts
// exactly one result; refused counts post nothing.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/context/ipc_utils_device.h"
#include "engine/context/ipc_utils_results.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/requests/system_storage/qzwcommhlipc_system_records.h"
#include "engine/requests/system_storage/qzwcommhlipc_storage_records.h"
#include "tests/engine/tasks/system_storage/storage_e2e_kit.h"

namespace chm_tasks_test {

using storagekit::kNvr;

// Runs channel-manager tasks and recorder requests through a started engine against served device
// documents, then compares the posted result, the request bodies the device received and the
// device model. The first tests start tasks through ctx and collect the outcome with OneResult.
// The last ones call the recorder's request object directly, wait on the comm out queue and read
// the reply by its comm id. Model state is read under the device list lock. The served devices are
// started once for the whole suite, so where a test may follow earlier traffic it counts the
// requests added since a mark it took itself.
const DeviceRef kNvr64{0x50C7BF000164, IPC_LIST_LOCAL, -1};

// A recorder of 64 added channels, read by pages whose index counts from 1.
std::string Recorder64() {
  std::string rows;
  for (int i = 1; i <= 64; ++i) {
    // Row keys and ids count from 1 while the model's channel index counts from 0, so "Cam 64"
    // with id "64" is looked up later as index 63. The comma goes before each row but the first,
    // which keeps the array valid JSON.
    rows += std::string(i > 1 ? "," : "") + "{\"chn_info_" + std::to_string(i) + "\": {\"id\": \"" +
            std::to_string(i) + "\", \"name\": \"Cam " + std::to_string(i) +
            "\", \"ip\": \"127.0.0.1\", \"online\": \"1\", \"record\": \"on\", \"capability\": \"0\"}}";
  }
  // Only the channel rows and the page base are written here; the document refers to recorder.json
  // for the recorder it builds on.
  return "{\"includes\": [\"modules/recorder\", \"recorder.json\"], \"modules\": {\"chm\": {\"chn_info\": [" + rows +
         "]}}, \"actions\": {\"chm\": {\"get_chn_info_by_page\": {\"_page_base\": 1}}}}";
}

// Adds the suite's served devices and small readers of requests and channel records. The readers
// turn a missing channel into a value of its own, so a test reports it as a failed comparison and
// does not follow a null pointer.
class ChmEndToEnd : public storagekit::StorageEngine {
 protected:
  static void SetUpTestSuite() {
    // The recorder-64.json text is generated and handed over beside the device list, under the
    // same file name the "nvr64" entry uses; the two names have to stay equal.
    peer.Start({{"cam", "camera.json"}, {"nvr", "recorder.json"}, {"nvr64", "recorder-64.json"}},
               {{"recorder-64.json", Recorder64()}});
  }
  // Filters the device's request list in the order it is returned, which lets a caller treat
  // element 0 as the earlier request. There is no start mark: everything RequestsOf returns is
  // searched, so a test that needs only its own requests must take a count first.
  std::vector<std::string> BodiesOf(const char* device, const char* part) {
    std::vector<std::string> out;
    for (const kit::DeviceRequestSeen& r : peer->RequestsOf(device)) {
      if (taskkit::Has(r.body, part)) out.push_back(r.body);
    }
    return out;
  }
  // Gives -1 when the channel has no record at all, so an expectation of 0 proves a channel that
  // exists and is no longer added, not one that was never there. The index counts from 0: recorder
  // channel 2 is index 1.
  int32_t Added(IPCDEVICE* d, int index) {
    return Locked([&](IPCDEVICE* x) {
      IPCChannel* c = x->GetChannelList()->FindChannel(index);
      return c != nullptr ? c->IsAdded() : -1;
    }, d);
  }
  // Takes the list lock by hand and copies the name into a string before unlocking, because the
  // text belongs to the channel record. The lock is checked with EXPECT since gtest's ASSERT
  // cannot be used in a function that returns a value.
  std::string DisplayName(IPCDEVICE* d, int index) {
    IPCDeviceListContext* list = ctx->GetDeviceListContext();
    EXPECT_EQ(0, list->Lock());
    IPCChannel* c = d->GetChannelList()->FindChannel(index);
    std::string name = c != nullptr ? c->GetDisplayName() : "";
    list->Unlock();
    return name;
  }
};

TEST_F(ChmEndToEnd, AReportOf64ChannelsIsReadInTwoPages) {
  IPCDEVICE* nvr64 = taskkit::ListServedDevice(ctx.get(), peer->Port("nvr64"), kNvr64, IPC_KIND_RECORDER, "Nvr-pass-1");
  // The paging support and the channel limit are set in the model before the login and the
  // request. With 64 channels and pages of 32, two requests are expected.
  Locked([](IPCDEVICE* d) {
    d->GetOwnModuleSpec()->max_channels = 64;
    d->GetOwnModuleSpec()->support_get_by_page[0] = 1;
    return 0;
  }, nvr64);
  LogIn(nvr64, kNvr64);
  uint32_t id = 0;
  // No cameras and a count of 0 are accepted here with a last argument of 1: the recorder's report
  // is read without an add. The same call with 0 as the last argument is refused in the next test.
  ASSERT_EQ(IPC_OK, ctx->DevReqChmAddDevice(&id, 0, nullptr, &kNvr64, 1));
  QZMESSAGE m = OneResult(id);
  EXPECT_EQ(IPC_OK, m.iParam0);
  std::vector<std::string> pages = BodiesOf("nvr64", "get_chn_info_by_page");
  ASSERT_EQ(2u, pages.size());
  EXPECT_EQ("{\"method\":\"do\",\"chm\":{\"get_chn_info_by_page\":{\"index\":\"1\",\"count\":\"32\"}}}", pages[0]);
  // The next index is the last one plus the page size: 1 + 32 = 33, which covers channels 33 to
  // 64. No third request follows, as both pages together reach 64.
  EXPECT_EQ("{\"method\":\"do\",\"chm\":{\"get_chn_info_by_page\":{\"index\":\"33\",\"count\":\"32\"}}}", pages[1]);
  // The first and the last channel are checked, one from each page, so a page stored at a wrong
  // offset shows up at one end.
  EXPECT_EQ(1, Added(nvr64, 0));
  EXPECT_EQ(1, Added(nvr64, 63));
  EXPECT_TRUE(taskkit::Has(DisplayName(nvr64, 63), "Cam 64")) << DisplayName(nvr64, 63);
  EXPECT_TRUE(taskkit::Has(DisplayName(nvr64, 0), "Cam 1")) << DisplayName(nvr64, 0);
  IPCDEVICE::Release(nvr64);
}

TEST_F(ChmEndToEnd, CamerasAreAddedWithTheirPasswordsSealedOnly) {
  // The key comes from the served recorder itself and is set through a static function, not on
  // this test's context, so it has to be taken back before other tests run.
  ASSERT_EQ(0, IPCUtils::SetDevicePublicKey(1, peer->PublicKeyBase64("nvr").c_str()));
  QZWChmAddCamera_s c[2];
  // Zeroing first leaves every text that is not filled below as an empty, terminated string.
  memset(c, 0, sizeof(c));
  strcpy(c[0].password, "Cam-secret-9");
  strcpy(c[0].port, "80");
  strcpy(c[0].connectProt, "private");
  strcpy(c[0].uuid, "u-3");
  strcpy(c[0].ip, "127.0.0.1");
  c[1] = c[0];
  c[1].password[0] = '\0';  // no password: "null" goes instead
  // The recorder puts the camera on its channel 2.
  ASSERT_TRUE(peer->SetFaults(R"([{"device": "nvr", "kind": "reply", "match": "chm_add_dev_list", "reply": )"
                              R"({"error_code": 0, "chm": {"result": [{"result_1": {"error_code": "0", "chn_id": "2", )"
                              R"("ip": "127.0.0.1"}}]}}}])"));
  uint32_t id = 0;
  // Counted before the call because other tests may have reached the same channel camera; only the
  // difference is compared below.
  size_t channelBefore = peer->RequestsOf("nvr/ch2").size();
  ASSERT_EQ(IPC_OK, ctx->DevReqChmAddDevice(&id, 2, c, &kNvr, 0));
  QZMESSAGE m = OneResult(id);
  // Cleared as soon as the result is in, ahead of the ASSERT on the bodies, which could leave the
  // test early with the key still set.
  IPCUtils::SetDevicePublicKey(1, nullptr);
  EXPECT_EQ(IPC_OK, m.iParam0);
  std::vector<std::string> adds = BodiesOf("nvr", "chm_add_dev_list");
  // Both cameras travel in one request, so this single body must show the sealed password of the
  // first and the "null" of the second.
  ASSERT_EQ(1u, adds.size());
  EXPECT_FALSE(taskkit::Has(adds[0], "Cam-secret-9"));
  EXPECT_TRUE(taskkit::Has(adds[0], "\"ciphertext\":\"null\""));
  EXPECT_TRUE(taskkit::Has(adds[0], "\"username\":\"admin\""));
  // The report was read after the add; the added camera's kind was asked
  // through the recorder.
  EXPECT_EQ(1u, BodiesOf("nvr", "\"table\":[\"chn_info\"]").size());
  // The faked reply names chn_id "2", which is index 1 in the model.
  EXPECT_EQ(1, Added(nvr, 1));
  EXPECT_EQ(1u, peer->RequestsOf("nvr/ch2").size() - channelBefore);

  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->DevReqChmAddDevice(&id, 0, nullptr, &kNvr, 0));
  // The array holds two cameras, so a count of 65 must be refused from the number alone, before
  // any record is read.
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->DevReqChmAddDevice(&id, 65, c, &kNvr, 0));
}

TEST_F(ChmEndToEnd, AnAddTheRecorderRefusesOrAWrongChannelIdFails) {
  ASSERT_TRUE(peer->SetFaults(R"([{"device": "nvr", "kind": "reply", "match": "chn_info", "reply": )"
                              R"({"error_code": 0, "chm": {"chn_info": [{"chn_info_9": {"id": "9", "name": "x"}}]}}}])"));
  uint32_t id = 0;
  ASSERT_EQ(IPC_OK, ctx->DevReqChmAddDevice(&id, 0, nullptr, &kNvr, 1));
  // The faked report carries error_code 0, so the failure has to come from its row, whose id is 9,
  // and not from a refused request.
  EXPECT_EQ(IPC_ERR, OneResult(id).iParam0);
}

TEST_F(ChmEndToEnd, DroppedChannelsAreSentAsIdsAndClearedInTheRecord) {
  uint32_t id = 0;
  // Reading the report first marks the channels as added. Without this the later 0 for index 0
  // would not show that the delete cleared anything.
  ASSERT_EQ(IPC_OK, ctx->DevReqChmAddDevice(&id, 0, nullptr, &kNvr, 1));
  ASSERT_EQ(IPC_OK, OneResult(id).iParam0);
  ASSERT_EQ(1, Added(nvr, 0));
  ASSERT_EQ(1, Added(nvr, 1));
  // The caller gives model indexes and the request carries recorder ids, one higher: 0 and 3 go
  // out as "1" and "4". Index 1 is left out on purpose of the check that it stays added.
  int32_t indexes[] = {0, 3};
  ASSERT_EQ(IPC_OK, ctx->DevReqChmDeleteDevice(&id, 2, indexes, &kNvr));
  QZMESSAGE m = OneResult(id);
  EXPECT_EQ(IPC_OK, m.iParam0);
  EXPECT_EQ("{\"method\":\"do\",\"chm\":{\"chm_del_dev\":{\"ids\":[\"1\",\"4\"]}}}", LastBody("nvr"));
  EXPECT_EQ(0, Added(nvr, 0));
  EXPECT_EQ(1, Added(nvr, 1));
  // Valid indexes are 0 to 63, so 64 is the first one past the end.
  int32_t bad[] = {64};
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->DevReqChmDeleteDevice(&id, 1, bad, &kNvr));
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->DevReqChmDeleteDevice(&id, 65, indexes, &kNvr));
  // A device that is in no list is refused by the call itself, so there is no result to wait for.
  DeviceRef gone{0x50C7BF0009FE, IPC_LIST_LOCAL, -1};
  EXPECT_EQ(IPC_ERR_NO_DEVICE, ctx->DevReqChmDeleteDevice(&id, 2, indexes, &gone));
}

TEST_F(ChmEndToEnd, TheSearchIsFollowedUntilItHasFinishedAndItsCamerasMerged) {
  // The first state answer says the search still runs.
  ASSERT_TRUE(peer->SetFaults(R"([{"device": "nvr", "kind": "reply", "match": "chm_auto_refresh", "reply": )"
                              R"({"error_code": 0, "chm": {"discover_finished": "0"}}}])"));
  // On the manual clock the engine's time moves only when the test advances it, so the pause
  // between two state requests is under the loop's control and not tied to real time.
  PlatClockSetManual(1);
  uint32_t id = 0;
  ASSERT_EQ(IPC_OK, ctx->DevReqChmDiscoverDevice(&id, &kNvr));
  size_t seen = 0;
  QZMESSAGE m;
  QZMessageClear(&m);
  // Each round first gives the result 50 ms to arrive, then waits for a new state request and
  // moves the clock one second. Ten rounds bound the loop, so a search that never ends fails at
  // the check below and does not hang.
  for (int i = 0; i < 10 && !log.WaitFor(id, &m, 50); ++i) {
    // A step once the next state request went out: never while one is on its way.
    kit::Eventually([&] { return BodiesOf("nvr", "chm_auto_refresh").size() > seen; }, 200);
    // Remembering the count makes the next round wait for a further request. It starts at 0,
    // becomes 1 after the "still running" answer, and the second request then brings the end of
    // the search.
    seen = BodiesOf("nvr", "chm_auto_refresh").size();
    PlatClockAdvanceMs(1000);
  }
  EXPECT_EQ(IPC_OK, OneResult(id).iParam0);
  // One answer said the search was running and one said it had finished, while the search itself
  // was started only once.
  EXPECT_EQ(2u, BodiesOf("nvr", "chm_auto_refresh").size());
  EXPECT_EQ(1u, BodiesOf("nvr", "chm_device_discovery").size());
  EXPECT_EQ(1, Locked([](IPCDEVICE* d) { return d->GetChmAddedDeviceList()->Count(); }, nvr));
  EXPECT_EQ(1, Locked([](IPCDEVICE* d) { return d->GetChmProbeDeviceList()->Count(); }, nvr));
  // The comparison is made inside the lock so that no pointer into the list leaves it.
  EXPECT_EQ(0, Locked([](IPCDEVICE* d) { return strcmp("8080", d->GetChmProbeDeviceList()->Get(0)->port); }, nvr));
}

// A text of a model record as a string, whether the record keeps it as a
// text or as a number.
template <typename T>
std::string AsText(const T& v, std::true_type) { return std::to_string(v); }
// Chosen for fields that are not integers; it builds the string from a character array, which has
// to be terminated.
template <typename T>
std::string AsText(const T& v, std::false_type) { return std::string(v); }
template <typename T>
std::string AsText(const T& v) { return AsText(v, std::is_integral<T>()); }

// The texts a recorder gives of a camera it added that a model record may
// or may not keep: empty when the record has no room for it.
#define CHM_KEPT_TEXT(field)                                                              \
  template <typename T, typename = void>                                                  \
  struct Has_##field : std::false_type {};                                                \
  template <typename T>                                                                   \
  struct Has_##field<T, decltype((void)std::declval<T>().field, void())> : std::true_type {}; \
  template <typename T>                                                                   \
  std::string Kept_##field(const T& e) {                                                  \
    if constexpr (Has_##field<T>::value) {                                                \
      return AsText(e.field);                                                             \
    } else {                                                                              \
      return "";                                                                          \
    }                                                                                     \
  }
// Each use defines a Has_ trait and a Kept_ reader for one field. When the record lacks the field,
// the decltype fails to substitute, the false_type primary is used, and if constexpr drops the
// branch that names the field, so the code still compiles. Templates cannot be declared inside a
// function, so these lines stay at namespace scope.
CHM_KEPT_TEXT(alias)
CHM_KEPT_TEXT(username)
CHM_KEPT_TEXT(passwdStrength)
CHM_KEPT_TEXT(rtspProt)
#undef CHM_KEPT_TEXT

// The recorder's lists after its search, every key of an entry given: the
// model keeps each entry whole, texts of up to 255 characters and the MAC
// as its number.
TEST_F(ChmEndToEnd, TheSearchsListsAreKeptWithEveryKeyOfAnEntry) {
  uint32_t id = 0;
  ASSERT_EQ(IPC_OK, ctx->DevReqChmDiscoverDevice(&id, &kNvr));
  ASSERT_EQ(IPC_OK, OneResult(id).iParam0);
  QZWChmAddedDevice_s added;
  QZWChmProbeDevice_s probe;
  memset(&added, 0, sizeof(added));
  memset(&probe, 0, sizeof(probe));
  // Both counts are tested before Get(0) is used, and the records are copied whole while the lock
  // is held, so the checks below need no lock. The 2 is only a mark that both copies were made; a
  // wrong count gives 0 and stops the test before zeroed records are compared.
  ASSERT_EQ(2, Locked([&](IPCDEVICE* d) {
              if (d->GetChmAddedDeviceList()->Count() != 1 || d->GetChmProbeDeviceList()->Count() != 1) return 0;
              added = *d->GetChmAddedDeviceList()->Get(0);
              probe = *d->GetChmProbeDeviceList()->Get(0);
              return 2;
            }, nvr));
  // This name has 78 characters, so a name cut to fit 64 bytes would be caught here.
  EXPECT_EQ("Channel 1 camera on the loading bay of the north warehouse, second floor, east", std::string(added.name));
  EXPECT_EQ("127.0.0.1", AsText(added.ip));
  EXPECT_EQ("uuid-cam-1", AsText(added.uuid));
  EXPECT_EQ("80", AsText(added.port));
  // The six MAC octets are packed into one number with the first octet highest: 02, 0A, 0B, 00,
  // 01, 01 becomes 0x020A0B000101. The cast keeps the comparison unsigned whatever integer type
  // the field has.
  EXPECT_EQ(0x020A0B000101ull, static_cast<uint64_t>(added.mac));
  // A record without the field gives an empty string, so a dropped field makes this a failed
  // expectation and not a compile error.
  EXPECT_EQ("Loading bay", Kept_alias(added));
  EXPECT_EQ("admin", Kept_username(added));
  EXPECT_EQ("strong", Kept_passwdStrength(added));
  EXPECT_EQ("auto", Kept_rtspProt(added));
  EXPECT_EQ("Found camera", std::string(probe.name));
  EXPECT_EQ("8080", AsText(probe.port));
  EXPECT_EQ("probe-1", AsText(probe.uuid));
  EXPECT_EQ(0x020A0B000201ull, static_cast<uint64_t>(probe.mac));
}

// The recorder's channel report as its document gives it, every key of a
// channel row: the model's channel records keep the row's state, camera MAC,
// capability, name and manufacturer, and the row read through the request
// object holds each value of the document, the recording switch by its
// position in "off" "on", the address and the MAC as numbers.
TEST_F(ChmEndToEnd, TheChannelReportKeepsEveryKeyOfTheRecordersRows) {
  uint32_t id = 0;
  ASSERT_EQ(IPC_OK, ctx->DevReqChmAddDevice(&id, 0, nullptr, &kNvr, 1));
  ASSERT_EQ(IPC_OK, OneResult(id).iParam0);
  // Holds what differs between the two rows; values common to both are written directly in the
  // loop. The index is the model's, so the expected id is index + 1.
  struct Row {
    int index;
    int32_t online, record, fps, stream, motionDet, resolution, passwdStrength;
    uint64_t mac;
    const char *capability, *previewPolicy, *name, *rate;
  } rows[] = {
      {0, 1, 1, 20, 0, 1, 7, 2, 0x020A0B000101ull, "smart_detection,ptz", "main", "Channel 1 camera", "4096"},
      {1, 1, 0, 25, 1, 0, 5, 1, 0x020A0B000102ull, "smart_detection", "minor", "Channel 2 camera", "2048"},
  };
  // The device hands out its comm through a more general type; the cast reaches the recorder's
  // request calls, and a null result ends the test before it is used.
  QZWCOMMHLIPC* ipc = dynamic_cast<QZWCOMMHLIPC*>(nvr->GetComm());
  ASSERT_NE(nullptr, ipc);
  RecordQueue* queue = ctx->GetCommOutQueue(1);
  // Channel -1 addresses the recorder itself. The returned number is the key for the rest: it is
  // waited on in the same queue the request was given, then used to read the count and each row.
  const int commId = ipc->GetChmChnInfo(queue, DeviceRouteOf(DEVICE_ROUTE_DIRECT, -1, 0));
  ASSERT_GE(commId, 0);
  QZMESSAGE m;
  QZMessageClear(&m);
  ASSERT_EQ(IPC_OK, IPCUtils::WaitForTaskResult(nullptr, (uint32_t)commId, 15000, &m, queue));
  // The count is asserted before the loop so that no row past the end of the reply is asked for.
  ASSERT_EQ(2, ipc->GetChmChnInfoCount(commId));
  for (const Row& r : rows) {
    SCOPED_TRACE(r.index);
    QZWChmChnInfo_s info;
    memset(&info, 0, sizeof(info));
    ASSERT_EQ(0, ipc->OnGetChmChnInfo(commId, r.index, &info));
    EXPECT_EQ(r.index + 1, info.id);
    EXPECT_EQ(0x7F000001, info.ip);
    EXPECT_EQ(80, info.port);
    EXPECT_EQ(0, info.vender);
    EXPECT_EQ(r.online, info.online);
    EXPECT_EQ(r.record, info.record);
    EXPECT_EQ(r.fps, info.fps);
    EXPECT_EQ(r.stream, info.stream);
    EXPECT_EQ(r.motionDet, info.motionDet);
    EXPECT_EQ(r.resolution, info.resolution);
    EXPECT_EQ(r.passwdStrength, info.passwdStrength);
    EXPECT_EQ(r.mac, static_cast<uint64_t>(info.mac));
    EXPECT_STREQ(r.capability, info.capability);
    EXPECT_STREQ(r.previewPolicy, info.previewPolicy);
    EXPECT_STREQ("private", info.connectProt);
    // The protocol is "private" and the manufacturer "Private"; the comparison is case-sensitive,
    // so the two texts must not be swapped or normalised.
    EXPECT_STREQ("Private", info.manufacturers);
    EXPECT_STREQ(r.name, info.name);
    EXPECT_STREQ(r.rate, info.rate);
    // The same row is now compared with the device model. The lambda returns a value, so it uses
    // EXPECT with an early return for a missing channel in place of ASSERT.
    Locked([&](IPCDEVICE* d) {
      IPCChannel* c = d->GetChannelList()->FindChannel(r.index);
      EXPECT_NE(nullptr, c);
      if (c == nullptr) return 0;
      EXPECT_EQ(1, c->IsAdded());
      EXPECT_EQ(r.online, c->GetOnline());
      EXPECT_EQ(r.mac, c->GetMac());
      EXPECT_STREQ(r.capability, c->GetCapabilityFlags());
      EXPECT_STREQ(r.name, c->GetName());
      EXPECT_STREQ("Private", c->GetManufacturer());
      return 0;
    }, nvr);
  }
}

// A channel camera's clock, daylight saving, timed reboot and login lock
// asked through the recorder: each get reaches that channel's camera once,
// and what the request object reads back is the camera's document, each
// switch and name by its position in the device's list.
TEST_F(ChmEndToEnd, AChannelCamerasSystemSettingsAreReadThroughTheRecorder) {
  QZWCOMMHLIPC* ipc = dynamic_cast<QZWCOMMHLIPC*>(nvr->GetComm());
  ASSERT_NE(nullptr, ipc);
  RecordQueue* queue = ctx->GetCommOutQueue(1);
  // The route names the channel as the recorder counts it, from 1, so this one is seen as
  // "nvr/ch1" although its model index is 0.
  const DeviceRoute channel1 = DeviceRouteOf(DEVICE_ROUTE_DIRECT, 1, 1);
  // Pairs a request with the check of its reply, joined only by the comm id. The lambdas capture
  // ipc by reference, which holds because the table is used up within this test.
  struct Row {
    const char* name;
    std::function<int(RecordQueue*, DeviceRoute)> send;
    std::function<void(int)> check;
  } rows[] = {
      {"clock", [&](RecordQueue* q, DeviceRoute r) { return ipc->GetClockInfo(q, r); },
       [&](int commId) {
         QZWClockInfo_s c;
         memset(&c, 0, sizeof(c));
         EXPECT_EQ(0, ipc->OnGetClockInfo(commId, &c));
         EXPECT_EQ(1, c.timingMode);  // manual
         // 2026-01-01 00:00:00 UTC is 1767225600; adding 8 * 3600 + 1 = 28801 gives 1767254401.
         // That is the same time of day as the local time text below, so the zone text is not
         // applied between the two.
         EXPECT_EQ(1767254401, c.secondsFrom1970);
         EXPECT_STREQ("UTC-01:00", c.timezone);
         EXPECT_STREQ("Atlantic/Azores", c.zoneId);
         EXPECT_STREQ("time.test.example", c.server);
         EXPECT_STREQ("2026-01-01 08:00:01", c.localTime);
       }},
      {"daylight saving", [&](RecordQueue* q, DeviceRoute r) { return ipc->GetDSTInfo(q, r); },
       [&](int commId) {
         QZWDstConfig_s d;
         memset(&d, 0, sizeof(d));
         EXPECT_EQ(0, ipc->OnGetDSTInfo(commId, &d));
         EXPECT_EQ(1, d.enabled);  // on
         EXPECT_EQ(60, d.savings);
         EXPECT_EQ(3, d.startMonth);
         EXPECT_EQ(5, d.startWeek);
         EXPECT_EQ(0, d.startDay);
         EXPECT_EQ(1, d.startHour);
         EXPECT_EQ(10, d.endMonth);
         EXPECT_EQ(5, d.endWeek);
         EXPECT_EQ(0, d.endDay);
         EXPECT_EQ(2, d.endHour);
         EXPECT_EQ(1, d.synced);
       }},
      {"timed reboot", [&](RecordQueue* q, DeviceRoute r) { return ipc->GetTimingReboot(q, r); },
       [&](int commId) {
         QZWTimingReboot_s t;
         memset(&t, 0, sizeof(t));
         EXPECT_EQ(0, ipc->OnGetTimingReboot(commId, &t));
         EXPECT_EQ(1, t.enabled);
         EXPECT_EQ(7, t.day);
         EXPECT_STREQ("04:30", t.time);
       }},
      {"login lock", [&](RecordQueue* q, DeviceRoute r) { return ipc->GetUnusualDetection(q, r); },
       [&](int commId) {
         QZWLoginLock_s l;
         memset(&l, 0, sizeof(l));
         EXPECT_EQ(0, ipc->OnGetUnusualDetection(commId, &l));
         EXPECT_EQ(1, l.enabled);
         EXPECT_EQ(3, l.maxErrors);
       }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Taken anew for each row, so the check after the wait proves one request per get: a resend
    // would give before + 2, and a request that never reached the camera would leave the count
    // unchanged.
    const size_t before = peer->RequestsOf("nvr/ch1").size();
    const int commId = r.send(queue, channel1);
    ASSERT_GE(commId, 0);
    QZMESSAGE m;
    QZMessageClear(&m);
    ASSERT_EQ(IPC_OK, IPCUtils::WaitForTaskResult(nullptr, (uint32_t)commId, 15000, &m, queue));
    EXPECT_EQ(IPC_OK, m.iParam0);
    EXPECT_EQ(before + 1, peer->RequestsOf("nvr/ch1").size());
    // Runs only after the result has come in with IPC_OK, since the reply is read back by the comm
    // id.
    r.check(commId);
  }
}

// A channel camera's network side asked through the recorder: its WAN
// status, its static address and its service ports, as the camera's
// document gives them (addresses as numbers, first octet highest; names by
// their position in the device's list).
TEST_F(ChmEndToEnd, AChannelCamerasNetworkIsReadThroughTheRecorder) {
  QZWCOMMHLIPC* ipc = dynamic_cast<QZWCOMMHLIPC*>(nvr->GetComm());
  ASSERT_NE(nullptr, ipc);
  RecordQueue* queue = ctx->GetCommOutQueue(1);
  // Channel 2 on the recorder is index 1 in the model; the MAC expected below, ending in 0102, is
  // the one the channel report gives for that index.
  const DeviceRoute channel2 = DeviceRouteOf(DEVICE_ROUTE_DIRECT, 2, 1);
  struct Row {
    const char* name;
    std::function<int(RecordQueue*, DeviceRoute)> send;
    std::function<void(int)> check;
  } rows[] = {
      {"WAN status", [&](RecordQueue* q, DeviceRoute r) { return ipc->GetWanStatus(q, r); },
       [&](int commId) {
         QZWWanStatus_s w;
         memset(&w, 0, sizeof(w));
         EXPECT_EQ(0, ipc->OnGetWanStatus(commId, &w));
         EXPECT_EQ(0, w.errorCode);
         EXPECT_EQ(100, w.downSpeed);
         EXPECT_EQ(100, w.upSpeed);
         EXPECT_EQ(1, w.proto);  // static
         EXPECT_EQ(1, w.linkStatus);
         EXPECT_EQ(0, w.pppoeLinkStatus);
         EXPECT_EQ(0x020A0B000102LL, w.macaddr);
         EXPECT_EQ(0x7F000001u, w.ipaddr);
         EXPECT_EQ(0xFF000000u, w.netmask);
         EXPECT_EQ(0x7F000001u, w.gateway);
         EXPECT_EQ(0x7F000035u, w.priDns);
         EXPECT_EQ(0x7F000036u, w.sndDns);
         EXPECT_EQ(3600, w.upTime);
         EXPECT_EQ(1, w.phyLinkStatus);
       }},
      {"static address", [&](RecordQueue* q, DeviceRoute r) { return ipc->GetWanType(QZW_WAN_STATIC, q, r); },
       [&](int commId) {
         QZWWanStatic_s w;
         memset(&w, 0, sizeof(w));
         // The WAN type is passed again on reading and goes with the record handed in, so it has
         // to match both the type that was requested and the structure type.
         EXPECT_EQ(0, ipc->OnGetWanType(commId, QZW_WAN_STATIC, &w));
         EXPECT_EQ(0x7F000001u, w.ipaddr);
         EXPECT_EQ(0x7F000001u, w.facIpaddr);
         EXPECT_EQ(0xFF000000u, w.netmask);
         EXPECT_EQ(0x7F000001u, w.gateway);
         EXPECT_EQ(0x7F000035u, w.priDns);
         EXPECT_EQ(0x7F000036u, w.sndDns);
         // "static" is 2 here but 1 in the WAN status above and in wanType below. Each field
         // counts positions in its own list, so one shared constant would not fit all three.
         EXPECT_EQ(2, w.proto);    // static
         EXPECT_EQ(1, w.wanType);  // static
         EXPECT_EQ(1400, w.mtu);
       }},
      {"stream ports", [&](RecordQueue* q, DeviceRoute r) { return ipc->GetCetPorts(q, r); },
       [&](int commId) {
         // The stream ports and the web port use the same record type, but each read is checked
         // only for its own fields, so each starts from a fresh, zeroed record.
         QZWDevicePorts_s p;
         memset(&p, 0, sizeof(p));
         EXPECT_EQ(0, ipc->OnGetCetPorts(commId, &p));
         EXPECT_EQ(554, p.rtspPort);
         EXPECT_EQ(8080, p.mediaPort);
       }},
      {"web port", [&](RecordQueue* q, DeviceRoute r) { return ipc->GetUhttpdPort(q, r); },
       [&](int commId) {
         QZWDevicePorts_s p;
         memset(&p, 0, sizeof(p));
         EXPECT_EQ(0, ipc->OnGetUhttpdPort(commId, &p));
         EXPECT_EQ(80, p.webPort);
         EXPECT_EQ(0, p.httpsSupport);
       }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The mark is on channel 2's camera, so a get routed to another channel or to the recorder
    // itself leaves this count unchanged and fails the check.
    const size_t before = peer->RequestsOf("nvr/ch2").size();
    const int commId = r.send(queue, channel2);
    ASSERT_GE(commId, 0);
    QZMESSAGE m;
    QZMessageClear(&m);
    ASSERT_EQ(IPC_OK, IPCUtils::WaitForTaskResult(nullptr, (uint32_t)commId, 15000, &m, queue));
    EXPECT_EQ(IPC_OK, m.iParam0);
    EXPECT_EQ(before + 1, peer->RequestsOf("nvr/ch2").size());
    r.check(commId);
  }
}

}  // namespace chm_tasks_test
