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
// The request functions (AppReq*, PostBroadcast, DevReq*, ...) are members
// declared here and defined with the tasks they create, in the task library
// (engine/tasks/ipc_app_context_*_requests.cpp): each makes its task with
// new and posts it. The rest of the class (state, threads, queues, lists,
// caches) is this library's and builds, links and runs without the tasks.
// A request returns IPC_OK when its task was posted, IPC_ERR_BUSY when the
// thread's queue or table is full, IPC_ERR otherwise; a refused task is
// deleted here and no result follows.
//
// Threads: the constructor, the path and callback setters run on the
// creating thread before tasks run; request functions on any thread.
#pragma once
#include <stdint.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "engine/comm/qzwcomm_executor.h"
#include "engine/context/app_config_store.h"  // app config store
#include "engine/context/ipc_app_context_types.h"
#include "engine/context/ipc_device_id.h"
#include "engine/context/ipc_error_message_stash.h"
#include "engine/context/ipc_event_flinger.h"
#include "engine/context/ipc_out_queues.h"
#include "engine/context/ipc_result.h"
#include "engine/context/ipc_service_url_table.h"
#include "engine/context/ipc_worker_threads.h"
#include "engine/context/qz_message.h"
#include "engine/device/ipc_device_route.h"
#include "engine/device/ipc_sqlite.h"
#include "engine/requests/local_server_records.h"  // local-server utility requests
#include "engine/requests/cloud_version_records.h"  // update road
#include "vms-libs/runtime/qz_data_event.h"
#include "vms-libs/util/mobile_info.h"
#include "vms-libs/util/qzarraylist.h"
#include "vms-libs/util/util_mutex.h"

