// IPCDEVICE: the engine's record of one camera, recorder, camera display or
// doorbell camera.
//
// A large plain record: the basic-info block, two module documents, detection
// records, settings and capability blocks, the channel list, twelve owned
// lists and three pointers into the communication layer. It has no lock of
// its own; every reader and writer holds the device-list lock.
//
// Lifetime: tasks on the executor and handler threads keep working on a
// record while other tasks may take it out of its lists, so the record is
// reference counted. `new IPCDEVICE` gives the maker one reference; adding
// the record to an owning list hands that reference to the list; a holder
// that keeps the record across a wait takes its own (IPCDEVICE::Retain, or
// an IPCDeviceHold) under the device-list lock. Any list that disposes of
// the record (remove, clear, destroy) drops only its reference, and the
// record is destroyed with the last one. Fields are still read and written
// only under the device-list lock.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <atomic>

#include "engine/device/audio_capability_records.h"
#include "engine/device/ipc_channel_list.h"
#include "engine/device/ipc_device_blocks.h"
#include "engine/device/ipc_device_cpe_status.h"
#include "engine/device/ipc_device_records.h"
#include "engine/device/ipc_device_route.h"
#include "engine/device/module_spec_info.h"
#include "vms-libs/util/qzarraylist.h"

class CommConfig;
class QZWCOMMHL;
class QZWCOMMEXECUTOR;
class IPCDEVICE;

// The unit texts of a record duration in the user's language (the caller's
// message texts); a null text takes the English word.
struct IPCDurationUnits {
  const char* day;
  const char* hour;
  const char* minute;
  const char* unknown;  // no duration can be worked out (no bit rates known)
};

// Forms a recorder channel's display name (the caller's label text with
// the channel number, and the name when added is set) into out.
typedef void (*IPCChannelNameFormat)(char* out, size_t outSize, int32_t channelIndex, const char* name,
                                     int32_t added);

// The id part of an onboarding code with its terminator.
#define IPC_QR_CODE_ID_SIZE 18

// Owning lists of devices drop their reference instead of deleting.
void QZArrayListDispose(IPCDEVICE* device);

// The 16-byte key by which tasks and handlers name a device.
struct DeviceKey {
  int64_t deviceId;  // the MAC as a number
  int32_t listType;  // IPCDeviceListType; 5 lets a lookup accept any list
  int32_t channel;   // 0-based channel index; -1 for the device itself
};
static_assert(sizeof(DeviceKey) == 16, "the key is passed as 16 bytes");

enum IPCDeviceListType {
  IPC_LIST_CLOUD = 0,
  IPC_LIST_LOCAL = 1,
  IPC_LIST_DIRECT = 2,
  IPC_LIST_TRANSIENT_A = 3,  // never stored
  IPC_LIST_TRANSIENT_B = 4,  // never stored
  IPC_LIST_ALL = 5           // argument only
};

enum IPCDeviceType { IPC_KIND_CAMERA = 0, IPC_KIND_RECORDER = 1, IPC_KIND_CODE2 = 2 };

// Device type texts name a type code (upper-cased, compared whole), which
// splits into the record's kind and sub-type.
// "RORIR.IPCAM" 0, "RORIR.NVR" 1, "TALQUIN.SURVEILLANCECAMERA" 0,
// "TALQUIN.NETWORKVIDEORECORDER" 1, "CAMERADISPLAYER" 3, "DOORBELLCAMERA" 4,
// "ACCESSCONTROLDEVICE" 0, exactly "IPC" 0; anything else (null too) -1.
int32_t IPCDeviceTypeTextToCode(const char* typeText);

// 0 camera (0, 0), 1 recorder (1, 1), 2 (2, 2), 3 camera display (1, 3),
// 4 doorbell camera (0, 4); any other code -1 and -1, result -1.
int32_t IPCDeviceSplitTypeCode(int32_t* kind, int32_t* subType, int32_t code);

// The device id a MAC text names, the inverse of
// IPCDEVICE::SetMacFromDeviceID: six groups of two hex digits (either case)
// separated by '-' or ':', the first group in bits 40..47. 0, or -1 with
// *outId untouched for any other text, for the all-zero MAC (no id) and for
// a null argument.
int32_t IPCDeviceIdFromMacText(int64_t* outId, const char* macText);

class IPCDEVICE {
 public:
  IPCDEVICE();
  // Destroy only a record nobody else holds (a fresh record, or through
  // Release); shared records go through Release.
  ~IPCDEVICE();
  IPCDEVICE(const IPCDEVICE&) = delete;
  IPCDEVICE& operator=(const IPCDEVICE&) = delete;

  // ---- Lifetime ----
  // Takes a reference; returns the record (null stays null).
  static IPCDEVICE* Retain(IPCDEVICE* device);
  // Drops a reference; the last one destroys the record. Null is ignored.
  static void Release(IPCDEVICE* device);
  int32_t GetRefCount() const { return refs.load(std::memory_order_acquire); }

  // ---- Life cycle and copy ----
  int32_t Reset();
  // Unregisters and destroys the request object (if any), then Reset.
  int32_t ReleaseCommAndReset();
  // Makes target a copy of source; returns source's audioAlarmClockMaxNum.
  static int32_t CopyFrom(const IPCDEVICE* source, IPCDEVICE* target);
  IPCDeviceBasicInfo* GetBasicInfo() { return &state.basic; }
  const IPCDeviceBasicInfo* GetBasicInfo() const { return &state.basic; }
  IPCDeviceState* GetState() { return &state; }
  const IPCDeviceState* GetState() const { return &state; }
  IPCDeviceSettings* GetSettings() { return &state.settings; }
  const IPCDeviceSettings* GetSettings() const { return &state.settings; }

  // ---- Communication pointers (the request object is owned) ----
  QZWCOMMHL* GetComm() const { return comm; }
  // Nothing when it is the object held already; else with destroyOld set
  // the old one is destroyed first (with 0 the caller keeps it).
  void SetComm(QZWCOMMHL* object, int32_t destroyOld);
  int32_t DestroyComm();
  QZWCOMMHL* GetCloudComm() const { return cloudComm; }
  void SetCloudComm(QZWCOMMHL* object) { cloudComm = object; }
  QZWCOMMEXECUTOR* GetCommExecutor() const { return commExecutor; }
  void SetCommExecutor(QZWCOMMEXECUTOR* executor) { commExecutor = executor; }
  CommConfig* GetCommSchema() const { return commSchema; }
  void SetCommSchema(CommConfig* schema) { commSchema = schema; }
  // 1 while the record owes itself the request object of the share it
  // became shared in by: a task held it then, and the object a task may be
  // using is not replaced under it (IPCDeviceListContext::BindShareWhenFree).
  // Read and written under the device-list lock; a reset record owes none.
  int32_t IsShareBindPending() const { return shareBindPending; }
  void SetShareBindPending(int32_t flag) { shareBindPending = flag != 0 ? 1 : 0; }
  // 1 while the record owes itself a new request object for its address or
  // its cloud fields (IPCDeviceListContext::RebindDevice found it held).
  // Read and written under the device-list lock; a reset record owes none.
  int32_t IsRebindPending() const { return rebindPending; }
  void SetRebindPending(int32_t flag) { rebindPending = flag != 0 ? 1 : 0; }
  // ---- Routes and region hosts (ipc_device_route.cpp) ----
  // The viaCloud value of a request of listType: lists 1 and 2 direct;
  // the cloud list through the cloud when forced, or when the device is in
  // the cloud list and reached neither in the local nor the direct list nor
  // on the LAN; any other list type -1 (the request object decides).
  int32_t GetRouteViaCloud(int32_t listType, int32_t force) const;
  // The route of a key: its list's viaCloud, the key channel's id, the
  // device kind as the forward value. Returns out.
  DeviceRoute* MakeRoute(DeviceRoute* out, const DeviceKey& key) const;
  // The STUN host of the url's region ("aps", else "euw", else US), the
  // relay URLs and the two server texts; hosts null takes the shipped ones.
  void SetRegionServers(const char* url, const IPCRegionHosts* hosts = nullptr);
  const char* GetStunHost() const { return state.basic.stunHost; }
  const char* GetRelayHttpUrl() const { return state.basic.relayHttpUrl; }
  const char* GetRelayHttpsUrl() const { return state.basic.relayHttpsUrl; }
  const char* GetServerUrl() const { return state.basic.serverUrl; }
  const char* GetServerAddress() const { return state.basic.serverAddress; }
  int32_t GetVmsTag() const { return vmsTag; }
  void SetVmsTag(int32_t tag) { vmsTag = tag; }
  uint8_t* GetCPEWdsStatusBlock() { return cpeWdsStatus; }
  void GetCPEWdsStatus(void* out) const;
  // The bridge status block (layout in ipc_device_cpe_status.h), written by
  // the bridge link watch under the device-list lock
  // (ipc_device_cpe_status.cpp). The link half: the words, signal and noise
  // less 120, the link's time and SSID texts, the MACs as MAC texts. The
  // WAN half: the alias and the WAN address and netmask as dotted texts.
  void SetCPEWdsStatus(const IPCCpeLinkReading& link);
  void SetCPEWanStatus(const char* alias, uint32_t wanIp, uint32_t wanNetmask);

