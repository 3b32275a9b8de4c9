/*
 * Checks the uninstaller's custom controls by painting them into images and comparing single
 * pixels, and by sending events straight to a widget. The colours differ enough that one pixel
 * tells which part was drawn there. Controls are stack objects with an owner widget declared
 * before them: they are destroyed first and leave the owner's child list, so the owner does not
 * delete them a second time.
 */
#include <gtest/gtest.h>

#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QTest>

#include "tests/uninstall/ui/qt_app.h"
#include "uninstall/ui/qz_button.h"
#include "uninstall/ui/qz_draw.h"
#include "uninstall/ui/qz_progress.h"
#include "uninstall/ui/qz_scrollbar.h"
#include "uninstall/ui/qz_static.h"
#include "uninstall/ui/uninstall_main_dlg.h"

namespace {

// QImage::pixel returns alpha in the top byte, so the expected colour gets an opaque one.
QRgb Rgb(uint32_t hex) { return 0xFF000000u | hex; }

class ControlsTest : public ::testing::Test {
 protected:
  // Qt widgets can only be built once an application object exists, so this runs before the first
  // test of the suite.
  static void SetUpTestSuite() { kit::QtApp(); }
};

TEST_F(ControlsTest, ScaleIsIntegerArithmeticOf96Dpi) {
  // The division by 96 drops the remainder: 6 at 120 dpi is 720 / 96 = 7.5 and gives 7, and 1 at
  // 95 dpi gives 0.
  struct Case {
    int value, dpi, scaled;
  } cases[] = {{820, 96, 820}, {820, 144, 1230}, {570, 144, 855}, {28, 120, 35}, {20, 120, 25},
               {188, 144, 282}, {42, 144, 63}, {6, 120, 7}, {89, 120, 111}, {1, 95, 0}};
  for (const auto& c : cases) EXPECT_EQ(QZScale(c.value, c.dpi), c.scaled) << c.value << "@" << c.dpi;
  EXPECT_EQ(QZHex(0x00865A), QZ_RGB(0x00, 0x86, 0x5A));
  EXPECT_EQ(QZColor(QZHex(0x123456)), QColor(0x12, 0x34, 0x56));
}

TEST_F(ControlsTest, RoundRectRadiusIsCutToHalfTheHeight) {
  QImage img(40, 10, QImage::Format_ARGB32);
  img.fill(Qt::black);
  QPainter p(&img);
  // The radius of 50 is cut to 5, half of the height 10, so both ends become half circles.
  FillRoundRect(&p, 0, 0, 40, 10, 50, QZHex(0xFFFFFF));  // a pill
  p.end();
  EXPECT_EQ(img.pixel(20, 5), Rgb(0xFFFFFF));
  EXPECT_EQ(img.pixel(0, 0), Rgb(0x000000));   // corners stay out
  EXPECT_EQ(img.pixel(39, 9), Rgb(0x000000));
  EXPECT_EQ(img.pixel(5, 1), Rgb(0xFFFFFF));   // the curve reaches the top at the radius
  QImage square(10, 10, QImage::Format_ARGB32);
  square.fill(Qt::black);
  QPainter q(&square);
  FillRoundRect(&q, 2, 2, 6, 6, 0, QZHex(0xFF0000));
  FrameRoundRect(&q, 0, 0, 10, 10, 0, QZHex(0x00FF00));
  FillRoundRect(&q, 0, 0, -1, 5, 0, QZHex(0x0000FF));  // nothing for an empty size
  q.end();
  EXPECT_EQ(square.pixel(0, 0), Rgb(0x00FF00));
  EXPECT_EQ(square.pixel(9, 9), Rgb(0x00FF00));  // right and bottom edge x + width - 1
  EXPECT_EQ(square.pixel(2, 2), Rgb(0xFF0000));
  EXPECT_EQ(square.pixel(7, 7), Rgb(0xFF0000));
  // The fill covers pixels 2 to 7 and the frame's far edge is at 9, so 8 lies between them and
  // keeps the background.
  EXPECT_EQ(square.pixel(8, 8), Rgb(0x000000));
}

// A button of the message dialog's OK style.
ButtonStyle OkStyle(int mask) {
  const uint32_t white[4] = {QZHex(0xFFFFFF), QZHex(0xFFFFFF), QZHex(0xFFFFFF), QZHex(0xFFFFFF)};
  // The order is disabled, normal, pressed, hover, as the state checks in the next test show.
  const uint32_t fill[4] = {QZHex(0x235A64), QZHex(0x00865A), QZHex(0x006D48), QZHex(0x00A67C)};
  return QZButtonStyle(white, fill, QZHex(0xFF0000), QZHex(0x2E2F30), 18, 0, mask);
}

TEST_F(ControlsTest, ButtonFillsFollowTheStateAtEveryScale) {
  for (int dpi : {96, 120, 144}) {
    QWidget owner;
    owner.resize(400, 200);
    CQZButton b(1, &owner, "");  // no text: the fill shows at the centre
    b.AttachStyled(OkStyle(0), dpi);
    b.MoveWithRegion(10, 10, QZScale(89, dpi), QZScale(32, dpi));
    EXPECT_EQ(b.size(), QSize(QZScale(89, dpi), QZScale(32, dpi)));
    owner.show();
    QPoint c(b.width() / 2, b.height() / 2);
    EXPECT_EQ(b.grab().toImage().pixel(c), Rgb(0x00865A)) << dpi;  // normal
    EXPECT_EQ(b.grab().toImage().pixel(0, 0), Rgb(0x2E2F30)) << dpi;  // outer colour round it
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(&b, &enter);
    EXPECT_EQ(b.State(), QZ_STATE_HOVER);
    EXPECT_EQ(b.grab().toImage().pixel(c), Rgb(0x00A67C)) << dpi;
    b.setDown(true);
    EXPECT_EQ(b.State(), QZ_STATE_PRESSED);
    EXPECT_EQ(b.grab().toImage().pixel(c), Rgb(0x006D48)) << dpi;
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&b, &leave);
    EXPECT_EQ(b.State(), QZ_STATE_NORMAL);  // pressed, but the mouse has left
    b.setDown(false);
    b.setEnabled(false);
    EXPECT_EQ(b.State(), QZ_STATE_DISABLED);
    EXPECT_EQ(b.grab().toImage().pixel(c), Rgb(0x235A64)) << dpi;
  }
}

