// Named lock for a single running instance: a lock file in $XDG_RUNTIME_DIR
// (the temporary folder when unset) held with flock() for the life of the
// process. The kernel drops the lock when the holder exits, however it ends,
// so a crashed copy never blocks the next start.
#pragma once
#include <stddef.h>

// 1 when this call took the lock (it stays held until the process ends),
// 0 when another holder has it (also a second call in the same process),
// -1 on a bad name or when the lock file cannot be opened.
[[nodiscard]] int PlatInstanceLockAcquire(const char* name);
// Gives up a lock this process took, so another program may take it while
// this one runs on (the closing of a mutex handle). 0 when released, -1
// when this process does not hold it.
int PlatInstanceLockRelease(const char* name);
// The lock file's path for a name (for messages and tests).
int PlatInstanceLockPath(const char* name, char* out, size_t size);
