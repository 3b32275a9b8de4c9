// The plain setters of the device record: words stored as given and
// blocks copied whole, each exactly its field's width. Readers fill the
// blocks in their own layouts; the record keeps them as they came. The
// caller holds the device-list lock.
#include "engine/device/ipc_device.h"

#include <string.h>

// Each use defines one IPCDEVICE member function. The field argument is pasted after "state.", so
// it may be a nested member or an array element such as settings.auxWordPair[0]. The word gets no
// range check, so a reader of the field has to cope with whatever value was passed.
#define IPC_WORD_SETTER(name, field) \
  void IPCDEVICE::name(int32_t v) { state.field = v; }
// The length comes from the field and not from the caller, so b must point to at least
// sizeof(state.field) readable bytes in exactly that layout. Changing the size of a field in the
// record therefore changes what its callers must supply. A null b leaves the former block in
// place; it does not clear it.
#define IPC_BLOCK_SETTER(name, field)                        \
  void IPCDEVICE::name(const void* b) {                      \
    if (b != nullptr) memcpy(&state.field, b, sizeof(state.field)); \
  }

// A setter that must clamp, combine or fan out its value does not fit these two macros and is
// written as a function of its own.
IPC_WORD_SETTER(SetHasPassword, settings.hasPassword)
IPC_WORD_SETTER(SetApPasswordStatus, settings.apPasswordStatus)
IPC_WORD_SETTER(SetHeatmapSwitch, settings.deviceConfig.heatmapSwitch)
IPC_WORD_SETTER(SetStorageLoopStatus, settings.deviceConfig.storageLoopStatus)
IPC_WORD_SETTER(SetVideoMsgSwitch, settings.deviceConfig.videoMsgSwitch)
IPC_WORD_SETTER(SetMediaEncryptSwitch, settings.deviceConfig.mediaEncryptSwitch)
IPC_WORD_SETTER(SetFaceComparisonAlarmSource, settings.deviceConfig.faceComparisonAlarmSource)
IPC_WORD_SETTER(SetPeopleGallerySwitch, settings.deviceConfig.peopleGallerySwitch)
IPC_WORD_SETTER(SetWeatherForecastEnabled, settings.deviceConfig.weatherForecastEnabled)
IPC_WORD_SETTER(SetGreeterEnabled, settings.greeter.greeterEnabled)
IPC_WORD_SETTER(SetAuxWordA, settings.auxWordPair[0])
IPC_WORD_SETTER(SetAuxWordB, settings.auxWordPair[1])
IPC_WORD_SETTER(SetMotionRegionNum, detections.motion.mdRegNum)
IPC_WORD_SETTER(SetVideoShare, moduleSpec.video_share)

IPC_BLOCK_SETTER(SetCoverRegionInfo, settings.coverRegionInfo)
IPC_BLOCK_SETTER(SetMinorStreamInfo, settings.minorStreamInfo)
IPC_BLOCK_SETTER(SetVideoCapability, settings.videoCapability)
IPC_BLOCK_SETTER(SetMainVideoCapability, settings.mainVideoCapability)
IPC_BLOCK_SETTER(SetMinorVideoCapability, settings.minorVideoCapability)
IPC_BLOCK_SETTER(SetVideoOSDInfo, settings.osdInfo)
IPC_BLOCK_SETTER(SetClockInfo, settings.clockInfo)
IPC_BLOCK_SETTER(SetDSTInfo, settings.dstInfo)
IPC_BLOCK_SETTER(SetTimingReboot, settings.timingReboot)
IPC_BLOCK_SETTER(SetDeviceLog, settings.deviceLog)
IPC_BLOCK_SETTER(SetParkConfig, settings.parkConfig)
IPC_BLOCK_SETTER(SetPlatformBound, settings.platformBound)
IPC_BLOCK_SETTER(SetWanType, settings.wanType)
IPC_BLOCK_SETTER(SetWifiConnectionInfo, settings.wifiConnectionInfo)
IPC_BLOCK_SETTER(SetMainsFrequency, settings.mainsFrequency)
IPC_BLOCK_SETTER(SetImageOption, settings.imageOptions)
IPC_BLOCK_SETTER(SetMicAudioConfig, settings.micAudioConfig)
IPC_BLOCK_SETTER(SetSpeakerAudioConfig, settings.speakerAudioConfig)
IPC_BLOCK_SETTER(SetSmartMsgPushCapability, settings.smartMsgPushCapability)
IPC_BLOCK_SETTER(SetAlarmAudioTypeCapability, settings.alarmAudioTypeCapability)
IPC_BLOCK_SETTER(SetDeviceAlarmInfo, settings.deviceAlarmInfo)
IPC_BLOCK_SETTER(SetLinkageCapability, settings.linkageCapability)
IPC_BLOCK_SETTER(SetPassengerFlowInfo, settings.passengerFlowInfo)
IPC_BLOCK_SETTER(SetGreeterAudio, settings.greeter.greeterAudio)
IPC_BLOCK_SETTER(SetGreeterLine, settings.greeter.greeterLine)
IPC_BLOCK_SETTER(SetCondenseVideoInterval, settings.condenseVideoInterval)
IPC_BLOCK_SETTER(SetScanTour, settings.scanTour)
IPC_BLOCK_SETTER(SetMotorStatus, settings.motorStatus)
IPC_BLOCK_SETTER(SetPorts, settings.ports)
IPC_BLOCK_SETTER(SetUpnpStatus, settings.upnpStatus)
IPC_BLOCK_SETTER(SetCloudDeviceStatus, settings.cloudDeviceStatus)
IPC_BLOCK_SETTER(SetCloudBindInfo, settings.cloudBindInfo)
IPC_BLOCK_SETTER(SetFirewall, settings.firewall)
IPC_BLOCK_SETTER(SetUnusualDetection, settings.unusualDetection)
IPC_BLOCK_SETTER(SetUpnpcInfo, settings.upnpcInfo)
IPC_BLOCK_SETTER(SetMainROIRegion, settings.mainROI)
IPC_BLOCK_SETTER(SetMinorROIRegion, settings.minorROI)

int32_t IPCDEVICE::SetMultiSensor(int32_t v) {
  // SetRecordPlan reads this word to choose which module spec it raises: nonzero selects
  // commonModuleSpec, zero moduleSpec. Set it before a record plan is stored. The result is 0 for
  // any value.
  state.moduleSpec.multi_sensor = v;
  return 0;
}

// The two words are one setting and are replaced together; a caller that changes one has to pass
// the other's present value as well.
void IPCDEVICE::SetPlanAdvance(int32_t first, int32_t second) {
  state.settings.planAdvance[0] = first;
  state.settings.planAdvance[1] = second;
}

// As with SetPlanAdvance, both words are overwritten on each call and neither is checked.
void IPCDEVICE::SetTourInfo(int32_t first, int32_t second) {
  state.settings.tourInfo[0] = first;
  state.settings.tourInfo[1] = second;
}

// The WAN status reply record's first fifteen words are the stored ones;
// the block's last word is not the reply's.
void IPCDEVICE::SetWanStatus(const void* b) {
  // The length is written out, 15 words of 4 bytes or 60 bytes, and not taken from the field. With
  // sizeof the copy would read past the reply's words and overwrite the last word of the block.
  if (b != nullptr) memcpy(state.settings.wanStatus, b, 15 * sizeof(int32_t));
}
