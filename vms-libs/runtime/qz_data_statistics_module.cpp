/*
 * Takes in tracked events, passes them to the cache and holds the settings around them. Events
 * arrive timed, through BeginEvent, TrackPhase and EndEvent, or complete, through TrackEvent and
 * its variants; both ways end in HandOn, which stores the record and then tells the upload
 * strategy. Configure replaces cache and strategy while other threads may be using them, so
 * methods copy the shared pointer under lock and work on the copy after releasing it. Without a
 * cache HandOn stores nothing.
 */
#include "vms-libs/runtime/qz_data_statistics_module.h"

#include <cjson/cJSON.h>
#include <stdio.h>
#include <stdlib.h>

#include "vms-libs/runtime/qz_data_event_generator.h"
#include "vms-libs/runtime/qz_data_statistics_cache.h"
#include "vms-libs/runtime/qz_data_statistics_net_service.h"
#include "vms-libs/runtime/qz_data_upload_strategy.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/sequence_id.h"
#include "vms-libs/util/util_time.h"

namespace {


// Building a std::string from a null pointer is undefined, so a null setting is stored as empty
// text.
const char* Safe(const char* text) { return text != nullptr ? text : ""; }

// Records made directly are told apart by a number of their own (tag 0,
// starting at 0): two records of one name made in the same millisecond
// would otherwise share their cache key, and one of them would be lost.
SequenceIdGenerator& DirectIds() {
  static SequenceIdGenerator ids(0);
  return ids;
}

}  // namespace

QZDataStatisticsModule* QZDataStatisticsModule::Instance() {
  // A thread that asks while the first call is still constructing waits
  // for it (the upload thread may start asking at once).
  static QZDataStatisticsModule* instance = new QZDataStatisticsModule();
  // The object is never deleted, so a thread still running while the process exits can go on using
  // it.
  return instance;
}

QZDataStatisticsModule::QZDataStatisticsModule() {
  // The service is made once and no method here replaces it, which is why they use netService
  // without taking lock.
  netService = new QZDataStatisticsNetService(QZDS_BASE_PATH, "", QZDS_DEFAULT_PORT);
}

// ---------------------------------------------------------------------------
// Entry points

int32_t QZDataStatisticsModule::BeginEvent(const char* eventName, const char* userName) {
  return QZDataKernelEventGeneratorGet()->BeginEvent(eventName, userName);
}

int32_t QZDataStatisticsModule::TrackPhase(int32_t id, int32_t replaceSameName,
                                           const char* phaseName, int64_t dt, int32_t ec,
                                           const char* clip, const QZDataOptionMap* extra) {
  return QZDataKernelEventGeneratorGet()->TrackPhase(id, replaceSameName, phaseName, dt, ec, clip,
                                                     extra);
}

int32_t QZDataStatisticsModule::EndEvent(int32_t id, int32_t error, const QZDataOptionMap& options,
                                         int64_t durationMs) {
  QZDataEventRecord record;
  // Without a finished record neither the cache nor the strategy hears of the call.
  if (!QZDataKernelEventGeneratorGet()->EndEvent(&record, id, error, options, durationMs)) return -1;
  Instance()->HandOn(record);
  return 0;
}

int32_t QZDataStatisticsModule::CancelEvent(int32_t id) {
  return QZDataKernelEventGeneratorGet()->CancelEvent(id);
}

int32_t QZDataStatisticsModule::TrackEvent(const char* eventClass, const char* eventName,
                                           const char* userName, const char* path,
                                           const QZDataOptionMap& options) {
  QZDataEventRecord record(eventName, userName, eventClass, path, options,
                           static_cast<int32_t>(DirectIds().Next()));
  // HandOn reports nothing back, so the 0 below only says that the record was passed on; the
  // filter or a full cache may still have dropped it.
  Instance()->HandOn(record);
  return 0;
}

int32_t QZDataStatisticsModule::TrackCommonEvent(const char* eventName, const char* userName,
                                                 const char* path, const QZDataOptionMap& options) {
  return TrackEvent("common", eventName, userName, path, options);
}

