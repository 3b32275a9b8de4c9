// Value checks: a value is checked against the rule of its schema entry
// before it goes into a request (range, enumeration index, IPv4 class and
// netmask shape, text length and, by subtype, the kind of text).
//
// Results: 0 valid; 1 e-mail account name, 2 phone number; 3, 4, 5 password
// strong, medium, weak; negative codes refuse the value (COMM_CHECK_*).
// Log lines name the entry, never the value.
#pragma once
#include <stdint.h>

#include "engine/comm/comm_schema_types.h"

class CommConfig;

enum {
  COMM_CHECK_VALID = 0,
  COMM_CHECK_EMAIL = 1,
  COMM_CHECK_PHONE = 2,
  COMM_CHECK_STRONG = 3,
  COMM_CHECK_MEDIUM = 4,
  COMM_CHECK_WEAK = 5,
  COMM_CHECK_NOT_FOUND = -1,
  COMM_CHECK_INVALID = -2,
  COMM_CHECK_TOO_SHORT = -3,
  COMM_CHECK_TOO_LONG = -4,
  COMM_CHECK_WRONG_TYPE = -5,
  COMM_CHECK_NOT_ACCOUNT = -6,
  COMM_CHECK_EMPTY = -7,
  COMM_CHECK_ALL_SPACES = -8,
  COMM_CHECK_MULTICAST = -13,
  COMM_CHECK_RESERVED = -14,
  COMM_CHECK_ZERO = -15,
};

// A deployment setting, off by default: with it a device's own address
// (and its gateway or DNS) may be a loopback address 127.x, as the devices
// of a deployment that runs them all on this machine have. Set it before
// any request is built.
void CommSetLoopbackHostsAllowed(int32_t allowed);

// Checks of one value against an entry (a null entry gives -1).
int32_t CommCheckIntValue(int32_t value, const CommEntry* entry);
int32_t CommCheckCharValue(const char* text, const CommEntry* entry);
// 0 or -2: MAC entries pass, others must lie within llMin..llMax.
int32_t CommCheckLongValue(int64_t value, const CommEntry* entry);

// Checks with messages: the entry is found by name in config (-1 when it is
// not), and for every result other than 0 the property error text of that
// code is copied into textOut (at least 512 bytes; may be null).
int32_t CommValidateInt(int32_t value, const char* key, const char* comm, char* textOut, const CommConfig* config);
int32_t CommValidateGroupInt(int32_t value, const char* subkey, const char* group, const char* comm, char* textOut,
                             const CommConfig* config);
int32_t CommValidateChar(const char* text, const char* key, const char* comm, char* textOut,
                         const CommConfig* config);
int32_t CommValidateGroupChar(const char* text, const char* subkey, const char* group, const char* comm,
                              char* textOut, const CommConfig* config);
int32_t CommValidateLong(int64_t value, const char* key, const char* comm, char* textOut, const CommConfig* config);
int32_t CommValidateGroupLong(int64_t value, const char* subkey, const char* group, const char* comm, char* textOut,
                              const CommConfig* config);
