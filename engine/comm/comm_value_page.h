// CommValuePage: the short-lived value store of a comm engine. Values are
// filed under the comm id of their request and a Tag naming the schema entry
// and instance; a take removes the value, a value older than 180 s may be
// overwritten, and chained pages unused for 60 s are dropped by a sweep.
//
// Finds go through an index of the stored values (comm id and tag), so a
// take costs the same however many values are stored; the value found is
// still the first in page order. The same index keeps, per comm id, how
// many slots hold it and a slot before which none does, so the questions
// asked of one comm id (its comm index, its values counted) visit the
// span of that comm's slots, not the values other comms left behind. Expiry is kept in whole seconds and read
// from the coarse wall clock, once per operation.
//
// Threads: request threads store and the comm executor reads (request page),
// or the other way round (reply page), while the executor also sweeps. Every
// operation holds the store's lock. A slot pointer (FindValue, a walk) is
// only valid while the lock is held: between Lock()/Unlock() or between
// PageWalkBegin and PageWalkEnd, which take and release it. The lock is
// recursive, so the store's own operations may be called inside a walk.
//
// Heap texts are malloc'ed (as cJSON_PrintUnformatted makes them) and freed
// with free().
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <mutex>
#include <string>
#include <unordered_map>

#include "engine/comm/comm_value_index.h"

#define COMM_VALUE_SIZE 288
#define COMM_VALUE_PAGE_SLOTS 256
#define COMM_VALUE_LIFETIME_S 180
#define COMM_VALUE_PAGE_LIFETIME_S 60

// The key of a value. Values match on the first five fields; the last two
// travel with the value.
struct Tag {
  int32_t iCommIdx;            // comm index in the schema; -1 in a free slot
  int32_t iKeyIdx;             // key index, or group index for a subkey value
  int32_t iSubkeyIdx;          // subkey index; -1 for a key value
  int32_t iInstanceIdx;        // row or array element; -1 for a single value
  int32_t iSubInstanceIdx;     // array element inside a row, or nested row
  int32_t iInstanceSuffix;     // the wire number naming a row, -1 when unused
  int32_t iSubkeyInstanceIdx;  // the same for a nested table's row
};

// The tag of a key's single value, or of a whole group: nothing else set.
inline Tag CommKeyTag(int32_t commIdx, int32_t keyIdx) { return Tag{commIdx, keyIdx, -1, -1, -1, -1, -1}; }

// One slot.
struct CommValue {
  int32_t iCommID;  // -1 when free
  int32_t iOnHeap;  // 1: value.pcHeap is owned by the slot
  Tag tag;
  int64_t llExpiry;  // seconds since the epoch after which the slot may be reused
  union {
    int32_t i;
    int64_t ll;
    char ac[COMM_VALUE_SIZE];  // inline text, up to 287 characters
    char* pcHeap;              // heap text
  } value;
};

struct CommValuePageBlock {
  int64_t llExpiry;  // now + 60 s whenever a slot is taken or a value found
  CommValue slots[COMM_VALUE_PAGE_SLOTS];
  CommValuePageBlock* next;  // owned
  int32_t number;            // position in the chain, 0 for the first page
  // Slots are used from the front: those at or past used have never held a
  // value, count as free and are not touched (nor visited by walks).
  int32_t used;
};

class CommValuePage {
 public:
  CommValuePage();
  ~CommValuePage();
  CommValuePage(const CommValuePage&) = delete;
  CommValuePage& operator=(const CommValuePage&) = delete;

  // Storing; 0, or -1 for a null tag.
  int32_t PutInt(int32_t commId, int32_t value, const Tag* tag);
  int32_t PutLong(int32_t commId, int64_t value, const Tag* tag);
  // A null text is stored as an empty text.
  int32_t PutString(int32_t commId, const char* text, const Tag* tag);
  // Takes ownership of a malloc'ed text (freed here even on failure).
  int32_t PutOwnedPointer(int32_t commId, char* heapText, const Tag* tag);

  // Finding and taking: 0 found (and taken), -1 not found.
  CommValue* FindValue(int32_t commId, const Tag* tag);  // lock held by caller
  int32_t TakeString(int32_t commId, std::string* out, const Tag* tag);
  // Copies at most bufferSize - 1 bytes and always terminates; a longer text
  // is cut (the value is taken either way).
  int32_t TakeChar(int32_t commId, char* buffer, size_t bufferSize, const Tag* tag);
  int32_t TakeInt(int32_t commId, int32_t* out, const Tag* tag);
  int32_t TakeLong(int32_t commId, int64_t* out, const Tag* tag);
  int32_t TakeByte(int32_t commId, uint8_t* out, const Tag* tag);
  // Read without taking.
  int32_t GetInstanceSuffix(int32_t commId, int32_t* out, const Tag* tag);
  int32_t GetSubkeyInstanceIdx(int32_t commId, int32_t* out, const Tag* tag);
  // The comm index of the first slot holding commId, or -1.
  int32_t GetCommIndex(int32_t commId);
  // Calls visit(const CommValue*) for every slot holding commId, in page
  // order, with the lock held; visit must not change the store.
  template <typename Visit>
  void ForEachOfComm(int32_t commId, Visit visit);

  // Frees every slot of commId; always -1.
  int32_t RemoveComm(int32_t commId);
  // Slot upkeep inside a walk or under Lock(): frees the slot of page.
  void ReleaseSlot(CommValuePageBlock* page, CommValue* slot);
  static void FreeSlotHeap(CommValue* slot);
  static void InitPage(CommValuePageBlock* page);
  // Drops every chained page whose expiry has passed.
  void SweepExpiredPages();
  int32_t SetLogLevel(int32_t level);

