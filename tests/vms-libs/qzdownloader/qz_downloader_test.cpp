// orvex-test-label: tsan
#include <gtest/gtest.h>

#include "vms-libs/qzdownloader/qz_downloader.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/kit/temp_dir.h"
#include "vms-libs/util/record_queue.h"

namespace fs = std::filesystem;

namespace {

// A task whose transfer takes a set number of steps (info.userValue2, at
// least 1) and then writes a small file. The id of each task that first
// transfers is appended to *order.
class StepTask : public QZDOWNLOADTASK {
 public:
  StepTask(RecordQueue* q, std::vector<int32_t>* order) : QZDOWNLOADTASK(q, nullptr), order(order) {}
  int32_t TransferStep(const char* path) override {
    // steps counts the calls, so the id is noted at the first one alone. order may be null for
    // tasks that are never meant to be traced.
    if (steps++ == 0 && order != nullptr) order->push_back(GetTaskId());
    int32_t needed = GetInfo()->userValue2 > 0 ? GetInfo()->userValue2 : 1;
    // With userValue2 = 2 the first call raises steps to 1, writes "part" and returns 1; the
    // second reaches 2, writes "done" and returns 0.
    if (steps < needed) {
      std::ofstream(path, std::ios::binary) << "part";
      return 1;
    }
    std::ofstream(path, std::ios::binary) << "done";
    return 0;
  }
  std::vector<int32_t>* order;
  int32_t steps = 0;
};

// Builds StepTasks; info.userValue0 (when set) is the priority and
// userValue1 == -1 refuses the info.
class StepProvider : public QZDOWNLOADTASKPROVIDER {
 public:
  StepProvider(RecordQueue* q, std::vector<int32_t>* order, bool* deleted, int* created)
      : queue(q), order(order), deleted(deleted), created(created) {}
  // The flag lives in the test, so it can still be read after the downloader has deleted the
  // provider.
  ~StepProvider() override {
    if (deleted != nullptr) *deleted = true;
  }
  QZDOWNLOADTASK* CreateTask(const QZDOWNLOADTASKINFO* info) override {
    (*created)++;
    // A refused info has already been counted in created, which tells how many infos were offered
    // and not how many tasks were made.
    if (info->userValue1 == -1) return nullptr;
    StepTask* t = new StepTask(queue, order);
    t->SetInfo(info);
    if (info->userValue0 != 0) t->SetPriority(info->userValue0);
    return t;
  }
  RecordQueue* queue;
  std::vector<int32_t>* order;
  bool* deleted;
  int* created;  // infos asked for, outlives the provider
};

// Stands in for the engine's own provider: it holds its context and makes
// no task at all.
struct FakeAppContext {
  int marker = 0;
};
class NoTaskProvider : public QZDOWNLOADTASKPROVIDER {
 public:
  NoTaskProvider(FakeAppContext* context, bool* deleted) : context(context), deleted(deleted) {}
  ~NoTaskProvider() override { *deleted = true; }
  QZDOWNLOADTASK* CreateTask(const QZDOWNLOADTASKINFO*) override {
    asked++;
    return nullptr;
  }
  FakeAppContext* context;
  bool* deleted;
  int asked = 0;
};

TEST(DownloaderOwnerTest, SteppedByItsOwnerWithAProviderThatMakesNoTask) {
  RecordQueue appOut;
  ASSERT_EQ(0, RecordQueueInit(1, 1, 256, 512, &appOut));
  FakeAppContext context;
  bool deleted = false;
  NoTaskProvider* provider = new NoTaskProvider(&context, &deleted);
  QZDOWNLOADER* downloader = new QZDOWNLOADER();
  EXPECT_EQ(RT_ERROR, downloader->Start(0));  // not set up yet
  // Setup hands the provider over: the downloader deletes it in its own destructor, so the test
  // must not.
  ASSERT_EQ(0, downloader->Setup(2, 16, provider, &appOut));
  ASSERT_EQ(0, downloader->Start(0));
  EXPECT_EQ(0, downloader->Start(0));   // already running
  EXPECT_EQ(RT_ERROR, downloader->Join());    // no thread of its own

  // Made with new[] because an accepted submission passes the array to the downloader. After a
  // refusal it still belongs to the caller.
  QZDOWNLOADTASKINFO* infos = new QZDOWNLOADTASKINFO[2];
  strcpy(infos[0].name, "a");
  strcpy(infos[1].name, "b");
  ASSERT_EQ(0, downloader->SubmitTasks(infos, 2));
  // Three steps, yet the provider is asked twice: each info is offered once, and a null answer is
  // neither retried nor notified.
  for (int i = 0; i < 3; i++) EXPECT_EQ(0, downloader->Step());
  EXPECT_EQ(2, provider->asked);
  EXPECT_EQ(0, downloader->GetTaskCount());
  EXPECT_EQ(0, RecordQueueCount(&appOut));

  EXPECT_EQ(0, downloader->Stop());
  EXPECT_EQ(RT_ERROR, downloader->StopAllTasks(0));
  // After Stop the commands are refused, but Step still returns 0, so an owner's loop may go on
  // calling it.
  EXPECT_EQ(0, downloader->Step());
  delete downloader;
  EXPECT_TRUE(deleted);
  RecordQueueDestroy(&appOut);
}

TEST(DownloaderOwnerTest, SetupWithoutProviderLeavesItUnusable) {
  QZDOWNLOADER downloader;
  RecordQueue q;
  ASSERT_EQ(0, RecordQueueInit(1, 0, 8, 64, &q));
  // Without a provider Setup fails, and Start then fails with either argument.
  EXPECT_EQ(RT_ERROR, downloader.Setup(1, 4, nullptr, &q));
  EXPECT_EQ(RT_ERROR, downloader.Start(0));
  EXPECT_EQ(RT_ERROR, downloader.Start(1));
  RecordQueueDestroy(&q);
}

// Runs the downloader with Start(0) and steps it by hand, so a test decides when each pass happens
// and needs no waiting. Tasks and downloader write their notes to the same queue.
class DownloaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, RecordQueueInit(1, 0, 256, 512, &notes));
    downloader.reset(new QZDOWNLOADER());
    // Ownership passes in Setup. A test that never calls it would leave the provider alive and
    // fail in TearDown.
    provider = new StepProvider(&notes, &order, &providerDeleted, &created);
  }
  void TearDown() override {
    // The downloader must go before the queue, because its tasks and its provider hold the queue's
    // address.
    downloader.reset();
    EXPECT_TRUE(providerDeleted);
    RecordQueueDestroy(&notes);
  }

  void Begin(int32_t maxRunning, int32_t maxTasks) {
    ASSERT_EQ(0, downloader->Setup(maxRunning, maxTasks, provider, &notes));
    ASSERT_EQ(0, downloader->Start(0));
  }

  // An info for task id; name "t<id>" unless given.
  void Fill(QZDOWNLOADTASKINFO* info, int32_t id, int32_t type = 1, const char* name = nullptr,
            int32_t priority = 0, int32_t steps = 1) {
    info->taskId = id;
    info->type = type;
    if (name != nullptr) {
      snprintf(info->name, sizeof(info->name), "%s", name);
    } else {
      snprintf(info->name, sizeof(info->name), "t%d", id);
    }
    std::string target = dir + "/" + info->name + ".bin";
    snprintf(info->targetPath, sizeof(info->targetPath), "%s", target.c_str());
    // These two fields carry test settings: StepProvider reads userValue0 as the priority and
    // StepTask reads userValue2 as the number of transfer steps.
    info->userValue0 = priority;
    info->userValue2 = steps;
  }

  int32_t Submit(int32_t id, int32_t type = 1, const char* name = nullptr, int32_t priority = 0,
                 int32_t steps = 1) {
    QZDOWNLOADTASKINFO* info = new QZDOWNLOADTASKINFO[1];
    Fill(info, id, type, name, priority, steps);
    int32_t rc = downloader->SubmitTasks(info, 1);
    // Only a refused array is deleted here; an accepted one now belongs to the downloader.
    if (rc != 0) delete[] info;
    return rc;
  }

  void Steps(int n) {
    for (int i = 0; i < n; i++) ASSERT_EQ(0, downloader->Step());
  }

  std::vector<RecordQueueHeader> Drain() {
    std::vector<RecordQueueHeader> out;
    struct {
      RecordQueueHeader h;
      char text[512];
    } rec;
    while (RecordQueueTake(&rec, &notes) == 0) out.push_back(rec.h);
    return out;
  }

  int32_t StatusOf(int32_t id) {
    QZDOWNLOADTASKINFO info;
    // -100 is no status, so it marks an id that is not in the list.
    return downloader->GetTaskInfo(id, &info) == 0 ? info.status : -100;
  }

  kit::TempDir tmp_{"qzdl"};
  std::string dir = tmp_.Path();
  RecordQueue notes;
  std::unique_ptr<QZDOWNLOADER> downloader;
  StepProvider* provider = nullptr;
  bool providerDeleted = false;
  int created = 0;
  std::vector<int32_t> order;
};

