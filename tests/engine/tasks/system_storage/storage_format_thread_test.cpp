// orvex-test-label: tsan
// The disk-format executor tasks end to end against the stand-in camera
// and recorder: the format with its progress messages (161 formatting,
// 162 done, 163 failed) and its progress entry, and the wait until a disk
// has finished formatting, with its 152 and 153 notes. Time moves on the
// engine's clock seam; each task posts exactly one result with its text.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/context/ipc_app_context_types.h"
#include "engine/tasks/system_storage/ipc_storage_format_tasks.h"
#include "tests/engine/tasks/system_storage/storage_e2e_kit.h"

namespace storage_format_test {

using storagekit::kCam;
using storagekit::kNvr;

class StorageFormatEndToEnd : public storagekit::StorageEngine {
 protected:
  // The task's notes come on appout under its request id before its one
  // result: moves the manual clock stepMs at a time (at most steps times)
  // until notes + 1 messages of id came, makes sure no further one follows,
  // and gives the last (the result).
  // A step is taken once the device has seen the task's next request (or
  // after a short bounded wait), so an answer on its way never sees the
  // clock pass its 15 s.
  QZMESSAGE Drive(uint32_t id, size_t notes, int steps = 1, uint64_t stepMs = 1000, const char* device = "cam") {
    size_t seen = peer->RequestsOf(device).size();
    for (int i = 0; i < steps && log.Count(id) < (int)notes + 1; ++i) {
      kit::Eventually([&] { return log.Count(id) >= (int)notes + 1 || peer->RequestsOf(device).size() > seen; }, 200);
      if (log.Count(id) >= (int)notes + 1) break;
      seen = peer->RequestsOf(device).size();
      PlatClockAdvanceMs(stepMs);
    }
    EXPECT_TRUE(kit::Eventually([&] { return log.Count(id) >= (int)notes + 1; }, 20000)) << id;
    uint32_t marker = 0;
    EXPECT_EQ(ctx->PostTask(new ctxkit::ShapedTask(&marker, ctx.get(), {0, 0, -1, 0, 0, nullptr}), 0), 0);
    EXPECT_TRUE(log.WaitFor(marker, nullptr, 20000));
    EXPECT_EQ((int)notes + 1, log.Count(id)) << "messages of " << id;
    QZMESSAGE last;
    QZMessageClear(&last);
    for (const ctxkit::Delivered& d : log.All()) {
      if ((uint32_t)d.message.iID == id) last = d.message;
    }
    return last;
  }
  // The notes of id: every message of id but the last (the result).
  std::vector<std::pair<int32_t, int64_t>> NotesBeforeResult(uint32_t id) {
    std::vector<std::pair<int32_t, int64_t>> out;
    for (const ctxkit::Delivered& d : log.All()) {
      if ((uint32_t)d.message.iID == id) out.emplace_back(d.message.iParam0, d.message.llParam);
    }
    if (!out.empty()) out.pop_back();
    return out;
  }
  bool Received(const char* device, const std::string& body) {
    for (const kit::DeviceRequestSeen& r : peer->RequestsOf(device)) {
      if (r.body == body) return true;
    }
    return false;
  }
  std::string Reply(const char* module, const char* section, const char* name, const char* status) {
    return std::string("{\"error_code\": 0, \"") + module + "\": {\"" + section + "\": [{\"" + section + "_1\": {\"disk_name\": \"" +
           name + "\", \"rw_attr\": \"rw\", \"status\": \"" + status +
           "\", \"free_space\": \"1G\", \"total_space\": \"2G\", \"type\": \"local\"}}]}}";
  }
};

TEST_F(StorageFormatEndToEnd, ACardIsDoneOnceTheCameraTookTheFormat) {
  uint32_t id = 0;
  ASSERT_EQ(IPC_OK, ctx->DevReqFormatDisk(&id, &kCam, "mmc0"));
  QZMESSAGE m = Drive(id, 1);
  EXPECT_EQ(IPC_OK, m.iParam0);
  EXPECT_EQ("Successfully format SD card", TextOf(m));
  EXPECT_EQ("{\"method\":\"do\",\"sd_manage\":{\"format_sd\":{\"disk_name\":\"mmc0\"}}}", LastBody("cam"));
  std::vector<std::pair<int32_t, int64_t>> notes = NotesBeforeResult(id);
  ASSERT_EQ(1u, notes.size());
  EXPECT_EQ(IPCDevFormatDiskTask::kProgressDone, notes[0].first);
  EXPECT_EQ(100, notes[0].second);
  // The progress entry of the task is gone with it.
  TASKINFO info;
  memset(&info, 0, sizeof(info));
  EXPECT_EQ(IPC_OK, ctx->GetTaskInfo((int32_t)id, &info, 0));
  EXPECT_EQ(1, info.iState);
}

TEST_F(StorageFormatEndToEnd, ARecorderIsFollowedThroughItsDiskListWithAnEstimate) {
  // The first disk-list read finds the disk formatting, the next one normal.
  ASSERT_TRUE(peer->SetFaults(R"([{"device": "nvr", "kind": "reply", "match": "hd_info", "reply": )" +
                              Reply("harddisk_manage", "hd_info", "sda", "formatting") + "}]"));
  PlatClockSetManual(1);
  uint32_t id = 0;
  ASSERT_EQ(IPC_OK, ctx->DevReqFormatDisk(&id, &kNvr, "sda"));
  QZMESSAGE m = Drive(id, 2, 30, 1000, "nvr");
  EXPECT_EQ(IPC_OK, m.iParam0);
  EXPECT_TRUE(Received("nvr", "{\"method\":\"do\",\"harddisk_manage\":{\"format_hd\":\"sda\"}}"));
  std::vector<std::pair<int32_t, int64_t>> notes = NotesBeforeResult(id);
  ASSERT_EQ(2u, notes.size());
  EXPECT_EQ(IPCDevFormatDiskTask::kProgressFormatting, notes[0].first);
  EXPECT_GE(notes[0].second, 0);
  EXPECT_LE(notes[0].second, 100);
  EXPECT_EQ(IPCDevFormatDiskTask::kProgressDone, notes[1].first);
}

TEST_F(StorageFormatEndToEnd, TheFormatStatusGivesTheDevicesPercentThenTheDisksAreReRead) {
  // A recorder of subtype 3 tells the format's progress itself.
  Locked([](IPCDEVICE* d) {
    d->GetBasicInfo()->subType = 3;
    return 0;
  }, nvr);
  ASSERT_TRUE(peer->SetFaults(R"([{"device": "nvr", "kind": "reply", "match": "get_format_status", "reply": )"
                              R"({"error_code": 0, "harddisk_manage": {"result": "0", "percent": "40"}}}])"));
  PlatClockSetManual(1);
  uint32_t id = 0;
  ASSERT_EQ(IPC_OK, ctx->DevReqFormatDisk(&id, &kNvr, "sda"));
  QZMESSAGE m = Drive(id, 2, 30, 1000, "nvr");
  EXPECT_EQ(IPC_OK, m.iParam0);
  std::vector<std::pair<int32_t, int64_t>> notes = NotesBeforeResult(id);
  ASSERT_EQ(2u, notes.size());
  EXPECT_EQ(std::make_pair(IPCDevFormatDiskTask::kProgressFormatting, (int64_t)40), notes[0]);
  EXPECT_EQ(std::make_pair(IPCDevFormatDiskTask::kProgressDone, (int64_t)100), notes[1]);
  EXPECT_EQ("{\"method\":\"get\",\"harddisk_manage\":{\"table\":[\"hd_info\"]}}", LastBody("nvr"));
  EXPECT_EQ(2, Locked([](IPCDEVICE* d) { return d->GetStorageCount(); }, nvr));
}

TEST_F(StorageFormatEndToEnd, AFormatTheDeviceRefusesReportsFailure) {
  ASSERT_TRUE(peer->SetFaults(R"([{"device": "cam", "kind": "code", "code": -60501, "match": "format_sd"}])"));
  uint32_t id = 0;
  ASSERT_EQ(IPC_OK, ctx->DevReqFormatDisk(&id, &kCam, "mmc0"));
  QZMESSAGE m = Drive(id, 1);
  EXPECT_EQ(IPC_ERR_SERVER, m.iParam0);
  std::vector<std::pair<int32_t, int64_t>> notes = NotesBeforeResult(id);
  ASSERT_EQ(1u, notes.size());
  EXPECT_EQ(IPCDevFormatDiskTask::kProgressFailed, notes[0].first);
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->DevReqFormatDisk(&id, &kCam, std::string(32, 'm').c_str()));
  DeviceRef gone{0x50C7BF0009FF, IPC_LIST_LOCAL, -1};
  EXPECT_EQ(IPC_ERR_NO_DEVICE, ctx->DevReqFormatDisk(&id, &gone, "mmc0"));
}

