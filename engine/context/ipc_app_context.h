// IPCAPPCONTEXT: the root of the device and cloud engine (its log texts
// call it IPCAppContext). One per process. It owns the worker threads (a
// spare and a main executor thread, the handler thread, the event flinger,
// the comm executor), the ten out queues and their table, the error stash
// and the task-progress list, and hands tasks to the threads.
//
// Life: the constructor sets up queues, stash and threads (they run from
// then on) and leaves the context stopped. Start and Stop run on the
// handler thread inside the app tasks that AppReqStart and AppReqStop post;
// Stop ends the handler and main executor threads for good. The owner stops
// the context before deleting it; the destructor ends whatever still runs.
//
// Tasks are made by higher layers: the app request functions create their
// tasks through the installed task factory (ipc_context_hooks.h), so this
// library does not link the task library. A request returns 0 when its task
// was posted, -3 when the thread's queue or table is full, -1 otherwise; a
// refused task is deleted here and no result follows.
//
// Threads: the constructor, the path and callback setters run on the
// creating thread before tasks run; request functions on any thread.
#pragma once
#include <stdint.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "engine/comm/qzwcomm_executor.h"
#include "engine/context/ipc_context_hooks.h"
#include "engine/context/ipc_error_message_stash.h"
#include "engine/context/ipc_event_flinger.h"
#include "engine/context/ipc_out_queues.h"
#include "engine/context/ipc_service_url_table.h"
#include "engine/context/ipc_worker_threads.h"
#include "engine/context/qz_message.h"
#include "vms-libs/runtime/qz_data_event.h"
#include "vms-libs/util/qzarraylist.h"
#include "vms-libs/util/util_mutex.h"

class CommConfig;
class IPCThreadTask;
class QZWCOMMHL;

#define IPC_CONTEXT_PATH_BYTES 512
#define IPC_APP_WAIT_LIMIT_MS 15000   // waiting app requests
#define IPC_BROADCAST_DEBOUNCE_MS 60000
#define IPC_AUX_RECORD_BYTES 668

// One long-running task's progress (filled by the executor tasks).
struct TASKINFO {
  int32_t iTaskKey;  // the task's request id
  int64_t llSubKey;
  int32_t iState;    // 1 finished; other values in progress
  QZMESSAGE progress;  // its first int repeats the task key
};

// The request objects and schemas of the comm-object set-up. The context
// reads them through the accessors; the set-up fills them.
struct IPCCommObjects {
  QZWCOMMHL* defaultCloud = nullptr;
  QZWCOMMHL* vmsCloud = nullptr;
  QZWCOMMHL* deviceApiCloud = nullptr;
  QZWCOMMHL* cloudAps1 = nullptr;
  QZWCOMMHL* cloudEuw1 = nullptr;
  QZWCOMMHL* cloudUse1 = nullptr;
  QZWCOMMHL* dm = nullptr;
  QZWCOMMHL* cloudOrder = nullptr;
  QZWCOMMHL* cloudService = nullptr;
  QZWCOMMHL* findPwd = nullptr;
  QZWCOMMHL* msgAlarm = nullptr;
  QZWCOMMHL* vms = nullptr;
  CommConfig* cloudSchema = nullptr;
  CommConfig* deviceSchema = nullptr;
  CommConfig* dmSchema = nullptr;
  CommConfig* cloudOrderSchema = nullptr;
  CommConfig* cloudServiceSchema = nullptr;
  CommConfig* findPwdSchema = nullptr;
  CommConfig* msgAlarmSchema = nullptr;
};

// A TLS trust entry registered by the constructor: a pattern ("*." and a
// domain) with up to three root CA texts.
struct IPCTlsTrustEntry {
  const char* pattern;
  const char* caPem[3];
};

class IPCAPPCONTEXT {
 public:
  IPCAPPCONTEXT();
  virtual ~IPCAPPCONTEXT();
  IPCAPPCONTEXT(const IPCAPPCONTEXT&) = delete;
  IPCAPPCONTEXT& operator=(const IPCAPPCONTEXT&) = delete;

