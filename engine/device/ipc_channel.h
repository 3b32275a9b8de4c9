// IPCChannel: what the engine knows of one video channel of a recorder or
// multi-sensor camera.
//
// A plain record owned by the channel list of its device. Callers hold the
// device-list lock while they read or write it. The base-info block, the
// module document and the capability blocks are stored in dev.db as raw bytes,
// so their layouts are fixed and asserted.
#pragma once
#include <stdint.h>

#include "engine/device/ipc_device_records.h"
#include "engine/device/module_spec_info.h"
#include "vms-libs/util/qzarraylist.h"

#define IPC_CHANNEL_NAME_SIZE 65
#define IPC_CHANNEL_DISPLAY_NAME_SIZE 128
#define IPC_CHANNEL_TEXT_SIZE 256
#define IPC_CHANNEL_SW_VERSION_SIZE 132
#define IPC_CHANNEL_UPLOAD_PLAN_DAYS 7

// The channel's identity block (784 bytes; dev.db column ChannelBaseInfo).
struct ChannelBaseInfo {
  int32_t index;  // 0-based channel index
  char manufacturer[IPC_CHANNEL_TEXT_SIZE];
  char name[IPC_CHANNEL_NAME_SIZE];
  char displayName[IPC_CHANNEL_DISPLAY_NAME_SIZE];
  char capabilityText[IPC_CHANNEL_TEXT_SIZE];  // character N-1 is '1' for bit N
  uint8_t pad0[3];
  int32_t online;
  int32_t added;
  int32_t sharedIn;
  int32_t sharedOut;
  int32_t sharePermission;  // device_share bits; -1 = all
  int32_t shareAttr;
  int32_t groupAttrA[2];  // word 0 for kind 1, word 1 for any other kind
  int32_t groupAttrB[2];
  int32_t groupAttrC[2];
  int32_t inGroup;
  int32_t shareMode;
  uint64_t mac;
  int32_t linkageWord;
  int32_t streamType;
};
MODULE_SPEC_BLOCK(ChannelBaseInfo, 784);

// Opaque settings blocks: the readers that fill them own their inner layout.
struct IPCCheckFwVersionResult {
  uint64_t value;
  int32_t code;
};
static_assert(sizeof(IPCCheckFwVersionResult) == 16, "12 bytes of data, 8-aligned");

struct IPCRoiInfo {
  int32_t enabled, x, y, width, height, level, spare;
};

// The stored capability blocks of a channel, in record order.
struct IPCChannelCapabilities {
  MotorCapabilityInfo motorCapability;
  PTZCapabilityInfo ptzCapability;
  ImageSwitchConfig imageSwitchConfig;
  uint8_t imageOptions[144];
  AICapabilityInfo aiCapability;
  FishEyeCapabilityInfo fishEyeCapability;
  ImageCapabilityInfo imageCapability;
  SmartDetectionInfo smartDetection;
};

class IPCChannel {
 public:
  IPCChannel();
  ~IPCChannel();
  IPCChannel(const IPCChannel&) = delete;
  IPCChannel& operator=(const IPCChannel&) = delete;

  void Reset();
  // Copies what describes the channel (base info, push settings, firmware,
  // OSD, cover, streams, video and audio blocks, capabilities); the target
  // keeps its own addParam, auxText, auxBlock, presets, tours, upload
  // strategy and plan and its ROI records.
  static void CopyFrom(const IPCChannel* source, IPCChannel* target);
  // The module document and the blocks from motorCapability to smartDetection.
  static void CopyCapabilities(const IPCChannel* source, IPCChannel* target);

