// The set-up and clean-up of the app context's alarm contexts.
#include <new>

#include "engine/context/alarm_list_contexts.h"
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "vms-libs/util/qzwlog.h"

namespace {

// Makes *slot once, bound to the context, logging its set-up.
template <class T>
int32_t SetupOne(T** slot, IPCAPPCONTEXT* context, const char* name) {
  if (*slot != nullptr) return IPC_OK;
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppContext:: ******** %s ********\n", name);
  *slot = new (std::nothrow) T();
  if (*slot == nullptr) return IPC_ERR;
  (*slot)->SetContext(context);
  return IPC_OK;
}

// Frees *slot (its lists go with it), logging its clean-up.
template <class T>
int32_t CleanupOne(T** slot, const char* name) {
  if (*slot == nullptr) return IPC_OK;
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppContext:: ######## %s ########\n", name);
  delete *slot;
  *slot = nullptr;
  return IPC_OK;
}

}  // namespace

int32_t IPCAPPCONTEXT::SetupAlarmListContext() {
  return SetupOne(&alarmListContext, this, "SetupAlarmListContext");
}
int32_t IPCAPPCONTEXT::CleanupAlarmListContext() {
  if (alarmListContext != nullptr) {
    alarmListContext->ClearAlarms(true);
    alarmListContext->ClearRealtimeAlarms(true);
  }
  return CleanupOne(&alarmListContext, "CleanupAlarmListContext");
}
int32_t IPCAPPCONTEXT::SetupAlarmMessageListContext() {
  return SetupOne(&alarmMessageListContext, this, "SetupAlarmMessageListContext");
}
int32_t IPCAPPCONTEXT::CleanupAlarmMessageListContext() {
  return CleanupOne(&alarmMessageListContext, "CleanupAlarmMessageListContext");
}
int32_t IPCAPPCONTEXT::SetupAlarmOverviewListContext() {
  return SetupOne(&alarmOverviewListContext, this, "SetupAlarmOverviewListContext");
}
int32_t IPCAPPCONTEXT::CleanupAlarmOverviewListContext() {
  if (alarmOverviewListContext != nullptr) alarmOverviewListContext->Clear(true);
  return CleanupOne(&alarmOverviewListContext, "CleanupAlarmOverviewListContext");
}
int32_t IPCAPPCONTEXT::SetupAlarmTypeListContext() {
  return SetupOne(&alarmTypeListContext, this, "SetupAlarmTypeListContext");
}
int32_t IPCAPPCONTEXT::CleanupAlarmTypeListContext() {
  if (alarmTypeListContext != nullptr) alarmTypeListContext->Clear(true);
  return CleanupOne(&alarmTypeListContext, "CleanupAlarmTypeListContext");
}
int32_t IPCAPPCONTEXT::SetupUnreadAlarmNumListContext() {
  return SetupOne(&unreadAlarmNumListContext, this, "SetupUnreadAlarmNumListContext");
}
int32_t IPCAPPCONTEXT::CleanupUnreadAlarmNumListContext() {
  if (unreadAlarmNumListContext != nullptr) unreadAlarmNumListContext->Clear(true);
  return CleanupOne(&unreadAlarmNumListContext, "CleanupUnreadAlarmNumListContext");
}
