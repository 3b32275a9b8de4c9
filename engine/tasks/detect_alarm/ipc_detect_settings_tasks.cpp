// The detection handler tasks (ipc_detect_settings_tasks.h).
#include "engine/tasks/detect_alarm/ipc_detect_settings_tasks.h"

#include <string.h>

#include <algorithm>

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_device_list_lock.h"
#include "engine/context/ipc_result.h"
#include "engine/device/ipc_channel_list.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/detect_alarm/detect_kinds_table.h"
#include "engine/requests/qzwcommhlipc.h"
#include "vms-libs/util/qzwlog.h"

// These blocks are moved by memcpy between the settings' raw storage and the typed structs, with
// the struct's size as the length. A difference in size would read past the stored block or cut it
// short, so it stops the build.
static_assert(sizeof(LinkageCapabilityInfo) == sizeof(IPCDeviceSettings::linkageCapability), "linkage block");
static_assert(sizeof(SmartMsgPushCapabilityInfo) == sizeof(IPCDeviceSettings::smartMsgPushCapability),
              "push capability block");

namespace {

// Whether the channel's head can zoom: its PTZ capability has a zoom range.
int32_t ZoomSupported(const IPCDEVICE* device, int32_t channel) {
  // A range of 0 to 0 counts as no zoom, and so does a channel without a PTZ capability. One bound
  // other than 0 is enough: 0 to 20 gives 1.
  const PTZCapabilityInfo* ptz = device->GetPTZCapability(channel);
  return ptz != nullptr && (ptz->position_zoom_range.min != 0.0f || ptz->position_zoom_range.max != 0.0f) ? 1 : 0;
}

// One value into the kind's record: motion's and tamper's own records,
// the alarm words of every other kind (none for a kind outside the table).
void StoreByKind(IPCDEVICE* device, int32_t kind, int32_t MotionDetectionConfig::*motion,
                 int32_t TamperDetectionConfig::*tamper, int32_t IPCDetectionAlarm::*alarm, int32_t value) {
  // The caller names the target field once for each record type through member pointers, so one
  // function serves both the switch and the sensitivity. The caller must hold the device-list
  // lock, as nothing here takes it.
  if (kind == DETECT_MOTION) {
    device->GetMotionDetection()->*motion = value;
  } else if (kind == DETECT_TAMPER) {
    device->GetTamperDetection()->*tamper = value;
  } else if (IPCDetectionAlarm* words = device->GetDetectionAlarm(kind)) {
    words->*alarm = value;
  }
}

}  // namespace

// Base of the detection tasks: a derived task picks its kind and its three result texts here, then
// supplies Send for the request and OnResponse for what goes into the model.
IPCDetectDeviceTask::IPCDetectDeviceTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref,
                                         int32_t kind, int32_t successText, int32_t failureText, int32_t timeoutText)
    : IPCBaseRemoteDeviceTask(outRequestId, context, ref),
      kind(kind),
      successText_(successText),
      failureText_(failureText),
      timeoutText_(timeoutText) {}

// The three texts fixed in the constructor are all that differs between the tasks here, which lets
// them share this one report.
int32_t IPCDetectDeviceTask::ReportResult() {
  return PostResultFormatted(successText_, failureText_, timeoutText_, -1, -1, -1, nullptr);
}

// Takes no lock itself, so call it with the device-list lock held, as the Send functions here that
// use it do. Null means no device or another comm class, and both end the work early.
QZWCOMMHLIPC* IPCDetectDeviceTask::Requests() const {
  return device != nullptr ? dynamic_cast<QZWCOMMHLIPC*>(device->GetComm()) : nullptr;
}

// Starts from a direct route with channel -1, which stands when there is no device. Otherwise the
// device adjusts it for the task's key. Sending and reading the reply both use this function, and
// the reply is looked up by the route's channel.
DeviceRoute IPCDetectDeviceTask::Route() const {
  DeviceRoute route = DeviceRouteOf(DEVICE_ROUTE_DIRECT, -1, 0);
  if (device != nullptr) {
    DeviceKey key{deviceRef.llDeviceId, deviceRef.iListType, deviceRef.iChannel};
    device->MakeRoute(&route, key);
  }
  return route;
}

// ---- Loading one kind ----