int32_t QZDataStatisticsModule::TrackCommonEventNewPage(const char* eventName, const char* userName,
                                                        const char* path,
                                                        const QZDataOptionMap& options) {
  // The pvi changes before the record is built, so a GetPvi call made from then on returns the new
  // text.
  Instance()->RegeneratePvi();
  return TrackCommonEvent(eventName, userName, path, options);
}

int32_t QZDataStatisticsModule::TrackExceptionEvent(const char* eventName, const char* userName,
                                                    const char* path,
                                                    const QZDataOptionMap& options) {
  Instance()->RegeneratePvi();
  return TrackEvent("exception", eventName, userName, path, options);
}

void QZDataStatisticsModule::HandOn(const QZDataEventRecord& record) {
  QZWLog(QZWLOG_MOD_STATISTICS, QZWLOG_INFO, "QZDataStatisticsModule:: Track an Event(%s) at %s\n", record.name.c_str(),
         record.path.c_str());
  std::shared_ptr<QZDataStatisticsCache> cacheNow;
  std::shared_ptr<QZDataUploadStrategy> strategyNow;
  {
    // AddRecord comes back through CanRecord, which takes this same non-recursive mutex, so
    // calling it with lock held would deadlock. The copies also keep both objects alive if
    // Configure replaces them meanwhile.
    std::lock_guard<std::mutex> hold(lock);
    cacheNow = cache;
    strategyNow = strategy;
  }
  // The record is stored before OnEvent, so a strategy that looks into the cache finds it there
  // unless it was refused.
  if (cacheNow) cacheNow->AddRecord(record);
  if (strategyNow) strategyNow->OnEvent();
}

// ---------------------------------------------------------------------------
// Settings

int32_t QZDataStatisticsModule::Configure(const QZDataCommonParams& params, const char* uviText,
                                          const char* dbFolder, int32_t strategyKind,
                                          int32_t enableUpload, const char* accessKey,
                                          const char* secretKey) {
  {
    std::lock_guard<std::mutex> hold(lock);
    common = params;
    uvi = Safe(uviText);
    uploadEnabled = enableUpload != 0 ? 1 : 0;
  }
  // Credentials are set before the service resumes. The calls below take lock themselves, so the
  // block above had to end first. The result is 0 even when the database cannot be opened.
  netService->SetCredentials(accessKey, secretKey);
  netService->Resume();
  CreateCache(dbFolder);
  CreateStrategy(strategyKind);
  return 0;
}

int32_t QZDataStatisticsModule::ConfigureWithFilter(const QZDataCommonParams& params,
                                                    const char* uviText, const char* dbFolder,
                                                    int32_t strategyKind, int32_t enableUpload,
                                                    const char* accessKey, const char* secretKey,
                                                    const std::set<std::string>& filter) {
  // The filter comes first, so the new cache does not take in events under the old one.
  SetEventFilter(filter);
  return Configure(params, uviText, dbFolder, strategyKind, enableUpload, accessKey, secretKey);
}

void QZDataStatisticsModule::CreateCache(const char* folder) {
  int32_t size;
  std::shared_ptr<QZDataStatisticsCache> old;
  {
    std::lock_guard<std::mutex> hold(lock);
    size = memoryCacheSize;
    old = cache;
  }
  // The previous cache's memory records go to its database before a new
  // cache counts the rows; the old object goes when its last user lets go.
  if (old) old->Flush(1);
  // Opening and migrating a file can take time, so it is done without lock and events are not held
  // up meanwhile.
  auto fresh = std::make_shared<QZDataStatisticsCacheSql>(size, folder);
  std::lock_guard<std::mutex> hold(lock);
  // The local old still owns the previous cache, so this assignment does not destroy it under
  // lock. Being declared before hold, old is released after the mutex; that matters because the
  // cache's destructor can wait for disk writes.
  cache = fresh;
}

