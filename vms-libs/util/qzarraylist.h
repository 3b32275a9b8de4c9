// QZArrayList: the engine's owning list of heap records.
//
// The list holds pointers to records made with `new`; a record accepted by
// the list belongs to it and is deleted when it leaves the list, unless it is
// taken out with TakeAt or Release(false). Only the pointer array moves on
// growth, so pointers to items stay valid. Positions are checked as unsigned
// values against the count, so a negative position is simply out of range.
// Results follow the utility convention: 0, -1, or null for "no item".
//
// Not synchronised: one thread at a time; owners that share a list guard it
// with their own lock.
#pragma once
#include <stdint.h>
#include <stdlib.h>

#include <algorithm>
#include <new>

template <class T>
class QZArrayListIterator;

// How a list disposes of an item it owns. A record whose lifetime is shared
// (reference counted) declares a plain overload for its pointer type next to
// its class, found by argument-dependent lookup, that drops the list's
// reference instead of deleting.
template <class T>
inline void QZArrayListDispose(T* item) {
  delete item;
}

// The iterator interface; this base walks nothing.
template <class T>
class QZIterator {
 public:
  virtual bool HasNext() { return false; }
  virtual T* Next() { return nullptr; }
  virtual void Remove() {}
  virtual void Reset() {}
  virtual ~QZIterator() {}
};

template <class T>
class QZArrayList {
 public:
  QZArrayList() : count(0), capacity(0), items(nullptr) {}
  virtual ~QZArrayList() {
    if (capacity > 0) Clear();
    free(items);
    items = nullptr;
    count = 0;
    capacity = 0;
  }
  // The list owns its items: a copy would delete them twice.
  QZArrayList(const QZArrayList&) = delete;
  QZArrayList& operator=(const QZArrayList&) = delete;

  // Empties the list and makes an array of n empty slots. -1 when n < 1
  // (nothing changes) or when no array can be made (the list is then empty
  // and unallocated).
  [[nodiscard]] int32_t Init(int32_t n) {
    if (n < 1) return -1;
    if (IsValid()) {
      Clear();
      free(items);
      items = nullptr;
      count = 0;
      capacity = 0;
    }
    capacity = n;
    items = NewArray(n);
    return items == nullptr ? -1 : 0;
  }

  // Like Init, but empties and frees first in every case.
  [[nodiscard]] int32_t ReInit(int32_t n) {
    if (capacity > 0) {
      Clear();
      free(items);
    }
    items = nullptr;
    count = 0;
    capacity = 0;
    return Init(n);
  }

  // Frees the array; the items are deleted only when deleteItems is true
  // (otherwise the caller must already hold them). Always 0.
  int32_t Release(bool deleteItems) {
    if (capacity > 0) {
      if (deleteItems) Clear();
      free(items);
      items = nullptr;
    }
    count = 0;
    capacity = 0;
    return 0;
  }

  // Deletes every item; capacity and array stay.
  void Clear() {
    if (items != nullptr) {
      for (int32_t i = 0; i < count; i++) {
        T* item = items[i];
        items[i] = nullptr;
        QZArrayListDispose(item);
      }
    }
    count = 0;
  }
  void DeleteAll() { Clear(); }

  // Grows the array to n slots. 0 also when n equals the capacity; -1 when n
  // is below it or no array can be made (the list is unchanged).
  int32_t Reserve(int32_t n) {
    if (n < capacity) return -1;
    if (n == capacity) return 0;
    T** grown = NewArray(n);
    if (grown == nullptr) return -1;
    if (capacity > 0 && items != nullptr) {
      for (int32_t i = 0; i < count; i++) grown[i] = items[i];
      free(items);
    } else {
      count = 0;
    }
    items = grown;
    capacity = n;
    return 0;
  }

  // Inserts the item at the position: a position at or beyond the count
  // appends, a negative one acts as 0. 0 also when the pointer is already
  // listed (nothing changes then); -1 for a null item or when the array
  // cannot grow (the item then stays the caller's).
  int32_t Add(int32_t position, T* item) {
    if (item == nullptr) return -1;
    if (capacity <= 0 || items == nullptr) {
      T** first = NewArray(1);
      if (first == nullptr) return -1;
      items = first;
      capacity = 1;
      count = 0;
    }
    if (IndexOf(item) >= 0) return 0;
    if (count >= capacity) {
      if (capacity > INT32_MAX / 2) return -1;
      int32_t rc = Reserve(capacity * 2);
      if (rc != 0) return rc;
    }
    items[count++] = item;
    // Walk the new item from the end to its place; each exchange sends the
    // item that was there to the end, which keeps the others in order.
    for (int32_t a = position < 0 ? 0 : position; a < count - 1; a++) Swap(a, count - 1);
    return 0;
  }
  int32_t InsertAt(int32_t position, T* item) { return Add(position, item); }
  int32_t Append(T* item) { return Add(count, item); }