  void Lock() { lock_.lock(); }
  void Unlock() { lock_.unlock(); }
  // For std::lock_guard.
  void lock() { lock_.lock(); }
  void unlock() { lock_.unlock(); }
  // While held (lock taken first), every value put and found reads the
  // second read by the first hold instead of the clock: the values of one
  // reply, stored together, are stamped with one second. Holds nest.
  void HoldClock();
  void ReleaseClock();
  // Number of pages (at least 1).
  int32_t GetPageCount();
  // Slots that have held a value, over all pages (what a walk visits).
  int32_t UsedSlotCount();

  std::atomic<int32_t> iLogLevel;  // level-3 lines print when above 2
  CommValuePageBlock firstPage;

 private:
  // A slot for a new value (lock held): the first slot in page order that
  // is free or whose value has expired, else a new page's first. Its page
  // goes to *pageOut. The store's own puts fill it (and index it).
  CommValue* AllocValueSlot(int64_t now, CommValuePageBlock** pageOut);
  // A slot filed under commId and tag with a fresh expiry (lock held).
  CommValue* NewSlot(int32_t commId, const Tag* tag);
  // The index follows the slots holding a comm id of 0 or more (values of
  // a negative comm id count as free slots and are found by a walk).
  void IndexAdd(const CommValuePageBlock* page, const CommValue* slot);
  void IndexRemove(const CommValuePageBlock* page, const CommValue* slot);
  void RebuildIndex();
  // Turns the index on once the store holds more than a few slots.
  void IndexIfLarge();
  // The next slot holding commId at or after (*page, *slot) in page order,
  // the position moved onto it; null when there is none.
  static CommValue* NextOfComm(int32_t commId, CommValuePageBlock** page, int32_t* slot);
  // Where a walk for commId may start (the first page's first slot when
  // the comm id is not tracked); false when the index knows it holds none.
  bool CommStart(int32_t commId, CommValuePageBlock** page, int32_t* slot, int32_t* count);
  CommValuePageBlock* PageByNumber(int32_t number);
  // Takes a number of size bytes into out (may be null); 0 or -1.
  int32_t TakeNumber(int32_t commId, void* out, size_t size, const Tag* tag);
  // Finds the value like FindValue and gives its page (lock held).
  CommValue* FindSlot(int32_t commId, const Tag* tag, CommValuePageBlock** pageOut);
  // Forgets the allocation cursor: the next allocation scans from the start.
  void ResetCursor();
  // The clock's second, read once per operation (or once per hold).
  int64_t Now() const;
  std::recursive_mutex lock_;
  int32_t clockHolds_ = 0;  // lock held
  int64_t heldNow_ = 0;
  // Made at the first find in a store of more than a few slots, then kept
  // in step: a store that is only filled and walked (the request page)
  // never pays for it.
  CommValueIndex index_;
  bool indexOn_ = false;
  // Per comm id of 0 or more, while the index is on: the slots holding it
  // and a reference (CommValueIndex::Ref) no slot of it lies before.
  struct CommSpan {
    int32_t count;
    uint32_t first;
  };
  std::unordered_map<int32_t, CommSpan> spans_;
  // Allocation cursor. Every slot before it (in page order) is in use and
  // holds a value that expires no earlier than cursorMinExpiry_, so the
  // first free or expired slot lies at or after it until that moment. A
  // release before it moves it back; any doubt sends it to the start. This
  // keeps adding a value independent of how many are stored while taking
  // exactly the slot a scan from the first page would take.
  CommValuePageBlock* cursorPage_ = nullptr;
  int32_t cursorSlot_ = 0;
  int64_t cursorMinExpiry_ = INT64_MAX;
};

template <typename Visit>
void CommValuePage::ForEachOfComm(int32_t commId, Visit visit) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  CommValuePageBlock* page = nullptr;
  int32_t slot = 0;
  int32_t left = 0;  // slots still to visit, -1 when not counted
  if (!CommStart(commId, &page, &slot, &left)) return;
  for (CommValue* v = NextOfComm(commId, &page, &slot); v != nullptr && left != 0;
       ++slot, v = NextOfComm(commId, &page, &slot)) {
    visit(static_cast<const CommValue*>(v));
    if (left > 0) --left;
  }
}
// Holds a store's lock and its clock for a scope (see HoldClock).
class CommValuePageHold {
 public:
  explicit CommValuePageHold(CommValuePage* page) : page_(page) {
    page_->Lock();
    page_->HoldClock();
  }
  ~CommValuePageHold() {
    page_->ReleaseClock();
    page_->Unlock();
  }
  CommValuePageHold(const CommValuePageHold&) = delete;
  CommValuePageHold& operator=(const CommValuePageHold&) = delete;

 private:
  CommValuePage* page_;
};

// A walk over every slot of every page that has held a value, free or not,
// in page order (slots never used hold nothing a walker looks for). It holds
// the store's lock from PageWalkBegin to PageWalkEnd (or destruction).
class CommPageWalk {
 public:
  CommPageWalk() = default;
  ~CommPageWalk() { PageWalkEnd(); }
  CommPageWalk(const CommPageWalk&) = delete;
  CommPageWalk& operator=(const CommPageWalk&) = delete;

  void PageWalkBegin(CommValuePage* store);
  CommValue* PageWalkCurrent();
  void PageWalkNext();
  void PageWalkEnd();
  // Frees the current slot (its heap text too).
  void ReleaseCurrent();
  // The page of the current slot, or null past the last page.
  CommValuePageBlock* PageWalkCurrentPage() const { return page_; }

 private:
  // Moves past slots never used, to the next page's first when needed.
  void SkipUnused();
  CommValuePage* store_ = nullptr;
  CommValuePageBlock* page_ = nullptr;
  int32_t slot_ = 0;
};