namespace {

// The kind's switch section: its switch and, where it carries one, its
// sensitivity (the digital one of people and cry, the plain one of defocus,
// scene change, face and vehicle). Scene change is kept by the device
// itself, under the plain section name. A reply value is read once, so the
// two are read together; a section that does not read leaves both stored.
void StoreSwitch(QZWCOMMHLIPC* ipc, const DetectKindRow* k, int32_t kind, int32_t commId, IPCDetectionAlarm* alarm,
                 DeviceRoute route) {
  // Keeps whether the route goes through the cloud but drops the channel, so the parser looks for
  // the device's own section and not for one of a channel.
  if (kind == DETECT_SCENE_CHANGE) route = DeviceRouteOf(route.viaCloud, -1, -1);
  // The parser works on copies of the stored values, so the record changes only after a return of
  // 0.
  int32_t enabled = alarm->enabled, sensitivity = alarm->sensitivity;
  if (ipc->OnGetDetectionSwitch(kind, commId, &enabled, &sensitivity, route) != 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAPPDeviceGetDetectionInfosTask:: switch of kind %d not read\n",
           kind);
    return;
  }
  alarm->enabled = enabled;
  if (k->switchValue != DETECT_SWITCH_ONLY) alarm->sensitivity = sensitivity;
}

}  // namespace

IPCAPPDeviceGetDetectionInfosTask::IPCAPPDeviceGetDetectionInfosTask(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                                     const DeviceRef& ref, int32_t kind)
    : IPCDetectDeviceTask(outRequestId, context, ref, kind, DETECT_TEXT_SUCCESS, DETECT_TEXT_FAILED,
                          DETECT_TEXT_TIMEOUT) {}

// Collects what the builder needs from the model under the lock: the two stored capability blocks
// and the sound flag. All parts of the kind are asked for in one request, and OnResponse then
// takes the reply apart with several parsers.
int32_t IPCAPPDeviceGetDetectionInfosTask::Send() {
  IPCDeviceListLock lock(pContext);
  QZWCOMMHLIPC* ipc = Requests();
  if (ipc == nullptr) return IPC_ERR;
  LinkageCapabilityInfo linkage;
  SmartMsgPushCapabilityInfo push;
  // The settings keep both capabilities as raw blocks, so they are copied into typed structs for
  // the builder. The static_asserts at the top of the file guarantee that the sizes match.
  memcpy(&linkage, device->GetSettings()->linkageCapability, sizeof(linkage));
  memcpy(&push, device->GetSettings()->smartMsgPushCapability, sizeof(push));
  // Becomes 1 only when the channel has personalized audio alarms and the device supports smart
  // detection; one of the two alone gives 0.
  int32_t sound = device->IsSupportPersonalizedAudioAlarm(deviceRef.iChannel) != 0 &&
                  device->GetSmartDetectionSupported() != 0;
  return ipc->GetDetectionInfos(kind, sound, &linkage, &push, pContext->GetCommOutQueue(1), Route());
}

