/*
 * Checks the functions that walk a GIF block by block: reading the screen, classifying and
 * measuring blocks, counting frames and splitting them into separate GIFs. Inputs come mostly from
 * GifWriter, whose header and four-entry table take 25 bytes, so the tests address the first block
 * at offset 25. Some tests then cut the data short or overwrite single bytes, and expect only the
 * frames that are still whole to be found.
 */
#include <gtest/gtest.h>

#include "uninstall/picture_gif_walker.h"

#include "tests/uninstall/gif_writer.h"

namespace {

using kit::GifWriter;

int Count(const std::vector<uint8_t>& b) { return GifCountFrames(b.data(), b.size()); }

TEST(GifWalker, ScreenAndBlocksAreReadWithinTheData) {
  std::vector<uint8_t> g = GifWriter(32, 16).Image(0, 0, 32, 16, 1).Trailer().Bytes();
  GifScreen s;
  ASSERT_EQ(GifReadScreen(g.data(), g.size(), &s), 0);
  EXPECT_EQ(s.width, 32);
  EXPECT_EQ(s.height, 16);
  // The size is in bytes, not entries: 4 entries of 3 bytes make 12, and with the 13 bytes of
  // signature and screen descriptor the header ends at 25.
  EXPECT_EQ(s.globalTableSize, 12);
  EXPECT_EQ(s.background, 0x00865Au);
  EXPECT_EQ(s.headerEnd, 25u);
  EXPECT_EQ(GifClassifyBlock(g.data(), g.size(), 25), GIF_BLOCK_IMAGE);
  EXPECT_EQ(GifClassifyBlock(g.data(), g.size(), g.size() - 1), GIF_BLOCK_TRAILER);
  EXPECT_EQ(GifClassifyBlock(g.data(), g.size(), g.size()), GIF_BLOCK_UNKNOWN);
  EXPECT_EQ(GifBlockLength(g.data(), g.size(), g.size() - 1), 1);
  long image = GifBlockLength(g.data(), g.size(), 25);
  EXPECT_EQ((size_t)image, g.size() - 26);
  // The same image cut anywhere inside: the block no longer fits.
  for (size_t cut = 26; cut < g.size() - 1; ++cut) EXPECT_EQ(GifBlockLength(g.data(), cut, 25), -1) << cut;
  // A header whose table runs past the data, and no GIF at all.
  EXPECT_EQ(GifReadScreen(g.data(), 20, &s), -1);
  const uint8_t png[] = {0x89, 'P', 'N', 'G'};
  EXPECT_FALSE(GifIsGif(png, sizeof png));
  EXPECT_EQ(GifReadScreen(png, sizeof png, &s), -1);
}

TEST(GifWalker, FramesAreCountedAndSplitWithTheirControls) {
  // Later checks pick cases by index (1, 2 and 4), so new rows belong at the end.
  struct Case {
    const char* name;
    std::vector<uint8_t> gif;
    int frames;
  } cases[] = {
      {"one frame", GifWriter(8, 8).Image(0, 0, 8, 8, 1).Trailer().Bytes(), 1},
      {"three frames",
       GifWriter(8, 8).Loop().Control(10, 1).Image(0, 0, 8, 8, 1).Control(20, 2).Image(2, 2, 4, 4, 2)
           .Control(30, 0).Image(0, 0, 8, 8, 3).Trailer().Bytes(),
       3},
      {"extensions between",
       GifWriter(8, 8).Comment("made by a test").Control(5, 0).Comment("x").Image(0, 0, 8, 8, 1, true)
           .Loop().Image(1, 1, 2, 2, 2).Trailer().Bytes(),
       2},
      {"plain text in the image's place", GifWriter(8, 8).Control(5, 0).PlainText().Image(0, 0, 8, 8, 1).Trailer().Bytes(), 2},
      {"no frame", GifWriter(8, 8).Comment("only").Trailer().Bytes(), 0},
      {"no trailer", GifWriter(8, 8).Image(0, 0, 8, 8, 1).Bytes(), 1},
  };
  // A control block followed by plain text counts as a frame of its own, which makes two with the
  // image after it.
  for (const auto& c : cases) EXPECT_EQ(Count(c.gif), c.frames) << c.name;

  std::vector<GifFrame> frames;
  ASSERT_EQ(GifSplitFrames(cases[1].gif.data(), cases[1].gif.size(), &frames), 0);
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0].delay, 10);
  EXPECT_EQ(frames[0].disposal, 1);
  EXPECT_EQ(frames[1].delay, 20);
  EXPECT_EQ(frames[1].disposal, 2);
  EXPECT_EQ(frames[1].left, 2);
  EXPECT_EQ(frames[1].width, 4);
  // Each frame is a whole GIF: the header and table, its blocks, a trailer.
  for (const auto& f : frames) {
    EXPECT_EQ(Count(f.gif), 1);
    EXPECT_EQ(f.gif.back(), 0x3B);
    EXPECT_TRUE(std::equal(cases[1].gif.begin(), cases[1].gif.begin() + 25, f.gif.begin()));
  }
  // A frame without a control block has delay -1.
  ASSERT_EQ(GifSplitFrames(cases[2].gif.data(), cases[2].gif.size(), &frames), 0);
  // The vector still held three frames from the split before, so a size of 2 shows that old
  // content is replaced.
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].delay, 5);
  EXPECT_EQ(frames[1].delay, -1);
  EXPECT_EQ(frames[1].left, 1);
  // Counting gives 0 for a file without frames, but splitting it is a failure.
  EXPECT_EQ(GifSplitFrames(cases[4].gif.data(), cases[4].gif.size(), &frames), -1);
}

