// CommValuePage: slots in chained pages of 256, guarded by one lock.
#include "engine/comm/comm_value_page.h"

#include <stdlib.h>
#include <string.h>

#include "platform/plat_clock.h"
#include "vms-libs/util/qzwlog.h"

namespace {

// A find in a store of no more slots than this walks them; a larger store
// gets its find index.
const int32_t kWalkedSlots = 24;

// Expiry is in whole seconds: the coarse clock serves, at a fraction of the
// cost of a precise reading.
int64_t NowSeconds() { return PlatClockWallCoarseMs() / 1000; }

// Compares exactly the fields that CommValueIndex::HashOf mixes; a field added to one must be
// added to the other, or the index would miss values that a walk finds. The tag's iInstanceSuffix
// and iSubkeyInstanceIdx stay out, and can therefore be read back from the slot found.
bool Matches(const CommValue& slot, int32_t commId, const Tag* tag) {
  return slot.iCommID == commId && slot.tag.iCommIdx == tag->iCommIdx && slot.tag.iKeyIdx == tag->iKeyIdx &&
         slot.tag.iSubkeyIdx == tag->iSubkeyIdx && slot.tag.iInstanceIdx == tag->iInstanceIdx &&
         slot.tag.iSubInstanceIdx == tag->iSubInstanceIdx;
}

// The text belongs to the slot, so it must be copied before ReleaseSlot frees it.
const char* SlotText(const CommValue& slot) { return slot.iOnHeap ? slot.value.pcHeap : slot.value.ac; }

}  // namespace

CommValuePage::CommValuePage() : iLogLevel(4) {
  InitPage(&firstPage);
  firstPage.number = 0;
  ResetCursor();
}

// With no slot before the cursor there is no expiry to watch, hence the largest value as the
// minimum.
void CommValuePage::ResetCursor() {
  cursorPage_ = &firstPage;
  cursorSlot_ = 0;
  cursorMinExpiry_ = INT64_MAX;
}

// The first page is part of the object, so only its heap texts are freed; the chained pages are
// deleted as well, each after its next pointer has been read.
CommValuePage::~CommValuePage() {
  for (int32_t i = 0; i < firstPage.used; i++) FreeSlotHeap(&firstPage.slots[i]);
  CommValuePageBlock* page = firstPage.next;
  while (page) {
    CommValuePageBlock* next = page->next;
    for (int32_t i = 0; i < page->used; i++) FreeSlotHeap(&page->slots[i]);
    delete page;
    page = next;
  }
}

// Sets number to 0, so a page that is being chained must get its real number afterwards.
void CommValuePage::InitPage(CommValuePageBlock* page) {
  if (!page) return;
  // No slot is touched: a page's slots are free until used.
  page->used = 0;
  page->number = 0;
  page->next = nullptr;
  page->llExpiry = NowSeconds() + COMM_VALUE_PAGE_LIFETIME_S;
}

// Clearing the pointer and the flag makes a second call on the same slot do nothing.
void CommValuePage::FreeSlotHeap(CommValue* slot) {
  if (!slot || !slot->iOnHeap) return;
  free(slot->value.pcHeap);
  slot->value.pcHeap = nullptr;
  slot->iOnHeap = 0;
}

CommValuePageBlock* CommValuePage::PageByNumber(int32_t number) {
  CommValuePageBlock* page = &firstPage;
  while (page && page->number != number) page = page->next;
  return page;
}

// The slot must already hold its comm id and tag, since the hash is taken from them. While the
// index is off nothing is recorded; RebuildIndex picks those values up later.
void CommValuePage::IndexAdd(const CommValuePageBlock* page, const CommValue* slot) {
  if (!indexOn_ || slot->iCommID < 0) return;
  const uint32_t ref = CommValueIndex::Ref(page->number, (int32_t)(slot - page->slots));
  index_.Add(CommValueIndex::HashOf(slot->iCommID, &slot->tag), ref);
  // A new span starts with count 0 and is counted just below; for a comm already known emplace
  // changes nothing and returns the existing span.
  auto made = spans_.emplace(slot->iCommID, CommSpan{0, ref});
  CommSpan& span = made.first->second;
  ++span.count;
  if (ref < span.first) span.first = ref;
}