// Spreads one reply over the model in steps: motion's and tamper's own settings first, then the
// alarm reactions, then the switch and week of the other kinds, and the areas last. A step that
// fails does not stop those after it, so the model can be refreshed in part.
int32_t IPCAPPDeviceGetDetectionInfosTask::OnResponse() {
  if (iErrorCode != IPC_OK) return IPC_OK;
  const DetectKindRow* k = DetectKindOf(kind);
  if (k == nullptr) return IPC_OK;
  DeviceRoute route = Route();
  // Only there because the peeks want a place for their code. It is not read afterwards; a failed
  // peek shows in the log and does not fail the task.
  int32_t status = 0;
  if (kind == DETECT_MOTION) {
    // These peeks take the device-list lock themselves, and they are called before the lock below
    // is taken. Moving them under it would nest the lock.
    pContext->PeekMotionDet(&status, device, iCommRequestId, route.channel);
    pContext->PeekMotionDetRegionInfos(&status, device, iCommRequestId, route.channel);
  } else if (kind == DETECT_TAMPER) {
    pContext->PeekTamperDet(&status, device, iCommRequestId, route.channel);
  }
  IPCDeviceListLock lock(pContext);
  QZWCOMMHLIPC* ipc = Requests();
  if (ipc == nullptr) return IPC_OK;
  // Null for motion and tamper, whose values go to their own records below; the tests on alarm
  // further down rely on this.
  IPCDetectionAlarm* alarm = device->GetDetectionAlarm(kind);
  int32_t push = 0, sound = 0, light = 0, type = 0, times = 0;
  if (alarm != nullptr) push = alarm->notifyBits, sound = alarm->soundAlarmEnabled, light = alarm->lightAlarmEnabled;
  // The code of this parser becomes the task's iSubCode. It does not end the function, and the
  // remaining sections are still read.
  iSubCode = ipc->OnGetDetectionNotifyList(kind, iCommRequestId, &push, &sound, &light, route);
  ipc->OnGetSoundAlarmInfo(kind, iCommRequestId, &type, &times, route);
  if (kind == DETECT_MOTION) {
    MotionDetectionConfig* m = device->GetMotionDetection();
    m->notifyBits = push, m->soundAlarmEnabled = sound, m->lightAlarmEnabled = light;
    m->soundAlarmType = type, m->soundAlarmTimes = times;
    // The device's info came in the same answer; a device that leaves
    // md_reg_num out keeps the number the model had.
    QZWDeviceBasicInfo_s info;
    memset(&info, 0, sizeof(info));
    // The parser receives a struct of zeros with only this number filled in, because the number is
    // the one field used afterwards.
    info.mdRegNum = m->mdRegNum;
    if (ipc->OnGetDeviceInfo(iCommRequestId, &info) == 0) device->SetMotionRegionNum(info.mdRegNum);
  } else if (kind == DETECT_TAMPER) {
    TamperDetectionConfig* t = device->GetTamperDetection();
    // Tamper keeps the notify bits and the two switches; the sound type and times read above have
    // no place here and are dropped.
    t->notifyBits = push, t->soundAlarmEnabled = sound, t->lightAlarmEnabled = light;
  } else if (alarm != nullptr) {
    alarm->notifyBits = push, alarm->soundAlarmEnabled = sound, alarm->lightAlarmEnabled = light;
    alarm->soundAlarmType = type, alarm->soundAlarmTimes = times;
    // Needs the alarm words, so it runs only in this branch. Motion and tamper had their switches
    // read by the peeks above.
    StoreSwitch(ipc, k, kind, iCommRequestId, alarm, route);
    // The kind's week came in the same answer; a day it leaves out keeps
    // what the model had.
    if (k->schedule == DETECT_SCHEDULE_COMBINED) {
      WeeklySchedule week;
      // Parsing into a copy also protects against a half-read week: the stored one is replaced
      // only when the parser returned 0.
      memcpy(week.days, alarm->armingSchedule, sizeof(week.days));
      if (ipc->OnGetAlarmingSchedule(iCommRequestId, kind, &week, route) == 0)
        memcpy(alarm->armingSchedule, week.days, sizeof(week.days));
    }
  }
  // A region list that does not read leaves the stored one as it was.
  if (k->regions == DETECT_REGIONS_POLYGON) {
    // The local array holds as many areas as the bound given to the parser, and it is cleared so
    // that unused entries hold zeros. A good read that finds no areas still reaches the model,
    // with a count of 0.
    IPCRegionEntry regions[IPC_DEVICE_REGIONS];
    memset(regions, 0, sizeof(regions));
    int32_t count = 0;
    if (ipc->OnGetDetectionRegions(kind, iCommRequestId, regions, IPC_DEVICE_REGIONS, &count, route) == 0)
      device->SetDetectionRegions(kind, regions, count);
  } else if (k->regions == DETECT_REGIONS_LINE) {
    // Lines have an entry type, a parser and a store of their own, so this branch mirrors the
    // polygon one and does not share it.
    IPCLineRegion lines[IPC_DEVICE_REGIONS];
    memset(lines, 0, sizeof(lines));
    int32_t count = 0;
    if (ipc->OnGetLineCrossingRegions(iCommRequestId, lines, IPC_DEVICE_REGIONS, &count, route) == 0)
      device->SetLineCrossingRegions(lines, count);
  }
  return IPC_OK;
}

// ---- The switch ----

IPCAppDevSetDetectionSwitchTask::IPCAppDevSetDetectionSwitchTask(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                                 const DeviceRef& ref, int32_t kind, int32_t enabled)
    : IPCDetectDeviceTask(outRequestId, context, ref, kind, DETECT_TEXT_SWITCH_SUCCESS, DETECT_TEXT_SWITCH_FAILED,
                          DETECT_TEXT_SWITCH_TIMEOUT),
      enabled(enabled) {}

// Sends one switch for the task's kind. SendLocked supplies the request class, the queue and the
// route, so the lambda only has to choose the builder.
int32_t IPCAppDevSetDetectionSwitchTask::Send() {
  return SendLocked([this](QZWCOMMHLIPC* ipc, RecordQueue* queue, DeviceRoute route) {
    return ipc->SetDetectionSwitch(kind, enabled, queue, route);
  });
}

