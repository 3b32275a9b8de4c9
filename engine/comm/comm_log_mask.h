// Masking of secrets in texts that go to the log: requests, replies, URLs
// and header blocks. The value of every member whose name is a secret name
// (CommIsSecretNameSpan, comm_secret_mask.h) becomes "***":
//   JSON    "password":"x"   -> "password":"***"   (numbers and literals too)
//   query   ?token=x&a=1     -> ?token=***&a=1     ("/stok=x/ds" alike)
//   header  Cookie: x        -> Cookie: ***
// Everything else is copied unchanged.
#pragma once
#include <stdint.h>

// Writes the masked text into out (size bytes, always terminated; a longer
// result is cut). Its length, or -1 for null arguments or size < 1.
int32_t CommMaskSecrets(const char* text, char* out, int32_t size);
