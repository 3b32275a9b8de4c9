// Window layouts of the viewer kept by the app config store: a WindowSet is
// one view (playback, preview, VIP preview, ...) of up to 64 windows, each a
// WindowEntry naming the device channel it shows.
//
// A new or reset entry holds -1 in every number and no blob; an entry is in
// use when its device id is not -1 (the VIP preview set also marks use with
// its used flag). Entries own their blob: copies copy it, Reset frees it.
// Not synchronised: one thread at a time.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <memory>

#define WINDOW_SET_ENTRIES 64
#define WINDOW_SET_LISTS 4
#define WINDOW_ENTRY_LAYOUT_INTS 4

class WindowEntry {
 public:
  WindowEntry() { Reset(); }
  ~WindowEntry() {}
  WindowEntry(const WindowEntry&) = delete;
  WindowEntry& operator=(const WindowEntry&) = delete;

  // Unused: every number -1, the blob freed.
  void Reset();
  // Every field and a copy of the blob.
  void Assign(const WindowEntry& other);
  // The same but the used flag stays.
  void AssignAllButFlag(const WindowEntry& other);
  // The layout fields, the used flag, the 64-bit value and the blob.
  void AssignLayout(const WindowEntry& other);
  // A copy of other's blob (none when other has none).
  int32_t SetBlobFrom(const WindowEntry& other);
  // A copy of length bytes; no bytes or a length of 0 or less leaves no
  // blob. 0, or -1 when no memory (no blob then).
  int32_t SetBlob(const void* bytes, int32_t length);
  // Copies the blob into buffer (size bytes): its length, or -1 when it
  // does not fit (nothing copied); 0 without a blob.
  int32_t CopyBlob(void* buffer, size_t size) const;
  int32_t GetBlobLength() const { return blobLength; }
  void Swap(WindowEntry& other);
  bool SameDevice(const WindowEntry& other) const { return deviceId == other.deviceId; }
  bool SameDeviceChannel(const WindowEntry& other) const {
    return deviceId == other.deviceId && channel == other.channel;
  }
  bool IsUnused() const { return deviceId == -1; }

  int32_t windowIndex;
  int64_t deviceId;  // -1 = unused
  int32_t channel;
  int32_t layout[WINDOW_ENTRY_LAYOUT_INTS];
  int32_t used;   // 1 = used (VIP preview set)
  int64_t value;

 private:
  void CopyFields(const WindowEntry& other);
  std::unique_ptr<uint8_t[]> blob;
  int32_t blobLength = 0;
};

class WindowSet {
 public:
  WindowSet() { Reset(1); }
  ~WindowSet() {}
  WindowSet(const WindowSet&) = delete;
  WindowSet& operator=(const WindowSet&) = delete;

  // The counts, layout numbers, selected window and all four lists.
  void Assign(const WindowSet& other);
  // Every entry reset and no window selected; full also gives the counts
  // back (64 each) and clears the layout numbers (0).
  void Reset(int32_t full);
  WindowEntry* GetEntry(int32_t list, int32_t index);
  int32_t GetCount() const { return counts[0]; }

  // counts[0] is the set's count, counts[1..3] those of the further lists.
  int32_t counts[WINDOW_SET_LISTS];
  int32_t layoutFirst;
  int32_t layoutSecond;
  int32_t selected;  // -1 after a reset
  WindowEntry lists[WINDOW_SET_LISTS][WINDOW_SET_ENTRIES];
};
