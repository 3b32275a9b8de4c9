// orvex-test-label: tsan
// Stores and backends used from several threads at once.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/kit/temp_dir.h"
#include "vms-libs/runtime/nvram_store.h"

namespace {

// Rounds for each thread; the expected counts are built from it, so they follow when it changes.
const int kKeys = 150;

TEST(NvramStoreThreads, TwoStoresOnOneFileWriteSideBySide) {
  kit::TempDir tmp("nvram-thread-");
  const std::string& dir = tmp.Path();
  std::string path = dir + "/dev.db";
  NvramStore a;
  NvramStore b;
  ASSERT_EQ(a.Open(path.c_str()), 0);
  ASSERT_EQ(b.Open(path.c_str()), 0);
  // Each thread has its own store and failure counter, so only the database file is shared.
  // Failures are counted here and checked after the joins.
  auto writer = [](NvramStore* store, const char* prefix, int* failures) {
    store->SetPrefix(prefix);
    for (int i = 0; i < kKeys; i++) {
      if (store->SetInt(i, std::to_string(i).c_str()) != 0) ++*failures;
      // The same two keys are rewritten each round. The counts of 150 below cover only the SetInt
      // keys, so these must not show up under "A/" or "B/".
      const char* keys[2] = {"/batch/x", "/batch/y"};
      const int32_t values[2] = {i, i};
      if (store->SetIntBatch(values, keys, 2) != 0) ++*failures;
    }
  };
  int failA = 0, failB = 0;
  std::thread ta(writer, &a, "A", &failA);
  std::thread tb(writer, &b, "B", &failB);
  ta.join();
  tb.join();
  EXPECT_EQ(failA, 0);
  EXPECT_EQ(failB, 0);
  // With its own prefix gone, store a counts what both threads wrote, by full key names.
  a.ClearPrefix();
  EXPECT_EQ(a.CountKeysWithPrefix("A/"), kKeys);
  EXPECT_EQ(a.CountKeysWithPrefix("B/"), kKeys);
  a.Close();
  b.Close();
}

TEST(NvramStoreThreads, OneBackendServesSeveralThreads) {
  kit::TempDir tmp("nvram-thread-");
  const std::string& dir = tmp.Path();
  QZSqlite backend;
  ASSERT_EQ(QZSqlite::Open((dir + "/shared.db").c_str(), &backend), 0);
  std::vector<std::thread> threads;
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; t++) {
    // t is captured by value because the loop goes on changing it. Each thread touches only
    // failures[t] in a vector sized beforehand, so no lock is needed.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kKeys; i++) {
        std::string key = "t" + std::to_string(t) + "/" + std::to_string(i);
        if (QZSqlite::InsertInt(i, key.c_str(), &backend) != 0) failures[t]++;
        int32_t v = -1;
        if (QZSqlite::GetInt(&v, key.c_str(), &backend) != 0 || v != i) failures[t]++;
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int f : failures) EXPECT_EQ(f, 0);
  int32_t count = 0;
  ASSERT_EQ(QZSqlite::CountKeysWithPrefix(&count, "t", &backend), 0);
  // Four threads with 150 distinct keys each make 600.
  EXPECT_EQ(count, 4 * kKeys);
  QZSqlite::Close(&backend);
}

}  // namespace
