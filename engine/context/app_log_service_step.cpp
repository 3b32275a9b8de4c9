// One pass of the log service: the two queries, the upload in flight, then
// one event from the event queue.
#include <stdlib.h>
#include <string.h>

#include <new>

#include "engine/context/app_log_service_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/ipc_utils_results.h"
#include "engine/context/qz_message.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"
#include "vms-libs/util/util_time.h"

namespace {

// Moves the log service forward by one pass without waiting for answers. Step collects the replies
// to two queries, then looks after the upload in flight, and takes a new event only when no upload
// is pending. That event goes through KeepEvent, which attaches it to its activity, to
// UploadEvent, which sends it, and to FinishUpload, which frees it and removes a finished
// activity. A failed send comes back through StepUploads after a delay. Activities are changed
// under the lock.
bool Succeeded(int32_t code, int32_t value) { return IPCUtils::MapCommError(code) == 0 && value == 0; }

int64_t NowMs() { return static_cast<int64_t>(GetTickMs()); }

}  // namespace

// Polls for the answer to commId with a wait of 0. Returns 1 while it is still out, 0 when it came
// and -1 when the wait failed; code and value are written only on 0.
int32_t IPCAppLogServiceContext::PollResult(int32_t commId, RecordQueue* queue, int32_t* code, int32_t* value) {
  QZMESSAGE message;
  int32_t r = IPCUtils::WaitForResult(static_cast<uint32_t>(commId), 0, &message, queue);
  if (r == IPC_ERR_TIMEOUT) return 1;
  if (r != 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppLogServiceContext:wait for comm result failed\n");
    return -1;
  }
  *code = message.iParam0;
  *value = message.iParam1;
  return 0;
}

void IPCAppLogServiceContext::StepMobileInfoQuery() {
  if (mobileInfoQueryId == 0) return;
  int32_t code = 0, value = 0;
  int32_t r = PollResult(mobileInfoQueryId, &commResultQueue, &code, &value);
  if (r == 1) return;
  if (r == 0 && Succeeded(code, value) && logComm != nullptr && decoderInfo != nullptr)
    logComm->OnQueryMobileInfo(mobileInfoQueryId, decoderInfo);
  // Cleared after a failure as well as a success. Only a timeout, which returned above, keeps the
  // id for the next pass.
  mobileInfoQueryId = 0;
}

void IPCAppLogServiceContext::StepSwitchQuery() {
  if (switchQueryId != 0) {
    int32_t code = 0, value = 0;
    int32_t r = PollResult(switchQueryId, &commResultQueue, &code, &value);
    if (r == 1) return;
    if (r == 0 && Succeeded(code, value) && logComm != nullptr) {
      logComm->OnQuerySwitch(switchQueryId, &switches);
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO,
             "IPCAppLogServiceContext:finish = %d, networkChange = %d, firstPlayTime = %d, p2p = %d, punch = %d, "
             "cloudStorage = %d, relay = %d, changeType = %d\n",
             switches.finish, switches.networkChange, switches.firstPlayTime, switches.p2p, switches.punch,
             switches.cloudStorage, switches.relay, switches.changeType);
    }
    // The refusal is read from value, and counts under IPC_ERR_SERVER as well as under a code that
    // maps to 0. Other codes leave uploadsEnabled alone.
    if (r == 0 && (code == IPC_ERR_SERVER || IPCUtils::MapCommError(code) == 0) &&
        value == IPC_LOG_UPLOADS_REFUSED) {
      uploadsEnabled = 0;
    }
    // A failed poll waits for the next period too: asking again at once
    // would ask on every pass.
    switchQueryId = 0;
    lastSwitchQueryMs = NowMs();
    return;
  }
  if (logComm == nullptr) return;
  if (switchQueried && NowMs() - lastSwitchQueryMs <= IPC_LOG_SWITCH_QUERY_PERIOD_MS) return;
  int32_t id = logComm->QuerySwitch(&commResultQueue);
  // Set before the id is checked, so a query that could not be started also waits a full period
  // instead of being tried on every pass.
  switchQueried = 1;
  lastSwitchQueryMs = NowMs();
  if (id <= 0) return;
  switchQueryId = id;
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppLogServiceContext:querySwitch, commID = %d\n", id);
}

