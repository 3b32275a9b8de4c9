// IPCAppLogServiceContext: collects usage records of video playback
// (activities and their events) and uploads them to the log service
// through the log request object; asks the service once a day which event
// types it wants (the switches) and, on every client-information change,
// which decoder limits apply to this client.
//
// A producer registers an activity (who watches, what connection, which
// devices) and posts its events into the event queue; one Step per
// executor pass filters each event by the switches, keeps at most one with
// its activity and uploads it, one upload in flight at a time. Nothing
// happens while not logged in; the service's answer -80001 turns uploads
// off until the context is set up again.
//
// The log-service task owns the context. The request object is reached
// through IPCAppLogServiceComm, made by the comm factory (the log request
// class by default; tests give a stand-in).
//
// Threads: Step runs on the executor thread; registrations and event posts
// come from producers on other threads (the queues are locked record
// queues, the activity list changes under the context lock: registration
// appends, a finished upload or ageing removes); the setters of the client
// information, the network type and the login flag run on the app
// context's thread.
#pragma once
#include <stdint.h>

#include "engine/requests/app_update/log_service_records.h"
#include "vms-libs/util/mobile_info.h"
#include "vms-libs/util/qzarraylist.h"
#include "vms-libs/util/record_queue.h"
#include "vms-libs/util/util_mutex.h"

class CommConfig;
class IPCAPPCONTEXT;
class QZWCOMMUNICATION;

// Queue sizes. An event record is an IPCAppLogServiceEvent (its type and
// version texts first); the event queue takes a whole one.
#define IPC_LOG_EVENT_QUEUE_RECORDS 520
#define IPC_LOG_RESULT_QUEUE_RECORDS 32
#define IPC_LOG_QUEUE_PAYLOAD_BYTES 512
#define IPC_LOG_EVENT_PAYLOAD_BYTES \
  (sizeof(IPCAppLogServiceEvent) > IPC_LOG_QUEUE_PAYLOAD_BYTES ? sizeof(IPCAppLogServiceEvent) : IPC_LOG_QUEUE_PAYLOAD_BYTES)
// The network type text sent with uploads.
#define IPC_LOG_NETWORK_TYPE_BYTES 66
// Timing (monotonic clock).
#define IPC_LOG_SWITCH_QUERY_PERIOD_MS (86400LL * 1000)
#define IPC_LOG_RESEND_DELAY_MS 3000
#define IPC_LOG_MAX_UPLOAD_ATTEMPTS 3
// An activity whose finish never came is dropped after a day, and no more
// than this many are held (the activity id counts them in 9 bits).
#define IPC_LOG_ACTIVITY_MAX_AGE_MS (86400LL * 1000)
#define IPC_LOG_MAX_ACTIVITIES 512
// The service's answer that turns uploads off.
#define IPC_LOG_UPLOADS_REFUSED (-80001)
// The event queue's record id of an activity event.
#define IPC_LOG_EVENT_RECORD_ID 1

// The log request object as the context uses it.
class IPCAppLogServiceComm {
 public:
  virtual ~IPCAppLogServiceComm() = default;
  // Each returns the comm id (its result comes on outQueue) or a negative code.
  virtual int32_t QuerySwitch(RecordQueue* outQueue) = 0;
  virtual int32_t QueryMobileInfo(const char* model, const char* systemVersion, const char* buildNumber,
                                  RecordQueue* outQueue) = 0;
  virtual int32_t ActivityEvent(const char* version, const char* clientType, const char* networkType,
                                const IPCAppLogServiceClientInfo* client, const IPCAPPLOGSERVICEACTIVITY* activity,
                                RecordQueue* outQueue) = 0;
  virtual int32_t OnQuerySwitch(int32_t commId, QuerySwitchFlags* flags) = 0;
  virtual int32_t OnQueryMobileInfo(int32_t commId, MobileInfo* info) = 0;
  virtual int32_t SetToken(const char* token) = 0;
  // The engine to register with the comm executor; null: none to register.
  virtual QZWCOMMUNICATION* Engine() = 0;
};

// Makes the log request object on a schema, host and port; null on failure.
typedef IPCAppLogServiceComm* (*IPCAppLogCommFactory)(CommConfig* schema, const char* host, int32_t port,
                                                      void* user);

// The activities waiting to be uploaded, owned with their event buffers.
class IPCAPPLOGSERVICEACTIVITYLIST : public QZArrayList<IPCAPPLOGSERVICEACTIVITY> {};

class IPCAppLogServiceContext {
 public:
  explicit IPCAppLogServiceContext(IPCAPPCONTEXT* owner);
  ~IPCAppLogServiceContext();
  IPCAppLogServiceContext(const IPCAppLogServiceContext&) = delete;
  IPCAppLogServiceContext& operator=(const IPCAppLogServiceContext&) = delete;

