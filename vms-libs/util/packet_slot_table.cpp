/*
 * Keeps packets of several lanes in one byte area, each described by a slot with its lane,
 * sequence number, byte range and first/last flags. Init resets the bookkeeping and AllocData
 * supplies the area; both are needed before packets are added. Add finds room and fills a slot,
 * GatherLane lists a lane's packets in sequence order, and PopLane, RemoveByData and EvictNext
 * release slots. Releasing changes only the description, so the bytes stay until another packet is
 * copied over them. Nothing here locks, so threads sharing a table need their own exclusion.
 */
#include "vms-libs/util/packet_slot_table.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "vms-libs/util/util_result.h"

namespace {

// The lane value -1 is what marks a slot as free; the other fields are reset along with it.
void FreeSlot(PacketSlot* s) {
  s->lane = -1;
  s->sequence = -1;
  s->start = -1;
  s->end = -1;
  s->first = 0;
  s->last = 0;
}

inline bool Used(const PacketSlot& s) { return s.lane != -1; }
inline bool ValidLane(int32_t lane) { return lane >= 0 && lane < PACKET_LANE_COUNT; }
inline bool ValidSlot(int32_t slot) { return slot >= 0 && slot < PACKET_SLOT_COUNT; }

// Describes the packet in the slot and copies its bytes to start.
void FillSlot(PacketSlotTable* table, int32_t slot, int32_t start, const void* data, int32_t length,
              int32_t lane, int32_t sequence, int32_t first, int32_t last) {
  PacketSlot* s = &table->slots[slot];
  s->lane = lane;
  s->sequence = sequence;
  s->start = start;
  s->end = start + length;
  s->first = first;
  s->last = last;
  // With null data the range is reserved but its bytes keep their former content.
  if (data != nullptr && length > 0) memcpy(table->data + start, data, (size_t)length);
}

}  // namespace

// Leaves data and dataSize alone, so it neither allocates nor releases the byte area.
void PacketSlotTableInit(PacketSlotTable* table) {
  if (table == nullptr) return;
  for (int32_t i = 0; i < PACKET_SLOT_COUNT; i++) FreeSlot(&table->slots[i]);
  for (int32_t i = 0; i < PACKET_LANE_COUNT; i++) {
    table->laneQueue[i] = -1;
    table->laneLowest[i] = -1;
  }
  table->laneRead = 0;
  table->laneWrite = 0;
  table->evictIndex = 0;
  table->mode = 1;
}

// The pointer is replaced without freeing the old one, so an earlier area must go through FreeData
// first.
int32_t PacketSlotTableAllocData(PacketSlotTable* table, int32_t size) {
  if (table == nullptr || size < 0) return UTIL_ERR_FAILED;
  // calloc may return null for zero bytes; asking for one byte keeps a size of 0 distinct from a
  // failed allocation.
  uint8_t* data = (uint8_t*)calloc(1, size > 0 ? (size_t)size : 1);
  if (data == nullptr) return UTIL_ERR_FAILED;
  table->data = data;
  table->dataSize = size;
  return 0;
}

// Slots keep their offsets, but SlotData gives null from here on. A repeated call does no harm,
// since free accepts null.
void PacketSlotTableFreeData(PacketSlotTable* table) {
  if (table == nullptr) return;
  free(table->data);
  table->data = nullptr;
  table->dataSize = 0;
}

void PacketSlotTableFreeDataIf(PacketSlotTable* table, int32_t flag) {
  if (flag != 0) PacketSlotTableFreeData(table);
}

int32_t PacketSlotTableSetMode(PacketSlotTable* table, int32_t mode) {
  if (table != nullptr) table->mode = mode;
  return 0;
}

