// orvex-test-label: tsan
// The storage handler tasks end to end through the started app context
// against the stand-in camera and recorder: disks and cards read into the
// record, loop recording switched, a disk formatted and re-read, upload
// strategies of up to 256 channels read and set, a record plan set and read
// back. Each task posts exactly
// one result with its text; a refused value posts nothing; a device error,
// an expired session (one re-login), no answer (the engine's clock) and a
// device that left its list each end the task with their own result.
#include <gtest/gtest.h>
#include <string.h>

#include <stdlib.h>

#include <atomic>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "engine/context/ipc_result.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/system_storage/qzwcommhlipc_storage_records.h"
#include "engine/tasks/system_storage/ipc_storage_plan_tasks.h"
#include "tests/engine/tasks/system_storage/storage_e2e_kit.h"
#include "platform/plat_clock.h"
#include "tests/kit/eventually.h"

namespace storage_tasks_test {

using storagekit::kCam;
using storagekit::kNvr;

// A number of the disk record as a 64-bit value, whether the record keeps
// it as a number or as its decimal text.
template <typename T>
int64_t DiskNumber(const T& v, std::true_type) { return static_cast<int64_t>(v); }
template <typename T>
int64_t DiskNumber(const T& v, std::false_type) { return strtoll(v, nullptr, 10); }
template <typename T>
int64_t DiskNumber(const T& v) { return DiskNumber(v, std::is_integral<T>()); }

class StorageTasksEndToEnd : public storagekit::StorageEngine {
 protected:
  // The model's plan emptied, so that only a read can fill it again.
  void ForgetRecordPlan(IPCDEVICE* device) {
    Locked([](IPCDEVICE* d) {
      IPCRecordPlan empty;
      memset(&empty, 0, sizeof(empty));
      d->SetRecordPlan(&empty);
      return 0;
    }, device);
  }
};

TEST_F(StorageTasksEndToEnd, CamerasReadTheirCardsAndRecordersTheirLocalDisks) {
  QZMESSAGE m = Run([&](uint32_t* id) { return ctx->DevReqGetSDCardInfo(id, &kCam); });
  EXPECT_EQ(IPC_OK, m.iParam0);
  EXPECT_EQ("Successfully obtain SD card information", TextOf(m));
  EXPECT_EQ("{\"method\":\"get\",\"sd_manage\":{\"table\":[\"sd_info\"]}}", LastBody("cam"));
  EXPECT_EQ(1, Locked([](IPCDEVICE* d) { return d->GetStorageCount(); }, cam));
  EXPECT_EQ("mmc0", Disk(cam, true, 0));

  // A recorder keeps its recordings on disks: its local ones, at most three.
  m = Run([&](uint32_t* id) { return ctx->DevReqGetSDCardInfo(id, &kNvr); });
  EXPECT_EQ(IPC_OK, m.iParam0);
  EXPECT_EQ("{\"method\":\"get\",\"harddisk_manage\":{\"table\":[\"hd_info\"]}}", LastBody("nvr"));
  EXPECT_EQ(2, Locked([](IPCDEVICE* d) { return d->GetStorageCount(); }, nvr));
  EXPECT_EQ("sda", Disk(nvr, true, 0));
  EXPECT_EQ("sata-disk-bay-3-of-the-recorder", Disk(nvr, true, 1));

  m = Run([&](uint32_t* id) { return ctx->DevReqGetHardDiskInfo(id, &kNvr); });
  EXPECT_EQ(IPC_OK, m.iParam0);
  EXPECT_EQ("Get storage information successfully.", TextOf(m));
  EXPECT_EQ(3, Locked([](IPCDEVICE* d) { return d->GetHarddiskCount(); }, nvr));
  EXPECT_EQ("nas1", Disk(nvr, false, 1));
  int64_t duration = 0;
  Locked([&](IPCDEVICE* d) {
    duration = DiskNumber(d->GetHardDisk(0)->recordDuration);
    return 0;
  }, nvr);
  EXPECT_EQ(5000000000LL, duration);
}

// One disk row as a device sends it: every key of a disk, the texts at the
// longest the record keeps (31 and 15 characters), the durations and the
// start time past 32 bits.
std::string FullDiskRow(const char* section, int n, const char* name, const char* status, const char* type,
                        const char* startTime) {
  return std::string("{\"") + section + "_" + std::to_string(n) + "\":{\"disk_name\":\"" + name +
         "\",\"rw_attr\":\"r\",\"free_space\":\"118.23456789 GB\",\"total_space\":\"127.99999999 GB\","
         "\"video_free_space\":\"118.23456789 GB\",\"video_total_space\":\"127.99999999 GB\",\"status\":\"" +
         status + "\",\"detect_status\":\"low_speed\",\"type\":\"" + type +
         "\",\"record_duration\":\"5000000000\",\"record_free_duration\":\"4294967297\","
         "\"record_start_time\":\"" + startTime + "\",\"loop_record_status\":\"on\",\"write_protect\":\"off\"}}";
}

struct FullDiskCase {
  const char* name;
  bool recorder;         // the recorder's disks, else the camera's card
  bool hardDiskTable;    // read into the hard-disk table, else the storage record
  const char* module;
  const char* section;
  const char* status;    // the row's status name
  int32_t statusIndex;   // its position in the status list
  const char* startTime;  // the recording start the row gives
  int64_t start;          // as a number
};

const FullDiskCase kFullDiskCases[] = {
    {"a camera's card", false, false, "sd_manage", "sd_info", "data_error", 9, "4102444800", 4102444800LL},
    {"a recorder's local disk", true, false, "harddisk_manage", "hd_info", "hibernation", 10, "4102444800", 4102444800LL},
    {"a recorder's disk table", true, true, "harddisk_manage", "hd_info", "hibernation", 10, "4102444800", 4102444800LL},
    {"the latest start a 64-bit number holds", true, true, "harddisk_manage", "hd_info", "normal", 2,
     "9223372036854775807", 9223372036854775807LL},
};

TEST_F(StorageTasksEndToEnd, EveryKeyOfADiskRowIsReadAtItsFullSize) {
  const std::string name(31, 'd');
  for (const FullDiskCase& c : kFullDiskCases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(peer->SetFaults(std::string(R"([{"device": ")") + (c.recorder ? "nvr" : "cam") +
                                R"(", "kind": "reply", "match": ")" + c.section +
                                R"(", "reply": {"error_code": 0, ")" + c.module + R"(": {")" + c.section + R"(": [)" +
                                FullDiskRow(c.section, 1, name.c_str(), c.status, "local", c.startTime) + "]}}}]"));
    IPCDEVICE* device = c.recorder ? nvr : cam;
    const DeviceRef* ref = c.recorder ? &kNvr : &kCam;
    QZMESSAGE m = Run([&](uint32_t* id) {
      return c.hardDiskTable ? ctx->DevReqGetHardDiskInfo(id, ref) : ctx->DevReqGetSDCardInfo(id, ref);
    });
    EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);
    EXPECT_EQ(1, Locked([&](IPCDEVICE* d) { return c.hardDiskTable ? d->GetHarddiskCount() : d->GetStorageCount(); },
                        device));
    IPCDiskEntry e;
    memset(&e, 0, sizeof(e));
    Locked([&](IPCDEVICE* d) {
      e = *(c.hardDiskTable ? d->GetHardDisk(0) : d->GetStorage(0));
      return 0;
    }, device);
    EXPECT_EQ(name, e.diskName);
    EXPECT_EQ(1, e.rwAttr);
    EXPECT_STREQ("118.23456789 GB", e.freeSpace);
    EXPECT_STREQ("127.99999999 GB", e.totalSpace);
    EXPECT_STREQ("118.23456789 GB", e.videoFreeSpace);
    EXPECT_STREQ("127.99999999 GB", e.videoTotalSpace);
    EXPECT_EQ(c.statusIndex, e.status);
    if (!c.recorder) continue;  // a card's reader takes the five keys a card has
    EXPECT_EQ(4, e.detectStatus);
    EXPECT_EQ(0, e.type);
    EXPECT_TRUE((std::is_same<decltype(e.recordDuration), int64_t>::value)) << "a duration is a 64-bit number";
    EXPECT_TRUE((std::is_same<decltype(e.recordStartTime), int64_t>::value)) << "a start time is a 64-bit number";
    EXPECT_EQ(5000000000LL, DiskNumber(e.recordDuration));
    EXPECT_EQ(4294967297LL, DiskNumber(e.recordFreeDuration));
    EXPECT_EQ(c.start, DiskNumber(e.recordStartTime));
    EXPECT_EQ(1, e.loopRecordStatus);
    EXPECT_EQ(0, e.writeProtect);
  }
}

TEST_F(StorageTasksEndToEnd, ADiskListLongerThanTheTableIsRefusedAndTheTableKept) {
  ASSERT_EQ(IPC_OK, Run([&](uint32_t* id) { return ctx->DevReqGetHardDiskInfo(id, &kNvr); }).iParam0);
  std::string disks;
  for (int i = 0; i < 40; ++i) {
    disks += std::string(i > 0 ? "," : "") + "{\"hd_info_" + std::to_string(i + 1) + "\":{\"disk_name\":\"x" +
             std::to_string(i) + "\",\"rw_attr\":\"rw\",\"status\":\"normal\",\"free_space\":\"1T\",\"total_space\":\"2T\"}}";
  }
  ASSERT_TRUE(peer->SetFaults(R"([{"device": "nvr", "kind": "reply", "match": "hd_info", "reply": {"error_code": 0, )"
                              R"("harddisk_manage": {"hd_info": [)" + disks + "]}}}]"));
  QZMESSAGE m = Run([&](uint32_t* id) { return ctx->DevReqGetHardDiskInfo(id, &kNvr); });
  // The device answered, but with more disks than the table holds: none is
  // taken, and the task says it failed.
  EXPECT_EQ(IPC_ERR, m.iParam0);
  EXPECT_EQ("Failed to get storage information.", TextOf(m));
  EXPECT_EQ(3, Locked([](IPCDEVICE* d) { return d->GetHarddiskCount(); }, nvr));
  EXPECT_EQ("sata-disk-bay-3-of-the-recorder", Disk(nvr, false, 2));
  EXPECT_EQ("", Disk(nvr, false, 3));
}

TEST_F(StorageTasksEndToEnd, LoopRecordingIsSwitchedOnTheCardsOrTheDisks) {
  struct Case {
    IPCDEVICE* device;
    const DeviceRef* ref;
    const char* name;
    int32_t loop;
    const char* body;
  } cases[] = {
      {cam, &kCam, "cam", 0, "{\"method\":\"set\",\"sd_manage\":{\"sd\":{\"loop\":\"off\"}}}"},
      {nvr, &kNvr, "nvr", 1, "{\"method\":\"set\",\"harddisk_manage\":{\"harddisk\":{\"loop\":\"on\"}}}"},
  };
  for (const Case& c : cases) {
    QZMESSAGE m = Run([&](uint32_t* id) { return ctx->DevReqSetStorageLoopStatus(id, c.ref, c.loop); });
    EXPECT_EQ(IPC_OK, m.iParam0) << c.name;
    EXPECT_EQ("Successfully set the loop recording status.", TextOf(m));
    EXPECT_EQ(c.body, LastBody(c.name));
    EXPECT_EQ(c.loop, Locked([](IPCDEVICE* d) { return d->GetStorageLoopStatus(); }, c.device));
  }
  // A value the device does not take is refused before any task.
  uint32_t id = 0;
  size_t before = peer->RequestsOf("cam").size();
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->DevReqSetStorageLoopStatus(&id, &kCam, 2));
  EXPECT_EQ(before, peer->RequestsOf("cam").size());
}

TEST_F(StorageTasksEndToEnd, TheFormatReReadsTheCardsAndBroadcastsFirstEvenWhenItFails) {
  struct Case {
    const char* faults;
    int32_t result;
    const char* text;
  } cases[] = {
      {"[]", IPC_OK, "Success"},
      {R"([{"device": "cam", "kind": "code", "code": -60501, "match": "format_sd"}])", IPC_ERR_SERVER, nullptr},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(peer->SetFaults(c.faults));
    size_t before = log.All().size();
    QZMESSAGE m = Run([&](uint32_t* id) { return ctx->DevReqFormatStorage(id, &kCam, "mmc0"); });
    EXPECT_EQ(c.result, m.iParam0) << c.faults;
    if (c.text != nullptr) { EXPECT_EQ(c.text, TextOf(m)); }
    std::vector<ctxkit::Delivered> all = log.All();
    int broadcastAt = -1, resultAt = -1;
    for (size_t i = before; i < all.size(); ++i) {
      if (all[i].message.iParam0 == 2 && (uint32_t)all[i].message.iID != (uint32_t)m.iID && broadcastAt < 0) {
        broadcastAt = (int)i;
      }
      if (all[i].message.iID == m.iID) resultAt = (int)i;
    }
    EXPECT_GE(broadcastAt, 0) << c.faults;
    EXPECT_LT(broadcastAt, resultAt) << c.faults;
  }
  uint32_t id = 0;
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->DevReqFormatStorage(&id, &kCam, std::string(32, 'm').c_str()));
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->DevReqFormatStorage(&id, &kCam, ""));
}

