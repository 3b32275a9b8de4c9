// orvex-test-label: tsan
// The schema (its records and messages) and the value pages are shared
// between request threads and the comm executor; these run them from several
// threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/comm/comm_builtin_tables.h"
#include "engine/comm/comm_config.h"
#include "engine/comm/comm_value_page.h"

namespace {

TEST(CommSharedThreadTest, LookupsDuringLanguageChanges) {
  CommConfig config;
  ASSERT_EQ(CommLoadBuiltinConfig("cloud", COMM_LANG_EN_US, &config), 0);
  int32_t width = 0;
  const char* english = CommGetBuiltinMessageText("cloud", COMM_LANG_EN_US, &width);
  const char* french = CommGetBuiltinMessageText("cloud", COMM_LANG_FR_FR, nullptr);
  std::atomic<bool> done{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 2; r++) {
    readers.emplace_back([&] {
      char text[COMM_MESSAGE_TEXT_SIZE];
      while (!done.load()) {
        int32_t level = 0;
        if (config.GetServerErrorMessage(-20002, text, &level) != 0) bad++;
        std::string t = text;
        if (t != "Network error. Please try again later." && t != "Erreur réseau. Veuillez réessayer plus tard.")
          bad++;
        const SuccessInfo* ok = config.GetSuccessEntry(config.GetCommIdx("login"));
        if (!ok || ok->acText[0] == '\0') bad++;
      }
    });
  }
  for (int i = 0; i < 200; i++) ASSERT_EQ(config.ReloadMessages(i % 2 ? english : french, width), 0);
  done = true;
  for (std::thread& t : readers) t.join();
  EXPECT_EQ(bad.load(), 0);
}

// The device schema of a process is read by every device's request object
// from request threads and the comm executor at once: every thread resolves
// every subkey of every group, the replicated ones (which read the records
// of the group they copy) among them, and gets the answer a walk gives.
TEST(CommSharedThreadTest, DeviceSchemaReadFromManyThreads) {
  CommConfig config;
  ASSERT_EQ(CommLoadBuiltinConfig("device", COMM_LANG_EN_US, &config), 0);
  struct Name {
    std::string comm, group, subkey;
    int32_t c, g, s;
  };
  std::vector<Name> names;
  int32_t replicas = 0;
  for (int32_t c = 0; c < config.GetCommCount(); c++) {
    const CommInfo* info = config.GetComm(c);
    for (int32_t g = 0; g < info->iNumGroup; g++) {
      const CommGroup* group = config.GetGroup(c, g);
      if (group->iSharedSubkey != 0) replicas++;
      for (int32_t k = 0; k < group->iNumSubkey; k++) {
        // The first of a name answers for it, as the lookups give it.
        if (config.GetGroupIdx(group->acName, c) != g || config.GetCommIdx(info->acName) != c) continue;
        if (config.GetGroupKeyIdx(group->pSubkey[k].acName, g, c) != k) continue;
        names.push_back({info->acName, group->acName, group->pSubkey[k].acName, c, g, k});
      }
    }
  }
  ASSERT_GT(replicas, 1000);
  ASSERT_GT(names.size(), 10000u);
  std::atomic<int> bad{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 4; r++) {
    readers.emplace_back([&, r] {
      for (size_t i = (size_t)r; i < names.size() + (size_t)r; i++) {
        const Name& n = names[i % names.size()];
        int32_t c = -1, g = -1, s = -1;
        if (!config.ResolveSubkey(n.comm.c_str(), n.group.c_str(), n.subkey.c_str(), &c, &g, &s) || c != n.c ||
            g != n.g || s != n.s) {
          bad++;
        }
        const CommEntry* e = config.GetSubkeyEntry(c, g, s);
        if (e == nullptr || n.subkey != e->acName) bad++;
      }
    });
  }
  for (std::thread& t : readers) t.join();
  EXPECT_EQ(bad.load(), 0);
}

TEST(CommSharedThreadTest, StoreTakeAndSweepAtOnce) {
  CommValuePage page;
  const int kValues = 3000;
  std::atomic<int> taken{0};
  std::atomic<bool> producing{true};
  std::thread producer([&] {
    for (int i = 0; i < kValues; i++) {
      Tag tag{0, i, -1, -1, -1, -1, -1};
      page.PutString(1, std::string(i % 400, 'v').c_str(), &tag);
    }
    producing = false;
  });
  std::thread consumer([&] {
    for (int i = 0; i < kValues;) {
      Tag tag{0, i, -1, -1, -1, -1, -1};
      std::string out;
      // Read before the take: once production had ended, a miss is final.
      bool stillProducing = producing.load();
      if (page.TakeString(1, &out, &tag) == 0) {
        if (out.size() == (size_t)(i % 400)) taken++;
        i++;
      } else if (!stillProducing) {
        break;
      }
    }
  });
  std::thread sweeper([&] {
    while (producing.load()) {
      page.SweepExpiredPages();
      CommPageWalk walk;
      int used = 0;
      for (walk.PageWalkBegin(&page); walk.PageWalkCurrent(); walk.PageWalkNext())
        used += walk.PageWalkCurrent()->iCommID == 1;
      walk.PageWalkEnd();
      (void)used;
    }
  });
  producer.join();
  consumer.join();
  sweeper.join();
  EXPECT_EQ(taken.load(), kValues);
  EXPECT_EQ(page.GetCommIndex(1), -1);
}

}  // namespace