  // ---- Identity and list membership ----
  int32_t GetListState() const { return state.basic.listState; }
  void SetListState(int32_t word) { state.basic.listState = word; }
  void SetListOnline(int32_t onlineState, int32_t listType);
  int32_t GetListOnline(int32_t listType) const;
  int32_t IsInList(int32_t listType) const;
  int32_t IsOnline(int32_t listType) const;
  int32_t IsCloudOnlyOnline() const;
  int32_t IsCloudListOnly() const;
  // 1 when listType is the cloud list (0) and the device is shared in to
  // the user there. Called with an ignore-sharing flag it is the share
  // gate's test: 1 only for flag 0 on a shared-in device.
  int32_t IsSharedIn(int32_t listType) const;
  int32_t GetDeviceType() const { return state.basic.kind; }
  void SetDeviceType(int32_t kind) { state.basic.kind = kind; }
  int32_t GetSubType() const { return state.basic.subType; }
  void SetSubType(int32_t subType) { state.basic.subType = subType; }
  // Kind and sub-type from a device type text ("RORIR.NVR" ...); -1 and -1
  // for a text outside the table. Returns the type code.
  int32_t SetTypeFromText(const char* typeText);
  int64_t GetDeviceID() const { return state.basic.deviceId; }
  void SetDeviceID(int64_t id) { state.basic.deviceId = id; }
  void SetMacFromDeviceID(int64_t id);
  uint8_t GetLocallyReachable() const { return state.basic.locallyReachable; }
  void SetLocallyReachable(uint8_t v) { state.basic.locallyReachable = v; }
  // The VMS site the device belongs to (its cloud identity's site).
  int64_t GetParentSiteId() const { return state.basic.parentSiteId; }
  void SetParentSiteId(int64_t id) { state.basic.parentSiteId = id; }
  // True when this record answers to the key: same device id and, unless
  // anyList is set or the key's list type is 5, present in its list.
  bool MatchesKey(const DeviceKey& key, bool anyList) const;

  // ---- Texts (bounded copies, cut on a UTF-8 boundary) ----
  const char* GetAlias() const { return state.basic.alias; }
  const char* GetIP() const { return state.basic.ip; }
  const char* GetMac() const { return state.basic.mac; }
  const char* GetUsername() const { return state.basic.username; }
  const char* GetPassword() const { return state.basic.password; }
  const char* GetQRCode() const { return state.basic.qrCode; }
  const char* GetSwVersion() const { return state.basic.swVersion; }
  const char* GetHwVersion() const { return state.basic.hwVersion; }
  const char* GetDevModel() const { return state.basic.devModel; }
  const char* GetFwId() const { return state.basic.fwId; }
  const char* GetHwId() const { return state.basic.hwId; }
  const char* GetAppServerUrl() const { return state.basic.appServerUrl; }
  const char* GetCloudDeviceID() const { return state.basic.cloudDeviceId; }
  const char* GetShareOwnerInfo() const { return state.basic.shareOwner; }
  const char* GetOfflineTime() const { return state.settings.offlineTime; }
  const char* GetChannelName() const { return state.basic.channelName; }
  const char* GetAuxText() const { return state.basic.auxText; }
  const char* GetAuxId() const { return state.basic.auxId; }
  const char* GetSSID() const { return reinterpret_cast<const char*>(state.settings.wlanApInfo); }
  void SetAlias(const char* t);
  void SetCloudDeviceID(const char* t);
  void SetIP(const char* t);
  void SetMac(const char* t);
  void SetUsername(const char* t);
  void SetPassword(const char* t);
  void SetShareOwnerInfo(const char* t);
  void SetQRCode(const char* t);
  void SetSwVersion(const char* t);
  void SetHwVersion(const char* t);
  void SetDevModel(const char* t);
  void SetFwId(const char* t);
  void SetHwId(const char* t);
  void SetAppServerUrl(const char* t);
  void SetChannelName(const char* t);
  void SetAuxText(const char* t);
  void SetAuxId(const char* t);
  void SetOfflineTime(const char* t);
  void SetSSID(const char* t);
  void SetWeatherForecastLocation(const char* t);
  // Copies min(length, 512) characters, no terminator; 0.
  int32_t SetChannelsHidden(const char* text);
  const char* GetChannelsHidden() const { return state.settings.channelsHidden; }

  // ---- Words ----
  int32_t GetCapability() const { return state.basic.capability; }
  void SetCapability(int32_t v) { state.basic.capability = v; }
  int32_t GetRemoved() const { return state.basic.removed; }
  void SetRemoved(int32_t v) { state.basic.removed = v; }
  int32_t GetChannelID() const { return state.basic.channelId; }
  void SetChannelID(int32_t v) { state.basic.channelId = v; }
  int32_t GetHttpPort() const { return state.basic.httpPort; }
  void SetHttpPort(int32_t v) { state.basic.httpPort = v; }
  int32_t GetHttpsSupport() const { return state.basic.httpsSupport; }
  void SetHttpsSupport(int32_t v) { state.basic.httpsSupport = v; }
  int32_t GetHttpsVersion() const { return state.basic.httpsVersion; }
  void SetHttpsVersion(int32_t v) { state.basic.httpsVersion = v; }
  int32_t GetVideoPort() const;
  void SetVideoPort(int32_t v) { state.basic.videoPort = v; }
  int32_t GetVoiceCallMode() const;
  void SetVoiceCallMode(int32_t mode);
  int32_t GetAddMode() const { return state.basic.addMode; }
  void SetAddMode(int32_t v) { state.basic.addMode = v; }
  int32_t GetOnboardState() const { return state.basic.onboardState; }
  void SetOnboardState(int32_t v) { state.basic.onboardState = v; }
  int32_t GetIsSameRegion() const { return state.basic.isSameRegion; }
  void SetIsSameRegion(int32_t v) { state.basic.isSameRegion = v; }
  int32_t GetFeatureBits() const { return state.basic.featureBits; }
  void SetFeatureBits(int32_t v) { state.basic.featureBits = v; }
  int32_t GetStorageCount() const { return state.settings.storageCount; }
  void SetStorageCount(int32_t v) { state.settings.storageCount = v; }
  int32_t GetHarddiskCount() const { return state.settings.hardDiskCount; }
  // Capped at the 32 entries the record holds.
  void SetHarddiskCount(int32_t v);
  int32_t GetHideInactive() const { return state.settings.hideInactive; }
  int32_t SetHideInactive(int32_t v) {
    state.settings.hideInactive = v;
    return 0;
  }
  int32_t GetLinkageSupportType() const { return state.settings.linkageSupportType; }
  void SetLinkageSupportType(int32_t v) { state.settings.linkageSupportType = v; }
  int32_t GetUpnpVideoPortFlag() const { return state.settings.upnpVideoPortFlag; }
  void SetUpnpVideoPortFlag(int32_t v) { state.settings.upnpVideoPortFlag = v; }
  int32_t GetRoiRegionCount() const { return state.settings.roiRegionCount; }
  void SetRoiRegionCount(int32_t v) { state.settings.roiRegionCount = v; }
  int32_t GetDataLoaded() const { return state.settings.dataLoaded; }
  void SetDataLoaded(int32_t v) { state.settings.dataLoaded = v; }
  int32_t* GetRestoredFlags() { return state.settings.restoredFlags; }
  int32_t GetAudioAlarmClockMaxNum() const { return state.settings.audioAlarmClockMaxNum; }
  void SetAudioAlarmClockMaxNum(int32_t v) { state.settings.audioAlarmClockMaxNum = v; }
  int32_t GetAuxWordA() const { return state.settings.auxWordPair[0]; }
  int32_t GetAuxWordB() const { return state.settings.auxWordPair[1]; }
  int32_t GetFaceComparisonAlarmSource() const { return state.settings.deviceConfig.faceComparisonAlarmSource; }
  int32_t GetFaceComparisonMode() const { return state.settings.deviceConfig.faceComparisonMode; }
  int32_t GetFaceGallerySwitchKind0() const { return state.settings.deviceConfig.faceGallerySwitch[0]; }
  int32_t GetFaceGallerySwitchKind1() const { return state.settings.deviceConfig.faceGallerySwitch[1]; }
  int32_t GetPeopleGallerySwitch() const { return state.settings.deviceConfig.peopleGallerySwitch; }
  int32_t GetMediaEncryptSwitch() const { return state.settings.deviceConfig.mediaEncryptSwitch; }
  int32_t GetAlarmPlanEnabled() const { return state.settings.deviceConfig.alarmPlanEnabled; }
  int32_t* GetAuxTail() { return state.settings.auxTail; }
  // The four tail words one by one, stored unchanged (words 0 and 1 are
  // also the two hold words below).
  void SetAuxTailWord0(int32_t v) { state.settings.auxTail[0] = v; }
  void SetAuxTailWord1(int32_t v) { state.settings.auxTail[1] = v; }
  void SetAuxTailWord2(int32_t v) { state.settings.auxTail[2] = v; }
  void SetAuxTailWord3(int32_t v) { state.settings.auxTail[3] = v; }
  int32_t* GetLoadedFlags() { return state.settings.loadedFlags; }