TEST_F(StorageTasksEndToEnd, UploadStrategiesOf256ChannelsGoToTheChannelsThatExist) {
  std::string rows;
  for (int i = 0; i < 256; ++i) {
    rows += std::string(i > 0 ? "," : "") + "{\"upload_strategy_" + std::to_string(i + 1) + "\":{\"upload_mode\":\"" +
            (i == 1 ? "0" : "1") + "\",\"idle_hours\":[\"0100-0500\",\"0200-0600\",\"0000-2400\",\"0000-0000\","
            "\"2230-2345\",\"0000-0000\",\"0300-0400\"]}}";
  }
  ASSERT_TRUE(peer->SetFaults(R"([{"device": "nvr", "kind": "reply", "match": "upload_strategy", "reply": )"
                              R"({"error_code": 0, "cloud_storage": {"upload_strategy": [)" + rows + "]}}}]"));
  QZMESSAGE m = Run([&](uint32_t* id) { return ctx->DevReqGetCloudStorageUploadStrategy(id, &kNvr); });
  EXPECT_EQ(IPC_OK, m.iParam0);
  EXPECT_EQ("Success", TextOf(m));
  auto window = [&](int channel, int day) {
    return Locked([&](IPCDEVICE* d) {
      IPCChannel* c = d->GetChannelList()->FindChannel(channel);
      QZWPlan_s* w = c != nullptr ? c->GetCloudStorageUploadPlan()->Get(day) : nullptr;
      return w != nullptr ? w->startHour * 100 + w->endHour : -1;
    }, nvr);
  };
  auto mode = [&](int channel) {
    return Locked([&](IPCDEVICE* d) {
      IPCChannel* c = d->GetChannelList()->FindChannel(channel);
      return c != nullptr ? c->GetCloudStorageUploadStrategy() : -1;
    }, nvr);
  };
  EXPECT_EQ(1, mode(0));
  EXPECT_EQ(105, window(0, 0));
  EXPECT_EQ(304, window(3, 6));
  // Mode 0: seven zeroed windows.
  EXPECT_EQ(0, mode(1));
  EXPECT_EQ(0, window(1, 0));
  EXPECT_EQ(-1, window(4, 0));  // no such channel: nothing stored

  ASSERT_TRUE(peer->SetFaults("[]"));
  QZWPlan_s week[7];
  memset(week, 0, sizeof(week));
  week[0] = QZWPlan_s{22, 0, 23, 30, 0};
  int32_t channels[] = {2, 255};
  m = Run([&](uint32_t* id) { return ctx->DevReqSetCloudStorageUploadStrategy(id, &kNvr, channels, 2, 1, week); });
  EXPECT_EQ(IPC_OK, m.iParam0);
  EXPECT_EQ("{\"method\":\"do\",\"cloud_storage\":{\"set_upload_strategy\":{\"upload_mode\":\"1\",\"idle_hours\":"
            "[\"2200-2330\",\"0000-0000\",\"0000-0000\",\"0000-0000\",\"0000-0000\",\"0000-0000\",\"0000-0000\"],"
            "\"video_hours\":[],\"channel\":[\"2\",\"255\"]}}}",
            LastBody("nvr"));
  EXPECT_EQ(2223, window(2, 0));
  uint32_t id = 0;
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->DevReqSetCloudStorageUploadStrategy(&id, &kNvr, channels, 257, 1, week));
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->DevReqSetCloudStorageUploadStrategy(&id, &kNvr, channels, 2, 2, week));
}

