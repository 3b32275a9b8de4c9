// The items of the settings load (ipc_load_settings_steps.h): one row a
// single step, and one a smart detection kind over the detection table.
#include "engine/tasks/device/ipc_load_settings_steps.h"

#include <stddef.h>
#include <string.h>

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "engine/device/ipc_channel_list.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/requests/device/qzwcommhlipc_load_records.h"
#include "engine/tasks/device/ipc_load_settings_tasks.h"

namespace {

// The steps 47 to 52 run only for this sub type, both as single requests and inside the combined
// answer of a device that is no camera.
const int32_t kLoadDisplaySubType = 3;

// One single step: the condition, the request builder and the reader are plain function pointers,
// so the lambdas of the table may capture nothing and take all they need from the view.
struct LoadStepRow {
  int32_t step;
  bool (*when)(const LoadView&);
  int32_t (*send)(const LoadView&);
  // Null: the answer has nothing to read for any kind.
  int32_t (*read)(const LoadView&, int32_t commId);
};

// A reader's code as the walk counts it.
int32_t LoadVerdict(int32_t code) { return code == 0 ? IPC_OK : (code < 0 ? code : IPC_ERR); }

// The view parameter shared by the conditions, builders and readers; the macros and lambdas below
// rely on its name being v.
#define LOAD_V const LoadView& v
// The readers must be given a place for a status. The load drops that value and goes by the
// reader's return code alone.
#define LOAD_ST int32_t st = 0

bool LoadStorageWanted(LOAD_V) { return v.device->IsSupportLocalStorage(v.channel) != 0; }
// Both the list type and the capability must hold: a device in another list never sends steps 15
// and 16, even if it supports message push.
bool LoadCloudPushWanted(LOAD_V) {
  return v.listType == IPC_LIST_CLOUD && v.device->IsSupportMessagePush(v.channel) != 0;
}
bool LoadDisplayWanted(LOAD_V) { return v.subType == kLoadDisplaySubType; }

// The reader follows the device's kind, while the request of step 12 follows the storage API
// version. A kind that is neither camera nor recorder reads nothing here and counts as loaded.
int32_t LoadStorageInfoRead(LOAD_V, int32_t id) {
  LOAD_ST;
  if (v.kind == kLoadCamera) return LoadVerdict(v.context->PeekSDInfo(&st, v.device, id));
  if (v.kind == kLoadRecorder) return LoadVerdict(v.context->PeekHarddiskInfo(&st, v.device, id));
  return IPC_OK;
}

// The plain gets: no argument but the queue and the route.
#define LOAD_GET(member) [](LOAD_V) -> int32_t { return v.ipc->member(v.queue, v.route); }
// For readers that take the whole answer without a channel argument.
#define LOAD_PEEK(member)                                     \
  [](LOAD_V, int32_t id) -> int32_t {                         \
    LOAD_ST;                                                  \
    return LoadVerdict(v.context->member(&st, v.device, id)); \
  }
// For readers that also take the channel, as the id (index + 1, or -1) and not as the 0-based
// index.
#define LOAD_PEEK_CH(member)                                               \
  [](LOAD_V, int32_t id) -> int32_t {                                      \
    LOAD_ST;                                                               \
    return LoadVerdict(v.context->member(&st, v.device, id, v.channelId)); \
  }
// For readers that take a list of channels: the view's 0-based index is passed as a list of one,
// so index 2 goes in as 2 and not as the id 3.
#define LOAD_PEEK_LIST(member)                                               \
  [](LOAD_V, int32_t id) -> int32_t {                                        \
    LOAD_ST;                                                                 \
    return LoadVerdict(v.context->member(&st, v.device, id, &v.channel, 1)); \
  }
// The test is put in brackets and compared with 0 as a whole, so a row can join several capability
// calls with || inside one LOAD_WHEN.
#define LOAD_WHEN(test) [](LOAD_V) -> bool { return (test) != 0; }

// Rows are found by their step number, so their order here has no effect on the walk. The numbers
// 21 to 23 and 31 to 44 are absent because kLoadDetections holds them; a number placed in both
// tables would be served by the detection row.
const LoadStepRow kLoadSteps[] = {
    {12, LoadStorageWanted,
     [](LOAD_V) -> int32_t {
       // The storage API version picks the request: version 2 asks for hard disks even on a
       // camera, any other for the SD card.
       return v.device->IsStorageApiVersion2(v.channel) != 0 ? v.ipc->GetHarddiskInfo(v.queue, v.route)
                                                             : v.ipc->GetSDCardInfo(v.queue, v.route);
     },
     LoadStorageInfoRead},
    {13, LoadStorageWanted,
     [](LOAD_V) -> int32_t {
       // Same choice as step 12, but both answers go through one reader, PeekStorageLoopStatus.
       return v.device->IsStorageApiVersion2(v.channel) != 0 ? v.ipc->GetHarddiskConfig(v.queue, v.route)
                                                             : v.ipc->GetSDCardConfig(v.queue, v.route);
     },
     LOAD_PEEK(PeekStorageLoopStatus)},
    {14, LOAD_WHEN(v.device->IsSupportWirelessHotspot(v.channel)), LOAD_GET(GetDefaultAp), LOAD_PEEK(PeekWlanApInfo)},
    // A recorder's push switches and plans come from sub-tasks of their own
    // (the task posts them): these rows are a camera's.
    {15, LoadCloudPushWanted,
     [](LOAD_V) -> int32_t { return v.ipc->GetMsgPushInfo(v.kind, &v.channel, 1, v.queue, v.route); },
     [](LOAD_V, int32_t id) -> int32_t {
       LOAD_ST;
       // For a recorder the walk waits on a sub-task at this step, so no answer of this request
       // exists to parse; returning IPC_OK lets the sub-task's success stand as the step's result.
       return v.kind != kLoadCamera ? IPC_OK
                                    : LoadVerdict(v.context->PeekChannelMsgPush(&st, v.device, &v.channel, 1, id));
     }},
    {16, LoadCloudPushWanted,
     [](LOAD_V) -> int32_t { return v.ipc->GetMsgPushPlan(v.kind, &v.channel, 1, v.queue, v.route); },
     [](LOAD_V, int32_t id) -> int32_t {
       LOAD_ST;
       // As for step 15: only a camera's answer is read, any other kind passes with IPC_OK.
       return v.kind != kLoadCamera ? IPC_OK
                                    : LoadVerdict(v.context->PeekChannelMsgPushPlan(&st, v.device, &v.channel, 1, id));
     }},
    {17,
     LOAD_WHEN(v.device->IsSupportDeviceAlarm(v.channel) || v.device->IsSupportLightAlarm(v.channel) ||
               (v.device->GetModuleSpec(v.channel) != nullptr &&
                v.device->GetModuleSpec(v.channel)->msg_alarm_separate_list >= 1)),
     LOAD_GET(GetMsgAlarmInfo), LOAD_PEEK_CH(PeekDeviceAlarmStatus)},
    {18, LOAD_WHEN(v.listType == IPC_LIST_CLOUD), LOAD_GET(GetWanStatus), LOAD_PEEK(PeekWanStatus)},
    // A channel with a linkage capability reads that, and not the push
    // capability as well.
    {19, LOAD_WHEN(v.linkage || v.device->IsSupportSmartMsgPushCapability(v.channel)),
     [](LOAD_V) -> int32_t {
       // The linkage flag of the view decides here and again in the reader below. The two choices
       // must stay the same, or an answer would be handed to the reader of the other request.
       return v.linkage != 0 ? v.ipc->GetLinkageCapability(v.queue, v.route)
                             : v.ipc->GetSmartMsgPushCapability(v.queue, v.route);
     },
     [](LOAD_V, int32_t id) -> int32_t {
       LOAD_ST;
       // Mind the argument order: the linkage reader takes the channel id before the comm id, the
       // push reader the comm id before the channel id. Both are int32_t, so a swap would still
       // compile.
       return LoadVerdict(v.linkage != 0
                              ? v.context->PeekLinkageCapability(nullptr, &st, v.device, v.channelId, id)
                              : v.context->PeekSmartMsgPushCapability(nullptr, &st, v.device, id, v.channelId));
     }},
    {20, LOAD_WHEN(v.device->IsSupportMotionDetection(v.channel)), LOAD_GET(GetMotionDetection),
     LOAD_PEEK_CH(PeekMotionDet)},
    {24, LOAD_WHEN(v.device->IsSupportTimingRecord(v.channel) || v.device->IsSupportMotionRecord(v.channel)),
     [](LOAD_V) -> int32_t { return v.ipc->GetRecordPlan(&v.channel, 1, v.queue, v.route); },
     LOAD_PEEK_LIST(PeekRecordPlan)},
    {25, LOAD_WHEN(v.device->CanLoadPassengerFlow(v.listType, v.channel)),
     [](LOAD_V) -> int32_t { return v.ipc->GetPassengerFlowInfo(&v.channel, 1, v.queue, v.route); },
     LOAD_PEEK_LIST(PeekPassengerFlowInfo)},
    {26, LOAD_WHEN(v.device->CanLoadHeatMap(v.listType, v.channel)),
     [](LOAD_V) -> int32_t { return v.ipc->GetHeatmapInfo(&v.channel, 1, v.queue, v.route); },
     LOAD_PEEK_LIST(PeekHeatmapInfo)},
    {27, LOAD_WHEN(v.device->IsSupportVideoMsg(v.channel)), LOAD_GET(GetVideoMessage), LOAD_PEEK(PeekVideoMessage)},
    {28, LOAD_WHEN(v.device->IsSupportGreeter(v.channel)), LOAD_GET(GetGreeterCtrl), LOAD_PEEK_CH(PeekGreeterCtrl)},
    {29, LOAD_WHEN(v.device->IsSupportMediaEncrypt(v.channel)),
     [](LOAD_V) -> int32_t { return v.ipc->GetMediaEncrypt(v.queue, v.route, nullptr); }, LOAD_PEEK(PeekMediaEncrypt)},
    {30, LOAD_WHEN(v.device->IsSupportFaceComparison(v.channel)), LOAD_GET(GetFaceComparison),
     LOAD_PEEK(PeekFaceComparison)},
    {45, LOAD_WHEN(v.device->IsSupportFaceGallery(v.channel)), LOAD_GET(GetFaceGallery), LOAD_PEEK(PeekFaceGallery)},
    {46, LOAD_WHEN(v.device->IsSupportTamperDetection(v.channel)), LOAD_GET(GetTamperDetection),
     LOAD_PEEK_CH(PeekTamperDet)},
    {47, LoadDisplayWanted, LOAD_GET(GetScreen), LOAD_PEEK(PeekScreen)},
    {48, LoadDisplayWanted, LOAD_GET(GetSmartAwake), LOAD_PEEK(PeekSmartAwake)},
    {49, LoadDisplayWanted, LOAD_GET(GetRingtone), LOAD_PEEK(PeekRingtone)},
    {50, LoadDisplayWanted, LOAD_GET(GetVoiceControl), LOAD_PEEK(PeekVoiceControl)},
    {51, LoadDisplayWanted, LOAD_GET(GetScreenSaver), LOAD_PEEK(PeekScreenSaver)},
    {52, LoadDisplayWanted, LOAD_GET(GetDisplayPolling), LOAD_PEEK(PeekDisplayPolling)},
    {53, LOAD_WHEN(v.device->IsMultiSensor()),
     [](LOAD_V) -> int32_t {
       // The linkage type is a property of the whole device, so no channel is passed to look it
       // up.
       return v.ipc->GetMultiSensorLinkage(v.device->GetLinkageSupportType(), v.queue, v.route);
     },
     LOAD_PEEK(PeekMultiSensorLinkage)},
    {54, LOAD_WHEN(v.device->IsSupportPeopleGallery(v.channel)), LOAD_GET(GetPeopleGallery),
     LOAD_PEEK(PeekPeopleGallery)},
    {55, LOAD_WHEN(v.device->IsSupportWeatherForecast()), LOAD_GET(GetWeatherForecastInfo),
     LOAD_PEEK(PeekWeatherForecastInfo)},
};

#undef LOAD_GET
#undef LOAD_PEEK
#undef LOAD_PEEK_CH
#undef LOAD_PEEK_LIST
#undef LOAD_WHEN

// The smart detections a single step loads: the kind's flag in the
// channel's detection record and its get. Cry detection has no step.
struct LoadDetectRow {
  // The flag and the get are member pointers: the flag is applied to the view's copy of the
  // detection record, the get to its request object. One piece of code in each step function can
  // thus serve every row.
  int32_t step;
  MsgPushEventType kind;
  int32_t SmartDetectionInfo::*flag;
  int (QZWCOMMHLIPC::*get)(RecordQueue*, DeviceRoute);
};

// Here the order does matter: LoadCombinedSteps walks the rows from top to bottom, so it is the
// order in which the answer of step 11 is read.
const LoadDetectRow kLoadDetections[] = {
    {21, DETECT_INTRUSION, &SmartDetectionInfo::intrusion, &QZWCOMMHLIPC::GetIntrusionDetection},
    {22, DETECT_PEOPLE, &SmartDetectionInfo::people, &QZWCOMMHLIPC::GetPeopleDetection},
    {23, DETECT_LINE_CROSSING, &SmartDetectionInfo::linecrossing, &QZWCOMMHLIPC::GetLineCrossingDetection},
    {31, DETECT_REGION_ENTRANCE, &SmartDetectionInfo::regionentrance, &QZWCOMMHLIPC::GetRegionEntranceDetection},
    {32, DETECT_REGION_EXITING, &SmartDetectionInfo::regionexiting, &QZWCOMMHLIPC::GetRegionExitingDetection},
    {33, DETECT_LOITERING, &SmartDetectionInfo::loitering, &QZWCOMMHLIPC::GetLoiteringDetection},
    {34, DETECT_GATHERING, &SmartDetectionInfo::gathering, &QZWCOMMHLIPC::GetGatheringDetection},
    {35, DETECT_FAST_MOVING, &SmartDetectionInfo::fastmoving, &QZWCOMMHLIPC::GetFastMovingDetection},
    {36, DETECT_PARKING, &SmartDetectionInfo::parking, &QZWCOMMHLIPC::GetParkingDetection},
    {37, DETECT_UNATTENDED_BAGGAGE, &SmartDetectionInfo::unattendedbaggage,
     &QZWCOMMHLIPC::GetUnattendedBaggageDetection},
    {38, DETECT_ABANDON_AND_TAKEN, &SmartDetectionInfo::abandonandtaken, &QZWCOMMHLIPC::GetAbandonAndTakenDetection},
    {39, DETECT_OBJECT_REMOVE, &SmartDetectionInfo::objectremove, &QZWCOMMHLIPC::GetObjectRemoveDetection},
    {40, DETECT_FACE, &SmartDetectionInfo::face, &QZWCOMMHLIPC::GetFaceDetection},
    {41, DETECT_SCENE_CHANGE, &SmartDetectionInfo::scenechange, &QZWCOMMHLIPC::GetSceneChangeDetection},
    {42, DETECT_DEFOCUS, &SmartDetectionInfo::defocus, &QZWCOMMHLIPC::GetDefocusDetection},
    {43, DETECT_AUDIO_EXCEPTION, &SmartDetectionInfo::audioexception, &QZWCOMMHLIPC::GetAudioExceptionDetection},
    {44, DETECT_VEHICLE, &SmartDetectionInfo::vehicle, &QZWCOMMHLIPC::GetVehicleDetection},
};

// What the camera's combined answer feeds, in reading order; each item
// under its single step's condition, but the record plan under any
// record support.
const int32_t kLoadCameraCombined[] = {12, 13, 14, 17, 20, 19, 28, 27, 15, 16, 18,
                                       24, 26, 25, 29, 30, 45, 46, 53, 54, 55};
// The steps the code below names outside the tables; each number must match its row in kLoadSteps.
const int32_t kLoadRecordPlanStep = 24;
const int32_t kLoadStorageInfoStep = 12;
const int32_t kLoadWanStep = 18;
const int32_t kLoadLastDisplayStep = 52;

// The row of step in rows; null when it has none.
template <typename Row, size_t N>
const Row* LoadRowIn(const Row (&rows)[N], int32_t step) {
  for (const Row& r : rows) {
    if (r.step == step) return &r;
  }
  // Steps 10 and 11 have no row in either table. For a step without a row LoadStepWanted gives 0,
  // LoadStepSend an error, and LoadStepRead IPC_OK.
  return nullptr;
}
const LoadStepRow* LoadRowOf(int32_t step) { return LoadRowIn(kLoadSteps, step); }
const LoadDetectRow* LoadDetectRowOf(int32_t step) { return LoadRowIn(kLoadDetections, step); }

// The storage flag the display devices' combined get goes by: a
// multi-sensor device's common module document, else the channel's own.
int32_t LoadDisplayStorage(LOAD_V) {
  // Both the combined request and the list of its readers take the flag from here, so the hard
  // disks are read from the answer exactly when they were asked for. A missing document counts as
  // no storage.
  const ModuleSpecInfo* spec =
      v.device->IsMultiSensor() != 0 ? v.device->GetCommonModuleSpec() : v.device->GetModuleSpec(v.channel);
  return spec != nullptr && spec->local_storage != 0 ? 1 : 0;
}

#undef LOAD_ST

}  // namespace

