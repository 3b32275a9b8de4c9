// QZERRORMESSAGESTASH: keeps the most recent result texts, each with an
// error code and a value, under fresh 32-bit stash numbers, so that a result
// message can carry a number instead of a text too long for its payload.
//
// The stash is a locked, lossy record queue: when full, the oldest entry
// goes. Fetching does not remove an entry. Stash numbers come from the
// process-wide stash id generator (tag 1): 0x01000000, 0x01000001, ...;
// they are positive, so a negative number given to Fetch is a plain error
// code. Any thread may stash and fetch.
//
// A subclass supplies the texts for a plain code and for a number that is
// not (or no longer) stashed.
#pragma once
#include <stdint.h>

#include "vms-libs/runtime/runtime_code.h"
#include "vms-libs/util/record_queue.h"

#define QZ_STASH_TEXT_MAX 512  // bytes of the largest text, terminator included

class QZERRORMESSAGESTASH {
 public:
  QZERRORMESSAGESTASH();
  virtual ~QZERRORMESSAGESTASH();
  QZERRORMESSAGESTASH(const QZERRORMESSAGESTASH&) = delete;
  QZERRORMESSAGESTASH& operator=(const QZERRORMESSAGESTASH&) = delete;

  // text out holds QZ_STASH_TEXT_MAX bytes.
  virtual int32_t GetDefaultText(char* text, int32_t code) = 0;
  virtual int32_t GetMissingText(char* text, int32_t* code) = 0;

  // -1 without any change when capacity < 1 or maxTextLength is outside
  // 0..512; -1 with "Failed to init stash.\n" when the queue cannot be made.
  [[nodiscard]] int32_t Init(int32_t capacity, int32_t maxTextLength);
  // The new stash number; -1 (no number drawn) when the text with its
  // terminator is longer than maxTextLength, -1 when the queue refuses it.
  int32_t Stash(int32_t code, int32_t value, const char* text);
  // number < 0: GetDefaultText(text, number), code and value 0, its result.
  // Stashed: its code, value and text, 0. Otherwise GetMissingText's text
  // and code, value 0, -3. Each out may be null.
  int32_t Fetch(int32_t* code, int32_t* value, char* text, int32_t number);

 protected:
  int32_t maxTextLength;
  RecordQueue queue;
  int32_t queueMade;
};