class CommConfig;
class IPCThreadTask;
class QZWCOMMHL;
// ---- download centre: its context and the app database it is bound to ----
class DownloadCenterContext;
class IPCSqlite;
// ---- end download centre ----
// ---- comm objects: classes of the request objects ----
class IPCDEVICE;
class QZWCOMMHLCLOUD;
class QZWCOMMHLVMS;
class QZWCOMMHLIPCDM;
class QZWCommHLCloudOrder;
class QZWCommHLCloudService;
class QZWCOMMHLIPCFINDPWD;
class QZWCommHLIPCMsgAlarm;
struct QZWDeviceBasicInfo_s;
// ---- end comm objects ----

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
  // The idle check replaces the look at the watched queues. Work it reports
  // from elsewhere is seen at the executor thread's next pass, which waits
  // for work when that thread has nothing to do: its producer wakes the
  // flinger (or the executor thread) itself.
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

  // ---- App requests (engine/tasks/ipc_app_context_app_requests.cpp) ----
  // The waiting forms wait up to 15 s on internal-appout and return the
  // task's result code, or IPC_ERR_TIMEOUT / IPC_ERR when the wait fails.
  int32_t AppReqStart(uint32_t* outId, int32_t waiting, int32_t mode);
  int32_t AppReqStop(uint32_t* outId, int32_t waiting);
  int32_t AppReqChangeMode(uint32_t* outId, int32_t mode, int32_t waiting);
  int32_t AppReqDeleteFilesInDirs(uint32_t* outId, const char* const* folders, int32_t count);
  int32_t AppReqTestServer(uint32_t* outId);
  // host up to 127 characters.
  int32_t AppReqCheckServerConnected(uint32_t* outId, const char* host, int32_t port);

  // A broadcast task (kind, parameter, value): run at once on the calling
  // thread with runNow (its run's result), else posted to the handler thread.
  int32_t PostBroadcast(int32_t kind, int32_t parameter, int32_t runNow, int64_t value);
  // 1 for the cloud's expired-login codes -20652 and -20651 (a kind-1
  // broadcast posted unless one was posted within 60 s, monotonic clock);
  // 0 for other codes. The task bases' result posts call it for every
  // IPC_ERR_SERVER result.
  int32_t BroadcastSessionExpired(int32_t subCode);

  // ---- Cancellation and task progress (ipc_app_context_dispatch.cpp) ----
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
  // The device, find-password and message-alarm schemas, each loaded on
  // first use (the last two with their request objects); null when the
  // built-in table cannot be loaded.
  CommConfig* GetIPCCommConfig();
  CommConfig* GetFindPwdCommConfig();
  CommConfig* GetMsgAlarmCommConfig();
  QZWCOMMEXECUTOR* GetCommExecutor() { return &commExecutor; }
  // ---- comm objects: typed accessors (ipc_app_context_comm_access.cpp) ----
  // Each returns its object while the comm set-up holds one of that class,
  // else null.
  QZWCOMMHLCLOUD* GetDeviceApiComm();
  QZWCOMMHLCLOUD* GetVMSCloudComm();
  QZWCOMMHLCLOUD* GetCloudCommAps1();
  QZWCOMMHLCLOUD* GetCloudCommEuw1();
  QZWCOMMHLCLOUD* GetCloudCommUse1();
  QZWCOMMHLIPCDM* GetDMComm();
  QZWCOMMHLVMS* GetVMSComm();
  // The cloud object and server address table of a device's region (see
  // IPCRegionOfServerUrl): the default ones without a device or region.
  QZWCOMMHLCLOUD* GetCloudCommForDevice(const IPCDEVICE* device);
  ServiceUrlTable* GetServerUrlTable(const IPCDEVICE* device);
  // Points the regional object that an allowed https address names at that
  // address; an address naming no allowed region changes nothing. 0.
  int32_t SetAppServerUrl(const char* url);
  // Forward mode (2 when forwardFlag is set) and, when vmsId is not null,
  // the VMS id of the default, device-API and regional objects; the result
  // of the last call.
  int32_t SetCloudForwardMode(int32_t mode, const char* vmsId, int32_t forwardFlag);
  // The account token of the device-management, message-alarm, cloud-order
  // and cloud-service objects that exist. 0.
  virtual int32_t SetCommToken(const char* token);
  // A new device-management schema and object on the default table's DM
  // host and port, keeping the old object's token. 0, or -1 when the schema
  // cannot be loaded.
  virtual int32_t ResetDMComm();
  // The client's query string of the default, VMS cloud and regional
  // objects (when all four exist); the VMS and device-API objects get none.
  int32_t BuildCloudQueryString();
  // Switches the engine texts and every schema's message table to a
  // language (0 English ... 22); -1 for another index. Safe while requests
  // run: a message table is replaced whole.
  int32_t SetLanguage(int32_t index);
  // The default cloud object's token into size bytes (QZWCOMM_TOKEN_SIZE hold
  // any), empty without one; -1 and an empty buffer when it does not fit.
  int32_t GetCloudToken(char* buffer, size_t size);
  int32_t SetupCloudComms();
  int32_t SetupDMComm();
  int32_t SetupCloudOrderComm();
  int32_t SetupCloudServiceComm();
  int32_t SetupFindPwdComm();
  int32_t SetupMsgAlarmComm();
  int32_t SetupIPCCommConfig();
  int32_t CleanupDevCommConfig();
  // 0 when the slot holds a schema already; else a new schema in it loaded
  // from the texts (-1, slot left empty, when they do not load).
  static int32_t LoadCommSchema(CommConfig** slot, const char* commText, const char* messageText,
                                int32_t commWidth, int32_t messageWidth);

  // Settings of the request objects, read when they are made (set them
  // before Start): addresses as "https://host[:port]", the device-management
  // address also fills the default server table's endpoint, the regional
  // hosts are the allow-list of SetAppServerUrl and the region routing, the
  // service token (40 hexadecimal digits by default) is what the
  // find-password and message-alarm objects carry before a login. -1 (no
  // change) for a null or malformed value.
  int32_t SetDeviceApiCloudUrl(const char* url);
  int32_t SetMsgAlarmCloudUrl(const char* url);
  int32_t SetDmCloudUrl(const char* url);
  int32_t SetLogServerUrl(const char* url);
  int32_t SetRegionalCloudHosts(const char* allowList);
  int32_t SetDefaultServiceToken(const char* token);
  const char* GetDeviceApiCloudUrl() const { return commSettings.deviceApiUrl; }
  const char* GetMsgAlarmCloudUrl() const { return commSettings.msgAlarmUrl; }
  const char* GetRegionalCloudHosts() const { return commSettings.regionalHosts; }
  // The STUN hosts of the three regions and the relay host that device
  // records carry for their cloud region (IPCDEVICE::SetRegionServers):
  // settings with the shipped defaults. which as IPCRegionHostsSet: 0 STUN
  // Asia-Pacific, 1 STUN Europe-West, 2 STUN US, 3 relay; -1 (no change) for
  // a slot or host it refuses.
  int32_t SetRegionHost(int32_t which, const char* host);
  const IPCRegionHosts& GetRegionHosts() const { return regionHosts; }
  // The log service's address, for the log-service task.
  const char* GetLogServerUrl() const { return commSettings.logServerUrl; }
  // ---- end comm objects: typed accessors ----
  int32_t IsCloudLoggedIn();
  // The default cloud object's user name into size bytes (QZWCOMM_TEXT_SIZE
  // hold any), empty without one; -1 and an empty buffer when it does not fit.
  int32_t GetCloudUserName(char* buffer, size_t size);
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

  // ---- local-server utility requests (engine/tasks/ipc_app_context_local_requests.cpp) ----
  // The discovery scope, the download folder and messages to the web page,
  // sent to the local server through the VMS request object; each posts one
  // executor task. Texts are copied (VMS id 127 characters, folder 511
  // bytes); the range lists are the function's (only pairs below both
  // lengths are sent).
  int32_t AppReqGetNetworkConfig(uint32_t* outId, const char* vmsId);
  int32_t AppReqSetNetworkConfig(uint32_t* outId, const char* vmsId, int32_t isDefault, std::vector<int64_t> starts,
                                 std::vector<int64_t> ends);
  int32_t AppReqSetDownloadPath(uint32_t* outId, const char* vmsId, int32_t isDefault, const char* folder);
  // The shell sends messageTo "web", messageType "windowMode".
  int32_t AppReqMessageForward(uint32_t* outId, const char* vmsId, int32_t openModal, const char* messageTo,
                               const char* messageType);
  // The reply cells (ipc_app_context_local_replies.cpp), read by the shell
  // when a task's result arrives; copies under the cells' lock, so a newer
  // task may write them meanwhile. The
  // set-reply cell holds the server's "errorCode" of the last set answer,
  // or the task's failure code when no answer came.
  QZWDiscoverConfig_s GetNetworkConfigReply();
  int32_t GetDownloadPathReply();
  // Written by the tasks.
  void SetNetworkConfigReply(const QZWDiscoverConfig_s& reply);
  void SetDownloadPathReply(int32_t code);

 private:
  std::mutex localReplyMutex;
  QZWDiscoverConfig_s networkConfigReply;
  int32_t downloadPathReply = 0;

 public:
  // ---- end local-server utility requests ----

  // ---- update road: validation, version checks, installer download (engine/tasks/ipc_app_context_update_requests.cpp) ----
  // The software validation and the newest-installer check go to the
  // device-API request object, the app-version checks to the default cloud
  // object (the OS type in capitals as the platform); the download fetches
  // an installer into a folder. Each posts one executor task whose result
  // arrives on appout (the download's progress, done and failed messages
  // too). Without the request object a request makes nothing and returns
  // IPC_ERR. Texts are copied (ids 63, version 23, package name 127
  // characters).
  int32_t AppReqValidateForSoftware(uint32_t* outId, const char* hwId, const char* oemId);
  int32_t AppReqCheckLastAppVersion(uint32_t* outId, const char* hwId, const char* oemId, const char* version);
  int32_t AppReqCheckAppVersion(uint32_t* outId, const char* packageName, int32_t versionCode);
  int32_t AppReqCheckNewestAppVersion(uint32_t* outId, const char* packageName, int32_t number);
  // md5: the 32 hexadecimal digits the installer must have; without them
  // the download fails and nothing is fetched.
  int32_t AppReqDownloadNewestVersion(uint32_t* outId, const char* url, const char* targetFolder,
                                      const char* tempFolder, const char* md5);
  // The update hosts a validation reply may move the device-API object to:
  // hosts or host:port entries separated by commas or blanks, reached over
  // https only (a setting; at most 511 characters, -1 and no change for a
  // longer or null text). Empty (the default): the device-API object's own
  // host alone. The list and the reply blocks: ipc_app_context_update_hosts.cpp.
  int32_t SetUpdateHostAllowList(const char* allowList);
  // The list in force into the caller's buffer of size bytes
  // (IPC_UPDATE_ALLOW_LIST_BYTES hold any); -1 and an empty buffer when it
  // does not fit, since a cut list would allow a host that is a prefix of
  // one listed (ipc_app_context_stored_texts.cpp).
  int32_t GetUpdateHostAllowList(char* buffer, size_t size);
  // The reply blocks of the version checks (ipc_app_context_update_replies.cpp):
  // filled by the tasks on the executor thread, read by the shell on its
  // own. Every access copies a whole block under the reply lock, so a
  // reader never sees half of one reply beside half of another. IPC_OK, or
  // IPC_ERR_ARGUMENT for a null block.
  int32_t GetNewestVersionInfo(QZWNewestVersionInfo_s* out);
  int32_t SetNewestVersionInfo(const QZWNewestVersionInfo_s* in);
  int32_t GetAppVersionInfo(QZWAppVersionInfo_s* out);
  int32_t SetAppVersionInfo(const QZWAppVersionInfo_s* in);
  int32_t GetLatestSoftwareInfo(QZWLatestSoftwareInfo_s* out);
  int32_t SetLatestSoftwareInfo(const QZWLatestSoftwareInfo_s* in);
  // The lock of those blocks, for a task that fills the block it was given.
  std::mutex* GetUpdateReplyLock() { return &updateReplyMutex; }

 private:
  std::mutex updateHostsMutex;
  char acUpdateHosts[IPC_UPDATE_ALLOW_LIST_BYTES] = {};
  std::mutex updateReplyMutex;
  QZWNewestVersionInfo_s newestVersionInfo{};
  QZWAppVersionInfo_s appVersionInfo{};
  QZWLatestSoftwareInfo_s latestSoftwareInfo{};

 public:
  // ---- end update road ----

  // ---- Threads ----
  IPCEXECUTORTHREAD* GetExecutorThread() { return &executor; }
  IPCHANDLERTHREAD* GetHandlerThread() { return &handler; }
  IPCEVENTFLINGER* GetEventFlinger() { return &flinger; }

  // ---- Folders and stored paths (ipc_app_context_paths.cpp) ----
  // At most 511 characters: IPC_ERR (nothing changes) for null, empty or
  // longer, IPC_ERR_BUSY while the context runs (its threads use the path
  // from Start to Stop, so it changes only while stopped).
  int32_t SetDataPath(const char* path);
  // For the thread that sets the path (the shell's); other threads copy it
  // with CopyDataPath.
  const char* GetDataPath() const { return acDataPath; }
  // The data folder into buffer under the path lock; IPC_ERR_ARGUMENT for
  // a null buffer or one too small for IPC_CONTEXT_PATH_BYTES.
  int32_t CopyDataPath(char* buffer, size_t size);
  int32_t SetNewestVersionFilePath(const char* name);
  // The installer's file name into the caller's buffer of size bytes
  // (IPC_INSTALLER_NAME_BYTES hold any); -1 and an empty buffer when it does
  // not fit: a cut name names another file.
  int32_t GetNewestVersionFilePath(char* buffer, size_t size);
  // The stored files' paths and the privacy page's address into the
  // caller's buffer of size bytes (IPC_CONTEXT_PATH_BYTES hold any); IPC_ERR
  // and an empty buffer when it does not fit.
  int32_t GetRouterConfigPath(char* buffer, size_t size);
  int32_t GetMultiVersionConfigPath(char* buffer, size_t size);
  // "<data>/cover/<device id>_<channel>.temp", the cover folder made when
  // missing; -1 with an empty path when it does not fit into size.
  int32_t GetTempCoverPath(int64_t deviceId, int32_t channel, int32_t size, char* path);
  int32_t DeleteCloudConfigFiles();
  // The web site's base address (a setting), the language segment and
  // "/about-us/privacy/"; buffer 512 bytes.
  int32_t GetPrivacyPolicyUrl(char* buffer, size_t size);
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
  // A waiting or plain app request around a made task (with the app
  // requests in the task library).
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
  char acNewestVersionFile[IPC_INSTALLER_NAME_BYTES] = {};
  UtilMutex taskInfoLock{};
  // Rung by every message on the internal app-out queue: what the app
  // requests' synchronous callers sleep on while their result is out.
  NotifyEvent appResultBell{};
  QZArrayList<TASKINFO> taskInfos;
  ServiceUrlTable serviceUrls[IPC_REGION_COUNT] = {};
  std::mutex broadcastMutex;
  int32_t broadcastPosted = 0;
  uint64_t ullLastBroadcastMs = 0;  // monotonic
  std::mutex auxMutex;
  std::vector<int64_t> auxValues;
  std::vector<std::vector<unsigned char>> auxRecords;
  std::mutex pathMutex;  // the data folder and the stored file name
  // ---- comm objects: what the set-up made ----
  // commObjects is what the accessors read; commOwned what the set-up made
  // and frees. An object put into commObjects from outside stays its
  // setter's, and what the set-up made is freed even when commObjects was
  // overwritten.
  IPCCommObjects commOwned;
  IPCCommSettings commSettings{"", "", "", "", IPC_DEFAULT_SERVICE_TOKEN};
  IPCRegionHosts regionHosts = IPCRegionHostsDefault();
  // Held while schemas and objects are made or freed and while message
  // tables are switched.
  std::recursive_mutex commMutex;
  int32_t FreeCommObject(QZWCOMMHL** view, QZWCOMMHL** owned);
  int32_t FreeCommSchema(CommConfig** view, CommConfig** owned);
  // Frees what the set-up made (and the device schema with the flag).
  int32_t FreeCommObjects(int32_t withDeviceSchema);
  // ---- end comm objects: what the set-up made ----

  // ---- engine utilities and download centre (ipc_app_context_download.cpp) ----
 public:
  // The IPCUtils rules of device model texts and onboarding codes
  // (engine/context/ipc_utils_device.h).
  virtual int32_t MakeOnboardCode(char* out, const char* deviceId);
  virtual int32_t OnboardCodeToId(char* out, const char* code);
  virtual int32_t DeviceTypeToKind(const char* text);
  // The download-centre context, bound to the app database: made once when
  // the context starts (0 when it exists already; -1 for a null database),
  // freed when it stops (0, also when there is none).
  int32_t SetupDownloadCenterContext(IPCSqlite* database);
  int32_t CleanupDownloadCenterContext();
  DownloadCenterContext* GetDownloadCenterContext() { return downloadCenter; }

 protected:
  DownloadCenterContext* downloadCenter = nullptr;
  // ---- end engine utilities and download centre ----

  // ---- device-list context (ipc_app_context_devices.cpp) ----
 public:
  // The context's device lists, group trees, preview orders and LAN table;
  // null until set up.
  class IPCDeviceListContext* GetDeviceListContext() { return deviceListContext; }
  // Makes the device-list context once (0 when it exists already), bound
  // to this context and to the app database (null: nothing is stored).
  int32_t SetupDeviceListContext(IPCSqlite* database);
  // Closes what is in no list (DisconnectAll), clears the records under the
  // lock and frees the context. 0.
  int32_t CleanupDeviceListContext();
  // What the device-bound tasks do with the lists. The device of id (its
  // device id within its list type), found under the device-list lock and
  // held for the caller, who ends the hold with IPCDEVICE::Release: the list
  // keeps a removed record alive while a holder remains. IPC_OK, or
  // IPC_ERR_NO_DEVICE (*out null) when it is absent or there is no list.
  int32_t HoldListedDevice(const IPCDeviceId* id, IPCDEVICE** out);
  // The onboarding device, held likewise. It belongs to the onboarding
  // context, which keeps it out of the lists; until that context exists
  // there is none (IPC_ERR).
  int32_t HoldOnboardDevice(IPCDEVICE** out);
  // Under the device-list lock: marks the device offline in a list type; a
  // device that left that list meanwhile stays out of it. IPC_OK, or IPC_ERR
  // without a device list or device.
  int32_t MarkListedDeviceOffline(IPCDEVICE* device, int32_t listType);

  // ---- device requests (engine/tasks/ipc_app_context_device_requests.cpp) ----
  // A device login (the device login task) with a user name and a password
  // (64 characters each), its result on internal-appout when sync is set,
  // else on appout; with markOffline 0 a refused login (-2500) leaves the
  // device's online state alone; prepared: the password is already in the
  // device's form, sent as given and never stored. The re-login of the
  // device tasks and the executor's login step call it with the device's
  // stored user name and password. IPC_OK with *outId, IPC_ERR_NO_DEVICE
  // for a null device, else the post's result.
  int32_t DevReqLogin(uint32_t* outId, IPCDEVICE* device, int32_t listType, const char* user, const char* password,
                      int32_t sync, int32_t markOffline, int32_t prepared);
  // The login of the device of id, found under the device-list lock;
  // IPC_ERR_NO_DEVICE when it is not in the id's list.
  int32_t DevReqLoginById(uint32_t* outId, const IPCDeviceId* id, const char* user, const char* password,
                          int32_t sync, int32_t markOffline);
  // Checks a user name and password against the device of id: for a device
  // of a local list, or of the cloud list but reached on the LAN, a login
  // (DevReqLoginById, the statistics event unused); for a device reached
  // only through the cloud, the cloud's user check (a handler task, the
  // statistics phase "CheckUserInfo" of the event; a user name or password
  // over 64 characters is IPC_ERR_ARGUMENT). IPC_ERR_NO_DEVICE when it is
  // absent.
  int32_t DevReqCheckUserInfo(uint32_t* outId, const IPCDeviceId* id, const char* user, const char* password,
                              int32_t sync, int32_t markOffline, int32_t statisticsEventId);
  // The connect step before an add, an update, an upgrade, a reboot or a
  // share: a login with the record's own user name and password, its result
  // on internal-appout (the caller waits for it; ConnectDevice does).
  int32_t DevReqConnect(uint32_t* outId, IPCDEVICE* device, int32_t listType);
  // The connect step waited for, at most waitMs on the engine's clock: 0
  // when the device took the login; else the login's code (-2 when no
  // answer came in time, -10 with the device's code in *outCode). text
  // (512 bytes, may be null) gets 286 "Connect device successfully", 288
  // for the time-out, the device's own text for -10, the common texts, or
  // 287 "Failed to connect device.". A device that does not answer or
  // refuses the credentials is never reported connected.
  static constexpr int32_t kConnectWaitMs = 20000;  // the login task's 15 s life and a margin
  int32_t ConnectDevice(int32_t* outCode, IPCDEVICE* device, int32_t listType, char* text,
                        int32_t waitMs = kConnectWaitMs);
  // The connect step of adding a device: ConnectDevice, a real login with
  // the record's credentials, waited for on the engine's clock; the two
  // ints (the statistics event and a flag of the caller) are not used by
  // the login. 0 only when the device took the login.
  int32_t ConnectDeviceForAdd(int32_t* outCode, IPCDEVICE* record, int32_t listType, char* text, int32_t passA,
                              int32_t passB);

  // ---- adding and binding devices (engine/tasks/ipc_app_context_device_add.cpp, _cloud_bind.cpp) ----
  // They run on the handler thread inside the add-device handler tasks and
  // block it while they wait; every wait is bounded on the engine's clock.
  // A device whose later step fails (the list add, its dev.db write, the
  // bind, the cloud list) is taken out again: nothing half-added stays in
  // the lists or in dev.db, and the caller's record is absent from the list
  // it was meant for.
  //
  // Connects the device, then adds it to the list type. A record without a
  // device id yet (-1: added by its address) takes its identity from the
  // device's basic information first: the id from its MAC, and its model,
  // type and name; a device whose identity cannot be read (no answer in
  // time, refused, no MAC) gives -31 and is not added (*outSubCode the
  // device's code when it refused). A direct-list add (list type 2) of a
  // multi-sensor device gives -29, of a sub-type 3 device -30; neither is
  // added. text (512 bytes) always gets 180, 181 or 182 (181 for -29, -30
  // and -31); *outDeviceId the device id once connected.
  // 0, -29, -30, -31, the connect's result or the list add's.
  static constexpr int32_t kAddMultiSensorDirect = -29;
  static constexpr int32_t kAddSubTypeDirect = -30;
  static constexpr int32_t kAddNoIdentity = -31;
  int32_t HandleAddDevice(uint32_t* outSubCode, int64_t* outDeviceId, IPCDEVICE* device, int32_t listType,
                          int32_t allowUpdate, char* text);
  // Connects the device on the LAN, then binds it to the signed-in cloud
  // account by its QR code (AddDeviceToCloudByQRCode). *outAttempted (may
  // be null) 1 when the bind ran. text 512 bytes. 0 or the first failing
  // code.
  int32_t HandleAddDeviceToCloud(int32_t* outSubCode, int64_t* outDeviceId, int32_t* outAttempted, IPCDEVICE* device,
                                 int32_t retry, char* text, int32_t statisticsEventId);
  // The device's status by QR code on the default cloud object, the bind in
  // the region its appServerUrl names, the cloud-list add, the default
  // group, and for a camera of cloud-storage version 2 its service
  // information. With retry a bind the cloud refuses (-10) is tried again
  // up to three times, kBindRetryPauseMs apart on the engine's clock; -7
  // once the cloud list holds IPC_LIST_DEVICE_LIMIT devices, before any
  // request. 0 or the first failing code.
  static constexpr int32_t kBindAttempts = 4;  // the first and three more
  static constexpr int32_t kBindRetryPauseMs = 3000;
  static constexpr int32_t kCloudStepWaitMs = 15000;
  int32_t AddDeviceToCloudByQRCode(int32_t* outSubCode, IPCDEVICE* device, int32_t retry, int32_t statisticsEventId);
  // The region (IPCServiceRegion) an appServerUrl binds in: "aps1", else
  // "euw1", else "use1", else the default object; only an https address of
  // a host the regional allow-list names (SetRegionalCloudHosts) picks a
  // region, since the device's password goes with the bind.
  int32_t BindRegionOfServerUrl(const char* url) const;
  // The monotonic deadline of the pause before a bind's next attempt, 0
  // while none runs (a test on the manual clock moves the clock to it).
  uint64_t BindPauseDeadline() const { return bindPauseDeadline.load(); }

  // ---- device operations that wait for one request (engine/tasks/ipc_app_context_device_ops.cpp) ----
  // Changes the device's user name and password (the values handed to
  // QZWCOMMHLIPC::ChangeUserInfo as given), stores password in the record
  // once the device took it, then logs in again with it. With a cipher text
  // the new password never goes beside it in the clear: a request whose
  // new-password field is the clear password is refused (-1, nothing sent).
  // 0, -1, the wait's result, or -10 (the device's code in *outSubCode).
  int32_t DoChangeUserInfo(int32_t* outSubCode, IPCDEVICE* device, const DeviceRef* ref, const char* userName,
                           const char* password, const char* oldPassword, const char* newPassword,
                           const char* secName, const char* comment, const char* cipherText, const char* nonce,
                           int32_t encryptType, int32_t unused, const char* resetEmail);
  // Asks the device to look for new firmware. 0, -1 or the wait's result.
  int32_t DoCheckFwVersion(int32_t* outSubCode, IPCDEVICE* device, const DeviceRef* ref);
  // IPCDeviceListContext::AddDevice with this connect step: a cloud-list
  // device that is not online is logged in to before it is listed.
  int32_t AddDeviceToList(int32_t* outCode, IPCDEVICE* record, const IPCDeviceId* id, int32_t allowUpdate,
                          int32_t dropOnFailure, int32_t retryConnect, int32_t passA, int32_t passB);
  // One activation task per device of ids (count at most
  // IPC_DEVICE_BATCH_MAX), each with the three texts (64 characters each),
  // on the executor; stops at the first id that is in no list
  // (IPC_ERR_NO_DEVICE; tasks posted before keep running). *outId is the
  // last task's id; IPC_ERR_ARGUMENT for a bad count.
  static constexpr int32_t IPC_DEVICE_BATCH_MAX = 300;
  int32_t DevReqActivate(uint32_t* outId, const IPCDeviceId* ids, int32_t count, const char* user,
                         const char* password, const char* resetEmail);
  // The same loop with one password-status task per device.
  int32_t DevReqGetPwdStatus(uint32_t* outId, const IPCDeviceId* ids, int32_t count);
  // ---- end device requests ----

  // ---- device adding, discovery and password requests (engine/tasks/ipc_app_context_device_add_requests.cpp) ----
  // Each posts one handler task whose result arrives on appout (internal-
  // appout with sync). Texts are copied into the task; a user name,
  // password, token, verify code, device address (127) or QR code (257)
  // that does not fit its field is refused with IPC_ERR_ARGUMENT (cut, it
  // names another password or device), other texts are cut to their
  // fields (the set-password address 127, e-mail 64). The
  // outcome texts are the tasks' (engine/tasks/ipc_device_*_task*.h).
  // The add of the device at ip:port to list listType (0 the cloud account).
  int32_t DevReqAddDeviceByAddress(uint32_t* outId, int32_t listType, const char* ip, int32_t httpPort,
                                   const char* user, const char* password, int32_t cloudAddOption,
                                   int32_t listAddOption, int32_t trackEventId);
  // The same with the device's id in its list (id->llDeviceId -1 for a new
  // one) and its stream type (the kind code of the add request).
  int32_t DevReqAddDevice(uint32_t* outId, const char* ip, int32_t httpPort, const char* user, const char* password,
                          const IPCDeviceId* id, int32_t streamType, int32_t cloudAddOption, int32_t listAddOption,
                          int32_t trackEventId);
  // The cloud bind of the device that carries qrCode.
  int32_t DevReqAddDeviceByQRCode(uint32_t* outId, const char* qrCode, const char* user, const char* password,
                                  const char* ip, int32_t bindValue, int32_t trackEventId, int32_t sync);
  // The LAN discovery from the context's local IPv4 address.
  int32_t DevReqDiscover(uint32_t* outId);
  // A new password for a device that is in no list yet, reached at
  // ip:httpPort (over HTTPS with httpsSupport). With a session token the
  // user info is changed from oldPassword, without one the first password
  // is set. useSecondKey seals the new password under the second device key.
  int32_t DevReqSetPassword(uint32_t* outId, int32_t useSecondKey, const char* ip, int32_t httpPort, const char* user,
                            const char* oldPassword, const char* newPassword, const char* verifyCode, int32_t reserved,
                            const char* resetEmail, int32_t httpsSupport, const char* token);
  // The ONVIF forms: ONVIF is not spoken here, so their tasks report that
  // nothing was done (IPC_ERR with the failure text).
  int32_t DevReqSetPasswordByOnvif(uint32_t* outId, int32_t option, const char* address, const char* user,
                                   const char* oldPassword, const char* newPassword);
  int32_t DevReqVerifyDeviceByOnvif(uint32_t* outId, const char* address, const char* user, const char* password);
  // A new password for each of count listed devices (at most
  // IPC_DEVICE_BATCH_SLOTS), one task; batchReport 1 reports the batch
  // (all, some, none), 0 the first device error.
  static constexpr int32_t IPC_DEVICE_BATCH_SLOTS = 304;
  int32_t DevReqBatchSetPwd(uint32_t* outId, const IPCDeviceId* ids, int32_t count, const char* user,
                            const char* oldPassword, const char* newPassword, const char* resetEmail,
                            int32_t changeFlag, int32_t batchReport);
  // The media-encryption switch of each of count listed devices, one task.
  int32_t DevReqSetMediaEncryptSwitch(uint32_t* outId, const IPCDeviceId* ids, int32_t enabled, int32_t count,
                                      int32_t batchReport);
  // ---- end device adding, discovery and password requests ----
  // ---- device readers (engine/tasks/ipc_app_context_device_readers.cpp) ----
  // Each sends one request to device (held by the caller) on the route of
  // ref's list, waits for its answer at most kDeviceReadWaitMs on the
  // engine's clock (internal-commout) and reads it. The device-list lock is
  // taken to send and to read or write the record, never across the wait.
  // *status gets -1 when nothing was sent, else the device's code of the
  // answer (0 when it took the request); the result is the wait's (0, -2
  // for no answer in time, -10 when the device refused, ...), or -1 when
  // nothing was sent or the answer could not be read.
  static constexpr int32_t kDeviceReadWaitMs = 15000;
  // The access point's password status into the device record.
  int32_t DoGetApPwdStatus(int32_t* status, IPCDEVICE* device, const DeviceRef& ref);
  // How the device takes passwords: the highest encrypt type it lists, its
  // key (QZW_LOGIN_KEY_SIZE bytes) and a nonce (QZW_LOGIN_NONCE_SIZE).
  // After a completed wait the result is the reader's code, and a device
  // that offers type 2 without its key or its nonce is refused (-1, key and
  // nonce emptied) rather than taken down to type 1, as the login refuses
  // it. A device that answers -2500 (it no longer takes the session) is
  // marked offline in ref's list, whatever else happened. -1 at once for a
  // null output.
  int32_t DoGetEncryptInfo(int32_t* status, int32_t* encryptType, char* key, char* nonce, IPCDEVICE* device,
                           const DeviceRef& ref);
  // Turns the device's media encryption on (enabled non-zero) or off and,
  // when the device took it, keeps the switch in the record.
  int32_t DoSetMediaEncryptSwitch(int32_t* status, int32_t enabled, IPCDEVICE* device, const DeviceRef& ref);
  // The device's basic information (what it is: its MAC, model, type and
  // name) into info, which is cleared first; -1 when it was not read.
  int32_t DoGetDeviceBasicInfo(int32_t* status, QZWDeviceBasicInfo_s* info, IPCDEVICE* device,
                               const DeviceRef& ref);
  // The answer of the cloud's "getQRCodeByDeviceId" request commId (sent
  // by the caller) for the cloud-list device of cloud id deviceIdText: a
  // device whose stored QR code is no onboarding code gets the one made
  // from the cloud's code. Under the device-list lock (the answer is in the
  // cloud object's cache: no wait). -1 only when the answer could not be
  // read (*status -1 too), else 0 with *status 0, also when no such device
  // is listed or its code is good already.
  int32_t DoGetDeviceQrcode(int32_t* status, const char* deviceIdText, int32_t commId);
  // ---- end device readers ----

 protected:
  IPCDeviceListContext* deviceListContext = nullptr;
  // The pause between bind attempts: waits on the engine's clock.
  std::atomic<uint64_t> bindPauseDeadline{0};
  // ---- end device-list context ----
  // ---- data contexts of the cloud account (ipc_app_context_data_contexts.cpp) ----
 public:
  // Each set-up makes its context once (0 when it exists already) bound to
  // this context and logs its name; each clean-up frees it (0 also when
  // there is none). Start makes the friend list, the share lists (they read
  // the friend list) and, when a cache folder is set, the file cache;
  // cloud login makes the cloud-service context again; Stop frees them all
  // before the device lists they refer to.
  int32_t SetupFriendListContext();
  int32_t CleanupFriendListContext();
  int32_t SetupShareListContext();
  int32_t CleanupShareListContext();
  // On the cache folder: -1 (logged) when none is set or it cannot be opened.
  int32_t SetupFileCacheContext();
  int32_t CleanupFileCacheContext();
  int32_t SetupCloudServiceContext();
  int32_t CleanupCloudServiceContext();
  class FriendListContext* GetFriendListContext() { return friendListContext; }
  class ShareListContext* GetShareListContext() { return shareListContext; }
  class FileCacheContext* GetFileCache() { return fileCacheContext; }
  // Null before cloud login.
  class CloudServiceContext* GetCloudServiceContext() { return cloudServiceContext; }
  // QZFileCache::Clear on the file cache; -1 without one.
  int32_t ClearFileCache();
  // The log-service task owns the log-service context; its set-up attaches
  // the context here and TakeLogServiceTask detaches it (null: none).
  void AttachLogServiceContext(class IPCAppLogServiceContext* context) { logServiceContext = context; }
  class IPCAppLogServiceContext* GetLogServiceContext() { return logServiceContext; }

 protected:
  // Frees the data contexts (Stop and the destructor).
  void CleanupDataContexts();
  FriendListContext* friendListContext = nullptr;
  ShareListContext* shareListContext = nullptr;
  FileCacheContext* fileCacheContext = nullptr;
  CloudServiceContext* cloudServiceContext = nullptr;
  IPCAppLogServiceContext* logServiceContext = nullptr;
  // ---- end data contexts of the cloud account ----
  // ---- folders, identity, checks and small operations (ipc_app_context_identity.cpp) ----
 public:
  // Paths of at most 511 characters; -1 with a FATAL line (the old path
  // stays) for a longer or null text.
  int32_t SetExternalDataPath(const char* path);
  int32_t SetCachePath(const char* path);
  const char* GetExternalDataPath() const { return acExternalPath; }
  // Null while no cache folder is set.
  const char* GetCachePath() const { return acCachePath[0] != '\0' ? acCachePath : nullptr; }
  // "%s/preset/" of the data folder into size bytes; -1 when it does not fit.
  int32_t GetPresetFolder(char* buffer, size_t size);

  // Client identity, sent by the shell right after construction. Texts are
  // cut to their fields; osBuild null takes the OS version, logTerminalId
  // null the terminal id, appType null keeps the default. 0.
  int32_t SetClientInfo(const char* model, const char* osVersion, const char* osBuild, const char* appName,
                        const char* appVersion, const char* extra, const char* terminalId,
                        const char* logTerminalId, const char* appType);
  // Network type (0 none, 1 unknown, 2 Wi-Fi, 3 2G, 4 3G, 5 4G) and name
  // (null: empty). 0.
  int32_t SetNetworkType(int32_t type, const char* name);
  static const char* NetworkTypeName(int32_t type);
  // "%s %s" of the type's name and the network name, or the type's name
  // alone for types 0 and 2 or without a name (IPC_NETWORK_TEXT_BYTES at
  // most), cut to the caller's size bytes.
  int32_t GetNetworkText(char* buffer, size_t size);
  int32_t GetNetworkType() const { return networkType; }
  const char* GetOsType() const { return acOsType; }
  const char* GetClientType() const { return acClientType; }
  const char* GetModel() const { return acModel; }
  const char* GetOsVersion() const { return acOsVersion; }
  const char* GetOsBuild() const { return acOsBuild; }
  const char* GetAppName() const { return acAppName; }
  const char* GetAppVersion() const { return acAppVersion; }
  const char* GetAppType() const { return acAppType; }
  const char* GetTerminalId() const { return acTerminalId; }
  const char* GetLogTerminalId() const { return acLogTerminalId; }
  const char* GetExtraText() const { return acExtraText; }
  const char* GetLocale() const { return acLocale; }
  // Texts of the log service's client record (nothing while there is no
  // log-service task) and of the program-wide MobileInfo. 0.
  int32_t UpdateLogServiceClientInfo();
  int32_t UpdateMobileInfoIdentity();
  // The client record and the network text given to a log-service context;
  // the caller holds logTaskMutex (the context lives as long as its task).
  void PassClientInfo(class IPCAppLogServiceContext* log);
  void PassNetworkText(class IPCAppLogServiceContext* log);

  // Checks of typed texts: 0 when valid, else -1 with the engine text of an
  // empty or a malformed text in message (512 bytes; may be null).
  int32_t CheckIpAddress(const char* text, char* message);
  int32_t CheckSubnetMask(const char* text, char* message);
  int32_t CheckPort(const char* text, char* message);
  int32_t CheckPhoneNumber(const char* text, char* message);
  int32_t CheckRegisterPhone(const char* text, char* message);
  int32_t CheckTaxpayerId(const char* text, char* message);
  int32_t CheckBankAccount(const char* text, char* message);

  int32_t ResetCommConnections();
  // Bytes of the files matching the pattern.
  int64_t GetFolderSize(const char* pattern);
  // Engine text 534, cut to the caller's size bytes.
  int32_t GetServicePhoneNumber(char* buffer, size_t size);
  int32_t CloudReqSetBadge();
  int32_t SetMessageSynced(int32_t genType, int32_t updateBadge);
  int32_t GetBadgeNumber() const { return badgeNumber; }
  int32_t GetSyncedMessageBits() const { return syncedMessageBits; }
  // Sends the log to "<folder>/native_<time>.log", making the folder. 0, or
  // -1 when the folder cannot be made or the file opened.
  int32_t OpenNativeLog(const char* folder);
  int32_t SetIpAddress(const char* text);
  const char* GetIpAddress() const { return acIpAddress; }
  int32_t GetAddressParam() const { return addressParam; }
  int32_t SetAddressParam(int32_t value);
  int32_t SetUserDefinedText(const char* text);
  const char* GetUserDefinedText() const { return acUserDefinedText; }
  // True when the text is in the list already; else it is added.
  bool AddUniqueText(const char* text);
  int32_t SetTerminalLoginLogCount(int32_t count);
  int32_t GetTerminalLoginLogCount() const { return terminalLoginLogCount; }
  void* GetLogReserved() const { return nullptr; }
  static int32_t MapStorageKindA(int32_t kind);
  static int32_t MapStorageKindB(int32_t kind);
  MobileInfo* GetStreamSettings() const { return mobileInfo; }

 protected:
  char acExternalPath[IPC_CONTEXT_PATH_BYTES] = {};
  char acCachePath[IPC_CONTEXT_PATH_BYTES] = {};
  int32_t networkType = 0;
  char acNetworkName[64] = {};
  char acOsType[16] = "Windows";
  char acClientType[16] = "WIN";
  char acModel[64] = {};
  char acOsVersion[16] = {};
  char acOsBuild[256] = {};
  char acAppName[64] = {};
  char acAppType[64] = "Korvat_Orvex_Win_Manager";
  char acAppVersion[16] = {};
  char acTerminalId[64] = {};
  char acLocale[16] = {};
  char acLogTerminalId[256] = {};
  char acExtraText[256] = {};
  char acIpAddress[16] = {};
  int32_t addressParam = 0;
  char acUserDefinedText[128] = {};
  std::mutex uniqueTextMutex;
  std::vector<std::string> uniqueTexts;
  int32_t terminalLoginLogCount = 0;
  int32_t badgeNumber = 0;
  int32_t syncedMessageBits = 0;
  MobileInfo* mobileInfo = MobileInfoGetDefault();
  // ---- end folders, identity, checks and small operations ----

  // ---- app database dev.db (ipc_app_context_lifecycle.cpp) ----
 public:
  IPCSqlite* GetSqlContext() { return &sqlContext; }
  // dev.db of the data folder, opened with the preset folder set. 0, or -1
  // (logged) when it cannot be opened.
  int32_t SetupIPCSqlContext();
  int32_t CleanupIPCSqlContext();

 protected:
  // The destructor's part: frees and closes what a Start or a first use
  // made and no Stop freed (the threads have ended).
  void ReleaseOnDestroy();
  IPCSqlite sqlContext;
  // ---- end app database dev.db ----

  // ---- app config store (ipc_app_context_app_config.cpp, ipc_app_context_config.cpp) ----
 public:
  AppConfigStore* GetAppConfig() { return &appConfig; }
  // Start opens appconfig.db of the data folder after dev.db (the store's
  // one-time steps read it), takes a stored "/externalDataPath" as the
  // external folder and loads the store; Stop closes it. 0, or -1 (logged).
  int32_t SetupAppConfig();
  int32_t CleanupAppConfig();
  // The keys. Getters with a default return the value (the default when
  // the key is not stored); the others fill their outputs and return 0, or
  // -1 leaving them as they were. Setters 0 or -1. A null account means the
  // logged-in cloud user. A getter of a text fills the caller's buffer of
  // the size given; a setter refuses a text longer than its stored size
  // (ipc_app_context_types.h: IPC_APP_VERSION_NAME_BYTES,
  // IPC_INSTALLER_NAME_BYTES, IPC_MD5_TEXT_BYTES, IPC_WIFI_PASSWORD_BYTES,
  // IPC_LAST_GROUP_BYTES, IPC_PHONE_NUMBER_BYTES), so that a buffer of that
  // size reads back what was stored. The installer's file name and MD5 are
  // read whole or not at all (-1, an empty buffer).
  int32_t GetExitMode();
  int32_t SetExitMode(int32_t mode);
  int32_t GetExternalDataPathConfig(char* buffer, int32_t size);
  int32_t SetExternalDataPathConfig(const char* path);
  int32_t GetTrayOnClose(int32_t* out);
  int32_t SetTrayOnClose(int32_t value);
  int32_t GetAppVersionDownload(int32_t* code, char* name, size_t nameSize, char* fileName, size_t fileNameSize,
                                char* md5, size_t md5Size);
  int32_t SetAppVersionDownload(int32_t code, const char* name, const char* fileName, const char* md5);
  int32_t ClearAppVersionDownload();
  int32_t GetAppVersionRemind(int32_t* code, char* name, size_t nameSize, int32_t* remindDate);
  int32_t SetAppVersionRemind(int32_t code, const char* name, int32_t remindDate);
  int32_t GetAppVersionRemindFlag(int32_t* code, char* name, size_t nameSize, int32_t* remind);
  int32_t SetAppVersionRemindFlag(int32_t code, const char* name, int32_t remind);
  int32_t GetDownloadMode();
  int32_t SetDownloadMode(int32_t mode);
  int32_t GetFirstTrackTipShown();
  int32_t GetDownloadSuccessRemind(int32_t* out);
  int32_t SetDownloadSuccessRemind(int32_t value);
  int32_t GetDecodeMode();
  int32_t SetDecodeMode(int32_t mode);
  int32_t GetIsCoverRenamed();
  int32_t SetIsCoverRenamed(int32_t value);
  int32_t GetCellularRemind(int32_t* enable, int32_t* threshold);
  int32_t SetCellularRemind(int32_t enable, int32_t threshold);
  int32_t GetBiometricLogin(int32_t* out, const char* account);
  int32_t SetBiometricLogin(int32_t value, const char* account);
  int32_t GetBizToken(char* buffer, int32_t size);
  int32_t SetBizToken(const char* token);
  int32_t GetFindPwdPhoneNum(char* buffer, size_t size);
  int32_t SetFindPwdPhoneNum(const char* number);
  int32_t GetBigPictureModeAndLastGroup(int32_t* mode, char* lastGroup, size_t lastGroupSize);
  int32_t SetBigPictureModeAndLastGroup(int32_t mode, const char* lastGroup);
  int32_t GetAuthenticationCompleted(int64_t deviceId);
  int32_t SetAuthenticationCompleted(int32_t value, int64_t deviceId);
  int32_t ClearAuthenticationCompleted(int64_t deviceId);
  int32_t GetDetectDiskResultRemind(int32_t* out, int64_t deviceId);
  int32_t SetDetectDiskResultRemind(int32_t value, int64_t deviceId);
  int32_t GetFishEyeInstallStyle(int64_t deviceId);
  int32_t SetFishEyeInstallStyle(int32_t style, int64_t deviceId);
  int32_t GetAddPresetRemind(int32_t* out, int64_t deviceId);
  int32_t SetAddPresetRemind(int32_t value, int64_t deviceId);
  int64_t GetFirmwareUpgradeRemindTime(int64_t deviceId, int32_t channel);
  int32_t SetFirmwareUpgradeRemindTime(int64_t seconds, int64_t deviceId, int32_t channel);
  // 1 (remind) when the stored version differs from version, else the
  // stored value.
  int32_t GetUpgradeRemind(int32_t* out, int64_t deviceId, int32_t channel, const char* version);
  int32_t SetUpgradeRemind(const char* version, int32_t value, int64_t deviceId, int32_t channel);
  int32_t GetIsCruising(int64_t deviceId, int32_t channel);
  int32_t GetManualAlarmEndTime(int64_t* out, int64_t deviceId, int32_t channel);
  int32_t SetManualAlarmEndTime(int64_t endTime, int64_t deviceId, int32_t channel);
  int32_t GetWifiPassword(char* buffer, size_t size, const char* bssid);
  int32_t SetWifiPassword(const char* password, const char* bssid);
  int32_t GetServiceIdFlag(int32_t* out, const char* serviceId);
  int32_t SetServiceIdFlag(int32_t value, const char* serviceId);
  // "%s/vipWindow" under the window scope; -1 unless kind is IPC_VIP_PREVIEW_KIND.
  int32_t GetVipWindow(int32_t* out, int32_t kind);
  int32_t SetVipWindow(int32_t value, int32_t kind);
  // pattern (one "%s") with the escaped account, into size bytes
  // (APP_CONFIG_ACCOUNT_KEY_BYTES hold any key); -1 when it does not fit.
  int32_t FormatAccountKey(char* buffer, size_t size, const char* pattern, const char* account);
  int32_t ReservedConfigOp();
  // Window scope (0 online, 1 offline, 2 direct) and layouts.
  int32_t SetWindowScope(int32_t scope);
  // Deletes the keys of unused windows, then writes the windows in use.
  int32_t SaveWindowLayouts();
  // Kind 1: resets the entries whose device left the scope's list; kind 2
  // also those whose channel is no longer added. Takes the device-list lock
  // per entry. 0. The forwarders: playback, preview, VIP preview, extra set.
  int32_t PruneWindowEntries(WindowSet* set, int32_t kind);
  int32_t PruneWindowEntries1(int32_t kind);
  int32_t PruneWindowEntries2(int32_t kind);
  int32_t PruneWindowEntries3(int32_t kind);
  int32_t PruneWindowEntries4(int32_t kind);
  int32_t CollectWindowDevices(int64_t* deviceIds, int32_t* channels);
  int32_t CollectWindowDevices2(int64_t* deviceIds, int32_t* channels);
  // 1 once per 7 days (wall clock) for a camera whose firmware check
  // offered a version other than the running one; the time is stored.
  int32_t ShouldRemindFirmwareUpgrade(const IPCDeviceId* id, int32_t channel);

 protected:
  int32_t ConfigGetIntOr(const char* key, int32_t fallback);
  AppConfigStore appConfig;
  // ---- end app config store ----
  // ---- device-list loads, removal and list hooks (engine/tasks/ipc_app_context_device_list_*.cpp,
  //      ipc_app_context_device_removal.cpp, ipc_app_context_default_group.cpp) ----
  // The loads and removals run on the handler thread inside the list-load
  // and remove-device handler tasks and block it while they wait for the
  // executor tasks they post. A wait is entered only for a task that was
  // posted, and every wait is bounded on the monotonic clock. text is 512
  // bytes and may be null; subCode may be null.
 public:
  // Longest wait for one executor task of a load: well past the life of
  // the longest of them (the group load's 60 s), so reaching it means the
  // result was lost.
  static constexpr int32_t kListLoadTaskWaitMs = 180000;
  static constexpr int32_t kAuthorityWaitMs = 15000;
  static constexpr int32_t kUnbindWaitMs = 15000;
  static constexpr int32_t kCloudUnbindGone = -20507;  // the cloud no longer knows the binding
  // The local list of listType (1 local, 2 direct) merged with the LAN
  // table and connected, then the local group tree from dev.db. Texts 138,
  // 139, 140. 0, or the first failing step's code (a list that cannot be
  // locked, an update that could not be posted or gave no result in time,
  // a group tree that could not be read or written).
  int32_t LoadLocalDeviceList(int32_t* subCode, char* text, int32_t listType, int32_t force);
  // Connects the local list after the VMS list changed and rebuilds the
  // default group; statistics "Kernel.DeviceList". 0, or the update's
  // post or wait failure.
  int32_t LoadVMSDeviceList(int32_t* subCode, char* text);
  // The account's device list from the cloud (with the group load first
  // when reloadGroups is set; groupId null: "-1"), the other-region update,
  // the connects, the authority data and the share marks (also for the
  // devices that fit when the account is above the list's cap); statistics
  // "Kernel.DeviceList". 0; the group load's code (texts 143, 144, 145);
  // else the list fetch's code (texts 138, 139, 140; text untouched on 0).
  int32_t LoadCloudDeviceList(int32_t* subCode, char* text, int32_t reloadGroups, const char* groupId);
  // Unbinds the device from the account and drops it from the cloud list
  // and tree (kCloudUnbindGone counts as unbound). 0, IPC_ERR_NO_DEVICE,
  // IPC_ERR (nothing queued), the wait's result, or dev.db's save result.
  int32_t RemoveCloudDevice(int32_t* subCode, const DeviceRef* ref);
  // Drops the device from the local list of ref (its dev.db row goes when
  // no stored list holds it any more) and from the local tree.
  // 0, IPC_ERR_NO_DEVICE, or dev.db's save result.
  int32_t RemoveLocalDevice(const DeviceRef* ref);
  // Hooks the add, remove and share tasks call after a change: nothing to
  // do in this system (0 and 1).
  int32_t DeviceListChangedHook(const void* changed);
  int32_t ShareListChangedHook(const void* changed);
  // A received push: kind 2 (shares) with sub-kinds 0, 2, 3, 4, 5 runs a
  // kind-3 broadcast at once when the share context exists (2 and 5 mark
  // its shares changed first). 0.
  int32_t OnRecvPush(const IPCPushMessage* push);
  // The handler thread's schedule task: closes the sessions of devices no
  // list holds (IPCDeviceListContext::DisconnectAll). Owned by the caller;
  // null when it cannot be made.
  IPCThreadTask* NewDeviceCleanupTask();
  // Under the group-tree lock alone: one node per channel of the device in
  // the cloud tree's ungrouped group "-1" unless it has a node there
  // already; one node for one channel unless any top-level group of the
  // cloud tree holds that channel. Nothing without a "-1" group. 0.
  int32_t AddDeviceChannelsToDefaultGroup(const IPCDEVICE* device);
  int32_t AddDeviceToDefaultGroup(const IPCDEVICE* device, int32_t channel);

  // The request functions of the list loads and removals
  // (engine/tasks/ipc_app_context_device_list_requests.cpp). A load of a
  // list whose load is still waiting to run is refused (IPC_ERR_PENDING);
  // the posted load's request id is that list's load-state word until its
  // task runs or is cancelled. groupId up to 64 characters (null: none).
  int32_t AppReqLoadDevList(uint32_t* outId, int32_t listType, int32_t reloadGroups, const char* groupId,
                            int32_t force);
  // Cancels the pending load of a list: 0 when none is pending, else the
  // cancel's result (the word is cleared).
  int32_t CancelLoadDeviceList(int32_t listType);
  int32_t VMSReqLoadVMSDeviceList(uint32_t* outId, const char* unused, int32_t value);
  int32_t DevReqRemoveDevice(uint32_t* outId, const DeviceRef* ref);
  // count from 1 to IPC_DEVICE_BATCH_MAX; the refs are copied.
  int32_t DevReqRemoveDevices(uint32_t* outId, int32_t count, const DeviceRef* refs);

  // ---- end device-list loads, removal and list hooks ----

  // ---- cloud login road (engine/tasks/ipc_app_context_cloud_*.cpp) ----
  // They run on the handler thread inside the cloud-account handler tasks
  // and block it while they talk to the cloud; every wait is bounded on the
  // monotonic clock. The password is handed to the request objects for the
  // session only: CloudLogoutInternal wipes it, and the working copies are
  // wiped before each function returns.
 public:
  // The whole login: sign-in, session spread, service tables, log service,
  // the DM object rebuilt on a host, and with fullLogin the tree from
  // dev.db and the account's groups. Messages under requestId on
  // internal-appout (internalQueue set) or appout: with fullLogin a
  // progress message (code 100), then the final one. 0 when the final
  // message was queued, -1 when a put was refused.
  int32_t CloudLogin(uint32_t requestId, const char* account, const char* password, int32_t unusedA,
                     int32_t unusedB, int32_t fullLogin, int32_t internalQueue);
  // The sign-in on the VMS cloud object and the spread of its session to
  // the default and regional objects. text 512 bytes; commIdOut may be null.
  int32_t HandleLogin(const char* account, const char* password, int32_t unusedA, int32_t unusedB,
                      int32_t* subCode, char* text, int32_t* commIdOut);
  int32_t PostLoginResult(uint32_t requestId, const char* account, const char* password);
  // -21 (text 554) for the account already signed in; a failed check of
  // the new account leaves the current session as it is.
  int32_t SwitchLoginAccount(const char* account, const char* password, int32_t* subCode, char* text);
  // Signs in on a temporary object: the context's session is not touched.
  // tokenOut (IPC_CLOUD_TOKEN_BYTES) may be null.
  int32_t VerifyCloudPassword(int32_t* subCode, const char* account, const char* password, char* tokenOut);
  // subCode must not be null; text (texts 22, 23, 24) may be null.
  int32_t CloudLogoutInternal(int32_t* subCode, char* text, int32_t unused, int32_t windowFlag);
  int32_t ApplyCloudToken(const char* token, const char* csrfToken, int32_t videoForward);
  int32_t PeekRefreshUserToken(const void* taskRecord);
  // Zeroes the four tables and writes the STUN and relay entries of each
  // region; the device-management endpoint is kept (see
  // RestoreDeviceManagerEndpoint).
  int32_t FillServiceUrlTables();
  // The device-management endpoint of the default table, so the DM object
  // is never rebuilt without a host: the stored ServiceURL row of dev.db,
  // else the configured address (SetDmCloudUrl). 0, or -1 when neither
  // gives one (the DM object keeps its host then).
  int32_t RestoreDeviceManagerEndpoint();
  // Hosts of the tables (settings): the STUN host of a region and the relay
  // host all regions share. -1 (no change) for a null or long text.
  int32_t SetStunHost(int32_t region, const char* host);
  int32_t SetRelayHost(const char* host);
  // The cloud-service object, made without an address, on the account
  // cloud's host (kept when it has one already). 0 or -1.
  int32_t PointCloudServiceAtAccountCloud();
  // The account and password of the signed-in session, kept in memory for
  // its one re-login after an expiry and wiped at sign-out.
  int32_t KeepSessionCredentials(const char* account, const char* password);
  int32_t WipeSessionCredentials();
  // Signs the session's account in again (HandleLogin): 0, or the sign-in's
  // result; -1 without a session to renew.
  int32_t ReloginCloudSession(int32_t* subCode);
  // -10 with the cloud's codes of a login it no longer accepts.
  static bool IsCloudSessionExpired(int32_t code, int32_t subCode);
  // Each sign-in starts a new session generation; an expiry notes the
  // generation it was seen in. True when a sign-in came after the last
  // noted expiry: the expiry's broadcast then speaks of a session that has
  // already been replaced.
  void BeginSessionGeneration() { sessionGeneration.fetch_add(1, std::memory_order_acq_rel); }
  void NoteSessionExpiry() { expiredGeneration.store(sessionGeneration.load(std::memory_order_acquire)); }
  bool IsSessionRenewedSinceExpiry() const {
    return sessionGeneration.load(std::memory_order_acquire) != expiredGeneration.load(std::memory_order_acquire);
  }

  // (The login, the app configuration and the group load are not virtual:
  // they post tasks, and the context's table of virtual operations is this
  // library's, which builds without the tasks.)
  // The request functions of the account road: each posts its handler task
  // (account 64, password 63 characters). The login's messages follow
  // CloudLogin (progressFlag is its fullLogin, synchronous its queue); the
  // others post one result (the switch on appout).
  int32_t CloudReqLogin(uint32_t* outId, const char* account, const char* password, int32_t optionA,
                        int32_t progressFlag, int32_t synchronous, int32_t optionB);
  int32_t CloudReqLogout(uint32_t* outId);
  int32_t CloudReqSwitchLoginAccount(uint32_t* outId, const char* account, const char* password);
  int32_t CloudReqVerifyPwd(uint32_t* outId, const char* account, const char* password);

  // ---- biz token, app configuration and device groups ----
  int32_t ReservedOperation() { return IPC_ERR; }
  // Posts the app-configuration fetch; *outValue (may be null) the task's
  // comm request id at creation.
  int32_t GetAppConfig(int32_t unused, int32_t* outValue);
  // Posts the group fetch of groupId ("-1" when null) and with wait set
  // waits for it (bounded by IPC_GROUP_LOAD_WAIT_MS, and only when it was
  // posted), setting text (512 bytes, texts 143, 144, 145). The fetch's
  // result when waiting, else 0.
  int32_t LoadDeviceGroups(int32_t* subCode, char* text, int32_t statEventId, uint32_t* outRequestId,
                           const char* groupId, int32_t wait);
  // The device-group tasks (results on internal-appout; the alarm pages on
  // appout unless internalQueue).
  int32_t CloudReqUpdateGroupInfo(uint32_t* outId, const char* groupId, int32_t statEventId);
  int32_t CloudReqGetDeviceListInGroup(uint32_t* outId, const char* groupId);
  int32_t CloudReqGetDeviceAlarmConfigByPage(uint32_t* outId, const char* groupId, int32_t modeId,
                                             int32_t internalQueue);
  // At most IPC_AUTHORITY_ID_LIMIT ids of 64 characters, 32 per request.
  int32_t CloudReqUpdateAuthorityData(uint32_t* outId, const char* const* deviceIds, int32_t count);
  // Broadcast 9 when the cloud tree's groups hold no device. 0.
  int32_t CheckGroupDevicesAndBroadcast(int32_t unused);

  // ---- cloud device list (engine/tasks/ipc_app_context_cloud_device_requests.cpp) ----
  // Each posts its executor task with the result on internal-appout (other
  // code waits for it) and returns the post's result. The list load pages
  // through the account and merges it into list type 0 (an account above
  // the list's cap loads to the cap and ends with IPC_ERR_DEVICE_LIMIT);
  // statEventId > 0 adds its phase "GetDeviceList" to that event.
  int32_t CloudReqGetDeviceListFromCloud(uint32_t* outId, int32_t statEventId);
  // One device refreshed from the cloud of its region; the device is named
  // by its id (read with its region under the device-list lock, which the
  // caller must not hold), the cloud id (64 characters) is copied.
  // IPC_ERR_NO_DEVICE for a null device, IPC_ERR_ARGUMENT for a null id.
  int32_t CloudReqGetDeviceInfoByServerUrl(uint32_t* outId, const char* cloudDeviceId, IPCDEVICE* device);
  int32_t CloudReqGetAuthorityData(uint32_t* outId);
  // statEventId > 0 adds its phase "CheckCloudStorage" to that event.
  int32_t CloudReqCheckStorageSupport(uint32_t* outId, int32_t statEventId);
  int32_t CloudReqGetDeviceOfflineTime(uint32_t* outId);
  int32_t CloudReqGetQrcodeForAllDevice(uint32_t* outId);
  // The device list batch tasks of a list type (0..4, else
  // IPC_ERR_ARGUMENT): every present device that is online there (or was
  // added in add mode 1) connected; the devices bound in another region
  // refreshed from theirs and the list saved. statEventId > 0 adds the
  // phase "ConnectDevice" to that event.
  int32_t DevReqUpdateDeviceList(uint32_t* outId, int32_t listType, int32_t statEventId);
  int32_t DevReqUpdateDeviceListForNotSameRegion(uint32_t* outId, int32_t listType);

  // ---- log-service task ----
  // Made at a foreground login when the log server address is set (-1
  // without one; 0 when it runs already): the executor thread owns it and
  // its log-service context, which is attached here while it runs. The
  // take detaches the context first and then cancels the task; the
  // executor frees both at its next pass. The take: the cancel's result, -1
  // when there is none.
  int32_t SetupIPCAppLogServiceTask(int32_t loggedIn = 0);
  int32_t TakeLogServiceTask();
  // The task's end: the context is no longer reachable through the app
  // context (called by the task's destructor).
  void ForgetLogServiceTask(const IPCThreadTask* task);

  // ---- keep-alive task ----
  // Made once and added to the executor thread, which never deletes it;
  // the cleanup cancels it, waits until the executor has dropped it and
  // frees it (left allocated only when the executor still holds it).
  int32_t SetupKeepDevAliveTask();
  int32_t CleanupKeepDevAliveTask();
  IPCThreadTask* GetKeepDevAliveTask() { return keepAliveTask; }
  // The video-port request of a device the keep-alive walk sends; the
  // device request of that name is not part of this engine yet: IPC_ERR
  // (ipc_app_context_keep_alive.cpp).
  virtual int32_t DevReqGetVideoPort(uint32_t* outId, const IPCDeviceId* id, const void* ports, int32_t count);

 protected:
  IPCThreadTask* keepAliveTask = nullptr;
  std::mutex logTaskMutex;
  IPCThreadTask* logServiceTask = nullptr;
  std::mutex loginHostMutex;
  char acStunHosts[IPC_REGION_COUNT][IPC_SERVICE_HOST_BYTES] = {};
  char acRelayHost[IPC_SERVICE_HOST_BYTES] = {};
  std::atomic<uint32_t> sessionGeneration{0};
  std::atomic<uint32_t> expiredGeneration{0};
  std::mutex sessionMutex;
  char acSessionAccount[IPC_CLOUD_ACCOUNT_BYTES] = {};
  char acSessionPassword[IPC_CLOUD_ACCOUNT_BYTES] = {};
  // ---- end cloud login road ----
};
