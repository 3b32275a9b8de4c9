// The network tasks of one device: WAN, uplink, access point key, firewall
// and UPnP.
#include "engine/tasks/system_storage/ipc_network_device_tasks.h"

#include <string.h>

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/qzwcommhlipc.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// Carries out the network reads and settings of one device, each as a request built in Send and,
// where the answer matters here, an OnResponse that brings the device record up to date. Reads
// hand the answer to a reader of the context or store it themselves, while settings that succeed
// write the values the task already holds. The firewall entry changes share one OnResponse, which
// sends a second request to fetch the lists again. Record writes made here run under the
// device-list lock, and a failed request leaves the record alone.
const IPCSystemTexts kNetTexts = {537, 538, 540};
// Used by the access point key task alone; the other tasks here post kNetTexts.
const IPCSystemTexts kApKeyTexts = {388, 389, 390};

// Writing through a volatile pointer keeps the compiler from dropping the stores, which it could
// do with a memset just before the memory is released. The destructors of the tasks that hold a
// password or key rely on this.
void Wipe(void* p, size_t n) {
  volatile unsigned char* b = static_cast<volatile unsigned char*>(p);
  for (size_t i = 0; i < n; ++i) b[i] = 0;
}

}  // namespace

// ---- WAN and uplink ----

IPCAppDevGetDeviceNetStatusTask::IPCAppDevGetDeviceNetStatusTask(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                                 const DeviceRef& ref)
    : IPCSystemRemoteTask(outRequestId, context, ref, kNetTexts) {}

int32_t IPCAppDevGetDeviceNetStatusTask::Send() {
  QZWCOMMHLIPC* ipc = Requests();
  return ipc != nullptr ? ipc->GetWanStatus(Answers(), Route()) : IPC_ERR;
}

int32_t IPCAppDevGetDeviceNetStatusTask::OnResponse() {
  // The reader's return value becomes the task's outcome, so an answer that arrived but could not
  // be used is still reported as a failure.
  if (iErrorCode == IPC_OK) iErrorCode = pContext->PeekNetStatus(&iSubCode, device, iCommRequestId);
  return 0;
}

IPCAppDevGetDeviceWanTypeTask::IPCAppDevGetDeviceWanTypeTask(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                             const DeviceRef& ref, int32_t kind)
    : IPCSystemRemoteTask(outRequestId, context, ref, kNetTexts), wanKind(kind) {}

int32_t IPCAppDevGetDeviceWanTypeTask::Send() {
  QZWCOMMHLIPC* ipc = Requests();
  return ipc != nullptr ? ipc->GetWanType(wanKind, Answers(), Route()) : IPC_ERR;
}

int32_t IPCAppDevGetDeviceWanTypeTask::OnResponse() {
  // The reader gets the same wanKind as the request did, so the answer is taken for the kind that
  // was asked for.
  if (iErrorCode == IPC_OK) iErrorCode = pContext->PeekWanType(&iSubCode, device, iCommRequestId, wanKind);
  return 0;
}

IPCAppDevSetDeviceWanPPPoETask::IPCAppDevSetDeviceWanPPPoETask(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                               const DeviceRef& ref, const QZWWanPppoe_s& s)
    : IPCSystemRemoteTask(outRequestId, context, ref, kNetTexts), settings(s) {}

// The settings stay in the task until it is destroyed, because Send passes their address; only
// then are they wiped.
IPCAppDevSetDeviceWanPPPoETask::~IPCAppDevSetDeviceWanPPPoETask() { Wipe(&settings, sizeof(settings)); }

int32_t IPCAppDevSetDeviceWanPPPoETask::Send() {
  QZWCOMMHLIPC* ipc = Requests();
  return ipc != nullptr ? ipc->SetWanPppoe(&settings, Answers(), Route()) : IPC_ERR;
}

IPCAppDevSetDeviceWanPPPoEConnectTask::IPCAppDevSetDeviceWanPPPoEConnectTask(uint32_t* outRequestId,
                                                                             IPCAPPCONTEXT* context,
                                                                             const DeviceRef& ref, int32_t op)
    : IPCSystemRemoteTask(outRequestId, context, ref, kNetTexts), operate(op) {}

