// The cloud-service context's visit alarm configuration and the visitors of
// the face service's two comparison lists.
#include "engine/context/cloud_service_context.h"

#include <stdint.h>

#include <vector>

#include "engine/context/cloud_service_keyed_list.h"
#include "engine/context/ipc_record_list_copy.h"
#include "engine/context/ipc_result.h"

namespace {

// The type is used directly as an index into visitorsOfType, so it must pass this test before
// either list is touched.
bool IsComparisonType(int32_t type) { return type >= 0 && type < IPC_VISITOR_COMPARISON_TYPES; }

}  // namespace

int32_t CloudServiceContext::SetVisitAlarmComparisonType(int32_t type) {
  return StoreNumber(&visitAlarm.comparisonType, type);
}

IPCVisitAlarmConfig_s CloudServiceContext::GetVisitAlarmConfig() {
  UtilMutexHold hold(&lock);
  return visitAlarm;
}

int32_t CloudServiceContext::SetVisitorListForType(int32_t comparisonType, const QZWVisitor_s* visitors,
                                                   int32_t count, int32_t clear) {
  // A null pointer is accepted with a count of 0, so a caller can empty a list by passing clear
  // and no records.
  if (!IsComparisonType(comparisonType) || count < 0 || (count > 0 && visitors == nullptr)) return IPC_ERR;
  UtilMutexHold hold(&lock);
  // In this method the parameter visitors hides the member list of the same name; the target is
  // the list of the given type.
  QZArrayList<QZWVisitor_s>& list = visitorsOfType[comparisonType];
  if (clear != 0) list.Clear();
  // Records are appended without matching visitorId, so one sent twice is listed twice, unlike in
  // MergeVisitorList.
  return CloudAppendCopies(&list, visitors, count) == 0 ? IPC_OK : IPC_ERR;
}

int32_t CloudServiceContext::GetVisitorListForType(int32_t comparisonType, std::vector<QZWVisitor_s>* out) {
  if (!IsComparisonType(comparisonType) || out == nullptr) return IPC_ERR;
  UtilMutexHold hold(&lock);
  IPCListCopyOut(visitorsOfType[comparisonType], out);
  return IPC_OK;
}

// Replaces the whole configuration, including the values that SetVisitAlarmEnabled and
// SetVisitAlarmComparisonType set one at a time.
int32_t CloudServiceContext::SetVisitAlarmConfig(const IPCVisitAlarmConfig_s& config) {
  UtilMutexHold hold(&lock);
  visitAlarm = config;
  return IPC_OK;
}

int32_t CloudServiceContext::SetVisitAlarmEnabled(int32_t enabled) { return StoreNumber(&visitAlarm.enabled, enabled); }
