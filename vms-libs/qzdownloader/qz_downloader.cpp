/*
 * Applies commands from other threads to a task list that a single thread changes. A command
 * becomes a heap request whose pointer is posted to the input queue; Step takes it out, executes
 * and deletes it, then walks the tasks, starts at most one and reports submissions. Submitted
 * infos are also counted against the task limit before they are queued, through a reservation that
 * is given back later. Setup must come before Start, and without a working thread nothing moves
 * unless the owner calls Step.
 */
#include "vms-libs/qzdownloader/qz_downloader.h"

#include <stdint.h>
#include <string.h>

#include <new>

#include "vms-libs/util/qzwlog.h"

namespace {

constexpr int32_t kInputRecords = 256;
constexpr int32_t kInputPayload = 64;

// The queue copies a whole record into this, so the payload has to stay as large as the size given
// to RecordQueueInit. Requests leave it unused and travel as a pointer in the header.
struct InputRecord {
  RecordQueueHeader header;
  uint8_t payload[kInputPayload];
};

QZDOWNLOADBASEREQUEST* RequestOf(const InputRecord& record) {
  return reinterpret_cast<QZDOWNLOADBASEREQUEST*>(static_cast<intptr_t>(record.header.llParam));
}

}  // namespace

QZDOWNLOADER::QZDOWNLOADER()
    : running(0),
      setUp(0),
      maxRunning(0),
      maxTasks(0),
      notifyQueue(nullptr),
      provider(nullptr),
      taskList(new QZDOWNLOADTASKLIST()),
      submitCount(0),
      inputReady_(0),
      threadStarted_(0),
      pendingInfos_(0) {
  memset(&inputQueue, 0, sizeof(inputQueue));
  memset(&thread, 0, sizeof(thread));
  UtilMutexCreate(&admission_);
  if (RecordQueueInit(1, 0, kInputRecords, kInputPayload, &inputQueue) == 0) {
    // While this stays 0, Step skips the queue and PostRequest refuses every request.
    inputReady_ = 1;
  } else {
    QZWLog(0, QZWLOG_ERROR, "QZDOWNLOADER:: Failed to init input queue\n");
  }
}

QZDOWNLOADER::~QZDOWNLOADER() {
  running.store(0);
  // The working thread has to be gone before the queue, list and provider it uses are deleted.
  Join();
  DeleteQueuedRequests();
  delete taskList;
  taskList = nullptr;
  delete provider;
  provider = nullptr;
  if (inputReady_ != 0) RecordQueueDestroy(&inputQueue);
  inputReady_ = 0;
  UtilMutexDestroy(&admission_);
}

// ---- lifecycle ----

int32_t QZDOWNLOADER::Setup(int32_t maxRunningTasks, int32_t maxTaskCount, QZDOWNLOADTASKPROVIDER* taskProvider,
                            RecordQueue* queue) {
  maxRunning.store(maxRunningTasks);
  maxTasks = maxTaskCount;
  if (taskProvider == nullptr) return RT_ERROR;
  // Setting up again with the same provider must not delete the object that is about to be kept.
  if (provider != taskProvider) delete provider;
  provider = taskProvider;
  notifyQueue = queue;
  setUp = 1;
  return 0;
}

int32_t QZDOWNLOADER::Start(int32_t withThread) {
  if (setUp == 0) return RT_ERROR;
  if (running.load() != 0) return 0;
  // A thread of an earlier start may still be ending; it must be gone
  // before anything else steps the list.
  Join();
  // Set before the thread exists, since ThreadMain leaves its loop as soon as it reads 0.
  running.store(1);
  if (withThread == 0) return 0;
  if (UtilThreadStart(&QZDOWNLOADER::ThreadMain, this, 0, &thread) != 0) {
    running.store(0);
    memset(&thread, 0, sizeof(thread));
    QZWLog(QZWLOG_MOD_DOWNLOADER, QZWLOG_ERROR, "Create QZDownload Working Thread error\n");
    return RT_ERROR;
  }
  threadStarted_ = 1;
  return 0;
}

