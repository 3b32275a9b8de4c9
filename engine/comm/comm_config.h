// CommConfig: the schema of one protocol module, built once from a built-in
// text table (every comm the engine can send to one kind of peer, with its
// keys, groups and subkeys), plus the module's message tables in the user's
// language.
//
// Threads: the comm part is written only while it loads, before any request
// object uses it, and is read afterwards from any thread without a lock. The
// message part is replaced by ReloadMessages at any time: the new set is
// built aside and swapped in under a lock, and a replaced set is kept until
// the schema is destroyed, so a SuccessInfo handed out by GetSuccessEntry
// stays readable while another thread changes the language. Loading and
// Reset are set-up operations: no other thread may use the schema meanwhile.
#pragma once
#include <stdint.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "engine/comm/comm_entry_text.h"
#include "engine/comm/comm_messages.h"
#include "engine/comm/comm_name_index.h"
#include "engine/comm/comm_schema_types.h"

#define COMM_DEFAULT_MAX_COMM 64

// The most a table text may ask for: a table asking for more is refused
// whole, since tables also come from files. The shipped modules ask for at
// most 145 comms, 19 keys, 514 groups and 83 subkeys a comm; the limit on
// records bounds what many large blocks together may make (the largest
// shipped module reserves about 3 MB of records while it loads).
#define COMM_TABLE_MAX_COMMS 1024
#define COMM_TABLE_MAX_KEYS 1024
#define COMM_TABLE_MAX_GROUPS 4096
#define COMM_TABLE_MAX_SUBKEYS 1024
#define COMM_TABLE_MAX_RECORD_BYTES (16 << 20)

class CommLineSource;

class CommConfig {
 public:
  CommConfig();
  ~CommConfig();
  CommConfig(const CommConfig&) = delete;
  CommConfig& operator=(const CommConfig&) = delete;

  // Loading. commText and messageText are fixed-width rows ending at the
  // row "EOF". 0, or -1 when the comm table fails; else the message tables'
  // result (0 when there are none).
  int32_t LoadCommConfig(const char* commText, const char* messageText, int32_t commLineWidth,
                         int32_t messageLineWidth);
  // The same from two text files; a missing or unreadable message file
  // leaves the message tables empty.
  int32_t LoadCommConfigFile(const char* commPath, const char* messagePath);
  // Builds the message tables of messageText and puts them in place of the
  // current ones (capacities carry over to sections the text lacks). Without
  // a text or width: -1, and the tables are empty.
  int32_t ReloadMessages(const char* messageText, int32_t lineWidth);
  // Frees everything and returns to the state after construction.
  void Reset();

  // Lookups by name (exact, case-sensitive); -1 or null when not found.
  // Once a table has loaded they use the name index; while it loads (and
  // for a schema filled by ParseCommTable alone) they walk the lists.
  int32_t GetCommIdx(const char* name) const;
  int32_t GetGroupIdx(const char* groupName, int32_t commIdx) const;
  int32_t GetKeyIdx(const char* keyName, int32_t commIdx) const;
  int32_t GetGroupKeyIdx(const char* subkeyName, int32_t groupIdx, int32_t commIdx) const;
  const CommEntry* FindEntry(const char* keyName, const char* commName) const;
  const CommEntry* FindGroupEntry(const char* subkeyName, const char* groupName, const char* commName) const;

  // Lookups by index; null when an index is negative or not below its count.
  // (Inline: value access asks for entries by index on every value.)
  const CommInfo* GetComm(int32_t commIdx) const {
    if (!pCommInfo || commIdx < 0 || commIdx >= iNumComm) return nullptr;
    return &pCommInfo[commIdx];
  }
  const char* GetCommName(int32_t commIdx) const;
  const CommEntry* GetKeyEntry(int32_t commIdx, int32_t keyIdx) const {
    const CommInfo* info = GetComm(commIdx);
    if (!info || !info->pKey || keyIdx < 0 || keyIdx >= info->iNumKey) return nullptr;
    return &info->pKey[keyIdx];
  }
  const CommGroup* GetGroup(int32_t commIdx, int32_t groupIdx) const {
    const CommInfo* info = GetComm(commIdx);
    if (!info || !info->pGroup || groupIdx < 0 || groupIdx >= info->iNumGroup) return nullptr;
    return &info->pGroup[groupIdx];
  }
  const CommEntry* GetSubkeyEntry(int32_t commIdx, int32_t groupIdx, int32_t subkeyIdx) const {
    const CommGroup* group = GetGroup(commIdx, groupIdx);
    if (!group || !group->pSubkey || subkeyIdx < 0 || subkeyIdx >= group->iNumSubkey) return nullptr;
    return &group->pSubkey[subkeyIdx];
  }
  int32_t GetCommCount() const { return iNumComm; }

  // Message lookups. Text outputs are caller buffers of at least
  // COMM_MESSAGE_TEXT_SIZE bytes (null: no text wanted).
  int32_t GetServerErrorMessage(int32_t code, char* textOut, int32_t* levelOut) const;
  int32_t GetPropertyErrorMessage(int32_t code, const char* keyName, const char* commName, char* textOut) const;
  int32_t GetGroupPropertyErrorMessage(int32_t code, const char* subkeyName, const char* groupName,
                                       const char* commName, char* textOut) const;
  // The first success row of the comm, or null; valid while the schema lives.
  const SuccessInfo* GetSuccessEntry(int32_t commIdx) const;
  // The index of the loaded names (built when a table loads).
  const CommNameIndex& Names() const { return names_; }
  // A whole name resolved as the lookups list by list would resolve it
  // (GetCommIdx, then GetGroupIdx or GetKeyIdx, then GetGroupKeyIdx), with
  // no log line: false when any part does not resolve. The same names
  // asked for again on one thread (request classes name their values with
  // the same texts) are answered from a small cache of this thread's,
  // checked against the schema's names each time.
  bool ResolveKey(const char* comm, const char* key, int32_t* commOut, int32_t* keyOut) const;
  bool ResolveSubkey(const char* comm, const char* group, const char* subkey, int32_t* commOut, int32_t* groupOut,
                     int32_t* subkeyOut) const;
  // The blocks of texts the entries point at (filled while a table loads).
  CommEntryTextStore* EntryTexts() { return &entryTexts_; }
  // The current message set (never null).
  const CommMessageTables* GetMessageTables() const { return messages_.load(std::memory_order_acquire); }

  // Comm part, filled by the table parser.
  int32_t iMaxComm;
  int32_t iNumComm;
  CommInfo* pCommInfo;  // owned, iMaxComm records

 private:
  int32_t LoadMessages(CommLineSource* source);
  void SwapMessages(CommMessageTables* fresh);
  void FreeComms();
  void IndexNames();

  CommNameIndex names_;
  CommEntryTextStore entryTexts_;
  // Names the cache of resolved names may answer for: new with every load
  // and every reset, never the same for two schemas.
  uint64_t generation_ = 0;
  std::atomic<CommMessageTables*> messages_;
  std::vector<CommMessageTables*> retired_;
  mutable std::mutex messageLock_;
};

// Parsers of the comm table (comm_table_parser.cpp, comm_entry_parser.cpp).
int32_t ParseCommTable(CommLineSource* source, CommConfig* config);
// Fills entry from one entry line of comm commIdx (the record is cleared
// first). 0, or -1 after logging; the entry keeps what was read before.
// Its texts are kept in config's store: they live as long as its comms.
int32_t ParseEntryLine(const char* line, int32_t commIdx, CommEntry* entry, CommConfig* config);
