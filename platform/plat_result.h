// Result codes of the platform seam.
//
// Calls return 0 or one of these negative codes (a few return a count or a
// descriptor instead, and say so). The registry and autostart stores keep
// the Win32 meanings of -2 (not found) and -3 (more data) that the shell and
// the uninstaller test for.
#pragma once

enum PlatResult {
  PLAT_OK = 0,
  PLAT_ERR_FAILED = -1,     // bad argument, or the system call failed (errno kept)
  PLAT_ERR_NOT_FOUND = -2,  // no such key, value, entry or process
  PLAT_ERR_NO_ROOM = -3,    // the caller's buffer is too small
  PLAT_ERR_AGAIN = -4,      // nothing now on a non-blocking descriptor; try again
  PLAT_ERR_EXISTS = -5      // the name is taken: another file was published first
};

// The enumerator name of a code for log lines ("PLAT_ERR_NOT_FOUND");
// "PLAT_RESULT_UNKNOWN" for any other value. Never null.
const char* PlatResultName(int code);
