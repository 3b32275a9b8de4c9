// Message tables of a comm schema: success texts per comm, server error texts
// per peer error code and property error texts per value-check code of one
// key or subkey, each in the user's language.
//
// A CommMessageTables set is built whole by ParseMessageTables and then only
// read; CommConfig swaps in a new set on a change of language.
#pragma once
#include <stdint.h>

class CommConfig;
class CommLineSource;

#define COMM_MESSAGE_TEXT_SIZE 512

// Capacities when a section line gives none.
#define COMM_DEFAULT_MAX_SERVER_ERROR 300
#define COMM_DEFAULT_MAX_PROPERTY_ERROR 500
#define COMM_DEFAULT_MAX_SERVER_SUCCESS 32
// The most rows one section may ask for; a larger section refuses the
// message text (the shipped tables ask for at most a few hundred).
#define COMM_MESSAGE_MAX_ROWS 16384

struct ServerErrorInfo {
  int32_t iCode;   // the peer's error code
  int32_t iLevel;  // handed to the caller with the text
  char acText[COMM_MESSAGE_TEXT_SIZE];
};

struct SuccessInfo {
  int32_t iCommIdx;  // -1 when the row named an unknown comm
  char acText[COMM_MESSAGE_TEXT_SIZE];
};

struct PropertyErrorInfo {
  int32_t iCommIdx;
  int32_t iKeyIdx;     // the key's index, or the group's on a subkey row
  int32_t iSubkeyIdx;  // the subkey's index on a subkey row; 0 on a key row
  int32_t iCode;       // value-check result code
  int32_t iLevel;
  char acText[COMM_MESSAGE_TEXT_SIZE];
};

// The three tables. Every record is zeroed when its array is made; lookups
// scan the whole capacity, so unfilled records match code 0.
struct CommMessageTables {
  int32_t iMaxServerError;
  int32_t iMaxServerSuccess;
  int32_t iMaxPropertyError;
  ServerErrorInfo* pServerError;    // owned, null until a section makes it
  SuccessInfo* pServerSuccess;      // owned
  PropertyErrorInfo* pPropertyError;  // owned
};

// A set with no tables and zero capacities.
CommMessageTables* CommMessageTablesCreate(void);
// Frees the arrays and the set itself; null does nothing.
void CommMessageTablesDestroy(CommMessageTables* tables);

// Reads every section of one message text into tables, resolving comm, key,
// group and subkey names through the comm part of config. 0, or -1 on the
// first bad row (the rows read so far stay).
int32_t ParseMessageTables(CommLineSource* source, const CommConfig* config, CommMessageTables* tables);
