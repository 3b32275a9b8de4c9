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
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/comm/qzwcomm_executor.h"
#include "engine/context/app_config_store.h"  // app config store
#include "engine/context/ipc_app_context_types.h"
#include "engine/context/ipc_device_id.h"
#include "engine/context/ipc_error_message_stash.h"
#include "engine/context/ipc_event_flinger.h"
#include "engine/context/ipc_order_shop_settings.h"  // order shop settings
#include "engine/context/ipc_out_queues.h"
#include "engine/context/ipc_result.h"
#include "engine/context/ipc_service_url_table.h"
#include "engine/context/ipc_worker_threads.h"
#include "engine/context/qz_message.h"
#include "engine/device/ipc_device_route.h"
#include "engine/device/ipc_sqlite.h"
#include "engine/requests/app_update/local_server_records.h"  // local-server utility requests
#include "engine/requests/app_update/cloud_version_records.h"  // update road
#include "engine/requests/cloud_account/cloud_account_records.h"  // platform keys
#include "engine/requests/audio_image/qzwcommhlipc_audio_records.h"  // audio family
#include "engine/device/ipc_device_records.h"  // PTZ readers
#include "engine/requests/ptz_gallery/qzwcommhlipc_ptz_records.h"  // PTZ readers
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
struct QZWDEVICEGROUPDEVICEINFO_s;
// The shop's records (cloud_order_records.h).
struct QZWCloudServiceDelivery_s;
struct IPCAppCloudServiceReceiptProvince;
struct QZWCloudServiceInvoice_s;
struct QZWCloudServiceOrderInfo_s;
struct QZWAudioFormat_s;  // text-to-speech settings
struct IPCAppUploadUserDefPicInfo;  // the face picture upload (engine/tasks/cloud_services)
struct ImageSwitchInfo;  // the image family's records (qzwcommhlipc_image_records.h)
struct VideoOSDInfo;
struct VideoForceIframeInfo;
struct ImageOptionInfo;
struct FlickerSettingInfo;
struct CoverRegionInfo;
struct IPCVideoStreamInfo;
struct MulticastInfo;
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
  // Ends the thread that ticks the request engines; 0 when it was not running.
  int32_t StopCommExecutor();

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
  // Rung by every message on the internal comm-out queue, so a handler
  // task that waits for its comm result wakes when it comes.
  NotifyEvent* GetCommResultBell() { return &commResultBell; }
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
  // Signs the default cloud object out (when signed in) and loads the local
  // device list; its result carries the text of the step that ended it.
  int32_t AppReqLocalMode(uint32_t* outId);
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
  // The session of the default cloud object is over (the cloud's expiry, as
  // the forced-logout broadcast says): its token goes and it reads as not
  // logged in (IsCloudLoggedIn 0) until the next sign-in.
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

  // ---- update road: validation, version checks, installer download (engine/tasks/ipc_app_context_update_requests.cpp)
  // ---- The software validation and the newest-installer check go to the device-API request object, the app-version
  // checks to the default cloud object (the OS type in capitals as the platform); the download fetches an installer
  // into a folder. Each posts one executor task whose result arrives on appout (the download's progress, done and
  // failed messages too). Without the request object a request makes nothing and returns IPC_ERR. Texts are copied (ids
  // 63, version 23, package name 127 characters).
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
  // Rung by every message on the internal comm-out queue (GetCommResultBell).
  NotifyEvent commResultBell{};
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
  // information. A record without a device id yet (made from the QR code
  // alone) takes the MAC the cloud lists for the bound device as its id
  // before the list add; without one it is not listed (-31). With retry a bind the cloud refuses (-10) is tried again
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
  // The check before a player:
  // The device's media-encryption switch read into its record (a handler
  // task, texts 537/538/540), its result on internal-appout when sync is
  // set; the statistics phase "GetEncryptSwitch" of the caller's event for
  // a cloud-list device. IPC_ERR_NO_DEVICE when the id is in no list.
  int32_t DevReqGetMediaEncryptSwitch(uint32_t* outId, const IPCDeviceId* id, int32_t sync,
                                      int32_t statisticsEventId);
  // Before live view or playback: reads the switch and, when it is on,
  // checks user and password (64 characters each, cut) against the device
  // (DevReqCheckUserInfo with reportFlag as its mark-offline flag). One
  // executor task, its result on internal-appout: 0 when no check was
  // needed or the check passed, else the failed step's result.
  // IPC_ERR_NO_DEVICE when the id is in no list.
  int32_t DevReqAuthenticateForPlayer(uint32_t* outId, const IPCDeviceId* id, const char* user,
                                      const char* password, int32_t reportFlag, int32_t statisticsEventId);
  // The check of one value a user entered against the device schema's rule
  // of the field (group null: a module-level field), on the caller's
  // thread, without a request: SanityCheck for a text (logs field, group
  // and comm, never the value), NewIPCComm for an integer. 0 valid, else
  // the rule's code with its text in messageOut (512 bytes, may be null);
  // -1 when the temporary request object cannot be made.
  int32_t SanityCheck(const char* value, const char* field, const char* group, const char* comm, char* messageOut);
  int32_t NewIPCComm(int32_t value, const char* field, const char* group, const char* comm, char* messageOut);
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
  // IPC_LIST_DEVICE_LIMIT), one task; batchReport 1 reports the batch
  // (all, some, none), 0 the first device error.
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

  // ---- smart detections and detection regions (engine/tasks/ipc_app_context_detect*.cpp) ----
  // Request functions (ipc_app_context_detect_requests.cpp): each posts one
  // detection task for the device and channel of ref to the handler thread;
  // its result comes on appout. IPC_ERR_ARGUMENT (nothing posted) for a kind
  // the task does not serve or a count above the task's room.
  // The kind's whole state into the device model.
  int32_t DevReqGetDetectionInfos(uint32_t* outId, const DeviceRef& ref, int32_t kind);
  int32_t DevReqSetDetectionSwitch(uint32_t* outId, int32_t kind, int32_t enabled, const DeviceRef& ref);
  // The digital sensitivity of a kind (motion, tamper, people, cry); the
  // switch and the motion/tamper sensitivity are left as they are.
  int32_t DevReqSetDetectionSensitivity(uint32_t* outId, int32_t kind, int32_t digitalSensitivity,
                                        const DeviceRef& ref);
  // count 0 to 4 areas of kinds 2, 3 and 5 to 13.
  int32_t DevReqSetSmartDetectRegionInfos(uint32_t* outId, const DeviceRef& ref, int32_t kind, int32_t count,
                                          const struct IPCRegionEntry* regions);
  // A kind's alarm reactions and its channel's siren and light into the
  // kind's event alarm record (kinds 0 to 4 keep one).
  int32_t DevReqGetDetectionAlarmInfos(uint32_t* outId, const DeviceRef& ref, int32_t kind);
  // count 0 to 4 lines of line crossing.
  int32_t DevReqSetLineCrossingDetectRegionInfos(uint32_t* outId, const struct IPCLineRegion* lines, int32_t count,
                                                 const DeviceRef& ref);
  // count 0 to 64 motion rectangles.
  int32_t DevReqSetMotionDetRegionInfos(uint32_t* outId, const struct IPCMotionRegion* regions, int32_t count,
                                        const DeviceRef& ref);
  // Readers of detection replies into the device model
  // (ipc_app_context_detect_readers.cpp), each under the device-list lock;
  // channel is the 1-based channel (-1 the device). status (may be null)
  // gets the parser's code; 0, or -1 with a log line when it failed (what
  // was read before stays).
  // Kinds 2 to 19: the switch (and cry's digital sensitivity) into the
  // kind's record; other kinds read nothing and give the status word's
  // verdict.
  int32_t PeekSmartDetections(int32_t* status, IPCDEVICE* device, int32_t kind, int32_t commId, int32_t channel);
  // The five motion switch values.
  int32_t PeekMotionDet(int32_t* status, IPCDEVICE* device, int32_t commId, int32_t channel);
  // The motion rectangles, their count cut to the record's 64.
  int32_t PeekMotionDetRegionInfos(int32_t* status, IPCDEVICE* device, int32_t commId, int32_t channel);
  // Tamper's switch and sensitivities; -6 for a null device.
  int32_t PeekTamperDet(int32_t* status, IPCDEVICE* device, int32_t commId, int32_t channel);
  // The reply of DevReqGetDetectionAlarmInfos: the eight words of the
  // kind's event alarm record (kinds 0 to 4; other kinds store nothing).
  int32_t PeekDetectionAlarmInfo(int32_t* status, IPCDEVICE* device, int32_t kind, int32_t commId, int32_t channel);
  // The push codes the device lists, into the device's push capability
  // (cleared by the reader first) and into record (may be null); -1 for a
  // null device.
  int32_t PeekSmartMsgPushCapability(struct SmartMsgPushCapabilityInfo* record, int32_t* status, IPCDEVICE* device,
                                     int32_t commId, int32_t channel);
  // The three linkage masks (those the device supports for the channel),
  // stored and copied into record (may be null).
  int32_t PeekLinkageCapability(struct LinkageCapabilityInfo* record, int32_t* status, IPCDEVICE* device,
                                int32_t channel, int32_t commId);
  // People filters, target tracking and sensor linkages
  // (ipc_app_context_detect_track_requests.cpp, _track_readers.cpp).
  // target: 1 motion, 2 line crossing, 4 intrusion, 8 region entrance, 16
  // region exiting, 32 target tracking; the task refuses other targets.
  int32_t DevReqSetAIPeopleEnhanceOn(uint32_t* outId, int32_t target, int32_t enabled, const DeviceRef& ref);
  // The tracking switch and its two filters into the device's words; -6
  // for a null device.
  int32_t PeekTargetTrackStatus(int32_t* status, IPCDEVICE* device, int32_t commId, int32_t channel);
  // The linkage tables the device supports (close-up, then stitching),
  // each replacing the device's list of that kind; the mapped code of the
  // last kind read (0 when it supports neither); -6 for a null device.
  int32_t PeekMultiSensorLinkage(int32_t* status, IPCDEVICE* device, int32_t commId);
  // ---- end smart detections and detection regions ----

  // ---- alarms, notify lists, arming schedules, message push and plans (engine/tasks/ipc_app_context_alarm*.cpp) ----
  // Push plans of a device's channels, on the handler thread (result on
  // appout): per entry its enabled flag, its six plan items
  // (IPC_PLAN_PERIODS QZWPlan_s, "struct QZWPlan_s" of ipc_device_records.h),
  // its item count (0..6) and its channel index (-1: the device itself).
  // IPC_ERR_NO_DEVICE when the id names no listed device; IPC_ERR_ARGUMENT
  // (no task) for a null list, a count outside 1..256 or an item count
  // outside 0..6.
  int32_t DevReqSetMessagePushPlans(uint32_t* outId, const IPCDeviceId* id, const int32_t* enabled,
                                    const struct QZWPlan_s* plans, const int32_t* itemCounts,
                                    const int32_t* indexes, int32_t count);
  int32_t DevReqSetMessagePushPlan(uint32_t* outId, const IPCDeviceId* id, int32_t enabled,
                                   const struct QZWPlan_s* plan, int32_t itemCount, int32_t index);
  // The channel alarm of the device the id names, on the handler thread
  // (result on appout); IPC_ERR_NO_DEVICE (no task) when it names none.
  // The alarm switch; the alarm sound (modeFlag 0) or mode bits (else); the
  // separate sound and light switches of the channel's linkages; the same
  // with the flags that say which are written (arguments 1, 2, 3, 4 go to
  // the sound flag, the sound, the light flag, the light); the manual alarm
  // (action 0 starts it, the result carries its countdown); the alarm plan
  // (count 0..6, else IPC_ERR_ARGUMENT).
  int32_t DevReqSetDeviceAlarmEnabled(uint32_t* outId, const IPCDeviceId* id, int32_t enabled);
  int32_t DevReqSetDeviceAlarmModeOrSoundType(uint32_t* outId, const IPCDeviceId* id, int32_t modeFlag,
                                              int32_t value);
  int32_t DevReqSetMsgAlarmSeparateMode(uint32_t* outId, const IPCDeviceId* id, int32_t sound, int32_t light);
  int32_t DevReqSetMsgAlarm(uint32_t* outId, const IPCDeviceId* id, int32_t setSound, int32_t sound,
                            int32_t setLight, int32_t light);
  int32_t DevReqDoManualAlarm(uint32_t* outId, const IPCDeviceId* id, int32_t action);
  int32_t DevReqSetDeviceAlarmPlan(uint32_t* outId, const IPCDeviceId* id, int32_t enabled,
                                   const struct QZWPlan_s* plans, int32_t count);
  // Message push switches and plans of a device's channels (executor
  // thread, result on internal-appout). The plan get walks every channel of
  // the device, eight a request, and reports the first batch that failed.
  // The defence set writes the push (list A) and alarm (list B) switches of
  // count channels (1..257), eight a request; a list not given leaves its
  // switches alone on the device and in the model. Lens-mask switches
  // (list C) are refused (IPC_ERR_ARGUMENT): this build does not send them.
  // The weekly arming schedule of detection kind detectionType
  // (scheduleKind 0) or of the channel alarm (scheduleKind non-zero), from
  // count segments (struct ScheduleSecondsSegment of
  // ipc_detect_settings_tasks.h) converted before the task is posted: a
  // segment the week cannot hold (weekday outside 0..6, a 25th window of a
  // day) refuses the call (IPC_ERR_ARGUMENT, no task).
  int32_t DevReqSetAlarmingScheduleBeans(uint32_t* outId, const IPCDeviceId* id, int32_t scheduleKind,
                                         int32_t detectionType, int32_t count,
                                         const struct ScheduleSecondsSegment* segments);
  // A detection kind's siren and light switches where the linkage has the
  // kind, and its push switch (handler thread, result on appout).
  int32_t DevReqSetSmartEventAlarmMode(uint32_t* outId, const IPCDeviceId* id, int32_t kind, int32_t sound,
                                       int32_t light);
  int32_t DevReqSetMsgPushEventTypeSwitch(uint32_t* outId, const IPCDeviceId* id, int32_t enabled, int32_t kind);
  int32_t DevReqGetMsgPushPlan(uint32_t* outId, IPCDEVICE* device);
  // The push, alarm and lens-mask values of the listed channels (-1 the
  // device itself; count 1 to 257): a null list leaves its part unsent, all
  // three null refuse the call. A given device record skips the look-up
  // (executor thread, result on internal-appout).
  int32_t DevReqSetDefenceConfig(uint32_t* outId, const IPCDeviceId* id, const int32_t* pushValues,
                                 const int32_t* alarmValues, const int32_t* lensMaskValues, const int32_t* indexes,
                                 int32_t count, IPCDEVICE* device);
  // Readers of replies into the device model, each under the device-list
  // lock. Push switches: index -1 is the device's own, any other a position
  // in its channel list (one past the end is skipped). Push plans: the
  // plans of the listed indexes. Alarm status: the channel alarm record.
  // The parser's result (status gets it too, may be null).
  int32_t PeekChannelMsgPush(int32_t* status, IPCDEVICE* device, const int32_t* indexes, int32_t count,
                             int32_t commId);
  int32_t PeekChannelMsgPushPlan(int32_t* status, IPCDEVICE* device, const int32_t* indexes, int32_t count,
                                 int32_t commId);
  int32_t PeekDeviceAlarmStatus(int32_t* status, IPCDEVICE* device, int32_t commId, int32_t channel);
  // Event enables, push overview, WeChat binding, alarm sounds and the video message switch.
  // The WeChat binding reply of the message-alarm comm into the device's
  // bind state: isAuth always; below 1 the push switch is cleared, else the
  // user, follower and push words are stored. The parser's result.
  int32_t PeekWeChatBindStatus(int32_t* status, IPCDEVICE* device, int32_t commId);
  // Executor thread, result on appout; IPC_ERR_NO_DEVICE (no task) when the
  // id names no listed device. The alarm plan or arming schedules of the
  // channel (-1: the device), then every kind's notify list and sound.
  int32_t DevReqGetMsgAlarmPlanAndEventEnables(uint32_t* outId, const IPCDeviceId* id, int32_t channel);
  // The push plan and the notify lists of the kinds the device pushes,
  // then its WeChat binding (the id's channel).
  int32_t DevReqGetMsgPushInfos(uint32_t* outId, const IPCDeviceId* id);
  // Message push switches of the device (-1) and its channels, eight a
  // request (executor thread). The get walks every channel of the device
  // (result on internal-appout); the sets write count entries (1..257,
  // else IPC_ERR_ARGUMENT), result on appout with sync 0, else on
  // internal-appout. device: the record (no look-up), or null.
  int32_t DevReqGetMessagePush(uint32_t* outId, IPCDEVICE* device);
  int32_t DevReqSetMessagePush(uint32_t* outId, const IPCDeviceId* id, int32_t enabled, int32_t index,
                               int32_t sync);
  int32_t DevReqSetMessagePushList(uint32_t* outId, const IPCDeviceId* id, const int32_t* enabled,
                                   const int32_t* indexes, int32_t count, int32_t sync, IPCDEVICE* device);
  // Handler thread, result on appout. The siren and light switches of
  // event alarm record index (0..4) where the channel has those alarms; a
  // kind's alarm sound (typeFlag set) or play count (else); the video
  // message switch; the alarm sounds the device offers.
  int32_t DevReqSetDeviceEventAlarmEnabled(uint32_t* outId, const IPCDeviceId* id, int32_t sound, int32_t light,
                                           int32_t index);
  int32_t DevReqSetSmartEventAlarmAudioTypeOrPlayTimes(uint32_t* outId, const IPCDeviceId* id, int32_t kind,
                                                       int32_t typeFlag, int32_t soundType, int32_t playTimes);
  int32_t DevReqSetVideoMsgSwitch(uint32_t* outId, const IPCDeviceId* id, int32_t enabled);
  int32_t DevReqGetAlarmAudioTypeCapability(uint32_t* outId, const IPCDeviceId* id);
  // ---- end alarms, notify lists, arming schedules, message push and plans ----

  // ---- PTZ and motor moves, presets, tours and PTZ plans (engine/tasks/ipc_app_context_ptz*.cpp) ----
  // Readers of PTZ replies into the device model, each under the
  // device-list lock it takes itself (callers do not hold it). route is the
  // one the request went with (it names the reply's sections). 0, or -1
  // when the reply could not be read (nothing changed) or the channel has
  // no record.
  // The channel's preset (tour) list emptied, then filled from the reply;
  // the number of entries into *countOut (may be null).
  int32_t PeekPresets(int32_t* countOut, IPCDEVICE* device, int32_t channel, int32_t commId, DeviceRoute route);
  int32_t PeekTours(int32_t* countOut, IPCDEVICE* device, int32_t channel, int32_t commId, DeviceRoute route);
  // The tours of tourIds (count, at most QZW_TOUR_MAX) into the channel's
  // tour list, each replacing the one of its id or inserted in id order;
  // details (count records, may be null) gets a copy of each tour with its
  // spots. -1 when the channel has no tours listed yet.
  int32_t PeekSpecificTour(const int32_t* tourIds, int32_t count, IPCDEVICE* device, int32_t channel, int32_t commId,
                           DeviceRoute route, TourDetailInfo* details);
  // The device's PTZ plan list emptied, then every window of the seven
  // weekday sections of the reply, each with its day's bit.
  int32_t PeekPtzPlan(IPCDEVICE* device, int32_t channel, int32_t commId, DeviceRoute route);
  // The park settings into the device's park block.
  int32_t PeekParkConfig(IPCDEVICE* device, int32_t channel, int32_t commId, DeviceRoute route);
  // A recorder channel's PTZ capability (status: the request's result), kept
  // on the channel when it has a PTZ of its own; 0, or -1.
  int32_t PeekNVRPTZCapability(int32_t status, IPCDEVICE* device, int32_t commId, int32_t channel);
  // The preset picture of (device, channel, preset): its path into out
  // (IPC_PRESET_PICTURE_PATH_SIZE bytes), or the file removed. -1 when the
  // path does not fit (or, for the removal, the file is not there).
  int32_t GetPresetPicturePath(char* out, size_t size, int64_t deviceId, int32_t channel, int32_t presetId);
  int32_t DeletePresetPicture(int64_t deviceId, int32_t channel, int32_t presetId);
  // Whether a caller's temporary picture may be moved or removed: its real
  // path lies inside the engine's cache folder (none while no cache folder
  // is set).
  bool IsOwnTemporaryPicture(const char* path);
  // The preset order of (device, channel) written to dev.db.
  int32_t SaveDevicePresetOrder(const int64_t* deviceId, int32_t channel, const QZArrayList<IPCPRESET_s>* list);
  // Request functions of the family: each makes its task for the device of
  // id (device id and list type) and channel index, posts it (handler
  // thread, or the executor for the load and remove tasks) and gives its
  // request id. IPC_ERR_NO_DEVICE when id names no listed device (no task),
  // IPC_ERR_ARGUMENT for a null id or an argument out of its bounds: a name
  // over 32 characters, a picture path over 255, display data over 256
  // bytes, more than 300 preset or 8 tour numbers. Lists are copied into the
  // task: the caller's memory is not used after the call. Moves, stop, zoom
  // and calibration go without a re-login.
  int32_t DevReqGetPreset(uint32_t* outId, const IPCDeviceId* id, int32_t channel, int32_t local);
  int32_t DevReqAddPreset(uint32_t* outId, const IPCDeviceId* id, int32_t channel, const char* name,
                          const char* picture, int32_t displayMode, const uint8_t* data, int32_t dataSize,
                          int32_t local);
  int32_t DevReqModifyPreset(uint32_t* outId, const IPCDeviceId* id, int32_t channel, int32_t presetId,
                             const char* name, int32_t savePosition, int32_t local);
  int32_t DevReqGotoPreset(uint32_t* outId, const IPCDeviceId* id, int32_t channel, int32_t presetId);
  int32_t DevReqClearPreset(uint32_t* outId, const IPCDeviceId* id, int32_t channel);
  int32_t DevReqRemovePreset(uint32_t* outId, const IPCDeviceId* id, int32_t channel, const int32_t* presetIds,
                             int32_t count, int32_t local);
  int32_t DevReqGetTour(uint32_t* outId, const IPCDeviceId* id, int32_t channel);
  int32_t DevReqGetTourInfo(uint32_t* outId, const IPCDeviceId* id);
  int32_t DevReqGetScanTour(uint32_t* outId, const IPCDeviceId* id);
  int32_t DevReqGetSpecificTour(uint32_t* outId, const IPCDeviceId* id, int32_t channel, const int32_t* tourNumbers,
                                int32_t count);
  int32_t DevReqAddTour(uint32_t* outId, const IPCDeviceId* id, int32_t channel, int32_t tourNumber,
                        const char* name);
  int32_t DevReqModifyTour(uint32_t* outId, const IPCDeviceId* id, int32_t channel, const TourDetailInfo* tour);
  int32_t DevReqClearTour(uint32_t* outId, const IPCDeviceId* id, int32_t channel);
  int32_t DevReqRemoveTour(uint32_t* outId, const IPCDeviceId* id, int32_t channel, const int32_t* tourNumbers,
                           int32_t count);
  int32_t DevReqDoTourOperation(uint32_t* outId, const IPCDeviceId* id, int32_t channel, int32_t tourId,
                                int32_t action);
  int32_t DevReqSetTourInfo(uint32_t* outId, const IPCDeviceId* id, int32_t enabled, int32_t tourType);
  int32_t DevReqSetScanTour(uint32_t* outId, const IPCDeviceId* id, const ScanTourInfo* scan);
  int32_t DevReqLoadTourInfos(uint32_t* outId, const IPCDeviceId* id, int32_t channel);
  int32_t DevReqGetPTZCapability(uint32_t* outId, const IPCDeviceId* id, int32_t channel);
  int32_t DevReqGetMotorCapability(uint32_t* outId, const IPCDeviceId* id, int32_t channel);
  int32_t DevReqGetMotorStatus(uint32_t* outId, const IPCDeviceId* id, int32_t channel);
  int32_t DevReqMotorMoveBy(uint32_t* outId, const IPCDeviceId* id, int32_t channel, int32_t x, int32_t y);
  // direction 0, 90, 180 or 270; speed; duration (the PTZ move's time-out).
  int32_t DevReqMotorMoveStep(uint32_t* outId, const IPCDeviceId* id, int32_t channel, int32_t direction,
                              int32_t speed, int32_t duration);
  int32_t DevReqMotorMoveTo(uint32_t* outId, const IPCDeviceId* id, int32_t channel, int32_t x, int32_t y);
  int32_t DevReqSetMotorConfig(uint32_t* outId, const IPCDeviceId* id, int32_t channel, int32_t xSpeed,
                               int32_t ySpeed, int32_t sustain);
  int32_t DevReqMotorStop(uint32_t* outId, const IPCDeviceId* id, int32_t channel);
  int32_t DevReqMotorZoom(uint32_t* outId, const IPCDeviceId* id, int32_t channel, int32_t zoomSpeed);
  int32_t DevReqManualCalibrate(uint32_t* outId, const IPCDeviceId* id, int32_t channel);
  int32_t DevReqDo3DPosition(uint32_t* outId, const IPCDeviceId* id, int32_t channel, const QZWPosition3D_s* rect);
  int32_t DevReqGetPark(uint32_t* outId, const IPCDeviceId* id, int32_t channel);
  int32_t DevReqSetPark(uint32_t* outId, const IPCDeviceId* id, int32_t channel, const ParkConfigInfo* park);
  int32_t DevReqSetPanoramaCloseUpAbsoluteMove(uint32_t* outId, const IPCDeviceId* id, int32_t channel, int32_t x,
                                               int32_t y);
  // Multi-point PTZ plan.
  // The windows of plan (start, end, preset and element number of each,
  // copied into the task) on every day of the week, each going to its
  // preset; the device's plan list then holds them as given.
  // IPC_ERR_ARGUMENT for a null plan.
  int32_t DevReqSetMultiPointPlan(uint32_t* outId, const IPCDeviceId* id, const QZArrayList<QZWPTZPLAN_s>* plan);
  // Target tracking and sensor linkages (ipc_app_context_detect_track_requests.cpp).
  // The tracking switch of the id's channel: read (the result carries the
  // comm id) or set (people goes along where the channel offers it).
  int32_t DevReqGetTargetTrackStatus(uint32_t* outId, const IPCDeviceId* id);
  int32_t DevReqSetTargetTrackStatus(uint32_t* outId, const IPCDeviceId* id, int32_t enabled, int32_t people);
  // Entry (1 to 4) of linkage kind 1 (close-up) or 2 (stitching) on or off.
  int32_t DevReqSetMultiSensorLinkageOn(uint32_t* outId, const IPCDeviceId* id, int32_t enabled, int32_t entry,
                                        int32_t linkageKind);
  // ---- end PTZ and motor moves, presets, tours and PTZ plans ----

  // ---- face and people galleries, face comparison, passenger flow and heat maps
  // (engine/tasks/ipc_app_context_gallery*.cpp) ---- Request functions: each finds the device by id (IPC_ERR_NO_DEVICE
  // when it is not listed), copies what the task needs into the task and posts it to the handler thread; one result
  // message each.
  int32_t DevReqGetFaceGallerySwitch(uint32_t* outId, const IPCDeviceId* id);
  // cloud: 1 the cloud switch, 0 the gallery's own.
  int32_t DevReqSetFaceGallerySwitch(uint32_t* outId, const IPCDeviceId* id, int32_t value, int32_t cloud);
  // The result's payload is the number of family faces the device listed.
  int32_t DevReqGetFaceGalleryFamilyFaceList(uint32_t* outId, const IPCDeviceId* id);
  int32_t DevReqGetFaceGalleryStrangeFaceList(uint32_t* outId, const IPCDeviceId* id, int32_t startIndex,
                                              int32_t endIndex);
  int32_t DevReqGetFaceComparisonStatus(uint32_t* outId, const IPCDeviceId* id);
  // which non-zero: the switch (enabled), 0: the mode.
  int32_t DevReqSetFaceComparisonStatus(uint32_t* outId, const IPCDeviceId* id, int32_t which, int32_t enabled,
                                        int32_t mode);
  // kind 1: the message push switch, else the sound and light alarms.
  int32_t DevReqSetFaceComparisonGroupConfig(uint32_t* outId, const IPCDeviceId* id, int32_t white, int32_t kind,
                                             int32_t msgPush, int32_t sound, int32_t light);
  // family[i] non-zero: numbers[i] a family face, else a stranger id;
  // count 0..QZW_GALLERY_MAX_FACES, texts within their fields (refused otherwise).
  int32_t DevReqAddFaceComparison(uint32_t* outId, const IPCDeviceId* id, int32_t white, const char* name,
                                  const char* age, const char* gender, int32_t forceAdd, const int32_t* family,
                                  const int32_t* numbers, int32_t count);
  int32_t DevReqDeleteFaceComparison(uint32_t* outId, const IPCDeviceId* id, int32_t white, const int32_t* numbers,
                                     int32_t count);
  int32_t DevReqSetPeopleGallerySwitch(uint32_t* outId, const IPCDeviceId* id, int32_t enabled);
  // The map of one period of a channel (index, -1 the first): the result's
  // payload is the height (high 32 bits) and width (low 32 bits); the values
  // are kept for TakeHeatmap under the request id.
  int32_t DevReqGetHeatmapInfo(uint32_t* outId, const IPCDeviceId* id, int32_t channelIndex, int64_t startTime,
                               int64_t endTime);
  int32_t DevReqSetHeatmapSwitchStatus(uint32_t* outId, const IPCDeviceId* id, int32_t enabled);
  int32_t DevReqSetPassengerFlowSetting(uint32_t* outId, const IPCDeviceId* id,
                                        const struct QZWPassengerFlowSetting_s* setting);

  // The heat map a finished heat-map request kept (taken once): at most
  // capacity values into values; width, height and the largest value before
  // scaling. IPC_OK, or IPC_ERR when no map is kept for that id.
  int32_t TakeHeatmap(uint32_t requestId, int32_t* values, int32_t capacity, int32_t* width, int32_t* height,
                      int32_t* originMax);
  // Kept by a heat-map task (the context's store holds a few, oldest dropped).
  void KeepHeatmap(uint32_t requestId, const int32_t* values, int32_t width, int32_t height, int32_t originMax);

  // Readers of gallery replies into the device model (Peek) or for the
  // caller (the list readers). *status gets the parser's code; the result is
  // 0 when read, else -1 (mapped where the model is written).
  int32_t PeekFaceGallery(int32_t* status, IPCDEVICE* device, int32_t commId);
  int32_t PeekFaceComparison(int32_t* status, IPCDEVICE* device, int32_t commId);
  int32_t PeekHeatmapInfo(int32_t* status, IPCDEVICE* device, int32_t commId, const int32_t* channels, int32_t count);
  int32_t PeekPassengerFlowInfo(int32_t* status, IPCDEVICE* device, int32_t commId, const int32_t* channels,
                                int32_t count);
  int32_t PeekPeopleGallery(int32_t* status, IPCDEVICE* device, int32_t commId);
  // The face lists: read and checked; *countOut (may be null) the number
  // of faces. 0 when read.
  int32_t PeekFamilyFaceList(int32_t* status, IPCDEVICE* device, int32_t commId, int32_t* countOut);
  int32_t PeekStrangeFaceList(int32_t* status, IPCDEVICE* device, int32_t commId, int32_t* countOut);
  // Asks for the faces of the white (white 1) or black list, waits for them
  // and replaces the device's list (white: list B, black: list A).
  int32_t DoGetGroupFaces(int32_t white, IPCDEVICE* device, const DeviceRef& ref);
  // The faces of a list answer (their total sizes the read, at most
  // QZW_GALLERY_MAX_FACES) replace the device's list and its count under
  // the lock; a total below 1 empties it. IPC_OK, or IPC_ERR unread.
  int32_t PeekGroupFaces(int32_t white, IPCDEVICE* device, int32_t commId);
  // The settings of the white or black group into the device (a zeroed
  // record filled by the answer, copied whole).
  int32_t PeekFaceGroupInfo(int32_t* status, IPCDEVICE* device, int32_t commId, int32_t white);
  // Executor tasks: the group's settings and faces; the alarm source and
  // what depends on it; the family and stranger galleries.
  int32_t DevReqGetFaceComparisonGroupInfo(uint32_t* outId, const IPCDeviceId* id, int32_t white);
  int32_t DevReqSetFaceComparisonAlarmSource(uint32_t* outId, const IPCDeviceId* id, int32_t alarmSource);
  int32_t DevReqGetAllFaceList(uint32_t* outId, const IPCDeviceId* id);

  // The rest of the face and people galleries (handler thread). Times in
  // milliseconds are sent in seconds; id lists are copied (1 to
  // QZW_GALLERY_MAX_FACES), a comment or people id longer than its field
  // (287 characters) is refused.
  int32_t DevReqGetFaceGallerySelectedFamilyFace(uint32_t* outId, const IPCDeviceId* id, int32_t faceNumber);
  int32_t DevReqGetStrangerFaceById(uint32_t* outId, const IPCDeviceId* id, int32_t strangerFaceId);
  int32_t DevReqGetFaceGalleryCalendarDateList(uint32_t* outId, const IPCDeviceId* id, int64_t startMs, int64_t endMs);
  int32_t DevReqGetSpecificFaceGalleryCalendarDateList(uint32_t* outId, const IPCDeviceId* id, int32_t family,
                                                       int32_t faceNumber, int64_t startMs, int64_t endMs);
  // kind non-zero: the gallery's recordings; else one face's. Times in seconds.
  int32_t DevReqGetFaceGalleryFaceEvent(uint32_t* outId, const IPCDeviceId* id, int32_t kind, int32_t family,
                                        int32_t faceNumber, int64_t startTime, int64_t endTime);
  int32_t DevReqSetFaceGalleryFaceComment(uint32_t* outId, const IPCDeviceId* id, int32_t faceNumber,
                                          const char* comment, int32_t family);
  int32_t DevReqAddFaceGalleryFamilyFaceFromStrangeFace(uint32_t* outId, const IPCDeviceId* id,
                                                        const int32_t* strangerIds, int32_t count, int32_t forceAdd);
  int32_t DevReqDeleteFaceGalleryFamilyFace(uint32_t* outId, const IPCDeviceId* id, const int32_t* faceNumbers,
                                            int32_t count);
  int32_t DevReqGetPeopleGalleryAttrCapability(uint32_t* outId, const IPCDeviceId* id);
  int32_t DevReqGetPeopleGalleryDateByPeopleDetected(uint32_t* outId, const IPCDeviceId* id, int64_t startDate,
                                                     int64_t endDate);
  int32_t DevReqGetPeopleGalleryDateByPeopleId(uint32_t* outId, const IPCDeviceId* id, const char* peopleId,
                                               int64_t startDate, int64_t endDate);
  int32_t DevReqGetPeopleGalleryLatestDay(uint32_t* outId, const IPCDeviceId* id);
  int32_t DevReqGetPeopleGalleryPeopleListByAttr(uint32_t* outId, const IPCDeviceId* id,
                                                 const struct QZWPeopleAttr_s* filter, int64_t startTime,
                                                 int64_t endTime);
  int32_t DevReqGetPeopleGallerySwitch(uint32_t* outId, const IPCDeviceId* id);
  // Readers of those replies: read and checked, *countOut (may be null) the
  // entries the reply held (within what one read keeps). 0 when read.
  int32_t PeekSelectedFamilyFace(int32_t* status, IPCDEVICE* device, int32_t commId, int32_t faceNumber);
  int32_t PeekFaceGalleryFaceEvent(int32_t* status, IPCDEVICE* device, int32_t commId, int32_t* countOut);
  int32_t PeekFaceGalleryFaceEventDates(int32_t* status, IPCDEVICE* device, int32_t commId, int32_t* countOut);
  int32_t PeekPeopleAttrCapability(int32_t* status, IPCDEVICE* device, int32_t commId, int32_t* countOut);
  int32_t PeekPeopleGalleryDates(int32_t* status, IPCDEVICE* device, int32_t commId, int32_t* countOut);
  int32_t PeekPeopleListByAttr(int32_t* status, IPCDEVICE* device, int32_t commId, int32_t* countOut);
  // Display polling.
  // The display's polling switch and interval (seconds) set on the device,
  // then kept in its display words.
  int32_t DevReqSetPollingConfig(uint32_t* outId, const IPCDeviceId* id, int32_t enabled, int32_t interval);
  // ---- end face and people galleries, face comparison, passenger flow and heat maps ----

  // ---- audio, greetings, ring tones, combined settings loads and display devices
  // (engine/tasks/ipc_app_context_audio*.cpp) ---- Request functions: each posts one handler task for the device of id
  // (looked up when it runs: a device that left its list ends it with
  // IPC_ERR_NO_DEVICE) and returns; its result arrives on appout. Records
  // and lists are copied into the task. IPC_ERR_ARGUMENT for a null id or
  // a null record.
  int32_t DevReqGetAudioConfigInfo(uint32_t* outId, const IPCDeviceId* id);
  int32_t DevReqGetAudioConfigVolume(uint32_t* outId, const IPCDeviceId* id);
  int32_t DevReqSetMicAudioConfigInfo(uint32_t* outId, const IPCDeviceId* id, const AudioChannelConfig* config);
  int32_t DevReqSetSpeakerAudioConfigInfo(uint32_t* outId, const IPCDeviceId* id, const AudioChannelConfig* config);
  int32_t DevReqSetMicrophoneVolume(uint32_t* outId, const IPCDeviceId* id, int32_t volume);
  int32_t DevReqSetSpeakerVolume(uint32_t* outId, const IPCDeviceId* id, int32_t volume);
  int32_t DevReqTestAudio(uint32_t* outId, const IPCDeviceId* id, int32_t audioId, int32_t force);
  int32_t DevReqSetRingTone(uint32_t* outId, const IPCDeviceId* id, int32_t selected, int32_t volume);
  int32_t DevReqSetVoiceControl(uint32_t* outId, const IPCDeviceId* id, int32_t enabled);
  int32_t DevReqGetAudioAlarmClockCapability(uint32_t* outId, const IPCDeviceId* id);
  int32_t DevReqGetAudioAlarmClockPlanList(uint32_t* outId, const IPCDeviceId* id);
  int32_t DevReqAddAudioAlarmClockPlan(uint32_t* outId, const IPCDeviceId* id, const QZWAudioAlarmClockPlan_s* plan);
  int32_t DevReqModifyAudioAlarmClockPlan(uint32_t* outId, const IPCDeviceId* id,
                                          const QZWAudioAlarmClockPlan_s* plan);
  // A count below 1 posts a task with no list (it fails without a request).
  int32_t DevReqDeleteAudioAlarmClockPlans(uint32_t* outId, const IPCDeviceId* id, const int32_t* planNumbers,
                                           int32_t count);
  int32_t DevReqTestUserDefAudioAlarm(uint32_t* outId, const IPCDeviceId* id, int32_t audioId, int32_t force);
  int32_t DevReqLoadGreeterConfig(uint32_t* outId, const IPCDeviceId* id);
  int32_t DevReqSetGreeterCtrl(uint32_t* outId, const IPCDeviceId* id, int32_t enabled);
  int32_t DevReqSetGreeterAudio(uint32_t* outId, int32_t libraryType, int32_t enterAudioId, int32_t leaveAudioId,
                                const IPCDeviceId* id);
  int32_t DevReqSetGreeterVolume(uint32_t* outId, const IPCDeviceId* id, int32_t volume);
  int32_t DevReqSetGreeterLine(uint32_t* outId, const IPCDeviceId* id, const GreeterLineInfo* line);
  int32_t DevReqSetGreeterMute(uint32_t* outId, const IPCDeviceId* id, const GreeterMuteInfo* mute);
  int32_t DevReqSetGreeterPlan(uint32_t* outId, const IPCDeviceId* id, const GreeterPlanInfo* plan, int32_t enabled);
  int32_t DevReqDeleteGreeterFile(uint32_t* outId, const IPCDeviceId* id, int32_t fileId);
  int32_t DevReqTestGreeterAudio(uint32_t* outId, int32_t audioId, int32_t force, const IPCDeviceId* id);
  int32_t DevReqSetScreenParam(uint32_t* outId, const IPCDeviceId* id, int32_t brightness, int32_t stretchMode);
  int32_t DevReqSetScreenSaver(uint32_t* outId, const IPCDeviceId* id, int32_t mode, int32_t enabled);
  // The most update plans the device keeps, as the result's value.
  int32_t DevReqGetWeatherForecastCapability(uint32_t* outId, const IPCDeviceId* id);
  // A recorder channel's microphone and speaker into the channel of the
  // index (executor task); on other devices nothing is sent.
  int32_t DevReqGetAudioInfo(uint32_t* outId, const IPCDeviceId* id, int32_t channelIndex);
  int32_t DevReqGetWeatherForecastInfo(uint32_t* outId, const IPCDeviceId* id);
  int32_t DevReqGetWeatherForecastPlan(uint32_t* outId, const IPCDeviceId* id);
  // The city id is cut to 291 characters.
  int32_t DevReqSetWeatherForecastInfo(uint32_t* outId, const IPCDeviceId* id, int32_t enabled, const char* cityId);
  // At most 4 plans (count above 4 is IPC_ERR_ARGUMENT); the other slots stay cleared.
  int32_t DevReqSetWeatherForecastPlan(uint32_t* outId, const IPCDeviceId* id, const WeatherForecastPlanInfo* plans,
                                       int32_t count);

  // Readers of a reply that has arrived (commId, the caller's request):
  // the parser's code into *status, the model written under the device-list
  // lock only when the whole reply was read. 0, or -1 (nothing written).
  int32_t PeekRingtone(int32_t* status, IPCDEVICE* device, int32_t commId);
  int32_t PeekVoiceControl(int32_t* status, IPCDEVICE* device, int32_t commId);
  int32_t PeekVideoMessage(int32_t* status, IPCDEVICE* device, int32_t commId);
  int32_t PeekGreeterCtrl(int32_t* status, IPCDEVICE* device, int32_t commId, int32_t channel);
  int32_t PeekScreen(int32_t* status, IPCDEVICE* device, int32_t commId);
  int32_t PeekScreenSaver(int32_t* status, IPCDEVICE* device, int32_t commId);
  int32_t PeekSmartAwake(int32_t* status, IPCDEVICE* device, int32_t commId);
  int32_t PeekDisplayPolling(int32_t* status, IPCDEVICE* device, int32_t commId);
  int32_t PeekWeatherForecastInfo(int32_t* status, IPCDEVICE* device, int32_t commId);
  // No plan in the reply stores an empty list (0).
  int32_t PeekWeatherForecastPlans(int32_t* status, IPCDEVICE* device, int32_t commId);
  // A recorder's channel's microphone or speaker, into the channel of that
  // index. A device that is no recorder is not read and its channels keep
  // what they hold (a reply for another kind says nothing about them).
  int32_t PeekAudioMicrophone(int32_t* status, IPCDEVICE* device, int32_t channel, int32_t commId);
  int32_t PeekAudioSpeaker(int32_t* status, IPCDEVICE* device, int32_t channel, int32_t commId);
  // Sends GetAudioConfig and waits (Do form of the device readers): the
  // microphone's bit rate into the record.
  int32_t DoGetAudioConfig(int32_t* status, IPCDEVICE* device, const DeviceRef& ref);
  // Display devices: the smart-awake switch (stored once the device took it).
  int32_t DevReqSetSmartAwake(uint32_t* outId, const IPCDeviceId* id, int32_t enabled);
  // User-defined alarm sounds. greeterFiles 1 reads the user's greeting
  // files instead (into the greeter file list). A delete copies the ids (a
  // count below 1 posts a task that fails without a request); a name is cut
  // to 127 characters.
  int32_t DevReqGetUserDefAudioAlarmList(uint32_t* outId, const IPCDeviceId* id, int32_t greeterFiles);
  int32_t DevReqDeleteUserDefAudios(uint32_t* outId, const IPCDeviceId* id, const int32_t* audioIds, int32_t count);
  int32_t DevReqModifyUserDefAudioName(uint32_t* outId, const IPCDeviceId* id, int32_t greeterFiles, int32_t audioId,
                                       const char* name);
  // ---- end audio, greetings, ring tones, combined settings loads and display devices ----

  // ---- image settings, video streams, on-screen display, covers and regions (engine/tasks/ipc_app_context_image*.cpp)
  // ---- Request functions of the image, stream and OSD tasks: each posts one handler task for the device (and channel)
  // of ref and returns its post's result; the task's one result message goes to appout (internal-appout with sync set).
  // IPC_ERR_ARGUMENT for a null ref or record.
  int32_t DevReqGetImageSwitch(uint32_t* outId, const DeviceRef* ref, int32_t sync);
  // flags bit 1 the flip, bit 2 the rotation.
  int32_t DevReqSetImageSwitch(uint32_t* outId, const DeviceRef* ref, int32_t flags, int32_t flipType,
                               int32_t rotateType, int32_t sync);
  int32_t DevReqSetImageAllSwitch(uint32_t* outId, const DeviceRef* ref, const ImageSwitchInfo* settings,
                                  int32_t sync);
  int32_t DevReqSetNightVisionType(uint32_t* outId, const DeviceRef* ref, int32_t mode, int32_t sync);
  int32_t DevReqSetWideDynamic(uint32_t* outId, const DeviceRef* ref, int32_t value, int32_t gain, int32_t sync);
  int32_t DevReqSetLensMask(uint32_t* outId, const DeviceRef* ref, int32_t enabled, int32_t channelIndex,
                            int32_t sync);
  // The white light's mode and level (the level kept for manual mode 2 on a
  // smart white lamp, else as the channel's intensity level) and the status
  // LED (enabled non-zero: on).
  int32_t DevReqSetWhiteLampLevel(uint32_t* outId, const DeviceRef* ref, int32_t mode, int32_t level, int32_t sync);
  int32_t DevReqSetLedStatus(uint32_t* outId, const DeviceRef* ref, int32_t enabled, int32_t sync);
  int32_t DevReqGetVideoOSDInfo(uint32_t* outId, const DeviceRef* ref, int32_t channelIndex, int32_t selector,
                                int32_t sync);
  // labelCount 0..IMAGE_OSD_LABELS.
  int32_t DevReqSetVideoOSDInfo(uint32_t* outId, const DeviceRef* ref, int32_t channelIndex, int32_t labelCount,
                                const VideoOSDInfo* settings, int32_t sync);
  int32_t DevReqGetVideoInfo(uint32_t* outId, const DeviceRef* ref, int32_t sync);
  int32_t DevReqSetVideoStreamInfo(uint32_t* outId, const DeviceRef* ref, int32_t channelIndex,
                                   const IPCVideoStreamInfo* mainStream, const IPCVideoStreamInfo* minorStream,
                                   int32_t sync);
  // A key frame at once on the record's stream (copied; a stream type that
  // fills the record without its terminator is refused, IPC_ERR_ARGUMENT).
  int32_t DevReqSetVideoForceIframe(uint32_t* outId, const DeviceRef* ref, const VideoForceIframeInfo* record,
                                    int32_t sync);
  // The tuning of one scene kind (QZWCOMMHLIPC::ImageSceneName) of the
  // device or channel of ref.
  int32_t DevReqGetImageOption(uint32_t* outId, const DeviceRef* ref, int32_t sceneKind, int32_t sync);
  // Reply readers: parse the answer of commId into a record of their own,
  // then, only when it parsed, store it under the device-list lock. A
  // failed parse is IPC_ERR and the model keeps what it had; *subCode
  // (may be null) the parser's code.
  int32_t PeekImageSwitch(int32_t* subCode, IPCDEVICE* device, int32_t commId, int32_t channel);
  int32_t PeekOSDInfo(int32_t* subCode, IPCDEVICE* device, int32_t channel, int32_t commId, int32_t selector);
  // The scene's tuning: the wide-dynamic words and the option words of the
  // device, then the whole block into a recorder channel's record (when the
  // channel exists) or the device's.
  int32_t PeekImageOption(int32_t* subCode, IPCDEVICE* device, int32_t commId, int32_t channel, int32_t sceneKind);
  // The main (PeekAVInfo) and minor stream of a camera, or of a recorder's
  // channel of 0 or more, into that channel's record.
  int32_t PeekAVInfo(int32_t* subCode, IPCDEVICE* device, int32_t commId, int32_t channel);
  int32_t PeekAVStreamPair(int32_t* subCode, IPCDEVICE* device, int32_t commId, int32_t channel);
  // Capability readers.
  // The scene-mode list flag of the channel into its image-switch block (a
  // recorder's or multi-sensor camera's channel, else the device's); the
  // other switch words stay. An answer without the flag stores nothing.
  int32_t PeekImageCapability(int32_t* status, IPCDEVICE* device, int32_t commId, int32_t channel);
  // A recorder channel's main and minor stream limits, or stream settings,
  // into the channel of that index; the parsers' codes are ORed into
  // *status, and a non-zero status stores nothing. Another device kind is
  // not read: its channels keep what they hold (0 when *status is 0).
  int32_t PeekVideoCapability(int32_t* status, IPCDEVICE* device, int32_t commId, int32_t channel);
  int32_t PeekVideoStreams(int32_t* status, IPCDEVICE* device, int32_t commId, int32_t channel);
  // The scene-mode list flag of ref's channel (texts of the switch read).
  int32_t DevReqGetImageCapability(uint32_t* outId, const DeviceRef* ref, int32_t sync);
  // Executor requests of the image family: each finds the device of id
  // (IPC_ERR_NO_DEVICE, nothing posted, when it is not listed) and posts its
  // task to the executor thread. One option (ImageOptionKind) of the scene's
  // tuning, or with areaCompensation the scene's area rectangle, for the
  // channel of id; an unknown option kind is IPC_ERR_ARGUMENT.
  int32_t DevReqSetImageOption(uint32_t* outId, const IPCDeviceId* id, const ImageOptionInfo* options,
                               int32_t optionKind, int32_t sceneKind, int32_t areaCompensation);
  // The mains flicker text and the sensor frame rate of the device.
  int32_t DevReqGetHZ(uint32_t* outId, const IPCDeviceId* id);
  int32_t DevReqSetHZ(uint32_t* outId, const IPCDeviceId* id, const FlickerSettingInfo* settings);
  // The lens-mask switch of the channel (-1 the device) as the result's
  // value; sync set: the result goes to internal-appout.
  int32_t DevReqGetLensMask(uint32_t* outId, const IPCDeviceId* id, int32_t channelIndex, int32_t sync);
  // The privacy cover of the channel of id (-1 the device): its regions,
  // and on a recorder then the channel's switch (results 678-680); a set
  // sends the switch only when it changes, then the regions, and keeps the
  // record after the device took it (681-683).
  int32_t DevReqGetCoverRegionInfo(uint32_t* outId, const IPCDeviceId* id);
  int32_t DevReqSetCoverRegionInfo(uint32_t* outId, const IPCDeviceId* id, const CoverRegionInfo* cover);
  // Cover readers: the regions into the camera's or the channel's record;
  // the switch of a recorder's channel (the list entry of its index) into
  // that channel's record. Both return the parser's code.
  int32_t PeekCoverRegions(int32_t* status, IPCDEVICE* device, int32_t commId, int32_t channel);
  int32_t PeekCoverInfo(int32_t* ignored, IPCDEVICE* device, int32_t commId, int32_t channel);
  // Display saver pictures and device control (ipc_app_context_image_osdctl*.cpp).
  // The screen-saver settings of a camera with a screen, then its picture
  // list page by page into the device record (results 537/538/540).
  int32_t DevReqGetDisplaySaverPic(uint32_t* outId, const IPCDeviceId* id);
  // The device control page of the device or its channel in one combined
  // get, into the model by the family readers (results 217-219).
  int32_t DevReqLoadDeviceControlInfo(uint32_t* outId, const IPCDeviceId* id);
  // ---- end image settings, video streams, on-screen display, covers and regions ----

  // ---- system, time, logs, network and names, ports, reboot and clock (engine/tasks/ipc_app_context_system*.cpp) ----
  // Readers of the system and network replies into the device model
  // (ipc_app_context_system_readers.cpp). status: the parser's code, ORed
  // into what it held where the caller's earlier step may have failed
  // (firewall, UPnP, platform binding); a failed read leaves the model as
  // it was. 0, or IPC_ERR (PeekMediaEncrypt: the mapped comm error).
  int32_t PeekFirewall(int32_t* status, IPCDEVICE* device, int32_t commId);
  // Counts and lists only: the stored switch and mode stay.
  int32_t PeekFirewallSections(int32_t* status, IPCDEVICE* device, int32_t commId);
  // The WAN address as the device's address text.
  int32_t PeekWanStatus(int32_t* status, IPCDEVICE* device, int32_t commId);
  int32_t PeekNetStatus(int32_t* status, IPCDEVICE* device, int32_t commId);
  int32_t PeekWanType(int32_t* status, IPCDEVICE* device, int32_t commId, int32_t kind);
  int32_t PeekUpnpStatus(int32_t* status, IPCDEVICE* device, int32_t commId);
  int32_t PeekUpnpcInfo(int32_t* status, IPCDEVICE* device, int32_t commId);
  int32_t PeekQUMSConfig(int32_t* status, IPCDEVICE* device, int32_t commId);
  int32_t PeekWlanApInfo(int32_t* status, IPCDEVICE* device, int32_t commId);
  int32_t PeekMediaEncrypt(int32_t* status, IPCDEVICE* device, int32_t commId);
  // The status LED's switch of the led module's config into the general
  // settings (1 on, 0 off).
  int32_t PeekLedStatus(int32_t* status, IPCDEVICE* device, int32_t commId);
  // Request functions of the device's own settings and its network
  // (ipc_app_context_system_requests.cpp): each posts one handler task for
  // the listed device id names and returns 0 with *outId its request id, or
  // IPC_ERR_NO_DEVICE / IPC_ERR_ARGUMENT with nothing posted. Records and
  // texts are copied in; nothing of the caller's is kept.
  int32_t DevReqReset(uint32_t* outId, const IPCDeviceId* id);
  int32_t DevReqTimingReboot(uint32_t* outId, const IPCDeviceId* id, int32_t enabled, int32_t day, const char* time);
  int32_t DevReqGetRebootInfo(uint32_t* outId, const IPCDeviceId* id);
  int32_t DevReqRecoverIPCConfig(uint32_t* outId, const IPCDeviceId* id, int32_t kind);
  int32_t DevReqGetDeviceClockInfo(uint32_t* outId, const IPCDeviceId* id);
  int32_t DevReqGetDevicePlatformBound(uint32_t* outId, const IPCDeviceId* id, int32_t kind);
  int32_t DevReqSetDevicePlatformBound(uint32_t* outId, const IPCDeviceId* id, int32_t kind, const void* bind);
  int32_t DevReqUnbind(uint32_t* outId, const IPCDeviceId* id);
  int32_t DevReqModifyDeviceAlias(uint32_t* outId, const IPCDeviceId* id, const char* alias);
  int32_t DevReqSetIsHideChannel(uint32_t* outId, const IPCDeviceId* id, int32_t hidden, int32_t channel);
  int32_t DevReqSetIsHideInactiveChannel(uint32_t* outId, const IPCDeviceId* id, int32_t hidden);
  int32_t DevReqGetDeviceNetStatus(uint32_t* outId, const IPCDeviceId* id);
  int32_t DevReqGetDeviceWanType(uint32_t* outId, const IPCDeviceId* id, int32_t kind);
  int32_t DevReqSetDeviceWanPPPoE(uint32_t* outId, const IPCDeviceId* id, const void* settings);
  int32_t DevReqSetDeviceWanPPPoEConnect(uint32_t* outId, const IPCDeviceId* id, int32_t operate);
  int32_t DevReqGetWifiConnectionInfo(uint32_t* outId, const IPCDeviceId* id);
  int32_t DevReqSetApPassword(uint32_t* outId, const IPCDeviceId* id, const char* key);
  // The device's access point off: it leaves its Wi-Fi direct mode and the
  // direct list (ipc_exit_wifi_direct_task.h).
  int32_t DevReqExitWifiDirectMode(uint32_t* outId, const IPCDeviceId* id);
  int32_t DevReqGetFirewall(uint32_t* outId, const IPCDeviceId* id);
  int32_t DevReqSetFirewallStatus(uint32_t* outId, const IPCDeviceId* id, int32_t enabled, int32_t filterMode);
  int32_t DevReqAddFirewallSection(uint32_t* outId, const IPCDeviceId* id, int32_t list, int32_t index,
                                   const void* entry);
  int32_t DevReqSetFirewallSection(uint32_t* outId, const IPCDeviceId* id, const void* entry);
  // indexes: count (1-16) entry places, copied.
  int32_t DevReqDeleteFirewallSection(uint32_t* outId, const IPCDeviceId* id, const int32_t* indexes, int32_t list,
                                      int32_t count);
  int32_t DevReqGetUpnpcInfo(uint32_t* outId, const IPCDeviceId* id);
  int32_t DevReqGetUpnpcStatus(uint32_t* outId, const IPCDeviceId* id);
  int32_t DevReqSetUpnpPort(uint32_t* outId, const IPCDeviceId* id, int32_t extPort, int32_t kind);
  int32_t DevReqSetUpnpcInfo(uint32_t* outId, const IPCDeviceId* id, int32_t enabled, int32_t mode);
  // Executor tasks of the clock and the reboot (ipc_app_context_system_requests.cpp).
  // The time update's result goes to internal-appout (its callers are
  // tasks); the others' to appout.
  int32_t PostUpdateTimeTask(uint32_t* outId, IPCDEVICE* device, int32_t listType);
  int32_t DevReqUpdateTime(uint32_t* outId, const IPCDeviceId* id);
  int32_t DevReqSetDeviceClockInfo(uint32_t* outId, const IPCDeviceId* id, const void* clock);
  int32_t DevReqReboot(uint32_t* outId, const IPCDeviceId* id);
  // A new WAN address (static: handler task; DHCP: executor task whose
  // rebind runs on the handler thread). settings: a QZWWanStatic_s /
  // QZWWanDhcp_s, copied.
  int32_t DevReqSetDeviceWanStatic(uint32_t* outId, const IPCDeviceId* id, const void* settings);
  int32_t DevReqSetDeviceWanDHCP(uint32_t* outId, const IPCDeviceId* id, const void* settings);
  // The batch network configuration sends nothing to the devices (no
  // request carries the change): its task posts one failure result, never
  // a success for devices that were not changed (ipc_batch_net_config_task.h).
  // A null list or a count below 1: IPC_ERR_ARGUMENT, nothing posted.
  int32_t DevReqBatchSetNetConfig(uint32_t* outId, const char (*devices)[33], int32_t count, const char* startAddress,
                                  const char* netmask, const char* gateway);
  // The device's logs, executor tasks: clear the system log; the download
  // address of the logs of a time span, copied into url (at least
  // QZW_LOG_URL_SIZE bytes, kept until the result) before the result is
  // posted; one page of log lines (record: a QZWLogPage_s whose first words
  // are the QZWLogQuery_s, copied) into the device model.
  int32_t DevReqCleanLog(uint32_t* outId, const IPCDeviceId* id);
  int32_t DevReqDownloadLog(uint32_t* outId, const IPCDeviceId* id, int32_t startTime, int32_t endTime, int32_t type,
                            char* url);
  int32_t DevReqGetDeviceLog(uint32_t* outId, const IPCDeviceId* id, const void* record);
  // Daylight saving and time zone, executor tasks: read into the device
  // model; write (dst: a QZWDstConfig_s, copied; the model is not changed);
  // the time zone (both texts copied).
  int32_t DevReqGetDSTInfo(uint32_t* outId, const IPCDeviceId* id);
  int32_t DevReqSetDSTInfo(uint32_t* outId, const IPCDeviceId* id, const void* dst);
  int32_t DevReqSetTimeZone(uint32_t* outId, const IPCDeviceId* id, const char* zoneId, const char* timezone);
  // Read once from a task's run (ipc_app_context_system_readers.cpp): the
  // WAN address into the device's address, the access point record. They
  // ask on ref's list route, wait as the device readers do and read through
  // PeekWanStatus / PeekWlanApInfo. *status: the device's code of the
  // answer, then the read's; the wait's result, or IPC_ERR.
  int32_t DoGetWanStatus(int32_t* status, IPCDEVICE* device, const DeviceRef& ref);
  int32_t DoGetWlanApInfo(int32_t* status, IPCDEVICE* device, const DeviceRef& ref);
  // The same for the status LED, read through PeekLedStatus.
  int32_t DoGetLedStatus(int32_t* status, IPCDEVICE* device, const DeviceRef& ref);
  // The record's own settings, local handler tasks that send nothing
  // (ipc_app_context_system_requests.cpp): the voice-call mode; the stored
  // password (at most 71 characters, copied); the HTTP port the device now
  // answers on (1-65535): the device is added again on it. IPC_OK with
  // *outId, or IPC_ERR_NO_DEVICE / IPC_ERR_ARGUMENT with nothing posted.
  int32_t DevReqSetVoiceCallMode(uint32_t* outId, const IPCDeviceId* id, int32_t mode);
  int32_t DevReqModifyDevicePwd(uint32_t* outId, const IPCDeviceId* id, const char* password);
  int32_t DevReqModifyDeviceHttpPort(uint32_t* outId, const IPCDeviceId* id, int32_t port);
  // A recorder channel's name (channel 0-based, name at most 64
  // characters, copied): a handler task that sends it, then keeps it and
  // the channel's display name in the channel's record.
  int32_t DevReqSetNVRChannelName(uint32_t* outId, const IPCDeviceId* id, int32_t channel, const char* name);
  // Stream multicast (stream 0 main, 1 minor; another stream is refused
  // with IPC_ERR_ARGUMENT, nothing posted: the device would not answer).
  // The reader ORs the parser's code into *status and stores that stream's
  // settings (ipc_app_context_system_readers.cpp); settings are copied.
  int32_t PeekMulticast(int32_t* status, IPCDEVICE* device, int32_t commId, int32_t stream);
  int32_t DevReqGetMulticast(uint32_t* outId, const IPCDeviceId* id, int32_t stream);
  int32_t DevReqSetMulticast(uint32_t* outId, const IPCDeviceId* id, int32_t stream, const MulticastInfo* settings);
  // bridge link watch: the listed bridge of id (looked up in its list)
  // watched with list type 3 by IPCAPPDEVGETCPEINFOTASK until its lifetime
  // ends; its one result on appout. -6 when the bridge is not listed.
  int32_t DevReqGetCPEInfo(uint32_t* outId, const IPCDeviceId* id);
  // ---- end system, time, logs, network and names, ports, reboot and clock ----

  // ---- storage, record plans and recorder channel management (engine/tasks/ipc_app_context_storage*.cpp) ----
  // Readers of storage replies (commId on the device's request object) into
  // the device record, under the device-list lock taken here. *status (may
  // be null) is set to 0. IPC_OK, or IPC_ERR when the reply could not be read.
  //
  // The hard-disk table: a reply listing more disks than the table's 32 is
  // refused whole (logged, the table as it was); else the count and each
  // disk, the slots after the last one zeroed.
  int32_t PeekHarddiskInfo(int32_t* status, IPCDEVICE* device, int32_t commId);
  // The three-disk storage record: the local disks of "hd_info" on storage
  // API version 2, else the cards of "sd_info".
  int32_t PeekSDInfo(int32_t* status, IPCDEVICE* device, int32_t commId);
  // The loop switch of "harddisk" (any device but a camera without storage
  // API version 2) or of "sd".
  int32_t PeekStorageLoopStatus(int32_t* status, IPCDEVICE* device, int32_t commId);
  // Asks for the disks (hard disks on storage API version 2, else cards),
  // waits at most kDeviceReadWaitMs on the engine's clock without the lock,
  // and reads them with PeekSDInfo. *status: the device's code (-1 when
  // nothing was sent). The wait's result, or IPC_ERR.
  int32_t DoGetDiskInfo(int32_t* status, IPCDEVICE* device, const DeviceRef& ref);
  // Storage handler tasks (engine/tasks/ipc_storage_disk_tasks.h), each
  // reporting on appout: IPC_OK with *outId, or IPC_ERR_ARGUMENT for a
  // refused value (nothing posted; a loop or upload mode other than 0 or 1,
  // more than 256 channels, a disk name empty or over 31 characters).
  int32_t DevReqGetHardDiskInfo(uint32_t* outId, const IPCDeviceId* id);
  int32_t DevReqGetSDCardInfo(uint32_t* outId, const IPCDeviceId* id);
  int32_t DevReqSetStorageLoopStatus(uint32_t* outId, const IPCDeviceId* id, int32_t loop);
  // The format handler task (no caller in the shell: the disk-format
  // executor task is used there).
  int32_t DevReqFormatStorage(uint32_t* outId, const IPCDeviceId* id, const char* diskName);
  int32_t DevReqGetCloudStorageUploadStrategy(uint32_t* outId, const IPCDeviceId* id);
  // plans: seven idle windows; channels: count channel ids.
  int32_t DevReqSetCloudStorageUploadStrategy(uint32_t* outId, const IPCDeviceId* id, const int32_t* channels,
                                              int32_t count, int32_t uploadMode, const struct QZWPlan_s* plans);
  // The format executor tasks (engine/tasks/ipc_storage_format_tasks.h) of
  // the listed device of id: IPC_ERR_NO_DEVICE without it, IPC_ERR_ARGUMENT
  // for a disk name empty or over 31 characters. The format reports its
  // progress on appout (161, 162, 163); the wait polls until the disk has
  // left the formatting state (152, 153 on appout for a failed poll or 300 s).
  int32_t DevReqFormatDisk(uint32_t* outId, const IPCDeviceId* id, const char* diskName);
  int32_t DevReqWaitUntilFormatDiskFinish(uint32_t* outId, const IPCDeviceId* id, const char* diskName);
  // The record-plan executor task (engine/tasks/ipc_storage_plan_tasks.h)
  // for one channel of the listed device of id (IPC_ERR_NO_DEVICE without
  // it). DevReqRecordPlan reads, its result on internal-appout when sync is
  // non-zero; DevReqGetRecordPlan reads to appout, mode 0 or 1 (else, once
  // the device is found, IPC_ERR and nothing posted); DevReqSetRecordPlan writes the plan made of
  // count segments, IPC_ERR with nothing posted for a weekday outside 0..6
  // or more than 10 segments on a day.
  int32_t DevReqRecordPlan(uint32_t* outId, const IPCDeviceId* id, int32_t channel, int32_t sync);
  int32_t DevReqGetRecordPlan(uint32_t* outId, const IPCDeviceId* id, int32_t channel, int32_t mode);
  int32_t DevReqSetRecordPlan(uint32_t* outId, const IPCDeviceId* id, int32_t channel, int32_t count,
                              const struct IPCRecordPlanSegment* segments, int32_t enabled);
  // The plans of count channels of reply commId, read into a zeroed buffer
  // under the lock and kept in the device record (its one plan: the first
  // channel's). *subCode: the reader's code. IPC_OK, or the code mapped.
  // Every camera of the list, through one DevReqRecordPlan each
  // (BATCHGETDEVICERECORDPLANTASK); its result on internal-appout when
  // sync is non-zero.
  int32_t DevReqBatchGetDeviceRecordPlan(uint32_t* outId, int32_t listType, int32_t sync);
  int32_t PeekRecordPlan(int32_t* subCode, IPCDEVICE* device, int32_t commId, const int32_t* channels, int32_t count);
  // A recorder's channel manager (engine/tasks/ipc_chm_tasks.h), each task
  // on the executor: IPC_ERR_NO_DEVICE without the listed recorder of id,
  // IPC_ERR_ARGUMENT for counts or indexes outside what the recorder takes.
  // The add copies count cameras (0..64; 0 only with refreshOnly, which only
  // reads the channel report again).
  int32_t DevReqChmAddDevice(uint32_t* outId, int32_t count, const struct QZWChmAddCamera_s* cameras,
                             const IPCDeviceId* id, int32_t refreshOnly);
  // count channel indexes (1..64, each 0..63), sent as channel ids index + 1.
  int32_t DevReqChmDeleteDevice(uint32_t* outId, int32_t count, const int32_t* indexes, const IPCDeviceId* id);
  int32_t DevReqChmDiscoverDevice(uint32_t* outId, const IPCDeviceId* id);
  // Under the device-list lock, the search state of the recorder's answer
  // commId: *result the reader's code; finished and bandwidth may be null. 0.
  int32_t PeekChmDiscoverStatus(int32_t* result, int32_t* finished, int32_t* bandwidth, IPCDEVICE* device,
                                int32_t commId);
  // Under the device-list lock, the cameras of the answer commId (at most
  // 256 of each list) replace the recorder's added and found cameras;
  // *result the reader's code. IPC_OK, or IPC_ERR (nothing changed) without
  // a request object or room for the lists.
  int32_t MergeChmDeviceLists(int32_t* result, IPCDEVICE* device, int32_t commId);
  // -- record-plan advance and playback (engine/tasks/ipc_storage_playback_tasks.h) --
  // Handler tasks reporting on appout: IPC_OK with *outId, IPC_ERR_ARGUMENT
  // without an id. The set's seconds (pre 5..30, delay 0..600) are checked
  // by the request's schema: a refused one fails the task, nothing sent.
  int32_t DevReqGetPlanAdvance(uint32_t* outId, const IPCDeviceId* id);
  int32_t DevReqSetPlanAdvance(uint32_t* outId, const IPCDeviceId* id, int32_t preRecord, int32_t delayRecord);
  int32_t DevReqGetPlaybackScaleCapability(uint32_t* outId, const IPCDeviceId* id);
  int32_t DevReqGetCondenseVideoInterval(uint32_t* outId, const IPCDeviceId* id);
  // The storage assistant of the id's channel (engine/tasks/ipc_storage_assistant_task.h):
  // loop switch, then the streams and a camera's audio settings.
  int32_t DevReqLoadStorageAssistantInfo(uint32_t* outId, const IPCDeviceId* id);
  // -- the camera behind a recorder channel as a device (engine/tasks/ipc_chm_channel_dev_task.h) --
  // An executor task: IPC_ERR_NO_DEVICE without the listed recorder of id,
  // IPC_ERR_ARGUMENT for a channel index outside 0..255 or an add text over
  // 64 characters (a password cut short could only fail later). An empty
  // or null add text takes the one the last camera add kept for the channel.
  int32_t DevReqAddChannelDev(uint32_t* outId, const IPCDeviceId* id, int32_t channelIndex, const char* addText);
  // -- a recorder's channel cameras' connect information (engine/tasks/ipc_chm_connect_info_task.h) --
  // The channel of id (-1: every channel of capability bit 29); an executor
  // task, IPC_ERR_NO_DEVICE without the listed recorder, IPC_ERR_ARGUMENT
  // for a channel outside -1..255.
  int32_t DevReqGetNVRChannelConnectInfo(uint32_t* outId, const IPCDeviceId* id);
  // ---- end storage, record plans and recorder channel management ----

  // ---- device-model queries and picture files (engine/tasks/ipc_app_context_model*.cpp) ----
  // device-model queries and picture files
 public:
  // Device accessors. Each takes the device-list lock, finds the device of
  // id in its list type (the channel is carried, not looked up), reads or
  // writes one property and releases the lock; what it hands back is
  // copied out before, never a pointer into the record. IPC_ERR_NO_DEVICE
  // for a missing device, IPC_ERR for a null output; the boolean ones
  // answer false for a missing device.
  // The record's values copied into the listed device (IPCDEVICE::CopyFrom).
  int32_t UpdateDevice(const IPCDEVICE* record, const IPCDeviceId* id);
  int32_t CopyIntoDevice(const IPCDEVICE* record, const IPCDeviceId* id);
  // Texts into the caller's buffer of size bytes (kModelCloudIdBytes and
  // kModelOfflineTimeBytes hold any); a text that does not fit gives IPC_ERR
  // and an empty buffer, as a cut id names another device.
  static constexpr size_t kModelCloudIdBytes = 65;
  static constexpr size_t kModelOfflineTimeBytes = 68;
  int32_t GetCloudDeviceId(char* out, size_t size, int64_t deviceId, int32_t listType);
  int32_t GetOfflineTime(char* out, size_t size, const IPCDeviceId* id);
  int32_t GetDeviceKind(const IPCDeviceId* id, int32_t* out);
  int32_t GetPlaybackSupport(const IPCDeviceId* id, int32_t* out);
  int32_t GetPreviewSupport(const IPCDeviceId* id, int32_t* out);
  // The CPE WDS status block (kModelCpeWdsBytes).
  static constexpr size_t kModelCpeWdsBytes = 352;
  int32_t GetCPEWdsStatus(void* out, const IPCDeviceId* id);
  // The greeter settings and a copy of each greeter file (appended).
  int32_t GetGreeterConfig(struct IPCGreeterConfig* config, QZArrayList<QZWGreeterFile_s>* files,
                           const IPCDeviceId* id);
  // The code of the device's check-firmware result; 0 when absent.
  int32_t GetCheckFwVersionState(const IPCDeviceId* id);
  // The code of the last login failure of the device's request object;
  // IPC_ERR without one.
  int32_t DevGetCommStatus(const IPCDeviceId* id);
  // The channel's upload strategy; a channel the device lacks is missing.
  int32_t GetCloudStorageUploadStrategy(const IPCDeviceId* id, int32_t channel);
  // The kind of the weekly record plan (IPCDEVICE::GetRecordPlanKind, 0-5).
  int32_t GetPlanState(const IPCDeviceId* id);
  // How long a disk's video total (free) space records at the main
  // stream's and the audio's bit rates, "%.1f" and engine text 530 day,
  // 531 hour or 532 minute; with no bit rate known the unknown text "--"
  // (still IPC_OK). IPC_ERR and an empty text for a disk the device lacks.
  int32_t GetDiskRecordTimeText(const IPCDeviceId* id, int32_t disk, char* out, size_t size);
  int32_t GetDiskFreeRecordTimeText(const IPCDeviceId* id, int32_t disk, char* out, size_t size);
  // Media encryption capable and switched on.
  bool IsMediaEncryptOn(const IPCDeviceId* id);
  // Online in the id's list type.
  bool GetDeviceFlag(const IPCDeviceId* id);
  bool HasExStream(const IPCDeviceId* id, int32_t type);
  bool HasP2PSupportVersion(const IPCDeviceId* id, const char* version);
  bool HasRelaySupportVersion(const IPCDeviceId* id, const char* version);
  bool HasStreamingSupportVersion(const IPCDeviceId* id, const char* version);
  // IPCDEVICE's comparison (1 newer, 0 equal, -1 older); 0 when absent or
  // without a version.
  int32_t CompareP2PSupportVersion(const IPCDeviceId* id, const char* version);
  int32_t CompareRelaySupportVersion(const IPCDeviceId* id, const char* version);
  int32_t CompareDeviceStreamingSupportVersion(const IPCDeviceId* id, const char* version);
  // The module document's ssl_cer_version against the text, compared alike.
  int32_t CompareDeviceSslCerVersion(const IPCDeviceId* id, const char* version);
  // Stores tree as the list's group tree in dev.db (local 1: the local
  // list, else the cloud's; replaced, not merged) and rebuilds that list's
  // preview order; the save's result (IPC_ERR for a null tree).
  int32_t SaveDeviceGroupTree(class IPCGroupTreeNode* tree, int32_t local);
  bool IsDeviceExist(const IPCDeviceId* id);

  // List copies: a copy of each entry appended to the caller's list, which
  // owns it. IPC_ERR for a null list (before the lock), IPC_ERR_NO_DEVICE for
  // a missing device or channel.
  int32_t GetChmAddedDevices(QZArrayList<QZWChmAddedDevice_s>* list, const IPCDeviceId* id);
  int32_t GetChmProbeDevices(QZArrayList<QZWChmProbeDevice_s>* list, const IPCDeviceId* id);
  int32_t GetClientConnections(QZArrayList<QZWCLIENTCONNECTIONINFO_s>* list, const IPCDeviceId* id);
  int32_t GetPtzPlans(QZArrayList<QZWPTZPLAN_s>* list, const IPCDeviceId* id);
  int32_t GetCloudStorageUploadPlans(QZArrayList<QZWPlan_s>* list, const IPCDeviceId* id, int32_t channel);
  // The presets of the channel at that list position (negative: the first).
  int32_t GetPresets(QZArrayList<IPCPRESET_s>* list, const IPCDeviceId* id, int32_t channel);
  // IPCDeviceListContext::CopyDevices: copies the caller owns; the count.
  int32_t GetDevicesByKind(class IPCDEVICELIST* list, int32_t listType, int32_t withShared);
  // Under the group-tree lock: the tree root of the list type (1 local,
  // else the cloud's) has a group child of that name.
  bool IsDeviceInGroup(const char* groupName, int32_t listType);

  // Query forwarders (engine/tasks/device/ipc_app_context_query_forwarders.cpp).
  // Resource downloads of a device are not supported: both look the device
  // up under the device-list lock and answer -1.
  int32_t DownloadResource(const IPCDeviceId* id);
  int32_t DownloadDeviceResource(const IPCDeviceId* id);
  // Writes the empty text into out (size bytes, none when 0); 0.
  int32_t GetShareStubText(char* out, size_t size);
  // Copies out of the list contexts; 0 (nothing copied) without the context.
  int32_t CopyChildrenProjects(std::vector<struct IPCAppProject_s>* list);
  int32_t CopyRootProjects(std::vector<struct IPCAppProject_s>* list);
  int32_t CopyProjectForest(class IPCPROJECTLIST* list);
  int32_t CopySiteForest(class IPCPROJECTLIST* list);
  int32_t CopyChildrenRegions(std::vector<struct IPCAppRegion_s>* list);
  int32_t CopyRootRegions(std::vector<struct IPCAppRegion_s>* list);
  int32_t CopyAlarms(std::vector<struct QZWAlarm_s>* list);
  int32_t CopyRealtimeAlarms(std::vector<struct QZWAlarm_s>* list);
  int32_t CopyAlarmOverviews(std::vector<struct IPCAppAlarmOverview_s>* list);
  int32_t CopyAlarmTypes(std::vector<struct QZWAlarmType_s>* list);
  int32_t CopyUnreadAlarmNums(std::vector<struct IPCAppUnreadAlarmNum_s>* list);
  int32_t CopyEnterpriseList(std::vector<struct IPCAppEnterprise_s>* list);

  // Cloud-storage channels of the cloud list (IPCDEVICE::IsSupportVideoShare
  // devices; a plain camera is channel 0, a recorder or a multi-sensor
  // camera one entry per channel).
  // 1 in the low byte when the channel's service state is 0, 3 or 5, the
  // state's upper bits above it; 0 without a cloud-service context.
  int32_t IsCloudServiceActive(const char* cloudDeviceId, int32_t channel);
  // Active entries that are not company-share devices to active, inactive
  // ones to inactive (either may be null); the number of entries placed.
  int32_t CollectCloudStorageChannels(std::vector<struct CloudStorageDeviceEntry>* active,
                                      std::vector<struct CloudStorageDeviceEntry>* inactive);
  // The company-share devices in their stored order; the list is emptied
  // first. The number of entries.
  int32_t GetCloudStorageChannelsInOrder(std::vector<struct CloudStorageDeviceEntry>* list);

  // Picture files under the data folder, named "<device id>_<channel>" (a
  // channel below -1 is written -1). Folders and extensions are the fixed
  // kinds only: nothing a caller passes picks a folder.
  enum DevicePictureKind { IPC_PICTURE_HEAT_MAP = 0, IPC_PICTURE_TEMP_PANORAMA = 1, IPC_PICTURE_SETTING = 2 };
  // "<data>/<folder>/<id>_<channel>.<extension>" of the kind (an
  // IPC_PICTURE_ value), its folder made when missing; IPC_ERR (empty path)
  // for another kind and when it does not fit into size.
  int32_t MakeDevicePicturePath(int64_t deviceId, int32_t channel, int32_t size, char* path, int32_t kind);
  int32_t GetHeatMapPicturePath(int64_t deviceId, int32_t channel, int32_t size, char* path);
  int32_t GetTempPanoramaPath(int64_t deviceId, int32_t channel, int32_t size, char* path);
  int32_t GetSettingPicturePath(int64_t deviceId, int32_t channel, int32_t size, char* path);
  // "<data>/cover/<id>_<channel>.jpg" (panorama/ for the panorama): 0 when
  // the file exists; else an empty path and IPC_ERR. IPC_ERR_ARGUMENT for a
  // null path and (empty path) a negative device id.
  int32_t GetCoverPicturePath(char* path, size_t size, int64_t deviceId, int32_t channel);
  int32_t GetPanoramaPicturePath(char* path, size_t size, int64_t deviceId, int32_t channel);
  // "<preset folder>YYYYMMDD_HH.MM.SS.<tick ms>.jpg", the folder made when
  // missing; IPC_ERR (empty path) when it does not fit.
  int32_t MakeSnapshotPath(char* path, size_t size);
  // Removes the plain files of the cover folder; IPC_ERR when it cannot be
  // listed.
  int32_t ClearCoverFolder();
  // Removes one plain file lying directly in a picture folder of the data
  // folder (cover, panorama, preset, heatMap, setting, cache). Any other
  // path, a link, a folder or a name with separators gives IPC_ERR and
  // nothing is removed.
  int32_t RemoveFile(const char* path);
  // ---- end device-model queries and picture files ----

  // ---- firmware checks and the cloud's firmware and plug-in requests (engine/tasks/ipc_app_context_fwcheck*.cpp) ----
  // firmware check: the device (channelIndex -1) or the recorder channel
  // of that 0-based index asks its cloud for new firmware, and what it
  // found goes into its record (IPCDevCheckUpgradeTask). The result on
  // internal-appout when sync is 1, else appout. No look-up: the caller
  // holds device. IPC_ERR_ARGUMENT for no device or an index below -1.
  int32_t DevReqCheckUpgrade(uint32_t* outId, int32_t channelIndex, IPCDEVICE* device, int32_t listType,
                             int32_t sync);
  // The same for the listed device of id, on appout; -6 when it is not listed.
  int32_t DevReqCheckUpgradeById(uint32_t* outId, int32_t channelIndex, const IPCDeviceId* id);
  // The state of the device's firmware check ("action_status": 4 done, 0
  // failed, 5 timed out, else still checking) into *checkStatus, which is
  // zeroed first. 0, the wait's result, or -1 when it was not read.
  int32_t DoGetCheckFwVer(int32_t* status, int32_t* checkStatus, IPCDEVICE* device, const DeviceRef& ref);
  // firmware check of every device: each device online in listType is
  // checked (DevReqCheckUpgrade, channel -1), 20 at a time, by
  // IPCAppCheckFirmwareUpgradeForAllDevice; one result on internal-appout.
  // IPC_ERR_ARGUMENT for a list type that is none.
  int32_t DevReqCheckFirmwareUpgradeForAllDevice(uint32_t* outId, int32_t listType);
  // ---- end firmware checks and the cloud's firmware and plug-in requests ----

  // ---- firmware upgrade (engine/tasks/ipc_app_context_upgrade*.cpp) ----
  // firmware upgrade tasks and their readers
  // The automatic upgrade (DEVICEUPGRADETASK) of count devices of ids, or
  // of channels of them (channels: count indexes, -1 the device; null:
  // every record the whole device); checkFirst 1 has each device check the
  // cloud first. Progress and one final message per record on appout.
  // IPC_ERR_ARGUMENT without ids or for a count outside
  // 1..IPC_DEVICE_BATCH_MAX, else the post's result.
  int32_t DevReqUpgrade(uint32_t* outId, const IPCDeviceId* ids, const int32_t* channels, int32_t count,
                        int32_t checkFirst);
  // The manual upgrade (DEVICEMANUALUPGRADETASK): the file at path (at most
  // 255 characters; its name, after the last '/', without quotes, back-
  // slashes or control characters) uploaded to each device of ids.
  // IPC_ERR_ARGUMENT for a path refused so, else as DevReqUpgrade.
  int32_t DevReqManualUpgrade(uint32_t* outId, const IPCDeviceId* ids, int32_t count, const char* path);
  // Has the device download the firmware its cloud offers; the seconds it
  // says it needs to install into *waitSeconds. 0, or the read's failure.
  int32_t DoDownloadFirmware(int32_t* status, int32_t* waitSeconds, IPCDEVICE* device, const DeviceRef& ref);
  // The cloud's offer to the device: its flags into the device's
  // check-firmware record, the upgrade info into its upgrade-info block.
  int32_t DoGetUpgradeInfo(int32_t* status, struct QZWNewFirmwareFlags_s* flags, IPCDEVICE* device,
                           const DeviceRef& ref);
  // ---- end firmware upgrade ----

  // ---- device maintenance and query tasks, ports and cloud status (engine/tasks/ipc_app_context_maint*.cpp) ----
  // Device queries, executor tasks (ipc_app_context_maint_requests.cpp):
  // each posts one task for the listed device id and returns 0 with *outId
  // its request id, or IPC_ERR_NO_DEVICE / IPC_ERR_ARGUMENT with nothing
  // posted; lists are copied in. The connected clients (with the cloud's
  // location of each IPv4 address) and their number (the result's value);
  // the firmware version of the device (channel -1) or of a channel, its
  // result on internal-appout when sync is set; the deletion of screen-saver
  // pictures (1 to kMaintMaxPictures ids), then the screen saver read again.
  int32_t DevReqGetClientConnectionInfo(uint32_t* outId, const IPCDeviceId* id);
  int32_t DevReqGetNumOfClientConnectionInfo(uint32_t* outId, const IPCDeviceId* id);
  int32_t DevReqGetCurrentSwVersion(uint32_t* outId, int32_t channel, const IPCDeviceId* id, int32_t sync);
  static constexpr int32_t kMaintMaxPictures = 1024;
  int32_t DevReqDelDisplayPicInfo(uint32_t* outId, const IPCDeviceId* id, const int32_t* pictureIds, int32_t count);
  // The service ports, read into the device model or written (ports: a
  // QZWDevicePorts_s, copied; the model is not changed); the cloud binding
  // and the cloud status of the device (the id's channel kept with the
  // task), read into the model (ipc_app_context_maint_requests.cpp).
  int32_t DevReqGetPort(uint32_t* outId, const IPCDeviceId* id);
  int32_t DevReqSetPort(uint32_t* outId, const IPCDeviceId* id, const void* ports);
  int32_t DevReqGetCloudInfo(uint32_t* outId, const IPCDeviceId* id);
  int32_t DevReqGetCloudStatus(uint32_t* outId, const IPCDeviceId* id);
  // The root account's password into out (size at least
  // QZW_ROOT_PASSWORD_SIZE, emptied at once, written just before the result
  // and left empty on a failure; it must outlive the task). The password is
  // never logged, stashed or kept in the model; the caller wipes out after
  // use. A smaller or null buffer: IPC_ERR_ARGUMENT, nothing posted.
  int32_t DevReqGetUserManagementRoot(uint32_t* outId, const IPCDeviceId* id, char* out, size_t outSize);
  // Readers of the cloud replies (ipc_app_context_maint_readers.cpp). The
  // parser's code into *status, the model written under the device-list
  // lock after the parse and only when it read the whole reply: 0, or
  // IPC_ERR (nothing written). channel: the caller's, unused by the model.
  int32_t PeekCloudBindInfo(int32_t* status, IPCDEVICE* device, int32_t commId, int32_t channel);
  int32_t PeekCloudDeviceStatus(int32_t* status, IPCDEVICE* device, int32_t commId, int32_t channel);
  // Read once from a task's run: the device's cloud client record into the
  // model, its firmware download status and progress also into the two
  // outputs (either may be null). *status as DoGetWanStatus's.
  int32_t DoGetCloudClientInfo(int32_t* status, IPCDEVICE* device, const DeviceRef& ref, int32_t* downloadStatus,
                               int32_t* downloadProgress);
  // The cloud-service reply of commId (its "getServiceInfo" for the device's
  // cloud id and channel) into the cloud-service context, with its two
  // times; for kind 1 (share) a service in a state other than 0 and 5 also
  // marks the cloud device as shared. Sends nothing. *status: the parser's
  // code; 0, or IPC_ERR when the reply was not read or not stored.
  int32_t DoGetServiceInfo(int32_t* status, const char* deviceIdText, int32_t channel, int32_t commId, int32_t kind);
  // ---- end device maintenance and query tasks, ports and cloud status ----

  // ---- capability, on-screen display, ROI and unusual-sound settings (engine/tasks/ipc_app_context_imgset*.cpp) ----
  // Capability, OSD, ROI and login-lock settings tasks
  // (ipc_app_context_imgset_requests.cpp): each finds the device of id
  // (IPC_ERR_NO_DEVICE, no task, when it is not listed) and posts its
  // executor task; the result goes to appout. channel: the 0-based channel
  // index (-1 the device itself); the ROI tasks take the id's channel.
  int32_t DevReqGetCapability(uint32_t* outId, const IPCDeviceId* id, int32_t channel);
  int32_t DevReqGetOsdCapability(uint32_t* outId, const IPCDeviceId* id, int32_t channel);
  int32_t DevReqGetROIRegionInfo(uint32_t* outId, const IPCDeviceId* id);
  int32_t DevReqSetROIRegionInfo(uint32_t* outId, const IPCDeviceId* id, const struct IPCRoiInfo* mainRoi,
                                 const struct IPCRoiInfo* minorRoi);
  int32_t DevReqGetUnusualDetection(uint32_t* outId, const IPCDeviceId* id);
  int32_t DevReqSetUnusualDetection(uint32_t* outId, const IPCDeviceId* id, const struct QZWLoginLock_s* lock);
  // Their readers (ipc_app_context_imgset_readers.cpp). A camera's stream
  // capability (PeekVideoStreamCapability) or offered configuration
  // (PeekVideoConf, which marks H.264 and, where the module document lists it,
  // H.265) for its main and minor stream, and its OSD capability: or-in,
  // parsed before the lock; another kind reads nothing and fails only on a
  // failed status word.
  int32_t PeekVideoStreamCapability(int32_t* status, IPCDEVICE* device, int32_t commId, int32_t channel);
  int32_t PeekVideoConf(int32_t* status, IPCDEVICE* device, int32_t commId, int32_t channel);
  int32_t PeekOsdCapability(int32_t* status, IPCDEVICE* device, int32_t commId, int32_t channel);
  // The main and minor region: the device's on a camera, the channel's
  // otherwise (nothing when it is missing). Status = the parser's code.
  int32_t PeekROIRegions(int32_t* status, IPCDEVICE* device, int32_t commId, int32_t channel);
  // A recorder's switch of the channel's main region, from the whole
  // device's list; the parser's code.
  int32_t PeekROIInfo(int32_t* ignored, IPCDEVICE* device, int32_t commId, int32_t channel);
  // One read or set on the caller's own run (the wait is
  // kDeviceReadWaitMs): the scene's options of ref's channel through
  // PeekImageOption; the motion detection's switch and sensitivities,
  // stored once the device took them. Status: the device's code.
  int32_t DoGetImageOption(int32_t* status, int32_t sceneKind, int32_t withArea, IPCDEVICE* device,
                           const DeviceRef& ref);
  int32_t DoSetMotionDetection(int32_t* status, const struct MotionDetectionSettings* settings, IPCDEVICE* device,
                               const DeviceRef& ref);
  // share capability (ipc_imgset_fisheye_requests.cpp): the fish-eye, PTZ
  // and audio capability of the caller's device record (no look-up; the
  // task holds it) or of its channel (0-based, -1 the device), asked at
  // once, each stored with its loaded flag. The result goes to appout
  // (sync 0) or internal-appout. IPC_ERR_ARGUMENT, no task, for a null
  // device or a channel below -1.
  int32_t DevReqGetShareCapability(uint32_t* outId, IPCDEVICE* device, int32_t listType, int32_t channel,
                                   int32_t sync);
  // ---- end capability, on-screen display, ROI and unusual-sound settings ----

  // ---- load-settings (engine/tasks/ipc_app_context_load*.cpp) ----
  // Loads every setting the model keeps of the listed device (id's channel:
  // one channel of a recorder, -1 the device itself) in one executor task
  // (engine/tasks/ipc_load_settings_tasks.h), whose result text is the
  // per-item status string. IPC_ERR_NO_DEVICE when id names no listed
  // device: no task then.
  int32_t DevReqLoadSettings(uint32_t* outId, const IPCDeviceId* id);
  // ---- end load-settings ----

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
  // ---- VMS family: its request objects, contexts and request functions
  // (ipc_app_context_vms.cpp, engine/tasks/vms/) ----
 public:
  // A cloud request object on the VMS REST transport.
  static QZWCOMMHL* NewVmsRestObject(CommConfig* schema, const char* host, int32_t port);
  // The VMS REST object on the account's cloud host, and the one of a
  // launched instance (never the default cloud object, which carries the
  // account's token to every cloud call of the engine). Null before Start.
  QZWCOMMHLCLOUD* GetVmsRestComm();
  QZWCOMMHLCLOUD* GetVmsInstanceComm();
  // Where the family's requests go: the launched instance once a launch
  // made one current, else the account's cloud.
  QZWCOMMHLCLOUD* GetVmsFamilyComm();
  void SetVmsInstanceCurrent(bool on) { vmsInstanceCurrent.store(on); }
  bool IsVmsInstanceCurrent() const { return vmsInstanceCurrent.load(); }
  // Gives target the account's session of the default cloud object: its
  // token as the session cookie and its CSRF token. 0, or -1 when there is
  // no object or no session.
  int32_t SyncVmsSession(QZWCOMMHL* target);
  // Start makes the contexts, Stop frees them (0 also when there are none).
  int32_t SetupEnterpriseListContext();
  int32_t CleanupEnterpriseListContext();
  class EnterpriseListContext* GetEnterpriseListContext() { return enterpriseListContext; }
  int32_t SetupProjectListContext();
  int32_t CleanupProjectListContext();
  class IPCProjectListContext* GetProjectListContext() { return projectListContext; }
  int32_t SetupRegionListContext();
  int32_t CleanupRegionListContext();
  class IPCRegionListContext* GetRegionListContext() { return regionListContext; }
  int32_t SetupAlarmListContext();
  int32_t CleanupAlarmListContext();
  class AlarmListContext* GetAlarmListContext() { return alarmListContext; }
  int32_t SetupAlarmMessageListContext();
  int32_t CleanupAlarmMessageListContext();
  class AlarmMessageListContext* GetAlarmMessageListContext() { return alarmMessageListContext; }
  int32_t SetupAlarmOverviewListContext();
  int32_t CleanupAlarmOverviewListContext();
  class AlarmOverviewListContext* GetAlarmOverviewListContext() { return alarmOverviewListContext; }
  int32_t SetupAlarmTypeListContext();
  int32_t CleanupAlarmTypeListContext();
  class AlarmTypeListContext* GetAlarmTypeListContext() { return alarmTypeListContext; }
  int32_t SetupUnreadAlarmNumListContext();
  int32_t CleanupUnreadAlarmNumListContext();
  class UnreadAlarmNumListContext* GetUnreadAlarmNumListContext() { return unreadAlarmNumListContext; }
  // Posts the launch of VMS instance vmsId (cut to 287 characters; -4 for
  // a null or empty one) to the executor thread; its one result on appout.
  int32_t VMSReqStartLaunch(uint32_t* outId, const char* vmsId);
  // The site and region tasks: the VMS id (and the texts) cut to 287
  // characters, -4 for a null or empty VMS id; the one result on appout,
  // what was read in the project or region list context.
  int32_t VMSReqRootProjects(uint32_t* outId, const char* vmsId);
  int32_t VMSReqChildrenProjects(uint32_t* outId, const char* vmsId, int64_t parentSiteId);
  int32_t VMSReqProjectForest(uint32_t* outId, const char* vmsId, const char* role);
  int32_t VMSReqSiteForest(uint32_t* outId, const char* vmsId, const char* search);
  int32_t VMSReqRootRegions(uint32_t* outId, const char* vmsId, int32_t projectId);
  int32_t VMSReqChildrenRegions(uint32_t* outId, const char* vmsId, int32_t projectId, int32_t parentRegionId);
  // The account and alarm tasks: each stores in its context (enterprise,
  // alarm, alarm type, unread count, alarm message) or in the
  // latest-software block. The id lists are taken over (empty afterwards,
  // also when posting fails); more than QZW_VMS_ALARM_IDS_MAX ids are
  // refused (-4).
  int32_t VMSReqGetEnterpriseInfoList(uint32_t* outId);
  int32_t VMSReqGetCurrentUserInfo(uint32_t* outId, const char* vmsId);
  int32_t VMSReqGetTempkey(uint32_t* outId);
  int32_t VMSReqGetKorvatInfo(uint32_t* outId);
  int32_t VMSReqGetLatestSoftware(uint32_t* outId, const char* vmsId, int32_t kind);
  int32_t VMSReqGetRealtimeAlarmList(uint32_t* outId, const char* vmsId, int64_t startTime, int64_t endTime);
  int32_t VMSReqGetAlarmTypeList(uint32_t* outId, const char* vmsId);
  int32_t VMSReqGetUnreadAlarmNum(uint32_t* outId, const char* vmsId);
  int32_t VMSReqBatchDeleteAlarm(uint32_t* outId, const char* vmsId, std::vector<int64_t>* ids);
  int32_t VMSReqBatchMarkReadAlarm(uint32_t* outId, const char* vmsId, std::vector<int64_t>* ids);
  // The outcome in the device-list context's VMS request result; texts cut
  // to 127 characters, -4 for a null password.
  int32_t VMSReqUpdateDevicePassword(uint32_t* outId, const char* vmsId, int64_t deviceId, int64_t siteId,
                                     const char* password);
  // The VMS resets the password of the listed device with VMS device id
  // deviceId (its organisation and region from the record); the record
  // takes the new password once the VMS did. Cut to 127 characters, -4 for
  // a null password.
  int32_t VMSReqResetDevicePassword(uint32_t* outId, int64_t deviceId, const char* password);
  // The devices and channels of site siteId, of the device kinds named
  // (taken over; none: every kind), into the device-list context's site
  // device list; the result goes to internal-appout. VMS id cut to 127
  // characters, -4 without one.
  int32_t VMSReqDeviceInSite(uint32_t* outId, const char* vmsId, int64_t siteId,
                             std::vector<std::string>* deviceTypes);
  // The VMS device conversion (engine/tasks/vms/ipc_vms_device_tasks.h):
  // a page of a site's devices, one device by its VMS id, the devices of a
  // region, converted into the cloud device list; the result goes to
  // internal-appout. -4 for a null or empty VMS id or one over 127
  // characters (a cut id would name another organisation) and for a
  // negative page.
  int32_t VMSReqDevicePassthrough(uint32_t* outId, const char* vmsId, int64_t siteId, int32_t pageNumber);
  int32_t VMSReqDeviceByDeviceId(uint32_t* outId, const char* vmsId, int64_t deviceId);
  int32_t VMSReqDeviceInRegion(uint32_t* outId, const char* vmsId, int32_t projectId, int32_t regionId);

 protected:
  void SetupVmsContexts();
  void CleanupVmsContexts();
  EnterpriseListContext* enterpriseListContext = nullptr;
  IPCProjectListContext* projectListContext = nullptr;
  IPCRegionListContext* regionListContext = nullptr;
  AlarmListContext* alarmListContext = nullptr;
  AlarmMessageListContext* alarmMessageListContext = nullptr;
  AlarmOverviewListContext* alarmOverviewListContext = nullptr;
  AlarmTypeListContext* alarmTypeListContext = nullptr;
  UnreadAlarmNumListContext* unreadAlarmNumListContext = nullptr;
  std::atomic<bool> vmsInstanceCurrent{false};
  // ---- end VMS family ----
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
  // dev.db of the data folder, opened with the preset folder set. 0;
  // IPC_ERR_STORE_NEWER when the file has a newer version's layout (left
  // untouched); -1 (logged) when it cannot be opened otherwise.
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
  //      ipc_app_context_device_removal.cpp; the default group in
  //      engine/context/ipc_app_context_default_group.cpp) ----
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
  // The handler thread's schedule task (ipc_app_context_handler_schedule.cpp):
  // the set-up hands a new cleanup task to the handler thread, which owns
  // it and runs it on every pass; the clean-up sets none (the handler frees
  // the one it held). 0, or IPC_ERR when no task could be made or the
  // handler refused it (called from inside its own schedule run).
  int32_t SetupAppHandlerScheduleTask();
  int32_t CleanupAppHandlerScheduleTask();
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
  // A second entry of the same load, with the same behaviour.
  int32_t VMSReqLoadVMSDeviceList2(uint32_t* outId, const char* unused, int32_t value);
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
  // Password recovery by phone (engine/tasks/cloud_account): each posts its
  // handler task; the reset's result carries its comm id, by which
  // PeekFindPwdResetPassword reads the new password of that reply.
  int32_t CloudReqFindPasswordSendVerifyCode(uint32_t* outId, const char* phone);
  int32_t CloudReqFindPasswordCheckVerifyCode(uint32_t* outId, const char* phone, const char* verifyCode);
  int32_t CloudReqFindPasswordRegister(uint32_t* outId, const char* phone, const char* name, const char* address,
                                       const char* type, const char* company);
  int32_t CloudReqFindPasswordRequestReset(uint32_t* outId, const char* phone);
  int32_t CloudReqFindPasswordResetPassword(uint32_t* outId, const char* phone, const char* securityCode);
  int32_t PeekFindPwdResetPassword(char* out, size_t size, int32_t commId);
  // A value checked against the recovery service's rule for field of comm
  // (of group's entries when group is given), as its requests check it:
  // the check's result, its text into out (within size; out may be null).
  int32_t FindPwdSanityCheck(const char* field, const char* comm, const char* group, const char* value, char* out,
                             size_t size);
  // The account's verification codes, status, e-mails, device local-password
  // codes, feedback and a device's bind status by its code
  // (engine/tasks/cloud_account): each posts its handler task. The device
  // status result carries its comm id (payload) for PeekDeviceStatusByQRCode.
  // The cloud's service addresses ("all") fetched on the executor: they
  // replace the default table and are stored in dev.db once read.
  int32_t CloudReqGetServiceURLs(uint32_t* outId);
  // A device status reply the default cloud object already holds (the comm
  // id of the device-status result): online and bindStatus, the read's
  // result mapped (-6 -> -16, -5 -> -15, -1 and -2 kept, other -1).
  int32_t PeekDeviceStatusByQRCode(int32_t* online, int32_t* bindStatus, int32_t commId);
  // One value a user entered checked against the schema rule of the field
  // (group null: a comm-level field) on the default cloud, cloud-service
  // and device-manager objects, on the caller's thread: 0, or the rule's
  // code with its text in messageOut (512 bytes, may be null); -1 without
  // the object or an argument.
  int32_t CloudSanityCheck(const char* comm, const char* value, const char* group, const char* field,
                           char* messageOut);
  int32_t CloudServiceSanityCheck(const char* comm, const char* value, const char* group, const char* field,
                                  char* messageOut);
  int32_t DMSanityCheck(const char* comm, const char* value, const char* group, const char* field,
                        char* messageOut);
  int32_t StoreDefaultServiceUrls(const ServiceUrlTable& table);
  // The configuration files the cloud publishes kept up to date in the
  // data folder (engine/tasks/cloud_account): posts the executor task.
  int32_t CloudReqGetMultiVersionConfig(uint32_t* outId);
  // The account's single-request executor tasks (engine/tasks/cloud_account):
  // its login history (kept below, at most QZW_TERMINAL_LOGIN_LOG_MAX
  // entries), a token refresh by a fresh sign-in (texts up to 255
  // characters), whether a firmware update brings the listed device cloud
  // storage (IPC_ERR_NO_DEVICE when it is not listed; the flag is the
  // result's payload) and the bind of a device by its QR code (texts up to
  // 287 characters; the local password is held in memory only).
  int32_t CloudReqGetTerminalLoginLogs(uint32_t* outId);
  int32_t CloudReqRefreshUserToken(uint32_t* outId, const char* account, const char* password);
  int32_t CloudReqCheckFutureSupportCloudStorage(uint32_t* outId, const IPCDeviceId* id);
  int32_t CloudReqBindDeviceByQRCode(uint32_t* outId, const char* qrCode, const char* localUserName,
                                     const char* localPassword);
  int32_t StoreTerminalLoginLogs(const QZWTerminalLoginLog_s* logs, int32_t count);
  // Copies at most capacity entries out; *count the number copied.
  int32_t GetTerminalLoginLogs(QZWTerminalLoginLog_s* out, int32_t capacity, int32_t* count);
  std::mutex terminalLoginLogMutex;
  QZWTerminalLoginLog_s terminalLoginLogs[QZW_TERMINAL_LOGIN_LOG_MAX] = {};
  // Sign-up, password change (logoutAfter: then sign out) and reset
  // (loginAfter: then sign in with the new password).
  int32_t CloudReqRegister(uint32_t* outId, const char* email, const char* cloudPassword, const char* countryCode,
                           int32_t reportCode101);
  int32_t CloudReqModifyPwd(uint32_t* outId, const char* cloudUserName, const char* oldCloudPassword,
                            const char* newCloudPassword, int32_t logoutAfter);
  int32_t CloudReqResetPwd(uint32_t* outId, const char* cloudUserName, const char* cloudPassword,
                           const char* veriCode, int32_t loginAfter);
  int32_t CloudReqSendRegisterVerifyCode(uint32_t* outId, const char* cloudUserName);
  int32_t CloudReqCheckRegisterVerifyCode(uint32_t* outId, const char* cloudUserName, const char* veriCode);
  int32_t CloudReqSendResetPwdVerifyCode(uint32_t* outId, const char* cloudUserName);
  int32_t CloudReqCheckResetPwdVerifyCode(uint32_t* outId, const char* cloudUserName, const char* veriCode);
  int32_t CloudReqGetAccountStatus(uint32_t* outId, const char* cloudUserName);
  int32_t CloudReqGetResetPasswordEmail(uint32_t* outId, const char* email);
  int32_t CloudReqResendEmail(uint32_t* outId, const char* email);
  int32_t CloudReqGetResetDeviceLocalPwdVC(uint32_t* outId, const char* secretCode, const char* encryptedEmail,
                                           const char* locale);
  int32_t CloudReqSendModifyDevPwdVerifyCode(uint32_t* outId);
  int32_t CloudReqGetDeviceStatus(uint32_t* outId, const char* code, int32_t isBarcode);
  int32_t CloudReqGetQrcodeByDeviceID(uint32_t* outId, const char* deviceId);
  // The sharing platforms' keys, fetched for a device of the cloud list
  // (deviceId at most 127 characters) into the context's platform block;
  // GetPlatformInfo copies that block out.
  int32_t CloudReqGetPlatformInfo(uint32_t* outId, const char* deviceId);
  int32_t GetPlatformInfo(QZWPlatformInfo_s* out);
  int32_t SetPlatformInfo(const QZWPlatformInfo_s& info);
  // Wipes the block (a sign-out: the keys are the session's).
  int32_t WipePlatformInfo();
  // The platform block: keys given by the cloud at run time, held in memory
  // only, under its own lock.
  std::mutex platformInfoMutex;
  QZWPlatformInfo_s platformInfo = {};
  int32_t CloudReqUploadFeedback(uint32_t* outId, const char* appName, const char* msg, const char* phoneNumber,
                                 const char* platform, const char* platformVer, const char* appVer);
  // The WeChat binding of a device's alarm messages (device id and union id
  // at most 127 characters): each posts its handler task.
  int32_t CloudReqBindWeChat(uint32_t* outId, const char* deviceId, const char* unionId);
  int32_t CloudReqGetBindStatus(uint32_t* outId, const char* deviceId);
  int32_t CloudReqGetPublicAccountInfo(uint32_t* outId, const char* deviceId);
  int32_t CloudReqGetWeChatUserInfo(uint32_t* outId, const char* deviceId, const char* unionId);
  int32_t CloudReqUnbindWeChat(uint32_t* outId, const char* deviceId, const char* unionId);
  int32_t CloudReqUpdatePushOnOff(uint32_t* outId, const char* deviceId, const char* unionId, int32_t isPushOn);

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
  // At most IPC_LIST_DEVICE_LIMIT ids of 64 characters, 32 per request.
  int32_t CloudReqUpdateAuthorityData(uint32_t* outId, const char* const* deviceIds, int32_t count);
  // Broadcast 9 when the cloud tree's groups hold no device. 0.
  int32_t CheckGroupDevicesAndBroadcast(int32_t unused);
  // The device-group changes of the account (engine/tasks/cloud_devices):
  // each checks its texts (ids 1..64, names 1..32 characters), counts
  // (1..304 entries) and modes (1 or 2), else IPC_ERR_ARGUMENT, and posts
  // its handler task (result on appout).
  int32_t CloudReqAddDeviceGroup(uint32_t* outId, const char* deviceGroupName);
  int32_t CloudReqDeleteDeviceGroup(uint32_t* outId, const char* deviceGroupId);
  int32_t CloudReqSetDeviceGroupName(uint32_t* outId, const char* deviceGroupId, const char* deviceGroupName);
  int32_t CloudReqMoveDeviceBetweenDeviceGroup(uint32_t* outId, const QZWDEVICEGROUPDEVICEINFO_s* entries,
                                               int32_t count, const char* srcDeviceGroupId,
                                               const char* destDeviceGroupId);
  int32_t CloudReqMoveDevicesFromMultiGroup(uint32_t* outId, const QZWDEVICEGROUPDEVICEINFO_s* entries, int32_t count,
                                            const char* destDeviceGroupId);
  int32_t CloudReqUpdateModeForDeviceGroup(uint32_t* outId, const char* deviceGroupId, int32_t activeMode);
  int32_t CloudReqUpdateDeviceAlarmConfig(uint32_t* outId, const char* deviceGroupId, int32_t modeId,
                                          int32_t switchMask, const QZWDEVICEGROUPDEVICEINFO_s* entries,
                                          int32_t count);

  // ---- face comparison lists (engine/tasks/ipc_cloud_visitor_tasks.cpp) ----
  // Posts the reload of comparison list comparisonType (0 or 1, else
  // IPC_ERR_ARGUMENT, as for a null id) of the camera's cloud device id and
  // channel (0 when negative) into the cloud-service context; selector 0
  // asks the face-album service. The result on internal-appout when
  // internalQueue, else on appout.
  int32_t CloudReqGetVisitorListForType(uint32_t* outId, int32_t comparisonType, const char* cloudDeviceId,
                                        int32_t channel, int32_t selector, int32_t internalQueue);
  // The face-album picture of a camera (engine/tasks/cloud_services/ipc_cloud_face_album_task.cpp):
  // its comparison type and both comparison lists into the cloud-service
  // context, the face group of the alarm's list into its device record.
  // IPC_ERR_ARGUMENT (nothing posted) for a null or empty cloud device id
  // or a null device id; a camera that is not listed gets the type only.
  int32_t CloudReqGetCloudFaceAlbumComparisonInfo(uint32_t* outId, const char* cloudDeviceId,
                                                  const IPCDeviceId* device);

  // ---- the account's custom voices (engine/tasks/cloud_services/ipc_cloud_voice_tasks.cpp) ----
  // IPC_ERR_ARGUMENT (nothing posted) for a null text, or no file ids, a
  // null one or more than 100.
  int32_t CloudReqGetCloudVoiceListByPage(uint32_t* outId, int32_t listType);
  int32_t CloudReqGetCloudVoicesDetail(uint32_t* outId, const char* const* fileIds, int32_t count);
  int32_t CloudReqDeleteCloudVoices(uint32_t* outId, const char* const* fileIds, int32_t count);
  int32_t CloudReqModifyCloudVoiceName(uint32_t* outId, const char* fileId, const char* text);
  int32_t CloudReqModifyConvertedTextVoiceState(uint32_t* outId, const char* fileId, int32_t state);
  // Text to speech (engine/tasks/cloud_services/ipc_cloud_text_voice_task.cpp):
  // IPC_ERR_ARGUMENT (nothing posted) for a null text, setting or format.
  int32_t CloudReqConvertTextToVoice(uint32_t* outId, const char* text, const char* voiceType, const char* tone,
                                     int32_t speechRate, const QZWAudioFormat_s* format);
  // A recorded voice file (engine/tasks/cloud_services/ipc_cloud_voice_upload_task.cpp):
  // IPC_ERR_ARGUMENT (nothing posted) for a null value, an empty path, a
  // name whose percent-encoded form takes QZW_VOICE_TEXT_BYTES or more, or a
  // path of 512 bytes or more.
  int32_t CloudReqUploadCloudVoice(uint32_t* outId, const char* text, const char* filePath,
                                   const QZWAudioFormat_s* format);

  // ---- a camera's visitors (engine/tasks/cloud_services/ipc_cloud_visitor_people_tasks.cpp) ----
  // selector: not 0 the visitor service, 0 the face album; watched 0 or 1
  // lists the unwatched or watched visitors only. IPC_ERR_ARGUMENT (nothing
  // posted) for a null text, or no ids, a null id or more than 100; a
  // negative channel is 0. The list's result on internal-appout when
  // internalQueue, every other on appout.
  int32_t CloudReqGetVisitorList(uint32_t* outId, const char* cloudDeviceId, int32_t channel, int32_t watched,
                                 int32_t selector, int32_t internalQueue);
  int32_t CloudReqGetVisitorInfo(uint32_t* outId, const char* cloudDeviceId, int32_t channel, const char* visitorId,
                                 int32_t selector);
  int32_t CloudReqModifyVisitorComment(uint32_t* outId, const char* cloudDeviceId, int32_t channel,
                                       const char* visitorId, const char* comment, int32_t selector);
  int32_t CloudReqDeleteVisitor(uint32_t* outId, const char* cloudDeviceId, int32_t channel, const char* visitorId);
  int32_t CloudReqAddWatchedVisitors(uint32_t* outId, const char* cloudDeviceId, int32_t channel,
                                     const char* const* visitorIds, int32_t count, int32_t selector);
  int32_t CloudReqCancelWatchedVisitors(uint32_t* outId, const char* cloudDeviceId, int32_t channel,
                                        const char* const* visitorIds, int32_t count, int32_t selector);
  int32_t CloudReqAddVisitorsToType(uint32_t* outId, const std::vector<std::string>& visitorIds,
                                    int32_t comparisonType, const char* cloudDeviceId, int32_t channel,
                                    int32_t selector);
  int32_t CloudReqDeleteVisitorsFromType(uint32_t* outId, const std::vector<std::string>& visitorIds,
                                         int32_t comparisonType, const char* cloudDeviceId, int32_t channel,
                                         int32_t selector);
  int32_t CloudReqFetchVisitAlarmConfig(uint32_t* outId, const char* cloudDeviceId, int32_t channel);
  int32_t CloudReqSetVisitAlarmComparisonType(uint32_t* outId, int32_t comparisonType, const char* cloudDeviceId,
                                              int32_t channel, int32_t selector);
  int32_t CloudReqSetVisitAlarmEnabled(uint32_t* outId, int32_t enabled, const char* cloudDeviceId,
                                       int32_t channel);

  // ---- a camera's visit history (engine/tasks/cloud_services/ipc_cloud_visit_history_tasks.cpp) ----
  // selector: not 0 the visit history, 0 the face history. IPC_ERR_ARGUMENT
  // (nothing posted) for a null text, or no entries or more than 100 to
  // delete; a negative channel is 0.
  int32_t CloudReqGetHistoryCalendar(uint32_t* outId, const char* startDate, const char* endDate,
                                     const char* cloudDeviceId, int32_t channel, int32_t selector);
  int32_t CloudReqGetHistoryCountForDate(uint32_t* outId, const char* date, const char* cloudDeviceId,
                                         int32_t channel);
  // The visitor, start and end times of args.
  int32_t CloudReqGetSingleVisitHistoryByPage(uint32_t* outId, const IPCVisitorHistoryArgs& args);
  // The visitor, start and end dates of args.
  int32_t CloudReqGetVisitDatesForSingler(uint32_t* outId, const IPCVisitorHistoryArgs& args);
  int32_t CloudReqGetVisitHistoryByPage(uint32_t* outId, const char* cloudDeviceId, int32_t channel, int64_t start,
                                        int64_t end, int32_t selector);
  int32_t CloudReqGetVisitHistoryCountForSinglerAtDate(uint32_t* outId, const char* visitorId, const char* date,
                                                       const char* cloudDeviceId, int32_t channel);
  int32_t CloudReqGetVisitHistoryCountForSingler(uint32_t* outId, const char* visitorId, const char* cloudDeviceId,
                                                 int32_t channel);
  int32_t CloudReqGetVisitorCountOfDate(uint32_t* outId, const char* date, const char* cloudDeviceId,
                                        int32_t channel, int32_t selector);
  int32_t CloudReqGetVisitorsFromHistoryByPage(uint32_t* outId, const char* cloudDeviceId, int32_t channel,
                                               int32_t selector);
  int32_t CloudReqGetVisitorsFromHistoryOfDate(uint32_t* outId, const char* date, const char* cloudDeviceId,
                                               int32_t channel, int32_t selector);
  int32_t CloudReqDeleteHistory(uint32_t* outId, const std::vector<int64_t>& timestamps, const char* cloudDeviceId,
                                int32_t channel);

  // ---- a doorbell's ring history (engine/tasks/cloud_services/ipc_cloud_ring_tasks.cpp) ----
  // IPC_ERR_ARGUMENT (nothing posted) for a null device id, date or
  // timestamps, or a count of rings outside 1..100; a negative channel is 0.
  int32_t CloudReqGetRingHistoryList(uint32_t* outId, const char* cloudDeviceId, int32_t channel, int64_t start,
                                     int64_t end);
  int32_t CloudReqGetRingHistoryCountOfDate(uint32_t* outId, const char* cloudDeviceId, int32_t channel,
                                            const char* date);
  int32_t CloudReqDeleteRingHistoryList(uint32_t* outId, const char* cloudDeviceId, int32_t channel, int32_t count,
                                        const int64_t* timestamps);
  int32_t CloudReqCleanAllRingHistoryList(uint32_t* outId, const char* cloudDeviceId, int32_t channel);
  int32_t CloudReqGetRingAlarmConfig(uint32_t* outId, const char* cloudDeviceId, int32_t channel);
  int32_t CloudReqModifyRingAlarmConfig(uint32_t* outId, const char* cloudDeviceId, int32_t channel,
                                        int32_t enabled);
  // ---- company share services (engine/tasks/cloud_services/ipc_cloud_company_tasks.cpp) ----
  // Each posts its task (IPC_ERR_ARGUMENT for a null device id, a negative
  // count or a null list of entries to count) and returns the post's result; the result comes on
  // appout, the valid devices' on internal-appout when internalQueue. The
  // add and delete send the entries' device channels in batches of 100 and
  // then reload the valid devices; the company services' restart starts the
  // stored list again, else one more page is appended; the inquiry's result
  // has kind 1 with the in-service flag as its payload.
  int32_t CloudReqAddValidDevicesForCompany(uint32_t* outId, const struct CloudStorageDeviceEntry* entries,
                                            int32_t count);
  int32_t CloudReqDeleteValidDevicesForCompany(uint32_t* outId, const struct CloudStorageDeviceEntry* entries,
                                               int32_t count);
  int32_t CloudReqGetCompanyServices(uint32_t* outId, uint8_t restart);
  int32_t CloudReqGetCurCompanyShareService(uint32_t* outId);
  int32_t CloudReqGetValidDevicesOfCompanyShare(uint32_t* outId, int32_t internalQueue);
  int32_t CloudReqInquireDevInCompanyService(uint32_t* outId, const char* cloudDeviceId, int32_t channel);

  // ---- cloud-storage events (engine/tasks/cloud_services/ipc_cloud_event_tasks.cpp) ----
  // Each posts its task (IPC_ERR_ARGUMENT for a null device id or a bad
  // list) and returns the post's result. The window's result comes on
  // internal-appout (the day task awaits it), the others' on appout.
  int32_t CloudReqGetEventListByTime(uint32_t* outId, const char* cloudDeviceId, int32_t channel, int64_t startMs,
                                     int64_t endMs);
  int32_t CloudReqGetEventListOneDay(uint32_t* outId, const char* cloudDeviceId, int32_t channel,
                                     int64_t dayStartMs, int64_t dayEndMs);
  int32_t CloudReqDeleteCloudEvents(uint32_t* outId, const char* cloudDeviceId, int32_t channel,
                                    const int64_t* timestamps, int32_t count);

  // ---- every device's cloud storage (engine/tasks/cloud_services/ipc_cloud_all_device_tasks.cpp) ----
  // The service information of every cloud device and channel by the
  // service flags (bit 0 storage, bit 1 share); the result on internal-appout
  // when queueFlag, else on appout. The event counts of date (at most 15
  // characters, else IPC_ERR_ARGUMENT) of the listed devices with records.
  int32_t CloudReqGetServiceInfoForAllDevice(uint32_t* outId, int32_t serviceFlags, int32_t queueFlag);
  int32_t CloudReqGetDevsEventRecordNumForDate(uint32_t* outId, const char* date);
  // The context's list of the device channels with recordings, own,
  // shared and no longer bound (ipc_cloud_record_devices_task.cpp); the
  // result on internal-appout when queueFlag, else on appout.
  int32_t CloudReqGetAllDevsForCloudStorageRecord(uint32_t* outId, int32_t queueFlag);

  // ---- a channel's cloud services (engine/tasks/cloud_services/ipc_cloud_service_command_tasks.cpp) ----
  // Each posts its handler task (IPC_ERR_ARGUMENT for a missing text; the
  // probation check of kind 4 needs no device) and returns the post's
  // result; the result comes on appout. A negative channel is sent as 0.
  // A face picture of the user's own into a camera's cloud face album: the
  // record's picture path, device id, channel, watch flag, comparison type
  // and mode (its address and path are the task's). One executor task whose
  // result (text: the new visitor id) arrives on appout. IPC_ERR_ARGUMENT
  // for a text that does not end inside its field.
  int32_t CloudReqUploadUserDefPicByMultiPart(uint32_t* outId, const IPCAppUploadUserDefPicInfo& request);
  int32_t CloudReqCheckProbation(uint32_t* outId, const char* deviceId, int32_t kind);
  int32_t CloudReqGetServiceInfo(uint32_t* outId, const char* deviceId, int32_t channel, int32_t kind);
  int32_t CloudReqEnableService(uint32_t* outId, const char* deviceId, int32_t channel, const char* serviceId,
                                int32_t enable);
  int32_t CloudReqStartService(uint32_t* outId, const char* deviceId, int32_t channel, const char* serviceId);
  int32_t CloudReqGetPredictEndTime(uint32_t* outId, const char* deviceId, int32_t channel, const char* serviceId);
  int32_t CloudReqGetEventCountOfDate(uint32_t* outId, const char* deviceId, int32_t channel, const char* date);
  // The latest package's product id in the result's value; the calendar
  // days and the event pages into the context (firstPage starts again and
  // replaces, else the page goes on from the stored cursor and appends);
  // the devices a service can move to (append goes on after those stored;
  // IPC_ERR for a null out id).
  int32_t CloudReqGetLatestServiceInfo(uint32_t* outId, const char* deviceId, int32_t channel);
  int32_t CloudReqStorageGetEventCalendar(uint32_t* outId, const char* deviceId, int32_t channel,
                                          const char* startDate, const char* endDate);
  int32_t CloudReqStorageGetEvents(uint32_t* outId, const char* deviceId, int32_t channel, int32_t firstPage);
  int32_t CloudReqStorageGetDevicesForTransfer(uint32_t* outId, int32_t append, int32_t kind);
  // A page of 20 of the channel's packages (using, paused, unused) into the
  // context (firstPage starts again, else after those stored), then the
  // channel's current service.
  int32_t CloudReqGetServiceList(uint32_t* outId, const char* deviceId, int32_t channel, int32_t firstPage,
                                 int32_t kind);
  // Probation opening, service moves and the automatic probation start
  // (ipc_cloud_service_marks.cpp, ipc_auto_start_service_task.cpp). Opening
  // marks the device's other channels, a move the channel it went to; both
  // answer on appout. The transfer refuses (IPC_ERR) a null out id or
  // device id. The automatic start (an executor task, appout) asks first,
  // when checkFirst is set, whether the channel's probation was used, opens
  // it when it was not, then reads the channel's service: kind 4 with the
  // payload 1 when it opened the probation.
  int32_t CloudReqOpenProbationService(uint32_t* outId, const char* deviceId, int32_t channel, int32_t deviceType,
                                       int32_t kind);
  int32_t CloudReqStorageTransferService(uint32_t* outId, const char* sourceDeviceId, int32_t sourceChannel,
                                         const char* destDeviceId, int32_t destChannel, int32_t kind);
  int32_t CloudReqAutoStartService(uint32_t* outId, const char* cloudDeviceId, int32_t channel, int32_t checkFirst);

  // ---- the order shop's address and salt (ipc_app_context_order_shop.cpp) ----
  // Deployment settings of the cloud-order object, read when it is made
  // (set them before Start): the shop's address "https://host[:port]" (none
  // set: the object has no host) and the salt its requests are signed with,
  // 40 hexadecimal digits, a secret (never logged, wiped with the context;
  // none set: no order request is sent). -1 (no change) for a null or
  // malformed value.
  int32_t SetCloudOrderUrl(const char* url);
  int32_t SetCloudOrderSalt(const char* salt);
  const char* GetCloudOrderUrl() const { return orderShop.url; }

 protected:
  IPCOrderShopSettings orderShop;

 public:

  // ---- the shop (engine/tasks/cloud_services/ipc_cloud_order_tasks.cpp) ----
  // Each posts its handler task (IPC_ERR_ARGUMENT for a missing record or
  // text, or an id list outside 1..QZW_ORDER_STATE_IDS_MAX) and returns the
  // post's result; the result comes on appout. serviceKind picks the shop:
  // 0 cloud storage, 1 paid sharing, 4 window preview.
  int32_t CloudReqAddDelivery(uint32_t* outId, const QZWCloudServiceDelivery_s* delivery, int32_t serviceKind);
  int32_t CloudReqEditDelivery(uint32_t* outId, const QZWCloudServiceDelivery_s* delivery, int32_t serviceKind);
  int32_t CloudReqDeleteDelivery(uint32_t* outId, int32_t deliveryId, int32_t serviceKind);
  int32_t CloudReqGetDelivery(uint32_t* outId, int32_t serviceKind);
  int32_t CloudReqAddInvoice(uint32_t* outId, const QZWCloudServiceInvoice_s* invoice, int32_t serviceKind);
  int32_t CloudReqGetInvoices(uint32_t* outId, const char* const* orderIds, int32_t count, int32_t serviceKind);
  int32_t CloudReqGetLatestInvoices(uint32_t* outId, int32_t serviceKind, int32_t limit);
  // The delivery areas a shop page picks an address from, read from the
  // areas file at path into provinces; posts nothing
  // (engine/context/cloud_receipt_areas.h gives the file and the results).
  int32_t LoadReceiptAreas(const char* path, QZArrayList<IPCAppCloudServiceReceiptProvince>* provinces);
  int32_t CloudReqSearchInvoiceInfo(uint32_t* outId, const char* keywords, int32_t serviceKind);
  int32_t CloudReqCreateOrder(uint32_t* outId, const QZWCloudServiceOrderInfo_s* order, int32_t serviceKind);
  int32_t CloudReqUpgradeService(uint32_t* outId, const QZWCloudServiceOrderInfo_s* order, const char* serviceId,
                                 int32_t serviceKind);
  // firstPage empties the listed orders of that state (0 all) first; else
  // the page starts after the last listed order of that state.
  int32_t CloudReqInquireOrder(uint32_t* outId, int32_t orderState, int32_t firstPage, int32_t serviceKind);
  int32_t CloudReqInquireOrderById(uint32_t* outId, const char* orderId, int32_t serviceKind);
  int32_t CloudReqPayOrder(uint32_t* outId, const char* orderId, int32_t payType, int32_t serviceKind);
  int32_t CloudReqUpdateOrderState(uint32_t* outId, int32_t orderState, const char* const* orderIds, int32_t count,
                                   int32_t serviceKind);
  int32_t CloudReqInquireNeedDisplayMall(uint32_t* outId, const char* version);

  // ---- cloud device list (engine/tasks/ipc_app_context_cloud_device_requests.cpp) ----
  // Each posts its executor task with the result on internal-appout (other
  // code waits for it) and returns the post's result. The list load pages
  // through the account and merges it into list type 0 (an account above
  // the list's cap loads to the cap and ends with IPC_ERR_DEVICE_LIMIT);
  // statEventId > 0 adds its phase "GetDeviceList" to that event.
  int32_t CloudReqGetDeviceListFromCloud(uint32_t* outId, int32_t statEventId);
  // The same fetch under the name the start's list load uses.
  int32_t CloudReqGetDeviceList(uint32_t* outId, int32_t statEventId) {
    return CloudReqGetDeviceListFromCloud(outId, statEventId);
  }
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
  // The video-port request of a device the keep-alive walk sends: an
  // executor task whose result goes to internal-appout; ports: count
  // QZWShareEntry_s (none when null or 0), copied
  // (ipc_app_context_maint_requests.cpp).
  virtual int32_t DevReqGetVideoPort(uint32_t* outId, const IPCDeviceId* id, const void* ports, int32_t count);
  // The task-layer request behind it. The virtual stays in this library,
  // whose table of virtual operations is built without the tasks; the
  // task layer installs this one when it starts the engine (AppReqStart).
  int32_t PostVideoPortRequest(uint32_t* outId, const IPCDeviceId* id, const void* ports, int32_t count);
  using VideoPortPoster = int32_t (IPCAPPCONTEXT::*)(uint32_t*, const IPCDeviceId*, const void*, int32_t);
  // Set once, before the engine's threads run the walk (the start request
  // posts after it), so they read it without a lock; a later start changes
  // nothing.
  void InstallVideoPortPoster(VideoPortPoster poster) {
    if (videoPortPoster == nullptr) videoPortPoster = poster;
  }

 protected:
  VideoPortPoster videoPortPoster = nullptr;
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
  // ---- onboarding (context: ipc_app_context_onboard*.cpp; requests: engine/tasks/onboarding/) ----
 public:
  // The onboarding context, made on first use (never null once made; null
  // only when it cannot be made). Freed by Stop and by the destructor.
  class IPCONBOARDCONTEXT* GetOnboardContext();
  int32_t SetupOnboardContext();
  int32_t CleanupOnboardContext();
  // The onboarding device's code fields (IPCUtils rules); -1 for a code
  // that is no onboarding code.
  virtual int32_t GetOnboardBrand();
  virtual int32_t GetOnboardBandClass();
  virtual int32_t GetOnboardModelDigit();
  virtual int32_t GetOnboardDeviceKind();
  virtual int32_t GetOnboardPasswordFlag();
  // -1 for null; 1 for a valid code; 2 for another text of exactly 256
  // characters; else -1.
  virtual int32_t CheckOnboardCodeText(const char* text);
  // 5 and 15 give 0, 6 and 16 give 1, any other -1.
  virtual int32_t MapWifiType(int32_t type);
  // Gives the onboarding device a fresh request object (with the device
  // schema, so that its builders check their values) on the set-up's port
  // and address, and the set-up's texts. 0, or -1 for a null argument.
  virtual int32_t SetupOnboardDevice(IPCDEVICE* device, const struct IPCOnboardSetup* setup,
                                     const IPCDeviceId* key);
  // Accessors of the onboarding context (ipc_app_context_onboard.cpp).
  int32_t StartOnboard(const char* address, int32_t httpPort, int32_t httpsSupport);
  // fromId 1: text is a device id, upper-cased and made into a code. -1
  // (the stored code kept) when the result is no acceptable code text.
  int32_t SetOnboardCode(const char* text, int32_t fromId);
  // code: IPC_ONBOARD_CODE_TEXT_BYTES.
  int32_t GetOnboardCodeAndMode(char* code, int32_t* mode);
  int32_t GetOnboardConnectStatus(int32_t* status);
  // macText: IPC_MAC_TEXT_BYTES.
  int32_t GetOnboardReply(int32_t* word, int32_t* waitMs, char* macText);
  int32_t GetOnboardWifiList(struct QZWOnboardWifiInfo* out, int32_t capacity, int32_t* count);
  int32_t GetOnboardDeviceState(int32_t* online, int32_t* state, int32_t* kind, int32_t* subType);
  int32_t GetOnboardDevicePassword(char* out, size_t size);
  int32_t SetOnboardDevicePassword(const char* password);
  int32_t SetOnboardDeviceServer(const char* host, int32_t port);
  int32_t CheckOnboardSsid(const char* value, char* messageOut);
  int32_t CheckOnboardWifiPassword(const char* password, int32_t encryption, char* messageOut);
  static int32_t ComputeOnboardValue(int32_t kind, int32_t a, int32_t b);
  // (mode, two values, code): the code's device id taken and the context's
  // checksum run, which holds no rule of its own yet. 0; -1 for a null code.
  int32_t CheckOnboardCodeChecksum(int32_t mode, int32_t a, int32_t b, const char* code);
  // The factory password of new onboarding devices is a deployment
  // setting: none is built in, and a login that asks for it without one
  // set is refused. Copied (at most 64 characters), wiped at clean-up.
  int32_t SetOnboardDefaultPassword(const char* password);
  int32_t CopyOnboardDefaultPassword(char* out, size_t size);
  // Request functions (engine/tasks/onboarding/ipc_app_context_onboard_requests.cpp).
  int32_t DevReqOnboardGetWanStatus(uint32_t* outId);
  int32_t DevReqOnboardScanWifi(uint32_t* outId);
  int32_t DevReqOnboardSendWifiInfo(uint32_t* outId, const struct QZWOnboardWifiInfo* entry);
  int32_t DevReqOnboardStopScan(uint32_t* outId);
  int32_t DevReqOnboardModifyDevName(uint32_t* outId, const char* name);
  int32_t DevReqOnboardModifyDistance(uint32_t* outId, int32_t autoDistance, int32_t ackNumber);
  int32_t DevReqOnboardConnectWifi(uint32_t* outId, const struct QZWOnboardWifiInfo* entry);
  int32_t DevReqOnboardLogin(uint32_t* outId, const char* user, const char* password, int32_t useDefault);
  int32_t DevReqOnboardModifyIp(uint32_t* outId, const char* address, const char* netmask, int32_t deviceFlag,
                                const IPCDeviceId* id);
  int32_t DevReqOnboardGetConnectStatus(uint32_t* outId);
  int32_t DevReqOnboardCpeScanWifi(uint32_t* outId);
  // Adds the onboarding device once it is on the user's network: to the
  // cloud account (list 0) by its code (DevReqAddDeviceByQRCode with its
  // address, the option and the event, not synchronous), to any other list
  // by its address on httpPort under its own id (DevReqAddDevice, stream
  // type 0, the option for the cloud, 1 for the list add). IPC_ERR before
  // the onboarding context exists.
  int32_t DevReqAddOnboardDevice(uint32_t* outId, int32_t listType, int32_t httpPort, const char* user,
                                 const char* password, int32_t option, int32_t trackEventId);
  // Router Wi-Fi settings and the Wi-Fi strength check
  // (engine/tasks/onboarding/ipc_app_context_router_requests.cpp).
  // routerMac: the MAC text of the router the camera is connected to;
  // expectedSsid: at most 32 characters (a longer one is refused).
  int32_t AppReqFetchConnectedQzRouterSetting(uint32_t* outId, const char* routerMac, const char* expectedSsid);
  // durationSeconds (1 or more) becomes the check's lifetime.
  int32_t AppReqCheckWifiStrength(uint32_t* outId, int32_t durationSeconds);

 protected:
  std::mutex onboardMutex;
  class IPCONBOARDCONTEXT* onboardContext = nullptr;
  char acOnboardDefaultPassword[65] = {};
  // ---- end onboarding ----

 public:
  // ---- friends (engine/tasks/friends/ipc_app_context_friend_requests.cpp) ----
  // Executor tasks on the cloud-service object, results kind -1 (537, 538,
  // 540). Add and alias answer on appout; the others on internal-appout
  // when internal is non-zero, else on appout. Null texts go as empty.
  int32_t CloudReqAddFriend(uint32_t* outId, const char* account, const char* alias);
  int32_t CloudReqModifyAlias(uint32_t* outId, const char* account, const char* alias);
  int32_t CloudReqDeleteFriend(uint32_t* outId, const char* account, int32_t internal);
  // The whole list into the friend-list context, sorted at the end.
  int32_t CloudReqGetFriendList(uint32_t* outId, int32_t internal);
  // The user's IPCSHAREDID rows to the cloud; the rows it takes are deleted.
  int32_t CloudReqSyncFriendList(uint32_t* outId, int32_t internal);
  // The sync on internal-appout, waited for up to IPC_FRIEND_SYNC_WAIT_MS
  // on the caller's thread (never the executor's); 0 whatever it gave.
  int32_t CloudReqSyncFriendListAndWait();

  // ---- share tasks (engine/tasks/sharing/ipc_app_context_share_requests.cpp) ----
 public:
  // internal non-zero: the result goes to internal-appout, else appout.
  // Texts that do not fit their field (a share id of 64, a cloud device id
  // of 65, an account of 256) are refused with IPC_ERR_ARGUMENT, nothing
  // posted: a cut one would name another share, device or account.
  int32_t CloudReqGetShareListAsOwner(uint32_t* outId, int32_t internal);
  // deviceCheck non-zero: the shared-in devices are checked after the save.
  int32_t CloudReqGetShareListAsSharer(uint32_t* outId, int32_t deviceCheck, int32_t internal, int32_t statEventId);
  // The intimate shares the user gave of one device channel, or to one account.
  int32_t CloudReqGetIntimateShareListAsOwner(uint32_t* outId, const char* deviceId, int32_t subDevice,
                                              int32_t internal);
  int32_t CloudReqGetIntimateShareListAsOwnerBySharer(uint32_t* outId, const char* sharer, int32_t internal);
  int32_t CloudReqGetIntimateShareInfo(uint32_t* outId, const char* shareId, int32_t internal);
  // mode 1: cancel as owner (owner list), 0: as sharer (received list).
  int32_t CloudReqCancelShare(uint32_t* outId, int32_t mode, const char* sharer, int32_t internal);
  int32_t CloudReqCancelShareById(uint32_t* outId, int32_t mode, const std::vector<std::string>* ids,
                                  int32_t internal);
  int32_t CloudReqCancelShareList(uint32_t* outId, int32_t mode, const std::vector<IPCShareInfo>* shares,
                                  int32_t internal);
  int32_t CloudReqCancelShareOfDevice(uint32_t* outId, int32_t mode, int64_t deviceId, int32_t channel,
                                      int32_t internal);
  // The share is copied: the caller need not keep it.
  int32_t CloudReqAddSocialShare(uint32_t* outId, const IPCShareInfo* share);
  int32_t CloudReqModifySocialShare(uint32_t* outId, const IPCShareInfo* share);
  // The knock of the device ref names (IPC_ERR_NO_DEVICE, nothing posted,
  // when it is not listed): count entries copied; result on internal-appout.
  int32_t CloudReqKnockShare(uint32_t* outId, const DeviceRef* ref, const struct QZWShareEntry_s* entries,
                             int32_t count, int32_t mandatory, int32_t shareType, int32_t refresh);
  // Answers at once (a code-0 message with text 537 on appout, a fresh
  // request id) when the owner list is asked for, not forced, and no share
  // changed since the last fetch; else the owner or received list fetch.
  // (ipc_app_context_share_access.cpp)
  int32_t CloudReqLoadShareList(uint32_t* outId, int32_t owner, int32_t force);
  // The share lists' accessors: copies taken under the share lock. -1 when
  // there is no share context or a null argument; else the context's result.
  int32_t BuildShareLink(char* out, size_t size, const char* shareId);
  int32_t GetSharesOfDevice(std::vector<IPCShareInfo>* out, int64_t deviceId, int32_t channel, int32_t owner);
  int32_t GetSharesOfSharer(std::vector<IPCShareInfo>* out, const char* sharer);
  int32_t FindShareById(IPCShareInfo* out, const char* shareId, int32_t owner);
  int32_t GetOwnerShares(std::map<std::pair<int64_t, int32_t>, std::vector<IPCShareInfo>>* out);
  int32_t GetSharerShares(std::map<std::string, std::vector<IPCShareInfo>>* out);
  // 0 as well when there is no share context.
  int32_t RefreshDeviceShareState(int32_t owner);
  // ---- end share tasks ----

  // ---- group shares and the intimate share switch (engine/tasks/sharing/ipc_app_context_share_group_requests.cpp) ----
 public:
  // The shares are copied (null: none, success at once). More sharer
  // accounts than a share group takes (QZW_SHARE_GROUP_ACCOUNTS_MAX: all
  // of them for the add and for a modify of one device, one in one-sharer
  // mode) or a sharer text without its end: IPC_ERR_ARGUMENT, nothing posted.
  int32_t CloudReqAddDeviceShare(uint32_t* outId, const std::vector<IPCShareInfo>* shares);
  int32_t CloudReqModifyDeviceShare(uint32_t* outId, const std::vector<IPCShareInfo>* shares, int32_t oneSharer);
  // The share ids to switch off and on (null: none) of the cloud device id
  // and sub-device; a list over QZW_SHARE_ENABLE_IDS_MAX, an id of 64 or a
  // device id of 65 characters or more: IPC_ERR_ARGUMENT, nothing posted.
  int32_t CloudReqChangeIntimateShareEnableStatus(uint32_t* outId, const std::vector<std::string>* disableIds,
                                                  const std::vector<std::string>* enableIds, const char* deviceId,
                                                  int32_t subDevice);
  // ---- end group shares ----
  // ---- share-and-friend composites (engine/tasks/modules/ipc_app_context_composite_requests.cpp) ----
  // Forced, or with the shares changed: one fetch of the friend list, the
  // owner shares and every device's services; while a fetch runs its id is
  // handed out and nothing starts. Else a success at once (PostSuccessAtOnce).
  int32_t CloudReqGetShareListAndFriendList(uint32_t* outId, int32_t force);
  // Deletes the friend and cancels the owner's shares to it; an account
  // longer than its field is refused (a cut one names another account).
  int32_t CloudReqDeleteFriendAndShareInfos(uint32_t* outId, const char* account);
  // A code-0 result with text 537 under a fresh request id, put on appout
  // now; when appout refuses it, failLine is logged and -1 returned.
  // (engine/tasks/sharing/ipc_app_context_share_access.cpp)
  int32_t PostSuccessAtOnce(uint32_t* outId, const char* failLine);
  // The app configuration request, its result on internal-appout;
  // *outCommId (may be null) gets the task's comm request id at creation.
  // (engine/tasks/cloud_devices/ipc_app_context_group_requests.cpp)
  int32_t CloudReqGetAppConfig(uint32_t* outId, int32_t* outCommId);
  // ---- end share-and-friend composites ----
};
