// QZDataStatisticsModule: the front of the usage statistics.
//
// The entry points (begin, track phase, end, cancel, record directly) may be
// called from any thread; they forward to the process-wide event generator,
// the cache and the upload strategy. The module exists once per process, is
// made on first use (which starts the upload thread) and is never
// destroyed. The cache and the strategy exist only after Configure: until
// then events are logged and dropped.
//
// The statistics server's address, the access and secret keys and the crash
// folder are settings; none has a built-in value.
#pragma once
#include <stdint.h>

#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "vms-libs/runtime/qz_data_event.h"

struct cJSON;
class QZDataStatisticsCache;
class QZDataStatisticsNetService;
class QZDataUploadStrategy;

// The ten common parameters, set together by the configuring caller.
struct QZDataCommonParams {
  std::string apn, apv, sr, sv, plv, reso, dpi, cpu, rom, ram;
};

#define QZDS_BASE_PATH "/api/data/appStatistics"
#define QZDS_DEFAULT_PORT 443

class QZDataStatisticsModule {
 public:
  static QZDataStatisticsModule* Instance();

  // Entry points.
  static int32_t BeginEvent(const char* eventName, const char* userName);
  static int32_t TrackPhase(int32_t id, int32_t replaceSameName, const char* phaseName, int64_t dt,
                            int32_t ec, const char* clip, const QZDataOptionMap* extra = nullptr);
  // 0 when a record was made and handed on, -1 for an unknown event.
  static int32_t EndEvent(int32_t id, int32_t error, const QZDataOptionMap& options,
                          int64_t durationMs);
  static int32_t CancelEvent(int32_t id);
  static int32_t TrackEvent(const char* eventClass, const char* eventName, const char* userName,
                            const char* path, const QZDataOptionMap& options);
  static int32_t TrackCommonEvent(const char* eventName, const char* userName, const char* path,
                                  const QZDataOptionMap& options);
  static int32_t TrackCommonEventNewPage(const char* eventName, const char* userName,
                                         const char* path, const QZDataOptionMap& options);
  static int32_t TrackExceptionEvent(const char* eventName, const char* userName, const char* path,
                                     const QZDataOptionMap& options);

  // Settings. Strategy kind 0 is the periodic strategy; any other kind
  // leaves none.
  int32_t Configure(const QZDataCommonParams& params, const char* uviText, const char* dbFolder,
                    int32_t strategyKind, int32_t enableUpload, const char* accessKey,
                    const char* secretKey);
  int32_t ConfigureWithFilter(const QZDataCommonParams& params, const char* uviText,
                              const char* dbFolder, int32_t strategyKind, int32_t enableUpload,
                              const char* accessKey, const char* secretKey,
                              const std::set<std::string>& filter);

  int32_t GetMaxRetries();
  int32_t SetMaxRetries(int32_t n);  // -1 below 1
  int32_t GetUploadThreshold();
  int32_t SetUploadThreshold(int32_t n);  // -1 below 1
  int32_t GetUploadPeriodMinutes();
  int32_t SetUploadPeriodMinutes(int32_t minutes);  // -1 below 1
  int32_t GetUploadEnabled();
  void SetUploadEnabled(int32_t enabled);
  bool HasTz();
  int32_t GetTz();
  void SetTz(int32_t value);
  std::string GetLg();
  void SetLg(const char* text);
  std::string GetUvi();
  std::string GetPvi();
  std::string GetSr();
  QZDataCommonParams GetCommonParams();
  void SetCommonParams(const QZDataCommonParams& params);
  void SetExtraParam(const char* key, const char* value);
  QZDataOptionMap GetExtraParams();
  void SetEventFilter(const std::set<std::string>& filter);
  // The statistics server; -1 for a bad URL or port.
  int32_t SetServer(const char* hostUrl, int32_t port);
  // The folder whose crash files the crash-log upload may read and delete.
  void SetCrashFolder(const char* folder);
  std::string GetCrashFolder();

  QZDataStatisticsCache* GetCache();
  std::shared_ptr<QZDataStatisticsCache> CacheRef();
  QZDataUploadStrategy* GetStrategy();
  QZDataStatisticsNetService* NetService() { return netService; }
  int32_t GetMemoryCacheSize();
  int32_t SetMemoryCacheSize(int32_t n);  // -1 below 1
  int32_t FlushCache();
  int32_t StartUpload();
  int32_t StopUpload();

  // True when the filter is empty or holds the record's name.
  bool CanRecord(const QZDataEventRecord& record);
  // pvi = "p%05d%13llu" of a random number and the local time in ms.
  void RegeneratePvi();

  // The "srp" object of an upload body; the caller deletes it.
  static cJSON* BuildPlatformObject(const QZDataCommonParams& params);

 private:
  QZDataStatisticsModule();
  ~QZDataStatisticsModule() = default;  // never destroyed
  void HandOn(const QZDataEventRecord& record);
  void CreateCache(const char* folder);
  void CreateStrategy(int32_t kind);

  std::mutex lock;  // every field below but netService
  int32_t maxRetries = 3;
  int32_t memoryCacheSize = 100;
  int32_t uploadThreshold = 50;
  int32_t uploadPeriodMinutes = 180;
  int32_t uploadEnabled = 0;
  QZDataCommonParams common;
  QZDataOptionMap extraParams;
  std::set<std::string> eventFilter;
  std::string uvi, pvi, lg;
  std::optional<int32_t> tz;
  std::string crashFolder;
  std::shared_ptr<QZDataStatisticsCache> cache;
  std::shared_ptr<QZDataUploadStrategy> strategy;
  QZDataStatisticsNetService* netService = nullptr;
};
