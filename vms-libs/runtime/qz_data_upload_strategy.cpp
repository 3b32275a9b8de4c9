/*
 * Decides when the net service is asked to upload: by record count on the thread that reports an
 * event, and by elapsed time on a thread of its own. Both ways go through UploadNow, whose
 * lastUploadTime they share, so an upload triggered by count also postpones the next timed one.
 */
#include "vms-libs/runtime/qz_data_upload_strategy.h"

#include <memory>

#include "vms-libs/runtime/qz_data_clock_wait.h"
#include "vms-libs/runtime/qz_data_statistics_cache.h"
#include "vms-libs/runtime/qz_data_statistics_module.h"
#include "vms-libs/runtime/qz_data_statistics_net_service.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_time.h"

namespace {
}

QZDataUploadStrategy::QZDataUploadStrategy(QZDataStatisticsNetService* service)
    : netService(service), lastUploadTime(0) {}

QZDataUploadStrategy::~QZDataUploadStrategy() = default;

int32_t QZDataUploadStrategy::UploadNow() {
  // Stamped even when there is no service or the service is busy, so the timer waits a full period
  // either way.
  lastUploadTime = GetTimeSeconds();
  if (netService == nullptr) return -1;
  netService->ScheduleUpload();
  return 0;
}

QZDataUploadStrategyCustom::QZDataUploadStrategyCustom(QZDataStatisticsNetService* service)
    : QZDataUploadStrategy(service), stopRequested(0), thread{}, threadStarted(false),
      wakeLock{}, wake{} {
  UtilMutexCreate(&wakeLock);
  WaitEventCreate(&wake);
  Restart();
}

QZDataUploadStrategyCustom::~QZDataUploadStrategyCustom() {
  StopThread();
  WaitEventDestroy(&wake);
  UtilMutexDestroy(&wakeLock);
}

int32_t QZDataUploadStrategyCustom::OnEvent() {
  std::shared_ptr<QZDataStatisticsCache> cache = QZDataStatisticsModule::Instance()->CacheRef();
  // Above the threshold each further event asks again; ScheduleUpload ignores the calls while an
  // upload runs.
  if (cache && cache->GetCount() >= QZDataStatisticsModule::Instance()->GetUploadThreshold()) {
    return UploadNow();
  }
  return 0;
}

void QZDataUploadStrategyCustom::StopThread() {
  if (!threadStarted) return;
  stopRequested = 1;
  {
    UtilMutexHold hold(&wakeLock);
    WaitEventSignal(&wake);
  }
  UtilThreadJoin(&thread);
  threadStarted = false;
}

int32_t QZDataUploadStrategyCustom::Restart() {
  StopThread();
  // Cleared only after the old thread was joined, or that thread could miss its stop request.
  stopRequested = 0;
  if (UtilThreadStart(&QZDataUploadStrategyCustom::ThreadMain, this, 0, &thread) != 0) {
    QZWLog(QZWLOG_MOD_STATISTICS, QZWLOG_ERROR, "QZDataStatisticsModule:: QZDataStatistics Anonymous Thread create failed\n");
    return -1;
  }
  threadStarted = true;
  return 0;
}

int64_t QZDataUploadStrategyCustom::ThreadMain(void* argument) {
  static_cast<QZDataUploadStrategyCustom*>(argument)->Run();
  return 0;
}

void QZDataUploadStrategyCustom::Run() {
  UtilThreadSetName("dataupload");
  // Read once per thread, so a new period needs Restart; 180 minutes give 10800 seconds.
  const int64_t period =
      static_cast<int64_t>(QZDataStatisticsModule::Instance()->GetUploadPeriodMinutes()) * 60;
  while (stopRequested.load() == 0) {
    int64_t now = GetTimeSeconds();
    int64_t elapsed = now - lastUploadTime.load();
    // A negative elapsed time means the clock was set back; uploading then avoids a wait longer
    // than one period.
    if (elapsed >= 0 && elapsed < period) {
      QZDataClockWait(static_cast<uint64_t>(period - elapsed) * 1000, &wake, &wakeLock,
                      &stopRequested, &waitDeadline);
    } else {
      QZWLog(QZWLOG_MOD_STATISTICS, QZWLOG_INFO, "QZDataStatisticsModule:: upload events timely at time %llu\n",
             static_cast<unsigned long long>(now));
      UploadNow();
      QZDataClockWait(static_cast<uint64_t>(period) * 1000, &wake, &wakeLock, &stopRequested,
                      &waitDeadline);
    }
  }
}