void CommValuePage::IndexRemove(const CommValuePageBlock* page, const CommValue* slot) {
  if (!indexOn_ || slot->iCommID < 0) return;
  // The entry is found by the hash of the slot's present fields, so this must run before the comm
  // id or tag is overwritten.
  index_.Remove(CommValueIndex::HashOf(slot->iCommID, &slot->tag),
                CommValueIndex::Ref(page->number, (int32_t)(slot - page->slots)));
  // The span's start stays a bound: no slot of the comm lies before it.
  auto it = spans_.find(slot->iCommID);
  if (it != spans_.end() && --it->second.count <= 0) spans_.erase(it);
}

// Turns the index on at the first lookup that finds a second page or more than 24 used slots in
// the first. Nothing here turns it off again, even when the store shrinks.
void CommValuePage::IndexIfLarge() {
  if (!indexOn_ && (firstPage.next != nullptr || firstPage.used > kWalkedSlots)) {
    indexOn_ = true;
    RebuildIndex();
  }
}

// The search includes the position passed in and leaves page and slot at the match, so a caller
// that wants the following one must first step the slot on.
CommValue* CommValuePage::NextOfComm(int32_t commId, CommValuePageBlock** page, int32_t* slot) {
  for (; *page != nullptr; *page = (*page)->next, *slot = 0) {
    for (; *slot < (*page)->used; ++*slot) {
      if ((*page)->slots[*slot].iCommID == commId) return &(*page)->slots[*slot];
    }
  }
  return nullptr;
}

// Gives the place from which a search for the comm can start. False means that the index knows of
// no value for it; a count of -1 means that the index was not used and the search starts at the
// very first slot.
bool CommValuePage::CommStart(int32_t commId, CommValuePageBlock** page, int32_t* slot, int32_t* count) {
  IndexIfLarge();
  *page = &firstPage;
  *slot = 0;
  *count = -1;
  if (commId < 0 || !indexOn_) return true;
  auto it = spans_.find(commId);
  if (it == spans_.end()) return false;
  *page = PageByNumber(CommValueIndex::RefPage(it->second.first));
  *slot = CommValueIndex::RefSlot(it->second.first);
  *count = it->second.count;
  return *page != nullptr;
}

// References contain page numbers, so this has to run after pages have been renumbered.
void CommValuePage::RebuildIndex() {
  index_.Clear();
  spans_.clear();
  if (!indexOn_) return;
  for (CommValuePageBlock* page = &firstPage; page; page = page->next) {
    for (int32_t i = 0; i < page->used; i++) IndexAdd(page, &page->slots[i]);
  }
}

// Frees the slot for reuse but leaves it in its page: used does not fall, and a walk over the page
// stays valid.
void CommValuePage::ReleaseSlot(CommValuePageBlock* page, CommValue* slot) {
  if (!page || !slot) return;
  IndexRemove(page, slot);
  FreeSlotHeap(slot);
  slot->iCommID = -1;
  slot->tag.iCommIdx = -1;
  int32_t index = (int32_t)(slot - page->slots);
  // Moves the cursor back to a hole that lies before it, so the next allocation fills that first:
  // with the cursor at page 2, slot 10, releasing slot 4 of page 0 moves it there. The minimum
  // expiry may then be lower than needed, which costs only an early rescan.
  if (page->number < cursorPage_->number || (page == cursorPage_ && index < cursorSlot_)) {
    cursorPage_ = page;
    cursorSlot_ = index;
  }
}

