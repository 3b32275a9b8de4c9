// The multi-point PTZ plan task.
#include "engine/tasks/ptz_gallery/ipc_ptz_plan_tasks.h"

#include <utility>

#include "engine/device/ipc_device.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/requests/ptz_gallery/qzwcommhlipc_ptz_records.h"

// Sends a device one set of PTZ windows repeated over the whole week and, when the device reports
// no error, mirrors the plan in the engine. Send expands the windows into a day-by-day list that
// is local to it, while OnResponse replaces the stored plan with the unexpanded windows, under the
// device-list lock.
IPCAPPDEVSETMULTIPOINTPLANTASK::IPCAPPDEVSETMULTIPOINTPLANTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                               const DeviceRef& ref,
                                                               std::vector<QZWPTZPLAN_s> windows)
    : IPCPtzRemoteTask(outRequestId, context, ref, ref.iChannel, ptztext::kGeneric), windows(std::move(windows)) {}

std::vector<QZWPTZPLAN_s> IPCAPPDEVSETMULTIPOINTPLANTASK::WeekOf(const std::vector<QZWPTZPLAN_s>& windows) {
  std::vector<QZWPTZPLAN_s> week;
  week.reserve(windows.size() * QZW_PTZ_WEEKDAYS);
  for (int32_t day = 0; day < QZW_PTZ_WEEKDAYS; ++day) {
    for (const QZWPTZPLAN_s& w : windows) {
      QZWPTZPLAN_s e = w;
      // One bit per entry: day 0 gives 1 and day 3 gives 8, so two windows over seven days become
      // 14 entries.
      e.weekdays = 1 << day;
      e.actionType = kPtzPlanActionPreset;
      week.push_back(e);
    }
  }
  return week;
}

int32_t IPCAPPDEVSETMULTIPOINTPLANTASK::Send() {
  const std::vector<QZWPTZPLAN_s> week = WeekOf(windows);
  return SendOn(PTZ_ROUTE_DEVICE, [&](QZWCOMMHLIPC* ipc, RecordQueue* q, DeviceRoute r) {
    return ipc->PTZSetPlan(week.data(), (int)week.size(), q, r);
  });
}

int32_t IPCAPPDEVSETMULTIPOINTPLANTASK::OnResponse() {
  // A failed request or a lock not taken leaves the old plan list as it was.
  if (iErrorCode != 0 || !LockList()) return 0;
  QZArrayList<QZWPTZPLAN_s>* plans = device->GetPtzPlanList();
  plans->Clear();
  for (const QZWPTZPLAN_s& w : windows) plans->AppendCopy(w);
  UnlockList();
  return 0;
}
