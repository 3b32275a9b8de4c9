// The wire pieces of a manual firmware upload: the part head and the file
// name it carries, the upload's percentage, and the device's answer.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "engine/tasks/device/ipc_upgrade_multipart.h"

namespace {

// Table-driven checks of the pure helpers behind a manual upload, with no device or engine
// involved. Each table row holds an input and the results expected for it, and the loops stream
// that input so a failure names its row. Output variables are preset to a marker before the call,
// which shows whether a refusal cleared them or left them alone.
struct NameCase {
  const char* path;
  int32_t result;
  const char* name;
};

const NameCase kNames[] = {
    {"/home/u/firmware/cam.bin", 0, "cam.bin"},
    {"cam.bin", 0, "cam.bin"},
    {"C:\\fw\\cam.bin", -1, ""},  // a backslash would escape inside the quoted value
    {"/tmp/a\"b.bin", -1, ""},
    {"/tmp/a\r\nX-Injected: 1", -1, ""},
    {"/tmp/a\x7f", -1, ""},
    {"/tmp/", -1, ""},
    {"", -1, ""},
};

TEST(UpgradeMultipart, TheFileNameIsTheLastPathElementAndNeedsNoQuoting) {
  for (const NameCase& c : kNames) {
    // The "x" must be gone after a refused path: a failure leaves an empty string, not the old
    // content.
    char out[UPGRADE_FILE_NAME_SIZE] = "x";
    EXPECT_EQ(c.result, UpgradeFileName(c.path, out, sizeof(out))) << c.path;
    EXPECT_STREQ(c.name, out) << c.path;
  }
}

TEST(UpgradeMultipart, ThePartHeadIsTheDelimiterTheTypeAndTheDisposition) {
  char head[UPGRADE_PART_HEAD_SIZE];
  ASSERT_EQ(142, UpgradePartHead("cam.bin", head, sizeof(head)));
  EXPECT_EQ(std::string("----client-upgrade-boundary--\r\nContent-Type: application/octet-stream\r\n"
                        "Content-Disposition: form-data; name=\"filename\"; filename=\"cam.bin\"\r\n\r\n"),
            head);
  // With the 142-byte head this makes 177 bytes of framing, the totals the percentage cases below
  // use.
  EXPECT_EQ(35u, std::string(UPGRADE_CLOSING).size());
  EXPECT_EQ(-1, UpgradePartHead("a\"b", head, sizeof(head)));
  EXPECT_EQ(-1, UpgradePartHead(std::string(2000, 'a').c_str(), head, sizeof(head)));
}

struct PercentCase {
  int64_t sent;
  int64_t fileSize;
  // Decides the result for an empty file: 0 while unfinished, 100 once done.
  int32_t done;
  int32_t percent;
};

TEST(UpgradeMultipart, ThePercentageCountsFileBytesAndAnEmptyFileDividesByNothing) {
  // The head's 142 bytes are taken off first, so 642 sent of a 1000-byte file is 500 / 1000, or
  // 50; 5000 sent is capped at 100.
  const PercentCase cases[] = {
      {0, 1000, 0, 0},      {142, 1000, 0, 0}, {642, 1000, 0, 50}, {1177, 1000, 1, 100},
      {5000, 1000, 0, 100}, {100, 0, 0, 0},    {177, 0, 1, 100},
  };
  for (const PercentCase& c : cases) {
    EXPECT_EQ(c.percent, UpgradeUploadPercent(c.sent, 142, c.fileSize, c.done)) << c.sent << " of " << c.fileSize;
  }
}

struct AnswerCase {
  const char* answer;
  int32_t result;
  int32_t code;
  // 30 when the answer has no wait_time or a negative one.
  int32_t wait;
};

TEST(UpgradeMultipart, TheDevicesAnswerGivesItsCodeAndWaitTime) {
  const AnswerCase cases[] = {
      {R"({"error_code": 0, "wait_time": 5})", 0, 0, 5},
      {R"({"error_code": 0})", 0, 0, 30},
      {R"({"error_code": 0, "wait_time": -4})", 0, 0, 30},
      {R"({"error_code": -40101})", 0, -40101, 30},
      {R"({"error_code": "0"})", -1, 7, 7},
      {R"([0])", -1, 7, 7},
      {"not json", -1, 7, 7},
      {"", -1, 7, 7},
  };
  for (const AnswerCase& c : cases) {
    // Both stay 7 when the answer is refused, so a caller's values survive a failed parse.
    int32_t code = 7;
    int32_t wait = 7;
    EXPECT_EQ(c.result, UpgradeReadUploadAnswer(c.answer, strlen(c.answer), &code, &wait)) << c.answer;
    EXPECT_EQ(c.code, code) << c.answer;
    EXPECT_EQ(c.wait, wait) << c.answer;
  }
}

}  // namespace
