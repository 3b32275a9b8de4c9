// The app context's channel-manager functions of a recorder: the request
// functions of the channel-manager tasks (ipc_chm_tasks.h), and the readers
// of the recorder's search: its state and the cameras it found.
#include "engine/context/ipc_app_context.h"

#include <stdlib.h>
#include <string.h>

#include <memory>
#include <new>

#include "engine/context/ipc_result.h"
#include "engine/context/ipc_utils_address.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/tasks/system_storage/ipc_chm_tasks.h"
#include "engine/tasks/system_storage/ipc_storage_task_kit.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// Clamps a count taken from a reply to 0..IPC_CHM_REPORT_CHANNELS, so that -3 becomes 0 and one
// above the limit becomes the limit. MergeChmDeviceLists uses the result both as array size and as
// loop bound, so the two agree.
int32_t Bounded(int32_t n) { return n < 0 ? 0 : (n > IPC_CHM_REPORT_CHANNELS ? IPC_CHM_REPORT_CHANNELS : n); }

// A camera the recorder has added, kept whole as its entry gives it, with
// the MAC's text form beside its number.
QZWChmAddedDevice_s AddedOf(const QZWChmAddedEntry_s& a) {
  QZWChmAddedDevice_s d;
  // The record starts zeroed, so a field that gets no value below reads as zero and not as stack
  // content.
  memset(&d, 0, sizeof(d));
  d.id = a.id;
  d.authResult = a.authResult;
  d.connStatus = a.connStatus;
  d.capability = a.capability;
  d.vender = a.vender;
  d.ifidx = a.ifidx;
  d.online = a.online;
  d.addByUrl = a.addByUrl;
  // Each text copy is given the size of the destination field, so the room of the record sets the
  // bound and not that of the entry. Keep the size and the target of a line together when adding a
  // field.
  UtilCopyText(d.name, sizeof(d.name), a.name);
  UtilCopyText(d.alias, sizeof(d.alias), a.alias);
  UtilCopyText(d.username, sizeof(d.username), a.username);
  UtilCopyText(d.ciphertext, sizeof(d.ciphertext), a.ciphertext);
  UtilCopyText(d.ip, sizeof(d.ip), a.ip);
  UtilCopyText(d.passwdStrength, sizeof(d.passwdStrength), a.passwdStrength);
  UtilCopyText(d.rtspProt, sizeof(d.rtspProt), a.rtspProt);
  UtilCopyText(d.manufacturers, sizeof(d.manufacturers), a.manufacturers);
  UtilCopyText(d.port, sizeof(d.port), a.port);
  UtilCopyText(d.uuid, sizeof(d.uuid), a.uuid);
  d.mac = a.mac;
  // The text is made from the same number that was just stored, so the two forms of the MAC cannot
  // disagree.
  IPCUtils::MacToText(d.macText, a.mac);
  UtilCopyText(d.connectProt, sizeof(d.connectProt), a.connectProt);
  return d;
}

// A camera the recorder's search found, kept whole the same way.
QZWChmProbeDevice_s ProbedOf(const QZWChmProbeEntry_s& p) {
  QZWChmProbeDevice_s d;
  memset(&d, 0, sizeof(d));
  d.vender = p.vender;
  d.ifidx = p.ifidx;
  d.newDevice = p.newDevice;
  d.factoryDefault = p.factoryDefault;
  d.status = p.status;
  UtilCopyText(d.port, sizeof(d.port), p.port);
  UtilCopyText(d.ip, sizeof(d.ip), p.ip);
  UtilCopyText(d.uuid, sizeof(d.uuid), p.uuid);
  UtilCopyText(d.name, sizeof(d.name), p.name);
  UtilCopyText(d.connectProt, sizeof(d.connectProt), p.connectProt);
  d.mac = p.mac;
  IPCUtils::MacToText(d.macText, p.mac);
  return d;
}

// The list emptied and filled with the n entries converted.
template <typename Record, typename Entry, typename Convert>
void Refill(QZArrayList<Record>* list, const Entry* entries, int32_t n, Convert convert) {
  // Clearing first makes the list mirror the latest reply instead of growing with each one. With n
  // at 0 the loop does not run, so a null entries pointer is fine and the list ends empty.
  list->Clear();
  for (int32_t i = 0; i < n; ++i) list->AppendCopy(convert(entries[i]));
}

}  // namespace