TEST_F(ControlsTest, FrameMaskDecidesWhichStatesGetAFrame) {
  QWidget owner;
  owner.resize(200, 100);
  struct Case {
    int mask;
    bool enabled;
    bool framed;
  } cases[] = {{0, true, false}, {0, false, false}, {15, true, true}, {15, false, true},
               {1, true, true},  {1, false, false}, {8, false, true}};
  // The enabled buttons here are in the normal state, so bit 1 stands for normal and bit 8 for
  // disabled; the bits do not follow the order of the colour arrays.
  for (const auto& c : cases) {
    CQZButton b(1, &owner, "");
    b.AttachStyled(OkStyle(c.mask), 96);
    b.MoveWithRegion(0, 0, 40, 20);
    b.setEnabled(c.enabled);
    QImage img = b.grab().toImage();
    EXPECT_EQ(img.pixel(2, 10) == Rgb(0xFF0000), c.framed) << c.mask << " " << c.enabled;
  }
}

TEST_F(ControlsTest, ProgressShowsTrackAndBar) {
  QWidget owner;
  owner.resize(800, 100);
  CQZProgressCtrl bar(1008, &owner);
  bar.AttachStyled(QZHex(0x00865A), QZHex(0x3E4250), QZHex(0xFFFFFF), QZHex(0xFFFFFF), false);
  EXPECT_EQ(bar.height(), 8);
  bar.setGeometry(0, 0, 656, 6);
  bar.SetRange(0, 100);
  struct Case {
    int pos, barWidth;
  } cases[] = {{0, -1}, {50, 327}, {100, 655}};
  // The bar is one pixel less than its share of the 656: position 50 gives 328 - 1 = 327, and
  // position 0 gives -1, which means no bar.
  for (const auto& c : cases) {
    bar.SetPos(c.pos);
    EXPECT_EQ(bar.BarWidth(), c.barWidth);
    QImage img = bar.grab().toImage();
    EXPECT_EQ(img.pixel(100, 2), Rgb(c.pos >= 50 ? 0x00865A : 0x3E4250)) << c.pos;
    EXPECT_EQ(img.pixel(500, 2), Rgb(c.pos == 100 ? 0x00865A : 0x3E4250)) << c.pos;
    EXPECT_EQ(img.pixel(655, 2), Rgb(0xFFFFFF));  // the track ends a pixel short
  }
}