  // ---- Blocks ----
  ModuleSpecInfo* GetOwnModuleSpec() { return &state.moduleSpec; }
  ModuleSpecInfo* GetCommonModuleSpec() { return &state.commonModuleSpec; }
  // Own module document for a device that is not multi-sensor; the common module document for a
  // negative channel; else the channel's (null when missing).
  ModuleSpecInfo* GetModuleSpec(int32_t channelIndex);
  int32_t IsMultiSensor() const { return state.moduleSpec.multi_sensor; }
  IPCDeviceConfig* GetDeviceConfig() { return &state.settings.deviceConfig; }
  QZWPlan_s* GetAlarmPlan() { return state.settings.deviceConfig.alarmPlan; }
  uint8_t* GetClockInfo() { return state.settings.clockInfo; }
  uint8_t* GetDSTInfo() { return state.settings.dstInfo; }
  uint8_t* GetDeviceLog() { return state.settings.deviceLog; }
  uint8_t* GetWifiConnectionInfo() { return state.settings.wifiConnectionInfo; }
  uint8_t* GetCoverRegionInfo() { return state.settings.coverRegionInfo; }
  uint8_t* GetCloudDeviceStatus() { return state.settings.cloudDeviceStatus; }
  uint8_t* GetCloudBindInfo() { return state.settings.cloudBindInfo; }
  uint8_t* GetVideoCapability() { return state.settings.videoCapability; }
  IPCDisplayWords* GetDisplaySettings() { return &state.settings.display; }
  uint8_t* GetCloudClientInfo() { return state.settings.cloudClientInfo; }
  uint8_t* GetDeviceAlarmInfo() { return state.settings.deviceAlarmInfo; }
  AudioCapabilityInfo* GetAudioCapability() { return &state.settings.audioCapability; }
  int32_t* GetAlarmAudioTypeCapability() { return state.settings.alarmAudioTypeCapability; }
  MotorCapabilityInfo* GetMotorCapability() { return &state.settings.motorCapability; }
  PTZCapabilityInfo* GetPTZCapability() { return &state.settings.ptzCapability; }
  ImageCapabilityInfo* GetImageCapability() { return &state.settings.imageCapability; }
  SmartDetectionInfo* GetSmartDetection() { return &state.settings.smartDetection; }
  FishEyeCapabilityInfo* GetFishEyeCapability() { return &state.settings.fishEyeCapability; }
  AICapabilityInfo* GetAICapability() { return &state.settings.aiCapability; }
  ScaleCapability* GetScaleCapability() { return &state.settings.scaleValues[0]; }
  int32_t GetScaleCount() const { return state.settings.scaleCount; }
  // Copies at most 16 pairs; the count is capped the same way.
  void SetScaleValues(const ScaleCapability* pairs, int32_t n);
  int32_t SetFishEyeCapability(const int32_t values[FISH_EYE_SOURCE_VALUES]);
  // Audio capability answer: the words the queries test, the voice-call mode
  // of a direct device whose microphone offers volume or mute, the speaker's
  // sample rates in Hz and the microphone's encoder types (each list cut to
  // its array). Returns the number of encoder types kept.
  int32_t SetAudioCapability(const MicrophoneCapabilityInfo& microphone, const SpeakerCapabilityInfo& speaker);
  IPCDeviceDetections* GetDetections() { return &state.detections; }
  MotionDetectionConfig* GetMotionDetection() { return &state.detections.motion; }
  LineCrossingDetectionConfig* GetLineCrossingDetection() { return &state.detections.lineCrossing; }
  TamperDetectionConfig* GetTamperDetection() { return &state.detections.tamper; }
  DetectionConfig* GetIntrusionDetection() { return &state.detections.intrusion; }
  DetectionConfig* GetPeopleDetection() { return &state.detections.people; }
  DetectionConfig* GetCryDetection() { return &state.detections.cry; }
  // Kinds 0..4; null for any other kind.
  EventAlarmInfo* GetEventAlarmInfo(int32_t kind);

  // ---- Capability queries (ipc_device_capability*.cpp) ----
  // Whether the device, or the channel of that 0-based index (negative: the
  // device itself), can do a thing; 0 is no. The rules which record answers
  // (own, common or channel module document; own or channel record; the channel's
  // capability text; the share and permission gates) live in
  // ipc_device_capability_rules.cpp. The caller holds the device-list lock.
  // Module-document switches: the value of the answering module document.
  int32_t IsSupportDeviceAlarm(int32_t channel) const;
  int32_t IsSupportLinkageCapability(int32_t channel) const;
  int32_t IsSupportLocalStorage(int32_t channel) const;
  int32_t IsSupportMediaEncrypt(int32_t channel) const;
  int32_t IsSupportMessagePush(int32_t channel) const;
  int32_t IsSupportSmartDetectionCapability(int32_t channel) const;
  int32_t IsSupportSmartMsgPushCapability(int32_t channel) const;
  int32_t IsSupportVideoMsg(int32_t channel) const;
  int32_t IsSupportWirelessHotspot(int32_t channel) const;
  int32_t IsSupportPersonalizedAudioAlarm(int32_t channel) const;
  int32_t IsSupportAICapability(int32_t channel) const;
  int32_t IsSupportCorridor(int32_t channel) const;
  int32_t IsSupportBacklightCoexistence(int32_t channel) const;
  int32_t IsSupportLED(int32_t channel) const;
  int32_t IsSupportTargetTrack(int32_t channel) const;
  int32_t IsSupportFishEye(int32_t channel) const;
  int32_t IsSupportImageCapability(int32_t channel) const;
  int32_t IsSupportMotionDetection(int32_t channel) const;
  int32_t IsSupportTamperDetection(int32_t channel) const;
  // video_share of the answering module document; when 0, whether the selected module document
  // has device_share bits.
  int32_t IsSupportVideoShare(int32_t channel) const;