int32_t IPCAPPCONTEXT::DevReqChmAddDevice(uint32_t* outId, int32_t count, const QZWChmAddCamera_s* cameras,
                                          const IPCDeviceId* id, int32_t refreshOnly) {
  // An empty camera list is accepted only as a refresh: count 0 with refreshOnly 1 goes on, count
  // 0 with refreshOnly 0 is refused. A count above zero needs the array, and one over
  // IPC_CHM_ADD_CAMERAS is refused whole.
  if (count < 0 || count > IPC_CHM_ADD_CAMERAS || (count > 0 && cameras == nullptr) ||
      (count == 0 && refreshOnly == 0)) {
    return IPC_ERR_ARGUMENT;
  }
  // The lambda captures the parameters by reference, so it must not be kept beyond this call. The
  // task is built inside it because its constructor needs the device that the helper passes in.
  return IPCStoragePostExecutor(this, id, [&](IPCDEVICE* device) {
    return new IPCAppDevChmAddDeviceTask(outId, this, device, id->iListType, cameras, count, refreshOnly);
  });
}

int32_t IPCAPPCONTEXT::DevReqChmDeleteDevice(uint32_t* outId, int32_t count, const int32_t* indexes,
                                             const IPCDeviceId* id) {
  // The recorder's channel ids run 1..64: a count or index beyond is refused,
  // never cut to a shorter list.
  if (count < 1 || count > QZW_CHM_DELETE_IDS || indexes == nullptr) return IPC_ERR_ARGUMENT;
  // Every index is checked before anything is posted, so one bad index refuses the whole request
  // and no partial delete goes out. Indexes count from 0, so QZW_CHM_DELETE_IDS itself is already
  // out of range.
  for (int32_t i = 0; i < count; ++i) {
    if (indexes[i] < 0 || indexes[i] >= QZW_CHM_DELETE_IDS) return IPC_ERR_ARGUMENT;
  }
  return IPCStoragePostExecutor(this, id, [&](IPCDEVICE* device) {
    return new IPCAppDevChmDeleteDeviceTask(outId, this, device, id->iListType, indexes, count);
  });
}

int32_t IPCAPPCONTEXT::DevReqChmDiscoverDevice(uint32_t* outId, const IPCDeviceId* id) {
  return IPCStoragePostExecutor(this, id, [&](IPCDEVICE* device) {
    return new IPCAppDevChmDiscoverDeviceTask(outId, this, device, id->iListType);
  });
}

// The return value is IPC_OK in each case; success or failure of the read is told only through
// result. A caller therefore looks at result before it believes finished or bandwidth, which are 0
// when the device has no request object.
int32_t IPCAPPCONTEXT::PeekChmDiscoverStatus(int32_t* result, int32_t* finished, int32_t* bandwidth,
                                             IPCDEVICE* device, int32_t commId) {
  StorageListLock lock(this);
  QZWCOMMHLIPC* ipc = IPCStorageRequestObject(device);
  int32_t done = 0, rate = 0;
  int32_t r = ipc != nullptr ? ipc->OnGetChmDiscoverStatus(commId, &rate, &done) : IPC_ERR;
  if (result != nullptr) *result = r;
  if (finished != nullptr) *finished = done;
  if (bandwidth != nullptr) *bandwidth = rate;
  return IPC_OK;
}

// The caller has two codes to look at. IPC_ERR as return value means that the counts or the
// buffers could not be had, and then both lists and result stay as they were. Past that point the
// code of the list read goes into result and the function returns IPC_OK.
int32_t IPCAPPCONTEXT::MergeChmDeviceLists(int32_t* result, IPCDEVICE* device, int32_t commId) {
  // The lock is held from reading the counts to the last refill, so the request object stays
  // guarded and others who take this lock never see one list new and the other old.
  StorageListLock lock(this);
  QZWCOMMHLIPC* ipc = IPCStorageRequestObject(device);
  int32_t addedCount = 0, probeCount = 0;
  if (ipc == nullptr || ipc->GetChmFoundCounts(commId, &addedCount, &probeCount) != 0) return IPC_ERR;
  // Reply counts are held to the lists' room.
  addedCount = Bounded(addedCount);
  probeCount = Bounded(probeCount);
  // A count of 0 leaves the pointer null on purpose, which is why the check below tests the count
  // together with the pointer: 0 with null is an empty list, 3 with null is a failed allocation.
  // The trailing parentheses zero the entries.
  std::unique_ptr<QZWChmAddedEntry_s[]> added(addedCount > 0 ? new (std::nothrow) QZWChmAddedEntry_s[addedCount]()
                                                             : nullptr);
  std::unique_ptr<QZWChmProbeEntry_s[]> probed(probeCount > 0 ? new (std::nothrow) QZWChmProbeEntry_s[probeCount]()
                                                              : nullptr);
  if ((addedCount > 0 && added == nullptr) || (probeCount > 0 && probed == nullptr)) return IPC_ERR;
  int32_t r = ipc->OnGetChmAddedList(commId, added.get(), addedCount, probed.get(), probeCount);
  if (result != nullptr) *result = r;
  Refill(device->GetChmAddedDeviceList(), added.get(), addedCount, AddedOf);
  Refill(device->GetChmProbeDeviceList(), probed.get(), probeCount, ProbedOf);
  return IPC_OK;
}
