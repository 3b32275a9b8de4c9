// Value access of a comm engine by comm, key, group and instance: the names
// a request class uses become a Tag of the engine's schema; setters check a
// value against its entry before it goes into the request page, getters take
// reply values out of the reply page (a value is found once), and queries
// count values and read schema details.
//
// These are the operations behind the QZWCOMMUNICATION members of the same
// names (comm_value_access_members.h forwards to them); the engine comes
// last. Instance -1 names a single value; a row of a group or an element of
// an array entry has its number.
//
// Results: tag builders 0 or -1; setters a negative error (-1 unknown name
// or no entry, -5 wrong type, or the value check's code, after which every
// request value of the comm id is dropped) or the check's result >= 0;
// getters 0 when found and taken, -1 otherwise (the output is untouched).
// A null comm name in a getter or query stands for the comm of the comm
// id's first reply value.
//
// Logging: values are logged at the debug level, with the values of secret
// entries (tokens, passwords, keys, signatures) masked; error lines name the
// entry, never the value.
//
// Text getters into a char buffer: the interface carries no size, so a text
// is cut to the entry's longest length (llMax) plus the terminator, or to
// COMM_GET_CHAR_DEFAULT_SIZE bytes when the entry has no finite bound;
// callers size their buffers by the entry.
#pragma once
#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "engine/comm/comm_schema_types.h"
#include "engine/comm/comm_value_page.h"

class CommConfig;
class QZWCOMMUNICATION;
struct RecordQueue;

#define COMM_GET_CHAR_DEFAULT_SIZE 1024

// ---- Tag builders ----
int32_t CommGenTag(Tag* tag, const char* comm, const char* key, int32_t instance, const QZWCOMMUNICATION* engine);
int32_t CommGenGroupTag(Tag* tag, const char* comm, const char* group, const char* subkey, int32_t instance,
                        const QZWCOMMUNICATION* engine);
int32_t CommGenGroupArrayTag(Tag* tag, const char* comm, const char* group, const char* subkey, int32_t instance,
                             int32_t arrayIndex, const QZWCOMMUNICATION* engine);
int32_t CommGenRowTag(Tag* tag, const char* comm, const char* group, const char* subkey, int32_t row,
                      int32_t rowSuffix, const QZWCOMMUNICATION* engine);

// ---- Setters of the request page ----
int32_t CommSetValueInt(int32_t commId, int32_t value, const char* key, const char* comm, QZWCOMMUNICATION* engine);
int32_t CommSetValueIntAt(int32_t commId, int32_t value, int32_t instance, const char* key, const char* comm,
                          QZWCOMMUNICATION* engine);
int32_t CommSetGroupValueInt(int32_t commId, int32_t value, const char* subkey, const char* group, const char* comm,
                             QZWCOMMUNICATION* engine);
int32_t CommSetGroupValueIntAt(int32_t commId, int32_t value, int32_t instance, const char* subkey,
                               const char* group, const char* comm, QZWCOMMUNICATION* engine);
int32_t CommSetGroupArrayValueInt(int32_t commId, int32_t value, int32_t instance, int32_t arrayIndex,
                                  const char* subkey, const char* group, const char* comm, QZWCOMMUNICATION* engine);

int32_t CommSetValueChar(int32_t commId, const char* value, const char* key, const char* comm,
                         QZWCOMMUNICATION* engine);
int32_t CommSetValueCharAt(int32_t commId, const char* value, int32_t instance, const char* key, const char* comm,
                           QZWCOMMUNICATION* engine);
int32_t CommSetGroupValueChar(int32_t commId, const char* value, const char* subkey, const char* group,
                              const char* comm, QZWCOMMUNICATION* engine);
int32_t CommSetGroupValueCharAt(int32_t commId, const char* value, int32_t instance, const char* subkey,
                                const char* group, const char* comm, QZWCOMMUNICATION* engine);
int32_t CommSetGroupArrayValueChar(int32_t commId, const char* value, int32_t instance, int32_t arrayIndex,
                                   const char* subkey, const char* group, const char* comm,
                                   QZWCOMMUNICATION* engine);

int32_t CommSetValueLong(int32_t commId, int64_t value, const char* key, const char* comm, QZWCOMMUNICATION* engine);
int32_t CommSetValueLongAt(int32_t commId, int64_t value, int32_t instance, const char* key, const char* comm,
                           QZWCOMMUNICATION* engine);
