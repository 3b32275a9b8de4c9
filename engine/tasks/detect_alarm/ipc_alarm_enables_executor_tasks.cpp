// The event enables, push infos and message push executor tasks.
#include "engine/tasks/detect_alarm/ipc_alarm_enables_executor_tasks.h"

#include <string.h>

#include <algorithm>

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/device/ipc_channel.h"
#include "engine/device/ipc_channel_list.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/detect_alarm/detect_kinds_table.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/requests/detect_alarm/qzwcommhlipc_alarm_records.h"
#include "engine/requests/cloud_account/qzwcommhlipcmsgalarm.h"
#include "engine/tasks/detect_alarm/ipc_alarm_device_task_send.h"
#include "vms-libs/util/qzwlog.h"

namespace {

// Two of the tasks here read a channel in two steps, and the third walks a list of push switches
// in batches. Send builds a request under the device-list lock and returns its id; OnResponse then
// uses iCommRequestId to read the reply into the device model and picks the next step, with
// SetStep(-1) ending the task. OnStop posts one result from the state left in iErrorCode. The lock
// is taken afresh for each callback, so pointers into the model are fetched again rather than kept
// between request and reply.
const int32_t kAlarmEnablesExecutorTasksSuccessText = 537;
const int32_t kAlarmEnablesExecutorTasksFailureText = 538;
const int32_t kAlarmEnablesExecutorTasksTimeoutText = 540;
const int32_t kPushSetTexts[3] = {256, 257, 258};

// The kinds whose notify lists the push infos read, in the order asked.
const int32_t kPushKinds[] = {DETECT_MOTION,          DETECT_TAMPER,            DETECT_INTRUSION,
                              DETECT_PEOPLE,          DETECT_LINE_CROSSING,     DETECT_REGION_ENTRANCE,
                              DETECT_REGION_EXITING,  DETECT_LOITERING,         DETECT_GATHERING,
                              DETECT_FAST_MOVING,     DETECT_PARKING,           DETECT_UNATTENDED_BAGGAGE,
                              DETECT_OBJECT_REMOVE,   DETECT_ABANDON_AND_TAKEN, DETECT_FACE,
                              DETECT_VEHICLE,         DETECT_DEFOCUS,           DETECT_SCENE_CHANGE,
                              DETECT_AUDIO_EXCEPTION};

// Runs f() under the device-list lock; IPC_ERR when the lock cannot be had.
template <typename F>
int32_t AlarmEnablesExecutorTasksUnderListLock(IPCAPPCONTEXT* context, F f) {
  // A null context, a missing list or a failed Lock returns IPC_ERR without running f, so a caller
  // can't tell these from an IPC_ERR that f itself returned. The lock is released by hand after f,
  // so f has to return normally.
  IPCDeviceListContext* list = context != nullptr ? context->GetDeviceListContext() : nullptr;
  if (list == nullptr || list->Lock() != 0) return IPC_ERR;
  int32_t r = f();
  list->Unlock();
  return r;
}

// Copies of the device's push capability and linkage blocks.
void PushCapabilities(IPCDEVICE* device, SmartMsgPushCapabilityInfo* push, LinkageCapabilityInfo* linkage) {
  // The sizes come from the destination structs, so the settings blocks must be at least that
  // large. Call this with the list lock held, as both callers do; the copies can then be used
  // without pointing into the settings.
  memcpy(push, device->GetSettings()->smartMsgPushCapability, sizeof(*push));
  memcpy(linkage, device->GetSettings()->linkageCapability, sizeof(*linkage));
}

// Gives null when the device's comm object is not a QZWCOMMHLIPC, so a caller has to expect null
// before building a request.
QZWCOMMHLIPC* AlarmEnablesExecutorTasksRequestsOf(IPCDEVICE* device) {
  return dynamic_cast<QZWCOMMHLIPC*>(device->GetComm());
}

// A kind's notify list into its record: the three switches (motion's push
// switch is its notify word as the other kinds'); a switch the reply lacks
// keeps its value. The read's result. Under the list lock.
int32_t ReadNotify(IPCDEVICE* device, QZWCOMMHLIPC* ipc, int32_t kind, int32_t commId, DeviceRoute route) {
  // A null push word means the device has no place for this kind's notify list. The read is then
  // refused before the reply is touched.
  AlarmKindWords w = AlarmKindWordsOf(device, kind);
  if (w.push == nullptr) return IPC_ERR;
  return ipc->OnGetDetectionNotifyList(kind, commId, w.push, w.sound, w.light, route);
}

}  // namespace

