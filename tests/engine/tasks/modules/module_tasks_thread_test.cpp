// orvex-test-label: tsan
// The module executor tasks on a started engine: the download executor
// task stepping its downloader on the executor thread (a real download
// from a loopback HTTP server with its progress and end notifications on
// appout, a cancel that ends a transfer under way, the engine's provider
// that makes no download), and the virtual recorder's notification queue.
#include <gtest/gtest.h>
#include "engine/context/ipc_app_context.h"

#include <stdio.h>
#include <string.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/context/ipc_device_id.h"
#include "engine/context/ipc_result.h"
#include "engine/context/ipc_worker_threads.h"
#include "engine/device/ipc_device.h"
#include "engine/tasks/modules/ipc_download_executor_task.h"
#include "engine/tasks/modules/ipc_virtual_nvr_task.h"
#include "tests/engine/tasks/engine_test_kit.h"
#include "tests/kit/eventually.h"
#include "tests/kit/http_download_task.h"
#include "tests/kit/peers/http_responder.h"
#include "tests/kit/read_file.h"
#include "vms-libs/qzdownloader/qz_downloader.h"

namespace moduletasks {

namespace fs = std::filesystem;

class DownloadExecutorTask : public taskkit::StartedEngine {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(taskkit::StartedEngine::SetUp());
    for (size_t i = 0; i < big.size(); i++) big[i] = static_cast<char>((i * 131 + 7) & 0xFF);
    kit::HttpReply split;
    split.body = big;
    split.splitAt = {1000, 60000, 150000};
    http.On("/big.bin", [split](const kit::HttpRequestSeen&) { return split; });
    kit::HttpReply slow;
    slow.body = std::string(100000, 's');
    slow.trickleMs = 1;
    http.On("/slow.bin", [slow](const kit::HttpRequestSeen&) { return slow; });
    port = http.StartPlain();
    ASSERT_GT(port, 0);
    folder = tmp.Path() + "/downloads";
    fs::create_directories(folder);
  }
  void TearDown() override {
    taskkit::StartedEngine::TearDown();
    http.Stop();
  }
  // A set-up, started task on the executor, downloading over HTTP.
  IPCAPPDownloadExecutorTask* AddHttpTask(uint32_t* id) {
    IPCAPPDownloadExecutorTask* task = new IPCAPPDownloadExecutorTask(id, ctx.get(), nullptr, -1);
    EXPECT_EQ(task->SetupWithProvider(folder.c_str(), 2, 16, new kit::HttpProvider(ctx->GetAppOutQueue(0), port)),
              0);
    EXPECT_EQ(task->Start(), 0);
    EXPECT_EQ(ctx->GetExecutorThread()->AddTask(task, 1, 1), 0);
    return task;
  }
  int32_t Submit(IPCAPPDownloadExecutorTask* task, int32_t downloadId, const std::string& name) {
    QZDOWNLOADTASKINFO* info = new QZDOWNLOADTASKINFO[1];
    info[0].taskId = downloadId;
    snprintf(info[0].name, sizeof(info[0].name), "%s", name.c_str());
    snprintf(info[0].targetPath, sizeof(info[0].targetPath), "%s/%s", folder.c_str(), name.c_str());
    int32_t rc = task->GetDownloader()->SubmitTasks(info, 1);
    if (rc != 0) delete[] info;
    return rc;
  }
  // The notifications of a download, in the order appout delivered them.
  std::vector<QZMESSAGE> NotesOf(int32_t downloadId) {
    std::vector<QZMESSAGE> out;
    for (const auto& d : log.All()) {
      if (d.message.iID == downloadId) out.push_back(d.message);
    }
    return out;
  }
  bool Gone(uint32_t id) {
    IPCEXECUTORTHREAD* executor = ctx->GetExecutorThread();
    if (executor->LockTasks() != 0) return false;
    bool gone = executor->FindTask(id) == nullptr;
    executor->UnlockTasks();
    return gone;
  }

  std::string big = std::string(200000, '\0');
  kit::HttpResponder http;
  int port = 0;
  std::string folder;
};