  // ---- Lifecycle (ipc_app_context_lifecycle.cpp) ----
  // mode 0 foreground, 1 background. Run on the handler thread by the app
  // tasks. 0 or the first failing step's code.
  virtual int32_t Start(int32_t mode);
  virtual int32_t Stop();
  virtual int32_t ChangeAppContextMode(int32_t mode);
  int32_t IsStopped() const { return stopped.load(std::memory_order_acquire); }
  int32_t IsStarted() const { return IsStopped() ? 0 : 1; }
  int32_t GetAppMode() const { return appMode.load(std::memory_order_acquire); }
  int32_t SetupComm();
  int32_t CleanupComm();
  int32_t SetupCommExecutor();

  // ---- Callbacks (the flinger's) ----
  int32_t SetEventCallback(IPCEventDrainCallback drain, void* ignored, void* user);
  int32_t SetEventCallbackWithIdleCheck(IPCEventDrainCallback drain, void* ignored,
                                        IPCEventIdleCheckCallback idleCheck, void* user);
  int32_t SetMessageCallbacks(IPCEventMessageCallback perMessage, IPCEventThreadExitCallback threadExit,
                              void* user);

  // ---- Global configuration ----
  // Reads "globalConfig/globalConfig.txt" of the working folder.
  int32_t ReadGlobalConfig();
  // The same from a path: the last line holding a decimal number counts
  // (other lines are skipped); the value stored is twice it. -1 (nothing
  // changes) when the file cannot be opened or holds no number whose double
  // fits an int.
  int32_t ReadGlobalConfigFrom(const char* path);
  int32_t GetGlobalConfigValue() const { return globalConfigValue; }
  // Trust entries the constructor registers before the catch-all "*" (the
  // maker's domains and CAs are deployment settings, none by default).
  // Set before any context is made; the texts must outlive the contexts.
  static int32_t SetTlsTrustEntries(const IPCTlsTrustEntry* entries, int32_t count);

  // ---- Queues and dispatch (ipc_app_context_dispatch.cpp) ----
  int32_t SetupQueueContext();
  int32_t CleanupQueueContext();
  RecordQueue* GetAppOutQueue(int32_t waiting);
  RecordQueue* GetCommOutQueue(int32_t waiting);
  RecordQueue* GetInternalPushOutQueue();
  RecordQueue* GetDownloaderOutQueue();
  RecordQueueTable* GetQueueTable() { return &queueTable; }
  // toExecutor 1: the main executor thread; 0: the handler thread. 0, or
  // the mapped refusal (-3 full, -1 otherwise) with the task deleted.
  int32_t PostTask(IPCThreadTask* task, int32_t toExecutor);
  static uint32_t GetTaskRequestId(const IPCThreadTask* task);

  // App requests. The waiting forms wait up to 15 s on internal-appout and
  // return the task's result code, or -2 / -1 when the wait fails.
  int32_t AppReqStart(uint32_t* outId, int32_t waiting, int32_t mode);
  int32_t AppReqStop(uint32_t* outId, int32_t waiting);
  int32_t AppReqChangeMode(uint32_t* outId, int32_t mode, int32_t waiting);
  int32_t AppReqDeleteFilesInDirs(uint32_t* outId, const char* const* folders, int32_t count);
  int32_t AppReqTestServer(uint32_t* outId);
  // host up to 127 characters.
  int32_t AppReqCheckServerConnected(uint32_t* outId, const char* host, int32_t port);

