// The widget bases: the counted loading overlay, the mixin's toasts, the
// frameless and shadow services, centring inside the screen, the badge
// button's drawing, the shadow effect and the small utilities.
#include <gtest/gtest.h>

#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

#include "shell/widgets/qz_badge_button.h"
#include "shell/widgets/qz_base_widgets.h"
#include "shell/dialogs/qz_progress_dialog.h"
#include "shell/widgets/qz_shadow_effect.h"
#include "shell/dialogs/qz_toast_dialog.h"
#include "shell/widgets/qz_widget_utils.h"
#include "tests/kit/temp_dir.h"
#include "tests/shell/shell_qt_app.h"

namespace {

class WidgetBasesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { kit::ShellQtApp(); }
};

TEST_F(WidgetBasesTest, LoadingIsCounted) {
  QZBaseWidget page;
  page.resize(300, 200);
  page.show();
  EXPECT_EQ(page.loadingOverlay(), nullptr);
  EXPECT_FALSE(page.isLoading());
  page.hideLoading();  // nothing to hide, no harm
  EXPECT_EQ(page.loadingCount(), 0);

  page.showLoading(false);
  page.showLoading(false);
  QZProgressDialog* overlay = page.loadingOverlay();
  ASSERT_NE(overlay, nullptr);
  EXPECT_EQ(overlay->parentWidget(), &page);
  EXPECT_EQ(overlay->geometry(), QRect(0, 0, 300, 200));
  EXPECT_TRUE(page.isLoading());
  EXPECT_FALSE(page.isEnabled());
  EXPECT_EQ(overlay->loadingMovie().state(), QMovie::Running);
  page.hideLoading();
  EXPECT_TRUE(page.isLoading());
  EXPECT_FALSE(page.isEnabled());
  page.hideLoading();
  EXPECT_FALSE(page.isLoading());
  EXPECT_TRUE(page.isEnabled());
  EXPECT_EQ(overlay->loadingMovie().state(), QMovie::NotRunning);
  page.hideLoading();  // a third hide leaves the count at 0
  EXPECT_EQ(page.loadingCount(), 0);
  EXPECT_FALSE(page.isLoading());
  EXPECT_EQ(page.loadingOverlay(), overlay);  // made once

  // With true the host stays usable behind the overlay.
  page.showLoading(true);
  EXPECT_TRUE(page.isEnabled());
  EXPECT_TRUE(page.isLoading());
  page.hideLoading();
}

TEST_F(WidgetBasesTest, ForceHideStartsTheCountAnew) {
  QZBaseWidget page;
  page.resize(100, 100);
  page.show();
  page.forceHideLoading();  // no overlay: the host is enabled all the same
  EXPECT_TRUE(page.isEnabled());
  for (int i = 0; i < 3; ++i) page.showLoading(false);
  page.forceHideLoading();
  EXPECT_FALSE(page.isLoading());
  EXPECT_TRUE(page.isEnabled());
  EXPECT_EQ(page.loadingCount(), 0);
  page.showLoading(false);
  EXPECT_EQ(page.loadingCount(), 1);
  page.hideLoading();  // one hide ends it
  EXPECT_FALSE(page.isLoading());
  EXPECT_TRUE(page.isEnabled());
}

TEST_F(WidgetBasesTest, OverlayFollowsTheHostAndKeepsItsFirstAnimation) {
  QZBaseWidget page;
  page.resize(200, 120);
  page.show();
  page.prepareLoading(":/CustoviaSystem/Resources/success_max.png");
  QZProgressDialog* overlay = page.loadingOverlay();
  ASSERT_NE(overlay, nullptr);
  EXPECT_FALSE(page.isLoading());
  EXPECT_EQ(overlay->loadingMovie().fileName(), ":/CustoviaSystem/Resources/success_max.png");
  page.prepareLoading(":/CustoviaSystem/Resources/loading_1.gif");
  EXPECT_EQ(page.loadingOverlay(), overlay);
  EXPECT_EQ(overlay->loadingMovie().fileName(), ":/CustoviaSystem/Resources/success_max.png");

  page.showLoading(true);
  page.resize(260, 180);
  EXPECT_EQ(overlay->geometry(), QRect(0, 0, 260, 180));
  EXPECT_EQ(overlay->movieLabel()->geometry(), QRect(100, 60, 60, 60));
}