// Tries each command in both states without a running downloader, before the first Start and after
// Stop.
TEST_F(DownloaderTest, CommandsWhileNotRunningAreRefusedAndNothingIsQueued) {
  int32_t ids[] = {1};
  std::vector<std::function<int32_t()>> commands = {
      [&] { return Submit(1); },
      [&] { return downloader->StopTasks(ids, 1); },
      [&] { return downloader->RestartTasks(ids, 1); },
      [&] { return downloader->RemoveTasks(ids, 1); },
      [&] { return downloader->StopAllTasks(1); },
      [&] { return downloader->RestartAllTasks(1); },
      [&] { return downloader->RemoveAllTasks(1); },
  };
  ASSERT_EQ(0, downloader->Setup(1, 8, provider, &notes));
  for (auto& c : commands) EXPECT_EQ(RT_ERROR, c());  // set up, never started
  ASSERT_EQ(0, downloader->Start(0));
  ASSERT_EQ(0, downloader->Stop());
  for (auto& c : commands) EXPECT_EQ(RT_ERROR, c());  // stopped again
  EXPECT_EQ(0, RecordQueueCount(&downloader->inputQueue));
  // Starts once more to prove the refusal: a command left in the queue would run in these steps
  // and raise created.
  ASSERT_EQ(0, downloader->Start(0));
  Steps(2);
  EXPECT_EQ(0, created);
  // Bad arguments are refused too.
  EXPECT_EQ(RT_ERROR, downloader->StopTasks(nullptr, 1));
  EXPECT_EQ(RT_ERROR, downloader->RemoveTasks(ids, 0));
  EXPECT_EQ(RT_ERROR, downloader->SubmitTasks(nullptr, 1));
}

