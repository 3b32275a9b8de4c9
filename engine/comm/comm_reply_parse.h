// Reply parsing helpers of the comm engine (QZWCOMMUNICATION::ParseResponse,
// MethodExecuteParse and HandleMethodResult live in comm_reply_parse.cpp).
//
// Values a reply hands the engine itself are checked before use: tokens and
// cookies that would go into a header are refused when they hold control
// characters or do not fit their field (the login then fails with -1), and
// a region address moves the engine to a new host only when it is an https
// URL with a plain host part.
#pragma once
#include <stdint.h>

// 1 when text is "https://" (any case) followed by a non-empty host of
// letters, digits, '-', '.', '[', ']' and ':' (IPv6 and port), optionally
// ending in a path; no blanks or control characters anywhere. Else 0.
int32_t CommIsHttpsRegionUrl(const char* text);
