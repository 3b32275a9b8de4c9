/*
 * Copies, resets and swaps window entries and the sets built from them. The copy methods differ
 * only in which fields they carry; each takes the blob through SetBlobFrom and SetBlob, which
 * allocate anew, so two entries never share a buffer. A set copies and resets by walking its fixed
 * arrays entry by entry, whatever its counts say.
 */
#include "engine/context/app_config_window_set.h"

#include <string.h>

#include <new>
#include <utility>

#include "engine/context/ipc_result.h"

void WindowEntry::Reset() {
  windowIndex = -1;
  deviceId = -1;
  channel = -1;
  for (int32_t& v : layout) v = -1;
  used = -1;
  value = -1;
  blob.reset();
  blobLength = 0;
}

// Leaves out the used flag and the blob: AssignAllButFlag must keep the target's flag, and the
// blob needs an allocation of its own.
void WindowEntry::CopyFields(const WindowEntry& other) {
  windowIndex = other.windowIndex;
  deviceId = other.deviceId;
  channel = other.channel;
  memcpy(layout, other.layout, sizeof(layout));
  value = other.value;
}

void WindowEntry::Assign(const WindowEntry& other) {
  if (this == &other) return;
  CopyFields(other);
  used = other.used;
  SetBlobFrom(other);
}

void WindowEntry::AssignAllButFlag(const WindowEntry& other) {
  if (this == &other) return;
  CopyFields(other);
  SetBlobFrom(other);
}

// The window index, device id and channel stay, so the target goes on naming its own channel under
// the other entry's layout.
void WindowEntry::AssignLayout(const WindowEntry& other) {
  if (this == &other) return;
  memcpy(layout, other.layout, sizeof(layout));
  used = other.used;
  value = other.value;
  SetBlobFrom(other);
}

int32_t WindowEntry::SetBlobFrom(const WindowEntry& other) {
  if (this == &other) return 0;
  return SetBlob(other.blob.get(), other.blobLength);
}

// The old blob is freed before bytes is read, so bytes must not point into this entry's own blob.
// The self check in SetBlobFrom keeps that rule for whole entries.
int32_t WindowEntry::SetBlob(const void* bytes, int32_t length) {
  blob.reset();
  blobLength = 0;
  if (bytes == nullptr || length <= 0) return 0;
  blob.reset(new (std::nothrow) uint8_t[static_cast<size_t>(length)]);
  if (!blob) return IPC_ERR;
  memcpy(blob.get(), bytes, static_cast<size_t>(length));
  blobLength = length;
  return 0;
}

// An exact fit is enough: a blob of 100 bytes goes into a buffer of 100 and gives 100, while a
// size of 99 gives -1.
int32_t WindowEntry::CopyBlob(void* buffer, size_t size) const {
  if (!blob) return 0;
  if (buffer == nullptr || size < static_cast<size_t>(blobLength)) return IPC_ERR;
  memcpy(buffer, blob.get(), static_cast<size_t>(blobLength));
  return blobLength;
}

void WindowEntry::Swap(WindowEntry& other) {
  if (this == &other) return;
  std::swap(windowIndex, other.windowIndex);
  std::swap(deviceId, other.deviceId);
  std::swap(channel, other.channel);
  std::swap(layout, other.layout);
  std::swap(used, other.used);
  std::swap(value, other.value);
  // Swapping the pointers hands over ownership without allocating, so unlike a copy this cannot
  // run out of memory.
  std::swap(blob, other.blob);
  std::swap(blobLength, other.blobLength);
}

void WindowSet::Assign(const WindowSet& other) {
  if (this == &other) return;
  memcpy(counts, other.counts, sizeof(counts));
  layoutFirst = other.layoutFirst;
  layoutSecond = other.layoutSecond;
  selected = other.selected;
  for (int32_t l = 0; l < WINDOW_SET_LISTS; l++) {
    for (int32_t i = 0; i < WINDOW_SET_ENTRIES; i++) lists[l][i].Assign(other.lists[l][i]);
  }
}

// The constructor passes full = 1 because the counts and layout numbers have no initialisers of
// their own. With 0 they outlive the reset.
void WindowSet::Reset(int32_t full) {
  for (auto& list : lists) {
    for (WindowEntry& entry : list) entry.Reset();
  }
  selected = -1;
  if (full) {
    for (int32_t& c : counts) c = WINDOW_SET_ENTRIES;
    layoutFirst = 0;
    layoutSecond = 0;
  }
}

// The index is checked against the array size, not against counts, so an entry beyond the set's
// count can still be reached.
WindowEntry* WindowSet::GetEntry(int32_t list, int32_t index) {
  if (list < 0 || list >= WINDOW_SET_LISTS || index < 0 || index >= WINDOW_SET_ENTRIES) return nullptr;
  return &lists[list][index];
}
