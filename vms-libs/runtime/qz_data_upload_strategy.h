// Upload strategies: decide when the statistics upload runs.
//
// QZDataUploadStrategyCustom uploads when the cache holds uploadThreshold
// records (OnEvent, on the event's thread) and every uploadPeriodMinutes on
// its own thread "dataupload"; the first pass uploads at once. Its waits run
// on the monotonic clock and end early when the strategy is destroyed.
#pragma once
#include <stdint.h>

#include <atomic>

#include "vms-libs/util/util_mutex.h"
#include "vms-libs/util/util_thread.h"

class QZDataStatisticsNetService;

class QZDataUploadStrategy {
 public:
  explicit QZDataUploadStrategy(QZDataStatisticsNetService* service);
  virtual ~QZDataUploadStrategy();
  QZDataUploadStrategy(const QZDataUploadStrategy&) = delete;
  QZDataUploadStrategy& operator=(const QZDataUploadStrategy&) = delete;

  virtual int32_t OnEvent() = 0;
  // lastUploadTime = now (seconds); schedules an upload. -1 without a
  // net service, else 0.
  virtual int32_t UploadNow();

  QZDataStatisticsNetService* netService;  // not owned
  std::atomic<int64_t> lastUploadTime;
};

class QZDataUploadStrategyCustom : public QZDataUploadStrategy {
 public:
  explicit QZDataUploadStrategyCustom(QZDataStatisticsNetService* service);
  // Stops the thread and waits for it.
  ~QZDataUploadStrategyCustom() override;

  // UploadNow when the cache holds at least uploadThreshold records.
  int32_t OnEvent() override;
  // Starts the thread again (after stopping a running one); 0 or -1.
  int32_t Restart();

  std::atomic<int32_t> stopRequested;

  // Test seam: the monotonic deadline of the thread's wait, 0 when it is
  // not waiting.
  uint64_t WaitDeadlineMs() const { return waitDeadline.load(); }

 private:
  void StopThread();
  static int64_t ThreadMain(void* argument);
  void Run();

  UtilThread thread;
  bool threadStarted;
  UtilMutex wakeLock;
  WaitEvent wake;
  std::atomic<uint64_t> waitDeadline{0};
};
