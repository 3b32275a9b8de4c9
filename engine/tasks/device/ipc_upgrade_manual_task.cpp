// The manual firmware upgrade (ipc_upgrade_tasks.h): the device names the
// path of its upload, the task streams the local file to it as one
// multipart/form-data part, and the device installs it and restarts.
//
// The upload goes only to the device's own address: the path the device
// gives is a path on that host (the reader refuses any other host), and
// the connection is opened to the record's IP and HTTP port. The upload
// path carries the session token, so it never reaches a log line.
#include "engine/context/ipc_app_context.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <algorithm>
#include <memory>

#include "engine/comm/qzwcommhl.h"
#include "engine/context/ipc_utils_results.h"
#include "engine/device/device_pin_check.h"
#include "engine/device/device_route.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/requests/device/qzwcommhlipc_cloud_records.h"
#include "engine/tasks/system_storage/ipc_storage_task_kit.h"
#include "engine/tasks/device/ipc_upgrade_multipart.h"
#include "engine/tasks/device/ipc_upgrade_tasks.h"
#include "vms-libs/runtime/http_client.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// Text and result for a manual upgrade that failed with its phase still set; see OnRecordStop.
const int32_t kTextNetwork = 246;
const int32_t kResultNetwork = -112;
const int32_t kRecorderKind = 1;
const int32_t kSendTimeoutMs = 100000;
// Characters without the end mark; the buffer in TakeUploadPath adds one for it.
const int32_t kTokenSize = 64;
const char kContentType[] = "Content-Type";

// Finds the client's number for a header by name. Case is ignored, as HTTP header names do not
// depend on it; -1 means the table has no such name.
int32_t HeaderIndex(const char* name) {
  for (int32_t i = 0; i < QZ_HTTP_HEADER_COUNT; ++i) {
    if (strcasecmp(QZ_HTTP_HEADER_NAMES[i], name) == 0) return i;
  }
  return -1;
}

// The path part of what the device answered: a path as it is, or the path
// of an address on the device's own host (the reader checked the host).
const char* UrlPath(const char* url) {
  // '/up' is returned as it is, an address with the path '/up' gives '/up', and an address without
  // a slash after the host gives '/'. The result points into url or to a constant, so url must
  // stay alive while it is used.
  const char* rest = nullptr;
  if (strncmp(url, "http://", 7) == 0) rest = url + 7;
  if (strncmp(url, "https://", 8) == 0) rest = url + 8;
  if (rest == nullptr) return url;
  const char* slash = strchr(rest, '/');
  return slash != nullptr ? slash : "/";
}

}  // namespace

// No channel array is passed, so every record stands for a whole device. The zeros mean manual and
// without a check.
DEVICEMANUALUPGRADETASK::DEVICEMANUALUPGRADETASK(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                 const IPCDeviceId* ids, int32_t count)
    : DEVICEUPGRADETASKBASE(outRequestId, context, ids, nullptr, count, 0, 0) {}

// A plain memset just before the object ends may be dropped by the compiler; explicit_bzero is
// not.
DEVICEMANUALUPGRADETASK::~DEVICEMANUALUPGRADETASK() { explicit_bzero(filePath, sizeof(filePath)); }

// One file serves all records of the task. It must be set before the first record reaches
// OpenUpload.
void DEVICEMANUALUPGRADETASK::SetFilePath(const char* path) {
  UtilCopyText(filePath, sizeof(filePath), path != nullptr ? path : "");
}

// A set phase means a failure of the connection or of the device's reaction, and it is reported as
// -112. Code that wants its own result to reach the caller sets phase to 0 first, as UploadStep
// does for an unreadable file and OnUploadAnswer for a refusal by the device. A failed first login
// comes before any phase and keeps its code too.
int32_t DEVICEMANUALUPGRADETASK::OnRecordStop(DeviceUpgradeRecord* r) {
  pContext->SetResultMessage(r->resultText, r->result, r->subCode, kUpgradeTextSuccess, kUpgradeTextFailure,
                             kUpgradeTextTimeout, 0);
  if (r->result != 0 && r->result != IPC_ERR_CANCELLED && r->phase != 0) {
    r->result = kResultNetwork;
    pContext->SetResultMessage(r->resultText, IPC_ERR, 0, kUpgradeTextSuccess, kTextNetwork, kUpgradeTextTimeout, 0);
  }
  return 0;
}

