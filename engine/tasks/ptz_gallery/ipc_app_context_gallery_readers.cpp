// The context's readers of gallery replies: the switches and counting
// lines into the device model, the family and stranger lists read and
// checked for their tasks, the comparison lists refreshed after a change,
// and the heat maps kept for the caller that asked for them.
#include "engine/context/ipc_app_context.h"

#include <string.h>

#include <deque>
#include <mutex>
#include <vector>

#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_utils_results.h"
#include "engine/context/qz_message.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/qzwcommhlipc.h"
#include "vms-libs/util/qzwlog.h"

namespace {

// Ties the device-list lock to a scope, so an early return or a failed read gives it back too.
// Copying is deleted because two copies would unlock the same list twice.
class GalleryLock {
 public:
  explicit GalleryLock(IPCAPPCONTEXT* context) : list_(context->GetDeviceListContext()) {
    // A failed Lock clears the pointer, so the destructor does not unlock what was not taken.
    if (list_ != nullptr && list_->Lock() != 0) list_ = nullptr;
  }
  ~GalleryLock() {
    if (list_ != nullptr) list_->Unlock();
  }
  GalleryLock(const GalleryLock&) = delete;
  GalleryLock& operator=(const GalleryLock&) = delete;

 private:
  IPCDeviceListContext* list_;
};

// A null device, a null comm object and a comm object of another class all come out as null, so
// callers have one pointer to test before they parse.
QZWCOMMHLIPC* RequestsOf(IPCDEVICE* device) {
  return device != nullptr ? dynamic_cast<QZWCOMMHLIPC*>(device->GetComm()) : nullptr;
}

// A reply read under the lock; on success store runs under it too. The
// status gets the reader's code; the result is mapped.
template <typename Read, typename Store>
int32_t PeekInto(IPCAPPCONTEXT* context, int32_t* status, IPCDEVICE* device, Read read, Store store) {
  // Declared first so that it is destroyed last: the reply is parsed and the model written as one
  // step for other holders of the lock.
  GalleryLock lock(context);
  QZWCOMMHLIPC* ipc = RequestsOf(device);
  // Without a request object IPC_ERR stands in for the reader's code, and store does not run. That
  // is why the store lambdas can use device without a null test.
  int32_t code = ipc != nullptr ? read(ipc) : IPC_ERR;
  // Written before the failure return, so the caller gets the unmapped code of a failed read as
  // well.
  if (status != nullptr) *status = code;
  if (code != 0) return IPCUtils::MapCommError(code);
  store();
  return IPC_OK;
}

// The heat maps finished tasks keep until their caller takes them: a few,
// the oldest dropped, so a caller that never asks holds nothing for long.
struct KeptHeatmap {
  // Compared in TakeHeatmap but not dereferenced; it tells apart equal request ids of different
  // contexts.
  const IPCAPPCONTEXT* context;
  uint32_t requestId;
  std::vector<int32_t> values;
  int32_t width;
  int32_t height;
  int32_t originMax;
};
// Counted over all contexts together: with four maps kept, a fifth pushes out the oldest, whoever
// it belongs to.
const size_t kKeptHeatmaps = 4;
// Guards gHeatmaps alone. Keeping and taking a map touch no device record, so the device-list lock
// is not needed there.
std::mutex gHeatmapLock;
std::deque<KeptHeatmap> gHeatmaps;

}  // namespace

int32_t IPCAPPCONTEXT::PeekFaceGallery(int32_t* status, IPCDEVICE* device, int32_t commId) {
  int32_t cloud = 0, enabled = 0;
  return PeekInto(
      this, status, device, [&](QZWCOMMHLIPC* ipc) { return ipc->OnGetFaceGallery(commId, &cloud, &enabled); },
      [&] {
        // Kind 1 is the cloud switch and kind 0 the plain one, the same numbering
        // DevReqSetFaceGallerySwitch puts into its task.
        device->SetFaceGallerySwitch(1, cloud);
        device->SetFaceGallerySwitch(0, enabled);
      });
}