void LoadViewOf(LoadView* view, IPCAPPCONTEXT* context, IPCDEVICE* device, int32_t listType, int32_t channel,
                RecordQueue* queue) {
  // Zeroing first gives the defaults the other functions test for: without a device the request
  // object stays null and all detection flags stay 0.
  memset(view, 0, sizeof(*view));
  view->context = context;
  view->device = device;
  view->queue = queue;
  // Any negative index becomes -1, the device itself. Index 0 then has the id 1, index 3 the id 4,
  // and -1 stays -1.
  view->channel = channel < 0 ? -1 : channel;
  view->channelId = ChannelIndexToId(view->channel);
  view->listType = listType;
  if (device == nullptr) return;
  // Null when the device has no comm object or one of another class; the send functions then
  // answer IPC_ERR instead of calling through it.
  view->ipc = dynamic_cast<QZWCOMMHLIPC*>(device->GetComm());
  view->kind = device->GetDeviceType();
  view->subType = device->GetSubType();
  view->linkage = device->IsSupportLinkageCapability(view->channel) != 0 ? 1 : 0;
  // A channel without a detection record has no flag set.
  const SmartDetectionInfo* detect = device->GetSmartDetectionCapability(view->channel);
  // Copied by value, so the flags can still be used after the device-list lock is released.
  if (detect != nullptr) view->detect = *detect;
  // Built last because the route needs the channel id and the kind set above.
  view->route = DeviceRouteOf(device->GetRouteViaCloud(listType, 0), view->channelId, view->kind);
}