// Returns 1 while an upload is out or waiting to go again, which holds back ageing and new events
// in Step. In uploadDoneTickMs, 0 means no resend is due; any other value is when the last send
// ended.
int32_t IPCAppLogServiceContext::StepUploads() {
  if (uploadDoneTickMs != 0) {
    if (NowMs() - uploadDoneTickMs < IPC_LOG_RESEND_DELAY_MS) return 1;
    uploadDoneTickMs = 0;
    // If this starts a send, the block below polls it in the same pass. If the event is given up,
    // uploadId stays 0 and the pass goes on.
    UploadEvent(uploadingIndex);
  }
  if (uploadId != 0) {
    int32_t code = 0, value = 0;
    int32_t r = PollResult(uploadId, &uploadResultQueue, &code, &value);
    if (r == 1) return 1;
    // A failed send, or a failed poll, goes again after the delay (until
    // its attempts are used up).
    uploadId = 0;
    uploadDoneTickMs = NowMs();
    // A tick of exactly 0 would read as no resend due, and the failed event would not be sent
    // again from here.
    if (uploadDoneTickMs == 0) uploadDoneTickMs = 1;
    // Must come after the tick is stored: FinishUpload sets it back to 0, and storing it later
    // would schedule a resend of a freed event.
    if (r == 0 && Succeeded(code, value)) FinishUpload(uploadingIndex);
    return 1;
  }
  return 0;
}

// Sends the event of the activity at index or gives it up. Used-up attempts, no event, no logComm
// and a send that does not start all end in FinishUpload; only a send that started and then failed
// is tried again.
void IPCAppLogServiceContext::UploadEvent(int32_t index) {
  IPCAPPLOGSERVICEACTIVITY* a = nullptr;
  {
    UtilMutexHold hold(&lock);
    a = activities.Get(index);
  }
  if (a == nullptr) return;
  // Only this thread removes activities, so a stays valid without the lock.
  if (a->uploadAttempts < IPC_LOG_MAX_UPLOAD_ATTEMPTS) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO,
           "IPCAppLogServiceContext:activityID = %lld: UploadEvent, bFinish = %d, bFirstSend = %d, eventNum = %d\n",
           static_cast<long long>(a->activityId), a->finished, a->firstSend, a->eventCount);
    if (logComm != nullptr && a->eventCount > 0 && a->event != nullptr) {
      int32_t r = logComm->ActivityEvent("1.2", "app", networkType, &clientInfo, a, &uploadResultQueue);
      if (r < 0) {
        QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppLogServiceContext:SendActivityInfo failed, iret = %d\n", r);
      } else if (r > 0) {
        uploadId = r;
        uploadingIndex = index;
        // The send above ran without the lock, so readers did not wait for it; only the change to
        // the activity needs it.
        UtilMutexHold hold(&lock);
        a->uploadAttempts++;
        return;
      }
    }
  }
  FinishUpload(index);
}

// Takes the lock itself, so the caller must not hold it. It serves events that were sent and
// events that were given up alike.
void IPCAppLogServiceContext::FinishUpload(int32_t index) {
  uploadId = 0;
  uploadDoneTickMs = 0;
  UtilMutexHold hold(&lock);
  IPCAPPLOGSERVICEACTIVITY* a = activities.Get(index);
  if (a == nullptr) return;
  delete[] a->event;
  a->event = nullptr;
  if (a->finished) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppLogServiceContext:activityID = %lld: reset active to be 0",
           static_cast<long long>(a->activityId));
    activities.RemoveAt(index);
    return;
  }
  // Makes a live activity ready for its next event, since KeepEvent stores one only while
  // eventCount is 0.
  a->eventCount = 0;
  a->firstSend = 0;
  a->uploadAttempts = 0;
}

void IPCAppLogServiceContext::AgeActivities() {
  // An activity whose finish never comes would stay for ever.
  int64_t now = NowMs();
  UtilMutexHold hold(&lock);
  // Walks from the end, so a removal does not move the entries still to be checked.
  for (int32_t i = activities.Count() - 1; i >= 0; i--) {
    if (now - activities.Get(i)->startTick > IPC_LOG_ACTIVITY_MAX_AGE_MS) activities.RemoveAt(i);
  }
}