// The path is: ask for the upload address, take it, open connection and file, stream, then the
// base's restart wait. Steps that need no waiting fall through, so the first bytes can go out in
// the pass that received the address.
int32_t DEVICEMANUALUPGRADETASK::OnRecordStep(DeviceUpgradeRecord* r, int32_t state) {
  switch (state) {
    case UPGRADE_BEGIN:
      RequestUploadPath(r);
      return 0;
    case UPGRADE_STEP_17:
      TakeUploadPath(r);
      // TakeUploadPath leaves the state unchanged while it waits and sets UPGRADE_STOP on failure;
      // only UPGRADE_STEP_18 may go on to open the upload.
      if (r->state != UPGRADE_STEP_18) return 0;
      [[fallthrough]];
    case UPGRADE_STEP_18:
      if (OpenUpload(r) != 0) {
        // Whichever part of the opening failed, a missing local file included, the record ends
        // with this one code.
        r->result = IPC_ERR_NETWORK;
        SetRecordState(r, UPGRADE_STOP);
        return 0;
      }
      SetRecordState(r, UPGRADE_STEP_20);
      [[fallthrough]];
    case UPGRADE_STEP_20:
      UploadStep(r);
      return 0;
    case UPGRADE_STOP:
      // StepStop calls this before it sends the final message, so the file and the connection are
      // closed by the time the caller hears of the end.
      UpgradeReleaseRecord(r);
      return 0;
    default:
      Log(QZWLOG_ERROR, r, "auto upgrade state is %d, should not be here\n", (int)state);
      return -1;
  }
}

void DEVICEMANUALUPGRADETASK::RequestUploadPath(DeviceUpgradeRecord* r) {
  Log(QZWLOG_INFO, r, "request url enter\n");
  // Set before anything can fail, so a device that cannot be asked already counts as a network
  // failure.
  r->phase = UPGRADE_BEGIN;
  int32_t id = IPC_ERR;
  {
    StorageListLock lock(pContext);
    IPCDEVICE* d = FindLocked(r);
    QZWCOMMHLIPC* ipc = d != nullptr ? RequestObjectLocked(d) : nullptr;
    if (ipc == nullptr) Log(QZWLOG_ERROR, r, "request url not found device\n");
    if (ipc != nullptr) {
      // The first argument tells whether the device is a recorder. The 1 in the route addresses
      // the device itself.
      id = ipc->StartFirmwareUpgrade(d->GetDeviceType() == kRecorderKind ? 1 : 0, CommAnswerQueue(),
                                     RecordRoute(d, r, 1));
    }
  }
  // Also reached when the device or its request object was not found, since id then still holds
  // IPC_ERR.
  if (id < 1) {
    Log(QZWLOG_ERROR, r, "request url failed to call\n");
    r->result = IPCUtils::MapCommError(id);
    SetRecordState(r, UPGRADE_STOP);
    return;
  }
  r->commId = id;
  Log(QZWLOG_INFO, r, "request url waiting enter\n");
  r->lastStepTime = Now();
  SetRecordState(r, UPGRADE_STEP_17);
}

