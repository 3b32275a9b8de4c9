/*
 * Drives single download tasks by hand through their stages, with a scripted transfer in place of
 * a real one and a record queue that catches the notifications. Each Execute call is one pass: the
 * first prepares the task and leaves it waiting, Start lets the next one enter the transfer stage,
 * and later passes make one transfer step each until the task finishes, fails or is stopped. Stop,
 * Restart and Remove leave their work to a following pass. The tests therefore count passes
 * exactly and look at the status, the files and the order of the notes between them.
 */
#include <gtest/gtest.h>

#include "vms-libs/qzdownloader/qz_download_task.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/plat_clock.h"
#include "tests/kit/read_file.h"
#include "tests/kit/temp_dir.h"
#include "vms-libs/runtime/qz_data_collect_listener.h"
#include "vms-libs/runtime/qz_file_cache.h"
#include "vms-libs/util/record_queue.h"

namespace fs = std::filesystem;

namespace {

// A queue record copied out of the take buffer, which is overwritten by the next record.
struct Note {
  RecordQueueHeader h;
  std::string text;
};

// A transfer driven by a script: each TransferStep returns the next result
// (1 when the script is empty); a 0 or 2 first writes `content` to the file.
class ScriptedTask : public QZDOWNLOADTASK {
 public:
  ScriptedTask(RecordQueue* q, QZFileCache* cache) : QZDOWNLOADTASK(q, cache) {}
  int32_t TransferStep(const char* path) override {
    transferCalls++;
    lastPath = path;
    int32_t r = 1;
    if (!steps.empty()) {
      r = steps.front();
      steps.pop_front();
    }
    if ((r == 0 || r == 2) && writeFile) std::ofstream(path, std::ios::binary) << content;
    // Opening the stream truncates the file, so a transfer that goes on to finish holds just the
    // content and no "part" before it.
    if (r == 1 && writeFile) std::ofstream(path, std::ios::binary) << "part";
    return r;
  }
  // A 1 keeps the task pausing for another pass and a 0 ends the stop. With an empty script the
  // stop ends at once.
  int32_t StopTransfer() override {
    stopCalls++;
    if (stopping.empty()) return 0;
    int32_t r = stopping.front();
    stopping.pop_front();
    return r;
  }
  std::deque<int32_t> steps;
  std::deque<int32_t> stopping;
  std::string content = "payload";
  // When false, a step reports its result without leaving a file, for a transfer that claims to be
  // complete with nothing to move.
  bool writeFile = true;
  int transferCalls = 0;
  int stopCalls = 0;
  std::string lastPath;
};

// Start leaves eventId at 42 and Finish puts it back to 0, so a nonzero value means a collection
// is open.
class CountingCollector : public QZKernelDataCollectListener {
 public:
  int32_t Start() override {
    starts++;
    eventId = 42;
    return 0;
  }
  int32_t Finish(int32_t error, const QZDataOptionMap*) override {
    finishes++;
    lastError = error;
    eventId = 0;
    return 0;
  }
  int starts = 0;
  int finishes = 0;
  int32_t lastError = 0;
};

using kit::ReadFile;

class DownloadTaskTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(0, RecordQueueInit(1, 0, 64, 512, &queue)); }
  void TearDown() override {
    RecordQueueDestroy(&queue);
    // The clock settings live outside the fixture, so they are put back or the next test would run
    // on shifted or manual time.
    PlatClockSetManual(0);
    PlatClockSetWallOffsetMs(0);
  }

  std::unique_ptr<ScriptedTask> MakeTask(const std::string& target, int32_t id = 7,
                                         QZFileCache* cache = nullptr) {
    std::unique_ptr<ScriptedTask> t(new ScriptedTask(&queue, cache));
    QZDOWNLOADTASKINFO info;
    // 77 and -9 are set so that their way can be followed: completionValue must come back as
    // iParam1 of the finished note, errorDetail as llParam of the failed one.
    info.taskId = id;
    snprintf(info.name, sizeof(info.name), "file-%d", id);
    snprintf(info.targetPath, sizeof(info.targetPath), "%s", target.c_str());
    info.completionValue = 77;
    info.errorDetail = -9;
    EXPECT_EQ(0, t->SetInfo(&info));
    return t;
  }

  std::vector<Note> Drain() {
    // Empties the queue, so the next call sees later notes alone. The text is cut by iLength and
    // does not depend on a terminator.
    std::vector<Note> out;
    struct {
      RecordQueueHeader h;
      char text[512];
    } rec;
    while (RecordQueueTake(&rec, &queue) == 0) out.push_back({rec.h, std::string(rec.text, rec.h.iLength)});
    return out;
  }

  // The iParam0 values of the notifications (status, or 2 for progress).
  static std::vector<int32_t> Codes(const std::vector<Note>& notes) {
    std::vector<int32_t> v;
    for (const Note& n : notes) v.push_back(n.h.iParam0);
    return v;
  }

  // Prepare, start and enter the transfer stage.
  void RunToTransfer(ScriptedTask* t) {
    // The first pass ends in waiting, and the pass after Start enters the transfer stage. Neither
    // calls TransferStep, so the script is still whole when this returns and the caller's next
    // Execute takes its first result.
    ASSERT_EQ(0, t->Execute());
    ASSERT_EQ(0, t->Start());
    ASSERT_EQ(0, t->Execute());
    ASSERT_TRUE(t->IsTransferring());
  }

  kit::TempDir tmp_{"qzdltask"};
  std::string dir = tmp_.Path();
  RecordQueue queue;
};

