// The context's readers of the face-gallery lists and recordings and of the
// people gallery. The lists are the device's: each reply is read within a
// fixed room and checked, and its size goes back to the task, whose result
// tells the page how much there is; the page shows them from the device.
#include "engine/context/ipc_app_context.h"

#include <string.h>

#include <vector>

#include "engine/context/ipc_device_list_context.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/qzwcommhlipc.h"

namespace {

// Faces, recordings, dates and people one read keeps (the family faces a
// camera numbers, and the most one list request carries).
const int kListRoom = QZW_GALLERY_MAX_FACES;

// read under the lock; *status the reader's code, *countOut what it counted.
template <typename Read>
int32_t ReadList(IPCAPPCONTEXT* context, int32_t* status, IPCDEVICE* device, int32_t* countOut, Read read) {
  // Shared frame of the readers below: it finds the device's request object, runs the given reader
  // on it and reports code and count. The code starts as an error, so a missing device or request
  // object is reported as a failed read.
  int n = 0;
  int32_t code = IPC_ERR;
  IPCDeviceListContext* list = context->GetDeviceListContext();
  bool locked = list != nullptr && list->Lock() == 0;
  // The cast gives null when the device's comm object is of another type, and the reader is then
  // not called.
  QZWCOMMHLIPC* ipc = device != nullptr ? dynamic_cast<QZWCOMMHLIPC*>(device->GetComm()) : nullptr;
  if (ipc != nullptr) code = read(ipc, &n);
  // Unlocks only when the Lock above succeeded, so the two calls stay paired.
  if (locked) list->Unlock();
  if (status != nullptr) *status = code;
  // A reader may have set n before it failed; the caller then gets 0 and not a partial count.
  if (countOut != nullptr) *countOut = code == 0 ? n : 0;
  // The reader's own code goes out through status alone; the return value only tells success from
  // failure.
  return code == 0 ? IPC_OK : IPC_ERR;
}

}  // namespace

int32_t IPCAPPCONTEXT::PeekFamilyFaceList(int32_t* status, IPCDEVICE* device, int32_t commId, int32_t* countOut) {
  // The records live only for this call: the reader fills them, and the caller gets just their
  // number. The room passed to the reader must equal the vector's size.
  std::vector<QZWFamilyFaceInfo_s> faces(kListRoom, QZWFamilyFaceInfo_s{});
  return ReadList(this, status, device, countOut,
                  [&](QZWCOMMHLIPC* ipc, int* n) { return ipc->OnGetFamilyFaces(commId, faces.data(), kListRoom, n); });
}

int32_t IPCAPPCONTEXT::PeekStrangeFaceList(int32_t* status, IPCDEVICE* device, int32_t commId, int32_t* countOut) {
  std::vector<QZWFamilyFaceInfo_s> faces(kListRoom, QZWFamilyFaceInfo_s{});
  return ReadList(this, status, device, countOut,
                  [&](QZWCOMMHLIPC* ipc, int* n) { return ipc->OnGetStrangeFaces(commId, faces.data(), kListRoom, n); });
}

int32_t IPCAPPCONTEXT::PeekSelectedFamilyFace(int32_t* status, IPCDEVICE* device, int32_t commId, int32_t faceNumber) {
  // Reads one face by its number into a local record that is dropped on return. No count is passed
  // out, so callers learn the outcome from status and the return value.
  QZWFamilyFaceInfo_s face;
  memset(&face, 0, sizeof(face));
  return ReadList(this, status, device, nullptr, [&](QZWCOMMHLIPC* ipc, int* n) {
    *n = 1;
    return ipc->OnGetFamilyFace(commId, &face, faceNumber);
  });
}