TEST_F(StorageFormatEndToEnd, TheWaitPollsEveryFiveSecondsUntilTheDiskIsNoLongerFormatting) {
  ASSERT_TRUE(peer->SetFaults(R"([{"device": "cam", "kind": "reply", "match": "sd_info", "times": 2, "reply": )" +
                              Reply("sd_manage", "sd_info", "mmc0", "formatting") + "}]"));
  PlatClockSetManual(1);
  size_t before = peer->RequestsOf("cam").size();
  uint32_t id = 0;
  ASSERT_EQ(IPC_OK, ctx->DevReqWaitUntilFormatDiskFinish(&id, &kCam, "mmc0"));
  // Well past the executor's default 15 s: the wait's own lifetime holds.
  QZMESSAGE m = Drive(id, 0, 20, 5000);
  EXPECT_EQ(IPC_OK, m.iParam0);
  EXPECT_EQ("Successfully format SD card", TextOf(m));
  EXPECT_EQ(3u, peer->RequestsOf("cam").size() - before);
  EXPECT_EQ(1, Locked([](IPCDEVICE* d) { return d->GetStorageCount(); }, cam));
  EXPECT_EQ(2, Locked([](IPCDEVICE* d) { return d->GetStorage(0)->status; }, cam));
}

TEST_F(StorageFormatEndToEnd, TheWaitEndsAfterThreeHundredSecondsOrAFailedPoll) {
  ASSERT_TRUE(peer->SetFaults(R"([{"device": "cam", "kind": "reply", "match": "sd_info", "times": 0, "reply": )" +
                              Reply("sd_manage", "sd_info", "mmc0", "formatting") + "}]"));
  PlatClockSetManual(1);
  uint32_t id = 0;
  ASSERT_EQ(IPC_OK, ctx->DevReqWaitUntilFormatDiskFinish(&id, &kCam, "mmc0"));
  QZMESSAGE m = Drive(id, 1, 80, 5000);
  EXPECT_EQ(IPCAppDevWaitUntilFormatDiskFinishTask::kWaitTimedOut, m.iParam0);
  std::vector<std::pair<int32_t, int64_t>> notes = NotesBeforeResult(id);
  ASSERT_EQ(1u, notes.size());
  EXPECT_EQ(IPCAppDevWaitUntilFormatDiskFinishTask::kWaitTimedOut, notes[0].first);

  ASSERT_TRUE(peer->SetFaults(R"([{"device": "cam", "kind": "code", "code": -40106, "match": "sd_info"}])"));
  ASSERT_EQ(IPC_OK, ctx->DevReqWaitUntilFormatDiskFinish(&id, &kCam, "mmc0"));
  m = Drive(id, 1, 10, 5000);
  EXPECT_EQ(IPC_ERR_SERVER, m.iParam0);
  notes = NotesBeforeResult(id);
  ASSERT_EQ(1u, notes.size());
  EXPECT_EQ(std::make_pair(IPCAppDevWaitUntilFormatDiskFinishTask::kPollFailed, (int64_t)-40106), notes[0]);
}

}  // namespace storage_format_test