TEST_F(WidgetBasesTest, OverlayIsAChildWithTheDefaultAnimation) {
  QWidget host;
  host.resize(120, 120);
  QZProgressDialog overlay(&host, QString(), -1);
  EXPECT_FALSE(overlay.isWindow());
  EXPECT_EQ(overlay.windowFlags(), Qt::WindowFlags(Qt::FramelessWindowHint));
  EXPECT_EQ(overlay.loadingMovie().fileName(), QZProgressDialog::kDefaultMovie);
  EXPECT_EQ(overlay.loadingMovie().scaledSize(), QSize(60, 60));
  EXPECT_EQ(overlay.movieLabel()->size(), QSize(60, 60));
  EXPECT_TRUE(overlay.loadingMovie().isValid());
  EXPECT_GT(overlay.loadingMovie().frameCount(), 1);
  host.show();
  overlay.startLoading();
  // The translucent grey lies over the host.
  QImage shot = overlay.grab().toImage();
  QColor corner = shot.pixelColor(2, 2);
  EXPECT_EQ(corner.alpha(), 60);
  overlay.stopLoading();
  EXPECT_TRUE(overlay.isHidden());
}

TEST_F(WidgetBasesTest, MixinToastsOverTheHost) {
  QZToastDialog* toast = QZToastDialog::instance();
  auto drain = [] { kit::ClearToasts(); };
  QZBaseWidget page;
  page.setWindowFlags(Qt::FramelessWindowHint);
  page.setGeometry(50, 60, 300, 200);
  page.show();
  struct Case {
    std::function<void()> ask;
    int interval;
  } cases[] = {
      {[&] { page.showSuccessToast("s", -1); }, 1500},
      {[&] { page.showErrorToast("e", -1); }, 1500},
      {[&] { page.showWarningToast("w", -1); }, 1500},
      {[&] { page.showImageToast("i", -1, "", "", "", "", 0.8f); }, 1500},
      {[&] { page.showToast("t"); }, 1500},
      {[&] { page.showToast("t", 700); }, 700},
      {[&] { page.showSuccessToast("s", 900); }, 900},
  };
  for (const Case& c : cases) {
    c.ask();
    EXPECT_TRUE(toast->isVisible());
    EXPECT_EQ(toast->toastTimer().interval(), c.interval);
    EXPECT_EQ(toast->y(), 60 + 160);  // over the host, at 0.8 of its height
    drain();
  }
}

TEST_F(WidgetBasesTest, FramelessAndShadow) {
  QZBaseDialog dialog;
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(new QLabel("content"));
  dialog.setFrameless();
  EXPECT_EQ(dialog.windowFlags(), Qt::WindowFlags(0x801));
  dialog.enableShadow();
  EXPECT_TRUE(dialog.testAttribute(Qt::WA_TranslucentBackground));
  auto* effect = qobject_cast<QZShadowEffect*>(dialog.graphicsEffect());
  ASSERT_NE(effect, nullptr);
  EXPECT_EQ(effect->distance(), 2.0);
  EXPECT_EQ(effect->blurRadius(), 5.0);
  EXPECT_EQ(effect->color(), QColor(0, 0, 0, 40));
  EXPECT_EQ(layout->contentsMargins(), QMargins(5, 5, 5, 5));
  // The casts the meta-object answers.
  EXPECT_NE(dialog.qt_metacast("QZAbstractBaseImpl"), nullptr);
  EXPECT_NE(dialog.qt_metacast("QZAbstractTimeImpl"), nullptr);
}

// Draws the effect of a widget into a picture.
class ShadowProbe : public QZShadowEffect {
 public:
  using QZShadowEffect::draw;
};