int32_t LoadStepWanted(const LoadView& v, int32_t step) {
  if (v.device == nullptr) return 0;
  // A detection step is decided by the flag copied into the view, the others by asking the device
  // record through their row's condition.
  if (const LoadDetectRow* d = LoadDetectRowOf(step)) return v.detect.*(d->flag) != 0 ? 1 : 0;
  const LoadStepRow* r = LoadRowOf(step);
  return r != nullptr && r->when(v) ? 1 : 0;
}

int32_t LoadStepSend(const LoadView& v, int32_t step) {
  if (v.ipc == nullptr) return IPC_ERR;
  // Calls the get through its member pointer; every detection get takes just the queue and the
  // route.
  if (const LoadDetectRow* d = LoadDetectRowOf(step)) return (v.ipc->*(d->get))(v.queue, v.route);
  // The row's condition is not tested again here: the caller asks LoadStepWanted first.
  const LoadStepRow* r = LoadRowOf(step);
  return r != nullptr ? r->send(v) : IPC_ERR;
}

int32_t LoadStepRead(const LoadView& v, int32_t step, int32_t commId) {
  if (const LoadDetectRow* d = LoadDetectRowOf(step)) {
    int32_t st = 0;
    // One reader serves all detections and tells them apart by the row's event kind, so a wrong
    // kind in the table would look for another detection in the answer.
    return LoadVerdict(v.context->PeekSmartDetections(&st, v.device, d->kind, commId, v.channelId));
  }
  const LoadStepRow* r = LoadRowOf(step);
  return r != nullptr && r->read != nullptr ? r->read(v, commId) : IPC_OK;
}