TEST_F(DownloaderTest, SubmitLimitCountsInfosNotRequests) {
  Begin(0, 3);
  QZDOWNLOADTASKINFO* two = new QZDOWNLOADTASKINFO[2];
  Fill(&two[0], 1);
  Fill(&two[1], 2);
  ASSERT_EQ(0, downloader->SubmitTasks(two, 2));
  // Two infos wait in one request: two more would make four.
  QZDOWNLOADTASKINFO* more = new QZDOWNLOADTASKINFO[2];
  Fill(&more[0], 3);
  Fill(&more[1], 4);
  EXPECT_EQ(RT_NO_ROOM, downloader->SubmitTasks(more, 2));
  delete[] more;  // refused: still ours
  // Two infos wait and one more reaches the limit of 3 exactly, so it is taken. The next one would
  // make four.
  EXPECT_EQ(0, Submit(3));
  EXPECT_EQ(RT_NO_ROOM, Submit(4));
  Steps(1);
  EXPECT_EQ(3, downloader->GetTaskCount());
  EXPECT_EQ(RT_NO_ROOM, Submit(4));  // now counted as listed tasks
  // Commands other than submissions do not count.
  int32_t ids[] = {1};
  EXPECT_EQ(0, downloader->StopTasks(ids, 1));
  int32_t all[] = {1, 2, 3};
  ASSERT_EQ(0, downloader->RemoveTasks(all, 3));
  // Two steps are needed, as a waiting task is stopped in one pass and leaves the list in the
  // next. After that the limit has room again.
  Steps(2);
  EXPECT_EQ(0, downloader->GetTaskCount());
  EXPECT_EQ(0, Submit(5));
}