TEST_F(WidgetBasesTest, ShadowFallsBelowAndRightOfTheWindow) {
  // As in a frameless window: a transparent host whose margin of 5 leaves
  // room around its opaque content for the shadow.
  QWidget outer;
  outer.resize(100, 100);
  outer.setAutoFillBackground(true);
  QPalette white;
  white.setColor(QPalette::Window, Qt::white);
  outer.setPalette(white);
  auto* host = new QWidget(&outer);
  host->setGeometry(20, 20, 60, 60);
  auto* content = new QWidget(host);
  content->setGeometry(5, 5, 50, 50);
  QPalette blue;
  blue.setColor(QPalette::Window, Qt::blue);
  content->setPalette(blue);
  content->setAutoFillBackground(true);
  host->setGraphicsEffect(new QZShadowEffect);
  outer.show();
  QImage shot = outer.grab().toImage();
  EXPECT_EQ(shot.pixelColor(50, 50), QColor(Qt::blue));
  // Just past the content's right and bottom edges the white is darkened;
  // outside the host nothing is drawn (the effect does not enlarge it).
  EXPECT_LT(shot.pixelColor(76, 50).red(), 255);
  EXPECT_LT(shot.pixelColor(50, 76).red(), 255);
  EXPECT_GT(shot.pixelColor(76, 50).red(), 150);  // a soft shadow, alpha 40
  EXPECT_EQ(shot.pixelColor(81, 50), QColor(Qt::white));
  EXPECT_EQ(shot.pixelColor(95, 95), QColor(Qt::white));
  EXPECT_EQ(shot.pixelColor(5, 5), QColor(Qt::white));

  // Without a source there is nothing to draw.
  ShadowProbe lone;
  QImage canvas(20, 20, QImage::Format_ARGB32_Premultiplied);
  canvas.fill(Qt::white);
  QPainter painter(&canvas);
  lone.draw(&painter);
  painter.end();
  EXPECT_EQ(canvas.pixelColor(10, 10), QColor(Qt::white));
}

TEST_F(WidgetBasesTest, BadgeDrawing) {
  const QColor red(255, 71, 71);
  struct Case {
    int badge;
    int left;  // distance of the ellipse's left edge from the button's right
  } cases[] = {{7, 12}, {42, 18}};
  for (const Case& c : cases) {
    QZBadgeButton button;
    button.resize(80, 30);
    button.setStyleSheet("QPushButton { background: #000000; border: none; }");
    button.setBadge(c.badge);
    QImage shot = button.grab().toImage();
    int x0 = 80 - c.left;
    // Inside the ellipse (its middle row, away from the digits), and
    // outside it to the left and below.
    EXPECT_EQ(shot.pixelColor(x0 + 1, 8), red) << c.badge;
    EXPECT_NE(shot.pixelColor(x0 - 2, 8), red) << c.badge;
    EXPECT_NE(shot.pixelColor(x0 + c.left / 2, 16), red) << c.badge;
    EXPECT_EQ(shot.pixelColor(78, 8), red) << c.badge;  // reaches the right edge
    EXPECT_GT(shot.pixelColor(79, 8).red(), 200) << c.badge;
  }
  QZBadgeButton button;
  button.setBadge(10);
  button.addBadge(100);
  EXPECT_EQ(button.badge(), 50);
  button.setBadge(10);
  button.addBadge(-20);
  EXPECT_EQ(button.badge(), 0);
  button.addBadge(INT32_MAX);
  EXPECT_EQ(button.badge(), 50);
  button.setBadge(-4);
  EXPECT_EQ(button.badge(), 0);
  button.setBadge(51);
  EXPECT_EQ(button.badge(), 50);
  button.clearBadge();
  EXPECT_EQ(button.badge(), 0);
  // No badge: nothing red.
  button.resize(80, 30);
  button.setStyleSheet("QPushButton { background: #000000; border: none; }");
  QImage shot = button.grab().toImage();
  EXPECT_NE(shot.pixelColor(74, 8), red);
}

