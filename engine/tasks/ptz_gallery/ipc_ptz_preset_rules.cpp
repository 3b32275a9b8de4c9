// The rules of the preset, tour and movement tasks.
#include "engine/tasks/ptz_gallery/ipc_ptz_preset_rules.h"

#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "engine/device/module_spec_info.h"
#include "vms-libs/util/util_text_copy.h"

namespace {


// Works out list positions, free ids, removals, picture paths and move units for the PTZ tasks,
// taking no lock and sending nothing itself. The list work rests on ids: counting the smaller ones
// gives an insert position, and looking an id up finds a free number or a repeated entry. Removals
// of presets and tours share one loop; the preset ones then renumber, so that order equals the
// list position again.
template <typename T>
int32_t SmallerIds(const QZArrayList<T>* list, int32_t id) {
  int32_t n = 0;
  for (int32_t i = 0; list != nullptr && i < list->Count(); ++i) {
    const T* e = list->Get(i);
    if (e != nullptr && e->id < id) ++n;
  }
  return n;
}

bool HoldsPreset(const QZArrayList<IPCPRESET_s>* list, int32_t id) {
  for (int32_t i = 0; list != nullptr && i < list->Count(); ++i) {
    const IPCPRESET_s* p = list->Get(i);
    if (p != nullptr && p->id == id) return true;
  }
  return false;
}

void Renumber(QZArrayList<IPCPRESET_s>* list) {
  for (int32_t i = 0; i < list->Count(); ++i) {
    IPCPRESET_s* p = list->Get(i);
    if (p != nullptr) p->order = i;
  }
}

// Removes the items drop says so of, their ids (up to room) into removed.
template <typename T, typename Drop>
int32_t RemoveWhere(QZArrayList<T>* list, Drop drop, int32_t* removed, int32_t room) {
  int32_t n = 0;
  for (int32_t i = 0; i < list->Count();) {
    T* item = list->Get(i);
    if (item != nullptr && drop(*item)) {
      // The count goes on past room, so n may be larger than the number of ids written.
      if (removed != nullptr && n < room) removed[n] = item->id;
      ++n;
      // The next item slides into place i, so i stays; advancing it here would skip that item.
      list->RemoveAt(i);
      continue;
    }
    ++i;
  }
  return n;
}

// The resolved form of path, or "" when it cannot be resolved.
std::string Resolved(const char* path) {
  if (path == nullptr || path[0] == '\0') return std::string();
  // With a null buffer realpath allocates the result, so it is copied and then freed here.
  char* real = realpath(path, nullptr);
  if (real == nullptr) return std::string();
  std::string out(real);
  free(real);
  return out;
}

}  // namespace

bool PtzIdListed(const int32_t* ids, int32_t count, int32_t id) {
  for (int32_t i = 0; ids != nullptr && i < count; ++i) {
    if (ids[i] == id) return true;
  }
  return false;
}

int32_t PtzLowestFreePresetId(const QZArrayList<IPCPRESET_s>* list, int32_t maxId) {
  for (int32_t id = 1; id <= maxId; ++id) {
    // With ids 1, 2 and 4 in the list this returns 3. A null list holds nothing, so it gives 1
    // when maxId is at least 1.
    if (!HoldsPreset(list, id)) return id;
  }
  return -1;
}

int32_t PtzLowestFreeLocalPresetId(const QZArrayList<IPCPRESET_s>* list) {
  return PtzLowestFreePresetId(list, IPC_LOCAL_PRESET_MAX);
}

int32_t PtzPresetInsertPosition(const QZArrayList<IPCPRESET_s>* list, int32_t id) { return SmallerIds(list, id); }

int32_t PtzTourInsertPosition(const QZArrayList<IPCTOUR_s>* list, int32_t id) { return SmallerIds(list, id); }

int32_t PtzRemovePresets(QZArrayList<IPCPRESET_s>* list, const int32_t* ids, int32_t count, int32_t* removed) {
  if (list == nullptr || ids == nullptr || count <= 0) return 0;
  int32_t n = RemoveWhere(list, [&](const IPCPRESET_s& p) { return PtzIdListed(ids, count, p.id); }, removed, count);
  Renumber(list);
  return n;
}