int32_t QZDOWNLOADER::Stop() {
  // This only clears the flag, and a pass under way still finishes. A working thread then discards
  // everything, while without one the tasks and queued requests remain for the next Start.
  running.store(0);
  return 0;
}

int32_t QZDOWNLOADER::Join() {
  if (threadStarted_ == 0) return RT_ERROR;
  UtilThreadJoin(&thread);
  memset(&thread, 0, sizeof(thread));
  threadStarted_ = 0;
  return 0;
}

int32_t QZDOWNLOADER::StopAndJoin() {
  Stop();
  Join();
  return 0;
}

int64_t QZDOWNLOADER::ThreadMain(void* argument) {
  QZDOWNLOADER* self = static_cast<QZDOWNLOADER*>(argument);
  QZWLog(0, QZWLOG_INFO, "QZDOWNLOADER:: Downloader start\n");
  while (self->running.load() != 0) {
    self->Step();
    SleepMs(5);
  }
  // Done on this thread after its last pass, so the list still has only one thread changing it.
  self->DiscardAll();
  QZWLog(0, QZWLOG_INFO, "QZDOWNLOADER:: Downloader stop\n");
  return 0;
}

// ---- stepping ----

int32_t QZDOWNLOADER::Step() {
  if (running.load() == 0) return 0;

  InputRecord record;
  // The queue is emptied before the walk, so a command takes effect on the tasks in this same
  // pass.
  while (inputReady_ != 0 && RecordQueueTake(&record, &inputQueue) == 0) {
    QZDOWNLOADBASEREQUEST* request = RequestOf(record);
    if (request == nullptr) continue;
    request->Execute();
    delete request;
  }

  // Only this thread changes the list, so the walk itself takes no lock;
  // a removal does, for the readers on other threads.
  int32_t transferring = 0;
  QZDOWNLOADTASK* candidate = nullptr;
  QZArrayListIterator<QZDOWNLOADTASK> walk(taskList);
  while (walk.HasNext()) {
    QZDOWNLOADTASK* task = walk.Next();
    // A negative result asks for the task's removal. A task can become the candidate only after
    // its own Execute in this walk, so the pointer cannot be removed by the walk before Start is
    // called below.
    if (task->Execute() < 0) {
      {
        UtilMutexHold hold(&taskList->mutex);
        walk.Remove();
      }
      continue;
    }
    if (task->IsTransferring()) {
      transferring++;
    } else if (candidate == nullptr && task->IsWaiting()) {
      // The list is in priority order, so the first waiting task met is the one with the highest
      // priority.
      candidate = task;
    }
  }
  // With maxRunning 3, one transfer and two waiting tasks, this pass starts one of them and a
  // later pass can start the other.
  if (transferring < maxRunning.load() && candidate != nullptr) candidate->Start();

  OnRequestSubmitFinish();
  return 0;
}

// The count is cleared only if it still has the value just posted. If 3 is posted and
// SetSubmitCount(5) arrives meanwhile, the exchange fails, 5 stays and the next pass posts it.
int32_t QZDOWNLOADER::OnRequestSubmitFinish() {
  int32_t count = submitCount.load();
  if (count <= 0) return 0;
  QZWLog(0, QZWLOG_INFO, "QZDOWNLOADER:: OnRequestSubmitFinish : %d\n", count);
  if (RecordQueuePost(count, 0, 0, 0, 0, notifyQueue) != 0) {
    QZWLog(0, QZWLOG_ERROR, "QZDOWNLOADER:: Failed to notify OnRequestSubmitFinish: %d\n", count);
  }
  // A count set meanwhile is kept for the next pass.
  submitCount.compare_exchange_strong(count, 0);
  return 0;
}