  ChannelBaseInfo* GetBaseInfo() { return &base; }
  const ChannelBaseInfo* GetBaseInfo() const { return &base; }
  void SetBaseInfo(const ChannelBaseInfo* info);
  int32_t GetChannelId() const { return base.index; }
  void SetChannelId(int32_t index) { base.index = index; }
  const char* GetManufacturer() const { return base.manufacturer; }
  const char* GetName() const { return base.name; }
  const char* GetDisplayName() const { return base.displayName; }
  const char* GetCapabilityFlags() const { return base.capabilityText; }
  void SetManufacturer(const char* text);
  void SetName(const char* text);
  void SetDisplayName(const char* text);
  void SetCapabilityFlags(const char* text);
  int32_t GetOnline() const { return base.online; }
  void SetOnline(int32_t v) { base.online = v; }
  int32_t IsAdded() const { return base.added; }
  void SetAdded(int32_t v) { base.added = v; }
  int32_t IsSharedIn() const { return base.sharedIn; }
  void SetSharedIn(int32_t v) { base.sharedIn = v; }
  int32_t IsSharedOut() const { return base.sharedOut; }
  void SetSharedOut(int32_t v) { base.sharedOut = v; }
  int32_t GetSharePermission() const { return base.sharePermission; }
  void SetSharePermission(int32_t v) { base.sharePermission = v; }
  int32_t GetShareAttr() const { return base.shareAttr; }
  void SetShareAttr(int32_t v) { base.shareAttr = v; }
  int32_t IsInGroup() const { return base.inGroup; }
  void SetInGroup(int32_t v) { base.inGroup = v; }
  int32_t GetShareMode() const { return base.shareMode; }
  void SetShareMode(int32_t v) { base.shareMode = v; }
  uint64_t GetMac() const { return base.mac; }
  void SetMac(uint64_t v) { base.mac = v; }
  void SetGroupAttrA(int32_t value, int32_t kind) { base.groupAttrA[kind == 1 ? 0 : 1] = value; }
  void SetGroupAttrB(int32_t value, int32_t kind) { base.groupAttrB[kind == 1 ? 0 : 1] = value; }
  void SetGroupAttrC(int32_t value, int32_t kind) { base.groupAttrC[kind == 1 ? 0 : 1] = value; }
  int32_t GetGroupAttrA(int32_t kind) const { return base.groupAttrA[kind == 1 ? 0 : 1]; }
  int32_t GetGroupAttrB(int32_t kind) const { return base.groupAttrB[kind == 1 ? 0 : 1]; }
  int32_t GetGroupAttrC(int32_t kind) const { return base.groupAttrC[kind == 1 ? 0 : 1]; }
  int32_t GetLinkageWord() const { return base.linkageWord; }
  void SetLinkageWord(int32_t v) { base.linkageWord = v; }
  int32_t GetStreamType() const { return base.streamType; }
  void SetStreamType(int32_t v) { base.streamType = v; }

  ModuleSpecInfo* GetModuleSpec() { return &moduleSpec; }
  const ModuleSpecInfo* GetModuleSpec() const { return &moduleSpec; }

  const char* GetAddParam() const { return addParam; }
  void SetAddParam(const char* text);
  const char* GetAuxText() const { return auxText; }
  void SetAuxText(const char* text);

  int32_t GetMsgPushEnabled() const { return msgPushEnabled; }
  void SetMsgPushEnabled(int32_t v) { msgPushEnabled = v; }
  QZWPlan_s* GetMsgPushPlan() { return msgPushPlan; }
  int32_t GetMsgPushPlanCount() const { return msgPushPlanCount; }
  // Capped at the six periods the record holds.
  void SetMsgPushPlanCount(int32_t n);
  int32_t GetMsgPushPlanEnabled() const { return msgPushPlanEnabled; }
  void SetMsgPushPlanEnabled(int32_t v) { msgPushPlanEnabled = v; }

  QZArrayList<IPCPRESET_s>* GetPresetList() { return &presets; }
  QZArrayList<IPCTOUR_s>* GetTourList() { return &tours; }
  uint8_t* GetUpgradeInfo() { return upgradeInfo; }
  IPCCheckFwVersionResult* GetCheckFwVersionResult() { return &checkFwVersionResult; }
  char* GetSwVersion() { return swVersion; }
  void SetSwVersion(const char* text);
  int32_t GetCloudStorageUploadStrategy() const { return uploadStrategy; }
  void SetCloudStorageUploadStrategy(int32_t v) { uploadStrategy = v; }
  QZArrayList<QZWPlan_s>* GetCloudStorageUploadPlan() { return &uploadPlan; }
  // Keeps copies of the first seven entries (one per weekday).
  void SetCloudStorageUploadPlan(const QZArrayList<QZWPlan_s>* list);

