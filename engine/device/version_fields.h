// Version texts of the device's replies ("2.1", "10.0.3", "1.1beta"),
// compared the one way the engine compares them: field by field as
// numbers, so "10.0" is newer than "9.0" and "1.10" newer than "1.9".
#pragma once
#include <stddef.h>
#include <stdint.h>

// 1 when a is newer than b, 0 when equal, -1 when older. A missing field
// counts as 0 ("2" equals "2.0", an empty text is 0.0); text after a
// field's number (letters) breaks a tie, ignoring case, so "1.1beta" is
// newer than "1.1" and a text without a leading number reads as 0. Null
// reads as empty.
int32_t CompareVersionFields(const char* a, const char* b);

// The same for a stored text slot of slotSize bytes that may fill its slot
// without a terminator (the version fields of the module document records).
int32_t CompareVersionSlot(const char* slot, size_t slotSize, const char* b);

// 1 when the slot's version is at least floor, else 0.
int32_t VersionSlotAtLeast(const char* slot, size_t slotSize, const char* floor);
