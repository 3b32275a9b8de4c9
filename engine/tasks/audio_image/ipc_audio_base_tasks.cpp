/*
 * Gives the audio tasks what they share between sending a request and reporting its result. A
 * derived Send takes the request object, the reply queue and a route from here; its OnResponse
 * then changes the device record between LockList and UnlockList. The helpers test device and
 * pContext for null themselves, so a task has only the returned pointer or flag to check.
 */
#include "engine/tasks/audio_image/ipc_audio_base_tasks.h"

#include <stdio.h>

#include "engine/context/engine_messages.h"
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/device/ipc_channel_list.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/qzwcommhlipc.h"

IPCAudioDeviceTask::IPCAudioDeviceTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref)
    : IPCBaseRemoteDeviceTask(outRequestId, context, ref),
      successText(ENGINE_TEXT_SUCCESS),
      failureText(ENGINE_TEXT_FAILED),
      timeoutText(ENGINE_TEXT_TIMEOUT) {}

int32_t IPCAudioDeviceTask::ReportResult() {
  return PostResultFormatted(successText, failureText, timeoutText, -1, -1, -1, nullptr);
}

QZWCOMMHLIPC* IPCAudioDeviceTask::Ipc() const {
  // The cast yields null for a comm object of another type, so callers treat that like a missing
  // device.
  return device != nullptr ? dynamic_cast<QZWCOMMHLIPC*>(device->GetComm()) : nullptr;
}

RecordQueue* IPCAudioDeviceTask::ReplyQueue() const {
  return pContext != nullptr ? pContext->GetCommOutQueue(1) : nullptr;
}

DeviceRoute IPCAudioDeviceTask::DeviceRouteOfTask() const {
  return DeviceRouteOf(device != nullptr ? device->GetRouteViaCloud(deviceRef.iListType, 0) : 0, -1, -1);
}

DeviceRoute IPCAudioDeviceTask::ChannelRouteOfTask() const {
  // Index 0 becomes channel id 1; a negative index means no channel and stays -1.
  int32_t channel = deviceRef.iChannel >= 0 ? ChannelIndexToId(deviceRef.iChannel) : -1;
  return DeviceRouteOf(device != nullptr ? device->GetRouteViaCloud(deviceRef.iListType, 0) : 0, channel,
                       device != nullptr ? device->GetDeviceType() : 0);
}

int32_t IPCAudioDeviceTask::UsesAudioLibrary() const {
  return device != nullptr && device->GetAudioLibSupport() != 0 ? 1 : 0;
}

bool IPCAudioDeviceTask::LockList() {
  IPCDeviceListContext* list = pContext != nullptr ? pContext->GetDeviceListContext() : nullptr;
  return list != nullptr && list->Lock() == 0;
}

void IPCAudioDeviceTask::UnlockList() {
  IPCDeviceListContext* list = pContext != nullptr ? pContext->GetDeviceListContext() : nullptr;
  // Call this only after LockList returned true; Locked keeps that pairing.
  if (list != nullptr) list->Unlock();
}

void IPCAudioDeviceTask::TestPlayGreeting(int32_t id) {
  QZWCOMMHLIPC* ipc = Ipc();
  if (ipc == nullptr) return;
  if (UsesAudioLibrary() != 0) {
    char text[QZW_AUDIO_ID_TEXT_SIZE];
    // The library call takes the id as text, the greeter call as a number.
    snprintf(text, sizeof(text), "%d", id);
    ipc->TestAudioLibAudio(text, 1, 1, nullptr, DeviceRouteOfTask());
  } else {
    ipc->TestGreeterAudio(id, 1, nullptr, DeviceRouteOfTask());
  }
}