// ---- a two-step read of one channel ----

IPCAlarmChannelReadTask::IPCAlarmChannelReadTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, IPCDEVICE* device,
                                                 int32_t listType, int32_t index)
    : IPCSimpleBaseExecutorTask(outRequestId, context, device, listType), channelIndex(index) {}

// The cloud or direct choice follows the list type, and the channel index is turned into the id
// the device uses. Requests and the reading of their replies both call this, so the two sides
// agree on the channel.
DeviceRoute IPCAlarmChannelReadTask::Route() const {
  return DeviceRouteOf(pDevice->GetRouteViaCloud(iListType, 0), ChannelIndexToId(channelIndex),
                       pDevice->GetDeviceType());
}

// Nothing is sent here: setting step 11 hands the first request to Send.
int32_t IPCAlarmChannelReadTask::OnStart() { return SetStep(kFirstStep); }

// ---- the alarm plan or schedules, then the event enables ----

int32_t IPCAppDeviceGetMsgAlarmPlanAndEventEnablesTask::Send(int32_t step) {
  // A step other than 11 or 12 is refused before the lock is taken.
  if (pDevice == nullptr || (step != kFirstStep && step != kSecondStep)) return IPC_ERR;
  return AlarmEnablesExecutorTasksUnderListLock(pContext, [&] {
    QZWCOMMHLIPC* ipc = AlarmEnablesExecutorTasksRequestsOf(pDevice);
    if (ipc == nullptr) return static_cast<int32_t>(IPC_ERR);
    if (step == kFirstStep) {
      // Both flags are kept in members because OnResponse must read the reply in the form asked
      // for here, and they also decide whether a second step follows.
      sound = pDevice->IsSupportSoundAlarmLinkage(channelIndex) != 0 ? 1 : 0;
      light = pDevice->IsSupportLightAlarmLinkage(channelIndex) != 0 ? 1 : 0;
      // One linkage is enough to ask for the arming schedules; the flags tell the request which of
      // the two to name. With sound 1 and light 0 the plan request below is never reached.
      if (sound != 0 || light != 0) return ipc->GetMsgAlarmArmingSchedules(sound, light, CommAnswerQueue(), Route());
      // The device itself keeps the plan of its first channel.
      return ipc->GetMsgAlarmPlan(std::max(1, ChannelIndexToId(channelIndex)), CommAnswerQueue(), Route());
    }
    // The sounds are asked for only when the channel supports personalized audio and the device
    // also supports smart detection.
    int32_t withSound =
        pDevice->IsSupportPersonalizedAudioAlarm(channelIndex) != 0 && pDevice->GetSmartDetectionSupported() != 0;
    LinkageCapabilityInfo linkage;
    memcpy(&linkage, pDevice->GetSettings()->linkageCapability, sizeof(linkage));
    return ipc->GetMsgAlarmEventEnables(withSound, &linkage, CommAnswerQueue(), Route());
  });
}

bool IPCAppDeviceGetMsgAlarmPlanAndEventEnablesTask::LinksAKind() {
  LinkageCapabilityInfo linkage;
  AlarmEnablesExecutorTasksUnderListLock(pContext, [&] {
    memcpy(&linkage, pDevice->GetSettings()->linkageCapability, sizeof(linkage));
    return static_cast<int32_t>(IPC_OK);
  });
  // A kind counts if either linkage has its bit, and only the low 32 bits take part. Sound bits
  // 0x1 and light bits 0x4 give 0x5, so a kind with eventBit 0x4 matches although the sound
  // linkage lacks it.
  int64_t masks = (linkage.soundAlarmCapability | linkage.lightAlarmCapability) & 0xffffffffLL;
  // The kind values from motion to vehicle are walked as one unbroken range, and each must have a
  // table row because the row is used without a null test.
  for (int32_t kind = DETECT_MOTION; kind <= DETECT_VEHICLE; ++kind) {
    if ((masks & DetectKindOf(kind)->eventBit) != 0) return true;
  }
  return false;
}

