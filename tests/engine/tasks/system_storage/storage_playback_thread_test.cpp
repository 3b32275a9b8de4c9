// orvex-test-label: tsan
// The record-plan advance and playback handler tasks end to end through
// the started app context against the stand-in camera: the advance set
// (the stand-in's document changed, the record updated) and read back, a
// refused value failing with nothing sent, the playback speeds read into
// the record; a device error, an expired session (one re-login), no answer
// (the engine's clock) and a device that left its list, each with its one
// result and text.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/context/ipc_result.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/system_storage/qzwcommhlipc_storage_records.h"
#include "platform/plat_clock.h"
#include "tests/engine/tasks/system_storage/storage_e2e_kit.h"
#include "tests/kit/eventually.h"

namespace storage_playback_test {

using storagekit::kCam;

// Drives the plan-advance, playback-speed, condensed-interval and storage-assistant requests
// through the engine and checks three things: the task's result, the JSON the camera received and
// the values kept in the device record. Record values are read under the list lock. The camera's
// request history is compared as before and after figures, because it also holds the login and
// earlier requests. The failure test runs its cases in a fixed order, since each one changes the
// faults, the clock or the device list for those after it.
class StoragePlaybackEndToEnd : public storagekit::StorageEngine {
 protected:
  // Gives the pair as pre-record first, delay second; each half is read under its own lock, so
  // call it only once the task has ended.
  std::pair<int32_t, int32_t> Advance() {
    int32_t pre = Locked([](IPCDEVICE* d) { return d->GetSettings()->planAdvance[0]; }, cam);
    int32_t delay = Locked([](IPCDEVICE* d) { return d->GetSettings()->planAdvance[1]; }, cam);
    return {pre, delay};
  }
  // Counts requests, not occurrences: a body that holds the text twice, as the plan_advance set
  // does, adds one.
  int Count(const char* part) {
    int n = 0;
    for (const kit::DeviceRequestSeen& r : peer->RequestsOf("cam")) n += taskkit::Has(r.body, part) ? 1 : 0;
    return n;
  }
};

TEST_F(StoragePlaybackEndToEnd, TheAdvanceIsSetReadBackAndARefusedValueSendsNothing) {
  QZMESSAGE m = Run([&](uint32_t* id) { return ctx->DevReqSetPlanAdvance(id, &kCam, 10, 120); });
  EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  EXPECT_EQ("Set storage schedule successfully.", TextOf(m));
  EXPECT_EQ("{\"method\":\"set\",\"plan_advance\":{\"plan_advance\":{\"pre_record\":\"10\",\"delay_record\":\"120\"}}}",
            LastBody("cam"));
  EXPECT_EQ(std::make_pair(10, 120), Advance());

  // Zeroes only the engine's record, not the camera's document, so the 10 and 120 expected below
  // can only come from the read.
  Locked([](IPCDEVICE* d) {
    d->SetPlanAdvance(0, 0);
    return 0;
  }, cam);
  m = Run([&](uint32_t* id) { return ctx->DevReqGetPlanAdvance(id, &kCam); });
  EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  EXPECT_EQ("Get storage schedule successfully.", TextOf(m));
  EXPECT_EQ(std::make_pair(10, 120), Advance());  // the stand-in kept the set

  const int sets = Count("\"set\"");
  // The value 31 is refused inside the task: the call still returns IPC_OK and a failing result
  // follows. The null arguments further down are refused by the call itself.
  m = Run([&](uint32_t* id) { return ctx->DevReqSetPlanAdvance(id, &kCam, 31, 120); });
  EXPECT_NE(IPC_OK, m.iParam0);
  EXPECT_EQ("Failed to set storage schedule.", TextOf(m));
  EXPECT_EQ(sets, Count("\"set\""));
  EXPECT_EQ(std::make_pair(10, 120), Advance());
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->DevReqSetPlanAdvance(nullptr, nullptr, 10, 10));
}

