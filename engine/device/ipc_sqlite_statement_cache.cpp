// IPCSqliteStatementCache: the idle statements of a connection.
#include "engine/device/ipc_sqlite_statement_cache.h"

#include <sqlite3.h>
#include <string.h>

uint64_t IPCSqliteStatementCache::HashOf(const char* text) {
  uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != '\0'; ++p) {
    h = (h ^ *p) * 1099511628211ull;
  }
  return h;
}

sqlite3_stmt* IPCSqliteStatementCache::Take(sqlite3* db, const char* text) {
  if (db == nullptr || text == nullptr) return nullptr;
  uint64_t h = HashOf(text);
  std::lock_guard<std::mutex> hold(lock_);
  // Newest first: a statement just given back is the likeliest next.
  for (size_t i = idle_.size(); i-- > 0;) {
    Idle_& e = idle_[i];
    // The hash rules out most entries cheaply; the text comparison settles collisions, and the
    // handle check keeps a statement with its own connection.
    if (e.hash != h || sqlite3_db_handle(e.stmt) != db || e.text != text) continue;
    sqlite3_stmt* stmt = e.stmt;
    // Once removed, the statement belongs to the caller until Give or sqlite3_finalize.
    idle_.erase(idle_.begin() + (ptrdiff_t)i);
    return stmt;
  }
  return nullptr;
}

void IPCSqliteStatementCache::Give(const char* text, sqlite3_stmt* stmt) {
  if (stmt == nullptr) return;
  // sqlite3_reset returns the error of the last run, so a statement whose run failed is finalized
  // rather than kept.
  if (text == nullptr || sqlite3_reset(stmt) != SQLITE_OK || sqlite3_clear_bindings(stmt) != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return;
  }
  // The evicted statement is finalized after the lock is released; when nothing was evicted this
  // is null, which sqlite3_finalize ignores.
  sqlite3_stmt* dropped = nullptr;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (idle_.size() >= IPCSQLITE_CACHED_STATEMENTS) {
      dropped = idle_.front().stmt;
      idle_.erase(idle_.begin());
    }
    idle_.push_back(Idle_{HashOf(text), text, stmt});
  }
  sqlite3_finalize(dropped);
}

void IPCSqliteStatementCache::Clear() {
  // Swapping the list out keeps the lock short. Statements taken and not yet given back are not
  // touched.
  std::vector<Idle_> idle;
  {
    std::lock_guard<std::mutex> hold(lock_);
    idle.swap(idle_);
  }
  for (Idle_& e : idle) sqlite3_finalize(e.stmt);
}

size_t IPCSqliteStatementCache::Idle() const {
  std::lock_guard<std::mutex> hold(lock_);
  return idle_.size();
}