TEST_F(ControlsTest, StaticTextChangesLeaveNoTrace) {
  QWidget owner;
  owner.resize(300, 100);
  owner.setAutoFillBackground(true);
  QPalette pal;
  pal.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
  owner.setPalette(pal);
  CQZStatic s(1009, &owner, "");
  s.AttachStyled(QZStaticStyle(QZHex(0xFFFFFF), QZHex(0x000000), 20, QZ_STATIC_CENTER | QZ_STATIC_SINGLELINE, 0), 96);
  // The label leaves its background to the owner, so the old text vanishes only if the owner's
  // dark background is painted again beneath it.
  s.SetBackgroundFill(false);
  s.setGeometry(0, 0, 300, 40);
  owner.show();
  s.SetText("WWWWWWWWWWWWWWWW");
  QImage wide = owner.grab().toImage();
  s.SetText(".");
  QImage narrow = owner.grab().toImage();
  int lit = 0;
  for (int x = 0; x < 100; ++x)
    if (qRed(narrow.pixel(x, 20)) > 0x80) ++lit;
  EXPECT_EQ(lit, 0);  // nothing of the wide text at the left
  // Without this second count, the check above would also pass if the wide text had never reached
  // these columns.
  int wideLit = 0;
  for (int x = 0; x < 100; ++x)
    if (qRed(wide.pixel(x, 20)) > 0x80) ++wideLit;
  EXPECT_GT(wideLit, 0);
}

TEST_F(ControlsTest, ScrollBarDragStaysWithinItsMaximum) {
  QWidget owner;
  owner.resize(100, 300);
  CQZScrollBar bar(106, &owner);
  bar.setGeometry(90, 0, 10, 200);
  int told = -1;
  bar.SetOnScroll([&](int p) { told = p; });
  bar.SetRange(300, 100);  // a quarter of the track is the thumb
  // The thumb is 200 * 100 / (300 + 100) = 50 pixels long, which leaves 150 for it to travel.
  EXPECT_EQ(bar.ThumbRect(), QRect(0, 0, 10, 50));
  owner.show();
  QTest::mousePress(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(5, 10));
  QTest::mouseMove(&bar, QPoint(5, 85));
  // Built by hand so that the left button is marked as held during the move. The mouse went from
  // 10 to 85, so the position is 75 * 300 / 150 = 150.
  QMouseEvent move(QEvent::MouseMove, QPoint(5, 85), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&bar, &move);
  EXPECT_EQ(bar.Position(), 150);  // 75 of 150 free pixels
  EXPECT_EQ(told, 150);
  QMouseEvent far(QEvent::MouseMove, QPoint(5, 900), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&bar, &far);
  // The mouse is now far below the 200-pixel track, and the position stops at the maximum instead
  // of following it.
  EXPECT_EQ(bar.Position(), 300);
  QTest::mouseRelease(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(5, 900));
}

}  // namespace