// No value is read from the reply: once the device accepted the set, the switch that was sent is
// taken as its new state. On an error the model keeps the old one.
int32_t IPCAppDevSetDetectionSwitchTask::OnResponse() {
  if (iErrorCode != IPC_OK) return IPC_OK;
  IPCDeviceListLock lock(pContext);
  // Names the enabled field in each of the three record types; StoreByKind uses the one that
  // belongs to the kind.
  StoreByKind(device, kind, &MotionDetectionConfig::enabled, &TamperDetectionConfig::enabled,
              &IPCDetectionAlarm::enabled, enabled);
  return IPC_OK;
}

// ---- Sensitivity ----

IPCAppDevSetDetectionSensitivityTask::IPCAppDevSetDetectionSensitivityTask(uint32_t* outRequestId,
                                                                           IPCAPPCONTEXT* context,
                                                                           const DeviceRef& ref, int32_t kind,
                                                                           int32_t enabled, int32_t sensitivity,
                                                                           int32_t digitalSensitivity)
    : IPCDetectDeviceTask(outRequestId, context, ref, kind, DETECT_TEXT_SENSITIVITY_SUCCESS,
                          DETECT_TEXT_SENSITIVITY_FAILED, DETECT_TEXT_SENSITIVITY_TIMEOUT),
      enabled(enabled),
      sensitivity(sensitivity),
      digitalSensitivity(digitalSensitivity) {}

// Three builders serve the kinds. Motion and tamper take the switch and both sensitivities, and
// any other kind sends the digital sensitivity alone. A refusal by that builder comes back as the
// result of Send.
int32_t IPCAppDevSetDetectionSensitivityTask::Send() {
  return SendLocked([this](QZWCOMMHLIPC* ipc, RecordQueue* queue, DeviceRoute route) {
    if (kind == DETECT_MOTION) {
      // The builder takes a bare array, so the order matters: switch, sensitivity, digital
      // sensitivity.
      const int32_t values[3] = {enabled, sensitivity, digitalSensitivity};
      return ipc->SetMotionDetection(values, queue, route);
    }
    if (kind == DETECT_TAMPER) return ipc->SetTamperDetection(enabled, sensitivity, digitalSensitivity, queue, route);
    return ipc->SetDetectionDigitalSensitivity(digitalSensitivity, kind, queue, route);
  });
}

// Stores the digital sensitivity and nothing else. DevReqSetDetectionSensitivity builds the task
// with -1 for the switch and the plain sensitivity, and writing those back would replace real
// values in the model.
int32_t IPCAppDevSetDetectionSensitivityTask::OnResponse() {
  if (iErrorCode != IPC_OK) return IPC_OK;
  IPCDeviceListLock lock(pContext);
  // People and cry keep their digital sensitivity as their sensitivity.
  StoreByKind(device, kind, &MotionDetectionConfig::digitalSensitivity, &TamperDetectionConfig::digitalSensitivity,
              &IPCDetectionAlarm::sensitivity, digitalSensitivity);
  return IPC_OK;
}

// ---- Areas ----

IPCAPPDevReqSetSmartDetectRegionInfosTask::IPCAPPDevReqSetSmartDetectRegionInfosTask(
    uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref, int32_t kind, int32_t count,
    const IPCRegionEntry* regions)
    : IPCDetectDeviceTask(outRequestId, context, ref, kind, DETECT_TEXT_SUCCESS, DETECT_TEXT_FAILED,
                          DETECT_TEXT_TIMEOUT),
      count(regions != nullptr ? std::min(std::max(count, 0), IPC_DEVICE_REGIONS) : 0) {
  // In this body count means the caller's parameter and this->count the clamped member. The copy
  // must use the member: for IPC_DEVICE_REGIONS + 1 areas the parameter would run past input,
  // while the member stops at the array's end. A null array gives 0 and copies nothing.
  memset(input, 0, sizeof(input));
  memset(output, 0, sizeof(output));
  if (this->count > 0) memcpy(input, regions, sizeof(IPCRegionEntry) * static_cast<size_t>(this->count));
}