TEST_F(StorageTasksEndToEnd, ARecordPlanIsSetOnTheCameraAndReadBack) {
  // Sunday 08:00-12:00 type 1 and 13:00 to the day's last second (24:00)
  // type 2; Wednesday the whole day.
  const IPCRecordPlanSegment segments[] = {
      {7, 8 * 3600, 12 * 3600 + 59, 0, 1}, {7, 13 * 3600, 86399, 0, 2}, {7, 0, 86400, 3, 1}};
  QZMESSAGE m = Run([&](uint32_t* id) { return ctx->DevReqSetRecordPlan(id, &kCam, 0, 3, segments, 1); });
  EXPECT_EQ(IPC_OK, m.iParam0);
  EXPECT_EQ("Set recording schedule successfully.", TextOf(m));
  std::string body = LastBody("cam");
  EXPECT_TRUE(taskkit::Has(body, "\"chn1_channel\":{\"enabled\":\"on\",\"sunday\":[\"0800-1200:1\",\"1300-2400:2\"]"))
      << body;
  EXPECT_TRUE(taskkit::Has(body, "\"wednesday\":[\"0000-2400:1\"]")) << body;
  EXPECT_EQ(2, Locked([](IPCDEVICE* d) { return d->GetRecordPlan()->days[0].count; }, cam));

  // The model forgotten, the get reads the plan the camera now keeps.
  ForgetRecordPlan(cam);
  m = Run([&](uint32_t* id) { return ctx->DevReqGetRecordPlan(id, &kCam, 0, 1); });
  EXPECT_EQ(IPC_OK, m.iParam0);
  EXPECT_EQ("Get recording schedule successfully.", TextOf(m));
  EXPECT_EQ("{\"method\":\"get\",\"record_plan\":{\"name\":[\"chn1_channel\"]}}", LastBody("cam"));
  EXPECT_EQ(1, Locked([](IPCDEVICE* d) { return d->GetRecordPlan()->enabled; }, cam));
  EXPECT_EQ(2, Locked([](IPCDEVICE* d) { return d->GetRecordPlan()->days[0].count; }, cam));
  EXPECT_EQ(24, Locked([](IPCDEVICE* d) { return d->GetRecordPlan()->days[0].windows[1].endHour; }, cam));
  EXPECT_EQ(1, Locked([](IPCDEVICE* d) { return d->GetRecordPlan()->days[3].count; }, cam));

  // A device error fails the read.
  ASSERT_TRUE(peer->SetFaults(R"([{"device": "cam", "kind": "code", "code": -40106, "match": "record_plan"}])"));
  m = Run([&](uint32_t* id) { return ctx->DevReqRecordPlan(id, &kCam, 0, 0); });
  EXPECT_EQ(IPC_ERR_SERVER, m.iParam0);
}