// The transfer writes to a temporary name, and the file is moved at the end. If a.bin exists, the
// task takes a(1).bin and leaves the old file alone, and both finalPath and the finished note
// carry the name really used.
TEST_F(DownloadTaskTest, FinishedFileIsMovedToAFreeNameAndItsPathNotified) {
  struct Case {
    bool targetExists;
    const char* expectedName;
  } cases[] = {{false, "a.bin"}, {true, "a(1).bin"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expectedName);
    // Without the folder the first case also shows that the task creates it. The second then
    // starts with just the old file it writes itself.
    fs::remove_all(dir + "/dl");
    std::string target = dir + "/dl/a.bin";
    if (c.targetExists) {
      fs::create_directories(dir + "/dl");
      std::ofstream(target) << "old";
    }
    auto t = MakeTask(target);
    t->steps = {1, 0};
    RunToTransfer(t.get());
    EXPECT_EQ(0, t->Execute());
    EXPECT_TRUE(fs::exists(t->lastPath));
    EXPECT_EQ(0, t->Execute());
    EXPECT_EQ(QZ_DOWNLOAD_STATUS_FINISHED, t->GetInfo()->status);
    std::string finalPath = dir + "/dl/" + c.expectedName;
    EXPECT_EQ(finalPath, t->GetInfo()->finalPath);
    EXPECT_EQ("payload", ReadFile(finalPath));
    EXPECT_FALSE(fs::exists(t->tempPath));
    if (c.targetExists) {
      EXPECT_EQ("old", ReadFile(target));
    }

    std::vector<Note> notes = Drain();
    // 1 is waiting, 2 downloading and 5 finished: one note per change of status, and none for the
    // transfer step that returned 1.
    ASSERT_EQ((std::vector<int32_t>{1, 2, 5}), Codes(notes));
    for (const Note& n : notes) EXPECT_EQ(7, n.h.iID);
    EXPECT_EQ(77, notes[2].h.iParam1);
    EXPECT_EQ(finalPath, notes[2].text);
    EXPECT_EQ(static_cast<int32_t>(finalPath.size()), notes[2].h.iLength);
    // Resting in the stopped stage: nothing more happens until a command.
    EXPECT_EQ(0, t->Execute());
    EXPECT_TRUE(Drain().empty());
  }
}

