// Readers of the audio family's replies into the device model. A reader
// writes only what its reply held and only after the whole reply was read;
// a reply for another kind of device never overwrites good data.
#include "engine/context/ipc_app_context.h"

#include <string.h>

#include <vector>

#include "engine/comm/qzwcommhl.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/ipc_utils_results.h"
#include "engine/context/qz_message.h"
#include "engine/device/ipc_channel_list.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/qzwcommhlipc.h"
#include "vms-libs/util/qzwlog.h"

namespace {

// Moves values from audio replies, found by commId, onto the device record or one of its channel
// records. The Peek readers pass a parsing callback to a shared helper, which parses into locals
// first and takes the device-list lock only for the store, so a failed parse leaves the model as
// it was. DoGetAudioConfig instead runs a whole round trip: it sends the request, waits for the
// answer and then parses it. The lock is scoped, so each return path gives it back.
class AudioListLock {
 public:
  explicit AudioListLock(IPCAPPCONTEXT* context) : list_(context->GetDeviceListContext()) {
    // A missing list and a refused lock both end as a null list_, so the destructor unlocks only
    // what was really locked.
    if (list_ != nullptr && list_->Lock() != 0) list_ = nullptr;
  }
  ~AudioListLock() {
    if (list_ != nullptr) list_->Unlock();
  }
  bool Held() const { return list_ != nullptr; }
  // A copy would unlock the same list a second time.
  AudioListLock(const AudioListLock&) = delete;
  AudioListLock& operator=(const AudioListLock&) = delete;

 private:
  IPCDeviceListContext* list_;
};

// Null for a null device and for a comm object of another type; the Peek helpers turn that into
// IPC_ERR.
QZWCOMMHLIPC* AudioIpc(IPCDEVICE* device) {
  return device != nullptr ? dynamic_cast<QZWCOMMHLIPC*>(device->GetComm()) : nullptr;
}

DeviceRoute ChannelRoute(IPCDEVICE* device, int32_t channel) {
  return DeviceRouteOf(device->GetRouteViaCloud(-1, 0), ChannelIndexToId(channel), device->GetDeviceType());
}

// Parses with read (null request object: -1), puts its code in *status and,
// when 0, stores under the lock. 0, or -1.
template <typename Read, typename Store>
int32_t Peek(IPCAPPCONTEXT* context, int32_t* status, IPCDEVICE* device, Read read, Store store) {
  if (status == nullptr || device == nullptr) return IPC_ERR;
  QZWCOMMHLIPC* ipc = AudioIpc(device);
  *status = ipc != nullptr ? read(ipc) : IPC_ERR;
  // The parser's own code stays in *status, while the caller gets plain IPC_ERR.
  if (*status != 0) return IPC_ERR;
  AudioListLock lock(context);
  // The parse has succeeded by now, so *status is 0 even though nothing is stored; the return
  // value has to be checked too.
  if (!lock.Held()) return IPC_ERR;
  store();
  return IPC_OK;
}

// A recorder channel's audio direction, read into its channel record.
template <typename Read>
int32_t PeekChannelAudio(IPCAPPCONTEXT* context, int32_t* status, IPCDEVICE* device, int32_t channel, Read read,
                         void (IPCChannel::*set)(const void*)) {
  if (status == nullptr || device == nullptr) return IPC_ERR;
  // Only a recorder answers per channel; the channels of other devices
  // keep what they hold.
  if (device->GetDeviceType() != IPC_KIND_RECORDER) return *status == 0 ? IPC_OK : IPC_ERR;
  AudioChannelConfig config;
  // Fields the parser does not fill reach the channel as 0 instead of leftover stack bytes.
  memset(&config, 0, sizeof(config));
  QZWCOMMHLIPC* ipc = AudioIpc(device);
  *status |= ipc != nullptr ? read(ipc, &config) : IPC_ERR;
  // The read's code was ORed into the caller's value, so *status must be initialised beforehand.
  // An earlier -1 stays -1 after a good read (-1 | 0) and blocks the store.
  if (*status != 0) return IPC_ERR;
  AudioListLock lock(context);
  // The channel is looked up only with the lock held; no lock and no such channel both end in
  // IPC_ERR.
  IPCChannel* record = lock.Held() ? device->GetChannelList()->FindChannel(channel) : nullptr;
  if (record == nullptr) return IPC_ERR;
  (record->*set)(&config);
  return IPC_OK;
}

}  // namespace

