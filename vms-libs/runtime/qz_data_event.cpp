/*
 * Makes the values that describe usage events and turns them into cJSON trees. A record takes its
 * time, page-visit id and hashed user name when it is constructed. Its ep is kept as text, filled
 * from the options here or by the event generator when an event ends, and becomes a nested object
 * again in ToJson. CopyTo and Equals check the exact dynamic type first, so records and phases can
 * share one list of base pointers.
 */
#include "vms-libs/runtime/qz_data_event.h"

#include <cjson/cJSON.h>
#include <stdio.h>
#include <string.h>

#include <typeinfo>

#include "vms-libs/runtime/qz_data_statistics_module.h"
#include "vms-libs/util/md5.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_time.h"

namespace {


// Takes ownership of object: it is deleted even when printing fails, and the result is then an
// empty string.
std::string PrintAndDelete(cJSON* object) {
  std::string text;
  char* printed = cJSON_PrintUnformatted(object);
  if (printed != nullptr) {
    text = printed;
    cJSON_free(printed);
  }
  cJSON_Delete(object);
  return text;
}

}  // namespace

std::string QZDataOptionMapToJson(const QZDataOptionMap& options) {
  cJSON* object = cJSON_CreateObject();
  if (object == nullptr) return std::string();
  for (const auto& pair : options) cJSON_AddStringToObject(object, pair.first.c_str(), pair.second.c_str());
  return PrintAndDelete(object);
}

bool operator!=(const QZDataEvent& a, const QZDataEvent& b) { return !a.Equals(&b); }

// Only names count here, so two records with one name but different ct are unequal by != and yet
// neither sorts before the other.
bool operator<(const QZDataEvent& a, const QZDataEvent& b) { return a.name < b.name; }

QZDataEventRecord::QZDataEventRecord(const char* eventName, const char* userName,
                                     const char* eventClass, const char* contextPath,
                                     const QZDataOptionMap& options, int32_t sequence)
    : QZDataEvent(eventName != nullptr ? eventName : ""),
      ct(static_cast<uint64_t>(GetLocalTimeMs())),
      path(contextPath != nullptr ? contextPath : ""),
      pvi(QZDataStatisticsModule::Instance()->GetPvi()),
      dty(eventClass != nullptr ? eventClass : ""),
      sequenceId(sequence) {
  const char* user = userName != nullptr ? userName : "";
  char hex[33] = {0};
  Md5Hex(user, static_cast<int32_t>(strlen(user)), hex);
  usi = hex;
  // Neither the user name nor its digest goes to the log.
  QZWLog(QZWLOG_MOD_STATISTICS, QZWLOG_INFO, "QZDataStatisticsModule:: username md5 encrypted\n");
  if (!options.empty()) {
    ep = QZDataOptionMapToJson(options);
    QZWLog(QZWLOG_MOD_STATISTICS, QZWLOG_INFO, "QZDataStatisticsModule:: [%d]Event (%s) has ep: %s \n", sequenceId,
           name.c_str(), ep.c_str());
  }
}

cJSON* QZDataEventRecord::ToJson() const {
  cJSON* object = cJSON_CreateObject();
  if (object == nullptr) return nullptr;
  cJSON_AddStringToObject(object, "eid", name.c_str());
  cJSON_AddStringToObject(object, "usi", usi.c_str());
  // cJSON keeps numbers as double, which is exact up to 2^53, far above a present-day time in
  // milliseconds.
  cJSON_AddNumberToObject(object, "ct", static_cast<double>(ct));
  cJSON_AddStringToObject(object, "dty", dty.c_str());
  if (!path.empty()) cJSON_AddStringToObject(object, "path", path.c_str());
  if (!pvi.empty()) cJSON_AddStringToObject(object, "pvi", pvi.c_str());
  if (!ep.empty()) {
    // Parsing puts ep in as an object instead of an escaped string; text that does not parse is
    // left out and the other fields still go out.
    cJSON* parsed = cJSON_Parse(ep.c_str());
    if (parsed != nullptr) cJSON_AddItemToObject(object, "ep", parsed);
  }
  return object;
}

bool QZDataEventRecord::CopyTo(QZDataEvent* other) const {
  if (other == nullptr || typeid(*other) != typeid(*this)) return false;
  *static_cast<QZDataEventRecord*>(other) = *this;
  return true;
}

bool QZDataEventRecord::Equals(const QZDataEvent* other) const {
  if (other == nullptr || typeid(*other) != typeid(*this)) return false;
  const auto* record = static_cast<const QZDataEventRecord*>(other);
  // usi, ep, path, pvi and dty are not compared, so a record still equals its earlier copy after
  // ep has been filled.
  return record->name == name && record->ct == ct && record->sequenceId == sequenceId;
}

// A sequenceId of 7, the name start and a ct of 1500 give 7:start-1500. The name is joined as a
// string, so the two buffers, which hold only a number and a separator, do not limit its length.
std::string QZDataEventRecord::CacheId() const {
  char prefix[64];
  snprintf(prefix, sizeof(prefix), "%u:", static_cast<uint32_t>(sequenceId));
  char suffix[32];
  snprintf(suffix, sizeof(suffix), "-%llu", static_cast<unsigned long long>(ct));
  return std::string(prefix) + name + suffix;
}

QZDataEventPhase::QZDataEventPhase(const char* phaseName, int64_t duration, int32_t result,
                                   const char* clipText, const QZDataOptionMap* extraPairs)
    : QZDataEvent(phaseName != nullptr ? phaseName : ""),
      dt(duration),
      ec(result),
      clip(clipText != nullptr ? clipText : "") {
  if (extraPairs != nullptr) extra = *extraPairs;
}

cJSON* QZDataEventPhase::ToJson() const {
  cJSON* object = cJSON_CreateObject();
  if (object == nullptr) return nullptr;
  cJSON_AddStringToObject(object, "sn", name.c_str());
  // dt goes out as the unsigned value the caller measured.
  cJSON_AddNumberToObject(object, "dt", static_cast<double>(static_cast<uint64_t>(dt)));
  cJSON_AddNumberToObject(object, "ec", static_cast<double>(ec));
  if (!clip.empty()) cJSON_AddStringToObject(object, "clip", clip.c_str());
  // cJSON appends without looking for an equal key, so an extra pair called dt would stand beside
  // the fixed one.
  for (const auto& pair : extra) cJSON_AddStringToObject(object, pair.first.c_str(), pair.second.c_str());
  return object;
}

bool QZDataEventPhase::CopyTo(QZDataEvent* other) const {
  if (other == nullptr || typeid(*other) != typeid(*this)) return false;
  *static_cast<QZDataEventPhase*>(other) = *this;
  return true;
}

bool QZDataEventPhase::Equals(const QZDataEvent* other) const {
  if (other == nullptr || typeid(*other) != typeid(*this)) return false;
  return other->name == name;
}