int32_t IPCAppDeviceGetMsgAlarmPlanAndEventEnablesTask::OnResponse(int32_t step) {
  if (step == kFirstStep) {
    // The error code is left as it came, so OnStop reports the original failure and the second
    // step is skipped.
    if (iErrorCode != IPC_OK) {
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppExecutorDev:: Failed to send get msg alarm info request\n");
      return SetStep(-1);
    }
    // Reads with the same sound and light flags and the same lowest id of 1 that Send used; a
    // different choice would look for sections the request never named.
    int32_t r = AlarmEnablesExecutorTasksUnderListLock(pContext, [&] {
      return ReadAlarmPlanOrSchedules(pDevice, AlarmEnablesExecutorTasksRequestsOf(pDevice), iCommRequestId, sound,
                                      light, std::max(1, ChannelIndexToId(channelIndex)), Route());
    });
    // A failed lock and a failed read both end up as IPC_ERR, which also rules out the second
    // step.
    iErrorCode = r == 0 ? IPC_OK : IPC_ERR;
    // Only a device whose linkage names a kind has event alarms to read.
    return SetStep(iErrorCode == IPC_OK && (sound != 0 || light != 0) && LinksAKind() ? kSecondStep : -1);
  }
  if (step == kSecondStep && iErrorCode == IPC_OK) {
    // A kind the reply lacks keeps what the model holds: the reads'
    // results do not fail the task.
    AlarmEnablesExecutorTasksUnderListLock(pContext, [&] {
      QZWCOMMHLIPC* ipc = AlarmEnablesExecutorTasksRequestsOf(pDevice);
      // Without a request object the loop body never runs, and the task still ends well with the
      // model unchanged.
      for (int32_t kind = DETECT_MOTION; ipc != nullptr && kind <= DETECT_VEHICLE; ++kind) {
        ReadNotify(pDevice, ipc, kind, iCommRequestId, Route());
        AlarmKindWords w = AlarmKindWordsOf(pDevice, kind);
        // The notify list and the alarm sound of a kind come from the same reply, so both reads
        // use one request id.
        ipc->OnGetSoundAlarmInfo(kind, iCommRequestId, w.soundType, w.playTimes, Route());
      }
      return static_cast<int32_t>(IPC_OK);
    });
    return SetStep(-1);
  }
  // A second step that failed arrives here with its own error code, which is kept. Only an unknown
  // step is turned into IPC_ERR.
  if (step != kSecondStep) iErrorCode = IPC_ERR;
  return SetStep(-1);
}

int32_t IPCAppDeviceGetMsgAlarmPlanAndEventEnablesTask::OnStop() {
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppExecutorDev:: Dev get msg alarm plan and event enable task end\n");
  return PostResultFormatted(kAlarmEnablesExecutorTasksSuccessText, kAlarmEnablesExecutorTasksFailureText,
                             kAlarmEnablesExecutorTasksTimeoutText, -1, -1, -1, nullptr);
}

// ---- the push plan and notify lists, then the WeChat binding ----