// A new task joins the list at once, so later infos of the same array can match it. Two infos with
// type 1, name "a" and ids 7 and 8 give one task, which ends up with id 8 and is restarted.
int32_t QZDOWNLOADER::ExecuteSubmit(QZDOWNLOADTASKINFO* infos, int32_t count) {
  if (infos == nullptr) return 0;
  for (int32_t i = 0; i < count; i++) {
    const QZDOWNLOADTASKINFO& info = infos[i];
    QZDOWNLOADTASK* listed = nullptr;
    // An empty name is no key, so such an info goes straight to the provider.
    if (info.name[0] != '\0') {
      for (int32_t j = 0; j < taskList->Count(); j++) {
        QZDOWNLOADTASK* task = taskList->Get(j);
        if (task->GetType() == info.type && strncmp(task->GetName(), info.name, QZ_DOWNLOAD_TEXT_SIZE) == 0) {
          listed = task;
          break;
        }
      }
    }
    if (listed != nullptr) {
      listed->SetTaskId(info.taskId);
      listed->Restart();
      continue;
    }
    QZDOWNLOADTASK* task = provider != nullptr ? provider->CreateTask(&info) : nullptr;
    // On failure the list has not taken the task, so it must be deleted here.
    if (task != nullptr && AddTask(task) != 0) delete task;
  }
  return 0;
}

void QZDOWNLOADER::DiscardAll() {
  DeleteQueuedRequests();
  UtilMutexHold hold(&taskList->mutex);
  taskList->Clear();
}

void QZDOWNLOADER::DeleteQueuedRequests() {
  if (inputReady_ == 0) return;
  InputRecord record;
  while (RecordQueueTake(&record, &inputQueue) == 0) delete RequestOf(record);
}

// ---- commands ----

int32_t QZDOWNLOADER::PostRequest(QZDOWNLOADBASEREQUEST* request) {
  if (request == nullptr || inputReady_ == 0) return RT_ERROR;
  int32_t rc = RecordQueuePost(0, 0, 0, 0, static_cast<int64_t>(reinterpret_cast<intptr_t>(request)),
                               &inputQueue);
  if (rc == 0) return 0;
  // The code is changed because -2 already tells callers of SubmitTasks that the task limit was
  // exceeded.
  return rc == -2 ? RT_REFUSED : RT_ERROR;  // -2: the record queue is full
}

void QZDOWNLOADER::ReleaseSubmitReservation(int32_t count) {
  UtilMutexHold hold(&admission_);
  pendingInfos_ -= count;
}

int32_t QZDOWNLOADER::SubmitTasks(QZDOWNLOADTASKINFO* infos, int32_t count) {
  if (running.load() == 0 || infos == nullptr || count < 1) return RT_ERROR;
  {
    // The check and the reservation share one hold; otherwise two threads could both see the last
    // free place and both take it. GetTaskCount locks the list inside, so admission_ comes before
    // the list's mutex.
    UtilMutexHold hold(&admission_);
    int64_t listed = GetTaskCount();
    // With maxTasks 10, 6 listed and 3 pending, a count of 2 makes 11 and is refused, while 1
    // makes 10 and fits. The sum is 64-bit, so a huge count cannot wrap around.
    if (listed + pendingInfos_ + count > static_cast<int64_t>(maxTasks)) return RT_NO_ROOM;
    pendingInfos_ += count;
  }

  QZDOWNLOADSUBMITREQUEST* request = new (std::nothrow) QZDOWNLOADSUBMITREQUEST(this, infos, count);
  if (request == nullptr) {
    ReleaseSubmitReservation(count);
    return RT_ERROR;
  }
  // Once this returns 0 the stepping thread may already have executed and deleted the request, so
  // it must not be touched again on success.
  int32_t rc = PostRequest(request);
  if (rc != 0) {
    request->infos = nullptr;  // the caller keeps them
    delete request;
  }
  return rc;
}

template <class Request, class Argument>
int32_t QZDOWNLOADER::QueueCommand(Argument argument) {
  if (running.load() == 0) return RT_ERROR;
  Request* request = new (std::nothrow) Request(this, argument);
  if (request == nullptr) return RT_ERROR;
  int32_t rc = PostRequest(request);
  if (rc != 0) delete request;
  return rc;
}

// Takes the request over in every case and deletes it unless the queue accepted it. A null from a
// failed allocation is handled too, so callers can pass the result of new directly.
int32_t QZDOWNLOADER::QueueIds(QZDOWNLOADIDSREQUEST* request) {
  if (request == nullptr) return RT_ERROR;
  int32_t rc = request->IsValid() ? PostRequest(request) : -1;
  if (rc != 0) delete request;
  return rc;
}