  // Values of one module document: the own one, or (where marked) the common module document of
  // a multi-sensor device.
  int32_t IsSupportSpeaker() const;
  int32_t IsSupportMicrophone() const;
  int32_t GetPlaybackSupport() const;
  int32_t GetPreviewSupport() const;
  int32_t GetAudioLibSupport() const;
  int32_t GetAuthEncrypt() const;
  int32_t IsSupportWeatherForecast() const;
  int32_t GetMultiUserSupport() const;
  int32_t GetReonboardingSupport() const;
  int32_t GetAudioAlarmClockSupport() const;
  // The number of streaming versions kept (0 to 8).
  int32_t GetStreamingVersionCount() const;
  // 1 when one of the kept exstreams entries is the type.
  int32_t HasExStream(int32_t type) const;
  // 1 when the device serves lists of that kind by page: only the kinds it
  // sent count (the zeros after them are room, not kind 0).
  int32_t IsSupportGetByPage(int32_t kind) const;
  // 1 when a kept entry of that list is the same version ("2" is "2.0").
  int32_t HasStreamingSupportVersion(const char* version) const;
  int32_t HasRelaySupportVersion(const char* version) const;
  int32_t HasP2PSupportVersion(const char* version) const;
  // The newest kept entry of that list (the first of equal ones) into out;
  // an empty text for an empty list. 0, or -1 for a null out.
  int32_t GetMaxStreamingVersion(char* out, size_t outSize) const;
  int32_t GetMaxRelayVersion(char* out, size_t outSize) const;
  int32_t GetMaxP2PVersion(char* out, size_t outSize) const;
  // Both the P2P and the relay list reach version 2.0.
  int32_t IsSupportP2PAndRelay2() const;
  int32_t CheckCpeVersion() const;           // own cpe_version at least 1.0
  int32_t IsCloudStorageVersion11() const;   // own cloud_storage_version at least 1.1
  int32_t IsPlaybackVersion11() const;       // playback_version (common) 1.1 up to below 2.0
  int32_t IsCloudStorageVersion2() const;    // cloud_storage_version (common) at least 2.0
  int32_t GetMaxChannels() const;            // max_channels (common)
  int32_t IsSingleCamera() const;            // a camera that is not multi-sensor
  // 1 when the version text (its first 256 characters) is at least the
  // version major.minor of n = major x 10 + minor, compared as versions.
  static int32_t IsSpecVersionAtLeast(const char* text, int32_t n);

  // Module document tests with a channel ("common first": a multi-sensor device's
  // common module document answers yes, else the selected module document is tested).
  const ModuleSpecInfo* GetModuleSpec(int32_t channel) const;
  int32_t IsSupportGreeter(int32_t channel) const;
  int32_t IsSupportHeatMap(int32_t channel) const;
  int32_t IsSupportPassengerFlow(int32_t channel) const;
  int32_t IsStorageApiVersion2(int32_t channel) const;   // any kind but a camera: 1
  int32_t IsStorageApiVersion21() const;                 // any kind but a camera: 0
  int32_t IsSupportLightAlarm(int32_t channel) const;
  int32_t IsSupportSoundAlarm(int32_t channel) const;
  int32_t IsSupportLightAlarmLinkage(int32_t channel) const;
  int32_t IsSupportSoundAlarmLinkage(int32_t channel) const;
  int32_t IsSupportAnyMsgAlarm(int32_t channel) const;
  int32_t IsSupportTimingRecord(int32_t channel) const;
  int32_t IsSupportMotionRecord(int32_t channel) const;
  int32_t IsSupportRecord(int32_t channel) const;
  int32_t IsSupportExpose(int32_t channel) const;
  int32_t IsSupportClearLicence(int32_t channel) const;
  int32_t IsSupportSupplementLamp(int32_t channel) const;
  int32_t IsSupportSmartWhiteLampList(int32_t channel) const;
  int32_t IsWirelessHotspotOn() const;
  int32_t IsWideDynamicOn(int32_t channel) const;
  // Negative: the own smart_codec; else bit 23 of the capability text of
  // the channel at that list position.
  int32_t IsSupportSmartCodec(int32_t position) const;

  // Capability records of the device or the channel (null or 0 when the
  // channel is missing).
  const MotorCapabilityInfo* GetMotorCapability(int32_t channel) const;
  const PTZCapabilityInfo* GetPTZCapability(int32_t channel) const;
  const ImageSwitchConfig* GetImageSwitchConfig(int32_t channel) const;
  const SmartDetectionInfo* GetSmartDetectionCapability(int32_t channel) const;
  int32_t GetFishEyeSetMode0(int32_t channel) const;
  int32_t GetFishEyeSetMode1(int32_t channel) const;
  const int32_t* GetFishEyeTopModes(int32_t channel) const;
  int32_t GetFishEyeTopModeCount(int32_t channel) const;
  const int32_t* GetFishEyeWallModes(int32_t channel) const;
  int32_t GetFishEyeWallModeCount(int32_t channel) const;
  int32_t IsSupportFishEyeSetMode(int32_t channel) const;
  int32_t GetFamilyFaceMaxNum(int32_t channel) const;
  int32_t HasAICapabilityBit(int32_t mask, int32_t channel) const;
  int32_t HasVehicleEnhanceBit(int32_t mask, int32_t channel) const;
  int32_t IsSupportFaceGallery(int32_t channel) const;
  int32_t IsSupportFaceComparison(int32_t channel) const;
  int32_t IsSupportPeopleGallery(int32_t channel) const;
  int32_t IsSupportSupplementLampType0(int32_t channel) const;
  int32_t IsSupportSupplementLampType1(int32_t channel) const;
  int32_t IsSupportWhiteLampLevel(int32_t channel) const;
  // 1 for a recorder whose channel of that index has '1' at character
  // bit - 1 of its capability text (bit 1 to 256).
  int32_t HasChannelCapabilityBit(int32_t channel, int32_t bit) const;

  // Gated queries: with ignoreSharing 0 a device shared in to the user
  // answers 0 (share gate) or its share permission bit (permission gate).
  int32_t IsSupportPTZPrivate(int32_t ignoreSharing, int32_t channel) const;
  int32_t IsSupportMotorPrivate(int32_t ignoreSharing, int32_t channel) const;
  int32_t IsSupportLensMask(int32_t ignoreSharing, int32_t channel) const;
  int32_t IsSupportCalibrate(int32_t ignoreSharing, int32_t channel) const;
  int32_t IsSupportTour(int32_t ignoreSharing, int32_t channel) const;
  int32_t IsSupportPtzPlan(int32_t ignoreSharing, int32_t channel) const;
  int32_t IsSupportPreset(int32_t ignoreSharing, int32_t channel) const;
  int32_t IsSupportZoom(int32_t ignoreSharing, int32_t position) const;
  int32_t IsSupportAudio(int32_t ignoreSharing, int32_t position) const;
  int32_t IsSupportLocalPlayback(int32_t ignoreSharing, int32_t position) const;
  int32_t IsSupportCondenseVideo(int32_t ignoreSharing) const;
  int32_t IsSupportSoundOrLightAlarm(int32_t ignoreSharing, int32_t channel) const;
  int32_t CanLoadHeatMap(int32_t ignoreSharing, int32_t channel) const;
  int32_t CanLoadPassengerFlow(int32_t ignoreSharing, int32_t channel) const;
  int32_t CanSetMicVolume(int32_t ignoreSharing) const;
  int32_t CanSetSpeakerVolume(int32_t ignoreSharing) const;
  int32_t CanUseMicAec(int32_t ignoreSharing) const;

  // Other device-level answers.
  int32_t CanDownloadVideo() const;
  int32_t IsSupportPanoramaCloseupLinkage() const;
  int32_t IsSupportPanoramaStitchingLinkage() const;
  // Not multi-sensor -1; linkage type bit 1: 0; else bit 4: 1; else -1.
  int32_t GetDualLensKind() const;
  int32_t IsSupportAlways() const { return 1; }
  int32_t IsFaceGalleryVersion11() const;
  // Negative position: the device's word; else the word of the channel at
  // that list position (0 past the end or for an empty slot).
  int32_t GetSharePermission(int32_t position) const;
  int32_t GetShareAttr(int32_t position) const;
  int32_t GetShareMode(int32_t position) const;
  int32_t IsSharedOut(int32_t position) const;

