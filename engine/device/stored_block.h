// Blocks stored in dev.db as lower-case hexadecimal text of their bytes.
//
// A block is written whole (2 digits per byte, high half first). Reading
// accepts only a text of exactly twice the block's size made of hex digits:
// a text of another length comes from a block of another layout, and would
// fill the block with misplaced fields, so it is refused and the block left
// as it was.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>

// The text of the block's bytes.
std::string StoredBlockToHex(const void* block, size_t size);

#define STORED_BLOCK_EMPTY 1  // no text: the block is unchanged
// 0 decoded; STORED_BLOCK_EMPTY for a null or empty text; -1 refused (wrong
// length or not hex digits), with a log line. The block changes only on 0.
int32_t StoredBlockFromHex(const char* text, size_t textLength, void* block, size_t size, const char* what);

#define STORED_BLOCK_READ(text, length, field, what) StoredBlockFromHex((text), (length), &(field), sizeof(field), (what))