// Builds output from the caller's areas and from what the model holds for the same kind, then
// sends output. The lock is held from the read of the stored areas until the request is handed
// over, so the areas cannot change in between under another holder of the lock.
int32_t IPCAPPDevReqSetSmartDetectRegionInfosTask::Send() {
  IPCDeviceListLock lock(pContext);
  QZWCOMMHLIPC* ipc = Requests();
  if (ipc == nullptr) return IPC_ERR;
  IPCRegionEntry current[IPC_DEVICE_REGIONS];
  memset(current, 0, sizeof(current));
  int32_t currentCount = 0;
  // When the stored areas cannot be copied, currentCount stays 0, no match is searched for and the
  // head positions go out cleared.
  if (device->CopyDetectionRegions(kind, current) == 0) {
    // The stored count is clamped because it bounds the search through current, which has room for
    // IPC_DEVICE_REGIONS entries.
    currentCount = std::min(std::max(device->GetDetectionConfig(kind)->regionCount, 0), IPC_DEVICE_REGIONS);
  }
  int32_t channel = deviceRef.iChannel;
  bool fishEye = device->IsSupportFishEye(channel) != 0;
  for (int32_t i = 0; i < count; ++i) {
    const IPCRegionEntry& in = input[i];
    IPCRegionEntry& out = output[i];
    // Clearing the entry first gives the fields skipped below a defined value: on a fish-eye
    // channel the points, sensitivity and threshold stay 0, and an area without a match keeps
    // empty texts.
    memset(&out, 0, sizeof(out));
    out.id = in.id;
    out.tail[0] = in.tail[0];
    // A fish-eye picture has no flat corners: its areas go out without points.
    if (!fishEye) {
      out.x1 = in.x1, out.y1 = in.y1, out.x2 = in.x2, out.y2 = in.y2;
      out.x3 = in.x3, out.y3 = in.y3, out.x4 = in.x4, out.y4 = in.y4;
      out.sensitivity = in.sensitivity, out.threshold = in.threshold, out.reserved = in.reserved;
    }
    // The head position belongs to the device's area of the same id.
    for (int32_t j = 0; i < currentCount && j < currentCount; ++j) {
      // Areas are matched by id and not by position, since the caller may list them in another
      // order. With stored ids 2 and 1, a first area with id 1 takes the texts of the second
      // stored one. The first match wins.
      if (current[j].id == out.id) {
        memcpy(out.texts, current[j].texts, sizeof(out.texts));
        break;
      }
    }
  }
  const AICapabilityInfo* ai = device->GetAICapability();
  return ipc->SetSmartDetectRegionInfos(count, ZoomSupported(device, channel), device->GetModuleSpec(channel),
                                        ai->people_enhance_ver, ai->vehicle_enhance_ver, kind, output,
                                        pContext->GetCommOutQueue(1), Route());
}

// Stores output and not input, so the model gets the areas as they were sent, with the head
// positions filled in and, for a fish-eye channel, without points. That is why output is a member:
// it has to survive from Send to here.
int32_t IPCAPPDevReqSetSmartDetectRegionInfosTask::OnResponse() {
  if (iErrorCode != IPC_OK) return IPC_OK;
  IPCDeviceListLock lock(pContext);
  device->SetDetectionRegions(kind, output, count);
  return IPC_OK;
}

// ---- Motion rectangles ----

IPCAPPDevSetMotionDetRegionInfosTask::IPCAPPDevSetMotionDetRegionInfosTask(uint32_t* outRequestId,
                                                                           IPCAPPCONTEXT* context,
                                                                           const DeviceRef& ref, int32_t count,
                                                                           const IPCMotionRegion* regions)
    : IPCDetectDeviceTask(outRequestId, context, ref, DETECT_MOTION, DETECT_TEXT_SUCCESS, DETECT_TEXT_FAILED,
                          DETECT_TEXT_TIMEOUT),
      count(regions != nullptr ? std::min(std::max(count, 0), IPC_DEVICE_MOTION_REGIONS) : 0) {
  // The parameter regions hides the member of the same name, so the member needs this-> in this
  // body. Without it, memset would clear the caller's array, and only a pointer's size of it.
  memset(this->regions, 0, sizeof(this->regions));
  if (this->count > 0) memcpy(this->regions, regions, sizeof(IPCMotionRegion) * static_cast<size_t>(this->count));
}

// Sends the task's own copy of the rectangles, which the constructor already cut to the array's
// size; a count of 0 sends an empty list.
int32_t IPCAPPDevSetMotionDetRegionInfosTask::Send() {
  return SendLocked([this](QZWCOMMHLIPC* ipc, RecordQueue* queue, DeviceRoute route) {
    return ipc->AddMotionDetRegions(count, regions, queue, route);
  });
}

