// The tour tasks of a device channel.
#include "engine/tasks/ptz_gallery/ipc_ptz_tour_tasks.h"

#include <string.h>

#include "engine/comm/qzwcommhl.h"
#include "engine/context/ipc_app_context.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/tasks/ptz_gallery/ipc_ptz_preset_rules.h"
#include "vms-libs/util/util_text_copy.h"

// Each task turns one tour request for a device channel into a Send that gives SendOn a route
// choice and the call to make. Where a task has an OnResponse, it runs once the answer is in, and
// reads look that answer up by iCommRequestId. What is learned or set ends up in the state the
// device object keeps, and the handlers here that write it directly do so between LockList and
// UnlockList. Constructors copy their arguments into the task, so Send and OnResponse don't depend
// on the caller's buffers.
IPCAPPDEVGETTOURTASK::IPCAPPDEVGETTOURTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref,
                                           int32_t channelIndex)
    : IPCPtzRemoteTask(outRequestId, context, ref, channelIndex, ptztext::kGetTour, PTZ_EXTRA_COMM_ID) {}

int32_t IPCAPPDEVGETTOURTASK::Send() {
  return SendOn(PTZ_ROUTE_FORCED,
                [&](QZWCOMMHLIPC* ipc, RecordQueue* q, DeviceRoute r) { return ipc->GetAllTours(q, r); });
}

int32_t IPCAPPDEVGETTOURTASK::OnResponse() {
  // A failed request has no answer to read, so the error already in iErrorCode stays as the
  // result.
  if (iErrorCode != 0) return 0;
  // The answer is looked up with the id and route the send really used; sentRoute, not the route
  // asked for in Send, names the path taken.
  iSubCode = pContext->PeekTours(nullptr, device, channelIndex, iCommRequestId, sentRoute);
  return 0;
}

IPCAPPDEVADDTOURTASK::IPCAPPDEVADDTOURTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref,
                                           int32_t channelIndex, int32_t tourNumber, const char* name)
    : IPCPtzRemoteTask(outRequestId, context, ref, channelIndex, ptztext::kAddTour), tourNumber(tourNumber) {
  // A null name is stored as an empty text, which Send turns back into null.
  UtilCopyText(this->name, sizeof(this->name), name != nullptr ? name : "");
}

int32_t IPCAPPDEVADDTOURTASK::Send() {
  return SendOn(PTZ_ROUTE_DEVICE, [&](QZWCOMMHLIPC* ipc, RecordQueue* q, DeviceRoute r) {
    // An empty name goes out as nullptr, so a caller's null and "" give the same request.
    return ipc->AddTour(name[0] != '\0' ? name : nullptr, tourNumber, q, r);
  });
}

int32_t IPCAPPDEVADDTOURTASK::OnResponse() {
  if (iErrorCode != 0) return 0;
  QZWCOMMHLIPC* ipc = dynamic_cast<QZWCOMMHLIPC*>(device->GetComm());
  // The list entry below takes its name from this buffer, which OnAddTour fills, and not from the
  // name that was asked for.
  char given[QZW_PTZ_NAME_SIZE] = "";
  // A device whose comm is of another class gives a null cast, which counts as IPC_ERR.
  int32_t r = ipc != nullptr ? ipc->OnAddTour(iCommRequestId, given) : IPC_ERR;
  iSubCode = r;
  // iSubCode keeps the exact result while iErrorCode only says that the task failed; the list is
  // left alone.
  if (r != 0) {
    iErrorCode = IPC_ERR;
    return 0;
  }
  // The device has already accepted the tour here, so a failed lock only skips the list update and
  // is not reported as an error.
  if (!LockList()) return 0;
  QZArrayList<IPCTOUR_s>* list = device->GetTourList(channelIndex);
  if (list != nullptr) {
    // Fields other than id and name stay zero.
    IPCTOUR_s* t = new IPCTOUR_s();
    memset(t, 0, sizeof(*t));
    t->id = tourNumber;
    UtilCopyText(t->name, sizeof(t->name), given);
    // The position keeps the list in id order: with 1, 2 and 5 listed, tour 3 belongs at index 2.
    // The list holds the entry only when InsertAt returns 0; otherwise it is still ours to delete.
    if (list->InsertAt(PtzTourInsertPosition(list, tourNumber), t) != 0) delete t;
  }
  UnlockList();
  return 0;
}