int32_t IPCAPPCONTEXT::PeekFaceGalleryFaceEvent(int32_t* status, IPCDEVICE* device, int32_t commId,
                                                int32_t* countOut) {
  std::vector<QZWFaceMediaInfo_s> media(kListRoom, QZWFaceMediaInfo_s{});
  std::vector<QZWFamilyFaceInfo_s> family(kListRoom, QZWFamilyFaceInfo_s{});
  std::vector<QZWFamilyFaceInfo_s> strangers(kListRoom, QZWFamilyFaceInfo_s{});
  // Only the number of recordings reaches the caller through n. The family and stranger counts,
  // and the rest value, are taken because the reader hands them out, and then dropped. The single
  // room given last covers both face vectors, so they must keep the same size.
  return ReadList(this, status, device, countOut, [&](QZWCOMMHLIPC* ipc, int* n) {
    int32_t rest = 0;
    int familyCount = 0, strangerCount = 0;
    return ipc->OnGetFaceVideoList(commId, media.data(), kListRoom, n, &rest, family.data(), &familyCount,
                                   strangers.data(), &strangerCount, kListRoom);
  });
}

int32_t IPCAPPCONTEXT::PeekFaceGalleryFaceEventDates(int32_t* status, IPCDEVICE* device, int32_t commId,
                                                     int32_t* countOut) {
  std::vector<QZWFaceMediaInfo_s> media(kListRoom, QZWFaceMediaInfo_s{});
  // The count is that of the media records read, not of separate dates.
  return ReadList(this, status, device, countOut, [&](QZWCOMMHLIPC* ipc, int* n) {
    int32_t rest = 0;
    return ipc->OnGetFaceVideoListByFace(commId, &rest, media.data(), kListRoom, n);
  });
}

int32_t IPCAPPCONTEXT::PeekPeopleAttrCapability(int32_t* status, IPCDEVICE* device, int32_t commId,
                                                int32_t* countOut) {
  QZWPeopleAttr_s cap;
  // Cleared first, because the sum below is formed even when the reader fails and may have left
  // the record unfilled.
  memset(&cap, 0, sizeof(cap));
  return ReadList(this, status, device, countOut, [&](QZWCOMMHLIPC* ipc, int* n) {
    // The count is the sum of the options over seven attributes: 2 genders and 3 hair lengths with
    // nothing else give 5. On a failed read ReadList replaces the sum with 0.
    int32_t r = ipc->OnGetPeopleAttrCapability(commId, &cap);
    *n = cap.genderCount + cap.hairLengthCount + cap.upperClothColorCount + cap.lowerClothColorCount +
         cap.sleeveLengthCount + cap.upperClothTypeCount + cap.lowerClothTypeCount;
    return r;
  });
}

int32_t IPCAPPCONTEXT::PeekPeopleGalleryDates(int32_t* status, IPCDEVICE* device, int32_t commId,
                                              int32_t* countOut) {
  // One flat buffer holds all the date texts. The text size and the number of texts go to the
  // reader separately, and their product must match this allocation. The cast makes the
  // multiplication run in size_t.
  std::vector<char> dates((size_t)kListRoom * QZW_GALLERY_TIME_TEXT_SIZE, '\0');
  return ReadList(this, status, device, countOut, [&](QZWCOMMHLIPC* ipc, int* n) {
    // Both values are needed for the call only; the caller is told how many dates were read, not
    // the total.
    int32_t total = 0, rest = 0;
    return ipc->OnGetPeopleDateList(commId, dates.data(), QZW_GALLERY_TIME_TEXT_SIZE, kListRoom, n, &total, &rest);
  });
}

int32_t IPCAPPCONTEXT::PeekPeopleListByAttr(int32_t* status, IPCDEVICE* device, int32_t commId, int32_t* countOut) {
  // The entries are value-initialised, so those the reader does not fill stay zero. At most
  // kListRoom people are read, and only their number leaves this method.
  std::vector<QZWPeopleEntry_s> people(kListRoom, QZWPeopleEntry_s{});
  return ReadList(this, status, device, countOut, [&](QZWCOMMHLIPC* ipc, int* n) {
    return ipc->OnGetPeopleList(commId, people.data(), kListRoom, n);
  });
}