  // Whole-block accessors of the opaque settings blocks.
  uint8_t* GetCoverRegionInfo() { return coverRegionInfo; }
  void SetCoverRegionInfo(const void* block);
  IPCRoiInfo* GetMainROIRegion() { return &mainROI; }
  void SetMainROIRegion(const IPCRoiInfo* roi);
  IPCRoiInfo* GetMinorROIRegion() { return &minorROI; }
  void SetMinorROIRegion(const IPCRoiInfo* roi);
  uint8_t* GetVideoOSDInfo() { return osdInfo; }
  void SetVideoOSDInfo(const void* block);
  uint8_t* GetAuxBlock() { return auxBlock; }
  void SetAuxBlock(const void* block);
  int32_t GetAuxWord() const { return auxWord; }
  void SetAuxWord(int32_t v) { auxWord = v; }
  uint8_t* GetMainVideoCapability() { return mainVideoCapability; }
  void SetMainVideoCapability(const void* block);
  uint8_t* GetMinorVideoCapability() { return minorVideoCapability; }
  void SetMinorVideoCapability(const void* block);
  uint8_t* GetMainStreamInfo() { return mainStreamInfo; }
  void SetMainStreamInfo(const void* block);
  uint8_t* GetMinorStreamInfo() { return minorStreamInfo; }
  void SetMinorStreamInfo(const void* block);
  uint8_t* GetAudioSpeaker() { return audioSpeaker; }
  void SetAudioSpeaker(const void* block);
  uint8_t* GetAudioMicrophone() { return audioMicrophone; }
  void SetAudioMicrophone(const void* block);
  uint8_t* GetMicrophoneCopy() { return microphoneCopy; }
  void SetMicrophoneCopy(const void* block);
  void SaveMicrophoneCopy();

  IPCChannelCapabilities* GetCapabilities() { return &caps; }
  const IPCChannelCapabilities* GetCapabilities() const { return &caps; }
  MotorCapabilityInfo* GetMotorCapability() { return &caps.motorCapability; }
  PTZCapabilityInfo* GetPTZCapability() { return &caps.ptzCapability; }
  ImageSwitchConfig* GetImageSwitchConfig() { return &caps.imageSwitchConfig; }
  uint8_t* GetImageOptions() { return caps.imageOptions; }
  AICapabilityInfo* GetAICapability() { return &caps.aiCapability; }
  FishEyeCapabilityInfo* GetFishEyeCapability() { return &caps.fishEyeCapability; }
  ImageCapabilityInfo* GetImageCapability() { return &caps.imageCapability; }
  SmartDetectionInfo* GetSmartDetection() { return &caps.smartDetection; }
  int32_t SetFishEyeCapability(const int32_t values[FISH_EYE_SOURCE_VALUES]);

 private:
  // The lists first: every member from base to caps is plain data, zeroed
  // in one piece by Reset (see there).
  QZArrayList<IPCPRESET_s> presets;
  QZArrayList<IPCTOUR_s> tours;
  QZArrayList<QZWPlan_s> uploadPlan;
  ChannelBaseInfo base;
  ModuleSpecInfo moduleSpec;
  char addParam[65];
  char auxText[175];
  int32_t msgPushEnabled;
  QZWPlan_s msgPushPlan[IPC_PLAN_PERIODS];
  int32_t msgPushPlanCount;
  int32_t msgPushPlanEnabled;
  uint8_t upgradeInfo[2560];
  IPCCheckFwVersionResult checkFwVersionResult;
  char swVersion[IPC_CHANNEL_SW_VERSION_SIZE];
  int32_t uploadStrategy;
  uint8_t coverRegionInfo[72];
  IPCRoiInfo mainROI;
  IPCRoiInfo minorROI;
  uint8_t osdInfo[460];
  uint8_t auxBlock[432];
  int32_t auxWord;
  uint8_t mainVideoCapability[832];
  uint8_t minorVideoCapability[832];
  uint8_t mainStreamInfo[64];
  uint8_t minorStreamInfo[64];
  uint8_t audioSpeaker[60];
  uint8_t audioMicrophone[60];
  uint8_t microphoneCopy[60];
  IPCChannelCapabilities caps;
};
