// The conversion steps of the VMS page and by-id tasks.
#include "engine/device/ipc_device.h"

#include <ctype.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "engine/context/ipc_result.h"
#include "engine/device/ipc_channel.h"
#include "engine/requests/vms/vms_device_basic_info.h"
#include "engine/tasks/vms/ipc_vms_device_convert.h"
#include "engine/tasks/vms/ipc_vms_device_tasks.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// The width of a channel's speaker and microphone blocks.
constexpr size_t kChannelAudioBytes = 60;

// Step 2: what the device's basic info says of itself replaces what the
// VMS listed; an empty text leaves the listed one.
void ApplyBasicInfo(IPCDEVICE* d, const DeviceBasicInfo& info) {
  if (info.features > 0) d->SetFeatureBits(info.features);
  if (info.swVersion[0] != '\0') d->SetSwVersion(info.swVersion);
  if (info.hwVersion[0] != '\0') d->SetHwVersion(info.hwVersion);
  if (info.deviceModel[0] != '\0') d->SetDevModel(info.deviceModel);
  d->SetRoiRegionCount(info.roiRegNum);
}

// Step 6: a recorder channel's audio values go on the recorder's channel
// that carries its number (channels count from 1 on the server).
void ApplyRecorderAudio(IPCDEVICE* d, const QZWRegionDevice_s& r) {
  if (d->GetBasicInfo()->parentDeviceId <= 0) return;
  IPCChannel* c = d->GetChannelList()->FindChannel(d->GetChannelID() - 1);
  if (c == nullptr) return;
  // The channel keeps a block of its own width: copied within both.
  uint8_t block[kChannelAudioBytes];
  memset(block, 0, sizeof(block));
  memcpy(block, &r.microphone, sizeof(r.microphone) < sizeof(block) ? sizeof(r.microphone) : sizeof(block));
  c->SetAudioMicrophone(block);
  memset(block, 0, sizeof(block));
  memcpy(block, &r.speaker, sizeof(r.speaker) < sizeof(block) ? sizeof(r.speaker) : sizeof(block));
  c->SetAudioSpeaker(block);
  c->SaveMicrophoneCopy();
}

}  // namespace

bool IPCAppVMSDeviceParseTask::AnsweredOrModuleSpecUnreadable() {
  if (Answered()) return true;
  if (iErrorCode != IPC_ERR_SERVER || iSubCode != IPC_VMS_NO_MODULE_SPEC) return false;
  // The server could not read the device's module document: the reply still
  // holds the device, which takes the made-up module document, and the task goes on.
  iErrorCode = 0;
  iSubCode = 0;
  bModuleSpecUnreadable = true;
  return true;
}

bool IPCAppVMSDeviceParseTask::CheckVendor(const QZWRegionDevice_s& r) {
  char maker[sizeof(r.basicInfo.manufacturerName)];
  UtilCopyText(maker, sizeof(maker), r.basicInfo.manufacturerName);
  for (char* p = maker; *p != '\0'; ++p) *p = (char)tolower((unsigned char)*p);
  return maker[0] == '\0' || strstr(maker, IPC_VMS_MAKER_TEXT) != nullptr;
}

void IPCAppVMSDeviceParseTask::ConvertRecord(const QZWRegionDevice_s& r, int64_t key, bool withCapability) {
  IPCDEVICE* d = IPCVmsConvertDevice(pContext, r, IPCVmsConvertOptions{acVmsId, key, true, withCapability});
  if (d == nullptr) return;
  if (iErrorCode == 0 && !CheckVendor(r)) {
    // One rule for another maker's device: the task fails, and this record
    // and the later ones keep only what the server listed.
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppExecutorVMS:: device %lld is of another maker\n",
           (long long)r.id);
    iErrorCode = IPC_ERR;
    iSubCode = IPC_ERR;
  }
  if (iErrorCode == 0) {
    ApplyBasicInfo(d, r.basicInfo);
    IPCVmsApplyModuleSpec(d, r, bModuleSpecUnreadable);
    // The conversion belongs to no list of its own (list type 5, any list).
    IPCVmsApplyCapabilities(d, r, IPC_LIST_ALL);
  }
  IPCVmsApplyAddress(pContext, d, r);
  ApplyRecorderAudio(d, r);
  Keep(d);
}