void DEVICEMANUALUPGRADETASK::TakeUploadPath(DeviceUpgradeRecord* r) {
  if (WaitCommResponse(r) == 0) return;
  if (r->result != 0) {
    Log(QZWLOG_ERROR, r, "request url failed, error=%d, rval=%d\n", (int)r->result, (int)r->subCode);
    SetRecordState(r, UPGRADE_STOP);
    return;
  }
  char url[QZW_FIRMWARE_URL_SIZE] = {};
  char token[kTokenSize + 1] = {};
  // Address and token are read in one go under the lock, from the same request object.
  bool ok = ReadLocked(r, [&](QZWCOMMHLIPC* ipc, IPCDEVICE*) {
    if (ipc->OnStartFirmwareUpgrade(r->commId, url) != 0 || url[0] == '\0') return IPC_ERR;
    ipc->GetToken(token);
    return IPC_OK;
  });
  // Token "abc" and path "/up" give "/stok=abc/up".
  int n = ok ? snprintf(r->uploadPath, sizeof(r->uploadPath), "/stok=%s%s", token, UrlPath(url)) : -1;
  explicit_bzero(token, sizeof(token));
  // snprintf returns the length the whole text needs, so a value equal to the buffer size or above
  // means the path was cut, and a cut path is refused.
  if (n < 0 || (size_t)n >= sizeof(r->uploadPath)) {
    Log(QZWLOG_ERROR, r, "request url failed to on get upgrade url\n");
    // Even a cut path can hold the token, so it is wiped before the record ends.
    explicit_bzero(r->uploadPath, sizeof(r->uploadPath));
    r->result = IPC_ERR;
    SetRecordState(r, UPGRADE_STOP);
    return;
  }
  SetRecordState(r, UPGRADE_STEP_18);
}

// Prepares one upload: the part head, a copy of the device's address, the connection, the ring and
// the file, then the request itself. On an error it just returns; what was opened stays in the
// record and is released when the record stops.
int32_t DEVICEMANUALUPGRADETASK::OpenUpload(DeviceUpgradeRecord* r) {
  Log(QZWLOG_ERROR, r, "init upload http client enter\n");
  char name[UPGRADE_FILE_NAME_SIZE];
  char head[UPGRADE_PART_HEAD_SIZE];
  int32_t headLength = UpgradeFileName(filePath, name, sizeof(name)) == 0 ? UpgradePartHead(name, head, sizeof(head))
                                                                          : -1;
  if (headLength < 0) {
    Log(QZWLOG_ERROR, r, "upload file name refused\n");
    return IPC_ERR;
  }
  // The address data is copied under the lock, so the connection below can be opened without
  // holding the device list during network work.
  char ip[sizeof(IPCDeviceBasicInfo::ip)] = {};
  int32_t port = 0;
  int32_t https = 0;
  std::shared_ptr<DevicePinCheck> pin;
  {
    StorageListLock lock(pContext);
    IPCDEVICE* d = FindLocked(r);
    if (d == nullptr) return IPC_ERR;
    UtilCopyText(ip, sizeof(ip), d->GetIP());
    port = d->GetHttpPort();
    https = d->GetHttpsSupport();
    QZWCOMMHLIPC* ipc = dynamic_cast<QZWCOMMHLIPC*>(d->GetComm());
    if (ipc != nullptr) pin = ipc->GetPinCheck();
  }
  // An existing client is used again and closed first, so no earlier connection is left open.
  if (r->client == nullptr) r->client = https != 0 ? new QZ_HTTPSCLIENT() : new QZ_HTTPCLIENT();
  r->client->Close();
  // The upload path carries the session token: it goes only to the key the
  // device is pinned to. The task keeps the check as long as its clients.
  if (pin != nullptr && std::find(uploadPins.begin(), uploadPins.end(), pin) == uploadPins.end())
    uploadPins.push_back(pin);
  r->client->SetPeerKeyCheck(pin.get());
  r->client->SetSendTimeout(kSendTimeoutMs);
  if (r->client->Open(ip, port, "") < 0) {
    Log(QZWLOG_ERROR, r, "init upload http client failed\n");
    return IPC_ERR;
  }
  // Ring and buffer are allocated once per record and only set back to empty on a later opening.
  if (r->ring == nullptr) {
    r->ring = new ByteRing();
    r->ringBuffer = new uint8_t[UPGRADE_RING_SIZE];
  }
  if (ByteRingInit(r->ringBuffer, 0, 0, UPGRADE_RING_SIZE, r->ring) != 0) return IPC_ERR;
  if (r->file != nullptr) {
    Log(QZWLOG_ERROR, r, "open upload file previous exist, close\n");
    fclose(r->file);
  }
  r->file = fopen(filePath, "rb");
  if (r->file == nullptr) {
    Log(QZWLOG_ERROR, r, "open upload file(%s) failed, %s\n", name, strerror(errno));
    return IPC_ERR;
  }
  // The size is found by seeking to the end. It is fixed at this moment and goes into
  // Content-Length, so the reading must start from 0 again and deliver exactly this many bytes.
  if (fseeko(r->file, 0, SEEK_END) != 0 || (r->fileSize = ftello(r->file)) < 0 || fseeko(r->file, 0, SEEK_SET) != 0) {
    Log(QZWLOG_ERROR, r, "open upload file(%s) failed to size\n", name);
    return IPC_ERR;
  }
  r->fileRead = r->bytesSent = 0;
  r->closingWritten = 0;
  r->headLength = headLength;
  // The part head enters the ring before the request starts, so it is the beginning of the body.
  if (ByteRingWrite(head, headLength, r->ring) != 0) return IPC_ERR;
  r->client->ClearHeaders(0);
  // The length covers head, file and closing line. A head of 200 and a file of 1000 bytes give
  // 1200 plus UPGRADE_CLOSING_LENGTH; the body has to match it exactly.
  r->client->SetHeaderInt64(QZ_HTTP_HDR_CONTENT_LENGTH,
                            (long long)(r->fileSize + headLength + UPGRADE_CLOSING_LENGTH));
  r->client->SetHeader(HeaderIndex(kContentType), UPGRADE_CONTENT_TYPE);
  // Hands the ring over as the source of the body; UploadStep fills it while Process sends.
  int rc = r->client->SendStreamRequest(QZ_HTTP_POST, r->uploadPath, r->ring, 0);
  if (rc < 0) {
    Log(QZWLOG_ERROR, r, "open upload file send request failed, %d\n", rc);
    return IPC_ERR;
  }
  r->lastStepTime = r->lastMoveTime = Now();
  Log(QZWLOG_INFO, r, "upload file enter\n");
  return IPC_OK;
}