IPCAPPDEVMODIFYTOURTASK::IPCAPPDEVMODIFYTOURTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref,
                                                 int32_t channelIndex, const TourDetailInfo& tour)
    : IPCPtzRemoteTask(outRequestId, context, ref, channelIndex, ptztext::kModifyTour), tour(tour) {
  // The caller's struct is copied whole and its name may fill the field with no end, so the last
  // byte is forced to zero.
  this->tour.name[sizeof(this->tour.name) - 1] = '\0';
}

// The class has no OnResponse of its own, so nothing in it puts the changed tour into the device's
// tour list.
int32_t IPCAPPDEVMODIFYTOURTASK::Send() {
  return SendOn(PTZ_ROUTE_DEVICE,
                [&](QZWCOMMHLIPC* ipc, RecordQueue* q, DeviceRoute r) { return ipc->ModifyTour(&tour, q, r); });
}

IPCAPPDEVGETSPECIFICTOURTASK::IPCAPPDEVGETSPECIFICTOURTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                           const DeviceRef& ref, int32_t channelIndex,
                                                           const int32_t* tourNumbers, int32_t count)
    : IPCPtzRemoteTask(outRequestId, context, ref, channelIndex, ptztext::kGetTour, PTZ_EXTRA_COMM_ID), count(0) {
  memset(this->tourNumbers, 0, sizeof(this->tourNumbers));
  memset(details, 0, sizeof(details));
  if (tourNumbers != nullptr && count > 0) {
    // A null array or a count of zero or less leaves count at 0; a count above QZW_TOUR_MAX is
    // cut, and the numbers past it are dropped without an error.
    this->count = count < QZW_TOUR_MAX ? count : QZW_TOUR_MAX;
    // The parameter hides the member of the same name, so this-> is needed here: the bare count
    // would be the uncut value and could overrun the array.
    memcpy(this->tourNumbers, tourNumbers, sizeof(int32_t) * (size_t)this->count);
  }
}

int32_t IPCAPPDEVGETSPECIFICTOURTASK::Send() {
  return SendOn(PTZ_ROUTE_FORCED, [&](QZWCOMMHLIPC* ipc, RecordQueue* q, DeviceRoute r) {
    return ipc->GetSpecificTour(tourNumbers, count, q, r);
  });
}

int32_t IPCAPPDEVGETSPECIFICTOURTASK::OnResponse() {
  if (iErrorCode != 0) return 0;
  // The same numbers and count as in Send are used, so details has room for each tour asked for.
  iSubCode =
      pContext->PeekSpecificTour(tourNumbers, count, device, channelIndex, iCommRequestId, sentRoute, details);
  return 0;
}

IPCAPPDEVDOTOUROPERATIONTASK::IPCAPPDEVDOTOUROPERATIONTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                           const DeviceRef& ref, int32_t channelIndex,
                                                           int32_t tourId, int32_t action)
    : IPCPtzRemoteTask(outRequestId, context, ref, channelIndex, ptztext::kOperateTour), tourId(tourId),
      action(action) {}

int32_t IPCAPPDEVDOTOUROPERATIONTASK::Send() {
  return SendOn(PTZ_ROUTE_DEVICE,
                [&](QZWCOMMHLIPC* ipc, RecordQueue* q, DeviceRoute r) { return ipc->OperateTour(tourId, action, q, r); });
}

// There is no channel parameter: the channel comes from ref.iChannel.
IPCAPPDEVGETTOURINFOTASK::IPCAPPDEVGETTOURINFOTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                   const DeviceRef& ref)
    : IPCPtzRemoteTask(outRequestId, context, ref, ref.iChannel, ptztext::kGeneric) {}

