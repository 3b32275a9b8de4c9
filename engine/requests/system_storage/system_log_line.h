// One line of a device's system log taken apart: the level between the
// first '>' and the next '[', the text after the first ']' up to a double
// quote or a closing brace (the device's JSON leaking into its lines).
#pragma once
#include "engine/requests/system_storage/qzwcommhlipc_system_records.h"

// Fills entry from a NUL-terminated line with width-limited scans: a line
// without the level gives 0, one without the text an empty text. entry's
// text is always terminated. 0, or -1 for a null argument.
int SystemLogParseLine(const char* line, QZWLogEntry_s* entry);

// The lines of page pageNum (1-based) of a log of total lines: at most
// QZW_LOG_LINES_PER_PAGE, 0 past the last page or for a page below 1.
int SystemLogLinesOnPage(int total, int pageNum);
