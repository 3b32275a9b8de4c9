// The context's earlier names of the one bounded text copy
// (vms-libs/util/util_text_copy.h), for the callers that are still to move
// to it.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "vms-libs/util/util_text_copy.h"

inline int32_t IPCCopyText(char* out, size_t size, const char* text) { return UtilCopyText(out, size, text); }
