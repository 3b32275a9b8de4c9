// orvex-test-label: tsan
#include <gtest/gtest.h>

#include "vms-libs/util/qzwlog.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/kit/local_time.h"
#include "platform/plat_clock.h"
#include "tests/kit/read_file.h"
#include "tests/kit/temp_dir.h"
#include "vms-libs/util/util_result.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

using kit::ReadFile;

// Reads four bytes at the offset, highest byte first. The unsigned cast matters: a byte of 0x80 or
// more would otherwise be sign-extended and spoil the upper bits. The caller must make sure that
// four bytes are there.
uint32_t Be32(const std::string& s, size_t off) {
  const unsigned char* p = (const unsigned char*)s.data() + off;
  return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}

// The log and the wall clock offset are shared by the whole process, so each test begins with a
// reset log, and TearDown closes the output, resets the log and clears the offset whether or not
// the test used them.
class QZWLogTest : public testing::Test {
 protected:
  void SetUp() override { QZWLogReset(); }
  void TearDown() override {
    QZWLogClose();
    QZWLogReset();
    PlatClockSetWallOffsetMs(0);
  }
  // Must be declared before dir_, which is initialised from its path.
  kit::TempDir tmp_{"qzwlog_test_"};
  std::string dir_ = tmp_.Path();
};

TEST_F(QZWLogTest, FilterByModuleMaskAndLevel) {
  // A marker that is compared but not passed on. Given to QZWLogSetModule it would enable bit 3,
  // since 99 modulo 32 is 3.
  const uint32_t kNoModule = 99;
  struct Case {
    uint32_t moduleBit;  // bit enabled, or kNoModule
    int32_t maxLevel;
    int32_t module;
    int32_t level;
    bool printed;
  } cases[] = {
      {kNoModule, 0, QZWLOG_MOD_NET, QZWLOG_ERROR, true},    // errors always pass
      {kNoModule, 0, QZWLOG_MOD_NET, QZWLOG_NOTICE, true},   // notices always pass
      {QZWLOG_MOD_NET, QZWLOG_ERROR, QZWLOG_MOD_NET, QZWLOG_INFO, false},  // above the maximum
      {QZWLOG_MOD_NET, QZWLOG_INFO, QZWLOG_MOD_NET, QZWLOG_INFO, true},
      {QZWLOG_MOD_NET, QZWLOG_DEBUG, QZWLOG_MOD_NET, QZWLOG_DEBUG, true},
      {QZWLOG_MOD_NET, QZWLOG_DEBUG, QZWLOG_MOD_NET, QZWLOG_DEBUG + 1, false},
      {QZWLOG_MOD_ENGINE, QZWLOG_DEBUG, QZWLOG_MOD_NET, QZWLOG_INFO, false},  // another module's bit
      // The bit index is the module modulo 32, negative modules too.
      {QZWLOG_MOD_COMM, QZWLOG_DEBUG, QZWLOG_MOD_COMM + 32, QZWLOG_INFO, true},
      {QZWLOG_MOD_COMM, QZWLOG_DEBUG, QZWLOG_MOD_COMM - 32, QZWLOG_DEBUG, true},
  };
  for (const Case& c : cases) {
    // Without this the module bits of earlier cases would stay enabled and let later lines
    // through.
    QZWLogReset();
    if (c.moduleBit != kNoModule) QZWLogSetModule(1, (int32_t)c.moduleBit);
    QZWLogSetLevel(c.maxLevel);
    CaptureStdout();
    QZWLog(c.module, c.level, "line %d\n", 7);
    std::string out = GetCapturedStdout();
    EXPECT_EQ(out, c.printed ? "line 7\n" : "") << "module " << c.module << " level " << c.level;
  }
}

