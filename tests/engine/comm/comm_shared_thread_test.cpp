// orvex-test-label: tsan
// The schema's messages and the value pages are shared between request
// threads and the comm executor; these run them from several threads at once.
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
