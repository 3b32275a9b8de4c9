// A pool of 1 to 32 worker threads over one bounded job queue. A job is
// bound to one worker or left to any; the queue drains strictly in order,
// so a bound job at the front waits for its worker and holds back the jobs
// behind it. Idle workers poll the queue every 1 ms (no wake-up event).
#pragma once
#include <stdint.h>

#include "vms-libs/util/util_mutex.h"
#include "vms-libs/util/util_thread.h"

#define JOB_QUEUE_SIZE 64  // holds at most 63 jobs
#define WORKER_POOL_MAX 32
#define POOL_JOB_ANY (-1)

typedef void (*PoolJobFunction)(void* argument);

typedef struct PoolJob {
  int32_t target;  // POOL_JOB_ANY or a worker index
  void* argument;
  PoolJobFunction function;
} PoolJob;

typedef struct JobQueue {
  UtilMutex mutex;  // guards everything below
  int32_t closed;   // once 1: no job accepted, idle workers end
  int32_t readIndex;
  int32_t writeIndex;
  PoolJob jobs[JOB_QUEUE_SIZE];
} JobQueue;

typedef struct PoolWorker {
  int32_t index;
  int32_t stop;     // non-zero ends the worker after its current job (atomic)
  uint32_t passes;  // looks at the queue so far (atomic): shows it polled
  JobQueue* queue;
  UtilThread thread;
} PoolWorker;

typedef struct WorkerPool {
  int32_t workerCount;
  JobQueue queue;
  PoolWorker workers[WORKER_POOL_MAX];
} WorkerPool;

[[nodiscard]] int32_t JobQueueInit(JobQueue* queue);
int32_t JobQueueDestroy(JobQueue* queue);
int32_t JobQueueClose(JobQueue* queue);
// Stores a copy of the job for target. 0; -2 closed; -4 full.
int32_t JobQueuePush(int32_t target, const PoolJob* job, JobQueue* queue);
// Takes the front job when it is for any worker or for workerIndex. 0;
// -2 empty and closed; -3 empty, or the front job is another worker's.
int32_t JobQueuePop(int32_t workerIndex, PoolJob* job, JobQueue* queue);

int32_t PoolWorkerStart(int32_t index, JobQueue* queue, PoolWorker* worker);
// 0, or -1 when a started thread could not be joined.
int32_t PoolWorkerJoin(PoolWorker* worker);
// Keeps the first non-zero code; closes the worker's queue. 0.
int32_t PoolWorkerStop(int32_t code, PoolWorker* worker);
int32_t PoolWorkerSubmit(const PoolJob* job, PoolWorker* worker);

// -6 unless 1 <= count <= 32.
[[nodiscard]] int32_t WorkerPoolInit(int32_t count, WorkerPool* pool);
// -1 when any worker failed to start (the others run; jobs bound to a
// failed one are never taken).
int32_t WorkerPoolStart(WorkerPool* pool);
int32_t WorkerPoolJoin(WorkerPool* pool);
// Code 0: closes the queue, the workers finish the queued jobs and end.
// Other codes: the workers also end after their current job.
int32_t WorkerPoolStop(int32_t code, WorkerPool* pool);
// -5 for an index outside the pool, else as JobQueuePush.
int32_t WorkerPoolSubmit(int32_t workerIndex, const PoolJob* job, WorkerPool* pool);
int32_t WorkerPoolSubmitAny(const PoolJob* job, WorkerPool* pool);
// After the join: destroys the queue's mutex. 0.
int32_t WorkerPoolDestroy(WorkerPool* pool);