// The masks show the bit numbers: 0x2 is bit 1 and 0x42 is bits 1 and 6. A module 32 higher falls
// on the same bit, and a first argument of 0 clears the bit.
TEST_F(QZWLogTest, SetModuleReturnsTheNewMask) {
  EXPECT_EQ(QZWLogSetModule(1, QZWLOG_MOD_COMM), 0x2u);
  EXPECT_EQ(QZWLogSetModule(1, QZWLOG_MOD_ENGINE), 0x42u);
  EXPECT_EQ(QZWLogSetModule(1, QZWLOG_MOD_ENGINE + 32), 0x42u);  // the same bit
  EXPECT_EQ(QZWLogSetModule(0, QZWLOG_MOD_COMM), 0x40u);
}

TEST_F(QZWLogTest, MemoryHoldsExactlyItsEntriesAsBigEndianWords) {
  // Room for three entries with two arguments each. An entry is two time words followed by its
  // arguments, four bytes apiece, so 16 bytes here.
  ASSERT_EQ(QZWLogSetMemory(3, 2), 0);
  QZWLog(QZWLOG_MOD_GENERAL, QZWLOG_NOTICE, "a %d %u\n", 0x01020304, 0xFFFFFFFEu);
  // Only the low half of the 64-bit argument is kept, 0x55667788. The string still takes the
  // second place as 0, and the -1 is a third argument with no room.
  QZWLog(QZWLOG_MOD_GENERAL, QZWLOG_NOTICE, "b %lld %s %d\n", 0x1122334455667788LL, "text", -1);  // text is recorded as 0
  QZWLog(QZWLOG_MOD_GENERAL, QZWLOG_NOTICE, "c\n");                                                 // no arguments: words 0
  QZWLog(QZWLOG_MOD_GENERAL, QZWLOG_NOTICE, "d %d %d\n", 9, 9);                                     // buffer full: dropped
  std::string path = dir_ + "/mem.bin";
  ASSERT_EQ(QZWLogSaveMemory(path.c_str()), 0);
  std::string bin = ReadFile(path);
  ASSERT_EQ(bin.size(), 3u * 16);
  // The first two words are 0 because no time prefix is switched on. The fourth line does not
  // appear, since a full buffer keeps its old entries.
  uint32_t expected[3][4] = {{0, 0, 0x01020304u, 0xFFFFFFFEu}, {0, 0, 0x55667788u, 0}, {0, 0, 0, 0}};
  for (int e = 0; e < 3; e++)
    for (int w = 0; w < 4; w++) EXPECT_EQ(Be32(bin, e * 16 + w * 4), expected[e][w]) << e << "," << w;
}

TEST_F(QZWLogTest, MemoryTimeWordsFollowTheTimeMode) {
  int64_t now = PlatClockWallMs();
  // Moves the clock to 250 ms past a full second, ten seconds ahead: a time of 5400 ms needs an
  // offset of 9850 to reach 15250. That leaves 750 ms for the test before the second changes.
  PlatClockSetWallOffsetMs(((now / 1000) + 10) * 1000 + 250 - now);  // sits mid-second
  QZWLogSetTimePrefix(1);
  // Without arguments an entry is just its two time words, so three entries make 24 bytes.
  ASSERT_EQ(QZWLogSetMemory(3, 0), 0);
  QZWLogSetTimeMode(0);
  QZWLog(QZWLOG_MOD_GENERAL, QZWLOG_NOTICE, "x\n");
  QZWLogSetTimeMode(1);
  QZWLog(QZWLOG_MOD_GENERAL, QZWLOG_NOTICE, "x\n");
  QZWLogSetTimeMode(2);
  QZWLog(QZWLOG_MOD_GENERAL, QZWLOG_NOTICE, "x\n");
  std::string path = dir_ + "/mem.bin";
  ASSERT_EQ(QZWLogSaveMemory(path.c_str()), 0);
  std::string bin = ReadFile(path);
  ASSERT_EQ(bin.size(), 24u);
  uint32_t secs = (uint32_t)(now / 1000 + 10);
  // Mode 0 stores the second within the minute and then the milliseconds.
  EXPECT_EQ(Be32(bin, 0), secs % 60);
  EXPECT_GE(Be32(bin, 4), 250u);
  EXPECT_LT(Be32(bin, 4), 1000u);
  // Mode 1 stores 0 and then the full count of seconds since the epoch.
  EXPECT_EQ(Be32(bin, 8), 0u);
  EXPECT_NEAR((double)Be32(bin, 12), (double)secs, 1.0);
  // Mode 2 stores no time, so both words are 0.
  EXPECT_EQ(Be32(bin, 16), 0u);
  EXPECT_EQ(Be32(bin, 20), 0u);
}

