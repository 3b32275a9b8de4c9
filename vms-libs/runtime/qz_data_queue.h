// QZQueue: a bounded ring of copied values. One slot always stays free, so
// a queue of capacity n allocates n + 1 slots together. Not synchronised:
// the owner guards it.
#pragma once
#include <stdint.h>

template <class T>
class QZQueue {
 public:
  explicit QZQueue(int32_t capacity)
      : head(0), tail(0), slotCount((capacity > 0 ? capacity : 1) + 1), ring(new T[slotCount]) {}
  virtual ~QZQueue() { delete[] ring; }
  QZQueue(const QZQueue&) = delete;
  QZQueue& operator=(const QZQueue&) = delete;

  int32_t Capacity() const { return slotCount - 1; }
  int32_t Count() const { return (tail + slotCount - head) % slotCount; }
  bool IsEmpty() const { return head == tail; }
  bool IsFull() const { return (tail + 1) % slotCount == head; }

  // Copies value into the tail slot; -1 when full.
  int32_t Push(const T& value) {
    if (IsFull()) return -1;
    ring[tail] = value;
    tail = (tail + 1) % slotCount;
    return 0;
  }
  // Drops the front value; -1 when empty.
  int32_t Pop() {
    if (IsEmpty()) return -1;
    ring[head] = T();
    head = (head + 1) % slotCount;
    return 0;
  }
  // The front value, or null when empty.
  T* Front() { return IsEmpty() ? nullptr : &ring[head]; }
  // The i-th value from the front, or null outside the count.
  T* At(int32_t i) {
    if (i < 0 || i >= Count()) return nullptr;
    return &ring[(head + i) % slotCount];
  }
  // Copies up to n values from the front into out; how many.
  int32_t PeekN(T* out, int32_t n) {
    int32_t count = Count();
    if (n > count) n = count;
    if (n < 0 || out == nullptr) return 0;
    for (int32_t i = 0; i < n; ++i) out[i] = ring[(head + i) % slotCount];
    return n;
  }
  void Clear() {
    for (int32_t i = 0; i < slotCount; ++i) ring[i] = T();
    head = 0;
    tail = 0;
  }

  int32_t head;
  int32_t tail;
  int32_t slotCount;
  T* ring;
};
