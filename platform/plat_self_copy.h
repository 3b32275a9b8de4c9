// Running a copy of the running program, for a program that must delete
// the folder it was started from.
//
// The copy goes into a fresh folder "orvex-self-XXXXXX" made in the given
// temporary folder with mode 0700 (mkdtemp: created exclusively, never an
// existing folder), the file is created exclusively with O_NOFOLLOW and
// mode 0700, and it is started by its exact path, so nothing another user
// placed in the shared temporary folder is run or written through.
#pragma once
#include <stddef.h>

// The running program's file (resolved, as the kernel knows it).
int PlatSelfPath(char* out, size_t size);
// Makes the folder and the copy named fileName in it; the copy's full path
// in out. 0, or -1 (with nothing left behind).
int PlatSelfCopyMake(const char* tempFolder, const char* fileName, char* out, size_t size);
// Starts the copy at path (absolute) with the arguments; no wait. 0 with
// the child's pid, -1 when it cannot be started.
int PlatSelfCopyStart(const char* path, const char* const* arguments, int count, int* pid);
// When the running program is such a copy (its folder a folder of
// PlatSelfCopyMake directly in tempFolder, ours and mode 0700), removes
// the file and the folder. 1 removed, 0 not such a copy, -1 failure.
int PlatSelfCopyRemoveRunning(const char* tempFolder);
