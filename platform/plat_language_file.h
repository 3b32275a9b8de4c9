// The tool's language file, "Language.ini" in its data folder: the
// interface language as a hexadecimal LANGID. The tool writes it and reads
// it at every showing of its window; the uninstaller reads it to speak the
// tool's language. Both go through this one reader and this one writer, so
// the two programs always agree on its form.
//
// Written form: the number with its base and upper-case digits, as a text
// stream writes it ("0x409", "0xC0A"). Read form: leading white space, an
// optional "0x" (either case), then hexadecimal digits up to the first other
// character ("0C07", "0xC07\n", "0407 German" all give a LANGID), after
// a UTF-8 mark when the file starts with one.
#pragma once
#include <stddef.h>
#include <stdint.h>

#define PLAT_LANGUAGE_FILE_NAME "Language.ini"
// Only the start of the file is read: the number is there, and a file of any
// size costs the same.
#define PLAT_LANGUAGE_FILE_READ_BYTES 64
// "0x" and up to eight digits, and the end of the text.
#define PLAT_LANGUAGE_TEXT_BYTES 11

// The LANGID the text starts with, cut to 16 bits (strtol's reading: more
// digits than a 32-bit number holds give 0xFFFF). PLAT_ERR_NOT_FOUND when no
// hexadecimal digit starts it, PLAT_ERR_FAILED for a null text.
int PlatLanguageIdParse(const char* text, size_t length, uint16_t* langId);

// The LANGID in the file at path. PLAT_ERR_NOT_FOUND when the file does not
// open (missing, unreadable), PLAT_ERR_FAILED when it opens but holds no
// LANGID (the caller then keeps the language it has).
int PlatLanguageFileRead(const char* path, uint16_t* langId);

// Replaces the file's content with the written form of langId; 0, or
// PLAT_ERR_FAILED when it cannot be written.
int PlatLanguageFileWrite(const char* path, uint16_t langId);

// The written form into out (PLAT_LANGUAGE_TEXT_BYTES at least); 0 or
// PLAT_ERR_NO_ROOM.
int PlatLanguageIdText(uint16_t langId, char* out, size_t size);
