// orvex-test-label: tsan
// The engine context's download centre over a real dev.db, and its
// forwards of the device-type and onboarding-code rules.
#include <gtest/gtest.h>
#include "engine/context/ipc_app_context.h"

#include <string>

#include "engine/context/download_center_context.h"
#include "engine/context/ipc_utils_device.h"
#include "engine/device/ipc_sqlite.h"
#include "tests/kit/temp_dir.h"

namespace {

// Checks which data belongs to the centre object and which to the database, by making the centre,
// freeing it and making it again over the same open database.
TEST(ContextDownloadCentre, LivesFromSetupToCleanup) {
  kit::TempDir dir("orvex-ctxdl-");
  IPCSqlite sql;
  ASSERT_EQ(sql.Open((dir.Path() + "/dev.db").c_str()), 0);
  IPCAPPCONTEXT context;
  EXPECT_EQ(context.GetDownloadCenterContext(), nullptr);
  // A null database is refused and leaves no half-made centre behind.
  EXPECT_EQ(context.SetupDownloadCenterContext(nullptr), -1);
  EXPECT_EQ(context.GetDownloadCenterContext(), nullptr);

  ASSERT_EQ(context.SetupDownloadCenterContext(&sql), 0);
  DownloadCenterContext* center = context.GetDownloadCenterContext();
  ASSERT_NE(center, nullptr);
  // The centre keeps the caller's pointer, not a database of its own, so the database must stay
  // open and alive until the centre is cleaned up.
  EXPECT_EQ(center->GetDatabase(), &sql);
  DownloadTaskRecord file;
  file.account = "ann";
  file.fileName = "a.mp4";
  ASSERT_EQ(center->AddDownloadedFile(&file), 0);
  // Task states are held in the centre alone. Task 9 reads 4 until the cleanup and 0 in the next
  // centre, whereas the file record added above is still counted.
  center->SetTaskState(9, 4);
  // Made once: a second set-up keeps the context and its states.
  ASSERT_EQ(context.SetupDownloadCenterContext(&sql), 0);
  EXPECT_EQ(context.GetDownloadCenterContext(), center);
  EXPECT_EQ(center->GetTaskState(9), 4);

  EXPECT_EQ(context.CleanupDownloadCenterContext(), 0);
  EXPECT_EQ(context.GetDownloadCenterContext(), nullptr);
  EXPECT_EQ(context.CleanupDownloadCenterContext(), 0);

  // A new one starts without states; the records stay in dev.db.
  ASSERT_EQ(context.SetupDownloadCenterContext(&sql), 0);
  center = context.GetDownloadCenterContext();
  ASSERT_NE(center, nullptr);
  EXPECT_EQ(center->GetTaskState(9), 0);
  int32_t count = 0;
  ASSERT_EQ(center->CountDownloadedFiles(&count, "ann"), 0);
  EXPECT_EQ(count, 1);
  // Comes before the close, since the centre still points to the database.
  EXPECT_EQ(context.CleanupDownloadCenterContext(), 0);
  EXPECT_EQ(sql.Close(), 0);
}

TEST(ContextForwards, DeviceTypesAndOnboardingCodes) {
  IPCAPPCONTEXT context;
  EXPECT_EQ(context.DeviceTypeToKind("rorir.nvr"), 1);
  // A text that is no known device type gives -1, not a default kind.
  EXPECT_EQ(context.DeviceTypeToKind("IPCAMERA"), -1);
  char code[IPC_ONBOARD_CODE_BYTES];
  // Goes full circle: the id becomes a code, the code passes its own check, and decoding it gives
  // the same 16 characters back.
  ASSERT_EQ(context.MakeOnboardCode(code, "ABCDEF0123456789"), 0);
  EXPECT_EQ(IPCUtils::CheckOnboardCode(code), 0);
  char id[IPC_ONBOARD_ID_BYTES];
  ASSERT_EQ(context.OnboardCodeToId(id, code), 0);
  EXPECT_STREQ(id, "ABCDEF0123456789");
  EXPECT_EQ(context.OnboardCodeToId(id, "QZ1short"), -1);
}

}  // namespace
