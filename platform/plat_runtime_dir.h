// The user's private folder for sockets and other run-time files.
//
// $XDG_RUNTIME_DIR when it is an absolute path to a folder of this user
// that no one else may enter (the session manager makes it so); otherwise
// "<tmp>/orvex-run-<uid>" in $TMPDIR (when it is a folder) or /tmp, made
// with mode 0700 when missing and taken only when it is a real folder (not
// a link) of this user with no rights for group or others. A folder that
// fails those checks is refused, not repaired: another user may own it.
#pragma once
#include <stddef.h>

// The folder without a trailing '/'. 0, or -1 when no private folder can
// be had or it does not fit in size.
int PlatRuntimeDir(char* out, size_t size);
// 1 when path is a folder (not a link) owned by this user with no rights
// for group or others, else 0.
int PlatIsPrivateDir(const char* path);
