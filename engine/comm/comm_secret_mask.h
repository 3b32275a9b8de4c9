// Secret names for log lines: values of tokens, passwords, keys, cookies
// and signatures never reach the log. Names are matched without regard to
// case by the parts they contain. Whole texts are masked by CommMaskSecrets
// (comm_log_mask.h).
#pragma once
#include <stddef.h>
#include <stdint.h>

#define COMM_SECRET_MARK "***"

// 1 when a key, subkey, member or header name names a secret, else 0.
int32_t CommIsSecretName(const char* name);
// The same for a name of length bytes that need not be terminated (a name
// inside a larger text).
int32_t CommIsSecretNameSpan(const char* name, size_t length);
// 1 for the exact names of members whose text value is a whole request or
// reply carried inside another (a forward's "content", a passthrough's
// "param", "requestData" or "result"): such a text holds the inner one's
// secrets in a form names do not find (escaped or percent-encoded).
int32_t CommIsCarrierName(const char* name, size_t length);
// The value as it may be logged: the mark for a secret or carrier name, else value.
const char* CommLoggableValue(const char* name, const char* value);