// One pass of the upload: read as much of the file as fits, let the client send, then work out
// from the ring how much has left. The file is never held in memory as a whole, only the part in
// the ring.
void DEVICEMANUALUPGRADETASK::UploadStep(DeviceUpgradeRecord* r) {
  if (r->fileRead < r->fileSize) {
    // fread writes straight into the ring, so only the free space up to its end counts; the space
    // at its beginning is used in a later pass.
    int32_t room = ByteRingContiguousSpace(r->ring);
    int64_t left = r->fileSize - r->fileRead;
    // The count never goes beyond the size announced at opening, so a file that has grown does not
    // make the body too long.
    size_t want = (size_t)(left < room ? left : room);
    // A full ring is not an error; Process has to empty it first.
    if (want > 0) {
      size_t n = fread(ByteRingWritePointer(r->ring), 1, want, r->file);
      if (n > 0) {
        ByteRingCommitWrite((int32_t)n, r->ring);
        r->fileRead += (int64_t)n;
      } else if (ferror(r->file) != 0 || feof(r->file) != 0) {
        // Shorter than it was when opened, or unreadable: never sent as whole.
        Log(QZWLOG_ERROR, r, "upload file read failed\n");
        r->result = IPC_ERR;
        // A local file problem is not a network failure, so OnRecordStop must keep this code.
        r->phase = 0;
        SetRecordState(r, UPGRADE_STOP);
        return;
      }
    }
  }
  // The closing line follows the last file byte and is written once. If the ring has no room for
  // it the write fails, and the next pass tries again.
  if (r->fileRead >= r->fileSize && r->closingWritten == 0 &&
      ByteRingWrite(UPGRADE_CLOSING, UPGRADE_CLOSING_LENGTH, r->ring) == 0) {
    r->closingWritten = 1;
  }
  int rc = r->client->Process(nullptr, 0, nullptr);
  int64_t written = r->headLength + r->fileRead + (r->closingWritten != 0 ? UPGRADE_CLOSING_LENGTH : 0);
  // Sent is what went into the ring less what is still in it: a head of 200, 4096 file bytes and
  // 1296 waiting give 3000.
  int64_t sent = written - ByteRingUsed(r->ring);
  int64_t now = Now();
  // Only bytes that leave the ring restart the stall clock. Once everything is sent it no longer
  // restarts, so the same limit also covers the wait for the device's answer.
  if (sent > r->bytesSent) r->lastMoveTime = now;
  r->bytesSent = sent;
  // Above 1 in whole seconds, so a progress message goes out about every 2 s however often the
  // step runs.
  if (now - r->lastStepTime > 1) {
    // The last argument is 1 only when the closing line has been written and the ring is empty,
    // that is, when the whole body has gone out.
    int32_t percent = UpgradeUploadPercent(sent, r->headLength, r->fileSize,
                                           r->closingWritten != 0 && ByteRingUsed(r->ring) == 0 ? 1 : 0);
    if (PostProgress(UPGRADE_PROGRESS_UPLOAD, percent, r->id.llDeviceId) != 0) {
      Log(QZWLOG_ERROR, r, "upload file failed to send upload progress message\n");
    }
    r->lastStepTime = now;
  }
  // The exchange is still under way. 0 means the answer is complete, and the remaining values are
  // failures.
  if (rc == NET_AGAIN || rc > 0) {
    if (now - r->lastMoveTime > kUploadStallSeconds) {
      Log(QZWLOG_ERROR, r, "upload file stalled for %d s\n", (int)kUploadStallSeconds);
      r->result = IPC_ERR_NETWORK;
      SetRecordState(r, UPGRADE_STOP);
    }
    return;
  }
  if (rc != 0) {
    r->result = rc == NET_TLS_PEER_KEY_REFUSED ? IPC_ERR_CERTIFICATE : IPC_ERR_NETWORK;
    Log(QZWLOG_ERROR, r, "upload file failed, %d\n", rc);
    SetRecordState(r, UPGRADE_STOP);
    return;
  }
  OnUploadAnswer(r);
}

