// The device record's own settings kept by the tool: voice-call mode,
// stored password and HTTP port; and a recorder channel's name.
#include "engine/tasks/system_storage/ipc_system_record_tasks.h"

#include <string.h>

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/ipc_utils_address.h"
#include "engine/device/ipc_channel_list.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/qzwcommhlipc.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// Changes one listed device record or the name of one recorder channel. The voice-call and
// password tasks pass ChangeAndSave a small change that runs and is saved under one hold of the
// device-list lock. The HTTP port task works on a copy of the listed record: it binds the copy to
// the new port, adds it to the list, and puts the old list state back if either fails. The channel
// name goes to the recorder first and is kept in the channel's record once the recorder has
// accepted it.
const IPCSystemTexts kVoiceCallTexts = {361, 362, 363};
const IPCSystemTexts kPasswordTexts = {208, 209, 210};
const IPCSystemTexts kHttpPortTexts = {211, 212, 213};
const IPCSystemTexts kChannelNameTexts = {663, 664, 665};

// The type code the binding splits again into kind and sub-type: a
// recorder's display (3) and a doorbell (4) are named by their sub-type.
int32_t KindCodeOf(const IPCDEVICE* d) {
  int32_t sub = d->GetSubType();
  // A record of type 1 with sub-type 4 gives 4, while type 1 with sub-type 2 gives 1.
  return sub == 3 || sub == 4 ? sub : d->GetDeviceType();
}

}  // namespace

IPCAPPDEVSETVOICECALLMODETASK::IPCAPPDEVSETVOICECALLMODETASK(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                             const DeviceRef& ref, int32_t m)
    : IPCSystemLocalTask(outRequestId, context, ref, kVoiceCallTexts), mode(m) {}

int32_t IPCAPPDEVSETVOICECALLMODETASK::ApplyLocal() {
  return ChangeAndSave([this](IPCDEVICE* d) {
    d->SetVoiceCallMode(mode);
    // ChangeAndSave goes on to the save on this value; a negative one would skip it.
    return IPC_OK;
  });
}

IPCAPPMODIFYDEVICEPWDTASK::IPCAPPMODIFYDEVICEPWDTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                     const DeviceRef& ref, const char* text)
    : IPCSystemLocalTask(outRequestId, context, ref, kPasswordTexts) {
  // A null text becomes an empty password. The task keeps its own copy, so the caller's string may
  // go once the constructor returns.
  UtilCopyText(password, sizeof(password), text != nullptr ? text : "");
}

// A plain memset on an object about to die may be optimised away; explicit_bzero is not.
IPCAPPMODIFYDEVICEPWDTASK::~IPCAPPMODIFYDEVICEPWDTASK() { explicit_bzero(password, sizeof(password)); }

int32_t IPCAPPMODIFYDEVICEPWDTASK::ApplyLocal() {
  return ChangeAndSave([this](IPCDEVICE* d) {
    d->SetPassword(password);
    return IPC_OK;
  });
}

IPCAPPMODIFYDEVICEHTTPPORTTASK::IPCAPPMODIFYDEVICEHTTPPORTTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                               const DeviceRef& ref, int32_t p)
    : IPCSystemLocalTask(outRequestId, context, ref, kHttpPortTexts), port(p) {}

int32_t IPCAPPMODIFYDEVICEHTTPPORTTASK::ApplyLocal() {
  IPCDeviceListContext* list = pContext->GetDeviceListContext();
  // The lock is handled by hand and not through ChangeAndSave, because it is released before the
  // add and taken again to undo a failure.
  if (!LockList()) return iErrorCode = IPC_ERR;
  if (device->GetHttpPort() == port) {
    UnlockList();
    return iErrorCode = IPC_OK;
  }
  // Read before the bind and the online marks, so that the failure path below can restore it.
  const int32_t listState = device->GetListState();
  // What the add needs, from the record as it is listed, on the new port.
  DeviceConnectInfo info;
  memset(&info, 0, sizeof(info));
  info.httpPort = port;
  info.httpsSupport = device->GetHttpsSupport();
  info.kindCode = KindCodeOf(device);
  UtilCopyText(info.ip, sizeof(info.ip), device->GetIP());
  UtilCopyText(info.username, sizeof(info.username), device->GetUsername());
  UtilCopyText(info.password, sizeof(info.password), device->GetPassword());
  UtilCopyText(info.qrCode, sizeof(info.qrCode), device->GetQRCode());
  IPCDEVICE* moved = new IPCDEVICE();
  // Working on a copy leaves the listed record on its old port while the outcome is still open.
  IPCDEVICE::CopyFrom(device, moved);
  int32_t r = list->BindNewDevice(moved, &info, &deviceRef);
  // The structure holds the password in plain text, so it is wiped straight after the bind,
  // whether that worked or not.
  explicit_bzero(&info, sizeof(info));
  if (r == 0) {
    // The listed record stops being reached; the copy takes its place.
    device->SetListOnline(-1, IPC_LIST_ALL);
    moved->SetListOnline(0, deviceRef.iListType);
  }
  UnlockList();
  if (r == 0) r = pContext->AddDeviceToList(nullptr, moved, &deviceRef, 1, 0, 0, 0, 0);
  // Covers a failed bind as well as a failed add. The lock is tried only on failure, as the left
  // side is tested first.
  if (r != 0 && LockList()) {
    device->SetListState(listState);
    UnlockList();
  }
  IPCDEVICE::Release(moved);
  if (r != 0) QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppHandler:: device not added on its new port (%d)\n", r);
  return iErrorCode = r == 0 ? IPC_OK : IPC_ERR;
}

IPCAPPDEVICESETNVRCHANNELNAMETASK::IPCAPPDEVICESETNVRCHANNELNAMETASK(uint32_t* outRequestId,
                                                                     IPCAPPCONTEXT* context, const DeviceRef& ref,
                                                                     int32_t index, const char* text)
    : IPCSystemRemoteTask(outRequestId, context, ref, kChannelNameTexts), channelIndex(index) {
  UtilCopyText(name, sizeof(name), text != nullptr ? text : "");
}

int32_t IPCAPPDEVICESETNVRCHANNELNAMETASK::Send() {
  QZWCOMMHLIPC* ipc = Requests();
  if (ipc == nullptr) return IPC_ERR;
  // With 16 channels, indexes 0 to 15 pass and go out below as 1 to 16, since the request counts
  // channels from 1.
  if (channelIndex < 0 || channelIndex >= device->GetMaxChannels()) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppHandler:: input channel(%d) is out bounds.\n", channelIndex);
    return IPC_ERR;
  }
  return ipc->SetNVRChannelName(name, channelIndex + 1, Answers(), Route());
}

int32_t IPCAPPDEVICESETNVRCHANNELNAMETASK::OnResponse() {
  if (iErrorCode != IPC_OK) return 0;
  UnderListLock([this] {
    IPCChannel* channel = device->GetChannelList()->Get(channelIndex);
    // The entry is looked up after the wait and may be missing by then. This return leaves just
    // the lambda, so UnderListLock still releases the lock.
    if (channel == nullptr) return;
    channel->SetName(name);
    char display[IPC_CHANNEL_DISPLAY_NAME_SIZE];
    // The buffer is not initialised, so it is used only when formatting succeeded; otherwise the
    // previous display name stays.
    if (IPCUtils::FormatChannelName(display, channel->GetChannelId(), name, channel->IsAdded()) == 0)
      channel->SetDisplayName(display);
  });
  return 0;
}