// Returns the index of the slot filled, or 0 without copying when the lane already holds this
// sequence number. Only the slot and the byte area change: laneQueue, laneWrite and laneLowest
// stay as they were.
int32_t PacketSlotTableAdd(PacketSlotTable* table, const void* data, int32_t length, int32_t lane,
                           int32_t sequence, int32_t first, int32_t last) {
  if (table == nullptr || !ValidLane(lane) || length < 0) return UTIL_ERR_FAILED;
  if (length > table->dataSize) return UTIL_ERR_NO_FIT;

  // Used slots by start offset.
  int32_t used[PACKET_SLOT_COUNT];
  int32_t usedCount = 0;
  int32_t freeSlot = -1;
  // The scan goes on after a free slot is found, because a duplicate may sit in a later one.
  for (int32_t i = 0; i < PACKET_SLOT_COUNT; i++) {
    const PacketSlot& s = table->slots[i];
    if (!Used(s)) {
      if (freeSlot < 0) freeSlot = i;
      continue;
    }
    if (s.lane == lane && s.sequence == sequence) return 0;
    used[usedCount++] = i;
  }
  std::sort(used, used + usedCount,
            [table](int32_t a, int32_t b) { return table->slots[a].start < table->slots[b].start; });

  // Tries the front, then the room behind the last packet, then the first gap that is large
  // enough. With 100 bytes and packets at 0..30 and 50..90, a length of 15 fits neither the front
  // nor the last 10 bytes, so it starts at 30. This relies on ranges that do not overlap.
  int32_t start = -1;
  if (usedCount == 0 || table->slots[used[0]].start >= length) {
    start = 0;
  } else if (table->dataSize - table->slots[used[usedCount - 1]].end >= length) {
    start = table->slots[used[usedCount - 1]].end;
  } else {
    for (int32_t i = 0; i + 1 < usedCount; i++) {
      int32_t gapStart = table->slots[used[i]].end;
      if (table->slots[used[i + 1]].start - gapStart >= length) {
        start = gapStart;
        break;
      }
    }
  }
  // Either shortage ends here: no contiguous room, even if the gaps together would do, or no free
  // slot.
  if (start < 0 || freeSlot < 0) return UTIL_ERR_FULL;

  FillSlot(table, freeSlot, start, data, length, lane, sequence, first, last);
  return freeSlot;
}

// Places a packet at a slot and offset chosen by the caller, replacing whatever the slot
// described. Neither overlap with other slots nor a repeated sequence number is checked, so the
// caller must keep the ranges apart for the search in Add.
int32_t PacketSlotTableSetSlot(PacketSlotTable* table, int32_t slot, int32_t start, const void* data,
                               int32_t length, int32_t lane, int32_t sequence, int32_t first,
                               int32_t last) {
  // Comparing start with dataSize - length avoids the sum start + length, which could overflow.
  if (table == nullptr || !ValidSlot(slot) || start < 0 || length < 0 ||
      start > table->dataSize - length) {
    return UTIL_ERR_FAILED;
  }
  FillSlot(table, slot, start, data, length, lane, sequence, first, last);
  return 0;
}

int32_t PacketSlotTableSlotLength(const PacketSlotTable* table, int32_t slot) {
  if (table == nullptr || !ValidSlot(slot) || !Used(table->slots[slot])) return 0;
  return table->slots[slot].end - table->slots[slot].start;
}

// The pointer leads into the shared area and is not a copy. It ends with FreeData, and its bytes
// may be overwritten once the slot is released. RemoveByData accepts this same pointer.
uint8_t* PacketSlotTableSlotData(const PacketSlotTable* table, int32_t slot) {
  if (table == nullptr || table->data == nullptr || !ValidSlot(slot) || !Used(table->slots[slot])) {
    return nullptr;
  }
  return table->data + table->slots[slot].start;
}

// The output arrays need room for up to PACKET_SLOT_COUNT entries, and packets are listed even
// when the run is not complete. Both counters are cleared first, so they are defined on failure
// too.
int32_t PacketSlotTableGatherLane(const PacketSlotTable* table, int32_t lane, int32_t* complete,
                                  int32_t* count, uint8_t** outPointers, int32_t* outLengths) {
  if (complete != nullptr) *complete = 0;
  if (count != nullptr) *count = 0;
  if (table == nullptr || !ValidLane(lane)) return -1;
  // A lane whose lowest number is -1 counts as empty, whatever its slots hold.
  int32_t lowest = table->laneLowest[lane];
  if (lowest == -1) return 0;

  int32_t byPosition[PACKET_SLOT_COUNT];
  for (int32_t i = 0; i < PACKET_SLOT_COUNT; i++) byPosition[i] = -1;
  bool haveFirst = false, haveLast = false;
  int64_t firstSeq = 0, lastSeq = 0;
  int32_t inWindow = 0;
  for (int32_t i = 0; i < PACKET_SLOT_COUNT; i++) {
    const PacketSlot& s = table->slots[i];
    if (s.lane != lane) continue;
    // Sorts by distance from the lowest number. With lowest 100, the sequences 102, 100, 101 land
    // at 2, 0, 1 and come out in order; flags on 100 and 102 then give 3 = 102 - 100 + 1, a
    // complete run. The 64-bit difference cannot overflow.
    int64_t pos = (int64_t)s.sequence - lowest;
    // Numbers outside the window are skipped, and of two slots with the same number the one with
    // the lower index counts.
    if (pos < 0 || pos >= PACKET_SLOT_COUNT || byPosition[pos] != -1) continue;
    byPosition[pos] = i;
    inWindow++;
    if (s.first) {
      haveFirst = true;
      firstSeq = s.sequence;
    }
    if (s.last) {
      haveLast = true;
      lastSeq = s.sequence;
    }
  }
  // A run from the first to the last flagged packet holds last - first + 1.
  if (complete != nullptr && haveFirst && haveLast && lastSeq >= firstSeq &&
      inWindow == lastSeq - firstSeq + 1) {
    *complete = 1;
  }
  int32_t n = 0;
  for (int32_t pos = 0; pos < PACKET_SLOT_COUNT; pos++) {
    int32_t i = byPosition[pos];
    if (i < 0) continue;
    if (outPointers != nullptr) {
      outPointers[n] = table->data == nullptr ? nullptr : table->data + table->slots[i].start;
    }
    if (outLengths != nullptr) outLengths[n] = table->slots[i].end - table->slots[i].start;
    n++;
  }
  if (count != nullptr) *count = n;
  return 0;
}