void IPCAppLogServiceContext::StepEvent() {
  unsigned char record[sizeof(RecordQueueHeader) + IPC_LOG_EVENT_PAYLOAD_BYTES] = {};
  if (RecordQueueTake(record, &eventQueue) != 0) return;
  RecordQueueHeader header;
  memcpy(&header, record, sizeof(header));
  if (header.iID != IPC_LOG_EVENT_RECORD_ID) return;
  // The length comes from the record itself: a negative one counts as 0 and a larger one is cut to
  // the buffer, so KeepEvent does not read past it.
  int32_t payloadBytes = header.iLength < 0 ? 0 : header.iLength;
  if (payloadBytes > static_cast<int32_t>(IPC_LOG_EVENT_PAYLOAD_BYTES))
    payloadBytes = static_cast<int32_t>(IPC_LOG_EVENT_PAYLOAD_BYTES);
  int32_t index = KeepEvent(header.llParam, record + sizeof(RecordQueueHeader), payloadBytes);
  if (index >= 0) UploadEvent(index);
}

int32_t IPCAppLogServiceContext::KeepEvent(int64_t activityId, const unsigned char* payload, int32_t payloadBytes) {
  char type[IPC_LOG_KIND_SIZE];
  size_t typeBytes =
      payloadBytes < IPC_LOG_KIND_SIZE ? static_cast<size_t>(payloadBytes) : static_cast<size_t>(IPC_LOG_KIND_SIZE);
  UtilCopyTextN(type, sizeof(type), reinterpret_cast<const char*>(payload), typeBytes);
  // Readers on other threads copy activities under the lock: every change
  // of one is made under it too.
  UtilMutexHold hold(&lock);
  int32_t index = IndexOfActivity(activityId);
  IPCAPPLOGSERVICEACTIVITY* a = activities.Get(index);
  if (a == nullptr) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppLogServiceContext:do not find activity by id: %lld\n",
           static_cast<long long>(activityId));
    return -1;
  }
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppLogServiceContext:activityID = %lld: receive EventType = %s\n",
         static_cast<long long>(a->activityId), type);
  const bool p2pActivity = strcmp(a->activityType, "p2p") == 0;
  // Which types the service wants (its switches); a finish of a p2p
  // activity ends it without being sent.
  int32_t keep = 0;
  if (strcmp(type, "finish") == 0) {
    // Set even when the finish is not to be sent. With no event held, the index is still returned,
    // and UploadEvent goes straight to FinishUpload, which removes the activity.
    a->finished = 1;
    keep = switches.finish && !p2pActivity;
  } else if (strcmp(type, "firstPlayTime") == 0) {
    keep = switches.firstPlayTime;
  } else if (strcmp(type, "punch") == 0) {
    keep = switches.punch;
  } else if (strcmp(type, "p2p") == 0) {
    keep = switches.p2p;
  } else if (strcmp(type, "relay") == 0) {
    keep = switches.relay;
  } else if (strcmp(type, "r2p") == 0) {
    keep = switches.changeType;
  } else if (strcmp(type, "cloudStorage") == 0) {
    keep = switches.cloudStorage;
  } else if (strcmp(type, "hwDecode") == 0 || strcmp(type, "hwEncode") == 0) {
    keep = hwCodecSwitch;
  }
  if (keep && a->eventCount == 0) {
    // A record posted shorter than a whole event keeps zeros in the rest.
    IPCAppLogServiceEvent* copy = new (std::nothrow) IPCAppLogServiceEvent[1]();
    if (copy != nullptr) {
      size_t n = static_cast<size_t>(payloadBytes) < sizeof(*copy) ? static_cast<size_t>(payloadBytes) : sizeof(*copy);
      memcpy(static_cast<void*>(copy), payload, n);
      // The texts end within their fields whatever was posted.
      copy->type[sizeof(copy->type) - 1] = '\0';
      copy->version[sizeof(copy->version) - 1] = '\0';
      copy->reason[sizeof(copy->reason) - 1] = '\0';
      copy->sessionID[sizeof(copy->sessionID) - 1] = '\0';
      copy->codecType[sizeof(copy->codecType) - 1] = '\0';
      a->event = copy;
      a->eventCount = 1;
    }
  }
  if (!a->finished && a->eventCount == 0 && !p2pActivity) return -1;
  return index;
}

int32_t IPCAppLogServiceContext::Step() {
  if (!loggedIn) return 0;
  StepMobileInfoQuery();
  StepSwitchQuery();
  // Must come before the two steps below: uploadingIndex is a list position, and ageing could
  // remove or move that activity while its upload is pending.
  if (StepUploads()) return 0;
  AgeActivities();
  StepEvent();
  return 0;
}