int32_t QZDOWNLOADER::StopTasks(const int32_t* ids, int32_t count) {
  if (running.load() == 0 || ids == nullptr || count < 1) return RT_ERROR;
  return QueueIds(new (std::nothrow) QZDOWNLOADSTOPREQUEST(this, ids, count));
}

int32_t QZDOWNLOADER::RestartTasks(const int32_t* ids, int32_t count) {
  if (running.load() == 0 || ids == nullptr || count < 1) return RT_ERROR;
  return QueueIds(new (std::nothrow) QZDOWNLOADRESTARTREQUEST(this, ids, count));
}

int32_t QZDOWNLOADER::RemoveTasks(const int32_t* ids, int32_t count) {
  if (running.load() == 0 || ids == nullptr || count < 1) return RT_ERROR;
  return QueueIds(new (std::nothrow) QZDOWNLOADREMOVEREQUEST(this, ids, count));
}

int32_t QZDOWNLOADER::StopAllTasks(int32_t type) { return QueueCommand<QZDOWNLOADSTOPALLREQUEST>(type); }

int32_t QZDOWNLOADER::RestartAllTasks(int32_t type) { return QueueCommand<QZDOWNLOADRESTARTALLREQUEST>(type); }

int32_t QZDOWNLOADER::RemoveAllTasks(int32_t type) { return QueueCommand<QZDOWNLOADREMOVEALLREQUEST>(type); }

// ---- the list ----

// Other threads read here while the stepping thread works: the key of each
// task is read under the task's own mutex, as is the copy.
int32_t QZDOWNLOADER::GetTaskInfos(int32_t type, QZDOWNLOADTASKINFO* out, int32_t* outCount) {
  if (out == nullptr || outCount == nullptr) return RT_ERROR;
  int32_t n = 0;
  {
    UtilMutexHold hold(&taskList->mutex);
    // The bound on n keeps the writes inside out. Since n advances only after a successful copy, a
    // failed one leaves its slot for the next task.
    for (int32_t i = 0; i < taskList->Count() && n < maxTasks; i++) {
      QZDOWNLOADTASK* task = taskList->Get(i);
      UtilMutexHold taskHold(&task->mutex);
      QZDOWNLOADTASKINFO* info = task->GetInfo();
      if (info != nullptr && info->type == type && out[n].CopyFrom(info) == 0) n++;
    }
  }
  *outCount = n;
  return 0;
}

int32_t QZDOWNLOADER::GetTaskInfo(int32_t taskId, QZDOWNLOADTASKINFO* out) {
  if (out == nullptr) return RT_ERROR;
  int32_t rc = -1;
  UtilMutexHold hold(&taskList->mutex);
  for (int32_t i = 0; i < taskList->Count() && rc != 0; i++) {
    QZDOWNLOADTASK* task = taskList->Get(i);
    UtilMutexHold taskHold(&task->mutex);
    QZDOWNLOADTASKINFO* info = task->GetInfo();
    if (info != nullptr && info->taskId == taskId) rc = out->CopyFrom(info);
  }
  return rc;
}

int32_t QZDOWNLOADER::AddTask(QZDOWNLOADTASK* task) {
  UtilMutexHold hold(&taskList->mutex);
  return taskList->InsertByPriority(task);
}

// The match is by id and the list deletes what it finds, which may be the very object passed in,
// so the caller must not use the pointer afterwards.
int32_t QZDOWNLOADER::RemoveTask(QZDOWNLOADTASK* task) {
  UtilMutexHold hold(&taskList->mutex);
  taskList->RemoveTask(task);
  return 0;
}

int32_t QZDOWNLOADER::GetTaskCount() {
  UtilMutexHold hold(&taskList->mutex);
  return taskList->Count();
}

int32_t QZDOWNLOADER::SetMaxRunning(int32_t n) {
  // Lowering the limit stops no running transfer; Step merely starts nothing until the number has
  // fallen below it.
  maxRunning.store(n);
  return 0;
}
