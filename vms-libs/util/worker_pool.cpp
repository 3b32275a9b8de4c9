/*
 * Runs submitted jobs on a fixed set of threads that share one ring queue guarded by a mutex. A
 * pool is initialized, started, given jobs, stopped, joined and then destroyed, in that order.
 * Submitting copies a job into the ring, addressed to one worker or to any; each worker polls the
 * front entry, takes it when it is addressed suitably and runs it outside the lock. Closing the
 * queue refuses new jobs but lets workers finish the queued ones, while a nonzero stop code ends a
 * worker before it takes another job. Queue and workers must stay in place until the threads are
 * joined, because the threads hold pointers to them.
 */
#include "vms-libs/util/worker_pool.h"

#include <string.h>

#include "vms-libs/util/util_result.h"

namespace {

int32_t LoadStop(const PoolWorker* w) { return __atomic_load_n(&w->stop, __ATOMIC_ACQUIRE); }

int64_t WorkerRoutine(void* argument) {
  PoolWorker* self = (PoolWorker*)argument;
  JobQueue* q = self->queue;
  while (LoadStop(self) == 0) {
    // A queue without its lock cannot be worked safely.
    if (UtilMutexLock(&q->mutex) != 0) return UTIL_ERR_FAILED;
    __atomic_add_fetch(&self->passes, 1u, __ATOMIC_RELEASE);
    // Equal indexes mean an empty ring. closed matters only here, so jobs queued before the close
    // still run; it is read under the lock because JobQueueClose writes it there.
    if (q->readIndex == q->writeIndex) {
      int32_t closed = q->closed;
      UtilMutexUnlock(&q->mutex);
      if (closed) return 0;
      SleepMs(1);
      continue;
    }
    // Only the front entry is looked at, which keeps jobs in order: one addressed to another
    // worker holds back those behind it until that worker takes it.
    PoolJob* front = &q->jobs[q->readIndex];
    if (front->target == POOL_JOB_ANY || front->target == self->index) {
      // Copied before the index moves, because a push may reuse the slot once the lock is
      // released. Running the job unlocked lets other workers go on and lets the job itself submit
      // more.
      PoolJob job = *front;
      q->readIndex = (q->readIndex + 1) % JOB_QUEUE_SIZE;
      UtilMutexUnlock(&q->mutex);
      if (job.function != nullptr) job.function(job.argument);
      continue;
    }
    UtilMutexUnlock(&q->mutex);
    SleepMs(1);
  }
  return 0;
}

}  // namespace

int32_t JobQueueInit(JobQueue* queue) {
  if (queue == nullptr) return UTIL_ERR_FAILED;
  // Zeroing leaves the ring empty and open. It must come before the mutex is created, or it would
  // wipe it.
  memset(queue, 0, sizeof(*queue));
  return UtilMutexCreate(&queue->mutex) ? 0 : -1;
}

int32_t JobQueueDestroy(JobQueue* queue) {
  if (queue == nullptr) return UTIL_ERR_FAILED;
  UtilMutexDestroy(&queue->mutex);
  return 0;
}

int32_t JobQueueClose(JobQueue* queue) {
  if (queue == nullptr) return UTIL_ERR_FAILED;
  UtilMutexHold hold(&queue->mutex);
  queue->closed = 1;
  return 0;
}

int32_t JobQueuePush(int32_t target, const PoolJob* job, JobQueue* queue) {
  if (queue == nullptr || job == nullptr) return UTIL_ERR_FAILED;
  UtilMutexHold hold(&queue->mutex);
  if (queue->closed) return UTIL_ERR_CLOSED;
  // One slot stays free so that a full ring differs from an empty one. If the size were 8,
  // readIndex 0 and writeIndex 7 would mean 7 jobs, and the next push would be refused.
  if ((queue->writeIndex + 1) % JOB_QUEUE_SIZE == queue->readIndex) return UTIL_ERR_QUEUE_FULL;
  queue->jobs[queue->writeIndex] = *job;
  // The target argument replaces whatever target the caller's job carried.
  queue->jobs[queue->writeIndex].target = target;
  queue->writeIndex = (queue->writeIndex + 1) % JOB_QUEUE_SIZE;
  return 0;
}

int32_t JobQueuePop(int32_t workerIndex, PoolJob* job, JobQueue* queue) {
  if (queue == nullptr || job == nullptr) return UTIL_ERR_FAILED;
  UtilMutexHold hold(&queue->mutex);
  // Never waits. The closed code is given only once the ring is drained; until then a front job
  // for another worker reads as empty.
  if (queue->readIndex == queue->writeIndex) return queue->closed ? UTIL_ERR_CLOSED : UTIL_ERR_EMPTY;
  const PoolJob* front = &queue->jobs[queue->readIndex];
  if (front->target != POOL_JOB_ANY && front->target != workerIndex) return UTIL_ERR_EMPTY;
  *job = *front;
  queue->readIndex = (queue->readIndex + 1) % JOB_QUEUE_SIZE;
  return 0;
}