// A recorder channel's recording plan as the recorder's document gives it
// under chn2_channel: the get names that section only, and the model keeps
// the switch by its position in "off" "on" and each window of each day (a
// day without windows is the device's one window 00:00-00:00).
TEST_F(StorageTasksEndToEnd, ARecorderChannelsPlanIsReadFromItsChannelSection) {
  ForgetRecordPlan(nvr);
  QZMESSAGE m = Run([&](uint32_t* id) { return ctx->DevReqGetRecordPlan(id, &kNvr, 1, 1); });
  EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  EXPECT_EQ("{\"method\":\"get\",\"record_plan\":{\"name\":[\"chn2_channel\"]}}", LastBody("nvr"));
  IPCRecordPlan plan;
  memset(&plan, 0, sizeof(plan));
  Locked([&](IPCDEVICE* d) {
    memcpy(&plan, d->GetRecordPlan(), sizeof(plan));
    return 0;
  }, nvr);
  EXPECT_EQ(1, plan.enabled);
  const struct {
    int day, count;
    QZWPlan_s first;
  } days[] = {
      {0, 2, {0, 0, 6, 0, 1}},  {1, 1, {0, 0, 0, 0, 0}}, {2, 1, {0, 0, 0, 0, 0}}, {3, 1, {8, 30, 17, 45, 2}},
      {4, 1, {0, 0, 0, 0, 0}}, {5, 1, {0, 0, 0, 0, 0}}, {6, 1, {0, 0, 0, 0, 0}},
  };
  for (const auto& d : days) {
    SCOPED_TRACE(d.day);
    EXPECT_EQ(d.count, plan.days[d.day].count);
    const QZWPlan_s& w = plan.days[d.day].windows[0];
    EXPECT_EQ(d.first.startHour, w.startHour);
    EXPECT_EQ(d.first.startMinute, w.startMinute);
    EXPECT_EQ(d.first.endHour, w.endHour);
    EXPECT_EQ(d.first.endMinute, w.endMinute);
    EXPECT_EQ(d.first.planValue, w.planValue);
  }
  const QZWPlan_s& late = plan.days[0].windows[1];
  EXPECT_EQ(22, late.startHour);
  EXPECT_EQ(24, late.endHour);
  EXPECT_EQ(2, late.planValue);
}

