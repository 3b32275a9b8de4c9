// The bridge link watch: two reads per poll, a poll every 5 s at most.
#include "engine/tasks/system_storage/ipc_system_cpe_info_task.h"

#include <string.h>

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/qz_message.h"
#include "engine/device/ipc_device.h"
#include "engine/device/ipc_device_cpe_status.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/tasks/ipc_reader_wait.h"
#include "platform/plat_clock.h"
#include "vms-libs/util/qzwlog.h"

namespace {

using devreader::ReaderListLock;
using devreader::ReaderRequestObject;

// The watch is of the bridge's own list, whatever list it was found in.
const int32_t kCpeListType = IPC_LIST_TRANSIENT_A;

}  // namespace

IPCAPPDEVGETCPEINFOTASK::IPCAPPDEVGETCPEINFOTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, IPCDEVICE* device)
    : IPCSimpleBaseExecutorTask(outRequestId, context, device, kCpeListType) {
  int32_t via = device != nullptr ? device->GetRouteViaCloud(kCpeListType, 0) : 0;
  route = DeviceRouteOf(via, -1, -1);
}

int32_t IPCAPPDEVGETCPEINFOTASK::OnStart() {
  // The first poll goes out at once, whatever the clock reads.
  polled = false;
  return SetStep(kStepWds);
}

int32_t IPCAPPDEVGETCPEINFOTASK::Send(int32_t step) {
  if (pDevice == nullptr || pContext == nullptr) return IPC_ERR;
  if (step == kStepWds && polled && PlatClockMonotonicMs() - lastPollMs <= kPollGapMs) return kNoRequest;
  ReaderListLock lock(pContext);
  QZWCOMMHLIPC* ipc = ReaderRequestObject(pDevice);
  if (ipc == nullptr) return IPC_ERR;
  // Only the 5 GHz link is watched. A poll's gap counts from its start, so
  // polls go every 5 s however long their answers take.
  if (step == kStepWds) {
    lastPollMs = PlatClockMonotonicMs();
    return ipc->CPEGetWdsStatus(0, 1, CommAnswerQueue(), route);
  }
  if (step == kStepNetwork) return ipc->CPEGetNetworkStatus(CommAnswerQueue(), route);
  return kNoRequest;
}

int32_t IPCAPPDEVGETCPEINFOTASK::NextPoll() {
  // A failed read is not the task's result: the next poll may answer.
  iErrorCode = IPC_OK;
  polled = true;
  return SetStep(kStepWds);
}

int32_t IPCAPPDEVGETCPEINFOTASK::OnResponse(int32_t step) {
  if (iErrorCode != IPC_OK) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppExecutorDev:: CPE info read failed: %d\n", iErrorCode);
    return NextPoll();
  }
  ReaderListLock lock(pContext);
  QZWCOMMHLIPC* ipc = ReaderRequestObject(pDevice);
  if (ipc == nullptr) return NextPoll();
  if (step == kStepWds) {
    iSubCode = 0;
    ipc->OnCPEGetWdsConfig(&wdsConfig, 1, iCommRequestId);
    ipc->OnCPEGetWdsStatus(&wdsStatus, 1, iCommRequestId);
    ipc->OnCPEGetLanInfo(&lanInfo, iCommRequestId);
    // The device-list lock is held: the record is written under it.
    const IPCCpeLinkReading link = {{wdsStatus.connectStatus, wdsStatus.signal, wdsStatus.noise, wdsStatus.ccq,
                                     wdsStatus.txRate, wdsStatus.rxRate, wdsStatus.ackNumber},
                                    wdsStatus.connTime,
                                    lanInfo.macaddr,
                                    wdsConfig.ssid,
                                    wdsConfig.bssid};
    pDevice->SetCPEWdsStatus(link);
    return SetStep(kStepNetwork);
  }
  ipc->OnGetWanStatus(iCommRequestId, &wanStatus);
  ipc->OnGetSystemSys(iCommRequestId, &sys, 1);
  pDevice->SetCPEWanStatus(sys.alias, wanStatus.ipaddr, wanStatus.netmask);
  ++polls;
  PostProgress();
  return NextPoll();
}

void IPCAPPDEVGETCPEINFOTASK::PostProgress() {
  // One bare message per answered poll: the caller reads the fresh block.
  QZMESSAGE m;
  QZMessageClear(&m);
  m.iID = static_cast<int32_t>(uiRequestID);
  m.iParam0 = iErrorCode;
  m.iParam1 = -1;
  m.llParam = 0;
  if (QZMessageSend(&m, GetOutQueue()) != 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppExecutorDev:: CPE info progress of 0x%08x not posted\n",
           (unsigned)uiRequestID);
  }
}

int32_t IPCAPPDEVGETCPEINFOTASK::OnStop() { return PostResultFormatted(0, 538, 540, -1, -1, -1, nullptr); }