TEST_F(StoragePlaybackEndToEnd, ThePlaybackSpeedsAndTheCondensedIntervalsGoIntoTheRecord) {
  QZMESSAGE m = Run([&](uint32_t* id) { return ctx->DevReqGetPlaybackScaleCapability(id, &kCam); });
  EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  EXPECT_EQ("Success", TextOf(m));
  // Four entries are kept, the pair "1/2" and the three whole speeds; entry 0 gives numerator 1
  // and denominator 2.
  EXPECT_EQ(4, Locked([](IPCDEVICE* d) { return d->GetSettings()->scaleCount; }, cam));
  // "1/2" is a pair; the whole speeds "1", "2", "4" are no pairs (0/0).
  EXPECT_EQ(1, Locked([](IPCDEVICE* d) { return d->GetScaleCapability()[0].numerator; }, cam));
  EXPECT_EQ(2, Locked([](IPCDEVICE* d) { return d->GetScaleCapability()[0].denominator; }, cam));

  m = Run([&](uint32_t* id) { return ctx->DevReqGetCondenseVideoInterval(id, &kCam); });
  EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  EXPECT_EQ("{\"method\":\"get\",\"download_capability\":{\"name\":[\"condense_video\"]}}", LastBody("cam"));
  // The stand-in offers seven: the record keeps the first six.
  CondenseVideoIntervals kept;
  // The getter fills a struct, so the copy is made under the lock and compared after it is
  // released.
  Locked([&](IPCDEVICE* d) {
    d->GetCondenseVideoInterval(&kept);
    return 0;
  }, cam);
  EXPECT_EQ(std::vector<int32_t>({1, 2, 4, 8, 16, 32}), std::vector<int32_t>(kept.intervals, kept.intervals + 6));
}

TEST_F(StoragePlaybackEndToEnd, TheStorageAssistantAsksForTheCardAndTheStreamsInOneRequest) {
  const size_t before = peer->RequestsOf("cam").size();
  QZMESSAGE m = Run([&](uint32_t* id) { return ctx->DevReqLoadStorageAssistantInfo(id, &kCam); });
  EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  EXPECT_EQ("Get storage assistant information successfully.", TextOf(m));
  std::vector<kit::DeviceRequestSeen> seen = peer->RequestsOf("cam");
  // Guards the index below: with n requests seen before the call, seen[n] is the first one the
  // task sent.
  ASSERT_LT(before, seen.size());
  const std::string& load = seen[before].body;
  EXPECT_TRUE(taskkit::Has(load, "sd_manage") && taskkit::Has(load, "main") && taskkit::Has(load, "minor")) << load;
}

TEST_F(StoragePlaybackEndToEnd, EachFailureEndsTheTaskWithItsOwnResult) {
  ASSERT_TRUE(peer->SetFaults(R"([{"device": "cam", "kind": "code", "code": -40106, "match": "plan_advance"}])"));
  QZMESSAGE m = Run([&](uint32_t* id) { return ctx->DevReqGetPlanAdvance(id, &kCam); });
  EXPECT_EQ(IPC_ERR_SERVER, m.iParam0);

  ASSERT_TRUE(peer->SetFaults(R"([{"device": "cam", "kind": "session_expired", "match": "scale_capability"}])"));
  // Both counts are taken before the run. The read goes out twice, once answered as expired and
  // once after the new login, hence reads + 2. A login can take more than one request, so for it
  // only an increase is checked.
  const int logins = Count("\"login\"");
  const int reads = Count("scale_capability");
  m = Run([&](uint32_t* id) { return ctx->DevReqGetPlaybackScaleCapability(id, &kCam); });
  EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  EXPECT_LT(logins, Count("\"login\""));
  EXPECT_EQ(reads + 2, Count("scale_capability"));

  ASSERT_TRUE(peer->SetFaults(R"([{"device": "cam", "kind": "no_answer", "match": "plan_advance", "times": 0}])"));
  // The clock is made manual before the request, so the task's timeout runs on it from the start.
  PlatClockSetManual(1);
  uint32_t id = 0;
  const int asked = Count("plan_advance");
  ASSERT_EQ(IPC_OK, ctx->DevReqGetPlanAdvance(&id, &kCam));
  // Time must not move until the camera has the request; otherwise the timeout could strike before
  // anything was sent.
  EXPECT_TRUE(kit::Eventually([&] { return Count("plan_advance") > asked; }, 10000));
  QZMESSAGE t;
  QZMessageClear(&t);
  // Each turn waits up to 50 ms of real time for the result, then moves the engine's clock by one
  // second, for at most 40 seconds. The loop stops as soon as the result is in t.
  for (int i = 0; i < 40 && !log.WaitFor(id, &t, 50); ++i) PlatClockAdvanceMs(1000);
  EXPECT_EQ(IPC_ERR_TIMEOUT, OneResult(id).iParam0);
  EXPECT_EQ("Timeout: get storage schedule.", TextOf(t));
  PlatClockSetManual(0);

  // Comes last because the camera can no longer be found afterwards. The call itself still returns
  // IPC_OK, and the missing device shows up in the task's result.
  Unlist(cam);
  m = Run([&](uint32_t* id) { return ctx->DevReqSetPlanAdvance(id, &kCam, 10, 10); });
  EXPECT_EQ(IPC_ERR_NO_DEVICE, m.iParam0);
}

}  // namespace storage_playback_test