// Returns the first free or expired slot from the cursor on, or the first slot of a new page.
// Slots before the cursor are all taken, and cursorMinExpiry_ is no later than the earliest expiry
// among them, so they need no look until that time has passed.
CommValue* CommValuePage::AllocValueSlot(int64_t now, CommValuePageBlock** pageOut) {
  // A value before the cursor may have expired: its slot comes first.
  if (now > cursorMinExpiry_) ResetCursor();
  CommValuePageBlock* page = cursorPage_;
  int32_t i = cursorSlot_;
  CommValuePageBlock* last = page;
  for (; page; page = page->next, i = 0) {
    for (; i < COMM_VALUE_PAGE_SLOTS; i++) {
      CommValue* slot = &page->slots[i];
      if (i == page->used) {
        // The first slot never used: every later one is unused too.
        page->used++;
        slot->iOnHeap = 0;
        // Marks the fresh slot as empty before its fields are read; without this the tests and
        // IndexRemove below would work on uninitialised data.
        slot->iCommID = -1;
      }
      if (slot->iCommID < 0 || slot->llExpiry < now) {
        IndexRemove(page, slot);  // an expired value is overwritten
        FreeSlotHeap(slot);
        // Each value placed renews the whole page, which keeps the sweep from dropping a page that
        // is still being filled.
        page->llExpiry = now + COMM_VALUE_PAGE_LIFETIME_S;
        // The slot is taken now; the cursor moves past it.
        cursorPage_ = page;
        cursorSlot_ = i + 1;
        if (now + COMM_VALUE_LIFETIME_S < cursorMinExpiry_) cursorMinExpiry_ = now + COMM_VALUE_LIFETIME_S;
        // On the last page the cursor stays one past the end instead; the next call then skips the
        // inner loop and goes on to append a page.
        if (cursorSlot_ == COMM_VALUE_PAGE_SLOTS && page->next) {
          cursorPage_ = page->next;
          cursorSlot_ = 0;
        }
        *pageOut = page;
        return slot;
      }
      // A live value that is passed over will lie before the cursor, so its expiry has to count in
      // the minimum.
      if (slot->llExpiry < cursorMinExpiry_) cursorMinExpiry_ = slot->llExpiry;
    }
    last = page;
  }
  // No slot was free on the way, so last is the end of the chain. NewSlot fills in the comm id,
  // tag and expiry of the slot handed out.
  CommValuePageBlock* added = new CommValuePageBlock;
  InitPage(added);
  added->number = last->number + 1;
  added->used = 1;
  added->slots[0].iOnHeap = 0;
  last->next = added;
  cursorPage_ = added;
  cursorSlot_ = 1;
  if (now + COMM_VALUE_LIFETIME_S < cursorMinExpiry_) cursorMinExpiry_ = now + COMM_VALUE_LIFETIME_S;
  if (iLogLevel > 2) QZWLog(QZWLOG_MOD_COMM, QZWLOG_INFO, "(0x%p): CommValuePage, new page, %p\n", (void*)this, (void*)added);
  *pageOut = added;
  return &added->slots[0];
}

// Reads the hold fields, so it is called with the lock held.
int64_t CommValuePage::Now() const { return clockHolds_ > 0 ? heldNow_ : NowSeconds(); }

// Holds nest: only the outermost reads the clock, and its time serves until the matching number of
// ReleaseClock calls. The held time applies to every thread that uses the store meanwhile.
void CommValuePage::HoldClock() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  if (clockHolds_++ == 0) heldNow_ = NowSeconds();
}

void CommValuePage::ReleaseClock() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  if (clockHolds_ > 0) --clockHolds_;
}

// Does not look for an earlier value with the same comm id and tag, so repeated puts are kept side
// by side. The caller holds the lock and fills in the value.
CommValue* CommValuePage::NewSlot(int32_t commId, const Tag* tag) {
  int64_t now = Now();
  CommValuePageBlock* page = nullptr;
  CommValue* slot = AllocValueSlot(now, &page);
  slot->iCommID = commId;
  slot->tag = *tag;
  slot->llExpiry = now + COMM_VALUE_LIFETIME_S;
  // Comes after the fields are set, because the index files the slot under them.
  IndexAdd(page, slot);
  return slot;
}

