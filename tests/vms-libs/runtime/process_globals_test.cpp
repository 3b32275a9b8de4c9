/*
 * Checks the objects that live as long as the process: id generators, settings records, the shell
 * record, the client GUID and the statistics hook. The id test needs fresh generators, so it fails
 * if anything draws an id earlier in the same run. Clean-up at exit is watched from outside, by
 * forking a child that exits and then reading the log it left behind.
 */
#include <gtest/gtest.h>

#include "vms-libs/runtime/process_globals.h"

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/kit/full_match.h"
#include "tests/kit/read_file.h"
#include "tests/kit/temp_dir.h"
#include "vms-libs/runtime/shell_globals.h"
#include "vms-libs/util/qzwlog.h"

namespace {

// Nothing in this program draws an id before this test.
TEST(ProcessGlobals, FirstIdsOfARun) {
  EXPECT_EQ(QZTaskIdGenerator()->Next(), 0x01000000u);
  EXPECT_EQ(QZCommIdGenerator()->Next(), 0x01000000u);
  EXPECT_EQ(QZStashIdGenerator()->Next(), 0x01000000u);
  EXPECT_EQ(QZShareIdGenerator()->Next(), 0x05000000u);
  EXPECT_EQ(QZBroadcastIdGenerator()->Next(), 0xFF000000u);
  EXPECT_EQ(QZTaskIdGenerator()->Next(), 0x01000001u);  // each kind counts on its own
  EXPECT_EQ(QZCommIdGenerator()->Next(), 0x01000001u);
}

TEST(ProcessGlobals, SettingsRecordsAndShellRecordExistBeforeMain) {
  for (int i = 0; i < QZ_SETTINGS_RECORD_COUNT; i++) {
    QZSettingsRecord* r = QZGlobalSettingsRecord(i);
    ASSERT_NE(r, nullptr);
    const int32_t expected[5] = {1, 0, 0, 10000, 10000};
    for (int f = 0; f < 5; f++) EXPECT_EQ(r->values[f], expected[f]);
  }
  // Valid indexes run from 0 to 3; one past either end gives null instead of a record.
  EXPECT_EQ(QZGlobalSettingsRecord(4), nullptr);
  EXPECT_EQ(QZGlobalSettingsRecord(-1), nullptr);
  ShellGlobals* shell = ShellGlobals::instance();
  ASSERT_NE(shell, nullptr);
  EXPECT_EQ(shell->appContext(), nullptr);
  EXPECT_EQ(shell->translator(), nullptr);
  EXPECT_FALSE(shell->isHiddenToTray());
  EXPECT_EQ(shell->serverPort(), 8100);
}

void LogShutdown(IPCAPPCONTEXT*) { QZWLog(QZWLOG_MOD_GENERAL, QZWLOG_NOTICE, "engine context shut down\n"); }

TEST(ProcessGlobals, ExitDeletesTheContextBeforeTheLogCloses) {
  kit::TempDir tmp("globals-");
  std::string log = tmp.Path() + "/run.log";
  // Output still buffered at the fork would be copied into the child and printed a second time
  // when its exit flushes.
  fflush(nullptr);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // _exit skips the exit routines, and status 3 tells a log that failed to open from a failed
    // shutdown.
    if (QZWLogSetFile(log.c_str()) != 0) _exit(3);
    // Only the address counts, since LogShutdown ignores its argument. Static storage keeps it
    // valid while the exit routines run.
    static int fakeContext;
    ShellGlobals::instance()->setAppContext(reinterpret_cast<IPCAPPCONTEXT*>(&fakeContext), LogShutdown);
    exit(0);  // runs the exit routines as a return from main would
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::string text = kit::ReadFile(log);
  // The line can be in the file only if the context's deleter ran while the log was still open.
  EXPECT_NE(text.find("engine context shut down"), std::string::npos) << text;
}

TEST(ProcessGlobals, ClientGuidIsMadeOnceAndKept) {
  kit::TempDir tmp("globals-");
  setenv("ORVEX_DATA_HOME", tmp.Path().c_str(), 1);
  char first[64];
  char second[64];
  ASSERT_EQ(ShellGlobals::LoadClientGuid(first, sizeof(first)), 0);
  EXPECT_TRUE(kit::FullMatch(first, "[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}"))
      << first;
  ASSERT_EQ(ShellGlobals::LoadClientGuid(second, sizeof(second)), 0);
  EXPECT_STREQ(first, second);
  EXPECT_TRUE(std::filesystem::exists(tmp.Path() + "/Korvat/Orvex Config Tool/config.db"));
  // The GUID text takes 36 characters and a terminator, so 8 bytes must be refused.
  char small[8];
  EXPECT_EQ(ShellGlobals::LoadClientGuid(small, sizeof(small)), -1);
  EXPECT_EQ(ShellGlobals::LoadClientGuidIn("/nonexistent-h9/dir", second, sizeof(second)), -1);
  unsetenv("ORVEX_DATA_HOME");
}

}  // namespace

// The statistics hook of step 1 runs before the host cache exists.
namespace {
// Initialised with a constant, so it is false before any start-up code runs and a hook called
// before main is not overwritten later.
bool g_statisticsMade = false;
}
void QZProcessGlobalsMakeStatistics() { g_statisticsMade = true; }

TEST(ProcessGlobals, StatisticsHookRunsAtStartUp) { EXPECT_TRUE(g_statisticsMade); }