  // ---- Group values, hold words (ipc_device_merge.cpp) ----
  // Kind 1 writes word 0 of the pair, any other kind word 1. 0.
  int32_t SetGroupAttrA(int32_t value, int32_t kind);
  int32_t SetGroupAttrB(int32_t value, int32_t kind);
  int32_t SetGroupAttrC(int32_t value, int32_t kind);
  // 0 on a recorder (its values live on the channels).
  int32_t GetGroupAttrA(int32_t kind) const;
  int32_t GetGroupAttrB(int32_t kind) const;
  int32_t GetGroupAttrC(int32_t kind) const;
  // The two hold words (the first two auxTail words): non-zero keeps a
  // record that is in no list from being dropped by the device list.
  int32_t GetHoldA() const { return state.settings.auxTail[0]; }
  int32_t GetHoldB() const { return state.settings.auxTail[1]; }
  void SetHoldA(int32_t v) { state.settings.auxTail[0] = v; }
  void SetHoldB(int32_t v) { state.settings.auxTail[1] = v; }

  // ---- Merge (ipc_device_merge.cpp) ----
  // Merges a record that a task built from a fresh answer into this stored
  // one: what the fresh answer cannot know (address, cloud id, HTTP port of
  // a cloud answer, share values of a shared-in device, the states of the
  // other lists) stays; capabilities come from the route that reaches the
  // device. Lists, request object and pointers of this record stay. 0.
  int32_t MergeFrom(IPCDEVICE* fresh, const DeviceKey& key);
  static int32_t MergeCapabilitiesByList(IPCDEVICE* stored, IPCDEVICE* fresh);
  static int32_t MergeLoadedCapabilities(IPCDEVICE* stored, IPCDEVICE* fresh);

  // ---- Derived values (ipc_device_derived.cpp) ----
  // Appends channels (index = position) until the list holds max_channels
  // of the module document that answers for the device; existing records stay. The
  // number appended.
  int32_t ResizeChannelList();
  // The added word of the first channel of that index; 0 when none.
  int32_t IsChannelAdded(int32_t channelIndex) const;
  // linkageSupportType 1: the first channel whose linkage word is 0; else
  // the first channel; 0 for an empty list or no match.
  int32_t GetPanoramaChannelId() const;
  // The preset (tour) list of the channel at that position (negative: 0);
  // null past the end.
  QZArrayList<IPCPRESET_s>* GetPresetList(int32_t position);
  QZArrayList<IPCTOUR_s>* GetTourList(int32_t position);
  // List kind 1: character index of channelsHidden; kind 0: index + 256.
  // 1 when it is '1'; 0 for anything else or out of range.
  int32_t IsChannelHidden(int32_t channelIndex, int32_t listKind) const;
  // List kind 0: bit 0 of hideInactive; 1: bit 1; else 0.
  int32_t GetHideInactiveFor(int32_t listKind) const;
  int32_t IsInCloudList() const;
  // -1 when the list-state word has no bit of either mask; 0 when it has
  // every bit of the offline mask (offline wins); 1 when every bit of the
  // online mask; else -1.
  int32_t GetOnlineByMasks(int32_t onlineMask, int32_t offlineMask) const;
  // 0 without a request object, else its readiness.
  int32_t IsCommReady() const;
  // 1 when the module document could not be read and no password is known.
  int32_t NeedsModuleSpecPassword() const;
  // 0 for id 0 and for an id a greeter file has; else 1.
  int32_t IsGreeterFileIdFree(int32_t id) const;
  // The 17 characters after the 3-character prefix of qrCode, terminated,
  // and 0; -1 (out empty) when isOnboardCode (the onboarding code check,
  // 0 for a valid code) refuses it or is null.
  int32_t GetQRCodeId(char out[IPC_QR_CODE_ID_SIZE], int32_t (*isOnboardCode)(const char*)) const;
  // 0 up to 30, 1 up to 70, else 2.
  int32_t GetMotionSensitivityLevel() const;
  int32_t GetTamperSensitivityLevel() const;
  // The status of the first of the hardDiskCount disks of that name; -1.
  int32_t GetHarddiskStatus(const char* diskName) const;
  // 1 when a disk in use (status 2) has free space other than its total.
  int32_t HasUsedHarddisk() const;
  // The video free (which 0) or total (which non-zero) space in bytes of a
  // recorder's disk or a camera's storage; -1 for another kind, an index
  // out of range or a text that is no size.
  int64_t GetDiskSpace(int32_t index, int32_t which) const;
  // How long space (kilobits) records at the main stream's and the audio's
  // bit rates, as "%.1f" and the unit ("2.5day"). Without bit rates (both
  // 0, or a sum that is not positive) the unknown text and -1; else 0.
  int32_t FormatRecordDuration(char* out, size_t outSize, double kilobits, const IPCDurationUnits* units) const;
  // The same for a disk's video free (total) space: a camera's storage
  // entry, any other kind's hard disk; -1 (out empty) for an index out of
  // range or a space that is no size.
  int32_t FormatFreeRecordTime(char* out, size_t outSize, int32_t index, const IPCDurationUnits* units) const;
  int32_t FormatTotalRecordTime(char* out, size_t outSize, int32_t index, const IPCDurationUnits* units) const;
  // The kind of the weekly record plan: 0 all-day timing, 1 all-day motion,
  // 2 timing by windows, 3 motion by windows, 4 both types, 5 none.
  int32_t GetRecordPlanKind() const;
  const IPCRecordPlan* GetRecordPlan() const { return &state.settings.recordPlan; }
  // The main stream's settings.
  IPCVideoStreamInfo GetMainStreamInfo() const;
  void SetMainStreamInfo(const IPCVideoStreamInfo* info);
  int32_t GetAudioBitRate() const { return state.settings.audioBitRate; }
  void SetAudioBitRate(int32_t v) { state.settings.audioBitRate = v; }
  IPCDiskEntry* GetHardDisk(int32_t index);
  IPCDiskEntry* GetStorage(int32_t index);

  // ---- Plain setters (ipc_device_setters.cpp) ----
  // Words, stored unchanged.
  void SetHasPassword(int32_t v); void SetApPasswordStatus(int32_t v); void SetHeatmapSwitch(int32_t v);
  void SetStorageLoopStatus(int32_t v); void SetVideoMsgSwitch(int32_t v); void SetMediaEncryptSwitch(int32_t v);
  void SetFaceComparisonAlarmSource(int32_t v); void SetPeopleGallerySwitch(int32_t v);
  void SetWeatherForecastEnabled(int32_t v); void SetGreeterEnabled(int32_t v); void SetAuxWordA(int32_t v);
  void SetAuxWordB(int32_t v); void SetMotionRegionNum(int32_t v); void SetVideoShare(int32_t v);
  // module_spec multi_sensor of the own module document; 0.
  int32_t SetMultiSensor(int32_t v);
  void SetPlanAdvance(int32_t first, int32_t second);
  void SetTourInfo(int32_t first, int32_t second);
  // Blocks, copied whole from a record of the block's layout (the reader's);
  // SetWanStatus takes the reply record's first fifteen words. Null: nothing.
  void SetCoverRegionInfo(const void* b); void SetMinorStreamInfo(const void* b);
  void SetVideoCapability(const void* b); void SetMainVideoCapability(const void* b);
  void SetMinorVideoCapability(const void* b); void SetVideoOSDInfo(const void* b); void SetClockInfo(const void* b);
  void SetDSTInfo(const void* b); void SetTimingReboot(const void* b); void SetDeviceLog(const void* b);
  void SetParkConfig(const void* b); void SetPlatformBound(const void* b); void SetWanType(const void* b);
  void SetWanStatus(const void* b); void SetWifiConnectionInfo(const void* b); void SetMainsFrequency(const void* b);
  void SetImageOption(const void* b); void SetMicAudioConfig(const void* b);
  void SetSpeakerAudioConfig(const void* b); void SetSmartMsgPushCapability(const void* b);
  void SetAlarmAudioTypeCapability(const void* b); void SetDeviceAlarmInfo(const void* b);
  void SetLinkageCapability(const void* b); void SetPassengerFlowInfo(const void* b);
  void SetGreeterAudio(const void* b); void SetGreeterLine(const void* b);
  void SetCondenseVideoInterval(const void* b); void SetScanTour(const void* b); void SetMotorStatus(const void* b);
  void SetPorts(const void* b); void SetUpnpStatus(const void* b); void SetCloudDeviceStatus(const void* b);
  void SetCloudBindInfo(const void* b); void SetFirewall(const void* b); void SetUnusualDetection(const void* b);
  void SetUpnpcInfo(const void* b); void SetMainROIRegion(const void* b); void SetMinorROIRegion(const void* b);