int32_t LoadCombinedSteps(const LoadView& v, int32_t combinedStep, int32_t steps[IPC_LOAD_COMBINED_MAX]) {
  int32_t n = 0;
  if (v.device == nullptr) return 0;
  if (combinedStep == IPC_LOAD_SMART_STEP) {
    for (const LoadDetectRow& d : kLoadDetections) {
      // With only the intrusion and face flags set, the list becomes 21, 40 and the result is 2. A
      // result of 0 makes the task skip step 11.
      if (v.detect.*(d.flag) != 0 && n < IPC_LOAD_COMBINED_MAX) steps[n++] = d.step;
    }
    return n;
  }
  // A device that is no camera gets at most 8 entries: storage, WAN and the six steps 47 to 52.
  // That is why these writes don't check the room of 32; adding many more would need the check.
  if (v.kind != kLoadCamera) {
    if (LoadDisplayStorage(v) != 0) steps[n++] = kLoadStorageInfoStep;
    if (v.listType == IPC_LIST_CLOUD) steps[n++] = kLoadWanStep;
    // The sub type is part of the loop condition, so for any other sub type the loop ends before
    // its first entry.
    for (int32_t s = kLoadFirstDisplayStep; s <= kLoadLastDisplayStep && v.subType == kLoadDisplaySubType; ++s)
      steps[n++] = s;
    return n;
  }
  // A camera in the local list that supports only local storage and motion detection gets 12, 13,
  // 20: the cloud condition drops 15, 16 and 18, and the missing capabilities drop the rest.
  for (int32_t s : kLoadCameraCombined) {
    bool wanted = s == kLoadRecordPlanStep ? v.device->IsSupportRecord(v.channel) != 0 : LoadStepWanted(v, s) != 0;
    if (wanted && n < IPC_LOAD_COMBINED_MAX) steps[n++] = s;
  }
  return n;
}