int32_t IPCAPPCONTEXT::PeekRingtone(int32_t* status, IPCDEVICE* device, int32_t commId) {
  if (status == nullptr || device == nullptr) return IPC_ERR;
  QZWCOMMHLIPC* ipc = AudioIpc(device);
  int32_t n = ipc != nullptr ? ipc->GetGroupValueCount("name", "ringtone_item", commId, "ringtone") : 0;
  // A reply without ring tones counts as a failure, and the device keeps its old list.
  if (n <= 0) {
    *status = IPC_ERR;
    return IPC_ERR;
  }
  // n is at least 1 here, so the cast cannot turn a negative count into a huge size.
  std::vector<QZWRingTone_s> tones((size_t)n);
  memset(tones.data(), 0, tones.size() * sizeof(QZWRingTone_s));
  int32_t volume = 0, selected = 0;
  return Peek(
      this, status, device, [&](QZWCOMMHLIPC* p) { return p->OnGetRingtone(commId, &volume, &selected, tones.data(), n); },
      [&] {
        device->SetRingToneSettings(selected, volume);
        QZArrayList<QZWRingTone_s>* list = device->GetRingToneList();
        // Without the clear, reading three tones twice would leave six in the list.
        list->Clear();
        for (const QZWRingTone_s& t : tones) list->AppendCopy(t);
      });
}

int32_t IPCAPPCONTEXT::PeekVoiceControl(int32_t* status, IPCDEVICE* device, int32_t commId) {
  int32_t enabled = 0;
  return Peek(
      this, status, device, [&](QZWCOMMHLIPC* p) { return p->OnGetVoiceControl(commId, &enabled); },
      [&] { device->SetVoiceControlEnabled(enabled); });
}

int32_t IPCAPPCONTEXT::PeekVideoMessage(int32_t* status, IPCDEVICE* device, int32_t commId) {
  int32_t enabled = 0;
  return Peek(
      this, status, device, [&](QZWCOMMHLIPC* p) { return p->OnGetVideoMessage(&enabled, commId); },
      [&] { device->SetVideoMsgSwitch(enabled); });
}

int32_t IPCAPPCONTEXT::PeekGreeterCtrl(int32_t* status, IPCDEVICE* device, int32_t commId, int32_t channel) {
  int32_t enabled = 0;
  return Peek(
      this, status, device,
      [&](QZWCOMMHLIPC* p) { return p->OnGetGreeterCtrl(&enabled, commId, ChannelRoute(device, channel)); },
      [&] { device->SetGreeterEnabled(enabled); });
}

// Takes channel before commId, the reverse of PeekGreeterCtrl; both are int32_t, so swapped
// arguments compile.
int32_t IPCAPPCONTEXT::PeekAudioMicrophone(int32_t* status, IPCDEVICE* device, int32_t channel, int32_t commId) {
  return PeekChannelAudio(
      this, status, device, channel,
      [&](QZWCOMMHLIPC* p, AudioChannelConfig* c) { return p->OnGetAudioMicrophone(commId, c, channel); },
      &IPCChannel::SetAudioMicrophone);
}

int32_t IPCAPPCONTEXT::PeekAudioSpeaker(int32_t* status, IPCDEVICE* device, int32_t channel, int32_t commId) {
  return PeekChannelAudio(
      this, status, device, channel,
      [&](QZWCOMMHLIPC* p, AudioChannelConfig* c) { return p->OnGetAudioSpeaker(commId, c, channel); },
      &IPCChannel::SetAudioSpeaker);
}

int32_t IPCAPPCONTEXT::DoGetAudioConfig(int32_t* status, IPCDEVICE* device, const DeviceRef& ref) {
  if (device == nullptr) return IPC_ERR;
  RecordQueue* queue = GetCommOutQueue(1);
  int32_t commId = IPC_ERR;
  {
    // This scope ends before the wait below; holding the lock through it would block other users
    // of the device list until the answer or the timeout.
    AudioListLock lock(this);
    QZWCOMMHLIPC* ipc = AudioIpc(device);
    if (ipc != nullptr) commId = ipc->GetAudioConfig(queue, DeviceRouteOf(device->GetRouteViaCloud(ref.iListType, 0), -1, -1));
  }
  if (status != nullptr) *status = IPC_ERR;
  // Request ids start at 1, so 0 and below mean there is nothing to wait for.
  if (commId < 1) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: Failed to get audio config\n");
    return IPC_ERR;
  }
  QZMESSAGE message;
  QZMessageClear(&message);
  int32_t value = 0;
  int32_t r = IPCUtils::WaitForTaskResult(&value, (uint32_t)commId, kDeviceReadWaitMs, &message, queue);
  if (status != nullptr) *status = value;
  if (r != IPC_OK) return r;
  AudioChannelConfig mic;
  memset(&mic, 0, sizeof(mic));
  AudioListLock lock(this);
  // Fetched again because the lock was given up during the wait.
  QZWCOMMHLIPC* ipc = AudioIpc(device);
  int32_t parsed = ipc != nullptr ? ipc->OnGetAudioConfig(commId, nullptr, &mic) : IPC_ERR;
  if (status != nullptr) *status = parsed;
  if (parsed != 0) return IPC_ERR;
  device->SetAudioBitRate(mic.bitrate);
  return IPC_OK;
}