TEST_F(QZWLogTest, DumpMemoryPrintsCountAndEntries) {
  ASSERT_EQ(QZWLogSetMemory(4, 2), 0);
  CaptureStdout();
  // A null path sends the dump to standard output.
  EXPECT_EQ(QZWLogDumpMemory(nullptr), 0);
  EXPECT_EQ(GetCapturedStdout(), "Memory Log Numbers = 0\n");

  QZWLog(QZWLOG_MOD_GENERAL, QZWLOG_ERROR, "%d %d\n", 5, -6);
  std::string path = dir_ + "/dump.txt";
  EXPECT_EQ(QZWLogDumpMemory(path.c_str()), 0);
  // The dump prints arguments as signed decimals, so -6 reads as -6, while the saved file holds
  // raw words.
  EXPECT_EQ(ReadFile(path), "Memory Log Numbers = 1\nTime = 0: 0; LogInfo = 5, -6, \n");
  // The dump leaves the entries; later ones follow them.
  QZWLog(QZWLOG_MOD_GENERAL, QZWLOG_ERROR, "%d\n", 7);
  EXPECT_EQ(QZWLogDumpMemory(path.c_str()), 0);
  // The second dump replaces the file's content. The argument missing from the last line is
  // printed as 0.
  EXPECT_EQ(ReadFile(path),
            "Memory Log Numbers = 2\nTime = 0: 0; LogInfo = 5, -6, \nTime = 0: 0; LogInfo = 7, 0, \n");
}

TEST_F(QZWLogTest, MemoryOperationsNeedTheMemoryOutputAlone) {
  std::string path = dir_ + "/x";
  // No memory buffer has been chosen yet, so both calls fail. QZWLogSetMemory makes memory the
  // output, and adding the console to it makes them fail again.
  EXPECT_EQ(QZWLogSaveMemory(path.c_str()), UTIL_ERR_FAILED);
  EXPECT_EQ(QZWLogDumpMemory(path.c_str()), UTIL_ERR_FAILED);
  ASSERT_EQ(QZWLogSetMemory(2, 1), 0);
  QZWLogSetOutput(QZWLOG_OUT_MEMORY | QZWLOG_OUT_CONSOLE);
  EXPECT_EQ(QZWLogSaveMemory(path.c_str()), UTIL_ERR_FAILED);
  EXPECT_EQ(QZWLogDumpMemory(nullptr), UTIL_ERR_FAILED);
  QZWLogSetOutput(QZWLOG_OUT_MEMORY);
  EXPECT_EQ(QZWLogDumpMemory((dir_ + "/no/such/dir/x").c_str()), UTIL_ERR_FAILED);
}

TEST_F(QZWLogTest, FileLinesCarryLocalDateTimeConsoleLinesDoNot) {
  // The extra 300 ms keep the time away from the edge of the second, with 700 ms left for the log
  // call.
  int64_t target = kit::LocalTimeMs(2025, 1, 5, 13, 4, 9) + 300;
  // The old offset is cleared first, because the next line computes the new one from the real
  // clock.
  PlatClockSetWallOffsetMs(0);
  PlatClockSetWallOffsetMs(target - PlatClockWallMs());

  std::string path = dir_ + "/a.log";
  ASSERT_EQ(QZWLogSetFile(path.c_str()), 0);
  QZWLogSetOutput(QZWLOG_OUT_CONSOLE | QZWLOG_OUT_FILE);
  QZWLogSetTimePrefix(1);
  // In this mode the date and time go in front of the file line only; the console gets the bare
  // text from the same call.
  QZWLogSetTimeMode(4);
  CaptureStdout();
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: %s\n", "start");
  EXPECT_EQ(GetCapturedStdout(), "IPCAppContext:: start\n");
  // Each line is flushed at once: readable before the close.
  EXPECT_EQ(ReadFile(path), "2025-01-05 13:04:09 IPCAppContext:: start\n");
}

