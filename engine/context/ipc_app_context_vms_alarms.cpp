// The set-up and clean-up of the app context's alarm contexts.
#include "engine/context/ipc_app_context.h"

#include "engine/context/alarm_list_contexts.h"
#include "engine/context/ipc_vms_context_setup.h"


// Creates and releases the alarm contexts through two shared helpers, which receive the address of
// the member pointer and can therefore change it. SetupVmsContexts and CleanupVmsContexts call
// these functions in a row with the other VMS contexts. Where a clean-up empties its context
// first, it does so while the pointer is still valid, before the helper gets it.
int32_t IPCAPPCONTEXT::SetupAlarmListContext() {
  return IPCVmsSetupContext(&alarmListContext, this, "SetupAlarmListContext");
}
// The null test lets a clean-up run without an earlier set-up. Ordinary and realtime alarms are
// two separate stores, so each needs its own clearing.
int32_t IPCAPPCONTEXT::CleanupAlarmListContext() {
  if (alarmListContext != nullptr) {
    alarmListContext->ClearAlarms(true);
    alarmListContext->ClearRealtimeAlarms(true);
  }
  return IPCVmsCleanupContext(&alarmListContext, "CleanupAlarmListContext");
}
int32_t IPCAPPCONTEXT::SetupAlarmMessageListContext() {
  return IPCVmsSetupContext(&alarmMessageListContext, this, "SetupAlarmMessageListContext");
}
// Unlike its neighbours, this clean-up has no clearing step and goes straight to the helper.
int32_t IPCAPPCONTEXT::CleanupAlarmMessageListContext() {
  return IPCVmsCleanupContext(&alarmMessageListContext, "CleanupAlarmMessageListContext");
}
int32_t IPCAPPCONTEXT::SetupAlarmOverviewListContext() {
  return IPCVmsSetupContext(&alarmOverviewListContext, this, "SetupAlarmOverviewListContext");
}
int32_t IPCAPPCONTEXT::CleanupAlarmOverviewListContext() {
  if (alarmOverviewListContext != nullptr) alarmOverviewListContext->Clear(true);
  return IPCVmsCleanupContext(&alarmOverviewListContext, "CleanupAlarmOverviewListContext");
}
int32_t IPCAPPCONTEXT::SetupAlarmTypeListContext() {
  return IPCVmsSetupContext(&alarmTypeListContext, this, "SetupAlarmTypeListContext");
}
int32_t IPCAPPCONTEXT::CleanupAlarmTypeListContext() {
  if (alarmTypeListContext != nullptr) alarmTypeListContext->Clear(true);
  return IPCVmsCleanupContext(&alarmTypeListContext, "CleanupAlarmTypeListContext");
}
int32_t IPCAPPCONTEXT::SetupUnreadAlarmNumListContext() {
  return IPCVmsSetupContext(&unreadAlarmNumListContext, this, "SetupUnreadAlarmNumListContext");
}
int32_t IPCAPPCONTEXT::CleanupUnreadAlarmNumListContext() {
  if (unreadAlarmNumListContext != nullptr) unreadAlarmNumListContext->Clear(true);
  return IPCVmsCleanupContext(&unreadAlarmNumListContext, "CleanupUnreadAlarmNumListContext");
}