// The plan's switch travels as the device's names "off" and "on", both
// ways: the model keeps 0 and 1.
TEST_F(StorageTasksEndToEnd, TheRecordPlansSwitchTravelsAsOffAndOn) {
  // The suite's camera keeps what an earlier set wrote: each read is
  // answered with a plan of its own.
  auto plan = [](const char* enabled) {
    return std::string(R"([{"device": "cam", "kind": "reply", "match": "record_plan", "reply": {"error_code": 0, )"
                       R"("record_plan": {"chn1_channel": {"enabled": ")") + enabled +
           R"(", "sunday": ["0800-1200:1"], "monday": ["0000-2400:2"], "tuesday": ["0000-0000:0"],)"
           R"( "wednesday": ["0000-0000:0"], "thursday": ["0000-0000:0"], "friday": ["0000-0000:0"],)"
           R"( "saturday": ["0000-0000:0"]}}}}])";
  };
  struct Case {
    const char* enabled;  // the camera's name of its switch
    int32_t kept;         // what the model then keeps
  } reads[] = {{"on", 1}, {"off", 0}};
  for (const Case& c : reads) {
    SCOPED_TRACE(c.enabled);
    ASSERT_TRUE(peer->SetFaults(plan(c.enabled)));
    Locked([&](IPCDEVICE* d) {
      IPCRecordPlan other;
      memset(&other, 0, sizeof(other));
      other.enabled = 1 - c.kept;
      d->SetRecordPlan(&other);
      return 0;
    }, cam);
    QZMESSAGE m = Run([&](uint32_t* id) { return ctx->DevReqGetRecordPlan(id, &kCam, 0, 1); });
    EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);
    EXPECT_EQ(c.kept, Locked([](IPCDEVICE* d) { return d->GetRecordPlan()->enabled; }, cam));
    EXPECT_EQ(1, Locked([](IPCDEVICE* d) { return d->GetRecordPlan()->days[0].count; }, cam));
  }
  ASSERT_TRUE(peer->SetFaults("[]"));
  const IPCRecordPlanSegment sunday[] = {{7, 8 * 3600, 12 * 3600, 0, 1}};
  struct Set {
    int32_t enabled;
    const char* sent;
  } sets[] = {{1, "\"enabled\":\"on\""}, {0, "\"enabled\":\"off\""}};
  for (const Set& c : sets) {
    QZMESSAGE m = Run([&](uint32_t* id) { return ctx->DevReqSetRecordPlan(id, &kCam, 0, 1, sunday, c.enabled); });
    EXPECT_EQ(IPC_OK, m.iParam0) << c.sent;
    std::string body = LastBody("cam");
    EXPECT_TRUE(taskkit::Has(body, c.sent)) << body;
    EXPECT_EQ(c.enabled, Locked([](IPCDEVICE* d) { return d->GetRecordPlan()->enabled; }, cam));
  }
}