int32_t IPCAPPDEVGETTOURINFOTASK::Send() {
  return SendOn(PTZ_ROUTE_MODEL,
                [&](QZWCOMMHLIPC* ipc, RecordQueue* q, DeviceRoute r) { return ipc->GetTourInfo(q, r); });
}

int32_t IPCAPPDEVGETTOURINFOTASK::OnResponse() {
  // The lock is tried only when there is no error, so this early return never owes an UnlockList.
  if (iErrorCode != 0 || !LockList()) return 0;
  QZWCOMMHLIPC* ipc = dynamic_cast<QZWCOMMHLIPC*>(device->GetComm());
  TourModeInfo mode = {0, 0};
  // The device's tour mode changes only after a good read; on failure the old values stay and the
  // zeros in mode are dropped.
  if (ipc != nullptr && ipc->OnGetTourInfo(&mode, iCommRequestId, sentRoute) == 0)
    device->SetTourInfo(mode.enabled, mode.tourType);
  else
    iErrorCode = IPC_ERR;
  UnlockList();
  return 0;
}

IPCAPPDEVSETTOURINFOTASK::IPCAPPDEVSETTOURINFOTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                   const DeviceRef& ref, int32_t enabled, int32_t tourType)
    : IPCPtzRemoteTask(outRequestId, context, ref, ref.iChannel, ptztext::kGeneric),
      enabled(enabled),
      tourType(tourType) {}

int32_t IPCAPPDEVSETTOURINFOTASK::Send() {
  return SendOn(PTZ_ROUTE_MODEL,
                [&](QZWCOMMHLIPC* ipc, RecordQueue* q, DeviceRoute r) { return ipc->SetTourInfo(enabled, tourType, q, r); });
}

int32_t IPCAPPDEVSETTOURINFOTASK::OnResponse() {
  if (iErrorCode != 0 || !LockList()) return 0;
  // The answer is not read for values: what was sent becomes the device's known state once the
  // request has succeeded.
  device->SetTourInfo(enabled, tourType);
  UnlockList();
  return 0;
}

IPCAPPDEVGETSCANTOURTASK::IPCAPPDEVGETSCANTOURTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                   const DeviceRef& ref)
    : IPCPtzRemoteTask(outRequestId, context, ref, ref.iChannel, ptztext::kGeneric) {}

int32_t IPCAPPDEVGETSCANTOURTASK::Send() {
  return SendOn(PTZ_ROUTE_MODEL,
                [&](QZWCOMMHLIPC* ipc, RecordQueue* q, DeviceRoute r) { return ipc->GetScanTour(q, r); });
}

int32_t IPCAPPDEVGETSCANTOURTASK::OnResponse() {
  if (iErrorCode != 0 || !LockList()) return 0;
  QZWCOMMHLIPC* ipc = dynamic_cast<QZWCOMMHLIPC*>(device->GetComm());
  ScanTourInfo scan;
  memset(&scan, 0, sizeof(scan));
  // As with the tour mode, a null comm or a failed read leaves the device's scan tour as it was
  // and fails the task.
  if (ipc != nullptr && ipc->OnGetScanTour(&scan, iCommRequestId, sentRoute) == 0)
    device->SetScanTour(&scan);
  else
    iErrorCode = IPC_ERR;
  UnlockList();
  return 0;
}

IPCAPPDEVSETSCANTOURTASK::IPCAPPDEVSETSCANTOURTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                   const DeviceRef& ref, const ScanTourInfo& scan)
    : IPCPtzRemoteTask(outRequestId, context, ref, ref.iChannel, ptztext::kGeneric), scan(scan) {}

int32_t IPCAPPDEVSETSCANTOURTASK::Send() {
  return SendOn(PTZ_ROUTE_MODEL,
                [&](QZWCOMMHLIPC* ipc, RecordQueue* q, DeviceRoute r) { return ipc->SetScanTour(&scan, q, r); });
}

int32_t IPCAPPDEVSETSCANTOURTASK::OnResponse() {
  if (iErrorCode != 0 || !LockList()) return 0;
  // The scan tour that was sent is stored, so a later reader sees it without another request.
  device->SetScanTour(&scan);
  UnlockList();
  return 0;
}
