// Result codes of the utility library.
//
// Functions return 0 or one of these negative codes (those that return a
// count, an index or a length say so). A value carries one meaning per
// kind of unit, so several names share it: a wait that ran out, a queue
// that is full or closed and a read at the end of a file are all -2; a queue with nothing to receive and a
// text that does not fit its buffer are both -3. Use the name that fits the
// call; UtilResultName names the value with all of them.
#pragma once
#include <stdint.h>

enum UtilResult {
  UTIL_OK = 0,
  UTIL_ERR_FAILED = -1,      // invalid argument, allocation or system failure
  UTIL_ERR_TIMEOUT = -2,     // a timed wait ran out
  UTIL_ERR_FULL = -2,        // a strict queue or slot table has no room
  UTIL_ERR_CLOSED = -2,      // the job queue was closed
  UTIL_ERR_END_OF_FILE = -2, // a file read found nothing more
  UTIL_ERR_EMPTY = -3,       // nothing to receive (or not for this worker)
  UTIL_ERR_NO_FIT = -3,      // the output does not fit the caller's buffer
  UTIL_ERR_QUEUE_FULL = -4,  // the job queue holds its maximum
  UTIL_ERR_NO_ENTRY = -5,    // empty queue-table entry, or an index outside the pool
  UTIL_ERR_BAD_COUNT = -6    // a count outside the allowed range
};

// The names of a code for log lines ("UTIL_ERR_EMPTY/NO_FIT");
// "UTIL_RESULT_UNKNOWN" for any other value. Never null.
const char* UtilResultName(int32_t code);