TEST_F(StorageTasksEndToEnd, ARecordPlanThatDoesNotFitTheWeekIsRefusedAndNothingSent) {
  std::vector<IPCRecordPlanSegment> eleven(11, IPCRecordPlanSegment{0, 0, 3600, 2, 1});
  const IPCRecordPlanSegment day7[] = {{0, 0, 3600, 7, 1}};
  const IPCRecordPlanSegment dayMinus1[] = {{0, 0, 3600, -1, 1}};
  size_t before = peer->RequestsOf("cam").size();
  uint32_t id = 0;
  EXPECT_EQ(IPC_ERR, ctx->DevReqSetRecordPlan(&id, &kCam, 0, 11, eleven.data(), 1));
  EXPECT_EQ(IPC_ERR, ctx->DevReqSetRecordPlan(&id, &kCam, 0, 1, day7, 1));
  EXPECT_EQ(IPC_ERR, ctx->DevReqSetRecordPlan(&id, &kCam, 0, 1, dayMinus1, 1));
  EXPECT_EQ(IPC_ERR, ctx->DevReqSetRecordPlan(&id, &kCam, 0, 2, nullptr, 1));
  // A mode other than 0 or 1 is refused once the device is found.
  EXPECT_EQ(IPC_ERR, ctx->DevReqGetRecordPlan(&id, &kCam, 0, 2));
  const DeviceRef absent{0x50C7BF0001FF, IPC_LIST_LOCAL, -1};
  EXPECT_EQ(IPC_ERR_NO_DEVICE, ctx->DevReqGetRecordPlan(&id, &absent, 0, 2));
  EXPECT_EQ(before, peer->RequestsOf("cam").size());
  // Ten on one day fit.
  std::vector<IPCRecordPlanSegment> ten(10, IPCRecordPlanSegment{0, 0, 3600, 2, 1});
  EXPECT_EQ(IPC_OK, Run([&](uint32_t* out) { return ctx->DevReqSetRecordPlan(out, &kCam, 0, 10, ten.data(), 0); })
                        .iParam0);
}