int32_t IPCAppDevSetDeviceWanPPPoEConnectTask::Send() {
  QZWCOMMHLIPC* ipc = Requests();
  return ipc != nullptr ? ipc->ChangeWanStatus(operate, Answers(), Route()) : IPC_ERR;
}

IPCAPPDEVGETWIFICONNECTIONINFOTASK::IPCAPPDEVGETWIFICONNECTIONINFOTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                                       const DeviceRef& ref)
    : IPCSystemRemoteTask(outRequestId, context, ref, kNetTexts) {}

int32_t IPCAPPDEVGETWIFICONNECTIONINFOTASK::Send() {
  QZWCOMMHLIPC* ipc = Requests();
  return ipc != nullptr ? ipc->GetConnectionType(Answers(), Route()) : IPC_ERR;
}

int32_t IPCAPPDEVGETWIFICONNECTIONINFOTASK::OnResponse() {
  if (iErrorCode != IPC_OK) return 0;
  // The answer is read and stored inside one hold of the lock. The record starts zeroed, so
  // whatever the reader does not fill in is stored as zero and not as stack leftovers.
  UnderListLock([this] {
    QZWConnectionInfo_s info;
    memset(&info, 0, sizeof(info));
    Requests()->OnGetConnectionType(iCommRequestId, &info);
    device->SetWifiConnectionInfo(&info);
  });
  return 0;
}

IPCAPPDEVSETAPPASSWORDTASK::IPCAPPDEVSETAPPASSWORDTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                       const DeviceRef& ref, const char* k)
    : IPCSystemRemoteTask(outRequestId, context, ref, kApKeyTexts) {
  // A null key becomes an empty string, and the copy is bounded by the size of the member array.
  UtilCopyText(key, sizeof(key), k != nullptr ? k : "");
}

// Clears the whole array and not just the length of the string, so no part of the key is left in
// the freed task.
IPCAPPDEVSETAPPASSWORDTASK::~IPCAPPDEVSETAPPASSWORDTASK() { Wipe(key, sizeof(key)); }

int32_t IPCAPPDEVSETAPPASSWORDTASK::Send() {
  QZWCOMMHLIPC* ipc = Requests();
  return ipc != nullptr ? ipc->SetDefaultApKey(key, Answers(), Route()) : IPC_ERR;
}

// ---- firewall ----

IPCAppDevReqGetFirewallTask::IPCAppDevReqGetFirewallTask(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                         const DeviceRef& ref)
    : IPCSystemRemoteTask(outRequestId, context, ref, kNetTexts) {}

int32_t IPCAppDevReqGetFirewallTask::Send() {
  QZWCOMMHLIPC* ipc = Requests();
  return ipc != nullptr ? ipc->GetFirewall(Answers(), Route()) : IPC_ERR;
}

int32_t IPCAppDevReqGetFirewallTask::OnResponse() {
  // This answer is taken as the whole firewall, which holds for the read request but not for the
  // answer to a change; the setting tasks below therefore take other ways.
  if (iErrorCode == IPC_OK) iErrorCode = pContext->PeekFirewall(&iSubCode, device, iCommRequestId);
  return 0;
}

IPCAppDevReqSetFirewallStatusTask::IPCAppDevReqSetFirewallStatusTask(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                                     const DeviceRef& ref, int32_t e, int32_t m)
    : IPCSystemRemoteTask(outRequestId, context, ref, kNetTexts), enabled(e), filterMode(m) {}

int32_t IPCAppDevReqSetFirewallStatusTask::Send() {
  QZWCOMMHLIPC* ipc = Requests();
  return ipc != nullptr ? ipc->SetFirewallStatus(enabled, filterMode, Answers(), Route()) : IPC_ERR;
}