TEST_F(DownloaderTest, FullInputQueueIsRefusedAndTheCallerKeepsItsInfos) {
  // The task limit is set far out of reach, so that a refusal can only come from the 256 places of
  // the input queue.
  Begin(0, 100000);
  int accepted = 0;
  while (downloader->StopAllTasks(1) == 0) accepted++;
  EXPECT_EQ(256, accepted);
  // RT_REFUSED means the queue is full, whereas RT_NO_ROOM in the test before means too many
  // tasks. Neither takes anything from the caller.
  EXPECT_EQ(RT_REFUSED, downloader->StopAllTasks(1));
  int32_t ids[] = {1, 2};
  EXPECT_EQ(RT_REFUSED, downloader->RestartTasks(ids, 2));
  QZDOWNLOADTASKINFO* infos = new QZDOWNLOADTASKINFO[1];
  Fill(infos, 9);
  EXPECT_EQ(RT_REFUSED, downloader->SubmitTasks(infos, 1));
  EXPECT_EQ(9, infos[0].taskId);  // still valid, still ours
  delete[] infos;
  Steps(1);
  EXPECT_EQ(0, Submit(9));  // the refused submission left no reservation behind
  Steps(1);
  EXPECT_EQ(1, downloader->GetTaskCount());
}

TEST_F(DownloaderTest, SameTypeAndNameRestartsTheListedTaskUnderTheNewId) {
  Begin(1, 16);
  ASSERT_EQ(0, Submit(10, 1, "a"));
  Steps(4);  // prepare+start, transfer stage, one step: finished
  ASSERT_EQ(QZ_DOWNLOAD_STATUS_FINISHED, StatusOf(10));
  ASSERT_EQ(0, Submit(20, 1, "a"));
  ASSERT_EQ(0, Submit(30, 2, "a"));  // another type
  ASSERT_EQ(0, Submit(40, 1, ""));   // empty names never match
  ASSERT_EQ(0, Submit(41, 1, ""));
  Steps(1);
  // Five submissions give four tasks: 20 takes over the task of 10, 30 differs in type, and the
  // two empty names stay apart.
  EXPECT_EQ(4, downloader->GetTaskCount());
  EXPECT_EQ(-100, StatusOf(10));
  EXPECT_EQ(QZ_DOWNLOAD_STATUS_FINISHED, StatusOf(20));  // a finished task stays finished
  // The provider is not asked for a submission that takes over a listed task.
  EXPECT_EQ(4, created);
}

TEST_F(DownloaderTest, TasksStartByPriorityThenSubmissionOrder) {
  Begin(1, 16);
  // All three are submitted before the first step, so they are listed together before one of them
  // can start. With room for one transfer, order then shows the choice made each time.
  ASSERT_EQ(0, Submit(1, 1, nullptr, 5, 2));
  ASSERT_EQ(0, Submit(2, 1, nullptr, 5, 2));
  ASSERT_EQ(0, Submit(3, 1, nullptr, 9, 2));  // later, but higher
  Steps(20);
  EXPECT_EQ((std::vector<int32_t>{3, 1, 2}), order);
  for (int32_t id : {1, 2, 3}) EXPECT_EQ(QZ_DOWNLOAD_STATUS_FINISHED, StatusOf(id));
}

TEST_F(DownloaderTest, MaxRunningBoundsTheTransfers) {
  // 0: nothing ever starts.
  Begin(0, 16);
  ASSERT_EQ(0, Submit(1));
  Steps(10);
  EXPECT_EQ(QZ_DOWNLOAD_STATUS_WAITING, StatusOf(1));
  EXPECT_TRUE(order.empty());

  // 1: the second task enters the transfer stage in the pass after the first
  // one left it.
  downloader->SetMaxRunning(1);
  EXPECT_EQ(1, downloader->GetMaxRunning());
  ASSERT_EQ(0, Submit(2, 1, nullptr, 0, 2));
  // Drops the notes of the steps before, so the loop sees just what happens from its first pass
  // on.
  Drain();
  int finishedAt = -1, secondAt = -1;
  for (int pass = 1; pass <= 12; pass++) {
    Steps(1);
    for (const RecordQueueHeader& h : Drain()) {
      if (h.iID == 1 && h.iParam0 == QZ_DOWNLOAD_STATUS_FINISHED) finishedAt = pass;
      if (h.iID == 2 && h.iParam0 == QZ_DOWNLOAD_STATUS_DOWNLOADING) secondAt = pass;
    }
    // Until the finished note of task 1 has been seen, task 2 must not be downloading after any
    // pass.
    if (pass < finishedAt || finishedAt < 0) {
      int32_t s = StatusOf(2);
      EXPECT_NE(QZ_DOWNLOAD_STATUS_DOWNLOADING, s) << pass;
    }
  }
  ASSERT_GT(finishedAt, 0);
  EXPECT_EQ(finishedAt + 1, secondAt);
}