TEST_F(DownloadTaskTest, TemporaryNameCarriesStartSecondsAndIsNeverShared) {
  // Land in the middle of second 1,700,000,000.
  PlatClockSetWallOffsetMs(1700000000500LL - PlatClockWallMs());
  // At half past the second the name drops the fraction, and some 500 ms are left before the clock
  // would reach the next number and upset the names expected below.
  auto a = MakeTask("C:/dl/a.bin", 1);
  ASSERT_EQ(0, a->Execute());
  EXPECT_STREQ("C:/dl/a.bin_1700000000.tmp", a->tempPath);

  // Same target, same second: a different file, still "<target>_<n>.tmp".
  auto b = MakeTask("C:/dl/a.bin", 2);
  // Task a is still alive and holds ..._1700000000.tmp, so the number counts up by one. Two tasks
  // writing to one file would mix their data.
  ASSERT_EQ(0, b->Execute());
  EXPECT_STREQ("C:/dl/a.bin_1700000001.tmp", b->tempPath);

  // Once a task is gone its name is free again, unless a file holds it.
  a.reset();
  auto c = MakeTask("C:/dl/a.bin", 3);
  ASSERT_EQ(0, c->Execute());
  EXPECT_STREQ("C:/dl/a.bin_1700000000.tmp", c->tempPath);

  std::string target = dir + "/x.bin";
  std::ofstream(target + "_1700000000.tmp") << "left over";
  // Here no task holds the name but a file does, and the number moves on in the same way.
  auto d = MakeTask(target, 4);
  ASSERT_EQ(0, d->Execute());
  EXPECT_EQ(target + "_1700000001.tmp", d->tempPath);
  PlatClockSetWallOffsetMs(0);
}

TEST_F(DownloadTaskTest, StopWhileTransferringPausesThenStopsWithoutNotifyingStopped) {
  auto t = MakeTask(dir + "/s.bin");
  t->steps = {1};
  RunToTransfer(t.get());
  ASSERT_EQ(0, t->Execute());  // one piece written
  ASSERT_TRUE(fs::exists(t->tempPath));
  Drain();

  t->stopping = {1, 0};  // the stop takes one more pass
  t->Stop();
  // StopTransfer gives 1, so the status turns to pausing while the stage stays the transfer stage.
  // The next pass gets the 0, and only then is the task stopped and its temporary file deleted.
  EXPECT_EQ(0, t->Execute());
  EXPECT_EQ(QZ_DOWNLOAD_STATUS_PAUSING, t->GetInfo()->status);
  EXPECT_TRUE(t->IsTransferring());
  EXPECT_EQ(0, t->Execute());
  EXPECT_EQ(QZ_DOWNLOAD_STATUS_STOPPED, t->GetInfo()->status);
  EXPECT_EQ(QZ_DOWNLOAD_STAGE_STOPPED, t->stage);
  EXPECT_FALSE(fs::exists(t->tempPath));
  EXPECT_EQ((std::vector<int32_t>{3}), Codes(Drain()));

  // A stop of a waiting task notifies nothing.
  auto w = MakeTask(dir + "/w.bin", 8);
  ASSERT_EQ(0, w->Execute());
  Drain();
  // With no transfer to end, one pass takes the task from waiting to stopped without pausing in
  // between.
  w->Stop();
  EXPECT_EQ(0, w->Execute());
  EXPECT_EQ(QZ_DOWNLOAD_STATUS_STOPPED, w->GetInfo()->status);
  EXPECT_TRUE(Drain().empty());
}

TEST_F(DownloadTaskTest, RestartDuringPauseResumesWithoutWaiting) {
  auto t = MakeTask(dir + "/r.bin");
  RunToTransfer(t.get());
  t->stopping = {1, 0};
  t->Stop();
  ASSERT_EQ(0, t->Execute());
  ASSERT_EQ(QZ_DOWNLOAD_STATUS_PAUSING, t->GetInfo()->status);
  // Accepted during the pause but held until StopTransfer returns 0. The pass that ends the stop
  // then goes to the start stage and not to the stopped one.
  EXPECT_EQ(0, t->Restart());
  EXPECT_EQ(0, t->Execute());  // stopping ends, the restart takes over
  EXPECT_EQ(QZ_DOWNLOAD_STAGE_START, t->stage);
  EXPECT_EQ(QZ_DOWNLOAD_CMD_RUN, t->command);
  EXPECT_EQ(0, t->Execute());
  EXPECT_TRUE(t->IsTransferring());
  // The second 2 follows the 3 with no 1 between: the resumed task does not wait again and needs
  // no new call of Start.
  EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 2}), Codes(Drain()));
}

