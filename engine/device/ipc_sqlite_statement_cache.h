// Prepared statements of one dev.db connection kept for their next use.
//
// Preparing a statement (parsing and planning its SQL) costs more than most
// of the single-row statements it runs, and the same few texts run for
// every device of a list save or load. A statement handed back after use is
// reset and its bindings cleared, so it holds no lock, no value and no
// read or write of its own; the next user of the same text takes it instead
// of preparing again. A statement in use is out of the cache, so a nested
// user of the same text prepares one of its own. The connection's owner
// empties the cache before it closes the connection (SQLite refuses to
// close while any statement exists).
//
// Thread-safe: its own lock guards the idle statements.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <mutex>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// Idle statements kept at most; the oldest goes first beyond it.
#define IPCSQLITE_CACHED_STATEMENTS 48

class IPCSqliteStatementCache {
 public:
  IPCSqliteStatementCache() = default;
  ~IPCSqliteStatementCache() { Clear(); }
  IPCSqliteStatementCache(const IPCSqliteStatementCache&) = delete;
  IPCSqliteStatementCache& operator=(const IPCSqliteStatementCache&) = delete;

  // An idle statement of db prepared from text, taken out of the cache;
  // null when there is none.
  sqlite3_stmt* Take(sqlite3* db, const char* text);
  // Gives back a statement prepared from text (reset here, bindings
  // cleared); it is finalized instead when it failed to reset.
  void Give(const char* text, sqlite3_stmt* stmt);
  // Finalizes every idle statement.
  void Clear();
  size_t Idle() const;

 private:
  struct Idle_ {
    uint64_t hash;
    std::string text;
    sqlite3_stmt* stmt;
  };
  static uint64_t HashOf(const char* text);
  mutable std::mutex lock_;
  std::vector<Idle_> idle_;  // oldest first
};