  // Appends a heap copy of the value; the copy is deleted when it is refused.
  int32_t AppendCopy(const T& value) {
    T* copy = new (std::nothrow) T(value);
    if (copy == nullptr) return -1;
    int32_t rc = Add(count, copy);
    if (rc < 0) delete copy;
    return rc;
  }

  T* Get(int32_t position) const { return InRange(position) ? items[position] : nullptr; }
  T* GetFirst() const { return count < 1 ? nullptr : items[0]; }
  int32_t Count() const { return count; }
  bool IsEmpty() const { return count < 1; }
  bool IsFull() const { return count >= capacity; }
  bool IsValid() const { return capacity > 0 && items != nullptr; }

  // The first position holding this pointer (pointers compared, not
  // contents); -1 when none.
  int32_t IndexOf(const T* item) const {
    for (int32_t i = 0; i < count; i++)
      if (items[i] == item) return i;
    return -1;
  }

  int32_t Swap(int32_t i, int32_t j) {
    if (!InRange(i) || !InRange(j)) return -1;
    T* t = items[i];
    items[i] = items[j];
    items[j] = t;
    return 0;
  }

  // Deletes the item at the position and closes the gap, order kept.
  int32_t RemoveAt(int32_t position) {
    if (!InRange(position)) return -1;
    QZArrayListDispose(TakeAt(position));
    return 0;
  }

  // Removes the item without deleting it; it becomes the caller's. Null
  // when out of range.
  T* TakeAt(int32_t position) {
    if (!InRange(position)) return nullptr;
    T* item = items[position];
    items[position] = nullptr;
    for (int32_t a = position; a < count - 1; a++) Swap(a, a + 1);
    count--;
    return item;
  }

  // Deletes the items at the given positions (those at or beyond the count,
  // negative or repeated ones are skipped) and closes the gaps, order kept.
  // -1 when n < 0 or positions is null.
  int32_t RemoveItems(const int32_t* positions, int32_t n) {
    if (n < 0) return -1;
    if (n == 0) return 0;
    if (positions == nullptr) return -1;
    int32_t removed = 0;
    for (int32_t i = 0; i < n; i++) {
      int32_t p = positions[i];
      if (!InRange(p) || items[p] == nullptr) continue;
      T* item = items[p];
      items[p] = nullptr;
      QZArrayListDispose(item);
      removed++;
    }
    int32_t w = 0;
    for (int32_t r = 0; r < count; r++) {
      if (items[r] == nullptr) continue;
      T* item = items[r];
      items[r] = nullptr;
      items[w++] = item;
    }
    count -= removed;
    return 0;
  }

  // The first position after from, below the count, whose slot holds an
  // item; -1 when none. from = -1 asks for the first.
  int32_t NextOccupied(int32_t from) const {
    if (from < -1) from = -1;
    for (int32_t i = from + 1; i < count; i++)
      if (items[i] != nullptr) return i;
    return -1;
  }

  // Sorts the items of positions first..last in place by less(a, b) on the
  // records. -1 for a range outside the list.
  template <class Less>
  int32_t QuickSort(int32_t first, int32_t last, Less less) {
    if (first > last) return 0;
    if (!InRange(first) || !InRange(last)) return -1;
    std::sort(items + first, items + last + 1, [&less](const T* a, const T* b) { return less(*a, *b); });
    return 0;
  }

  // A new iterator over this list, owned by the caller; null when none can be
  // made. It is valid while the list keeps its array (no growth, Reserve,
  // Init, ReInit, Release or destruction meanwhile).
  QZArrayListIterator<T>* Iterator() { return new (std::nothrow) QZArrayListIterator<T>(this); }

  // Fields, in this order.
  int32_t count;     // items held
  int32_t capacity;  // slots of the array; 0 without one
  T** items;         // `capacity` slots; those from `count` on are null

 private:
  bool InRange(int32_t position) const {
    return static_cast<uint32_t>(position) < static_cast<uint32_t>(count);
  }
  static T** NewArray(int32_t n) { return static_cast<T**>(calloc(static_cast<size_t>(n), sizeof(T*))); }
};

template <class T>
class QZArrayListIterator : public QZIterator<T> {
 public:
  explicit QZArrayListIterator(QZArrayList<T>* list) : next(0), last(-1), list(list), items(list->items) {}

  bool HasNext() override { return next < list->count; }
  T* Next() override {
    if (!HasNext()) return nullptr;
    last = next;
    return items[next++];
  }
  // Deletes the item that Next returned last; the next Next then returns
  // the item that moved into its place.
  void Remove() override {
    if (last >= 0 && list->RemoveAt(last) == 0) {
      next--;
      last = -1;
    }
  }
  void Reset() override {
    next = 0;
    last = -1;
  }

  int32_t next;            // position that Next returns next
  int32_t last;            // position Next returned last; -1 when none
  QZArrayList<T>* list;    // the list walked
  T** items;               // the list's array when the iterator was made
};