  // The log-service task's destructor runs it; the destructor too.
  void Deinit();
  // The log request class (IPCAPPCOMMHLLOG) unless another is set.
  void SetCommFactory(IPCAppLogCommFactory factory, void* user);
  static IPCAppLogServiceComm* MakeLogRequestComm(CommConfig* schema, const char* host, int32_t port, void* user);
  // Loads the built-in log schema and makes the log comm for the server.
  // The registration's result; -1 (logged) when the schema does not load
  // or no comm can be made.
  int32_t SetupLogComm(const char* host, int32_t port);
  int32_t CleanupLogComm();
  // With a flag and a log comm, the comm gets the account token first.
  int32_t SetLoggedIn(int32_t flag);
  int32_t IsLoggedIn() const { return loggedIn; }
  // Copies each given text (cut to its field) and asks for the decoder
  // limits when no such query is pending. 0.
  int32_t SetMobileInfo(const char* systemModel, const char* systemVersion, const char* buildNumber,
                        const char* appId, const char* appCategory);
  int32_t SetNetworkType(const char* name);
  const IPCAppLogServiceClientInfo& GetClientInfo() const { return clientInfo; }
  const char* GetNetworkType() const { return networkType; }
  // 0 with the new id in *outActivityId; 1 when refused (logged out,
  // uploads off, the list full) or not stored.
  int32_t RegisterActivity(int64_t* outActivityId, const char* userType, const char* activityType,
                           const IPCAppLogServiceDevice* devices, int32_t deviceCount);
  // Where producers post their event records (iID 1, llParam the activity,
  // an IPCAppLogServiceEvent or its leading part as payload).
  RecordQueue* GetEventQueue() { return &eventQueue; }
  // One pass; always 0.
  int32_t Step();

  // What a test or the task reads back.
  int32_t UploadsEnabled() const { return uploadsEnabled; }
  const QuerySwitchFlags& GetSwitches() const { return switches; }
  int32_t GetHwCodecSwitch() const { return hwCodecSwitch; }
  int32_t ActivityCount();
  // A copy of the activity of that id (its event pointer cleared); -1 when none.
  int32_t CopyActivity(int64_t activityId, IPCAPPLOGSERVICEACTIVITY* out);
  int32_t PendingUploadId() const { return uploadId; }

 private:
  int32_t IndexOfActivity(int64_t activityId);
  // 0 taken (*out filled), 1 not there yet, -1 the poll failed.
  static int32_t PollResult(int32_t commId, RecordQueue* queue, int32_t* code, int32_t* value);
  void StepMobileInfoQuery();
  void StepSwitchQuery();
  // 1 when the step ends here.
  int32_t StepUploads();
  void StepEvent();
  // Keeps what the switches let through of one event; the activity's
  // index when it is to be uploaded now, else -1.
  int32_t KeepEvent(int64_t activityId, const unsigned char* payload, int32_t payloadBytes);
  void AgeActivities();
  void UploadEvent(int32_t index);
  void FinishUpload(int32_t index);
  void SendMobileInfoQuery();

  UtilMutex lock{};
  int32_t loggedIn = 0;
  IPCAppLogServiceClientInfo clientInfo{};
  char networkType[IPC_LOG_NETWORK_TYPE_BYTES] = "none";
  IPCAPPCONTEXT* owner = nullptr;
  CommConfig* logSchema = nullptr;
  IPCAppLogServiceComm* logComm = nullptr;
  int32_t switchQueryId = 0;
  int64_t lastSwitchQueryMs = 0;
  int32_t switchQueried = 0;  // the first query goes out at once
  int32_t uploadsEnabled = 1;
  QuerySwitchFlags switches{1, 1, 1, 1, 1, 1, 1, 1};
  int32_t hwCodecSwitch = 1;
  int32_t mobileInfoQueryId = 0;
  MobileInfo* decoderInfo = nullptr;
  int32_t uploadId = 0;
  int32_t uploadingIndex = 0;
  int64_t uploadDoneTickMs = 0;
  RecordQueue eventQueue{};
  RecordQueue commResultQueue{};
  RecordQueue uploadResultQueue{};
  IPCAPPLOGSERVICEACTIVITYLIST activities;
  IPCAppLogCommFactory commFactory = &IPCAppLogServiceContext::MakeLogRequestComm;
  void* commFactoryUser = nullptr;
  int32_t deinitDone = 0;
};

// The activity list frees each activity's event buffer with the activity.
void QZArrayListDispose(IPCAPPLOGSERVICEACTIVITY* activity);