TEST_F(DownloadExecutorTask, DownloadsFromALoopbackServerWithProgressAndEndOnAppout) {
  uint32_t id = 0;
  IPCAPPDownloadExecutorTask* task = AddHttpTask(&id);
  ASSERT_EQ(Submit(task, 7001, "big.bin"), 0);
  ASSERT_TRUE(kit::Eventually(
      [&] {
        for (const QZMESSAGE& m : NotesOf(7001)) {
          if (m.iParam0 == QZ_DOWNLOAD_STATUS_FINISHED || m.iParam0 == QZ_DOWNLOAD_STATUS_FAILED) return true;
        }
        return false;
      },
      20000));
  std::vector<QZMESSAGE> notes = NotesOf(7001);
  ASSERT_FALSE(notes.empty());
  EXPECT_EQ(notes.back().iParam0, QZ_DOWNLOAD_STATUS_FINISHED);
  EXPECT_EQ(std::string(notes.back().acText, notes.back().iLength), folder + "/big.bin");
  // Progress comes as status 2 notes whose percentage never falls and
  // reaches 100 before the end.
  int32_t last = -1;
  bool full = false;
  for (const QZMESSAGE& m : notes) {
    if (m.iParam0 != QZ_DOWNLOAD_STATUS_DOWNLOADING) continue;
    EXPECT_GE(m.iParam1, last);
    last = m.iParam1;
    full = full || m.iParam1 == 100;
  }
  EXPECT_TRUE(full);
  EXPECT_TRUE(kit::ReadFile(folder + "/big.bin") == big);
  // The executor task itself posts nothing while it runs.
  EXPECT_EQ(log.Count(id), 0);
  EXPECT_EQ(ctx->CancelExecutorTask(id), 0);
  EXPECT_TRUE(kit::Eventually([&] { return Gone(id); }, 10000));
  EXPECT_EQ(log.Count(id), 0);
}

TEST_F(DownloadExecutorTask, ACancelEndsTheTaskAndTheTransferUnderWay) {
  uint32_t id = 0;
  IPCAPPDownloadExecutorTask* task = AddHttpTask(&id);
  ASSERT_EQ(Submit(task, 7002, "slow.bin"), 0);
  ASSERT_TRUE(kit::Eventually([&] { return http.BytesTrickled() > 2000; }, 20000));
  ASSERT_EQ(ctx->CancelExecutorTask(id), 0);
  ASSERT_TRUE(kit::Eventually([&] { return Gone(id); }, 10000));
  // Freed with its downloader: the transfer stopped short, the file never
  // reached its name, and no download ended as finished.
  EXPECT_LT(http.BytesTrickled(), 100000u);
  EXPECT_FALSE(fs::exists(folder + "/slow.bin"));
  for (const QZMESSAGE& m : NotesOf(7002)) EXPECT_NE(m.iParam0, QZ_DOWNLOAD_STATUS_FINISHED);
  EXPECT_EQ(log.Count(id), 0);
}

TEST_F(DownloadExecutorTask, SetupTakesAFolderUpToItsSizeAndTheEnginesProviderMakesNoDownload) {
  uint32_t id = 0;
  IPCAPPDownloadExecutorTask* task = new IPCAPPDownloadExecutorTask(&id, ctx.get(), nullptr, -1);
  EXPECT_EQ(task->Start(), IPC_ERR);  // no downloader yet
  const std::string over(IPC_DOWNLOAD_FOLDER_CHARS + 1, 'f');
  const std::string at(IPC_DOWNLOAD_FOLDER_CHARS, 'f');
  EXPECT_EQ(task->Setup(over.c_str(), 2, 16), IPC_ERR);
  EXPECT_EQ(task->GetDownloader(), nullptr);
  EXPECT_EQ(task->Setup(nullptr, 2, 16), IPC_ERR);
  ASSERT_EQ(task->Setup(at.c_str(), 2, 16), 0);
  EXPECT_STREQ(task->GetFolder(), at.c_str());
  QZDOWNLOADER* first = task->GetDownloader();
  ASSERT_NE(first, nullptr);
  // A second set-up keeps the downloader and takes the new folder.
  ASSERT_EQ(task->Setup(folder.c_str(), 2, 16), 0);
  EXPECT_EQ(task->GetDownloader(), first);
  EXPECT_STREQ(task->GetFolder(), folder.c_str());
  ASSERT_EQ(task->Start(), 0);
  ASSERT_EQ(ctx->GetExecutorThread()->AddTask(task, 1, 1), 0);
  ASSERT_EQ(Submit(task, 7003, "big.bin"), 0);
  // The submission is carried out on the executor's pass (its command
  // leaves the downloader's input queue) but the engine's provider makes
  // no download of it.
  ASSERT_TRUE(kit::Eventually([&] { return RecordQueueIsEmpty(1, &task->GetDownloader()->inputQueue) == 1; }, 10000));
  EXPECT_EQ(task->GetDownloader()->GetTaskCount(), 0);
  EXPECT_TRUE(http.Requests().empty());
  EXPECT_TRUE(NotesOf(7003).empty());
  // Stopped, the task ends at its next pass.
  EXPECT_EQ(task->Stop(), 0);
  EXPECT_TRUE(kit::Eventually([&] { return Gone(id); }, 10000));
  EXPECT_EQ(log.Count(id), 0);
}