TEST(GifWalker, ATruncatedFileStopsAtItsLastWholeFrame) {
  std::vector<uint8_t> g =
      GifWriter(8, 8).Control(1, 0).Image(0, 0, 8, 8, 1).Control(1, 0).Image(0, 0, 8, 8, 2).Trailer().Bytes();
  size_t firstEnd = 0;
  {
    GifScreen s;
    ASSERT_EQ(GifReadScreen(g.data(), g.size(), &s), 0);
    firstEnd = s.headerEnd;
    // Moves firstEnd from the end of the header past the first control block and its image.
    ASSERT_EQ(GifSkipGraphicBlock(g.data(), g.size(), &firstEnd), 0);
  }
  for (size_t cut = 0; cut <= g.size(); ++cut) {
    // Only the trailer follows the second image, so size - 1 bytes already hold both frames; from
    // firstEnd up to there one is whole, and below that none.
    int want = cut >= g.size() - 1 ? 2 : cut >= firstEnd ? 1 : 0;
    EXPECT_EQ(GifCountFrames(g.data(), cut), want) << cut;
    std::vector<GifFrame> frames;
    EXPECT_EQ(GifSplitFrames(g.data(), cut, &frames), want ? 0 : -1) << cut;
    EXPECT_EQ((int)frames.size(), want) << cut;
  }
}

TEST(GifWalker, HostileLengthsAreRefused) {
  std::vector<uint8_t> g = GifWriter(8, 8).Image(0, 0, 8, 8, 1).Trailer().Bytes();
  std::vector<uint8_t> bad = g;
  bad[25 + 10] = 0xFF;  // the LZW code size is not read as a length, but
  bad[25 + 11] = 0xFF;  // the first sub-block now claims 255 bytes
  EXPECT_EQ(GifCountFrames(bad.data(), bad.size()), 0);
  std::vector<uint8_t> table = g;
  // 0x87 sets the table flag and the size bits to 7, which means 2^8 entries of 3 bytes.
  table[25 + 9] = 0x87;  // a local table of 768 bytes that is not there
  EXPECT_EQ(GifCountFrames(table.data(), table.size()), 0);
  std::vector<uint8_t> unknown = g;
  unknown[25] = 0x21;
  unknown[26] = 0x42;  // an extension nobody knows
  EXPECT_EQ(GifCountFrames(unknown.data(), unknown.size()), 0);
  // There is no global table, so the control block starts at offset 13, and the data ends right
  // after its length byte of 4.
  std::vector<uint8_t> control = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0x21, 0xF9, 0x04};
  EXPECT_EQ(GifCountFrames(control.data(), control.size()), 0);
  EXPECT_EQ(GifCountFrames(nullptr, 0), 0);
}

}  // namespace