void QZDataStatisticsModule::CreateStrategy(int32_t kind) {
  std::shared_ptr<QZDataUploadStrategy> fresh;
  // Any kind other than 0 leaves the strategy null: events are still cached, but HandOn has no one
  // to tell.
  if (kind == 0) fresh = std::make_shared<QZDataUploadStrategyCustom>(netService);
  std::shared_ptr<QZDataUploadStrategy> old;
  {
    std::lock_guard<std::mutex> hold(lock);
    old = strategy;
    strategy = fresh;
  }
}

// The result is copied while hold still exists, so a setter cannot change a string or map halfway
// through the copy.
#define QZDS_GETTER(type, name, field)        \
  type QZDataStatisticsModule::name() {       \
    std::lock_guard<std::mutex> hold(lock);   \
    return field;                             \
  }

// GetTz gives 0 for an unset value as well as for a stored 0; HasTz tells them apart. GetCache and
// GetStrategy return bare pointers that do not keep the object alive, whereas CacheRef shares
// ownership and stays valid through a concurrent Configure.
QZDS_GETTER(int32_t, GetMaxRetries, maxRetries)
QZDS_GETTER(int32_t, GetUploadThreshold, uploadThreshold)
QZDS_GETTER(int32_t, GetUploadPeriodMinutes, uploadPeriodMinutes)
QZDS_GETTER(int32_t, GetUploadEnabled, uploadEnabled)
QZDS_GETTER(bool, HasTz, tz.has_value())
QZDS_GETTER(int32_t, GetTz, tz.value_or(0))
QZDS_GETTER(std::string, GetLg, lg)
QZDS_GETTER(std::string, GetUvi, uvi)
QZDS_GETTER(std::string, GetPvi, pvi)
QZDS_GETTER(std::string, GetSr, common.sr)
QZDS_GETTER(QZDataCommonParams, GetCommonParams, common)
QZDS_GETTER(QZDataOptionMap, GetExtraParams, extraParams)
QZDS_GETTER(std::string, GetCrashFolder, crashFolder)
QZDS_GETTER(std::shared_ptr<QZDataStatisticsCache>, CacheRef, cache)
QZDS_GETTER(QZDataStatisticsCache*, GetCache, cache.get())
QZDS_GETTER(QZDataUploadStrategy*, GetStrategy, strategy.get())
QZDS_GETTER(int32_t, GetMemoryCacheSize, memoryCacheSize)

#undef QZDS_GETTER

int32_t QZDataStatisticsModule::SetMaxRetries(int32_t n) {
  // A value below 1 is refused and the previous one stays; the setters for threshold, period and
  // memory size do the same.
  if (n < 1) return -1;
  std::lock_guard<std::mutex> hold(lock);
  maxRetries = n;
  return 0;
}

int32_t QZDataStatisticsModule::SetUploadThreshold(int32_t n) {
  if (n < 1) return -1;
  std::lock_guard<std::mutex> hold(lock);
  uploadThreshold = n;
  return 0;
}

int32_t QZDataStatisticsModule::SetUploadPeriodMinutes(int32_t minutes) {
  if (minutes < 1) return -1;
  std::lock_guard<std::mutex> hold(lock);
  uploadPeriodMinutes = minutes;
  return 0;
}

void QZDataStatisticsModule::SetUploadEnabled(int32_t enabled) {
  std::lock_guard<std::mutex> hold(lock);
  uploadEnabled = enabled != 0 ? 1 : 0;
}

void QZDataStatisticsModule::SetTz(int32_t value) {
  std::lock_guard<std::mutex> hold(lock);
  // From here on HasTz is true, even for 0, and no method here unsets it.
  tz = value;
}

void QZDataStatisticsModule::SetLg(const char* text) {
  std::lock_guard<std::mutex> hold(lock);
  lg = Safe(text);
}

void QZDataStatisticsModule::SetCommonParams(const QZDataCommonParams& params) {
  std::lock_guard<std::mutex> hold(lock);
  common = params;
}

void QZDataStatisticsModule::SetExtraParam(const char* key, const char* value) {
  if (key == nullptr) return;
  std::lock_guard<std::mutex> hold(lock);
  // A key set twice keeps the last value. A null value is stored as empty text and does not remove
  // the key.
  extraParams[key] = Safe(value);
}

