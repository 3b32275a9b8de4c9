// The main window's frame arithmetic, case by case: the border bands, their
// cursors and resize edges, the first placement on a screen, the size a
// display-scale change fixes, the embedded page's size, the dialog
// placement, the cursor point under a scale factor; and the timings record
// the tests start the tool with.
#include <gtest/gtest.h>

#include "shell/window/custovia_system_frame_math.h"
#include "shell/window/custovia_system_timings.h"

namespace {

TEST(MainWindowFrameTest, BandsAreEightPixelsAndExclusiveAtBothEnds) {
  const QRect g(100, 50, 1000, 700);  // right 1099, bottom 749
  const struct {
    QPoint at;
    int region;
  } cases[] = {
      {{1099 - 3, 749 - 3}, kFrameBottomRight},  // 3 px inside the right and bottom edges
      {{1099, 749 - 3}, kFrameBottom},           // the outermost column counts as inside the side band test
      {{1099, 400}, kFrameInside},               // the outermost column alone: a move
      {{100, 400}, kFrameInside},
      {{101, 400}, kFrameLeft},
      {{107, 400}, kFrameLeft},
      {{108, 400}, kFrameInside},
      {{1092, 400}, kFrameRight},
      {{1091, 400}, kFrameInside},
      {{600, 51}, kFrameTop},
      {{600, 57}, kFrameTop},
      {{600, 58}, kFrameInside},
      {{600, 748}, kFrameBottom},
      {{600, 749}, kFrameInside},
      {{101, 51}, kFrameTopLeft},
      {{1098, 51}, kFrameTopRight},
      {{101, 748}, kFrameBottomLeft},
      {{600, 400}, kFrameInside},
  };
  for (const auto& c : cases) EXPECT_EQ(HitTestFrameRect(g, c.at), c.region) << c.at.x() << "," << c.at.y();
}

TEST(MainWindowFrameTest, EachBandHasItsCursorAndEdges) {
  const struct {
    int region;
    Qt::CursorShape cursor;
    Qt::Edges edges;
  } cases[] = {
      {kFrameInside, Qt::ArrowCursor, Qt::Edges()},
      {kFrameTop, Qt::SizeVerCursor, Qt::TopEdge},
      {kFrameBottom, Qt::SizeVerCursor, Qt::BottomEdge},
      {kFrameLeft, Qt::SizeHorCursor, Qt::LeftEdge},
      {kFrameRight, Qt::SizeHorCursor, Qt::RightEdge},
      {kFrameTopLeft, Qt::SizeFDiagCursor, Qt::TopEdge | Qt::LeftEdge},
      {kFrameBottomRight, Qt::SizeFDiagCursor, Qt::BottomEdge | Qt::RightEdge},
      {kFrameTopRight, Qt::SizeBDiagCursor, Qt::TopEdge | Qt::RightEdge},
      {kFrameBottomLeft, Qt::SizeBDiagCursor, Qt::BottomEdge | Qt::LeftEdge},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FrameCursorShape(c.region), c.cursor) << c.region;
    EXPECT_EQ(FrameRegionEdges(c.region), c.edges) << c.region;
  }
}

TEST(MainWindowFrameTest, FirstPlacementCentresAndClampsOnTheFirstScreenOnly) {
  const struct {
    QRect available;
    int screen;
    QRect placed;
  } cases[] = {
      {QRect(0, 0, 1920, 1040), 0, QRect(248, 89, 1424, 861)},
      {QRect(0, 0, 1280, 680), 0, QRect(0, 0, 1280, 680)},       // negative x and y raised to 0
      {QRect(-1280, 0, 1280, 1024), 1, QRect(-1352, 81, 1280, 861)},  // a screen left of the first
      {QRect(0, 0, 1600, 1000), 0, QRect(88, 69, 1424, 861)},
  };
  for (const auto& c : cases) EXPECT_EQ(FirstPlacementRect(c.available, c.screen), c.placed) << c.screen;
}

TEST(MainWindowFrameTest, ScaleChangeAndEmbeddedPageSizes) {
  EXPECT_EQ(DpiFixedSize(QRect(0, 0, 1600, 900)), QSize(1424, 861));
  EXPECT_EQ(DpiFixedSize(QRect(0, 0, 1200, 700)), QSize(1200, 700));
  EXPECT_DOUBLE_EQ(DisplayScaleOf(144, 1.0), 1.5);
  EXPECT_DOUBLE_EQ(DisplayScaleOf(96, 2.0), 2.0);
  EXPECT_EQ(WebContainerSize(QSize(1000, 700), true), QSize(984, 640));
  EXPECT_EQ(WebContainerSize(QSize(2560, 1400), true), QSize(1424, 840));
  EXPECT_EQ(WebContainerSize(QSize(1000, 700), false), QSize(1424, 840));
  EXPECT_EQ(WebContainerSize(QSize(1424, 861), true), QSize(1408, 801));
}

TEST(MainWindowFrameTest, DialogsOpenCentredAndAboveTheCursorScreensBottom) {
  const QRect window(100, 100, 1000, 700);
  EXPECT_EQ(DialogPlacement(window, QSize(400, 301), QRect(0, 0, 1920, 1040)), QPoint(400, 299));
  // A window low on a short screen: the dialog ends at the available bottom.
  EXPECT_EQ(DialogPlacement(QRect(0, 600, 1000, 700), QSize(400, 300), QRect(0, 0, 1920, 1040)), QPoint(300, 740));
}

TEST(MainWindowFrameTest, CursorPointFollowsTheScaleFactor) {
  EXPECT_EQ(ScaledCursorPoint(QPoint(1000, 600), "2", 1), QPoint(500, 300));
  EXPECT_EQ(ScaledCursorPoint(QPoint(1000, 600), "1.25", 1), QPoint(800, 480));
  EXPECT_EQ(ScaledCursorPoint(QPoint(1000, 600), "", 2), QPoint(500, 300));
  EXPECT_EQ(ScaledCursorPoint(QPoint(1000, 600), "wide", 1), QPoint(1000, 600));
}

TEST(MainWindowFrameTest, TimingsComeFromOneListOverTheDefaults) {
  const MainWindowTimings defaults = ParseMainWindowTimings(QString());
  EXPECT_EQ(defaults.embedTickMs, 50);
  EXPECT_EQ(defaults.embedMaxTries, 300);
  EXPECT_EQ(defaults.progressTickMs, 35);
  EXPECT_EQ(defaults.dateTickMs, 60000);
  EXPECT_EQ(defaults.hostRestartWaitMs, 1000);
  EXPECT_EQ(defaults.pageLinkPort, 7568);
  EXPECT_EQ(defaults.pageLink.cefCheckMs, 30000);
  const MainWindowTimings t = ParseMainWindowTimings(
      "embedTickMs=5, embedMaxTries=12,pageLinkPort=40001,cefCheckMs=900,bogus=3,dateTickMs=x,pageLinkPort=70000,"
      "serverCheckMs=0");
  EXPECT_EQ(t.embedTickMs, 5);
  EXPECT_EQ(t.embedMaxTries, 12);
  EXPECT_EQ(t.pageLinkPort, 40001);  // the out-of-range second value is dropped
  EXPECT_EQ(t.pageLink.cefCheckMs, 900);
  EXPECT_EQ(t.dateTickMs, 60000);
  EXPECT_EQ(t.pageLink.serverCheckMs, 300000);
}

}  // namespace