int32_t CommSetGroupValueLong(int32_t commId, int64_t value, const char* subkey, const char* group,
                              const char* comm, QZWCOMMUNICATION* engine);
int32_t CommSetGroupValueLongAt(int32_t commId, int64_t value, int32_t instance, const char* subkey,
                                const char* group, const char* comm, QZWCOMMUNICATION* engine);
int32_t CommSetGroupArrayValueLong(int32_t commId, int64_t value, int32_t instance, int32_t arrayIndex,
                                   const char* subkey, const char* group, const char* comm,
                                   QZWCOMMUNICATION* engine);

// ---- Getters of the reply page ----
int32_t CommGetValueInt(int32_t* out, const char* key, int32_t commId, const char* comm, QZWCOMMUNICATION* engine);
int32_t CommGetValueIntAt(int32_t* out, int32_t instance, const char* key, int32_t commId, const char* comm,
                          QZWCOMMUNICATION* engine);
int32_t CommGetGroupValueInt(int32_t* out, const char* subkey, const char* group, int32_t commId, const char* comm,
                             QZWCOMMUNICATION* engine);
int32_t CommGetGroupValueIntAt(int32_t* out, int32_t instance, const char* subkey, const char* group,
                               int32_t commId, const char* comm, QZWCOMMUNICATION* engine);
int32_t CommGetGroupArrayValueInt(int32_t* out, int32_t instance, int32_t arrayIndex, const char* subkey,
                                  const char* group, int32_t commId, const char* comm, QZWCOMMUNICATION* engine);

int32_t CommGetValueLong(int64_t* out, const char* key, int32_t commId, const char* comm, QZWCOMMUNICATION* engine);
int32_t CommGetValueLongAt(int64_t* out, int32_t instance, const char* key, int32_t commId, const char* comm,
                           QZWCOMMUNICATION* engine);
int32_t CommGetGroupValueLong(int64_t* out, const char* subkey, const char* group, int32_t commId,
                              const char* comm, QZWCOMMUNICATION* engine);
int32_t CommGetGroupValueLongAt(int64_t* out, int32_t instance, const char* subkey, const char* group,
                                int32_t commId, const char* comm, QZWCOMMUNICATION* engine);
int32_t CommGetGroupArrayValueLong(int64_t* out, int32_t instance, int32_t arrayIndex, const char* subkey,
                                   const char* group, int32_t commId, const char* comm, QZWCOMMUNICATION* engine);

int32_t CommGetValueChar(char* buffer, const char* key, int32_t commId, const char* comm, QZWCOMMUNICATION* engine);
int32_t CommGetValueCharAt(char* buffer, int32_t instance, const char* key, int32_t commId, const char* comm,
                           QZWCOMMUNICATION* engine);
int32_t CommGetGroupValueChar(char* buffer, const char* subkey, const char* group, int32_t commId, const char* comm,
                              QZWCOMMUNICATION* engine);
int32_t CommGetGroupValueCharAt(char* buffer, int32_t instance, const char* subkey, const char* group,
                                int32_t commId, const char* comm, QZWCOMMUNICATION* engine);
int32_t CommGetGroupArrayValueChar(char* buffer, int32_t instance, int32_t arrayIndex, const char* subkey,
                                   const char* group, int32_t commId, const char* comm, QZWCOMMUNICATION* engine);

int32_t CommGetValueString(std::string* out, const char* key, int32_t commId, const char* comm,
                           QZWCOMMUNICATION* engine);
int32_t CommGetValueStringAt(std::string* out, int32_t instance, const char* key, int32_t commId, const char* comm,
                             QZWCOMMUNICATION* engine);
int32_t CommGetGroupValueStringAt(std::string* out, int32_t instance, const char* subkey, const char* group,
                                  int32_t commId, const char* comm, QZWCOMMUNICATION* engine);

int32_t CommGetGroupValueByte(uint8_t* out, const char* subkey, const char* group, int32_t commId, const char* comm,
                              QZWCOMMUNICATION* engine);
int32_t CommGetGroupValueByteAt(uint8_t* out, int32_t instance, const char* subkey, const char* group,
                                int32_t commId, const char* comm, QZWCOMMUNICATION* engine);