void QZDataStatisticsModule::SetEventFilter(const std::set<std::string>& filter) {
  std::lock_guard<std::mutex> hold(lock);
  // Replaces the whole set. It is consulted when a record is added, so records already cached stay
  // even if the new filter leaves them out.
  eventFilter = filter;
}

int32_t QZDataStatisticsModule::SetServer(const char* hostUrl, int32_t port) {
  return netService->SetServer(hostUrl, port);
}

void QZDataStatisticsModule::SetCrashFolder(const char* folder) {
  std::lock_guard<std::mutex> hold(lock);
  crashFolder = Safe(folder);
}

int32_t QZDataStatisticsModule::SetMemoryCacheSize(int32_t n) {
  if (n < 1) return -1;
  std::shared_ptr<QZDataStatisticsCache> cacheNow;
  {
    std::lock_guard<std::mutex> hold(lock);
    memoryCacheSize = n;
    cacheNow = cache;
  }
  // ResetQueue can wait for a database write, so it runs after lock is released. Without a cache
  // the size is just kept for the next CreateCache.
  if (cacheNow) cacheNow->ResetQueue(n);
  return 0;
}

int32_t QZDataStatisticsModule::FlushCache() {
  std::shared_ptr<QZDataStatisticsCache> cacheNow = CacheRef();
  return cacheNow ? cacheNow->Flush(1) : 0;
}

int32_t QZDataStatisticsModule::StartUpload() { return netService->Resume(); }

// Only the service is paused: HandOn does not ask about it, so events go on being cached.
int32_t QZDataStatisticsModule::StopUpload() { return netService->Pause(); }

bool QZDataStatisticsModule::CanRecord(const QZDataEventRecord& record) {
  std::lock_guard<std::mutex> hold(lock);
  // An empty filter lets every event through. Names must match whole: a filter holding "open"
  // refuses "open2".
  return eventFilter.empty() || eventFilter.count(record.name) != 0;
}

void QZDataStatisticsModule::RegeneratePvi() {
  int64_t seed = GetLocalTimeMs();
  // Room for 19 characters and the terminator: "p", five digits and a 13-digit time in
  // milliseconds. With n = 42 and seed = 1700000000000 the text is "p000421700000000000".
  char text[20];
  {
    std::lock_guard<std::mutex> hold(lock);
    // rand has one state for the whole process; seeding and drawing under lock keeps two calls of
    // this method from mixing their seeds.
    srand(static_cast<unsigned>(seed));
    int n = abs(rand()) % 100000;
    snprintf(text, sizeof(text), "p%05d%13llu", n, static_cast<unsigned long long>(seed));
    pvi = text;
  }
  QZWLog(QZWLOG_MOD_STATISTICS, QZWLOG_INFO, "QZDataStatisticsModule:: Update Pvi: %s \n", text);
}

// The caller owns the result and must delete it or attach it to a parent object. Null means that
// it could not be allocated.
cJSON* QZDataStatisticsModule::BuildPlatformObject(const QZDataCommonParams& params) {
  cJSON* srp = cJSON_CreateObject();
  if (srp == nullptr) return nullptr;
  cJSON_AddStringToObject(srp, "apn", params.apn.c_str());
  cJSON_AddStringToObject(srp, "apv", params.apv.c_str());
  cJSON_AddStringToObject(srp, "plv", params.plv.c_str());
  cJSON_AddStringToObject(srp, "sv", params.sv.c_str());
  const std::pair<const char*, const std::string*> optional[] = {
      {"reso", &params.reso}, {"dpi", &params.dpi}, {"cpu", &params.cpu},
      {"rom", &params.rom},   {"ram", &params.ram},
  };
  // The four members above are added even when empty, while an empty value here is left out: with
  // only dpi and ram set, the object has six members.
  for (const auto& item : optional) {
    if (!item.second->empty()) cJSON_AddStringToObject(srp, item.first, item.second->c_str());
  }
  return srp;
}