int32_t IPCAPPCONTEXT::PeekFaceComparison(int32_t* status, IPCDEVICE* device, int32_t commId) {
  int32_t enabled = 0, mode = 0, source = 0;
  return PeekInto(
      this, status, device,
      [&](QZWCOMMHLIPC* ipc) { return ipc->OnGetFaceComparison(commId, &enabled, &mode, &source); },
      [&] {
        device->SetFaceComparisonStatus(enabled, mode);
        device->SetFaceComparisonAlarmSource(source);
      });
}

int32_t IPCAPPCONTEXT::PeekHeatmapInfo(int32_t* status, IPCDEVICE* device, int32_t commId, const int32_t* channels,
                                       int32_t count) {
  int32_t enabled = 0;
  return PeekInto(
      this, status, device, [&](QZWCOMMHLIPC* ipc) { return ipc->OnGetHeatmapInfo(commId, &enabled, channels, count); },
      [&] { device->SetHeatmapSwitch(enabled); });
}

int32_t IPCAPPCONTEXT::PeekPassengerFlowInfo(int32_t* status, IPCDEVICE* device, int32_t commId,
                                             const int32_t* channels, int32_t count) {
  // The model keeps one counting line: the first channel's.
  if (channels == nullptr || count < 1 || count > QZW_GALLERY_MAX_INFO_CHANNELS) return IPC_ERR;
  // The check above runs before the lock and leaves status unwritten. It also guarantees at least
  // one element, which the store step needs for settings[0]. Elements start zeroed, so what the
  // reader leaves out reads as zero.
  std::vector<QZWPassengerFlowSetting_s> settings((size_t)count, QZWPassengerFlowSetting_s{});
  return PeekInto(
      this, status, device,
      [&](QZWCOMMHLIPC* ipc) { return ipc->OnGetPassengerFlowInfo(commId, settings.data(), channels, count); },
      [&] { device->SetPassengerFlowInfo(&settings[0]); });
}

int32_t IPCAPPCONTEXT::PeekPeopleGallery(int32_t* status, IPCDEVICE* device, int32_t commId) {
  int32_t enabled = 0;
  return PeekInto(
      this, status, device, [&](QZWCOMMHLIPC* ipc) { return ipc->OnGetPeopleGallery(commId, &enabled); },
      [&] { device->SetPeopleGallerySwitch(enabled); });
}

// Sends the request, waits for its reply and stores the list, all in the calling thread, which may
// block for up to kDeviceReadWaitMs.
int32_t IPCAPPCONTEXT::DoGetGroupFaces(int32_t white, IPCDEVICE* device, const DeviceRef& ref) {
  if (device == nullptr) return IPC_ERR;
  // The same queue goes to the request and to the wait; with two different ones the reply would
  // not arrive where it is awaited.
  RecordQueue* queue = GetCommOutQueue(1);
  int32_t commId = IPC_ERR;
  {
    // The lock covers the sending only. Held through the wait, it would block every other user of
    // the device list until the device answers.
    GalleryLock lock(this);
    QZWCOMMHLIPC* ipc = RequestsOf(device);
    if (ipc != nullptr)
      commId = ipc->GetGroupFaces(white, queue, DeviceRouteOf(device->GetRouteViaCloud(ref.iListType, 0), -1, -1));
  }
  if (commId < 1) return IPC_ERR;
  QZMESSAGE message;
  QZMessageClear(&message);
  int32_t value = 0;
  int32_t r = IPCUtils::WaitForTaskResult(&value, static_cast<uint32_t>(commId), kDeviceReadWaitMs, &message, queue);
  if (r != IPC_OK) return r;
  // Takes the lock anew and looks up the request object again, since neither was held during the
  // wait.
  return PeekGroupFaces(white, device, commId);
}