int32_t IPCAppDevReqSetFirewallStatusTask::OnResponse() {
  if (iErrorCode != IPC_OK) return 0;
  // Read as a whole firewall, the set's answer would empty the stored
  // lists; only the two words the device took change.
  UnderListLock([this] {
    // Stops the build if filterMode no longer sits directly behind a single 32-bit word at the
    // start of the record.
    static_assert(offsetof(QZWFirewallConfig_s, filterMode) == sizeof(int32_t), "switch words lead the record");
    QZWFirewallConfig_s* stored = new QZWFirewallConfig_s;
    // Starts from the stored record so that its lists survive; only the two words set next differ.
    // Reading, changing and writing back all happen under one hold of the lock, so a change made
    // in between cannot be lost.
    memcpy(stored, device->GetFirewall(), sizeof(*stored));
    stored->enabled = enabled;
    stored->filterMode = filterMode;
    device->SetFirewall(stored);
    delete stored;
  });
  return 0;
}

// Shared by the add, set and delete tasks. The change has already been accepted when this runs, so
// an error from here on means that the lists could not be read again, not that the device refused
// the change.
int32_t IPCFirewallSectionTask::OnResponse() {
  if (iErrorCode != IPC_OK) return 0;
  // The change's answer holds no list: the lists are read again, within
  // this task's own bounded wait.
  QZWCOMMHLIPC* ipc = nullptr;
  // Starts as an error, so a lock that was not taken and a missing request object both end in the
  // test on id below.
  int32_t id = IPC_ERR;
  if (LockList()) {
    ipc = Requests();
    if (ipc != nullptr) id = ipc->GetFirewall(Answers(), Route());
    // Released before the wait, so the device list is not blocked for as long as the device takes
    // to answer.
    UnlockList();
  }
  // Request ids start at 1; anything lower means that nothing was sent and there is nothing to
  // wait for.
  if (id < 1) {
    iErrorCode = IPC_ERR;
    return 0;
  }
  // From here the task's current request is the reread and no longer the change. The id is set
  // before the wait begins.
  iCommRequestId = id;
  WaitForComm(id);
  // iErrorCode was fine on entry and is tested again because it must now speak for the second
  // request.
  if (iErrorCode == IPC_OK) iErrorCode = pContext->PeekFirewallSections(&iSubCode, device, id);
  return 0;
}

IPCAppDevReqAddFirewallSectionTask::IPCAppDevReqAddFirewallSectionTask(uint32_t* outRequestId,
                                                                       IPCAPPCONTEXT* context, const DeviceRef& ref,
                                                                       int32_t l, int32_t i,
                                                                       const QZWFirewallEntry_s& e)
    : IPCFirewallSectionTask(outRequestId, context, ref, kNetTexts), list(l), index(i), entry(e) {}

int32_t IPCAppDevReqAddFirewallSectionTask::Send() {
  QZWCOMMHLIPC* ipc = Requests();
  return ipc != nullptr ? ipc->AddFirewallEntry(list, index, &entry, Answers(), Route()) : IPC_ERR;
}

IPCAppDevReqSetFirewallSectionTask::IPCAppDevReqSetFirewallSectionTask(uint32_t* outRequestId,
                                                                       IPCAPPCONTEXT* context, const DeviceRef& ref,
                                                                       const QZWFirewallEntry_s& e)
    : IPCFirewallSectionTask(outRequestId, context, ref, kNetTexts), entry(e) {}

// Unlike the add, this passes no list or index; the entry is all the request gets to tell which
// rule is meant.
int32_t IPCAppDevReqSetFirewallSectionTask::Send() {
  QZWCOMMHLIPC* ipc = Requests();
  return ipc != nullptr ? ipc->SetFirewallEntry(&entry, Answers(), Route()) : IPC_ERR;
}

IPCAppDevReqDeleteFirewallSectionTask::IPCAppDevReqDeleteFirewallSectionTask(uint32_t* outRequestId,
                                                                             IPCAPPCONTEXT* context,
                                                                             const DeviceRef& ref, const int32_t* ix,
                                                                             int32_t l, int32_t n)
    : IPCFirewallSectionTask(outRequestId, context, ref, kNetTexts), list(l), count(n) {
  memset(indexes, 0, sizeof(indexes));
  // A bad count is refused as a whole and not cut down, so a delete never goes out for only part
  // of what was asked. A count equal to QZW_FIREWALL_ENTRIES is still accepted, one more is not.
  if (ix == nullptr || n < 1 || n > QZW_FIREWALL_ENTRIES) {
    // A constructor cannot return an error, so the refusal is kept in count and Send turns it into
    // one.
    count = -1;
    return;
  }
  // Reached only with n of at least 1, so the cast to size_t cannot turn a negative count into a
  // huge length. Three indexes copy 12 bytes.
  memcpy(indexes, ix, sizeof(int32_t) * (size_t)n);
}

