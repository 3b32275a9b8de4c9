// Masking of secrets in log lines of the comm engine: values of tokens,
// passwords, keys and signatures never reach the log, only a mark.
#pragma once
#include <stddef.h>

#include <string>

#define COMM_SECRET_MARK "***"

// 1 when a field or parameter name carries a secret (password, token, key,
// secret, signature, cookie, authorization; case-insensitive), else 0.
int CommIsSecretName(const char* name);
// The value to log for a field: the mark for a secret name, else value.
const char* CommLogValue(const char* name, const char* value);
// A URL for the log: the values of secret query parameters and the session
// token path segment "/stok=" are replaced by the mark. The result is cut to
// size (always terminated). 0, or -1 for null arguments.
int CommMaskUrl(const char* url, char* out, size_t size);
// A JSON text for the log: every member with a secret name gets the mark as
// its value, at any depth. A text that is not JSON is logged only as its
// length. 0, or -1 for null arguments.
int CommMaskJsonText(const char* json, std::string* out);