// The rectangles go into the model only once the device took them. They are the same ones Send
// used, as nothing changes the member in between.
int32_t IPCAPPDevSetMotionDetRegionInfosTask::OnResponse() {
  if (iErrorCode != IPC_OK) return IPC_OK;
  IPCDeviceListLock lock(pContext);
  device->SetMotionRegions(regions, count);
  return IPC_OK;
}

// ---- Alarm reactions ----

IPCAPPDeviceGetDetectionAlarmInfosTask::IPCAPPDeviceGetDetectionAlarmInfosTask(uint32_t* outRequestId,
                                                                               IPCAPPCONTEXT* context,
                                                                               const DeviceRef& ref, int32_t kind)
    : IPCDetectDeviceTask(outRequestId, context, ref, kind, DETECT_TEXT_SUCCESS, DETECT_TEXT_FAILED,
                          DETECT_TEXT_TIMEOUT) {}

// Asks for the alarm reactions of one kind. The builder also gets a typed copy of the device's
// stored linkage capability.
int32_t IPCAPPDeviceGetDetectionAlarmInfosTask::Send() {
  return SendLocked([this](QZWCOMMHLIPC* ipc, RecordQueue* queue, DeviceRoute route) {
    LinkageCapabilityInfo linkage;
    memcpy(&linkage, device->GetSettings()->linkageCapability, sizeof(linkage));
    return ipc->GetDetectionAlarmInfos(kind, &linkage, queue, route);
  });
}

// Leaves the reading to PeekDetectionAlarmInfo, which takes the device-list lock itself, so none
// is taken here.
int32_t IPCAPPDeviceGetDetectionAlarmInfosTask::OnResponse() {
  if (iErrorCode != IPC_OK) return IPC_OK;
  int32_t status = 0;
  // The request id of this task goes along for the reply lookup, with the channel from the same
  // Route as the request. The status is not read afterwards: a failed read is logged by the peek,
  // and the task still returns IPC_OK.
  pContext->PeekDetectionAlarmInfo(&status, device, kind, iCommRequestId, Route().channel);
  return IPC_OK;
}

// ---- Lines ----

IPCAPPDevSetLineCrossingDetectRegionInfosTask::IPCAPPDevSetLineCrossingDetectRegionInfosTask(
    uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref, int32_t count, const IPCLineRegion* lines)
    : IPCDetectDeviceTask(outRequestId, context, ref, DETECT_LINE_CROSSING, DETECT_TEXT_SUCCESS, DETECT_TEXT_FAILED,
                          DETECT_TEXT_TIMEOUT),
      count(lines != nullptr ? std::min(std::max(count, 0), IPC_DEVICE_REGIONS) : 0) {
  // As in the other area tasks, this-> picks the member arrays and the clamped count over the
  // parameters of the same names, which hold the caller's pointer and the uncut count.
  memset(this->lines, 0, sizeof(this->lines));
  if (this->count > 0) memcpy(this->lines, lines, sizeof(IPCLineRegion) * static_cast<size_t>(this->count));
}

int32_t IPCAPPDevSetLineCrossingDetectRegionInfosTask::Send() {
  return SendLocked([this](QZWCOMMHLIPC* ipc, RecordQueue* queue, DeviceRoute route) {
    const int32_t channel = deviceRef.iChannel;
    // The row is used without a null test, so line crossing must keep its row in the kinds table.
    const int32_t lineBit = DetectKindOf(DETECT_LINE_CROSSING)->targetBit;
    const AICapabilityInfo* ai = device->GetAICapability();
    // The bit is used twice: once to ask the device about the channel's AI capability, once as a
    // mask on the vehicle version. The mask passes the bit itself or 0, not 1 or 0: with a bit of
    // 4, a version word of 6 gives 4 and one of 3 gives 0.
    return ipc->SetLineCrossingRegions(count, ZoomSupported(device, channel), device->GetModuleSpec(channel),
                                       device->HasAICapabilityBit(lineBit, channel), ai->vehicle_enhance_ver & lineBit,
                                       lines, queue, route);
  });
}

// The lines are stored as the caller gave them, since Send adds nothing to them. After an error
// the model keeps its earlier lines.
int32_t IPCAPPDevSetLineCrossingDetectRegionInfosTask::OnResponse() {
  if (iErrorCode != IPC_OK) return IPC_OK;
  IPCDeviceListLock lock(pContext);
  device->SetLineCrossingRegions(lines, count);
  return IPC_OK;
}
