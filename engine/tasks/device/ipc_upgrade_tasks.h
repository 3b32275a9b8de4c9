// The firmware upgrade tasks: one task upgrades several devices, or
// channels of a recorder, each through its own record and state machine.
//
// DEVICEUPGRADETASKBASE steps every record once per executor pass: the
// start, the connect (a real device login, waited for), the wait while the
// device installs and restarts, the reconnect, the version read and the
// final message. DEVICEUPGRADETASK (automatic) has the device check the
// cloud, download and install; DEVICEMANUALUPGRADETASK streams a local
// firmware file to the device as a multipart/form-data body.
//
// Every record posts progress messages {request id, kind, percent, device
// id} and exactly one final message {request id, result, stash number,
// device id}, also when the task is cancelled or stopped (-13). Every wait
// is bounded on the monotonic clock, and a firmware version that did not
// change is a failure. The session token of the upload path is never
// logged.
#pragma once
#include <stdint.h>
#include <stdio.h>

#include <memory>
#include <vector>

#include "engine/context/ipc_device_id.h"
#include "engine/tasks/ipc_base_executor_task.h"
#include "engine/tasks/system_storage/ipc_storage_task_kit.h"
#include "vms-libs/util/byte_ring.h"

class DevicePinCheck;
class QZ_HTTPCLIENT;
class QZWCOMMHLIPC;
struct DeviceRoute;

// Texts of an upgrade record's final message, shared by both upgrades.
constexpr int32_t kUpgradeTextSuccess = 241;
constexpr int32_t kUpgradeTextFailure = 242;
constexpr int32_t kUpgradeTextTimeout = 245;

#define UPGRADE_VERSION_SIZE 129
#define UPGRADE_RESULT_TEXT_SIZE 512
#define UPGRADE_PATH_SIZE 256
#define UPGRADE_RING_SIZE 4096

// The record states; the subclasses give 10, 17..20 and 23..28 their own
// meaning. Changed only through DEVICEUPGRADETASKBASE::SetRecordState.
enum UpgradeRecordState : int32_t {
  UPGRADE_STOP = -1,
  UPGRADE_START = 0,
  UPGRADE_CONNECT = 1,
  UPGRADE_WAIT_CONNECT = 2,
  UPGRADE_BEGIN = 10,
  UPGRADE_DISCONNECT = 11,
  UPGRADE_WAIT_RESTART = 12,
  UPGRADE_RECONNECT = 13,
  UPGRADE_WAIT_RECONNECT = 14,
  UPGRADE_DONE = 15,
  UPGRADE_STEP_17 = 17,  // automatic: download; manual: wait for the upload path
  UPGRADE_STEP_18 = 18,  // automatic: wait for the download answer; manual: open the upload
  UPGRADE_STEP_19 = 19,  // automatic: poll the download
  UPGRADE_STEP_20 = 20,  // automatic: wait for the poll; manual: one upload step
  UPGRADE_READ_VERSION = 21,
  UPGRADE_WAIT_VERSION = 22,
  UPGRADE_CHECK = 23,
  UPGRADE_WAIT_CHECK = 24,
  UPGRADE_POLL_CHECK = 25,
  UPGRADE_WAIT_CHECK_STATUS = 26,
  UPGRADE_INFO = 27,
  UPGRADE_WAIT_INFO = 28,
};

// The progress kinds of the progress messages' code field.
enum UpgradeProgressKind : int32_t {
  UPGRADE_PROGRESS_DOWNLOAD = 111,
  UPGRADE_PROGRESS_DOWNLOADED = 112,
  UPGRADE_PROGRESS_RESTART = 113,
  UPGRADE_PROGRESS_UPLOAD = 114,
  UPGRADE_PROGRESS_CHECK = 117,
};

struct DeviceUpgradeRecord {
  IPCDeviceId id;
  int32_t channelIndex;  // -1: the device itself
  int32_t result;
  int32_t subCode;
  int32_t commId;
  uint32_t subRequestId;
  int64_t lastStepTime;   // monotonic seconds
  int64_t waitStartTime;  // monotonic seconds
  int64_t stateTime;      // monotonic seconds: when the current state began
  int32_t retryCount;
  int32_t waitTime;
  int32_t state;
  int32_t phase;
  int32_t pollCount;  // download polls so far (bounded)
  int32_t posted;     // 1 once the final message is out
  char previousVersion[UPGRADE_VERSION_SIZE];
  char resultText[UPGRADE_RESULT_TEXT_SIZE];
  char uploadPath[UPGRADE_PATH_SIZE];  // holds the session token: never logged
  int64_t fileSize;
  int64_t fileRead;      // file bytes put in the ring
  int64_t headLength;
  int64_t bytesSent;     // body bytes the client has taken from the ring
  int64_t lastMoveTime;  // monotonic seconds: the last time bytes went out
  int32_t closingWritten;
  FILE* file;
  QZ_HTTPCLIENT* client;
  ByteRing* ring;
  uint8_t* ringBuffer;
};

class DEVICEUPGRADETASKBASE : public IPCBaseExecutorTask {
 public:
  // Bounds of the waits (monotonic seconds): an answer, the login of a
  // connect, the whole download, and the polls of a download.
  static constexpr int32_t kAnswerWaitSeconds = 60;
  static constexpr int32_t kConnectWaitSeconds = 30;
  static constexpr int32_t kDownloadPollLimit = 900;
  static constexpr int32_t kFailedPollLimit = 3;
  static constexpr int32_t kIdlePollLimit = 10;
  // An upload that moves no byte for this long has stalled.
  static constexpr int32_t kUploadStallSeconds = 120;