int32_t PtzRemoveTours(QZArrayList<IPCTOUR_s>* list, const int32_t* ids, int32_t count) {
  if (list == nullptr || ids == nullptr || count <= 0) return 0;
  return RemoveWhere(list, [&](const IPCTOUR_s& t) { return PtzIdListed(ids, count, t.id); }, nullptr, 0);
}

int32_t PtzDropReadOnlyPresets(QZArrayList<IPCPRESET_s>* list) {
  if (list == nullptr) return 0;
  int32_t n = RemoveWhere(list, [](const IPCPRESET_s& p) { return p.readOnly != 0; }, nullptr, 0);
  Renumber(list);
  return n;
}

int32_t PtzPresetPicturePath(char* out, size_t size, const char* folder, int64_t deviceId, int32_t channel,
                             int32_t presetId) {
  if (out == nullptr || size == 0) return -1;
  out[0] = '\0';
  if (folder == nullptr) return -1;
  int n = snprintf(out, size, "%s%lld_%d_%d.jpg", folder, (long long)deviceId, channel, presetId);
  // snprintf returns the length the whole path needs, so n equal to size already means a cut path.
  // Folder /p/, device 7, channel 0 and preset 3 give /p/7_0_3.jpg, 12 characters, which needs a
  // size of 13. The folder must bring its own final slash.
  if (n < 0 || (size_t)n >= size) {
    out[0] = '\0';
    return -1;
  }
  return 0;
}

bool PtzPathInsideFolder(const char* path, const char* folder) {
  std::string file = Resolved(path);
  std::string root = Resolved(folder);
  if (file.empty() || root.empty()) return false;
  // The final slash keeps siblings out: /a/cache2/x starts with /a/cache but not with /a/cache/.
  if (root.back() != '/') root += '/';
  return file.size() > root.size() && file.compare(0, root.size(), root) == 0;
}

int32_t PtzAddPresetPage(PtzPresetPager* pager, QZArrayList<IPCPRESET_s>* list, const QZWPresetEntry_s* page,
                         int32_t count, int32_t pageSize) {
  if (pager == nullptr || list == nullptr) return 0;
  int32_t added = 0;
  for (int32_t i = 0; page != nullptr && i < count; ++i) {
    const QZWPresetEntry_s& e = page[i];
    // Checked against the growing list, so an id repeated within one page is also added only once.
    if (HoldsPreset(list, e.id) || list->Count() >= IPC_DEVICE_PRESET_MAX) continue;
    IPCPRESET_s p;
    memset(&p, 0, sizeof(p));
    p.id = e.id;
    p.order = list->Count();
    p.readOnly = e.readOnly;
    p.displayMode = -1;
    UtilCopyText(p.name, sizeof(p.name), e.name);
    if (list->AppendCopy(p) == 0) ++added;
  }
  pager->read += added;
  const IPCPRESET_s* last = list->Count() > 0 ? list->Get(list->Count() - 1) : nullptr;
  // Taken from the list rather than the page, so it stays at the last kept preset when the page
  // added nothing.
  if (last != nullptr) pager->nextStartId = last->id;
  // With a pageSize of 10, a page of 10 with one known id adds 9 and the paging goes on. Ten known
  // ids add 0 and end it, since the next request would start at the same id again.
  if (count < pageSize || added == 0 || list->Count() >= IPC_DEVICE_PRESET_MAX) pager->done = true;
  return added;
}

void PtzDegreesToUnits(int32_t x, int32_t y, const PTZCapabilityInfo* capability, float* pan, float* tilt) {
  if (capability == nullptr) return;
  // The pan input's sign alone picks both ends and the divisor's sign: the
  // device's move is given in the half of its ranges the pan turns to.
  const bool left = x < 0;
  float panEnd = left ? capability->position_pan_range.min : capability->position_pan_range.max;
  float tiltEnd = left ? capability->position_tilt_range.min : capability->position_tilt_range.max;
  double s = left ? -1.0 : 1.0;
  // For x = -90 and a pan minimum of -1 this is -90 / -180 * -1 = -0.5. An x of 0 counts as a turn
  // to the right and uses the maxima.
  if (pan != nullptr) *pan = (float)(x / (s * 180.0) * panEnd);
  // With ranges -1..1, y = 45 gives 0.25 for either pan direction, because the negative divisor
  // and the negative minimum cancel out.
  if (tilt != nullptr) *tilt = (float)(y / (s * 180.0) * tiltEnd);
}
