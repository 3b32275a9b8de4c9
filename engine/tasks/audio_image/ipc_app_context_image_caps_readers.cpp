// The context's readers of the capability answers: the scene-mode list
// flag, and a recorder channel's stream limits and stream settings. As the
// other image readers they parse into records of their own and reach the
// model only with an answer that parsed, under the device-list lock. The
// per-channel stream answers are a recorder's: for another kind nothing is
// read and the channel records keep what they hold.
#include "engine/context/ipc_app_context.h"

#include <string.h>

#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/device/ipc_channel_list.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/qzwcommhlipc.h"
#include "vms-libs/util/qzwlog.h"

namespace {

QZWCOMMHLIPC* CapsRequests(IPCDEVICE* device) {
  return device != nullptr ? dynamic_cast<QZWCOMMHLIPC*>(device->GetComm()) : nullptr;
}

// Holds the device-list lock for one scope; Held() false when it could not
// be taken.
class CapsListLock {
 public:
  explicit CapsListLock(IPCAPPCONTEXT* context) : list_(context->GetDeviceListContext()) {
    held_ = list_ != nullptr && list_->Lock() == 0;
  }
  ~CapsListLock() {
    if (held_) list_->Unlock();
  }
  bool Held() const { return held_; }

 private:
  IPCDeviceListContext* list_;
  bool held_ = false;
};

int32_t KindOf(IPCAPPCONTEXT* context, IPCDEVICE* device, int32_t* multiSensor) {
  CapsListLock lock(context);
  if (!lock.Held()) return -1;
  if (multiSensor != nullptr) *multiSensor = device->IsMultiSensor();
  return device->GetDeviceType();
}

// A recorder channel's main and minor records from read (stream 0, then
// 1), ORed into the status word, stored through set on the channel.
template <typename Record, typename Read, typename Store>
int32_t PeekRecorderStreams(IPCAPPCONTEXT* context, int32_t* status, IPCDEVICE* device, int32_t channel,
                            const char* what, Read read, Store store) {
  QZWCOMMHLIPC* ipc = CapsRequests(device);
  if (status == nullptr || ipc == nullptr) return IPC_ERR;
  if (KindOf(context, device, nullptr) != IPC_KIND_RECORDER) return *status == 0 ? IPC_OK : IPC_ERR;
  Record main, minor;
  memset(&main, 0, sizeof(main));
  memset(&minor, 0, sizeof(minor));
  *status |= channel >= 0 ? read(ipc, &main, 0) | read(ipc, &minor, 1) : IPC_ERR;
  if (*status != 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: Failed to peek %s\n", what);
    return IPC_ERR;
  }
  CapsListLock lock(context);
  IPCChannel* c = lock.Held() ? device->GetRoutedChannel(channel) : nullptr;
  if (c == nullptr) return IPC_ERR;
  store(c, &main, &minor);
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppContext:: Get %s Successful\n", what);
  return IPC_OK;
}

}  // namespace

int32_t IPCAPPCONTEXT::PeekImageCapability(int32_t* status, IPCDEVICE* device, int32_t commId, int32_t channel) {
  QZWCOMMHLIPC* ipc = CapsRequests(device);
  if (ipc == nullptr) return IPC_ERR;
  int32_t multi = 0;
  const int32_t kind = KindOf(this, device, &multi);
  if (kind < 0) return IPC_ERR;
  ImageSwitchInfo s;
  memset(&s, 0, sizeof(s));
  s.listSceneMode = -1;
  const int32_t r = ipc->OnGetImageSceneMode(commId, &s, ChannelIndexToId(channel));
  if (status != nullptr) *status = r;
  if (r != 0) return IPC_ERR;
  // Only the list flag is the answer's; the switch words of the block are
  // the switch reader's and stay.
  if (s.listSceneMode < 0) return IPC_OK;
  CapsListLock lock(this);
  ImageSwitchConfig* block = lock.Held() ? device->GetImageSwitchBlock(channel) : nullptr;
  if (block == nullptr) return IPC_ERR;
  ImageSwitchInfo current;
  memcpy(&current, block, sizeof(current));
  current.listSceneMode = s.listSceneMode;
  memcpy(block, &current, sizeof(current));
  return IPC_OK;
}

int32_t IPCAPPCONTEXT::PeekVideoCapability(int32_t* status, IPCDEVICE* device, int32_t commId, int32_t channel) {
  return PeekRecorderStreams<VideoCapabilityInfo>(
      this, status, device, channel, "AV Capability Info",
      [&](QZWCOMMHLIPC* p, VideoCapabilityInfo* c, int stream) {
        return p->OnGetVideoCapability(commId, c, stream, channel);
      },
      [](IPCChannel* c, const VideoCapabilityInfo* main, const VideoCapabilityInfo* minor) {
        c->SetMainVideoCapability(main);
        c->SetMinorVideoCapability(minor);
      });
}

int32_t IPCAPPCONTEXT::PeekVideoStreams(int32_t* status, IPCDEVICE* device, int32_t commId, int32_t channel) {
  return PeekRecorderStreams<VideoStreamInfo>(
      this, status, device, channel, "AV Info",
      [&](QZWCOMMHLIPC* p, VideoStreamInfo* s, int stream) { return p->OnGetVideoStreams(commId, s, stream, channel); },
      [](IPCChannel* c, const VideoStreamInfo* main, const VideoStreamInfo* minor) {
        c->SetMainStreamInfo(main);
        c->SetMinorStreamInfo(minor);
      });
}
