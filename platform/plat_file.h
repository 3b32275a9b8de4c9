// Whole-buffer file writes.
#pragma once
#include <stddef.h>

// Writes all size bytes to fd, going on after short writes and EINTR. Only
// write(2) is called, so it is async-signal-safe. 0, or -1 on failure.
int PlatFileWriteAll(int fd, const void* data, size_t size);

// Writes data to tmpPath (created with mode, a link there is not followed),
// syncs it and renames it over path, so a reader sees the old file or the
// whole new one. 0; -1 on failure, with tmpPath removed once it was made.
int PlatFileReplace(const char* path, const char* tmpPath, const void* data, size_t size,
                    int mode);