int32_t IPCAppDevReqDeleteFirewallSectionTask::Send() {
  QZWCOMMHLIPC* ipc = Requests();
  // Returns before any request is made when the constructor refused the indexes, so the device is
  // not contacted.
  if (ipc == nullptr || count < 1) return IPC_ERR;
  return ipc->DeleteFirewallEntries(indexes, list, count, Answers(), Route());
}

// ---- UPnP ----

IPCAppDevReqGetUpnpcInfoTask::IPCAppDevReqGetUpnpcInfoTask(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                           const DeviceRef& ref)
    : IPCSystemRemoteTask(outRequestId, context, ref, kNetTexts) {}

int32_t IPCAppDevReqGetUpnpcInfoTask::Send() {
  QZWCOMMHLIPC* ipc = Requests();
  return ipc != nullptr ? ipc->GetUpnpcInfo(Answers(), Route()) : IPC_ERR;
}

int32_t IPCAppDevReqGetUpnpcInfoTask::OnResponse() {
  // Settings and status have separate requests and separate readers; this one takes the settings,
  // and the status task below uses PeekUpnpStatus.
  if (iErrorCode == IPC_OK) iErrorCode = pContext->PeekUpnpcInfo(&iSubCode, device, iCommRequestId);
  return 0;
}

IPCAppDevReqGetUpnpcStatusTask::IPCAppDevReqGetUpnpcStatusTask(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                               const DeviceRef& ref)
    : IPCSystemRemoteTask(outRequestId, context, ref, kNetTexts) {}

int32_t IPCAppDevReqGetUpnpcStatusTask::Send() {
  QZWCOMMHLIPC* ipc = Requests();
  return ipc != nullptr ? ipc->GetUpnpcStatus(Answers(), Route()) : IPC_ERR;
}

int32_t IPCAppDevReqGetUpnpcStatusTask::OnResponse() {
  if (iErrorCode == IPC_OK) iErrorCode = pContext->PeekUpnpStatus(&iSubCode, device, iCommRequestId);
  return 0;
}

IPCAppDevReqSetUpnpPortTask::IPCAppDevReqSetUpnpPortTask(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                         const DeviceRef& ref, int32_t p, int32_t k)
    : IPCSystemRemoteTask(outRequestId, context, ref, kNetTexts), extPort(p), kind(k) {}

int32_t IPCAppDevReqSetUpnpPortTask::Send() {
  QZWCOMMHLIPC* ipc = Requests();
  return ipc != nullptr ? ipc->SetUpnpPort(extPort, kind, Answers(), Route()) : IPC_ERR;
}

int32_t IPCAppDevReqSetUpnpPortTask::OnResponse() {
  // The record takes the port and kind that were sent, not values from the answer, and only once
  // the request has succeeded. Until then it shows the old mapping.
  if (iErrorCode == IPC_OK) UnderListLock([this] { device->SetUpnpPort(extPort, kind); });
  return 0;
}

IPCAppDevReqSetUpnpcInfoTask::IPCAppDevReqSetUpnpcInfoTask(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                           const DeviceRef& ref, QZWUpnpcInfo_s i)
    : IPCSystemRemoteTask(outRequestId, context, ref, kNetTexts), info(i) {}

int32_t IPCAppDevReqSetUpnpcInfoTask::Send() {
  QZWCOMMHLIPC* ipc = Requests();
  return ipc != nullptr ? ipc->SetUpnpcInfo(info, Answers(), Route()) : IPC_ERR;
}

int32_t IPCAppDevReqSetUpnpcInfoTask::OnResponse() {
  // Stores the same info that Send passed on, so after a success the record agrees with the
  // request without another read.
  if (iErrorCode == IPC_OK) UnderListLock([this] { device->SetUpnpcInfo(&info); });
  return 0;
}