  // ---- Updates with a rule (ipc_device_updates.cpp) ----
  // Position negative: the device's word = value. Else the channel at that
  // position gets value and, for sharedOut and shareAttr, the device's word
  // gains value's bits (mode and permission stay the device's).
  void SetSharedOut(int32_t value, int32_t position);
  void SetShareAttr(int32_t value, int32_t position);
  void SetShareMode(int32_t value, int32_t position);
  void SetSharePermission(int32_t value, int32_t position);
  // Kind 0: the switch of kind 0; any other kind: of kind 1.
  void SetFaceGallerySwitch(int32_t kind, int32_t value);
  void SetFaceComparisonStatus(int32_t enabled, int32_t mode);
  void SetGreeterPlan(const QZWPlan_s* plan, int32_t planMode);
  // The 12-byte greeter mute record.
  void SetGreeterMute(const void* record);
  // The whole firewall record but for the two leading switch words, which
  // the stored record keeps (the list reply does not carry them).
  void SetFirewallList(const void* record);
  const uint8_t* GetFirewall() const { return state.settings.firewall; }
  // Kind 0, 1 or 3: the mapped port of that kind; any other kind nothing.
  void SetUpnpPort(int32_t port, int32_t kind);
  // A 268-byte multicast block: kind 0 the first, 1 the second, else nothing.
  void SetMulticast(const void* block, int32_t kind);
  // wideDynamic from the image option record's words 4, 13 and 14; the two
  // image option words from its words 26 and 27 (an ImageOptionInfo).
  void SetWideDynamic(const int32_t* imageOption);
  // The wide-dynamic record: backlight, wideDynamic, wdGain.
  int32_t* GetWideDynamic() { return state.settings.wideDynamic; }
  void SetImageOptionWords(const int32_t* imageOption);
  void SetModuleSpecRead(int32_t readFlag);
  // List kind 1: characters 0-255 of channelsHidden, 0: 256-511; another
  // kind or a position outside 0-255: -1, nothing changes.
  int32_t SetChannelHidden(int32_t hidden, int32_t position, int32_t listKind);
  // The list kind's hideInactive bit becomes value, and every channel not
  // added is hidden (value non-zero) or shown at its index in that half.
  int32_t SetHideInactiveChannels(int32_t value, int32_t listKind);
  // Area regions of a detection kind: the count clamped to 0-4, that many
  // regions copied; regions after the first take the first one's texts.
  void SetAbandonAndTakenRegions(const IPCRegionEntry* regions, int32_t count);
  void SetFastMovingRegions(const IPCRegionEntry* regions, int32_t count);
  void SetGatheringRegions(const IPCRegionEntry* regions, int32_t count);
  void SetIntrusionRegions(const IPCRegionEntry* regions, int32_t count);
  void SetLoiteringRegions(const IPCRegionEntry* regions, int32_t count);
  void SetObjectRemoveRegions(const IPCRegionEntry* regions, int32_t count);
  void SetParkingRegions(const IPCRegionEntry* regions, int32_t count);
  void SetPeopleRegions(const IPCRegionEntry* regions, int32_t count);
  void SetRegionEntranceRegions(const IPCRegionEntry* regions, int32_t count);
  void SetRegionExitingRegions(const IPCRegionEntry* regions, int32_t count);
  void SetUnattendedBaggageRegions(const IPCRegionEntry* regions, int32_t count);
  void SetLineCrossingRegions(const IPCLineRegion* lines, int32_t count);
  // Plans: periods zeroed, the count clamped to the room (6 periods), that
  // many copied.
  void SetAlarmPlan(int32_t enabled, const QZWPlan_s* periods, int32_t count);
  // n entries of 6 periods each; counts[i] is clamped in place. An entry
  // with a channel position (not -1) on a device other than a camera goes
  // to that channel, any other to the device's own plan.
  void SetMsgPushPlan(const int32_t* enabled, const QZWPlan_s* periods, int32_t* counts, const int32_t* positions,
                      int32_t n);
  void SetWeatherForecastPlan(const IPCWeatherPlan* entries, int32_t count);
  // Copies the plan; record_max_slot_cnt of the answering module document is raised to
  // the largest day count (never lowered).
  void SetRecordPlan(const IPCRecordPlan* plan);
  // "%d/%d" texts of 20 bytes each, at most 16; the pairs read (a text that
  // is no pair gives 0/0). The number of pairs stored.
  int32_t SetPlaybackScaleCapability(const char (*texts)[20], int32_t count);
  // Greeter files by id: an entry with a known id replaces it, another is
  // appended. With replace set the list is emptied first and the device's
  // preset files (texts "name_value_id", the caller's message texts) are
  // added by id as well. The number of entries the list holds.
  int32_t SetAudioFiles(const QZWGreeterFile_s* files, int32_t count, int32_t replace,
                        const char* const* presetTexts, int32_t presetCount);
  // Kind 1 closeup, 2 stitching: emptied, then a copy of every entry.
  void SetMultiSensorLinkage(int32_t kind, const QZArrayList<QZWMultiSensorLinkage_s>* list);
  // The text against the module document's list, field by field as numbers: 1 when a
  // listed version is newer, else 0 when one equals it, else -1.
  int32_t CompareP2PSupportVersion(const char* version) const;
  int32_t CompareRelaySupportVersion(const char* version) const;
  int32_t CompareStreamingSupportVersion(const char* version) const;
  // ssl_cer_version against the text: 1 newer, 0 equal, -1 older.
  int32_t CompareSslCerVersion(const char* version) const;
  // The cloud's authority answer (ipc_device_authority.cpp): below version
  // 1.1 nothing changes (1). Else the module document's max_channels and reonboarding,
  // the channel list grown to the count, the added channels marked and
  // named, and on a recorder every display name formed again through
  // format (when given); 0. -1 for a null record.
  int32_t SetAuthorityData(const IPCAuthorityData* data, IPCChannelNameFormat format);
  // 1 for a recorder's disk in use whose video free space is known and
  // below 2 GiB.
  int32_t IsHardDiskSpaceLow(int32_t index) const;

  // ---- Getters with a rule ----
  int32_t GetVideoShareMode() const;
  int32_t GetCrySensitivityLevel() const;
  int32_t GetArmingScheduleMaxNum(int32_t channelIndex);
  const char* GetChannelDisplayName(int32_t channelIndex);
  int32_t CountAddedChannels() const;
  bool HasSharePermission(int32_t bits, int32_t channelIndex) const;
  void GetCondenseVideoInterval(void* out) const;
  int32_t GetSmartDetectionSupported() const { return state.settings.alarmAudioTypeCapability[14]; }

  // ---- Owned lists ----
  IPCChannelList* GetChannelList() { return &channelList; }
  const IPCChannelList* GetChannelList() const { return &channelList; }
  QZArrayList<QZWFaceComparisonFaceInfo_s>* GetFaceListA() { return &faceListA; }
  QZArrayList<QZWFaceComparisonFaceInfo_s>* GetFaceListB() { return &faceListB; }
  QZArrayList<QZWGreeterFile_s>* GetGreeterFileList() { return &greeterFiles; }
  QZArrayList<QZWRingTone_s>* GetRingToneList() { return &ringTones; }
  QZArrayList<QZWSaverPicInfo_s>* GetSaverPictureList() { return &saverPictures; }
  QZArrayList<QZWAudioAlarmClockPlan_s>* GetAudioAlarmClockPlanList() { return &audioAlarmClockPlans; }
  QZArrayList<QZWCLIENTCONNECTIONINFO_s>* GetClientConnectionList() { return &clientConnections; }
  QZArrayList<QZWPTZPLAN_s>* GetPtzPlanList() { return &ptzPlans; }
  // Kind 1 panorama-closeup, 2 panorama-stitching; null for other kinds.
  QZArrayList<QZWMultiSensorLinkage_s>* GetMultiSensorLinkageList(int32_t kind);
  QZArrayList<QZWChmAddedDevice_s>* GetChmAddedDeviceList() { return &chmAddedDevices; }
  QZArrayList<QZWChmProbeDevice_s>* GetChmProbeDeviceList() { return &chmProbeDevices; }