int32_t CommValuePage::PutInt(int32_t commId, int32_t value, const Tag* tag) {
  if (!tag) return -1;
  std::lock_guard<std::recursive_mutex> hold(lock_);
  CommValue* slot = NewSlot(commId, tag);
  // Clears the wider field first, so that reading the value back with TakeLong does not pick up
  // bytes left by an earlier value.
  slot->value.ll = 0;
  slot->value.i = value;
  return 0;
}

int32_t CommValuePage::PutLong(int32_t commId, int64_t value, const Tag* tag) {
  if (!tag) return -1;
  std::lock_guard<std::recursive_mutex> hold(lock_);
  CommValue* slot = NewSlot(commId, tag);
  slot->value.ll = value;
  return 0;
}

int32_t CommValuePage::PutString(int32_t commId, const char* text, const Tag* tag) {
  if (!tag) return -1;
  if (!text) text = "";
  size_t len = strlen(text);
  char* heap = nullptr;
  // Text goes to the heap as soon as its terminator would not fit in the slot. The copy is made
  // before the lock is taken, so a failed allocation leaves the store unchanged and a long copy
  // holds up no one.
  if (len >= COMM_VALUE_SIZE) {
    heap = static_cast<char*>(malloc(len + 1));
    if (!heap) return -1;
    memcpy(heap, text, len + 1);
  }
  std::lock_guard<std::recursive_mutex> hold(lock_);
  CommValue* slot = NewSlot(commId, tag);
  if (heap) {
    slot->value.pcHeap = heap;
    slot->iOnHeap = 1;
  } else {
    memcpy(slot->value.ac, text, len + 1);
    slot->iOnHeap = 0;
  }
  return 0;
}

// Takes over heapText in every case, also on failure, so the caller must not free it. It is
// released with free and must therefore come from malloc.
int32_t CommValuePage::PutOwnedPointer(int32_t commId, char* heapText, const Tag* tag) {
  if (!tag || !heapText) {
    free(heapText);
    return -1;
  }
  std::lock_guard<std::recursive_mutex> hold(lock_);
  CommValue* slot = NewSlot(commId, tag);
  slot->value.pcHeap = heapText;
  slot->iOnHeap = 1;
  return 0;
}

// Gives the first match in page order on both paths. The slot's own expiry is not tested, so an
// expired value can still be found until its slot is reused or its page is dropped.
CommValue* CommValuePage::FindSlot(int32_t commId, const Tag* tag, CommValuePageBlock** pageOut) {
  if (!tag) return nullptr;
  CommValuePageBlock* found = nullptr;
  CommValue* slot = nullptr;
  IndexIfLarge();
  if (commId >= 0 && indexOn_) {
    // Equal hashes do not prove equal fields, so each candidate is compared with its slot before
    // it counts.
    uint32_t ref = index_.FindFirst(CommValueIndex::HashOf(commId, tag), [&](uint32_t r) {
      CommValuePageBlock* page = PageByNumber(CommValueIndex::RefPage(r));
      return page != nullptr && Matches(page->slots[CommValueIndex::RefSlot(r)], commId, tag);
    });
    if (ref != CommValueIndex::kNone) {
      found = PageByNumber(CommValueIndex::RefPage(ref));
      slot = &found->slots[CommValueIndex::RefSlot(ref)];
    }
  } else {
    for (CommValuePageBlock* page = &firstPage; page && !slot; page = page->next) {
      for (int32_t i = 0; i < page->used; i++) {
        if (!Matches(page->slots[i], commId, tag)) continue;
        found = page;
        slot = &page->slots[i];
        break;
      }
    }
  }
  if (!slot) return nullptr;
  if (iLogLevel > 2) QZWLog(QZWLOG_MOD_COMM, QZWLOG_INFO, "(0x%p): CommValuePage, find value\n", (void*)this);
  // Only chained pages expire (the sweep never drops the first), so a find
  // in the first page reads no clock.
  if (found != &firstPage) found->llExpiry = Now() + COMM_VALUE_PAGE_LIFETIME_S;
  if (pageOut) *pageOut = found;
  return slot;
}