TEST_F(DownloaderTest, QueuedCommandsRunInTheirOrderAtTheNextStep) {
  Begin(0, 16);
  ASSERT_EQ(0, Submit(1));
  ASSERT_EQ(0, Submit(2));
  Steps(1);
  int32_t one[] = {1};
  int32_t unknown[] = {999};
  // Stop then restart: waiting again. Restart then stop: stopped.
  ASSERT_EQ(0, downloader->StopTasks(one, 1));
  ASSERT_EQ(0, downloader->RestartTasks(one, 1));
  // Commands that match nothing, by type here and by id below, are accepted and then pass over the
  // other tasks without effect.
  ASSERT_EQ(0, downloader->RestartAllTasks(7));  // no task of type 7
  ASSERT_EQ(0, downloader->RemoveTasks(unknown, 1));
  Steps(2);
  EXPECT_EQ(QZ_DOWNLOAD_STATUS_WAITING, StatusOf(1));
  EXPECT_EQ(2, downloader->GetTaskCount());
  // The reverse order of the same two commands leaves the task stopped, so the later command
  // decides. Task 2 keeps waiting, as neither names it.
  ASSERT_EQ(0, downloader->RestartTasks(one, 1));
  ASSERT_EQ(0, downloader->StopTasks(one, 1));
  Steps(1);
  EXPECT_EQ(QZ_DOWNLOAD_STATUS_STOPPED, StatusOf(1));
  EXPECT_EQ(QZ_DOWNLOAD_STATUS_WAITING, StatusOf(2));
  // The argument is the type, and both tasks have type 1.
  ASSERT_EQ(0, downloader->RemoveAllTasks(1));
  Steps(2);
  EXPECT_EQ(0, downloader->GetTaskCount());
}

TEST_F(DownloaderTest, RemovingATransferringTaskStopsItAndDeletesItsFile) {
  Begin(1, 16);
  // 100 transfer steps keep the task busy, so it cannot finish before the remove reaches it.
  ASSERT_EQ(0, Submit(1, 1, nullptr, 0, 100));
  Steps(4);
  ASSERT_EQ(QZ_DOWNLOAD_STATUS_DOWNLOADING, StatusOf(1));
  QZDOWNLOADTASK* task = downloader->GetTaskList()->Get(0);
  // Copied into a string, because the task and its tempPath are gone after the remove.
  std::string temp = task->tempPath;
  ASSERT_TRUE(fs::exists(temp));
  Drain();
  int32_t one[] = {1};
  ASSERT_EQ(0, downloader->RemoveTasks(one, 1));
  Steps(2);
  EXPECT_EQ(0, downloader->GetTaskCount());
  EXPECT_FALSE(fs::exists(temp));
  std::vector<RecordQueueHeader> seen = Drain();
  // Pausing is the one note of a remove; that the task has gone shows in the list alone.
  ASSERT_EQ(1u, seen.size());
  EXPECT_EQ(QZ_DOWNLOAD_STATUS_PAUSING, seen[0].iParam0);
}

TEST_F(DownloaderTest, GetTaskInfosNeverWritesMoreThanMaxTasks) {
  Begin(0, 2);
  // Tasks added directly can outnumber the limit.
  for (int32_t id = 1; id <= 4; id++) {
    // AddTask goes past the limit that SubmitTasks keeps and takes the task over, so the test does
    // not delete it.
    StepTask* t = new StepTask(&notes, nullptr);
    QZDOWNLOADTASKINFO info;
    Fill(&info, id, id == 4 ? 2 : 1);
    t->SetInfo(&info);
    ASSERT_EQ(0, downloader->AddTask(t));
  }
  QZDOWNLOADTASKINFO* out = new QZDOWNLOADTASKINFO[2];  // exactly maxTasks
  int32_t count = -1;
  ASSERT_EQ(0, downloader->GetTaskInfos(1, out, &count));
  // Three tasks have type 1, but the array is only sure to hold maxTasks = 2, so the first two in
  // list order are given and the third is left out.
  EXPECT_EQ(2, count);
  EXPECT_EQ(1, out[0].taskId);
  EXPECT_EQ(2, out[1].taskId);
  ASSERT_EQ(0, downloader->GetTaskInfos(2, out, &count));
  EXPECT_EQ(1, count);
  EXPECT_EQ(4, out[0].taskId);
  // A type without tasks is no error: the call succeeds with a count of 0.
  ASSERT_EQ(0, downloader->GetTaskInfos(5, out, &count));
  EXPECT_EQ(0, count);
  EXPECT_EQ(RT_ERROR, downloader->GetTaskInfos(1, nullptr, &count));
  delete[] out;
}