TEST_F(WidgetBasesTest, DialogsAreCentredInsideTheScreen) {
  QRect a = QGuiApplication::primaryScreen()->availableGeometry();
  // Frameless: the offscreen platform puts a frame of its own around
  // other windows.
  QWidget parent(nullptr, Qt::FramelessWindowHint);
  parent.setGeometry(100, 100, 400, 300);
  parent.show();
  QZBaseDialog dialog(&parent);
  dialog.resize(200, 100);
  centerOnParent(&dialog);
  EXPECT_EQ(dialog.pos(), QPoint(200, 200));
  // Near the screen's edge: pulled back inside.
  parent.move(a.right() - 100, a.bottom() - 50);
  centerOnParent(&dialog);
  EXPECT_EQ(dialog.pos(), QPoint(a.right() - 200, a.bottom() - 100));
  // Larger than the screen: its top-left corner.
  dialog.resize(a.width() + 50, a.height() + 50);
  centerOnParent(&dialog);
  EXPECT_EQ(dialog.pos(), a.topLeft());
  // A dialog centres itself when shown and when resized.
  parent.move(100, 100);
  dialog.resize(100, 100);
  dialog.show();
  EXPECT_EQ(dialog.pos(), QPoint(250, 200));
  QWidget orphan;
  orphan.move(7, 9);
  centerOnParent(&orphan);
  EXPECT_EQ(orphan.pos(), QPoint(7, 9));
}

TEST_F(WidgetBasesTest, BaseWidgetPaintsItsStyleSheet) {
  QZBaseWidget page;
  page.resize(40, 40);
  page.setStyleSheet("QZBaseWidget { background: #272727; }");
  QImage shot = page.grab().toImage();
  EXPECT_EQ(shot.pixelColor(20, 20), QColor("#272727"));
}

TEST_F(WidgetBasesTest, CopyTextFile) {
  kit::TempDir dir("shell-copy");
  QString src = QString::fromStdString(dir.Path() + "/in.json");
  QString dst = QString::fromStdString(dir.Path() + "/out.json");
  {
    QFile f(src);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{\"city\": \"Z\xC3\xBCrich \xE4\xB8\xAD\"}\n");
  }
  {
    QFile f(dst);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("an older and longer text that must go entirely");
  }
  EXPECT_EQ(CopyTextFile(src, dst, "UTF-8"), 0);
  QFile in(dst);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  EXPECT_EQ(in.readAll(), QByteArray("{\"city\": \"Z\xC3\xBCrich \xE4\xB8\xAD\"}\n"));
  in.close();
  // Onto itself the text stays.
  EXPECT_EQ(CopyTextFile(src, src, "UTF-8"), 0);
  QFile again(src);
  ASSERT_TRUE(again.open(QIODevice::ReadOnly));
  EXPECT_EQ(again.readAll(), QByteArray("{\"city\": \"Z\xC3\xBCrich \xE4\xB8\xAD\"}\n"));
  // Failures: a missing source leaves the target alone; an unwritable
  // target; an unknown codec.
  QString untouched = QString::fromStdString(dir.Path() + "/untouched");
  EXPECT_EQ(CopyTextFile(QString::fromStdString(dir.Path() + "/none"), untouched, "UTF-8"), -1);
  EXPECT_FALSE(QFile::exists(untouched));
  EXPECT_EQ(CopyTextFile(src, QString::fromStdString(dir.Path() + "/no/such/dir/x"), "UTF-8"), -1);
  EXPECT_EQ(CopyTextFile(src, dst, "no-such-codec"), -1);
}

TEST_F(WidgetBasesTest, ColumnWidthsAreShared) {
  QStandardItemModel model(1, 5);
  QTreeView view;
  view.setModel(&model);
  struct Case {
    int count, total;
    QMap<int, int> widths;
    QList<int> expected;
  } cases[] = {
      {4, 400, {{0, 100}}, {100, 100, 100, 100}},
      {4, 400, {{1, 40}, {3, 60}}, {150, 40, 150, 60}},
      {3, 300, {{0, 50}, {1, 50}, {2, 50}}, {50, 50, 50}},
      {3, 301, {{7, 999}, {-1, 5}}, {100, 100, 100}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(distributeColumnWidths(&view, c.count, c.total, c.widths), 0);
    for (int i = 0; i < c.count; ++i) EXPECT_EQ(view.columnWidth(i), c.expected[i]) << i;
  }
  EXPECT_EQ(unionSymbol(), QString(QChar(0x222A)));
  EXPECT_EQ(unionSymbol().size(), 1);
}

}  // namespace