int32_t IPCAppDeviceGetMsgPushInfosTask::Send(int32_t step) {
  if (pDevice == nullptr) return IPC_ERR;
  if (step == kSecondStep) {
    // The binding is asked of the context's message-alarm service, not of the device, so this step
    // uses neither Route nor the device's request object.
    QZWCommHLIPCMsgAlarm* cloud = dynamic_cast<QZWCommHLIPCMsgAlarm*>(pContext->GetMsgAlarmComm());
    char deviceId[sizeof(pDevice->GetBasicInfo()->cloudDeviceId)];
    AlarmEnablesExecutorTasksUnderListLock(pContext, [&] {
      memcpy(deviceId, pDevice->GetBasicInfo()->cloudDeviceId, sizeof(deviceId));
      // An id that fills the whole field would have no terminator, so the last byte is forced to
      // zero before the buffer is used as a string.
      deviceId[sizeof(deviceId) - 1] = '\0';
      return static_cast<int32_t>(IPC_OK);
    });
    // The query goes out after the lock is released, which is why the id was copied to a local
    // buffer first.
    int32_t id = cloud != nullptr ? cloud->GetBindStatus(deviceId, CommAnswerQueue()) : IPC_ERR;
    if (id > 0) return id;
    // A query that cannot go out is a failed binding query: the task has
    // what it read and ends well.
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_NOTICE, "IPCAppExecutorDev:: Dev get WeChat bind status failed\n");
    iErrorCode = IPC_OK;
    // The step is moved to its end before returning, because kNoRequest leaves no reply that could
    // finish the task later.
    SetStep(-1);
    return kNoRequest;
  }
  if (step != kFirstStep) return IPC_ERR;
  return AlarmEnablesExecutorTasksUnderListLock(pContext, [&] {
    QZWCOMMHLIPC* ipc = AlarmEnablesExecutorTasksRequestsOf(pDevice);
    if (ipc == nullptr) return static_cast<int32_t>(IPC_ERR);
    SmartMsgPushCapabilityInfo push;
    LinkageCapabilityInfo linkage;
    PushCapabilities(pDevice, &push, &linkage);
    // The two capability blocks decide which kinds are asked for; OnResponse copies them again to
    // choose which notify lists to read.
    return ipc->GetMsgPushInfos(&push, &linkage, CommAnswerQueue(), Route());
  });
}

int32_t IPCAppDeviceGetMsgPushInfosTask::OnResponse(int32_t step) {
  if (step == kSecondStep) {
    int32_t status = 0;
    // After a failed request the reply is not looked at, since the first test already settles the
    // condition.
    if (iErrorCode != IPC_OK || pContext->PeekWeChatBindStatus(&status, pDevice, iCommRequestId) != 0) {
      // The binding is an extra: the model keeps the state it had.
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_NOTICE, "IPCAppExecutorDev:: Dev get WeChat bind status failed\n");
    }
    // Both codes are cleared so that a failed binding query does not show up in the posted result.
    iErrorCode = IPC_OK;
    iSubCode = 0;
    return SetStep(-1);
  }
  if (step != kFirstStep) {
    iErrorCode = IPC_ERR;
    return SetStep(-1);
  }
  if (iErrorCode != IPC_OK) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppExecutorDev:: Failed to send get msg push info request\n");
    return SetStep(-1);
  }
  int32_t status = 0;
  // The peek call takes a list of channels, so a local copy of the index serves as a list of one.
  int32_t index = channelIndex;
  int32_t r = pContext->PeekChannelMsgPushPlan(&status, pDevice, &index, 1, iCommRequestId);
  // Results are gathered with OR, so the notify lists are still read when the plan failed, and r
  // is 0 only if both parts succeeded.
  r |= AlarmEnablesExecutorTasksUnderListLock(pContext, [&] {
    QZWCOMMHLIPC* ipc = AlarmEnablesExecutorTasksRequestsOf(pDevice);
    if (ipc == nullptr) return static_cast<int32_t>(IPC_ERR);
    SmartMsgPushCapabilityInfo push;
    LinkageCapabilityInfo linkage;
    PushCapabilities(pDevice, &push, &linkage);
    int32_t reads = 0;
    for (int32_t kind : kPushKinds) {
      const DetectKindRow* row = DetectKindOf(kind);
      // A kind is skipped only when both sources lack it. With its push flag 0 but its eventBit
      // set in msgPushCapability it is still read.
      if (push.kinds[row->pushFlag] == 0 && (linkage.msgPushCapability & row->eventBit & 0xffffffffLL) == 0) continue;
      // One failed list does not stop the later kinds, but it does fail the task, unlike the
      // notify reads of the event enables task.
      reads |= ReadNotify(pDevice, ipc, kind, iCommRequestId, Route());
    }
    return reads;
  });
  if (r != 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppExecutorDev:: Failed to get msg push infos\n");
    iErrorCode = IPC_ERR;
    return SetStep(-1);
  }
  return SetStep(kSecondStep);
}

