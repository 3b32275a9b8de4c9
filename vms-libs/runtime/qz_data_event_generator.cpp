/*
 * Keeps one list for each open event, with the begun record at index 0 and the phases behind it,
 * and folds that list into the record's ep when the event ends. BeginEvent gives the id that
 * TrackPhase, EndEvent and CancelEvent take; after the end or a cancel, that id finds nothing
 * until it is given out again. The mutex covers each lookup together with its change, so an event
 * cannot vanish while a phase is being added. A second lock guards only the pointer to the
 * process-wide generator, not the calls made on it.
 */
#include "vms-libs/runtime/qz_data_event_generator.h"

#include <cjson/cJSON.h>
#include <stdlib.h>

#include <mutex>

#include "vms-libs/runtime/process_globals.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_mutex.h"
#include "vms-libs/util/util_time.h"

namespace {


}  // namespace

QZDataEventGenerator::QZDataEventGenerator() : ids(6), mutex{} { UtilMutexCreate(&mutex); }

QZDataEventGenerator::~QZDataEventGenerator() { UtilMutexDestroy(&mutex); }

size_t QZDataEventGenerator::OpenCount() {
  UtilMutexHold hold(&mutex);
  return events.size();
}

int32_t QZDataKernelEventGenerator::BeginEvent(const char* eventName, const char* userName) {
  int32_t id = static_cast<int32_t>(ids.Next());
  // Built before the mutex is taken, so the hashing and logging in the constructor do not hold up
  // other events.
  auto record = std::make_shared<QZDataEventRecord>(eventName, userName, "core", "",
                                                    QZDataOptionMap(), id);
  {
    UtilMutexHold hold(&mutex);
    auto& list = events[id];
    list.clear();
    list.push_back(record);
  }
  QZWLog(QZWLOG_MOD_STATISTICS, QZWLOG_INFO, "QZDataStatisticsModule:: [%u] the event (%s) recorded begin\n",
         static_cast<uint32_t>(id), record->name.c_str());
  return id;
}

int32_t QZDataKernelEventGenerator::TrackPhase(int32_t id, int32_t replaceSameName,
                                               const char* phaseName, int64_t dt, int32_t ec,
                                               const char* clip, const QZDataOptionMap* extra) {
  UtilMutexHold hold(&mutex);
  auto found = events.find(id);
  if (found == events.end()) return 0;
  auto phase = std::make_shared<QZDataEventPhase>(phaseName, dt, ec, clip, extra);
  auto& list = found->second;
  bool replaced = false;
  if (replaceSameName) {
    for (size_t i = list.size(); i-- > 0;) {
      // The search runs from the back down to index 0. With record, a, b, c and a new b, the list
      // becomes record, a, b, and c is lost. A phase named like the record takes the record's
      // place; EndEvent then fails at CopyTo and drops the event.
      if (list[i]->name == phase->name) {
        list.resize(i);
        list.push_back(phase);
        replaced = true;
        break;
      }
    }
  }
  if (!replaced) list.push_back(phase);
  QZWLog(QZWLOG_MOD_STATISTICS, QZWLOG_INFO, "QZDataStatisticsModule:: [%u] track phase (%s) with result: %d\n",
         static_cast<uint32_t>(id), phase->name.c_str(), ec);
  return 0;
}

bool QZDataKernelEventGenerator::EndEvent(QZDataEventRecord* out, int32_t id, int32_t error,
                                          const QZDataOptionMap& options, int64_t duration) {
  UtilMutexHold hold(&mutex);
  auto found = events.find(id);
  if (found == events.end()) return false;
  auto& list = found->second;
  if (out == nullptr || list.empty() || !list.front()->CopyTo(out)) {
    RemoveLocked(id);
    return false;
  }
  // The record's ct came from the same clock function at the begin, so a ct of 1000 and a time of
  // 4500 now give a td of 3500.
  if (duration < 0) duration = GetLocalTimeMs() - static_cast<int64_t>(out->ct);
  cJSON* object = cJSON_CreateObject();
  cJSON_AddNumberToObject(object, "td", static_cast<double>(duration));
  cJSON_AddNumberToObject(object, "ec", static_cast<double>(error));
  if (!options.empty()) {
    cJSON* op = cJSON_AddObjectToObject(object, "op");
    for (const auto& pair : options) cJSON_AddStringToObject(op, pair.first.c_str(), pair.second.c_str());
  }
  if (list.size() > 1) {
    cJSON* es = cJSON_AddArrayToObject(object, "es");
    // Starts at 1 because index 0 is the record itself.
    for (size_t i = 1; i < list.size(); ++i) cJSON_AddItemToArray(es, list[i]->ToJson());
  }
  char* printed = cJSON_PrintUnformatted(object);
  out->ep = printed != nullptr ? printed : "";
  cJSON_free(printed);
  cJSON_Delete(object);
  QZWLog(QZWLOG_MOD_STATISTICS, QZWLOG_INFO,
         "QZDataStatisticsModule:: [%u] the event end record with error: %d and duration %lld ms\n",
         static_cast<uint32_t>(id), error, static_cast<long long>(duration));
  RemoveLocked(id);
  return true;
}

int32_t QZDataKernelEventGenerator::CancelEvent(int32_t id) {
  UtilMutexHold hold(&mutex);
  // Erasing an unknown id changes nothing, so canceling twice also returns 0.
  RemoveLocked(id);
  return 0;
}

// The caller holds the mutex.
void QZDataKernelEventGenerator::RemoveLocked(int32_t id) {
  events.erase(id);
  QZWLog(QZWLOG_MOD_STATISTICS, QZWLOG_INFO, "QZDataStatisticsModule:: [%u] the event canceled\n",
         static_cast<uint32_t>(id));
}

namespace {

// std::mutex has a constexpr constructor, so this lock is usable before the dynamic initialisation
// of globals, when start-up may already need it.
std::mutex g_generatorLock;
QZDataKernelEventGenerator* g_generator = nullptr;

}  // namespace

QZDataKernelEventGenerator* QZDataKernelEventGeneratorCreateGlobal(void) {
  std::lock_guard<std::mutex> hold(g_generatorLock);
  if (g_generator == nullptr) g_generator = new QZDataKernelEventGenerator();
  return g_generator;
}

QZDataKernelEventGenerator* QZDataKernelEventGeneratorGet(void) {
  return QZDataKernelEventGeneratorCreateGlobal();
}

void QZDataKernelEventGeneratorDestroyGlobal(void) {
  std::lock_guard<std::mutex> hold(g_generatorLock);
  delete g_generator;
  // Without this reset a later Get would return the deleted object; with it, Get makes a new one.
  g_generator = nullptr;
}

namespace {

void DestroyGlobalAtExit() { QZDataKernelEventGeneratorDestroyGlobal(); }

}  // namespace

// Step 1 of the process-wide start-up: made first, so destroyed last.
void QZProcessGlobalsMakeStatistics() {
  QZDataKernelEventGeneratorCreateGlobal();
  // Handlers run in reverse order of registration, so those registered later still find the
  // generator.
  atexit(&DestroyGlobalAtExit);
}
