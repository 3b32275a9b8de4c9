// Frame of the device request object: construction, cloud comm, share info.
#include "engine/requests/qzwcommhlipc.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "engine/comm/comm_config.h"
#include "engine/comm/qzwcomm.h"
#include "engine/device/device_pin_check.h"
#include "engine/requests/cloud_account/cloud_request_util.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

QZWCOMMHLIPC::QZWCOMMHLIPC(QZWCOMMUNICATION* cloudEngine, CommConfig* schema, const char* host, int port,
                           int protocolFlags)
    : cloudComm(nullptr) {
  // Only ever read as the text CreateJSONRoot wrote into it: left
  // untouched, its pages cost nothing in a list of hundreds of devices.
  content[0] = '\0';
  shareId[0] = '\0';
  subDevice[0] = '\0';
  UtilMutexCreate(&contentLock);
  pComm = new QZWCOMMUNICATION();
  if (pComm->Init(schema, host != nullptr ? host : "", port, "") != 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "device request object: engine init failed\n");
  }
  // One pooled client for plain HTTP; the HTTPS pool keeps its own size.
  pComm->SetProtocol(protocolFlags, 1);
  cloudComm = cloudEngine;
  acDeviceID[0] = '\0';
  appCloudUrl[0] = '\0';
}

QZWCOMMHLIPC::~QZWCOMMHLIPC() {
  // Requests still queued on the cloud comm name this engine as the one
  // that parses their answers: they go before it does.
  if (cloudComm != nullptr && pComm != nullptr) cloudComm->CancelPassthroughMethod(pComm);
  // The engine outlives this object's members (the base deletes it).
  if (pComm != nullptr) pComm->SetPeerKeyCheck(nullptr);
  UtilMutexDestroy(&contentLock);
}

int QZWCOMMHLIPC::IsLoggedIn() {
  if (cloudComm != nullptr && cloudComm->IsLoggedIn()) return 1;
  return pComm != nullptr ? pComm->IsLoggedIn() : 0;
}

int QZWCOMMHLIPC::SetCloudComm(QZWCOMMUNICATION* engine) {
  cloudComm = engine;
  return 0;
}

int QZWCOMMHLIPC::GetServerErrorMessage(int code, char* textOut, int* levelOut) {
  // The schema writes "Unknown Error: %d" with level 0 for a code it lacks;
  // the cloud comm's lookup then overwrites that with its own answer.
  int r = QZWCOMMHL::GetServerErrorMessage(code, textOut, levelOut);
  CommConfig* cloudSchema = cloudComm != nullptr ? cloudComm->GetCommConfig() : nullptr;
  if (r < 0 && cloudSchema != nullptr) r = cloudSchema->GetServerErrorMessage(code, textOut, levelOut);
  return r < 0 ? -1 : 0;
}

int QZWCOMMHLIPC::GetShareInfo(char* shareIdOut, int* subDeviceOut) {
  if (shareIdOut != nullptr) UtilCopyText(shareIdOut, QZWCOMMHLIPC_TEXT_SIZE, shareId);
  if (subDeviceOut != nullptr) *subDeviceOut = (int)strtol(subDevice, nullptr, 10);
  return 0;
}

int QZWCOMMHLIPC::SetShareInfo(const char* shareIdText, int subDeviceNumber) {
  if (shareIdText == nullptr || strlen(shareIdText) >= sizeof(shareId)) return -1;
  UtilCopyText(shareId, sizeof(shareId), shareIdText);
  snprintf(subDevice, sizeof(subDevice), "%d", subDeviceNumber);
  return 0;
}

int QZWCOMMHLIPC::ClearShareInfo() {
  shareId[0] = '\0';
  subDevice[0] = '\0';
  return 0;
}

int QZWCOMMHLIPC::SetAppCloudUrl(const char* url) {
  if (url == nullptr) return -1;
  UtilCopyText(appCloudUrl, sizeof(appCloudUrl), url);
  return 0;
}

void QZWCOMMHLIPC::SetDevicePins(const std::shared_ptr<DevicePinStore>& store, int64_t deviceId) {
  pinCheck = store != nullptr ? std::make_shared<DevicePinCheck>(store, deviceId) : nullptr;
  if (pComm != nullptr) pComm->SetPeerKeyCheck(pinCheck.get());
}

void QZWCOMMHLIPC::SetPinnedDeviceId(int64_t deviceId) {
  if (pinCheck != nullptr) pinCheck->SetDeviceId(deviceId);
}