TEST_F(StorageTasksEndToEnd, TheBatchReadsThePlanOfEveryOnlineCameraAndReportsEachThenTheEnd) {
  const IPCRecordPlanSegment monday[] = {{0, 3600, 7200, 1, 2}};
  ASSERT_EQ(IPC_OK, Run([&](uint32_t* out) { return ctx->DevReqSetRecordPlan(out, &kCam, 0, 1, monday, 1); }).iParam0);
  ForgetRecordPlan(cam);
  size_t before = peer->RequestsOf("nvr").size();
  uint32_t id = 0;
  ASSERT_EQ(IPC_OK, ctx->DevReqBatchGetDeviceRecordPlan(&id, IPC_LIST_LOCAL, 0));
  // The batch's end is its last message; the camera's comes before it.
  EXPECT_TRUE(kit::Eventually([&] {
    for (const ctxkit::Delivered& d : log.All()) {
      if ((uint32_t)d.message.iID == id && d.message.iParam0 == BATCHGETDEVICERECORDPLANTASK::kAllDone) return true;
    }
    return false;
  }, 20000));
  std::vector<std::pair<int32_t, int64_t>> notes;
  for (const ctxkit::Delivered& d : log.All()) {
    if ((uint32_t)d.message.iID == id) notes.emplace_back(d.message.iParam0, d.message.llParam);
  }
  ASSERT_EQ(2u, notes.size());
  EXPECT_EQ(BATCHGETDEVICERECORDPLANTASK::kDeviceRead, notes[0].first);
  EXPECT_EQ(storagekit::kCamId, notes[0].second);
  EXPECT_EQ(BATCHGETDEVICERECORDPLANTASK::kAllDone, notes[1].first);
  EXPECT_EQ(1, Locked([](IPCDEVICE* d) { return d->GetRecordPlan()->enabled; }, cam));
  EXPECT_EQ(1, Locked([](IPCDEVICE* d) { return d->GetRecordPlan()->days[1].windows[0].startHour; }, cam));
  // A recorder is not a camera: not asked.
  EXPECT_EQ(before, peer->RequestsOf("nvr").size());
}