TEST_F(QZWLogTest, ConsoleSecondsPrefixInModeOne) {
  QZWLogSetTimePrefix(1);
  QZWLogSetTimeMode(1);
  // The clock is read before and after the call, so the logged second must lie between the two
  // even if a second passes meanwhile.
  int64_t before = PlatClockWallMs() / 1000;
  CaptureStdout();
  QZWLog(QZWLOG_MOD_GENERAL, QZWLOG_NOTICE, "hello\n");
  std::string out = GetCapturedStdout();
  int64_t after = PlatClockWallMs() / 1000;
  long secs = 0;
  char rest[16] = {};
  ASSERT_EQ(sscanf(out.c_str(), "%ld %15s", &secs, rest), 2) << out;
  EXPECT_GE(secs, before);
  EXPECT_LE(secs, after);
  EXPECT_STREQ(rest, "hello");
}

TEST_F(QZWLogTest, FileIsUserOnlyTruncatedAndBackslashPathsWork) {
  std::string path = dir_ + "/b.log";
  { std::ofstream(path) << "old content\n"; }
  // The existing file starts out readable by others, so the test shows that opening it as a log
  // narrows its mode as well as emptying it.
  chmod(path.c_str(), 0644);
  // The backslash is taken as a directory separator, so this names the same b.log.
  std::string winPath = dir_ + "\\b.log";
  ASSERT_EQ(QZWLogSetFile(winPath.c_str()), 0);
  QZWLog(QZWLOG_MOD_GENERAL, QZWLOG_NOTICE, "new\n");
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(ReadFile(path), "new\n");

  // A file that did not exist before must get the same mode of 0600 as an existing one.
  std::string fresh = dir_ + "/c.log";
  ASSERT_EQ(QZWLogSetFile(fresh.c_str()), 0);
  ASSERT_EQ(stat(fresh.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A link planted at the log's name is refused, not written through.
  std::string target = dir_ + "/elsewhere", planted = dir_ + "/d.log";
  { std::ofstream(target) << "keep\n"; }
  ASSERT_EQ(symlink(target.c_str(), planted.c_str()), 0);
  EXPECT_EQ(QZWLogSetFile(planted.c_str()), UTIL_ERR_FAILED);
  EXPECT_EQ(ReadFile(target), "keep\n");
}

TEST_F(QZWLogTest, MemorySavesAndDumpsAreUserOnly) {
  ASSERT_EQ(QZWLogSetMemory(2, 1), 0);
  // One entry is enough, as only the mode of the two files is checked, for the binary save and for
  // the text dump.
  QZWLog(QZWLOG_MOD_GENERAL, QZWLOG_NOTICE, "%d\n", 1);
  std::string bin = dir_ + "/m.bin", text = dir_ + "/m.txt";
  ASSERT_EQ(QZWLogSaveMemory(bin.c_str()), 0);
  ASSERT_EQ(QZWLogDumpMemory(text.c_str()), 0);
  struct stat st;
  ASSERT_EQ(stat(bin.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(text.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(QZWLogTest, UnopenableFileDropsLinesAndOtherOutputsGoOn) {
  EXPECT_EQ(QZWLogSetFile((dir_ + "/missing/x.log").c_str()), UTIL_ERR_FAILED);
  QZWLog(QZWLOG_MOD_GENERAL, QZWLOG_NOTICE, "dropped\n");  // file output alone, no file: nothing, no crash
  // The file is still selected but not open. Its part of the line is dropped while the console
  // part is printed.
  QZWLogSetOutput(QZWLOG_OUT_CONSOLE | QZWLOG_OUT_FILE);
  CaptureStdout();
  QZWLog(QZWLOG_MOD_GENERAL, QZWLOG_NOTICE, "still here\n");
  EXPECT_EQ(GetCapturedStdout(), "still here\n");
}

TEST_F(QZWLogTest, CloseIsHarmlessWhenRepeated) {
  EXPECT_EQ(QZWLogClose(), 0);
  EXPECT_EQ(QZWLogClose(), 0);
  // Closing also frees the memory buffer, so a line logged between two closes has nowhere to go
  // and the second close must not free it again.
  ASSERT_EQ(QZWLogSetMemory(1, 1), 0);
  EXPECT_EQ(QZWLogClose(), 0);
  QZWLog(QZWLOG_MOD_GENERAL, QZWLOG_NOTICE, "%d\n", 1);  // buffer freed: dropped, no crash
  EXPECT_EQ(QZWLogClose(), 0);
}

TEST_F(QZWLogTest, EnableLockMakesAndDropsOneLock) {
  EXPECT_EQ(QZWLogEnableLock(1), 0);
  EXPECT_EQ(QZWLogEnableLock(1), 0);  // already made: nothing
  // A line logged while the lock exists must come through, which also shows that the call gives
  // the lock back.
  CaptureStdout();
  QZWLog(QZWLOG_MOD_GENERAL, QZWLOG_NOTICE, "with lock\n");
  EXPECT_EQ(GetCapturedStdout(), "with lock\n");
  EXPECT_EQ(QZWLogEnableLock(0), 0);
  EXPECT_EQ(QZWLogEnableLock(0), 0);
}

TEST_F(QZWLogTest, DebuggerSinkTakesShortAndLongLines) {
  QZWLogUseDebugger();
  // A long line must arrive whole and in order after the short one, with nothing cut off or added.
  std::string longText(600, 'z');
  CaptureStderr();
  QZWLog(QZWLOG_MOD_GENERAL, QZWLOG_ERROR, "short %d\n", 1);
  QZWLog(QZWLOG_MOD_GENERAL, QZWLOG_ERROR, "%s\n", longText.c_str());
  EXPECT_EQ(GetCapturedStderr(), "short 1\n" + longText + "\n");
}

TEST_F(QZWLogTest, DumpsPrintEveryPiece) {
  // Bits are printed lowest first: 0x01 shows its mark at the left, 0x80 at the right, and 0x05 as
  // "*.*.....". A bitmap row uses width / 8 whole bytes, so a width of 12 prints 8 columns and the
  // next row starts at byte 1. In the charmap a zero byte is '.' and any other is '*'.
  const uint8_t data[] = {0x01, 0x80, 0x00, 0x05};
  struct Case {
    const char* name;
    // The lambdas capture nothing, so they convert to plain function pointers; that is why the
    // data is passed as an argument.
    void (*run)(const uint8_t*);
    const char* expected;
  } cases[] = {
      {"bits", [](const uint8_t* d) { QZWLogDumpBits(QZWLOG_MOD_GENERAL, QZWLOG_NOTICE, 2, d); },
       "1 0 0 0 0 0 0 0 \n0 0 0 0 0 0 0 1 \n\n"},
      {"bitrows", [](const uint8_t* d) { QZWLogDumpBitRows(QZWLOG_MOD_GENERAL, QZWLOG_NOTICE, 1, 2, d); },
       "1 0 0 0 0 0 0 0 \n0 0 0 0 0 0 0 1 \n\n"},
      {"bitmap", [](const uint8_t* d) { QZWLogDumpBitmap(QZWLOG_MOD_GENERAL, QZWLOG_NOTICE, 12, 2, d); },
       "Bitmap\n*.......\n.......*\n\n"},  // row 1 starts at byte 12/8 = 1
      {"bitchars", [](const uint8_t* d) { QZWLogDumpBitChars(QZWLOG_MOD_GENERAL, QZWLOG_NOTICE, 1, d + 3); }, "*.*.....\n\n"},
      {"bytes", [](const uint8_t* d) { QZWLogDumpBytes(QZWLOG_MOD_GENERAL, QZWLOG_NOTICE, 4, d); }, "1 128 0 5 \n"},
      {"byterows", [](const uint8_t* d) { QZWLogDumpByteRows(QZWLOG_MOD_GENERAL, QZWLOG_NOTICE, 2, 2, d); }, "1 128 \n0 5 \n\n"},
      {"charmap", [](const uint8_t* d) { QZWLogDumpCharmap(QZWLOG_MOD_GENERAL, QZWLOG_NOTICE, 2, 2, d); }, "Charmap\n**\n.*\n\n"},
      {"empty bits", [](const uint8_t* d) { QZWLogDumpBits(QZWLOG_MOD_GENERAL, QZWLOG_NOTICE, 0, d); }, "\n"},
      {"empty bitmap", [](const uint8_t* d) { QZWLogDumpBitmap(QZWLOG_MOD_GENERAL, QZWLOG_NOTICE, 8, -1, d); }, "Bitmap\n\n"},
      {"empty charmap", [](const uint8_t* d) { QZWLogDumpCharmap(QZWLOG_MOD_GENERAL, QZWLOG_NOTICE, 2, 0, d); }, "Charmap\n\n"},
  };
  for (const Case& c : cases) {
    CaptureStdout();
    c.run(data);
    EXPECT_EQ(GetCapturedStdout(), c.expected) << c.name;
  }
  // A dump at a filtered level prints nothing at all.
  CaptureStdout();
  // After the reset this module has no bit enabled, so the filter must hold back the closing
  // newline as well as the bytes.
  QZWLogDumpBytes(QZWLOG_MOD_NET, QZWLOG_DEBUG, 4, data);
  EXPECT_EQ(GetCapturedStdout(), "");
}

TEST_F(QZWLogTest, ConcurrentLinesStayWholeInFileAndMemory) {
  const int kThreads = 4, kLines = 200;
  std::string path = dir_ + "/t.log";
  ASSERT_EQ(QZWLogSetFile(path.c_str()), 0);
  {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
      threads.emplace_back([t] {
        // Errors pass the filter without any setup, so every line is expected to arrive.
        for (int i = 0; i < kLines; i++) QZWLog(QZWLOG_MOD_GENERAL, QZWLOG_ERROR, "thread %d line %03d end\n", t, i);
      });
    // All threads must be finished before the file is read, or lines would be missing.
    for (auto& th : threads) th.join();
  }
  std::istringstream lines(ReadFile(path));
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    int t, i;
    char end[4] = {};
    // A line broken up by another thread would not match this pattern. The width of 3 fits the
    // four-byte array with its terminator.
    ASSERT_EQ(sscanf(line.c_str(), "thread %d line %d %3s", &t, &i, end), 3) << line;
    EXPECT_STREQ(end, "end");
    count++;
  }
  EXPECT_EQ(count, kThreads * kLines);

  // Switches the output to memory with room for 400 entries, while the threads log 800 lines, so
  // the full-buffer limit is reached under contention.
  ASSERT_EQ(QZWLogSetMemory(kThreads * kLines / 2, 1), 0);
  {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
      threads.emplace_back([] {
        for (int i = 0; i < kLines; i++) QZWLog(QZWLOG_MOD_GENERAL, QZWLOG_ERROR, "%d\n", 77);
      });
    for (auto& th : threads) th.join();
  }
  std::string bin = dir_ + "/m.bin";
  ASSERT_EQ(QZWLogSaveMemory(bin.c_str()), 0);
  std::string mem = ReadFile(bin);
  // Exactly 400 entries of 12 bytes must be there: two time words and one argument. More or fewer
  // would mean that the entry count was spoilt by the threads.
  ASSERT_EQ(mem.size(), (size_t)(kThreads * kLines / 2) * 12);
  // The argument follows the two time words, at byte 8 of each entry. A reserved but unwritten or
  // half-written entry would not read 77.
  for (size_t off = 0; off < mem.size(); off += 12) EXPECT_EQ(Be32(mem, off + 8), 77u);
}

}  // namespace