TEST_F(DownloadTaskTest, RestartKeepsFinishedTasksFinishedAndRemoveEndsStoppedOnes) {
  auto done = MakeTask(dir + "/f.bin");
  done->steps = {0};
  RunToTransfer(done.get());
  ASSERT_EQ(0, done->Execute());
  ASSERT_EQ(QZ_DOWNLOAD_STATUS_FINISHED, done->GetInfo()->status);
  Drain();
  done->Restart();
  EXPECT_EQ(0, done->Execute());
  EXPECT_EQ(QZ_DOWNLOAD_STATUS_FINISHED, done->GetInfo()->status);
  EXPECT_FALSE(done->IsWaiting());
  done->Remove();
  // -1 tells the caller that the task is over and can be dropped, while 0 asks for further passes.
  // A finished task gets there in one pass.
  EXPECT_EQ(-1, done->Execute());
  EXPECT_EQ(QZ_DOWNLOAD_STATUS_REMOVED, done->GetInfo()->status);
  EXPECT_TRUE(Drain().empty());

  // A stopped task restarts into waiting; a transferring one refuses.
  auto stopped = MakeTask(dir + "/g.bin", 9);
  ASSERT_EQ(0, stopped->Execute());
  stopped->Stop();
  ASSERT_EQ(0, stopped->Execute());
  EXPECT_EQ(0, stopped->Restart());
  EXPECT_EQ(0, stopped->Execute());
  EXPECT_TRUE(stopped->IsWaiting());
  ASSERT_EQ(0, stopped->Start());
  ASSERT_EQ(0, stopped->Execute());
  // Unlike the pausing task of the test before, one in full transfer refuses.
  EXPECT_EQ(-1, stopped->Restart());
}

TEST_F(DownloadTaskTest, ProgressIsNotifiedOnChangeAtMostOncePerSecondExcept100) {
  // Manual time moves only when the test advances it, which makes the intervals and speeds below
  // exact.
  PlatClockSetManual(1);
  auto t = MakeTask(dir + "/p.bin");
  struct Step {
    uint64_t advanceMs;
    int32_t percent;
    int64_t bytes;
    bool posted;
    int64_t speed;
  } steps[] = {
      {1001, 37, 2000, true, 1998},  // first change, more than a second after creation
      {10, 37, 4000, false, 0},      // same percent
      {500, 50, 5000, false, 0},     // within a second of the last post
      {491, 60, 6000, true, 3996},   // 4000 bytes in 1001 ms
      {10, 100, 7000, true, 100000},
      {10, 100, 7000, false, 0},     // 100 again
  };
  // The speed counts the bytes since the last posted note, in whole bytes per second. The fourth
  // row comes 10 + 500 + 491 = 1001 ms after the first with 6000 - 2000 = 4000 new bytes, and 4000
  // * 1000 / 1001 gives 3996. The fifth has 1000 bytes in 10 ms, hence 100000.
  for (const Step& s : steps) {
    PlatClockAdvanceMs(s.advanceMs);
    t->ReportProgress(s.percent, s.bytes);
    // The info follows every report in the table. Only the notes are held back.
    EXPECT_EQ(s.percent, t->GetInfo()->progress);
    std::vector<Note> notes = Drain();
    ASSERT_EQ(s.posted ? 1u : 0u, notes.size()) << s.percent;
    if (!s.posted) continue;
    EXPECT_EQ(2, notes[0].h.iParam0);
    EXPECT_EQ(s.percent, notes[0].h.iParam1);
    EXPECT_EQ(s.speed, notes[0].h.llParam);
  }
}