int32_t LoadCombinedRead(const LoadView& v, int32_t combinedStep, int32_t step, int32_t commId) {
  // The display devices' combined get asks for the hard disks whatever
  // their kind.
  if (combinedStep == IPC_LOAD_FIRST_STEP && v.kind != kLoadCamera && step == kLoadStorageInfoStep) {
    int32_t st = 0;
    return LoadVerdict(v.context->PeekHarddiskInfo(&st, v.device, commId));
  }
  return LoadStepRead(v, step, commId);
}

int32_t LoadCombinedSend(const LoadView& v, int32_t combinedStep) {
  if (v.ipc == nullptr || v.device == nullptr) return IPC_ERR;
  // The same list type test adds the WAN step to the list of readers, so the WAN status is asked
  // for when it will be read.
  const int32_t cloud = v.listType == IPC_LIST_CLOUD ? 1 : 0;
  if (combinedStep == IPC_LOAD_SMART_STEP) {
    // The detection record is the eighteen flags in the order the combined
    // get takes them.
    static_assert(sizeof(SmartDetectionInfo) == 18 * sizeof(int32_t), "eighteen detection flags");
    // Copied as raw memory, so the field order of SmartDetectionInfo is the order of the flags.
    // The assert catches a field added or removed, but not two fields that change places.
    int32_t flags[18];
    memcpy(flags, &v.detect, sizeof(flags));
    return v.ipc->LoadSmartDetectionSettings(flags, v.queue, v.route);
  }
  if (v.kind != kLoadCamera) {
    // The sub type and storage arguments mirror the tests in LoadCombinedSteps; change them
    // together, or readers would look for items the request never asked for.
    return v.ipc->LoadDisplayDeviceSettings(v.subType == kLoadDisplaySubType ? 1 : 0, LoadDisplayStorage(v), cloud,
                                            v.queue, v.route);
  }
  const int32_t ch = v.channel;
  IPCDEVICE* d = v.device;
  // The module document and the capabilities passed here choose what the camera is asked for,
  // while the readers are chosen later by the step conditions. A new item needs both its part in
  // this request and an entry in kLoadCameraCombined.
  return v.ipc->LoadIPCSettings(cloud, d->GetModuleSpec(ch), d->IsStorageApiVersion2(ch),
                                d->CanLoadPassengerFlow(v.listType, ch), d->CanLoadHeatMap(v.listType, ch),
                                d->IsSupportGreeter(ch), d->IsSupportFaceComparison(ch), d->IsSupportFaceGallery(ch),
                                d->GetLinkageSupportType(), v.queue, v.route);
}

#undef LOAD_V