  int32_t PostBroadcast(int32_t kind, int32_t parameter, int32_t runNow, int64_t value);
  // 1 for the cloud's expired-login codes -20652 and -20651 (a kind-1
  // broadcast posted unless one was posted within 60 s, monotonic clock);
  // 0 for other codes.
  int32_t BroadcastSessionExpired(int32_t subCode);
  int32_t CancelHandlerTasks(const uint32_t* requestIds, int32_t count);
  int32_t CancelExecutorTask(uint32_t requestId);
  int32_t CancelRequest(uint32_t requestId);
  int32_t UpdateTaskInfo(const TASKINFO* info);
  int32_t GetTaskInfo(int32_t taskKey, TASKINFO* out, int64_t subKey);

  // ---- Result texts, stash and statistics (ipc_app_context_texts.cpp) ----
  int32_t SetupErrorMessageStash();
  IPCERRORMESSAGESTASH* GetErrorMessageStash() { return &stash; }
  // text 512 bytes; codeOut and valueOut may be null. The stash's Fetch.
  int32_t FetchErrorMessage(char* textOut, int32_t* codeOut, int32_t* valueOut, int32_t number);
  // The result text of a code with three engine text ids (null text: 0,
  // nothing). Ids outside the table give the generic texts (537 success,
  // 538 failure, 540 time-out). With orderFlag, -10 reads the cloud-order
  // object's server-error table.
  int32_t SetResultMessage(char* text, int32_t code, int32_t subCode, int32_t successId, int32_t failureId,
                           int32_t timeoutId, int32_t orderFlag);
  // The text of a server or device error code: the device schema, the
  // default cloud object, the find-password schema, the message-alarm
  // object, in turn. 0, or -1 with "Unknown Error: %d".
  virtual int32_t GetServerErrorText(uint32_t code, char* text, int32_t* level);
  virtual int32_t GetDeviceErrorText(int32_t code, char* text, int32_t* level);
  int32_t BeginTrackEvent(const char* eventName, const char* userName);
  int32_t AddTrackPhase(int32_t eventId, int32_t replace, const char* phaseName, int64_t durationMs,
                        int32_t errorCode, const char* ip);
  int32_t EndTrackEvent(int32_t eventId, int32_t errorCode, const QZDataOptionMap* options);
  // Maps a downloader result into *resultCode and stashes its text (508,
  // 546, 510 or 509) with it, the number into *stashNumber. 0.
  int32_t SetDownloadResult(int32_t* resultCode, int32_t* stashNumber, int32_t downloaderResult);

  // ---- Comm objects ----
  IPCCommObjects& CommObjects() { return commObjects; }
  QZWCOMMHL* GetDefaultCloudComm() { return commObjects.defaultCloud; }
  QZWCOMMHL* GetCloudOrderComm() { return commObjects.cloudOrder; }
  QZWCOMMHL* GetMsgAlarmComm() { return commObjects.msgAlarm; }
  QZWCOMMHL* GetCloudServiceComm() { return commObjects.cloudService; }
  QZWCOMMHL* GetFindPwdComm() { return commObjects.findPwd; }
  CommConfig* GetIPCCommConfig() { return commObjects.deviceSchema; }
  CommConfig* GetFindPwdCommConfig() { return commObjects.findPwdSchema; }
  QZWCOMMEXECUTOR* GetCommExecutor() { return &commExecutor; }
  int32_t IsCloudLoggedIn();
  // The default cloud object's user name (empty without one); 288 bytes.
  int32_t GetCloudUserName(char* buffer);
  int32_t ClearDefaultCloudToken();
  int32_t ClearCloudUserName();
  // Fetches a new business token for "ipc.appService" on the cloud-service
  // object and waits for it (at most 15 s). 0; -1 when nothing could be
  // asked (no cloud-service object in this build); else the wait's result,
  // the server's code in *subCode.
  virtual int32_t GetBizToken(int32_t* subCode);
  // The default cloud service address (a deployment setting).
  virtual const char* GetDefaultCloudUrl() { return acDefaultCloudUrl; }
  int32_t SetDefaultCloudUrl(const char* url);
  // The server address table of a region (IPCServiceRegion); null outside.
  ServiceUrlTable* GetServiceUrlTable(int32_t region);