TEST_F(DownloadTaskTest, WithoutTemporaryFileTheTargetIsWrittenDirectly) {
  std::string target = dir + "/direct.bin";
  auto t = MakeTask(target);
  t->GetInfo()->useTempFile = 0;
  t->steps = {0};
  RunToTransfer(t.get());
  // tempPath is the target itself, so nothing is moved at the end: finalPath stays empty and the
  // finished note names the target.
  EXPECT_EQ(target, t->tempPath);
  ASSERT_EQ(0, t->Execute());
  EXPECT_EQ(target, t->lastPath);
  EXPECT_EQ("payload", ReadFile(target));
  EXPECT_STREQ("", t->GetInfo()->finalPath);
  // A single entry in the folder shows that no temporary file was made beside the target.
  EXPECT_EQ(1u, std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
  std::vector<Note> notes = Drain();
  ASSERT_EQ(QZ_DOWNLOAD_STATUS_FINISHED, notes.back().h.iParam0);
  EXPECT_EQ(target, notes.back().text);
}

TEST_F(DownloadTaskTest, FailuresEndInStatus6WithTheErrorPair) {
  struct Case {
    const char* what;
    int64_t totalBytes;
    std::deque<int32_t> steps;
    bool writeFile;
    int32_t error;
    int transferCalls;
  } cases[] = {
      {"transfer error", 0, {1, -7}, true, -7, 2},
      {"no disk space", INT64_MAX, {0}, true, -4, 0},
      // Reported complete, but no file to put in place: not finished.
      {"nothing to move", 0, {0}, false, -1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto t = MakeTask(dir + "/e.bin");
    // INT64_MAX bytes fit on no disk, so that case fails with -4 before the first transfer step.
    t->GetInfo()->totalBytes = c.totalBytes;
    t->steps = c.steps;
    t->writeFile = c.writeFile;
    ASSERT_EQ(0, t->Execute());
    ASSERT_EQ(0, t->Start());
    // The longest case needs three passes: enter the stage, get 1, get -7. The fourth shows that a
    // failed task rests and does not notify its failure again.
    for (int i = 0; i < 4; i++) ASSERT_EQ(0, t->Execute());
    EXPECT_EQ(QZ_DOWNLOAD_STATUS_FAILED, t->GetInfo()->status);
    EXPECT_EQ(c.transferCalls, t->transferCalls);
    EXPECT_FALSE(fs::exists(dir + "/e.bin"));
    EXPECT_FALSE(fs::exists(t->tempPath));
    std::vector<Note> notes = Drain();
    ASSERT_FALSE(notes.empty());
    std::vector<int32_t> codes = Codes(notes);
    EXPECT_EQ(1, std::count(codes.begin(), codes.end(), QZ_DOWNLOAD_STATUS_FAILED));
    const Note& last = notes.back();
    EXPECT_EQ(QZ_DOWNLOAD_STATUS_FAILED, last.h.iParam0);
    EXPECT_EQ(c.error, last.h.iParam1);
    EXPECT_EQ(-9, last.h.llParam);
  }
}

TEST_F(DownloadTaskTest, CachedFileFinishesAtOnceAndFinishedFilesEnterTheCache) {
  QZFileCache cache;
  ASSERT_EQ(0, cache.Open((dir + "/cache").c_str()));

  auto fresh = MakeTask(dir + "/ignored.bin", 1, &cache);
  fresh->useFileCache = 1;
  fresh->steps = {0};
  RunToTransfer(fresh.get());
  char cachedPath[260];
  // A miss returns -1 but still fills in the path the file would have in the cache. The task has
  // already taken that path as its target in place of ignored.bin.
  ASSERT_EQ(-1, cache.Lookup(cachedPath, "file-1"));
  EXPECT_STREQ(cachedPath, fresh->GetInfo()->targetPath);
  ASSERT_EQ(0, fresh->Execute());
  EXPECT_EQ(QZ_DOWNLOAD_STATUS_FINISHED, fresh->GetInfo()->status);
  // The finished file is now known to the cache. Without a buffer the call just tells whether the
  // key is there.
  EXPECT_EQ(0, cache.Lookup(nullptr, "file-1"));
  EXPECT_EQ("payload", ReadFile(cachedPath));
  EXPECT_EQ(std::string(cachedPath), Drain().back().text);

  // The same key again: one progress of 100 %, then finished, no transfer.
  auto again = MakeTask(dir + "/ignored.bin", 1, &cache);
  again->useFileCache = 1;
  // The key is the info's name, file-1, the same as before. The hit ends the task in its first
  // pass, without Start.
  EXPECT_EQ(0, again->Execute());
  EXPECT_EQ(0, again->transferCalls);
  EXPECT_EQ(QZ_DOWNLOAD_STAGE_STOPPED, again->stage);
  std::vector<Note> notes = Drain();
  ASSERT_EQ((std::vector<int32_t>{2, 5}), Codes(notes));
  EXPECT_EQ(100, notes[0].h.iParam1);
  EXPECT_EQ(std::string(cachedPath), notes[1].text);
  cache.Close();
}

TEST_F(DownloadTaskTest, CollectorIsStartedOnceAndEndedOnlyForTasksThatDidNotStop) {
  CountingCollector finishedStats, stoppedStats;
  auto done = MakeTask(dir + "/c1.bin", 1);
  done->collector = &finishedStats;
  done->steps = {-5};
  RunToTransfer(done.get());
  ASSERT_EQ(0, done->Execute());  // fails with -5
  done->Remove();
  EXPECT_EQ(-1, done->Execute());
  EXPECT_EQ(1, finishedStats.starts);
  EXPECT_EQ(1, finishedStats.finishes);
  EXPECT_EQ(-5, finishedStats.lastError);

  auto stopped = MakeTask(dir + "/c2.bin", 2);
  stopped->collector = &stoppedStats;
  ASSERT_EQ(0, stopped->Execute());
  // The remove takes two passes here: the first stops the waiting task and returns 0, the second
  // returns -1. No Finish is called on the way, while the failed task above reported its -5 once.
  stopped->Remove();
  EXPECT_EQ(0, stopped->Execute());
  EXPECT_EQ(-1, stopped->Execute());
  EXPECT_EQ(1, stoppedStats.starts);
  EXPECT_EQ(0, stoppedStats.finishes);
  // No Finish came to clear eventId, so the test closes the collection itself before the collector
  // is destroyed.
  stoppedStats.eventId = 0;
}

TEST_F(DownloadTaskTest, CopyInfoToCopiesEveryFieldWithTerminatedTexts) {
  QZDOWNLOADTASKINFO source;
  // A plain copy of the full field would leave strlen running past its end. The text must come out
  // cut to 511 characters with a terminator behind them.
  memset(source.name, 'n', sizeof(source.name));  // no terminator
  source.taskId = 3;
  source.totalBytes = 1234567890123LL;
  source.userValue2 = 5;
  source.useTempFile = 0;
  ScriptedTask t(&queue, nullptr);
  QZDOWNLOADTASKINFO out;
  // Without a SetInfo before it there is nothing to copy.
  EXPECT_EQ(-1, t.CopyInfoTo(&out));
  ASSERT_EQ(0, t.SetInfo(&source));
  ASSERT_EQ(0, t.CopyInfoTo(&out));
  EXPECT_EQ(511u, strlen(out.name));
  EXPECT_EQ(3, out.taskId);
  EXPECT_EQ(1234567890123LL, out.totalBytes);
  EXPECT_EQ(5, out.userValue2);
  EXPECT_EQ(0, out.useTempFile);
  // The default is 1, so the 0 above can only have come from the source.
  EXPECT_EQ(1, QZDOWNLOADTASKINFO().useTempFile);
}

}  // namespace
