// orvex-test-label: tsan
// The downloader on its own working thread, downloading over HTTP from a
// loopback server with a task class built on the engine's HTTP client.
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/kit/eventually.h"
#include "tests/kit/http_download_task.h"
#include "tests/kit/peers/http_responder.h"
#include "platform/plat_clock.h"
#include "tests/kit/read_file.h"
#include "tests/kit/temp_dir.h"
#include "vms-libs/qzdownloader/qz_downloader.h"
#include "vms-libs/runtime/http_client.h"
#include "vms-libs/util/util_thread.h"

namespace fs = std::filesystem;

namespace {

using kit::HttpDownloadTask;
using kit::HttpProvider;
using kit::ReadFile;

struct Seen {
  RecordQueueHeader h;
  std::string text;
};

class DownloaderThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, RecordQueueInit(1, 0, 1024, 512, &notes));
    for (size_t i = 0; i < big.size(); i++) big[i] = static_cast<char>((i * 131 + 7) & 0xFF);
    kit::HttpReply pieces;
    pieces.body = big;
    pieces.splitAt = {1000, 60000, 150000};
    http.On("/big.bin", [pieces](const kit::HttpRequestSeen&) { return pieces; });
    http.Static("/small.txt", "small file");
    port = http.StartPlain();
    ASSERT_GT(port, 0);
    downloader.reset(new QZDOWNLOADER());
    ASSERT_EQ(0, downloader->Setup(2, 16, new HttpProvider(&notes, port), &notes));
  }
  void TearDown() override {
    downloader.reset();
    http.Stop();
    RecordQueueDestroy(&notes);
  }

  int32_t Submit(const std::vector<std::pair<int32_t, std::string>>& tasks) {
    QZDOWNLOADTASKINFO* infos = new QZDOWNLOADTASKINFO[tasks.size()];
    for (size_t i = 0; i < tasks.size(); i++) {
      infos[i].taskId = tasks[i].first;
      snprintf(infos[i].name, sizeof(infos[i].name), "%s", tasks[i].second.c_str());
      std::string target = dir + "/" + tasks[i].second;
      snprintf(infos[i].targetPath, sizeof(infos[i].targetPath), "%s", target.c_str());
    }
    int32_t rc = downloader->SubmitTasks(infos, static_cast<int32_t>(tasks.size()));
    if (rc != 0) delete[] infos;
    return rc;
  }

  // Collects notifications until every id in ends has reached status 5 or
  // 6, reading the task infos from this thread meanwhile. False on time-out.
  // Drains the notes until every id in ends has finished or failed; each
  // look also reads the task list from this thread, beside the stepping one.
  bool WaitForEnds(const std::vector<int32_t>& ends) {
    struct {
      RecordQueueHeader h;
      char text[512];
    } rec;
    QZDOWNLOADTASKINFO infos[16];
    return kit::Eventually(
        [&] {
          while (RecordQueueTake(&rec, &notes) == 0) {
            seen.push_back({rec.h, std::string(rec.text, rec.h.iLength)});
            if (rec.h.iParam0 == QZ_DOWNLOAD_STATUS_FINISHED || rec.h.iParam0 == QZ_DOWNLOAD_STATUS_FAILED) {
              ended[rec.h.iID] = rec.h.iParam0;
            }
          }
          size_t done = 0;
          for (int32_t id : ends) done += ended.count(id);
          if (done == ends.size()) return true;
          int32_t count = 0;
          downloader->GetTaskInfos(0, infos, &count);
          return false;
        },
        8000);
  }

  kit::TempDir tmp_{"qzdlthr"};
  std::string dir = tmp_.Path();
  std::string big = std::string(200000, '\0');
  RecordQueue notes;
  kit::HttpResponder http;
  int port = 0;
  std::unique_ptr<QZDOWNLOADER> downloader;
  std::vector<Seen> seen;
  std::map<int32_t, int32_t> ended;
};

TEST_F(DownloaderThreadTest, DownloadsIntoTemporaryFilesAndReportsEachEnd) {
  ASSERT_EQ(0, downloader->Start(1));
  ASSERT_EQ(0, Submit({{1, "big.bin"}, {2, "small.txt"}, {3, "missing.bin"}}));
  ASSERT_TRUE(WaitForEnds({1, 2, 3}));

  EXPECT_EQ(QZ_DOWNLOAD_STATUS_FINISHED, ended[1]);
  EXPECT_EQ(QZ_DOWNLOAD_STATUS_FINISHED, ended[2]);
  EXPECT_EQ(QZ_DOWNLOAD_STATUS_FAILED, ended[3]);
  EXPECT_TRUE(ReadFile(dir + "/big.bin") == big);
  EXPECT_EQ("small file", ReadFile(dir + "/small.txt"));
  EXPECT_FALSE(fs::exists(dir + "/missing.bin"));
  // Nothing but the two finished files is left in the folder.
  EXPECT_EQ(2, std::distance(fs::directory_iterator(dir), fs::directory_iterator()));

  bool progress100 = false;
  for (const Seen& s : seen) {
    if (s.h.iID == 1 && s.h.iParam0 == QZ_DOWNLOAD_STATUS_FINISHED) {
      EXPECT_EQ(dir + "/big.bin", s.text);
    }
    if (s.h.iID == 3 && s.h.iParam0 == QZ_DOWNLOAD_STATUS_FAILED) {
      EXPECT_EQ(-404, s.h.iParam1);
    }
    if (s.h.iID == 1 && s.h.iParam0 == QZ_DOWNLOAD_STATUS_DOWNLOADING && s.h.iParam1 == 100) progress100 = true;
  }
  EXPECT_TRUE(progress100);

  QZDOWNLOADTASKINFO info;
  ASSERT_EQ(0, downloader->GetTaskInfo(1, &info));
  EXPECT_EQ(static_cast<int64_t>(big.size()), info.totalBytes);

  // Ending the thread drops every task; the downloader can start again.
  ASSERT_EQ(0, downloader->StopAndJoin());
  EXPECT_EQ(0, downloader->GetTaskCount());
  EXPECT_EQ(-1, downloader->Join());
  ASSERT_EQ(0, downloader->Start(1));
  ASSERT_EQ(0, Submit({{4, "small.txt"}}));
  ASSERT_TRUE(WaitForEnds({4}));
  EXPECT_EQ(QZ_DOWNLOAD_STATUS_FINISHED, ended[4]);
  EXPECT_TRUE(fs::exists(dir + "/small(1).txt"));
}

TEST_F(DownloaderThreadTest, CommandsFromAnotherThreadReachARunningDownloader) {
  ASSERT_EQ(0, downloader->SetMaxRunning(0));  // nothing transfers
  ASSERT_EQ(0, downloader->Start(1));
  ASSERT_EQ(0, Submit({{1, "big.bin"}, {2, "small.txt"}}));
  ASSERT_TRUE(kit::Eventually([&] { return downloader->GetTaskCount() == 2; }, 5000));
  ASSERT_EQ(0, downloader->SetMaxRunning(1));
  ASSERT_TRUE(WaitForEnds({1, 2}));
  ASSERT_EQ(0, downloader->RemoveAllTasks(0));
  EXPECT_TRUE(kit::Eventually([&] { return downloader->GetTaskCount() == 0; }, 5000));
  // Deleted while its thread runs: the destructor stops and joins it.
}

}  // namespace