// The pointer leads into the store and the lock taken here ends with the return, so the slot is
// only sure to stay the same while the caller holds the lock itself.
CommValue* CommValuePage::FindValue(int32_t commId, const Tag* tag) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  return FindSlot(commId, tag, nullptr);
}

// Removes one value per call; with several under the same comm id and tag, the next call gives the
// next one in page order.
int32_t CommValuePage::TakeString(int32_t commId, std::string* out, const Tag* tag) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  CommValuePageBlock* page = nullptr;
  CommValue* slot = FindSlot(commId, tag, &page);
  if (!slot) return -1;
  if (out) out->assign(SlotText(*slot) ? SlotText(*slot) : "");
  ReleaseSlot(page, slot);
  return 0;
}

int32_t CommValuePage::TakeChar(int32_t commId, char* buffer, size_t bufferSize, const Tag* tag) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  CommValuePageBlock* page = nullptr;
  CommValue* slot = FindSlot(commId, tag, &page);
  if (!slot) return -1;
  if (buffer && bufferSize > 0) {
    const char* text = SlotText(*slot) ? SlotText(*slot) : "";
    size_t len = strlen(text);
    // Cuts by bytes and keeps room for the terminator: a 10-byte text in a buffer of 8 gives 7
    // bytes. The value is released all the same, so the rest cannot be fetched later.
    if (len >= bufferSize) len = bufferSize - 1;
    memcpy(buffer, text, len);
    buffer[len] = '\0';
  }
  ReleaseSlot(page, slot);
  return 0;
}

// Copies raw bytes from the start of the value, so the size asked for should match the way it was
// put. A null out just discards the value.
int32_t CommValuePage::TakeNumber(int32_t commId, void* out, size_t size, const Tag* tag) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  CommValuePageBlock* page = nullptr;
  CommValue* slot = FindSlot(commId, tag, &page);
  if (!slot) return -1;
  if (out) memcpy(out, &slot->value, size);
  ReleaseSlot(page, slot);
  return 0;
}

int32_t CommValuePage::TakeInt(int32_t commId, int32_t* out, const Tag* tag) {
  // sizeof does not evaluate its operand, so a null out is fine here.
  return TakeNumber(commId, out, sizeof(*out), tag);
}

int32_t CommValuePage::TakeLong(int32_t commId, int64_t* out, const Tag* tag) {
  return TakeNumber(commId, out, sizeof(*out), tag);
}

int32_t CommValuePage::TakeByte(int32_t commId, uint8_t* out, const Tag* tag) {
  return TakeNumber(commId, out, sizeof(*out), tag);
}

// FindValue locks again on the same thread, which works because the mutex is recursive; the outer
// lock keeps the slot valid while its tag is read.
int32_t CommValuePage::GetInstanceSuffix(int32_t commId, int32_t* out, const Tag* tag) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  CommValue* slot = FindValue(commId, tag);
  if (!slot) return -1;
  if (out) *out = slot->tag.iInstanceSuffix;
  return 0;
}

int32_t CommValuePage::GetSubkeyInstanceIdx(int32_t commId, int32_t* out, const Tag* tag) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  CommValue* slot = FindValue(commId, tag);
  if (!slot) return -1;
  if (out) *out = slot->tag.iSubkeyInstanceIdx;
  return 0;
}

// Looks only at the comm id and answers from the first slot that carries it. The span's start may
// lie before that slot once earlier values are gone, so it is moved up here to shorten later
// searches.
int32_t CommValuePage::GetCommIndex(int32_t commId) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  CommValuePageBlock* page = nullptr;
  int32_t index = 0;
  int32_t count = 0;
  CommValue* slot = CommStart(commId, &page, &index, &count) ? NextOfComm(commId, &page, &index) : nullptr;
  if (slot != nullptr) {
    // The first slot found is where the next look starts.
    if (count > 0) spans_[commId].first = CommValueIndex::Ref(page->number, index);
    return slot->tag.iCommIdx;
  }
  if (iLogLevel > 2)
    QZWLog(QZWLOG_MOD_COMM, QZWLOG_INFO, "(0x%p): CommValuePage, Can not get comm index, commID = %d\n", (void*)this, commId);
  return -1;
}