int32_t IPCAppDeviceGetMsgPushInfosTask::OnStop() {
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppExecutorDev:: Dev get msg push infos task end\n");
  return PostResultFormatted(kAlarmEnablesExecutorTasksSuccessText, kAlarmEnablesExecutorTasksFailureText,
                             kAlarmEnablesExecutorTasksTimeoutText, -1, -1, -1, nullptr);
}

// ---- message push switches ----

IPCAPPDEVMESSAGEPUSHTASK::IPCAPPDEVMESSAGEPUSHTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                   IPCDEVICE* device, int32_t listType, int32_t modeValue)
    : IPCAlarmBatchTask(outRequestId, context, device, listType), mode(modeValue) {}

int32_t IPCAPPDEVMESSAGEPUSHTASK::Send(int32_t step) {
  // Another step or a missing device sends nothing and leaves the batch position untouched.
  if (step != kStep || pDevice == nullptr) return kNoRequest;
  // The last batch may be short: with a limit of 8, 20 entries go out as 8, 8 and 4. OnResponse
  // advances by this size, so it must be set before the request.
  batchSize = std::min(channelCount - batchStart, BatchLimit());
  return AlarmEnablesExecutorTasksUnderListLock(pContext, [&] {
    QZWCOMMHLIPC* ipc = AlarmEnablesExecutorTasksRequestsOf(pDevice);
    if (ipc == nullptr) return static_cast<int32_t>(IPC_ERR);
    // The route names no channel and no forward value, because one request covers several entries
    // and carries their indexes itself.
    DeviceRoute route = DeviceRouteOf(pDevice->GetRouteViaCloud(iListType, 0), -1, -1);
    // Both name their sections by the device kind, as the reader does.
    return mode != 0 ? ipc->SetMsgPushInfo(&channelIndexes[batchStart], &values[batchStart], batchSize,
                                           pDevice->GetDeviceType(), CommAnswerQueue(), route)
                     : ipc->GetMsgPushInfo(pDevice->GetDeviceType(), &channelIndexes[batchStart], batchSize,
                                           CommAnswerQueue(), route);
  });
}

int32_t IPCAPPDEVMESSAGEPUSHTASK::StoreBatch() {
  if (mode == 0) {
    int32_t status = 0;
    // For a read, the peek takes the reply's switches for this batch's entries only; any nonzero
    // result becomes IPC_ERR, which the batch walk records.
    return pContext->PeekChannelMsgPush(&status, pDevice, &channelIndexes[batchStart], batchSize, iCommRequestId) ==
                   0
               ? IPC_OK
               : IPC_ERR;
  }
  // For a write, the model takes the values that were sent. The batch walk calls this only after a
  // successful reply, so a refused batch leaves the model as it was.
  return AlarmEnablesExecutorTasksUnderListLock(pContext, [&] {
    for (int32_t i = batchStart; i < batchStart + batchSize; ++i) {
      // Index -1 stands for the device's own switch and must be handled before the channel lookup.
      if (channelIndexes[i] == -1) {
        pDevice->SetDeviceMsgPushEnabled(values[i]);
      } else if (IPCChannel* c = pDevice->GetChannelList()->Get(channelIndexes[i])) {
        // An index with no channel in the list is passed over without failing the batch.
        c->SetMsgPushEnabled(values[i]);
      }
    }
    return static_cast<int32_t>(IPC_OK);
  });
}

int32_t IPCAPPDEVMESSAGEPUSHTASK::OnStop() {
  // Reads use the general texts of the batch base class; writes have their own three.
  if (mode == 0) return IPCAlarmBatchTask::OnStop();
  return PostResultFormatted(kPushSetTexts[0], kPushSetTexts[1], kPushSetTexts[2], -1, -1, -1, nullptr);
}
