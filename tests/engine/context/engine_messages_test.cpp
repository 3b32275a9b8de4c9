// orvex-test-label: tsan
// The engine message tables against their data files, the bounds of the
// look-ups, the format texts and a language switch under readers.
#include <gtest/gtest.h>

#include "engine/context/engine_messages.h"

#include <stdio.h>
#include <string.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Compares the engine's message look-ups with the text files the tables are kept in, and pins down
// their limits. ReadTable parses one language's file, Unescape turns its C literals into bytes,
// and Text fetches a message through the currently selected table. That selection and the service
// phones are shared by the whole process, so the fixture returns to language 0 after each test and
// the phone test clears its own settings. The last test switches the selection while other threads
// copy texts.
std::string TextDir() {
  std::string here = __FILE__;
  return here.substr(0, here.rfind("/tests/engine/context/")) + "/engine/context/texts";
}

// The value of a C string literal as the data files write it.
std::string Unescape(const std::string& literal) {
  std::string out;
  // Starts at 1 and stops before the last character, which leaves out the literal's enclosing
  // quotes.
  for (size_t i = 1; i + 1 < literal.size(); ++i) {
    char c = literal[i];
    if (c != '\\') {
      out += c;
      continue;
    }
    char e = literal[++i];
    if (e >= '0' && e <= '7') {
      int v = 0;
      // Reads at most three octal digits, as C does: \303 goes 3, 24, 195, the single byte 0xC3. A
      // UTF-8 character takes several such escapes in a row.
      for (int k = 0; k < 3 && i < literal.size() && literal[i] >= '0' && literal[i] <= '7'; ++k, ++i) {
        v = v * 8 + (literal[i] - '0');
      }
      // The digit loop ends one past the last digit; stepping back lets the outer loop's increment
      // land on the next character without skipping it.
      --i;
      out += static_cast<char>(v);
    } else if (e == 'n') {
      out += '\n';
    } else {
      out += e;  // \\ \" \?
    }
  }
  return out;
}

// Texts 0..708 of one data file, in order.
std::vector<std::string> ReadTable(int index) {
  char name[64];
  snprintf(name, sizeof(name), "/engine_texts.%02d.txt", index);
  std::ifstream in(TextDir() + name);
  std::vector<std::string> texts;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    size_t blank = line.find(' ');
    // Each row's number must equal the count of rows read so far, so a missing, doubled or swapped
    // row is reported. EXPECT is used because ASSERT cannot return from a function that yields a
    // value.
    EXPECT_EQ(std::stoi(line.substr(0, blank)), static_cast<int>(texts.size())) << name;
    texts.push_back(Unescape(line.substr(blank + 1)));
  }
  return texts;
}

std::string Text(int number) {
  char buffer[ENGINE_TEXT_BYTES];
  // Leaves no zero byte in the buffer, so the terminator has to come from the look-up itself.
  memset(buffer, 'x', sizeof(buffer));
  EXPECT_EQ(GetEngineMessage(buffer, number), 0);
  return buffer;
}

class EngineMessages : public ::testing::Test {
 protected:
  void TearDown() override { SelectEngineMessageTable(0); }
};

TEST_F(EngineMessages, EveryLanguageTableHoldsItsDataFileText) {
  for (int language = 0; language < ENGINE_LANGUAGE_COUNT; ++language) {
    std::vector<std::string> file = ReadTable(language);
    // Must stop the test on a mismatch, because the loop below indexes file[n] up to
    // ENGINE_TEXT_COUNT.
    ASSERT_EQ(file.size(), static_cast<size_t>(ENGINE_TEXT_COUNT)) << language;
    ASSERT_EQ(SelectEngineMessageTable(language), 0);
    for (int n = 0; n < ENGINE_TEXT_COUNT; ++n) {
      if (n == ENGINE_TEXT_SERVICE_PHONE_1 || n == ENGINE_TEXT_SERVICE_PHONE_2) continue;  // settings
      EXPECT_EQ(EngineMessageText(language, n), file[n]) << language << "/" << n;
      // The line above names the language directly; this one goes through the table just selected,
      // so both routes are checked.
      EXPECT_EQ(Text(n), file[n]) << language << "/" << n;
      // Strictly less, to leave room for the terminator in a caller's buffer of ENGINE_TEXT_BYTES.
      EXPECT_LT(file[n].size(), static_cast<size_t>(ENGINE_TEXT_BYTES));
    }
  }
}