// Equal read and write positions mean an empty queue.
int32_t PacketSlotTableFrontLane(const PacketSlotTable* table) {
  if (table == nullptr || table->laneRead == table->laneWrite) return -1;
  return table->laneQueue[table->laneRead % PACKET_LANE_COUNT];
}

int32_t PacketSlotTableBackLane(const PacketSlotTable* table) {
  if (table == nullptr || table->laneRead == table->laneWrite) return -1;
  // laneWrite is one past the newest entry; adding the count before subtracting 1 makes position 0
  // wrap to the last entry.
  return table->laneQueue[(table->laneWrite + PACKET_LANE_COUNT - 1) % PACKET_LANE_COUNT];
}

// Releases every slot of the oldest lane and then advances the queue. An empty queue is no error
// and gives 0. The lane's laneLowest keeps its value.
int32_t PacketSlotTablePopLane(PacketSlotTable* table) {
  int32_t lane = PacketSlotTableFrontLane(table);
  if (table == nullptr || table->laneRead == table->laneWrite) return 0;
  for (int32_t i = 0; i < PACKET_SLOT_COUNT; i++) {
    if (table->slots[i].lane == lane) FreeSlot(&table->slots[i]);
  }
  table->laneRead = (table->laneRead + 1) % PACKET_LANE_COUNT;
  return 0;
}

// The pointer must be exactly the start of a stored packet; one into its middle matches nothing
// and fails.
int32_t PacketSlotTableRemoveByData(PacketSlotTable* table, const void* data) {
  if (table == nullptr || table->data == nullptr || data == nullptr) return UTIL_ERR_FAILED;
  for (int32_t i = 0; i < PACKET_SLOT_COUNT; i++) {
    PacketSlot* s = &table->slots[i];
    if (!Used(*s) || table->data + s->start != (const uint8_t*)data) continue;
    int32_t lane = s->lane;
    FreeSlot(s);
    if (ValidLane(lane)) {
      // Runs after the slot is released, so the removed packet no longer counts. Removing 100 from
      // 100, 101, 103 leaves 101 as the lowest, and removing the last packet leaves -1.
      int32_t lowest = -1;
      for (int32_t j = 0; j < PACKET_SLOT_COUNT; j++) {
        const PacketSlot& o = table->slots[j];
        if (o.lane == lane && (lowest == -1 || o.sequence < lowest)) lowest = o.sequence;
      }
      table->laneLowest[lane] = lowest;
    }
    return 0;
  }
  return UTIL_ERR_FAILED;
}

// Goes round the slots in index order, regardless of age or lane, and a call may meet a slot that
// is already free. laneLowest is not recomputed.
int32_t PacketSlotTableEvictNext(PacketSlotTable* table) {
  if (table == nullptr) return 0;
  // The remainder of a negative number is negative in C++, so the count is added and reduced
  // again: -1 becomes the last slot.
  int32_t i = ((table->evictIndex % PACKET_SLOT_COUNT) + PACKET_SLOT_COUNT) % PACKET_SLOT_COUNT;
  FreeSlot(&table->slots[i]);
  table->evictIndex = (i + 1) % PACKET_SLOT_COUNT;
  return 0;
}
