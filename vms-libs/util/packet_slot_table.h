// Packet slot table: up to 1024 packets of up to 64 lanes kept in one byte
// buffer, gathered per lane in sequence order.
//
// The table does not fill its lane queue nor the lanes' lowest sequences
// when packets are added; a user that needs PacketSlotTableGatherLane and the
// queue writes laneQueue/laneWrite and laneLowest itself. No locks.
#pragma once
#include <stdint.h>

#define PACKET_SLOT_COUNT 1024
#define PACKET_LANE_COUNT 64

typedef struct PacketSlot {
  int32_t lane;      // -1 when free
  int32_t sequence;  // -1 when free
  int32_t start;     // offsets in the data buffer
  int32_t end;
  int32_t first;     // flags
  int32_t last;
} PacketSlot;

typedef struct PacketSlotTable {
  uint8_t* data;
  int32_t dataSize;
  int32_t mode;  // 1 after initialisation
  PacketSlot slots[PACKET_SLOT_COUNT];
  int32_t evictIndex;  // runs over the slots modulo 1024
  int32_t laneQueue[PACKET_LANE_COUNT];
  int32_t laneRead;  // modulo 64
  int32_t laneWrite;
  int32_t laneLowest[PACKET_LANE_COUNT];  // lowest sequence present, -1 none
} PacketSlotTable;

// Frees every slot and empties the queue; leaves the data buffer alone.
void PacketSlotTableInit(PacketSlotTable* table);
// 0, or -1 when size is negative or the buffer cannot be allocated.
int32_t PacketSlotTableAllocData(PacketSlotTable* table, int32_t size);
void PacketSlotTableFreeData(PacketSlotTable* table);
void PacketSlotTableFreeDataIf(PacketSlotTable* table, int32_t flag);
int32_t PacketSlotTableSetMode(PacketSlotTable* table, int32_t mode);

// Stores a packet (data may be null: room is reserved, nothing copied).
// The slot index; 0 also when the lane and sequence are present already;
// -3 when length exceeds the buffer; -2 when there is no room or no free
// slot; -1 for a lane outside 0..63 or a negative length.
int32_t PacketSlotTableAdd(PacketSlotTable* table, const void* data, int32_t length, int32_t lane,
                           int32_t sequence, int32_t first, int32_t last);
// Sets a slot directly and copies data (when given) to start. 0, or -1 when
// the slot or the byte range lies outside the table.
int32_t PacketSlotTableSetSlot(PacketSlotTable* table, int32_t slot, int32_t start, const void* data,
                               int32_t length, int32_t lane, int32_t sequence, int32_t first,
                               int32_t last);
// end - start and the data address; 0 and null for a free slot.
int32_t PacketSlotTableSlotLength(const PacketSlotTable* table, int32_t slot);
uint8_t* PacketSlotTableSlotData(const PacketSlotTable* table, int32_t slot);

// The lane's packets in sequence order from its lowest sequence (a window
// of 1024). outPointers and outLengths hold up to 1024 entries. *complete is
// 1 when the packets from the first-flagged to the last-flagged sequence are
// all present. 0, or -1 for a lane outside 0..63.
int32_t PacketSlotTableGatherLane(const PacketSlotTable* table, int32_t lane, int32_t* complete,
                                  int32_t* count, uint8_t** outPointers, int32_t* outLengths);

int32_t PacketSlotTableFrontLane(const PacketSlotTable* table);
int32_t PacketSlotTableBackLane(const PacketSlotTable* table);
// Frees every slot of the front lane and advances the queue; 0.
int32_t PacketSlotTablePopLane(PacketSlotTable* table);
// Frees the slot whose data lies at the address and recomputes its lane's
// lowest sequence; 0, or -1 when no slot matches.
int32_t PacketSlotTableRemoveByData(PacketSlotTable* table, const void* data);
// Frees the slot at the eviction index and advances it; 0.
int32_t PacketSlotTableEvictNext(PacketSlotTable* table);