TEST_F(StorageTasksEndToEnd, ADeviceErrorAnExpiredSessionAndALeftDeviceEachEndTheTask) {
  ASSERT_TRUE(peer->SetFaults(R"([{"device": "cam", "kind": "code", "code": -40106, "match": "sd_info"}])"));
  QZMESSAGE m = Run([&](uint32_t* id) { return ctx->DevReqGetSDCardInfo(id, &kCam); });
  EXPECT_EQ(IPC_ERR_SERVER, m.iParam0);

  // An expired session: one re-login, then the request again.
  ASSERT_TRUE(peer->SetFaults(R"([{"device": "cam", "kind": "session_expired", "match": "sd_info"}])"));
  size_t before = peer->RequestsOf("cam").size();
  m = Run([&](uint32_t* id) { return ctx->DevReqGetSDCardInfo(id, &kCam); });
  EXPECT_EQ(IPC_OK, m.iParam0);
  std::vector<kit::DeviceRequestSeen> seen = peer->RequestsOf("cam");
  int logins = 0, reads = 0;
  for (size_t i = before; i < seen.size(); ++i) {
    // One login task: its challenge and the sealed login.
    logins += taskkit::Has(seen[i].body, "\"login\"") && taskkit::Has(seen[i].body, "password") ? 1 : 0;
    reads += taskkit::Has(seen[i].body, "sd_info") ? 1 : 0;
  }
  EXPECT_EQ(1, logins);
  EXPECT_EQ(2, reads);

  // A device that left its list.
  Unlist(cam);
  m = Run([&](uint32_t* id) { return ctx->DevReqGetSDCardInfo(id, &kCam); });
  EXPECT_EQ(IPC_ERR_NO_DEVICE, m.iParam0);
}

TEST_F(StorageTasksEndToEnd, NoAnswerIsTimedOutOnTheEnginesClock) {
  ASSERT_TRUE(peer->SetFaults(R"([{"device": "cam", "kind": "no_answer", "match": "sd_info", "times": 0}])"));
  PlatClockSetManual(1);
  uint32_t id = 0;
  size_t before = peer->RequestsOf("cam").size();
  ASSERT_EQ(IPC_OK, ctx->DevReqGetSDCardInfo(&id, &kCam));
  EXPECT_TRUE(kit::Eventually([&] { return peer->RequestsOf("cam").size() > before; }, 10000));
  QZMESSAGE m;
  ASSERT_TRUE(taskkit::ResultOnceTheClockRunsOut(log, id, &m, 40));
  EXPECT_EQ(IPC_ERR_TIMEOUT, OneResult(id).iParam0);
  EXPECT_EQ("Timeout to get SD card information", TextOf(m));
}

}  // namespace storage_tasks_test