  // ids: count device ids; channels: count indexes, or null (every record
  // the whole device).
  DEVICEUPGRADETASKBASE(uint32_t* outRequestId, IPCAPPCONTEXT* context, const IPCDeviceId* ids,
                        const int32_t* channels, int32_t count, int32_t automatic, int32_t checkFirst);
  ~DEVICEUPGRADETASKBASE() override;

  // One pass: every record one step; -1 once every record has ended.
  int32_t Run() override;
  // Every record that has not ended posts its final message with -13.
  int32_t Cancel() override;

  int32_t GetRecordCount() const { return recordCount; }
  const DeviceUpgradeRecord* GetRecord(int32_t i) const {
    return i >= 0 && i < recordCount ? &records[i] : nullptr;
  }

 protected:
  virtual int32_t OnRecordStop(DeviceUpgradeRecord* r) = 0;
  virtual int32_t OnRecordStep(DeviceUpgradeRecord* r, int32_t state) = 0;

  int32_t StepRecord(DeviceUpgradeRecord* r);
  void SetRecordState(DeviceUpgradeRecord* r, int32_t next);
  // 1 answered (result, sub-code set), 0 nothing yet; a wait beyond
  // kAnswerWaitSeconds ends the record with -2.
  int32_t WaitCommResponse(DeviceUpgradeRecord* r);
  int32_t PostProgress(int32_t kind, int32_t percent, int64_t deviceId);
  // The record's device under the held device-list lock, or null.
  IPCDEVICE* FindLocked(const DeviceUpgradeRecord* r);
  // The request object of the device, under the held lock; null without.
  QZWCOMMHLIPC* RequestObjectLocked(IPCDEVICE* d);
  DeviceRoute RecordRoute(IPCDEVICE* d, const DeviceUpgradeRecord* r, int32_t wholeDevice);
  // read(ipc, device) under the device-list lock; true when it gave 0.
  // A device that is gone, or a read that failed: result -1, false.
  template <typename Read>
  bool ReadLocked(DeviceUpgradeRecord* r, Read read) {
    StorageListLock lock(pContext);
    IPCDEVICE* d = FindLocked(r);
    QZWCOMMHLIPC* ipc = d != nullptr ? RequestObjectLocked(d) : nullptr;
    if (ipc != nullptr && read(ipc, d) == 0) return true;
    r->result = IPC_ERR;
    return false;
  }
  static int64_t Now();
  // The lines of this task: prefix with the tick count and the record.
  void Log(int level, const DeviceUpgradeRecord* r, const char* fmt, ...) __attribute__((format(printf, 4, 5)));
  // Starts the wait for the restart: wait start and last step time now.
  void BeginRestartWait(DeviceUpgradeRecord* r);
  int32_t WaitPercent(const DeviceUpgradeRecord* r) const;
  int32_t ListBase(const DeviceUpgradeRecord* r) const;

  DeviceUpgradeRecord* records = nullptr;
  int32_t recordCount = 0;
  int32_t automaticFlag = 0;
  int32_t checkFirstFlag = 0;

 private:
  int32_t StepConnect(DeviceUpgradeRecord* r);
  int32_t StepWaitConnect(DeviceUpgradeRecord* r, int32_t onSuccess, int32_t onFailure);
  void StepDisconnect(DeviceUpgradeRecord* r);
  void StepWaitRestart(DeviceUpgradeRecord* r);
  void StepWaitReconnect(DeviceUpgradeRecord* r);
  void StepReadVersion(DeviceUpgradeRecord* r);
  void StepWaitVersion(DeviceUpgradeRecord* r);
  int32_t StepStop(DeviceUpgradeRecord* r);
};

class DEVICEUPGRADETASK : public DEVICEUPGRADETASKBASE {
 public:
  static constexpr int32_t kCheckPollLimit = 16;

  DEVICEUPGRADETASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const IPCDeviceId* ids, const int32_t* channels,
                    int32_t count, int32_t checkFirst);
  ~DEVICEUPGRADETASK() override;

 protected:
  int32_t OnRecordStop(DeviceUpgradeRecord* r) override;
  int32_t OnRecordStep(DeviceUpgradeRecord* r, int32_t state) override;

 private:
  int32_t SendRecordRequest(DeviceUpgradeRecord* r);
  void OnCheckStatus(DeviceUpgradeRecord* r);
  void OnUpgradeInfo(DeviceUpgradeRecord* r);
  void OnDownloadAnswer(DeviceUpgradeRecord* r);
  void OnDownloadStatus(DeviceUpgradeRecord* r);
};

class DEVICEMANUALUPGRADETASK : public DEVICEUPGRADETASKBASE {
 public:
  DEVICEMANUALUPGRADETASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const IPCDeviceId* ids, int32_t count);
  ~DEVICEMANUALUPGRADETASK() override;
  // At most UPGRADE_PATH_SIZE - 1 characters are kept.
  void SetFilePath(const char* path);

 protected:
  int32_t OnRecordStop(DeviceUpgradeRecord* r) override;
  int32_t OnRecordStep(DeviceUpgradeRecord* r, int32_t state) override;

 private:
  void RequestUploadPath(DeviceUpgradeRecord* r);
  void TakeUploadPath(DeviceUpgradeRecord* r);
  int32_t OpenUpload(DeviceUpgradeRecord* r);
  void UploadStep(DeviceUpgradeRecord* r);
  void OnUploadAnswer(DeviceUpgradeRecord* r);

  char filePath[UPGRADE_PATH_SIZE] = {};
  // The key checks the upload clients run (their devices' pins).
  std::vector<std::shared_ptr<DevicePinCheck>> uploadPins;
};

// Releases what a manual record holds: client, ring, file.
void UpgradeReleaseRecord(DeviceUpgradeRecord* r);