int32_t PoolWorkerStart(int32_t index, JobQueue* queue, PoolWorker* worker) {
  if (worker == nullptr || queue == nullptr) return UTIL_ERR_FAILED;
  // Must happen before the thread starts, since the routine reads stop, index and queue from this
  // record at once.
  memset(worker, 0, sizeof(*worker));
  worker->index = index;
  worker->queue = queue;
  return UtilThreadStart(WorkerRoutine, worker, 0, &worker->thread) == 0 ? 0 : -1;
}

int32_t PoolWorkerJoin(PoolWorker* worker) {
  if (worker == nullptr) return UTIL_ERR_FAILED;
  // A null handle means a failed start or an earlier join, so there is nothing to wait for and the
  // call succeeds.
  if (worker->thread.handle != nullptr && UtilThreadJoin(&worker->thread) != 0) return UTIL_ERR_FAILED;
  memset(&worker->thread, 0, sizeof(worker->thread));
  return 0;
}

int32_t PoolWorkerStop(int32_t code, PoolWorker* worker) {
  if (worker == nullptr) return UTIL_ERR_FAILED;
  if (code != 0) {
    int32_t none = 0;
    // Swaps only while stop is still 0, so the first nonzero code stays: stopping with 2 and then
    // 3 leaves 2.
    __atomic_compare_exchange_n(&worker->stop, &none, code, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
  }
  // The queue may be shared: stopping one worker of a pool closes the queue for all of them.
  if (worker->queue != nullptr) JobQueueClose(worker->queue);
  return 0;
}

int32_t PoolWorkerSubmit(const PoolJob* job, PoolWorker* worker) {
  if (worker == nullptr) return UTIL_ERR_FAILED;
  return JobQueuePush(worker->index, job, worker->queue);
}

int32_t WorkerPoolInit(int32_t count, WorkerPool* pool) {
  if (pool == nullptr) return UTIL_ERR_FAILED;
  // Tested before the memset, so a bad count leaves the pool as it was.
  if (count < 1 || count > WORKER_POOL_MAX) return UTIL_ERR_BAD_COUNT;
  memset(pool, 0, sizeof(*pool));
  pool->workerCount = count;
  return JobQueueInit(&pool->queue);
}

int32_t WorkerPoolStart(WorkerPool* pool) {
  if (pool == nullptr) return UTIL_ERR_FAILED;
  int32_t rc = 0;
  for (int32_t i = 0; i < pool->workerCount; i++) {
    // A failed start does not end the loop; the other workers still run, and WorkerPoolJoin passes
    // over the one without a handle.
    if (PoolWorkerStart(i, &pool->queue, &pool->workers[i]) != 0) rc = -1;
  }
  return rc;
}

int32_t WorkerPoolJoin(WorkerPool* pool) {
  if (pool == nullptr) return UTIL_ERR_FAILED;
  int32_t rc = 0;
  for (int32_t i = 0; i < pool->workerCount; i++) {
    if (PoolWorkerJoin(&pool->workers[i]) != 0) rc = -1;
  }
  return rc;
}

int32_t WorkerPoolStop(int32_t code, WorkerPool* pool) {
  if (pool == nullptr) return UTIL_ERR_FAILED;
  if (code != 0) {
    for (int32_t i = 0; i < pool->workerCount; i++) {
      int32_t none = 0;
      __atomic_compare_exchange_n(&pool->workers[i].stop, &none, code, false, __ATOMIC_ACQ_REL,
                                  __ATOMIC_ACQUIRE);
    }
  }
  // With code 0 this close alone ends the workers, once the queued jobs are done.
  JobQueueClose(&pool->queue);
  return 0;
}

int32_t WorkerPoolSubmit(int32_t workerIndex, const PoolJob* job, WorkerPool* pool) {
  if (pool == nullptr) return UTIL_ERR_FAILED;
  if (workerIndex < 0 || workerIndex >= pool->workerCount) return UTIL_ERR_NO_ENTRY;
  return JobQueuePush(workerIndex, job, &pool->queue);
}

int32_t WorkerPoolSubmitAny(const PoolJob* job, WorkerPool* pool) {
  if (pool == nullptr) return UTIL_ERR_FAILED;
  return JobQueuePush(POOL_JOB_ANY, job, &pool->queue);
}

int32_t WorkerPoolDestroy(WorkerPool* pool) {
  if (pool == nullptr) return UTIL_ERR_FAILED;
  // The count doubles as a mark of an initialized pool, so a second call does not destroy the
  // mutex again. Join the workers first, as they lock this mutex on every pass.
  if (pool->workerCount > 0) JobQueueDestroy(&pool->queue);
  pool->workerCount = 0;
  return 0;
}