TEST_F(DownloaderTest, SubmitCountIsNotifiedOnceThenCleared) {
  Begin(0, 16);
  Steps(1);
  EXPECT_TRUE(Drain().empty());
  downloader->SetSubmitCount(3);
  Steps(1);
  std::vector<RecordQueueHeader> seen = Drain();
  ASSERT_EQ(1u, seen.size());
  RecordQueueHeader expected;
  // memcmp looks at every byte, padding included, so the expected header is cleared first. The
  // count travels in iID, and the other fields must be 0.
  memset(&expected, 0, sizeof(expected));
  expected.iID = 3;
  EXPECT_EQ(0, memcmp(&expected, &seen[0], sizeof(expected)));
  Steps(1);
  EXPECT_TRUE(Drain().empty());
}

TEST_F(DownloaderTest, RefusedInfosAddNoTaskAndQueuedRequestsDieUnexecuted) {
  Begin(0, 16);
  QZDOWNLOADTASKINFO* infos = new QZDOWNLOADTASKINFO[2];
  Fill(&infos[0], 1);
  Fill(&infos[1], 2);
  infos[0].userValue1 = -1;  // the provider refuses it
  ASSERT_EQ(0, downloader->SubmitTasks(infos, 2));
  Steps(1);
  EXPECT_EQ(1, downloader->GetTaskCount());
  EXPECT_EQ(-100, StatusOf(1));
  EXPECT_TRUE(Drain().size() == 1);  // only task 2's waiting status
  ASSERT_EQ(0, Submit(3));
  // created stays at 2, the refused info and task 2, because a request still queued at destruction
  // is dropped without asking the provider for task 3.
  downloader.reset();  // destroyed with the submission still queued
  EXPECT_EQ(2, created);
}

// Priorities are compared as unsigned numbers: -1 becomes 4294967295 and goes ahead of 9. Tasks 1
// and 4 share priority 5 and stay in the order they came.
TEST(DownloadTaskListTest, InsertByPriorityComparesUnsignedAndKeepsArrivalOrder) {
  QZDOWNLOADTASKLIST list;
  struct Item {
    int32_t id, priority;
  } items[] = {{1, 5}, {2, -1}, {3, 9}, {4, 5}, {5, 0}};
  for (const Item& it : items) {
    StepTask* t = new StepTask(nullptr, nullptr);
    QZDOWNLOADTASKINFO info;
    info.taskId = it.id;
    t->SetInfo(&info);
    t->SetPriority(it.priority);
    ASSERT_EQ(0, list.InsertByPriority(t));
  }
  std::vector<int32_t> ids;
  for (int32_t i = 0; i < list.Count(); i++) ids.push_back(list.Get(i)->GetTaskId());
  EXPECT_EQ((std::vector<int32_t>{2, 3, 1, 4, 5}), ids);

  // The probe is never put in the list. RemoveTask looks for its task id and not for its address,
  // so an outside task can name the one to remove.
  StepTask probe(nullptr, nullptr);
  QZDOWNLOADTASKINFO info;
  info.taskId = 77;
  probe.SetInfo(&info);
  EXPECT_EQ(5, list.RemoveTask(&probe));  // no such id: the count
  info.taskId = 3;
  probe.SetInfo(&info);
  // A hit returns 0, not the position, which was 1 for task 3. A miss returns the count, as above.
  EXPECT_EQ(0, list.RemoveTask(&probe));
  EXPECT_EQ(4, list.Count());
}

}  // namespace
