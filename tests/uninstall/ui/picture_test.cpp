// orvex-test-label: tsan
#include <gtest/gtest.h>

#include "uninstall/ui/picture_ex.h"

#include <chrono>

#include <QBuffer>
#include <QImage>

#include "tests/kit/eventually.h"
#include "tests/uninstall/gif_writer.h"
#include "tests/uninstall/ui/qt_app.h"

namespace {

QByteArray Bytes(const std::vector<uint8_t>& v) { return QByteArray((const char*)v.data(), (int)v.size()); }

class PictureTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { kit::QtApp(); }
};

TEST_F(PictureTest, TheDialogsAnimationSplitsIntoItsFrames) {
  CPictureEx pic(104, nullptr);
  ASSERT_TRUE(pic.LoadGifResource());
  EXPECT_TRUE(pic.IsGif());
  EXPECT_TRUE(pic.Ready());
  EXPECT_EQ(pic.PictureSize(), QSize(32, 32));
  EXPECT_EQ(pic.size(), QSize(32, 32));
  ASSERT_EQ(pic.Frames().size(), 8u);
  for (const auto& f : pic.Frames()) {
    EXPECT_EQ(f.delay, 8);
    EXPECT_EQ(f.picture.size(), QSize(32, 32));
  }
  pic.Unload();
  EXPECT_FALSE(pic.Ready());
  EXPECT_TRUE(pic.Frames().empty());
}

TEST_F(PictureTest, OneFrameIsOnePictureAndBrokenDataIsRefused) {
  CPictureEx pic(104, nullptr);
  ASSERT_TRUE(pic.LoadFromMemory(Bytes(kit::GifWriter(8, 4).Image(0, 0, 8, 4, 1).Trailer().Bytes())));
  EXPECT_TRUE(pic.Frames().empty());
  ASSERT_FALSE(pic.SinglePicture().isNull());
  EXPECT_EQ(pic.SinglePicture().pixel(3, 2), 0xFF00865Au);
  EXPECT_EQ(pic.BackgroundRgb(), 0xFFFFFFu);  // reset by the canvas
  // Cut inside its only frame: no whole frame, the load fails.
  std::vector<uint8_t> cut = kit::GifWriter(8, 4).Image(0, 0, 8, 4, 1).Trailer().Bytes();
  cut.resize(cut.size() - 4);
  EXPECT_FALSE(pic.LoadFromMemory(Bytes(cut)));
  EXPECT_FALSE(pic.Ready());
  // Not a GIF: the image reader takes it whole.
  QImage png(5, 3, QImage::Format_ARGB32);
  png.fill(Qt::red);
  QByteArray data;
  QBuffer buf(&data);
  buf.open(QIODevice::WriteOnly);
  png.save(&buf, "PNG");
  ASSERT_TRUE(pic.LoadFromMemory(data));
  EXPECT_FALSE(pic.IsGif());
  EXPECT_EQ(pic.PictureSize(), QSize(5, 3));
  EXPECT_FALSE(pic.LoadFromMemory(QByteArray("GIF89a")));
}

TEST_F(PictureTest, ThePlayerStopsAndIsJoinedWithinItsBound) {
  CPictureEx pic(104, nullptr);
  pic.StopPlayer();  // no player: only the event's state changes
  EXPECT_FALSE(pic.PlayerRunning());
  // Long delays: the player waits on its event, not a sleep.
  std::vector<uint8_t> g =
      kit::GifWriter(4, 4).Control(500, 0).Image(0, 0, 4, 4, 1).Control(500, 2).Image(0, 0, 4, 4, 2).Trailer().Bytes();
  ASSERT_TRUE(pic.LoadFromMemory(Bytes(g)));
  ASSERT_EQ(pic.Frames().size(), 2u);
  ASSERT_TRUE(pic.Play());
  EXPECT_FALSE(pic.Play());  // one player at a time
  ASSERT_TRUE(kit::Eventually([&] { return pic.CurrentFrame() == 0; }));
  auto start = std::chrono::steady_clock::now();
  pic.StopPlayer();
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_LT(took, std::chrono::milliseconds(5000));
  EXPECT_FALSE(pic.PlayerRunning());
  EXPECT_EQ(pic.CurrentFrame(), -1);
  // Started again after a stop, and stopped by the unload.
  ASSERT_TRUE(pic.Play());
  pic.Unload();
  EXPECT_FALSE(pic.PlayerRunning());
}

}  // namespace
