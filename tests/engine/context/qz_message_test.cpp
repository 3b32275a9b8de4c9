/*
 * Checks the fixed-size message record in three steps: its byte layout and clearing, the limits on
 * its text, and its trip through a record queue. Each message is cleared before its fields are
 * set, since a local one is not assumed to start at zero.
 */
#include <gtest/gtest.h>

#include "engine/context/qz_message.h"

#include <string.h>

#include <string>

namespace {

TEST(QzMessage, LayoutIsHeaderThenText) {
  QZMESSAGE m;
  EXPECT_EQ(sizeof(QZMESSAGE), 544u);
  EXPECT_EQ(reinterpret_cast<char*>(m.acText) - reinterpret_cast<char*>(&m), 32);
  EXPECT_EQ(reinterpret_cast<char*>(&m.llParam) - reinterpret_cast<char*>(&m), 24);
  // Filling with a nonzero byte first proves that clearing writes all 544 bytes, 32 of header and
  // 512 of text.
  memset(static_cast<void*>(&m), 0x5A, sizeof(m));
  QZMessageClear(&m);
  for (size_t i = 0; i < sizeof(m); ++i) ASSERT_EQ(reinterpret_cast<unsigned char*>(&m)[i], 0);
}

TEST(QzMessage, TextUpTo511BytesFits) {
  QZMESSAGE m;
  QZMessageClear(&m);
  EXPECT_EQ(QZMessageSetText("abc", &m), 0);
  EXPECT_EQ(m.iLength, 3);
  EXPECT_STREQ(m.acText, "abc");
  std::string longest(511, 'x');
  EXPECT_EQ(QZMessageSetText(longest.c_str(), &m), 0);
  EXPECT_EQ(m.iLength, 511);
  // One byte over the limit: 512 characters plus the terminator need 513 bytes. The refused call
  // leaves the earlier length standing.
  std::string tooLong(512, 'y');
  EXPECT_EQ(QZMessageSetText(tooLong.c_str(), &m), -3);
  EXPECT_EQ(m.iLength, 511);
  EXPECT_EQ(QZMessageSetText(nullptr, &m), -1);
}

TEST(QzMessage, SendCarriesTheTextThroughAQueue) {
  RecordQueue q;
  ASSERT_EQ(RecordQueueInit(1, 1, 4, 512, &q), 0);
  QZMESSAGE m;
  QZMessageClear(&m);
  m.iID = 0x01000005;
  m.iParam0 = -10;
  m.llParam = -20651;
  QZMessageSetText("hello", &m);
  ASSERT_EQ(QZMessageSend(&m, &q), 0);
  QZMESSAGE out;
  QZMessageClear(&out);
  ASSERT_EQ(RecordQueueTake(&out, &q), 0);
  EXPECT_EQ(out.iID, 0x01000005);
  EXPECT_EQ(out.iParam0, -10);
  EXPECT_EQ(out.llParam, -20651);
  EXPECT_STREQ(out.acText, "hello");
  EXPECT_EQ(QZMessageSend(&m, nullptr), -1);
  RecordQueueDestroy(&q);
}

}  // namespace