int32_t IPCAPPCONTEXT::PeekGroupFaces(int32_t white, IPCDEVICE* device, int32_t commId) {
  GalleryLock lock(this);
  QZWCOMMHLIPC* ipc = RequestsOf(device);
  if (ipc == nullptr) return IPC_ERR;
  int32_t total = 0;
  // An unreadable total counts as zero: the second read is skipped, the list ends up empty and the
  // result is IPC_OK.
  if (ipc->OnGetGroupFaceTotal(commId, &total) != 0) total = 0;
  // The device's total sizes the read, within what one list holds.
  if (total < 0) total = 0;
  if (total > QZW_GALLERY_MAX_FACES) total = QZW_GALLERY_MAX_FACES;
  std::vector<QZWFaceComparisonFaceInfo_s> faces((size_t)total, QZWFaceComparisonFaceInfo_s{});
  int n = 0;
  // Returns before the model is touched, so a failed read leaves the earlier list and its count in
  // place.
  if (total > 0 && ipc->OnGetGroupFaces(commId, faces.data(), total, white, &n) != 0) return IPC_ERR;
  IPCFaceComparisonWords* words = &device->GetSettings()->faceComparison;
  QZArrayList<QZWFaceComparisonFaceInfo_s>* list = white != 0 ? device->GetFaceListB() : device->GetFaceListA();
  (white != 0 ? words->faceCountB : words->faceCountA) = n;
  // Emptied only once the new faces are in hand; without it a second read would append the same
  // faces again.
  list->Clear();
  for (int i = 0; i < n; ++i) list->AppendCopy(faces[(size_t)i]);
  return IPC_OK;
}

int32_t IPCAPPCONTEXT::PeekFaceGroupInfo(int32_t* status, IPCDEVICE* device, int32_t commId, int32_t white) {
  QZWFaceGroupInfo_s info;
  memset(&info, 0, sizeof(info));
  // The store step copies sizeof(info) bytes, so the settings field must stay at least as large as
  // QZWFaceGroupInfo_s.
  return PeekInto(
      this, status, device, [&](QZWCOMMHLIPC* ipc) { return ipc->OnGetFaceGroupInfo(commId, &info, white); },
      [&] { memcpy(device->GetSettings()->faceComparison.settings, &info, sizeof(info)); });
}

void IPCAPPCONTEXT::KeepHeatmap(uint32_t requestId, const int32_t* values, int32_t width, int32_t height,
                                int32_t originMax) {
  // The product is taken in 64 bits: 100000 by 100000 is 10000000000, which would overflow an
  // int32_t before the comparison. A map that fails the test is dropped without notice, as the
  // method returns nothing.
  if (values == nullptr || width < 1 || height < 1 || (int64_t)width * height > QZW_GALLERY_HEATMAP_MAX_VALUES)
    return;
  std::lock_guard<std::mutex> hold(gHeatmapLock);
  if (gHeatmaps.size() >= kKeptHeatmaps) gHeatmaps.pop_front();
  // The values are copied, so the caller's buffer may go as soon as this returns.
  gHeatmaps.push_back(KeptHeatmap{this, requestId, std::vector<int32_t>(values, values + (size_t)width * height),
                                  width, height, originMax});
}

int32_t IPCAPPCONTEXT::TakeHeatmap(uint32_t requestId, int32_t* values, int32_t capacity, int32_t* width,
                                   int32_t* height, int32_t* originMax) {
  if (values == nullptr || capacity < 0 || width == nullptr || height == nullptr || originMax == nullptr)
    return IPC_ERR;
  std::lock_guard<std::mutex> hold(gHeatmapLock);
  for (auto it = gHeatmaps.begin(); it != gHeatmaps.end(); ++it) {
    if (it->context != this || it->requestId != requestId) continue;
    // Copies no more than the caller has room for, while width and height still give the full
    // size. A 4 by 3 map with a capacity of 10 yields 10 values, and 4 times 3 tells the caller
    // that two are left out.
    size_t n = it->values.size() < (size_t)capacity ? it->values.size() : (size_t)capacity;
    memcpy(values, it->values.data(), n * sizeof(int32_t));
    *width = it->width;
    *height = it->height;
    *originMax = it->originMax;
    // A map can be taken once; asking again for the same request ends in IPC_ERR, as does one
    // already pushed out by newer maps.
    gHeatmaps.erase(it);
    return IPC_OK;
  }
  return IPC_ERR;
}
