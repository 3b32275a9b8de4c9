// Keys of the app config store built from outside text.
//
// Account names, Wi-Fi BSSIDs and cloud service ids become parts of store
// keys ("/korvatID%s/bizToken", "/online/%s/previewwindow%d",
// "/bssid%s/password"). Such a part must stay one part: a '/' in it would
// open another key's sub-tree, and the store's prefix deletes would then
// reach keys of another account. So a part is escaped before it goes into a
// key: '%', '/' and control characters become "%XX" (two upper-case
// hex digits); every other byte stays, so ordinary names keep the keys they
// always had. The store's prefix and pattern matches escape their own
// wildcards ('%' and '_' of LIKE), so nothing else needs escaping here.
#pragma once
#include <stddef.h>
#include <stdint.h>

// Longest account name the keys take (the cloud's user-name field).
#define APP_CONFIG_ACCOUNT_MAX 287
// A key buffer: "sprintf" forms go into 128 bytes, 416 with an account name.
#define APP_CONFIG_KEY_BYTES 128
#define APP_CONFIG_ACCOUNT_KEY_BYTES 416

// Escapes text into out (outSize bytes). 0, or -1 (out empty) when an
// argument is null or the result does not fit.
int32_t AppConfigEscapeKeyPart(const char* text, char* out, size_t outSize);

// Formats pattern (with one "%s") with the escaped part into out. 0, or -1
// (out empty) when it does not fit; a key cut short would name another key.
int32_t AppConfigFormatPartKey(char* out, size_t outSize, const char* pattern, const char* part);

// printf-style into out; -1 (out empty) when the key does not fit.
int32_t AppConfigFormatKey(char* out, size_t outSize, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
