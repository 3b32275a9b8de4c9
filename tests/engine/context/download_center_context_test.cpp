// The download-centre context over a real dev.db, and its task states.
#include <gtest/gtest.h>

#include "engine/context/download_center_context.h"

#include <string>
#include <vector>

#include "engine/device/ipc_sqlite.h"
#include "tests/kit/temp_dir.h"

namespace {

// Runs DownloadCenterContext against a real database file, and once more without one. The fixture
// opens dev.db in a temporary folder and hands the context a pointer to it, so rows written
// through the Add calls are read back through the Load and Count calls of the same connection.
// Tasks and downloaded files are stored rows, while task states work on a context that has no
// database. The pointer must be set before any stored operation, since each one tested without it
// returns -1.
class DownloadCenter : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(sql.Open((dir.Path() + "/dev.db").c_str()), 0);
    center.SetDatabase(&sql);
  }
  void TearDown() override { EXPECT_EQ(sql.Close(), 0); }
  // Members are destroyed in reverse order, so the folder declared first outlives both the
  // database object and the context that points to it.
  kit::TempDir dir{"orvex-dlc-"};
  IPCSqlite sql;
  DownloadCenterContext center;
};

TEST_F(DownloadCenter, TasksRoundTripThroughTheDatabase) {
  EvidenceDownloadTaskInfo evidence;
  evidence.account = "ann@example.org";
  evidence.fileName = "clip.mp4";
  evidence.vmsId = "vms-1";
  evidence.evidenceId = 77;
  ASSERT_EQ(center.AddEvidenceDownloadTask(&evidence), 0);
  VideoDownloadTaskInfo video;
  video.account = "ann@example.org";
  video.fileName = "video.mp4";
  video.deviceId = 0x0011AABBCCDDLL;
  video.channel = 3;
  ASSERT_EQ(center.AddVideoDownloadTask(&video), 0);
  // Adding a task writes the new row's id back into the caller's record; the later loads and the
  // delete depend on it.
  ASSERT_GT(evidence.id, 0);
  // Evidence and video tasks draw on one rising id sequence, which is why DeleteDownloadTask needs
  // only an id and no kind.
  ASSERT_GT(video.id, evidence.id);

  std::vector<IPCDownloadTaskInfo> tasks;
  ASSERT_EQ(center.LoadDownloadTasks(&tasks, "ann@example.org"), 0);
  EXPECT_EQ(tasks.size(), 2u);
  EvidenceDownloadTaskInfo evidenceBack;
  ASSERT_EQ(center.LoadEvidenceDownloadTask(evidence.id, &evidenceBack), 0);
  EXPECT_EQ(evidenceBack.vmsId, "vms-1");
  EXPECT_EQ(evidenceBack.evidenceId, 77);
  VideoDownloadTaskInfo videoBack;
  ASSERT_EQ(center.LoadVideoDownloadTask(video.id, &videoBack), 0);
  EXPECT_EQ(videoBack.deviceId, 0x0011AABBCCDDLL);
  EXPECT_EQ(videoBack.channel, 3);

  ASSERT_EQ(center.DeleteDownloadTask(evidence.id), 0);
  EXPECT_EQ(center.LoadEvidenceDownloadTask(evidence.id, &evidenceBack), -1);
  // Emptied so that the size checked below counts this load's rows alone, whether or not a load
  // appends to what the vector holds.
  tasks.clear();
  ASSERT_EQ(center.LoadDownloadTasks(&tasks, "ann@example.org"), 0);
  ASSERT_EQ(tasks.size(), 1u);
  EXPECT_EQ(tasks[0].id, video.id);
}

TEST_F(DownloadCenter, DownloadedFilesByAccount) {
  for (int i = 0; i < 3; ++i) {
    DownloadTaskRecord file;
    // Gives ann f0 and f1 with times 1000 and 1001, and bob f2 with 1002, so a count or delete
    // that ignored the account would show.
    file.account = i < 2 ? "ann" : "bob";
    file.fileName = "f" + std::to_string(i);
    file.downloadTime = 1000 + i;
    ASSERT_EQ(center.AddDownloadedFile(&file), 0);
  }
  // Starts at a value no count can have, so a call that returned 0 without writing the result
  // would be noticed.
  int32_t count = -1;
  ASSERT_EQ(center.CountDownloadedFiles(&count, "ann"), 0);
  EXPECT_EQ(count, 2);
  std::vector<DownloadTaskRecord> files;
  ASSERT_EQ(center.LoadDownloadedFiles(&files, "ann", 1, 10, 1), 0);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].fileName, "f1");  // newest first
  ASSERT_EQ(center.DeleteDownloadedFile(files[0].id), 0);
  ASSERT_EQ(center.CountDownloadedFiles(&count, "ann"), 0);
  EXPECT_EQ(count, 1);
  // Removes ann's remaining row; bob's count of 1 at the end shows that the delete stays within
  // its account.
  ASSERT_EQ(center.DeleteDownloadedFilesOfAccount("ann"), 0);
  ASSERT_EQ(center.CountDownloadedFiles(&count, "ann"), 0);
  EXPECT_EQ(count, 0);
  ASSERT_EQ(center.CountDownloadedFiles(&count, "bob"), 0);
  EXPECT_EQ(count, 1);
}

TEST(DownloadCenterAlone, WithoutADatabaseEveryOperationFails) {
  // Built outside the fixture, so SetDatabase is not called and the pointer stays null.
  DownloadCenterContext center;
  EXPECT_EQ(center.GetDatabase(), nullptr);
  DownloadTaskRecord file;
  EvidenceDownloadTaskInfo evidence;
  VideoDownloadTaskInfo video;
  std::vector<IPCDownloadTaskInfo> tasks;
  std::vector<DownloadTaskRecord> files;
  int32_t count = 0;
  EXPECT_EQ(center.AddDownloadedFile(&file), -1);
  EXPECT_EQ(center.AddEvidenceDownloadTask(&evidence), -1);
  EXPECT_EQ(center.AddVideoDownloadTask(&video), -1);
  EXPECT_EQ(center.DeleteDownloadedFile(1), -1);
  EXPECT_EQ(center.DeleteDownloadedFilesOfAccount("ann"), -1);
  EXPECT_EQ(center.DeleteDownloadTask(1), -1);
  EXPECT_EQ(center.LoadEvidenceDownloadTask(1, &evidence), -1);
  EXPECT_EQ(center.LoadVideoDownloadTask(1, &video), -1);
  EXPECT_EQ(center.LoadDownloadTasks(&tasks, "ann"), -1);
  EXPECT_EQ(center.LoadDownloadedFiles(&files, "ann", 1, 10, 0), -1);
  EXPECT_EQ(center.CountDownloadedFiles(&count, "ann"), -1);
}

TEST(DownloadCenterAlone, TaskStates) {
  DownloadCenterContext center;
  EXPECT_EQ(center.GetTaskState(7), 0);  // a new key is stored with 0
  center.SetTaskState(7, 3);
  EXPECT_EQ(center.GetTaskState(7), 3);
  center.SetTaskState(7, -2);  // replaced
  EXPECT_EQ(center.GetTaskState(7), -2);
  // The largest 32-bit key must be an ordinary one, kept apart from 7 and 8 and not taken as a
  // marker such as -1.
  center.SetTaskState(0xFFFFFFFFu, 5);
  EXPECT_EQ(center.GetTaskState(0xFFFFFFFFu), 5);
  EXPECT_EQ(center.GetTaskState(8), 0);
  EXPECT_EQ(center.GetTaskState(7), -2);
}

}  // namespace