int32_t CommValuePage::RemoveComm(int32_t commId) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  for (CommValuePageBlock* page = &firstPage; page; page = page->next) {
    for (int32_t i = 0; i < page->used; i++) {
      if (page->slots[i].iCommID == commId) ReleaseSlot(page, &page->slots[i]);
    }
  }
  return -1;
}

void CommValuePage::SweepExpiredPages() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  // Reads the clock itself, so a time held by HoldClock does not delay expiry.
  int64_t now = NowSeconds();
  CommValuePageBlock* prev = &firstPage;
  CommValuePageBlock* page = firstPage.next;
  bool dropped = false;
  while (page) {
    CommValuePageBlock* next = page->next;
    // A page goes as a whole, with whatever values it still holds; puts and finds push its expiry
    // forward. The heap texts are freed one by one before the page is deleted.
    if (page->llExpiry < now) {
      for (int32_t i = 0; i < page->used; i++) FreeSlotHeap(&page->slots[i]);
      prev->next = next;
      dropped = true;
      if (iLogLevel > 2) QZWLog(QZWLOG_MOD_COMM, QZWLOG_INFO, "(0x%p): CommValuePage, delete page, %p\n", (void*)this, (void*)page);
      delete page;
    } else {
      prev = page;
    }
    page = next;
  }
  if (!dropped) return;
  // Pages were dropped: renumber, index the values left by their new
  // places, and let the next allocation scan afresh.
  int32_t number = 0;
  for (CommValuePageBlock* p = &firstPage; p; p = p->next) p->number = number++;
  RebuildIndex();
  ResetCursor();
}

int32_t CommValuePage::SetLogLevel(int32_t level) {
  iLogLevel = level;
  return 0;
}

int32_t CommValuePage::GetPageCount() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  int32_t n = 0;
  for (CommValuePageBlock* page = &firstPage; page; page = page->next) n++;
  return n;
}

// Counts slots ever used in the present pages, including released ones, so it is no count of live
// values.
int32_t CommValuePage::UsedSlotCount() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  int32_t n = 0;
  for (CommValuePageBlock* page = &firstPage; page; page = page->next) n += page->used;
  return n;
}

// The lock taken here is kept until PageWalkEnd, which holds off other threads for the whole walk.
// A walk still open is ended first, so its lock is not left behind.
void CommPageWalk::PageWalkBegin(CommValuePage* store) {
  PageWalkEnd();
  if (!store) return;
  store->Lock();
  store_ = store;
  page_ = &store->firstPage;
  slot_ = 0;
  SkipUnused();
}

// Restores the rule the other walk methods rely on: either page_ is null and the walk is over, or
// slot_ lies below the page's used count. Pages with no used slots are passed over.
void CommPageWalk::SkipUnused() {
  while (page_ && slot_ >= page_->used) {
    page_ = page_->next;
    slot_ = 0;
  }
}

// Released slots are shown too, with iCommID -1, so the caller has to test for them.
CommValue* CommPageWalk::PageWalkCurrent() { return page_ ? &page_->slots[slot_] : nullptr; }

void CommPageWalk::PageWalkNext() {
  if (!page_) return;
  ++slot_;
  SkipUnused();
}

// Leaves the walk where it is; PageWalkNext still has to be called to move on.
void CommPageWalk::ReleaseCurrent() {
  if (store_ && page_) store_->ReleaseSlot(page_, &page_->slots[slot_]);
}

// Can be called more than once: store_ is cleared, so the lock is given back only once.
void CommPageWalk::PageWalkEnd() {
  if (store_) store_->Unlock();
  store_ = nullptr;
  page_ = nullptr;
  slot_ = 0;
}
