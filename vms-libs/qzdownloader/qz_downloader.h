// QZDOWNLOADER: the engine's download manager.
//
// It holds a list of download tasks (QZDOWNLOADTASK), accepts commands for
// them from any thread through a locked input queue of request objects,
// steps every task once per pass on one thread, starts one waiting task per
// pass while fewer than maxRunning are transferring, and posts the submit
// notification (iID = the submit count, nothing else) into the owner's
// notification queue, where the tasks post theirs too. It transfers
// nothing itself: the tasks come from the owner's task provider.
//
// Typical owner (an executor task of the engine's executor thread):
//   downloader->Setup(maxRunning, maxTasks, provider, appOutQueue);
//   downloader->Start(0);      // no thread: the owner steps it
//   ... on every pass: downloader->Step();
//   downloader->Stop();        // when cancelled
//   delete downloader;         // deletes its tasks and the provider
// With Start(1) a working thread of its own steps it every 5 ms instead;
// ending that thread (Stop, then Join) also drops queued commands and every
// task.
//
// Threads: the commands (Submit/Stop/Restart/Remove...), GetTaskInfo(s) and
// GetTaskCount may be called from any thread. Step, AddTask, RemoveTask and
// ExecuteSubmit run on the stepping thread only (the working thread, or the
// owner's thread without one); Setup, Start, Stop, Join and the destructor
// on the owner's thread. The list's mutex is taken before a task's.
//
// Results: 0 success; -1 failure (also: not running); -2 over the task
// limit; -3 input queue full.
#pragma once
#include <stdint.h>

#include <atomic>

#include "vms-libs/qzdownloader/qz_download_request.h"
#include "vms-libs/qzdownloader/qz_download_task_info.h"
#include "vms-libs/qzdownloader/qz_download_task_list.h"
#include "vms-libs/qzdownloader/qz_download_task_provider.h"
#include "vms-libs/runtime/runtime_code.h"
#include "vms-libs/util/record_queue.h"
#include "vms-libs/util/util_mutex.h"
#include "vms-libs/util/util_thread.h"

class QZDOWNLOADER {
 public:
  QZDOWNLOADER();
  // Stops, joins a working thread, drops queued commands unexecuted and
  // deletes every task and the provider.
  ~QZDOWNLOADER();
  QZDOWNLOADER(const QZDOWNLOADER&) = delete;
  QZDOWNLOADER& operator=(const QZDOWNLOADER&) = delete;

  // Stores the limits; with a provider the downloader is set up and owns
  // the provider from here on (one given earlier is deleted). -1 for a null
  // provider. The notification queue is not owned.
  int32_t Setup(int32_t maxRunning, int32_t maxTasks, QZDOWNLOADTASKPROVIDER* provider,
                RecordQueue* notifyQueue);
  // -1 before Setup; 0 when running already. withThread 0: the owner calls
  // Step. Else a working thread steps it; -1 when it cannot start.
  int32_t Start(int32_t withThread);
  int32_t Stop();
  // Waits for the working thread; -1 when none was started.
  int32_t Join();
  int32_t StopAndJoin();
  // One pass; does nothing while not running. 0.
  int32_t Step();

  // Commands: -1 while not running or for bad arguments, nothing queued.
  // SubmitTasks takes infos (made with new[]) over only when it returns 0;
  // on any failure they stay the caller's. -2 when the tasks listed plus
  // the infos of submissions still queued plus count exceed maxTasks.
  int32_t SubmitTasks(QZDOWNLOADTASKINFO* infos, int32_t count);
  int32_t StopTasks(const int32_t* ids, int32_t count);
  int32_t RestartTasks(const int32_t* ids, int32_t count);
  int32_t RemoveTasks(const int32_t* ids, int32_t count);
  int32_t StopAllTasks(int32_t type);
  int32_t RestartAllTasks(int32_t type);
  int32_t RemoveAllTasks(int32_t type);
  // Queues a request: 0, -3 when the queue is full, -1 on any other error.
  // The request stays the caller's on failure.
  int32_t PostRequest(QZDOWNLOADBASEREQUEST* request);

  // Copies the infos of the tasks of the type into out, at most maxTasks of
  // them (out must hold maxTasks elements), and their number into outCount.
  // -1 for null arguments.
  int32_t GetTaskInfos(int32_t type, QZDOWNLOADTASKINFO* out, int32_t* outCount);
  // The info of the first task with the id; -1 when none has it.
  int32_t GetTaskInfo(int32_t taskId, QZDOWNLOADTASKINFO* out);
  // Inserts by priority; the list owns the task on 0.
  int32_t AddTask(QZDOWNLOADTASK* task);
  // Deletes the first task with the task's id; 0.
  int32_t RemoveTask(QZDOWNLOADTASK* task);

  QZDOWNLOADTASKLIST* GetTaskList() { return taskList; }
  int32_t GetTaskCount();
  int32_t SetMaxRunning(int32_t n);
  int32_t GetMaxRunning() const { return maxRunning.load(); }
  void SetSubmitCount(int32_t n) { submitCount.store(n); }
  // Posts the submit notification when the submit count is above 0 and
  // clears the count (also when the post fails). 0.
  int32_t OnRequestSubmitFinish();
  // Deletes every queued request unexecuted, then every task.
  void DiscardAll();

  // For the submit request, on the stepping thread: per info, a listed task
  // of the same type and non-empty name takes the info's task id and is
  // restarted; otherwise the provider makes a new task. 0.
  int32_t ExecuteSubmit(QZDOWNLOADTASKINFO* infos, int32_t count);
  // A submit request's infos no longer wait in the queue.
  void ReleaseSubmitReservation(int32_t count);

  static int64_t ThreadMain(void* downloader);

  // Fields, in this order.
  std::atomic<int32_t> running;
  int32_t setUp;
  std::atomic<int32_t> maxRunning;
  int32_t maxTasks;
  RecordQueue inputQueue;  // locked, strict, 256 records of requests
  RecordQueue* notifyQueue;
  QZDOWNLOADTASKPROVIDER* provider;
  QZDOWNLOADTASKLIST* taskList;
  UtilThread thread;
  std::atomic<int32_t> submitCount;

 private:
  template <class Request, class Argument>
  int32_t QueueCommand(Argument argument);
  int32_t QueueIds(QZDOWNLOADIDSREQUEST* request);
  void DeleteQueuedRequests();

  int32_t inputReady_;
  int32_t threadStarted_;
  // Infos of submissions not yet executed, guarded by admission_ together
  // with the limit check.
  int64_t pendingInfos_;
  UtilMutex admission_;
};
