// Fuzz target: the rows of the NVRAM store (appconfig.db, config.db) as the
// store reads them back, as an older tool, another program on the same
// file or a user's editor may have left them: keys of any length and
// bytes, integers as any text, texts longer than any buffer, blobs of any
// size, and protected keys whose stored text is no cipher text. The rows
// go into a real SQLite file through the file's own table; every typed
// getter, batch and list read then runs on them with buffers too small and
// exactly large. What a getter hands out is terminated within its buffer.
//
// Input: up to eight rows separated by 0x1e, each "key 0x1f integer text
// 0x1f string 0x1f blob"; a field left out is NULL.
// orvex-fuzz-libs: orvex_runtime
// orvex-fuzz-options: -max_len=4096
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <sqlite3.h>

#include <string>
#include <vector>

#include "tests/fuzz/fuzz_input.h"
#include "vms-libs/runtime/nvram_store.h"

namespace {

std::string g_folder;
NvramStore* g_store = nullptr;
// Values under "P" are decrypted on reading; the store has no private key,
// so each stored text fails to decrypt and goes out as it is.
const NvramCryptPattern kPatterns[] = {{"P", "", NVRAM_CRYPT_SINGLE, NVRAM_CRYPT_ON_READ},
                                       {"L", "part", NVRAM_CRYPT_LIST, NVRAM_CRYPT_ON_READ}};
const NvramCryptPatternSet kPatternSet = {2, kPatterns};

void Remove() {
  if (g_store != nullptr) g_store->Close();
  for (const char* tail : {"/nvram.db", "/nvram.db-journal"}) unlink((g_folder + tail).c_str());
  rmdir(g_folder.c_str());
}

void Store(const std::vector<std::string>& fields) {
  sqlite3* db = g_store->GetBackend()->database;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO QZNVRAM (QZKEY, IntValue, StringValue, BlobValue) "
                             "VALUES (?1, ?2, ?3, ?4)", -1, &st, nullptr) != SQLITE_OK) {
    abort();
  }
  for (int i = 0; i < 4; ++i) {
    if (static_cast<size_t>(i) < fields.size()) {
      if (i == 3) {
        sqlite3_bind_blob(st, i + 1, fields[i].data(), static_cast<int>(fields[i].size()), SQLITE_TRANSIENT);
      } else {
        sqlite3_bind_text(st, i + 1, fields[i].data(), static_cast<int>(fields[i].size()), SQLITE_TRANSIENT);
      }
    } else {
      sqlite3_bind_null(st, i + 1);
    }
  }
  sqlite3_step(st);
  sqlite3_finalize(st);
}

void ReadAll(const std::string& key) {
  int32_t i32 = 0;
  int64_t i64 = 0;
  uint64_t u64 = 0;
  g_store->GetInt(&i32, key.c_str());
  g_store->GetInt64(&i64, key.c_str());
  g_store->GetUInt64(&u64, key.c_str());
  for (int32_t size : {1, 2, 16, NVRAM_TEXT_MAX, NVRAM_TEXT_MAX + 1, 512}) {
    std::vector<char> text(static_cast<size_t>(size), 'x');
    if (g_store->GetString(text.data(), size, key.c_str()) >= 0) fuzz::Terminated(text.data(), text.size());
  }
  for (int32_t length : {1, 7, 64, 1024}) {
    std::vector<uint8_t> blob(static_cast<size_t>(length));
    g_store->GetBlob(blob.data(), length, key.c_str());
  }
  g_store->CountKeysWithPrefix(key.c_str());
  g_store->CountKeysMatching(key.c_str(), "part");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  g_folder = fuzz::MakeRunFolder("nvram");
  g_store = new NvramStore();
  if (g_store->Open((g_folder + "/nvram.db").c_str()) != 0) abort();
  if (g_store->SetCryptPatterns(&kPatternSet) != 0) abort();
  atexit(Remove);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16384) return 0;
  const std::string input(reinterpret_cast<const char*>(data), size);
  sqlite3_exec(g_store->GetBackend()->database, "DELETE FROM QZNVRAM", nullptr, nullptr, nullptr);
  std::vector<std::string> keys;
  for (const std::string& row : fuzz::Split(input, '\x1e', 8)) {
    const std::vector<std::string> fields = fuzz::Split(row, '\x1f', 4);
    Store(fields);
    keys.push_back(fuzz::Text(fields[0]));
  }
  for (const std::string& key : keys) {
    // As an absolute key and under a prefix, as the engine asks.
    ReadAll("/" + key);
    g_store->SetPrefix("Account");
    ReadAll(key);
    g_store->ClearPrefix();
  }
  // The batch and list reads over the same rows.
  std::vector<const char*> names;
  for (const std::string& key : keys) names.push_back(key.c_str());
  const int32_t count = static_cast<int32_t>(names.size());
  std::vector<int32_t> ints(names.size() + 1);
  std::vector<int64_t> wides(names.size() + 1);
  std::vector<QZSqliteText> texts(names.size() + 1);
  // found[] takes the position of each value found.
  std::vector<int32_t> found(names.size() + 1);
  g_store->GetIntBatch(ints.data(), found.data(), names.data(), count);
  g_store->GetInt64Batch(wides.data(), found.data(), names.data(), count);
  const int32_t texted = g_store->GetStringBatch(texts.data(), found.data(), names.data(), count);
  if (texted < 0 || texted > count) abort();
  for (int32_t i = 0; i < texted; ++i) fuzz::Terminated(texts[static_cast<size_t>(i)], sizeof(QZSqliteText));
  std::vector<QZSqliteText> list(8);
  std::vector<int32_t> listInts(8);
  std::vector<int32_t> listFound(8);
  const int32_t listed = g_store->GetStringList(list.data(), listFound.data(), "L", "part", 8);
  if (listed < 0 || listed > 8) abort();
  for (int32_t i = 0; i < listed; ++i) fuzz::Terminated(list[static_cast<size_t>(i)], sizeof(QZSqliteText));
  g_store->GetIntList(listInts.data(), listFound.data(), "L", "part", 8);
  return 0;
}