// ---- the virtual recorder's notification queue ----

class VirtualNvrTask : public taskkit::StartedEngine {};

TEST_F(VirtualNvrTask, WorksOffItsQueueOneRecordAPassAndDropsTheTimeUpdatesAnswer) {
  // A LAN device whose address answers nothing: its time update fails, and
  // that one result must not stay in internal-appout.
  const IPCDeviceId key{0x0A0B0C0D0E01LL, 1, -1};
  IPCDEVICE* device = taskkit::ListServedDevice(ctx.get(), taskkit::ClosedLoopbackPort(), key, 0, "pw-test-1");
  uint32_t id = 0;
  VIRTUALNVRTASK* task = new VIRTUALNVRTASK(&id, ctx.get());
  ASSERT_NE(task->GetQueue(), nullptr);
  // Kinds that are not its own are taken and dropped; an unlisted device's
  // status reads as not found.
  ASSERT_EQ(task->Put(22, key.llDeviceId), 0);
  ASSERT_EQ(task->Put(IPC_VNVR_COMM_STATUS, 0x77), 0);
  ASSERT_EQ(task->Put(IPC_VNVR_UPDATE_TIME, key.llDeviceId), 0);
  ASSERT_EQ(task->Put(IPC_VNVR_UPDATE_TIME, 0x77), 0);  // not listed: nothing posted
  ASSERT_EQ(ctx->GetExecutorThread()->AddTask(task, 1, 1), 0);
  ASSERT_TRUE(kit::Eventually([&] { return task->GetRecordsTaken() == 4; }, 10000));
  EXPECT_EQ(task->GetLastCommStatus(), IPC_ERR_NO_DEVICE);
  EXPECT_EQ(task->GetUpdatesPosted(), 1);
  ASSERT_TRUE(kit::Eventually([&] { return task->GetUpdatesDropped() == 1; }, 30000));
  EXPECT_EQ(RecordQueueCount(ctx->GetAppOutQueue(1)), 0);
  // It posts no result, not even when cancelled.
  ASSERT_EQ(ctx->CancelExecutorTask(id), 0);
  ASSERT_TRUE(kit::Eventually(
      [&] {
        IPCEXECUTORTHREAD* executor = ctx->GetExecutorThread();
        if (executor->LockTasks() != 0) return false;
        bool gone = executor->FindTask(id) == nullptr;
        executor->UnlockTasks();
        return gone;
      },
      10000));
  EXPECT_EQ(log.Count(id), 0);
  IPCDEVICE::Release(device);
}

TEST_F(VirtualNvrTask, AFullQueueRefusesNewRecords) {
  uint32_t id = 0;
  VIRTUALNVRTASK task(&id, ctx.get());
  for (int i = 0; i < IPC_VIRTUAL_NVR_QUEUE_RECORDS; ++i) ASSERT_EQ(task.Put(22, i), 0) << i;
  EXPECT_EQ(task.Put(22, 99), IPC_ERR);
  // The records kept are the first ones, in order.
  union {
    IPCVirtualNvrRecord record;
    char bytes[sizeof(RecordQueueHeader) + IPC_VIRTUAL_NVR_RECORD_BYTES];
  } first;
  ASSERT_EQ(RecordQueueReceiveFirst(&first, 0, task.GetQueue()), 0);
  EXPECT_EQ(first.record.header.iID, 22);
  EXPECT_EQ(first.record.llDeviceId, 0);
}

}  // namespace moduletasks