// ---- Queries of the reply page (values stay) ----
// Key values (not subkey values) of the comm id named key.
int32_t CommGetValueCount(const char* key, int32_t commId, const char* comm, QZWCOMMUNICATION* engine);
// Subkey values of the comm id in group/subkey: the rows or elements a reply held.
int32_t CommGetGroupValueCount(const char* subkey, const char* group, int32_t commId, const char* comm,
                               QZWCOMMUNICATION* engine);
// The same within one row; an instance below 0 counts all rows.
int32_t CommGetGroupValueCountAt(int32_t instance, const char* subkey, const char* group, int32_t commId,
                                 const char* comm, QZWCOMMUNICATION* engine);
int32_t CommGetInstanceSuffix(int32_t* out, int32_t instance, const char* subkey, const char* group, int32_t commId,
                              const char* comm, QZWCOMMUNICATION* engine);
int32_t CommGetSubkeyInstanceIdx(int32_t* out, int32_t instance, int32_t subInstance, const char* subkey,
                                 const char* group, int32_t commId, const char* comm, QZWCOMMUNICATION* engine);

// ---- Queries of the request page ----
int32_t CommCountRequestGroupValues(const char* subkey, const char* group, int32_t commId, const char* comm,
                                    QZWCOMMUNICATION* engine);
// The iInstanceIdx of every such value in page order into out (at most
// capacity numbers) and their number into *count. 0, or -1 for a null
// output or a name that does not resolve.
int32_t CommGetRequestGroupInstances(int32_t* count, int32_t* out, int32_t capacity, const char* subkey,
                                     const char* group, int32_t commId, const char* comm, QZWCOMMUNICATION* engine);

// ---- Schema queries ----
// out: COMM_DISPLAY_NAME_SIZE bytes.
int32_t CommGetDisplayName(char* out, const char* subkey, const char* group, const char* comm,
                           const QZWCOMMUNICATION* engine);
// n 0..13; out: COMM_VALUE_DISPLAY_NAME_SIZE bytes.
int32_t CommGetDisplayNameAt(char* out, int32_t n, const char* subkey, const char* group, const char* comm,
                             const QZWCOMMUNICATION* engine);
int32_t CommGetMaximumForEntry(int32_t* out, const char* subkey, const char* group, const char* comm,
                               const QZWCOMMUNICATION* engine);
// The key entry of the tag (iSubkeyIdx -1) or its subkey entry, null when
// out of range; 0 (-1 for null arguments).
int32_t CommGetEntryByTag(const CommEntry** out, const Tag* tag, const QZWCOMMUNICATION* engine);

// ---- Engine accessors ----
CommConfig* CommGetCommConfig(const QZWCOMMUNICATION* engine);
// Copy the engine's text into out (which must hold the engine's field: 288
// bytes for host, user name and password, 64 for the tokens); 0, -1 for null.
int32_t CommGetHost(char* out, const QZWCOMMUNICATION* engine);
int32_t CommGetUserName(char* out, const QZWCOMMUNICATION* engine);
int32_t CommGetPassword(char* out, const QZWCOMMUNICATION* engine);
int32_t CommGetToken(char* out, const QZWCOMMUNICATION* engine);
int32_t CommGetCsrfToken(char* out, const QZWCOMMUNICATION* engine);
char* CommGetHostBuffer(QZWCOMMUNICATION* engine);
int32_t CommGetPort(const QZWCOMMUNICATION* engine);
// The first four bytes of the token field as a number (older device login).
int32_t CommGetTokenNumber(const QZWCOMMUNICATION* engine);
RecordQueue* CommGetOutQueue(const QZWCOMMUNICATION* engine);
// The numbers of the last -2500 reply; each output may be null. 0.
int32_t CommGetLoginFailInfo(int32_t* code, int32_t* time, int32_t* maxTime, const QZWCOMMUNICATION* engine);

// Whether a line of this level would be written: levels 3 and 4 pass only up
// to the engine's log level, and every level through the log module's filter.
bool CommEngineLogs(const QZWCOMMUNICATION* engine, int32_t level);
// Log line of the engine, "(0x%p): " prefixed by the caller; levels 3 and
// 4 pass only up to the engine's log level.
void CommEngineLog(const QZWCOMMUNICATION* engine, int32_t level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
void CommEngineLogV(const QZWCOMMUNICATION* engine, int32_t level, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));
