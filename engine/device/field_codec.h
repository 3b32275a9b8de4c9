// Bounded copies into the fixed fields of the device model, and the
// hexadecimal text in which dev.db keeps whole blocks.
//
// Every text field of the records is a fixed character array; texts reach
// them from device and cloud replies, callers and dev.db rows, so a copy is
// always bounded by the field's width. A text that does not fit is cut at
// the last whole UTF-8 character that leaves room for the terminator, so a
// name is never left with half a character at its end.
//
// A stored block is written whole (2 lower-case digits per byte, high half
// first). Reading accepts only a text of exactly twice the block's size made
// of hex digits: a text of another length comes from a block of another
// layout and would fill the block with misplaced fields, so it is refused
// and the block left as it was.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "vms-libs/util/util_text_copy.h"

// Copies text into a fixed array of known size: DEVICE_COPY_TEXT(rec.alias, s).
#define DEVICE_COPY_TEXT(field, text) UtilCopyText((field), sizeof(field), (text))

// The text of the block's bytes.
std::string StoredBlockToHex(const void* block, size_t size);

#define STORED_BLOCK_EMPTY 1  // no text: the block is unchanged
// 0 decoded; STORED_BLOCK_EMPTY for a null or empty text; -1 refused (wrong
// length or not hex digits), with a log line. The block changes only on 0.
int32_t StoredBlockFromHex(const char* text, size_t textLength, void* block, size_t size, const char* what);

#define STORED_BLOCK_READ(text, length, field, what) StoredBlockFromHex((text), (length), &(field), sizeof(field), (what))