  // ---- Hooks ----
  int32_t SetTaskFactory(const IPCAppTaskFactory* factory);
  const IPCAppTaskFactory* GetTaskFactory() const { return taskFactory.load(std::memory_order_acquire); }
  int32_t SetDeviceAccess(const IPCDeviceAccess* access);
  const IPCDeviceAccess* GetDeviceAccess() const { return deviceAccess.load(std::memory_order_acquire); }

  // ---- Threads ----
  IPCEXECUTORTHREAD* GetExecutorThread() { return &executor; }
  IPCHANDLERTHREAD* GetHandlerThread() { return &handler; }
  IPCEVENTFLINGER* GetEventFlinger() { return &flinger; }

  // ---- Folders and stored paths (ipc_app_context_paths.cpp) ----
  // At most 511 characters; -1 (nothing changes) for null or longer.
  int32_t SetDataPath(const char* path);
  const char* GetDataPath() const { return acDataPath; }
  int32_t SetNewestVersionFilePath(const char* name);
  int32_t GetNewestVersionFilePath(char* buffer);  // 256 bytes
  int32_t GetRouterConfigPath(char* buffer);       // 512 bytes
  int32_t GetMultiVersionConfigPath(char* buffer); // 512 bytes
  int32_t DeleteCloudConfigFiles();
  // The web site's base address (a setting), the language segment and
  // "/about-us/privacy/"; buffer 512 bytes.
  int32_t GetPrivacyPolicyUrl(char* buffer);
  int32_t SetPrivacyPolicyBaseUrl(const char* url);
  int32_t SetLanguageIndex(int32_t index);
  int32_t GetLanguageIndex() const { return languageIndex.load(std::memory_order_acquire); }
  int32_t AddAuxValue(int64_t value);
  int32_t GetAuxValueList(std::vector<int64_t>* out);
  int32_t AddAuxRecord(const void* record);  // 668 bytes
  int32_t GetAuxRecordList(std::vector<std::vector<unsigned char>>* out);

 protected:
  int32_t SetupThreads();
  int32_t SetupEventFlinger();
  int32_t SetupHandlerThread();
  int32_t RegisterTlsTrust();
  // A waiting or plain app request around a made task.
  int32_t PostAppRequest(IPCThreadTask* task, int32_t waiting, const char* what);

  IPCEXECUTORTHREAD spareExecutor;
  std::atomic<int32_t> appMode{0};
  IPCEXECUTORTHREAD executor;
  IPCHANDLERTHREAD handler;
  IPCEVENTFLINGER flinger;
  RecordQueueTable queueTable{};
  IPCOutQueues* outQueues = nullptr;
  std::atomic<int32_t> languageIndex{0};
  int32_t globalConfigValue = 0;
  QZWCOMMEXECUTOR commExecutor;
  int32_t commExecutorStarted = 0;
  IPCCommObjects commObjects;
  IPCERRORMESSAGESTASH stash;
  std::atomic<int32_t> stopped{1};
  char acDataPath[IPC_CONTEXT_PATH_BYTES] = {};
  char acDefaultCloudUrl[IPC_SERVICE_URL_BYTES] = {};
  char acPrivacyBaseUrl[IPC_SERVICE_URL_BYTES] = {};
  char acNewestVersionFile[256] = {};
  UtilMutex taskInfoLock{};
  QZArrayList<TASKINFO> taskInfos;
  ServiceUrlTable serviceUrls[IPC_REGION_COUNT] = {};
  std::mutex broadcastMutex;
  int32_t broadcastPosted = 0;
  uint64_t ullLastBroadcastMs = 0;  // monotonic
  std::mutex auxMutex;
  std::vector<int64_t> auxValues;
  std::vector<std::vector<unsigned char>> auxRecords;
  std::mutex pathMutex;  // the stored file name
  std::atomic<const IPCAppTaskFactory*> taskFactory{nullptr};
  std::atomic<const IPCDeviceAccess*> deviceAccess{nullptr};
};