  void AddAudioAlarmClockPlan(QZWAudioAlarmClockPlan_s* plan);
  void DeleteAudioAlarmClockPlans(const int32_t* ids, int32_t n);
  void ModifyAudioAlarmClockPlan(const QZWAudioAlarmClockPlan_s* plan);
  void SetAudioAlarmClockPlanList(const QZArrayList<QZWAudioAlarmClockPlan_s>* plans);

  // Greeter, display and face-comparison settings with their lists.
  struct GreeterOut {
    IPCGreeterConfig config;
    QZArrayList<QZWGreeterFile_s> files;
  };
  void CopyGreeterConfig(GreeterOut* out) const;
  void ResetGreeterConfig();
  static void CopyDisplaySettings(const IPCDEVICE* source, IPCDisplayWords* words,
                                  QZArrayList<QZWRingTone_s>* ringTones,
                                  QZArrayList<QZWSaverPicInfo_s>* saverPictures);
  void ResetDisplaySettings();
  static void CopyFaceComparisonConfig(const IPCDEVICE* source, IPCFaceComparisonWords* words,
                                       QZArrayList<QZWFaceComparisonFaceInfo_s>* faceListA,
                                       QZArrayList<QZWFaceComparisonFaceInfo_s>* faceListB);
  int32_t ClearShareState();

  // Area regions of a detection kind as the set-regions request takes them.
  void CopyAbandonAndTakenRegions(IPCRegionEntry out[IPC_DEVICE_REGIONS]);
  void CopyFastMovingRegions(IPCRegionEntry out[IPC_DEVICE_REGIONS]);
  void CopyGatheringRegions(IPCRegionEntry out[IPC_DEVICE_REGIONS]);
  void CopyIntrusionRegions(IPCRegionEntry out[IPC_DEVICE_REGIONS]);
  void CopyLoiteringRegions(IPCRegionEntry out[IPC_DEVICE_REGIONS]);
  void CopyObjectRemoveRegions(IPCRegionEntry out[IPC_DEVICE_REGIONS]);
  void CopyParkingRegions(IPCRegionEntry out[IPC_DEVICE_REGIONS]);
  void CopyPeopleRegions(IPCRegionEntry out[IPC_DEVICE_REGIONS]);
  void CopyRegionEntranceRegions(IPCRegionEntry out[IPC_DEVICE_REGIONS]);
  void CopyRegionExitingRegions(IPCRegionEntry out[IPC_DEVICE_REGIONS]);
  void CopyUnattendedBaggageRegions(IPCRegionEntry out[IPC_DEVICE_REGIONS]);

  // ---- smart detections and detection regions (ipc_device_detect*.cpp) ----
  // A detection kind's records by its number (the request layer's kind
  // table: 0 motion, 1 tamper, 4 line crossing, 2, 3 and 5 to 19 the
  // area kinds and those without regions). The caller holds the list lock.
  // The area record of kinds 2, 3 and 5 to 19; null for any other kind.
  DetectionConfig* GetDetectionConfig(int32_t kind);
  // The alarm words of kinds 2 to 19 (line crossing's own); null otherwise.
  IPCDetectionAlarm* GetDetectionAlarm(int32_t kind);
  // Stores (or copies out) the areas of kinds 2, 3 and 5 to 13 through the
  // kind's region setter; -1 for any other kind, nothing changed.
  int32_t SetDetectionRegions(int32_t kind, const IPCRegionEntry* regions, int32_t count);
  int32_t CopyDetectionRegions(int32_t kind, IPCRegionEntry out[IPC_DEVICE_REGIONS]);
  // Motion rectangles: the count clamped to 0-64, that many copied.
  void SetMotionRegions(const IPCMotionRegion* regions, int32_t count);
  // Target tracking and motion's people filter, as the last read or set
  // left them. The settings record keeps them inside its opaque general
  // block, whose layout the readers do not know; they live here beside it.
  // The caller holds the list lock.
  struct TargetTrackWords {
    int32_t enabled;
    int32_t peopleEnabled;
    int32_t vehicleEnabled;
  };
  TargetTrackWords* GetTargetTrackWords() { return &targetTrackWords; }
  int32_t GetMotionPeopleEnabled() const { return motionPeopleEnabled; }
  void SetMotionPeopleEnabled(int32_t v) { motionPeopleEnabled = v; }
  TargetTrackWords targetTrackWords = {};
  int32_t motionPeopleEnabled = 0;
  // ---- end smart detections and detection regions ----

  // ---- alarms, notify lists, arming schedules, message push and plans (ipc_device_alarm*.cpp) ----
  // The weekly arming schedules of the channel alarm, Sunday first: the
  // sound and the light schedule in tables of their own, so that reading
  // both never lets one stand for the other. Zeroed at construction.
  DaySchedule* GetMsgAlarmSoundSchedule() { return alarmSchedules.sound; }
  DaySchedule* GetMsgAlarmLightSchedule() { return alarmSchedules.light; }
  struct AlarmScheduleTables {
    DaySchedule sound[IPC_WEEK_DAYS];
    DaySchedule light[IPC_WEEK_DAYS];
  };
  AlarmScheduleTables alarmSchedules = {};
  // The message push switch of the device itself (a recorder's own, a
  // camera's first channel), 0 off, 1 on.
  int32_t GetDeviceMsgPushEnabled() const { return deviceMsgPushEnabled; }
  void SetDeviceMsgPushEnabled(int32_t v) { deviceMsgPushEnabled = v; }
  int32_t deviceMsgPushEnabled = 0;
  // WeChat binding of the device's alarm messages.
  // Whether a user of the public account is bound (isAuth above 0), the
  // bound user and whether the user follows the account and takes pushes.
  // Kept in memory: the settings record gives these words no place.
  static constexpr int32_t kWeChatUnionIdSize = 129;
  static constexpr int32_t kWeChatNameSize = 129;
  static constexpr int32_t kWeChatUrlSize = 513;
  struct WeChatBindState {
    int32_t isAuth;
    int32_t isFollower;
    int32_t isPushOn;
    char unionId[kWeChatUnionIdSize];
    // The public account and the bound user's profile, as the service
    // last gave them.
    char publicAccountName[kWeChatNameSize];
    char publicAccountQrcodeUrl[kWeChatUrlSize];
    char publicAccountHeadImgUrl[kWeChatUrlSize];
    char nickname[kWeChatNameSize];
    char headImgUrl[kWeChatUrlSize];
  };
  WeChatBindState* GetWeChatBindState() { return &weChatBind; }
  WeChatBindState weChatBind = {};
  // ---- end alarms, notify lists, arming schedules, message push and plans ----

  // ---- PTZ and motor moves, presets, tours and PTZ plans (ipc_device_ptz*.cpp) ----
  // ---- end PTZ and motor moves, presets, tours and PTZ plans ----

  // ---- face and people galleries, face comparison, passenger flow and heat maps (ipc_device_gallery*.cpp) ----
  // ---- end face and people galleries, face comparison, passenger flow and heat maps ----

