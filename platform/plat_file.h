// Whole-buffer file writes and files only their user may read.
//
// Results as in plat_result.h.
#pragma once
#include <stddef.h>

#include "platform/plat_result.h"

// Writes all size bytes to fd, going on after short writes and EINTR. Only
// write(2) is called, so it is async-signal-safe. 0, or -1 on failure.
int PlatFileWriteAll(int fd, const void* data, size_t size);

// Writes data to tmpPath (created with mode, a link there is not followed),
// syncs it and renames it over path, so a reader sees the old file or the
// whole new one. 0; -1 on failure, with tmpPath removed once it was made.
[[nodiscard]] int PlatFileReplace(const char* path, const char* tmpPath, const void* data,
                                  size_t size, int mode);

// Opens path for writing as a file only the user can read or write (logs,
// keys and crash reports hold addresses, names and secrets): created with
// mode 0600, an existing file narrowed to 0600, a link at path refused
// (never followed), close-on-exec. Flags choose what happens to an existing
// file. Only open(2) and fchmod(2) are called, so it is async-signal-safe.
// The descriptor, or -1 (errno set).
enum PlatPrivateOpen {
  PLAT_PRIVATE_TRUNCATE = 1,  // empty an existing file
  PLAT_PRIVATE_APPEND = 2,    // write behind what it holds
  PLAT_PRIVATE_EXCLUSIVE = 4  // the file must not exist yet
};
[[nodiscard]] int PlatFileOpenPrivate(const char* path, int flags);

// Publishes a new private file at path in one step, so a reader never sees
// half of it: data goes to a fresh user-only temporary file beside path,
// which is synced and then linked to path. When path exists already
// PLAT_ERR_EXISTS leaves it as it is (two processes that start together
// end with one file: the first one's). 0, PLAT_ERR_EXISTS, or
// PLAT_ERR_FAILED; the temporary file never remains.
[[nodiscard]] int PlatFilePublishPrivate(const char* path, const void* data, size_t size);
