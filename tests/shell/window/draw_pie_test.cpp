// The load rings: the value shown as measured, the first sample almost at
// once and then every 5 s, and the ring's drawing (colours and the arc from
// the bottom) checked by pixel.
#include <gtest/gtest.h>

#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include "shell/window/draw_pie.h"
#include "tests/shell/shell_qt_app.h"

namespace {

int g_load = 0;
int32_t Load() { return g_load; }

const QColor kRing("#979797");
const QColor kCpu("#0091FF");
const QColor kMemory("#4FDBE6");
const QColor kCover("#202630");

class DrawPieTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { kit::ShellQtApp(); }
  // A ring of that type showing value, drawn on a transparent image.
  static QImage Drawn(int type, int value) {
    DrawPie pie(nullptr, type);
    pie.setSampler(Load);
    g_load = value;
    pie.updataProperties();
    pie.resize(20, 20);
    QImage image(20, 20, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    pie.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
  }
  static bool Near(QColor a, const QColor& b) {
    return abs(a.red() - b.red()) <= 8 && abs(a.green() - b.green()) <= 8 && abs(a.blue() - b.blue()) <= 8 &&
           a.alpha() >= 240;
  }
};

TEST_F(DrawPieTest, ShowsTheMeasuredValue) {
  for (int type : {kDrawPieCpu, kDrawPieMemory}) {
    DrawPie pie(nullptr, type);
    pie.setSampler(Load);
    QSignalSpy cpu(&pie, &DrawPie::updateCPUValue);
    QSignalSpy memory(&pie, &DrawPie::updateMemoryValue);
    const struct {
      int measured;
      int shown;
    } cases[] = {{0, 0}, {10, 10}, {16, 16}, {65, 65}, {100, 100}, {130, 100}, {-3, 0}};
    for (const auto& c : cases) {
      g_load = c.measured;
      pie.updataProperties();
      EXPECT_EQ(pie.currentValue(), c.shown) << c.measured;
    }
    QSignalSpy& spoken = type == kDrawPieCpu ? cpu : memory;
    EXPECT_EQ(spoken.count(), 7);
    EXPECT_EQ(spoken.last().at(0).toInt(), 0);
    EXPECT_EQ((type == kDrawPieCpu ? memory : cpu).count(), 0);
  }
}

TEST_F(DrawPieTest, SamplesAlmostAtOnceAndThenEveryFiveSeconds) {
  g_load = 42;
  DrawPie pie(nullptr, kDrawPieMemory);
  pie.setSampler(Load);
  QSignalSpy memory(&pie, &DrawPie::updateMemoryValue);
  EXPECT_EQ(pie.samplingTimer().interval(), DrawPie::kFirstSampleMs);
  ASSERT_TRUE(QTest::qWaitFor([&] { return memory.count() == 1; }, 2000));
  EXPECT_EQ(memory.first().at(0).toInt(), 42);
  EXPECT_TRUE(pie.samplingTimer().isActive());
  EXPECT_EQ(pie.samplingTimer().interval(), DrawPie::kSampleMs);
}

TEST_F(DrawPieTest, DrawsTheArcFromTheBottom) {
  // Ring pixels (between radius 7 and 10 around the centre 10,10) and
  // cover pixels (inside radius 7): right, left, top and bottom.
  const QPoint ringRight(18, 10), ringLeft(1, 10), ringTop(10, 1), ringBottom(10, 18);
  const QPoint coverRight(13, 10), coverLeft(6, 10);
  {
    QImage half = Drawn(kDrawPieCpu, 50);  // counter-clockwise from the bottom: the right half
    EXPECT_TRUE(Near(half.pixelColor(ringRight), kCpu)) << half.pixelColor(ringRight).name().toStdString();
    EXPECT_TRUE(Near(half.pixelColor(ringLeft), kRing)) << half.pixelColor(ringLeft).name().toStdString();
    EXPECT_TRUE(Near(half.pixelColor(coverRight), kCover));
    EXPECT_FALSE(Near(half.pixelColor(coverLeft), kCover));
  }
  {
    QImage quarter = Drawn(kDrawPieMemory, 25);  // bottom to right
    EXPECT_TRUE(Near(quarter.pixelColor(QPoint(16, 16)), kMemory)) << quarter.pixelColor(QPoint(16, 16)).name().toStdString();
    EXPECT_TRUE(Near(quarter.pixelColor(ringTop), kRing));
    EXPECT_TRUE(Near(quarter.pixelColor(QPoint(3, 16)), kRing));
  }
  {
    QImage none = Drawn(kDrawPieCpu, 0);
    for (QPoint p : {ringRight, ringLeft, ringTop, ringBottom}) EXPECT_TRUE(Near(none.pixelColor(p), kRing));
  }
  {
    QImage full = Drawn(kDrawPieCpu, 100);
    for (QPoint p : {ringRight, ringLeft, ringTop, ringBottom}) EXPECT_TRUE(Near(full.pixelColor(p), kCpu));
    EXPECT_TRUE(Near(full.pixelColor(coverLeft), kCover));
    EXPECT_EQ(full.pixelColor(QPoint(0, 0)).alpha(), 0);  // outside the ring nothing is drawn
  }
}

}  // namespace