TEST_F(EngineMessages, TextsAsTheyStand) {
  // Leading, trailing and doubled blanks belong to the texts and are compared exactly.
  struct Case {
    int number;
    const char* text;
  } cases[] = {
      {0, "Success"},
      {537, "Success"},
      {538, "Failed"},
      {540, "Timeout"},
      {172, " Success"},
      {31, "Send verification code successfully. "},
      {384, "Scheduled reboot  timeout."},
      {187, "The device version is too low. Please go to the \"Settings -> Cloud Services\" page on the web page "
            "to bind the Korvat ID."},
      {559, "Incorrect password \\ nPlease enter the correct password in Device-> Configuration Information"},
      {519, "请输入手机号码"},
      {708, "Too many failed attempts. Please try again in lockedMinutes  minutes and lockedSeconds  seconds."},
  };
  for (const Case& c : cases) EXPECT_EQ(Text(c.number), c.text) << c.number;
  // 589, the longest, keeps its quotes, semicolon and backslashes.
  std::string t589 = Text(589);
  EXPECT_EQ(t589.front(), '"');
  EXPECT_NE(t589.find("color: # 52A3CC;'"), std::string::npos);
  EXPECT_NE(t589.find("\\ n1."), std::string::npos);
  EXPECT_LT(t589.size(), 490u);
}

TEST_F(EngineMessages, FormatTextsTakeTheirArguments) {
  char out[ENGINE_TEXT_BYTES];
  snprintf(out, sizeof(out), Text(528).c_str(), 3);
  EXPECT_STREQ(out, "Channel 3");
  snprintf(out, sizeof(out), Text(535).c_str(), "Door");
  EXPECT_STREQ(out, "Door detected a motion.");
  snprintf(out, sizeof(out), Text(536).c_str(), "Lobby");
  EXPECT_STREQ(out, "Lobby detected a video tampering event.");
  // No other text is a format: a stray '%' would read arguments nobody gave.
  for (int n = 0; n < ENGINE_TEXT_COUNT; ++n) {
    if (n == 528 || n == 535 || n == 536) continue;
    EXPECT_EQ(Text(n).find('%'), std::string::npos) << n;
  }
}

TEST_F(EngineMessages, OutOfRangeNumbers) {
  // GetEngineMessage answers a number outside 0..708 with the last text and still returns 0, which
  // Text checks.
  EXPECT_EQ(Text(709), Text(708));
  EXPECT_EQ(Text(-1), Text(708));
  EXPECT_EQ(Text(1 << 30), Text(708));
  char buffer[ENGINE_TEXT_BYTES] = "stale";
  // Despite its name, this variant also tests the range: it returns -1 and empties the buffer
  // where the other falls back to text 708.
  EXPECT_EQ(GetEngineMessageUnchecked(buffer, 709), -1);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(GetEngineMessageUnchecked(buffer, -5), -1);
  EXPECT_EQ(GetEngineMessageUnchecked(buffer, 538), 0);
  EXPECT_STREQ(buffer, "Failed");
  EXPECT_EQ(GetEngineMessage(nullptr, 1), -1);
  EXPECT_EQ(EngineMessageText(23, 0), nullptr);
  EXPECT_EQ(EngineMessageText(0, 709), nullptr);
}

TEST_F(EngineMessages, LanguageIndexOutsideTheTablesIsRefused) {
  // Selects a table other than the default first, so a refused call that fell back to language 0
  // would be seen.
  ASSERT_EQ(SelectEngineMessageTable(2), 0);
  EXPECT_EQ(SelectEngineMessageTable(23), -1);
  EXPECT_EQ(SelectEngineMessageTable(-1), -1);
  EXPECT_EQ(GetEngineMessageLanguage(), 2);
  EXPECT_EQ(Text(540), ReadTable(2)[540]);
}

TEST_F(EngineMessages, ServicePhonesAreSettings) {
  EXPECT_EQ(Text(533), "");
  ASSERT_EQ(SetEngineServicePhone(0, "0123456789"), 0);
  ASSERT_EQ(SetEngineServicePhone(1, "9876543210"), 0);
  EXPECT_EQ(Text(533), "0123456789");
  EXPECT_EQ(Text(534), "9876543210");
  EXPECT_EQ(SetEngineServicePhone(2, "x"), -1);
  // Clears both settings for the tests that follow, as TearDown restores only the language. An
  // empty string and a null pointer are both given, and null must read back as empty.
  SetEngineServicePhone(0, "");
  SetEngineServicePhone(1, nullptr);
  EXPECT_EQ(Text(534), "");
}

TEST_F(EngineMessages, SwitchingLanguageWhileOthersCopyTexts) {
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&] {
      char buffer[ENGINE_TEXT_BYTES];
      while (!stop.load()) {
        // Mixes short texts with 589, the longest, and 708, the last, so copies of different
        // lengths overlap the switches.
        for (int n : {0, 540, 589, 708}) {
          GetEngineMessage(buffer, n);
          // Checks only the length, since a reader cannot know which language was current.
          // Failures go into an atomic counter that the main thread checks after the joins.
          if (strlen(buffer) == 0 || strlen(buffer) >= ENGINE_TEXT_BYTES) ++bad;
        }
      }
    });
  }
  // Goes round all the tables many times and may end on any of them; TearDown selects language 0
  // again.
  for (int i = 0; i < 2000; ++i) SelectEngineMessageTable(i % ENGINE_LANGUAGE_COUNT);
  stop = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(bad.load(), 0);
}

}  // namespace