  // ---- audio, greetings, ring tones, combined settings loads and display devices (ipc_device_audio*.cpp) ----
  // The display words of a camera with a screen that the audio tasks keep:
  // the selected ring tone and its volume, and the voice control switch.
  void SetRingToneSettings(int32_t selected, int32_t volume);
  int32_t GetRingToneSelected() const;
  int32_t GetRingToneVolume() const;
  void SetVoiceControlEnabled(int32_t enabled);
  int32_t GetVoiceControlEnabled() const;
  // Every word of the display record by name.
  enum DisplayWord {
    DISPLAY_POLLING_ENABLE = 0, DISPLAY_POLLING_INTERVAL, DISPLAY_BRIGHTNESS, DISPLAY_STRETCH_MODE,
    DISPLAY_SMART_AWAKE, DISPLAY_VOICE_CONTROL, DISPLAY_RING_TONE_SELECTED, DISPLAY_RING_TONE_VOLUME,
    DISPLAY_SAVER_MODE, DISPLAY_SAVER_ENABLED, DISPLAY_SAVER_BASE_PIC_ID, DISPLAY_SAVER_PIC_COUNT,
    DISPLAY_SAVER_FREE_SIZE, DISPLAY_SAVER_TOTAL_SIZE, DISPLAY_WORDS
  };
  void SetDisplayWord(DisplayWord word, int32_t value);
  int32_t GetDisplayWord(DisplayWord word) const;
  // The user-defined alarm sounds the device lists: at most
  // IPC_USER_DEF_AUDIOS entries, kept beside the stored records. The caller
  // holds the device-list lock.
  enum { IPC_USER_DEF_AUDIOS = 3, IPC_USER_DEF_AUDIO_NAME_SIZE = 128 };
  struct UserDefAudio {
    int32_t id;
    char name[IPC_USER_DEF_AUDIO_NAME_SIZE];
  };
  // The first count entries (cut to the room); names are cut to their field.
  void SetUserDefAudios(const UserDefAudio* entries, int32_t count);
  // Copies at most capacity entries into out; the number the list holds.
  int32_t GetUserDefAudios(UserDefAudio* out, int32_t capacity) const;
  // Keeps, in their order, the entries whose id none of ids is.
  void KeepUserDefAudiosExcept(const int32_t* ids, int32_t count);
  // The first entry of that id gets the name; 0, or -1 when none has it.
  int32_t RenameUserDefAudio(int32_t id, const char* name);

 private:
  UserDefAudio userDefAudios_[IPC_USER_DEF_AUDIOS] = {};
  int32_t userDefAudioCount_ = 0;

 public:
  // ---- end audio, greetings, ring tones, combined settings loads and display devices ----

  // ---- image settings, video streams, on-screen display, covers and regions (ipc_device_image*.cpp) ----
  // The image-switch block a store of that 0-based channel goes to: the
  // device's own for itself or a single camera, else the channel's (null
  // when the channel is missing). The caller holds the device-list lock.
  ImageSwitchConfig* GetImageSwitchBlock(int32_t channel);
  // The channel record a request for that 0-based index addresses: the one
  // whose index the route's channel id (ChannelIndexToId) names. Null when
  // missing.
  IPCChannel* GetRoutedChannel(int32_t channelIndex);
  // Display saver pictures and device control (ipc_device_image_osdctl.cpp).
  // The device's own path of its screen-saver pictures, as it sent it (cut
  // to the display record's text); the caller holds the device-list lock.
  void SetDisplaySaverPath(const char* path);
  const char* GetDisplaySaverPath() const { return state.settings.display.text; }
  // ---- end image settings, video streams, on-screen display, covers and regions ----

  // ---- system, time, logs, network and names, ports, reboot and clock (ipc_device_system*.cpp) ----
  // The camera's access point record (its SSID text in the first 256 bytes,
  // then its switch), copied whole; null: nothing.
  void SetWlanApInfo(const void* record);
  // ---- end system, time, logs, network and names, ports, reboot and clock ----

  // ---- storage, record plans and recorder channel management (ipc_device_storage*.cpp) ----
  // The loop-recording switch last read or set (0 off, 1 on).
  int32_t GetStorageLoopStatus() const { return state.settings.deviceConfig.storageLoopStatus; }
  // ---- end storage, record plans and recorder channel management ----

  // ---- device-model queries and picture files (ipc_device_model*.cpp) ----
  // ---- end device-model queries and picture files ----

  // ---- firmware checks and the cloud's firmware and plug-in requests (ipc_device_fwcheck*.cpp) ----
  // firmware check of the device itself: what the check found (the three
  // new-firmware flags in the first 12 bytes) and the firmware offered (a
  // QZWUpgradeInfo_s). A recorder channel keeps its own in IPCChannel. The
  // caller holds the device-list lock.
  IPCCheckFwVersionResult* GetCheckFwVersionResult() { return &state.settings.checkFwVersionResult; }
  uint8_t* GetUpgradeInfo() { return state.settings.upgradeInfo; }
  // ---- end firmware checks and the cloud's firmware and plug-in requests ----

  // ---- firmware upgrade (ipc_device_upgrade*.cpp) ----
  // (the upgrade reads the check's result and offer through the two above)
  // ---- end firmware upgrade ----

  // ---- device maintenance and query tasks, ports and cloud status (ipc_device_maint*.cpp) ----
  // ---- end device maintenance and query tasks, ports and cloud status ----

  // ---- capability, on-screen display, ROI and unusual-sound settings (ipc_device_imgset*.cpp) ----
  // Stored settings the capability, ROI and login-lock tasks compare
  // against or read back (the blocks their setters fill). The caller holds
  // the device-list lock.
  const IPCRoiInfo* GetMainROIRegion() const { return &state.settings.mainROI; }
  const IPCRoiInfo* GetMinorROIRegion() const { return &state.settings.minorROI; }
  const uint8_t* GetUnusualDetection() const { return state.settings.unusualDetection; }
  const uint8_t* GetMainVideoCapability() const { return state.settings.mainVideoCapability; }
  const uint8_t* GetMinorVideoCapability() const { return state.settings.minorVideoCapability; }
  // ---- end capability, on-screen display, ROI and unusual-sound settings ----

  // ---- load-settings (ipc_device_load*.cpp) ----
  // ---- end load-settings ----

 private:
  void CopyRegions(const DetectionConfig& config, IPCRegionEntry out[IPC_DEVICE_REGIONS]);
  static void StoreRegions(DetectionConfig* config, const IPCRegionEntry* regions, int32_t count);
  int32_t FormatDiskRecordTime(char* out, size_t outSize, int32_t index, bool total,
                               const IPCDurationUnits* units) const;
  const ModuleSpecInfo* AnsweringSpec() const;
  // Capability rules (ipc_device_capability_rules.cpp).
  int32_t SpecSwitchValue(int32_t which, int32_t channel) const;
  const ModuleSpecInfo* SpecRuleSource(int32_t channel, const char* logName, bool commonAnswers) const;
  int32_t CommonFirst(int32_t channel, int32_t (*test)(const ModuleSpecInfo&, int32_t), int32_t arg) const;
  int32_t RecordSource(int32_t channel, int32_t record, const IPCChannel** out) const;
  int32_t ImageListBit(int32_t channel, int32_t bit) const;
  const FishEyeCapabilityInfo* FishEyeRecord(int32_t channel) const;
  const AICapabilityInfo* AIRecord(int32_t channel) const;
  const ImageCapabilityInfo* ImageRecord(int32_t channel) const;
  int32_t ShareGate(int32_t ignoreSharing, int32_t capable) const;
  int32_t PermissionGate(int32_t ignoreSharing, int32_t position, int32_t bit, int32_t capable) const;

  std::atomic<int32_t> refs;
  IPCDeviceState state;
  IPCChannelList channelList;
  CommConfig* commSchema;
  QZArrayList<QZWFaceComparisonFaceInfo_s> faceListA, faceListB;
  QZArrayList<QZWGreeterFile_s> greeterFiles;
  QZArrayList<QZWRingTone_s> ringTones;
  QZArrayList<QZWSaverPicInfo_s> saverPictures;
  QZArrayList<QZWAudioAlarmClockPlan_s> audioAlarmClockPlans;
  QZArrayList<QZWCLIENTCONNECTIONINFO_s> clientConnections;
  QZArrayList<QZWPTZPLAN_s> ptzPlans;
  QZArrayList<QZWMultiSensorLinkage_s> closeupLinkages, stitchingLinkages;
  QZArrayList<QZWChmAddedDevice_s> chmAddedDevices;
  QZArrayList<QZWChmProbeDevice_s> chmProbeDevices;
  uint8_t cpeWdsStatus[IPC_CPE_STATUS_BLOCK_SIZE];
  QZWCOMMHL* comm;
  QZWCOMMHL* cloudComm;
  QZWCOMMEXECUTOR* commExecutor;
  int32_t vmsTag;
  int32_t shareBindPending;
  int32_t rebindPending;
};