// Reads the device's verdict on the file. Code 0 brings the restart time and leads to the restart
// wait, another code is a refusal, and an answer that cannot be read counts as a network failure.
void DEVICEMANUALUPGRADETASK::OnUploadAnswer(DeviceUpgradeRecord* r) {
  int length = r->client->GetResponseLength(0);
  const char* data = r->client->GetResponseData(0);
  int32_t code = 0;
  int32_t wait = 0;
  // A negative length from the client is passed on as 0.
  if (UpgradeReadUploadAnswer(data, length > 0 ? (size_t)length : 0, &code, &wait) != 0) {
    Log(QZWLOG_ERROR, r, "upload file response unreadable\n");
    r->result = IPC_ERR_NETWORK;
    SetRecordState(r, UPGRADE_STOP);
  } else if (code == 0) {
    r->waitTime = wait;
    // The restart wait and the reconnects count in this field and expect it to start at 0.
    r->retryCount = 0;
    UpgradeReleaseRecord(r);  // the connection and the file are done with
    BeginRestartWait(r);
  } else {
    // With the phase cleared, OnRecordStop keeps IPC_ERR_SERVER and the device's code, and
    // StepStop can act on an expired session.
    r->phase = 0;
    r->result = IPC_ERR_SERVER;
    r->subCode = code;
    Log(QZWLOG_ERROR, r, "upload file response, error=%d, rval=%d\n", (int)r->result, (int)r->subCode);
    SetRecordState(r, UPGRADE_STOP);
  }
}
