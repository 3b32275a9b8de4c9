// The header view's check box and sort arrows, the flow layout's rows and
// height for a width, the switch's clicks, drags and knob, the slider's jump
// to the pressed position and the radio button drawn as a push button. A
// picture of each state is saved with the other widget pictures.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

#include "shell/widgets/qz_flow_layout.h"
#include "shell/widgets/qz_header_view.h"
#include "shell/widgets/qz_slider.h"
#include "shell/widgets/qz_switch_control.h"
#include "tests/shell/shell_qt_app.h"
#include "tests/shell/widgets/widget_pictures.h"

namespace {

class HeaderFlowControlsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { kit::ShellQtApp(); }
};

// A table of three columns whose header checks in column 0 and sorts by
// time in column 2.
struct HeaderTable {
  QTableView view;
  QStandardItemModel model{2, 3};
  QZHeaderView* header = new QZHeaderView(0, Qt::Horizontal, &view, 2);

  HeaderTable() {
    model.setHorizontalHeaderLabels({"", "Name", "Time"});
    view.setModel(&model);
    view.setHorizontalHeader(header);
    for (int i = 0; i < 3; ++i) header->resizeSection(i, 90);
    view.resize(300, 120);
    view.show();
  }
  QPoint centreOf(int section) const {
    return QPoint(header->sectionViewportPosition(section) + 45, header->height() / 2);
  }
  void click(int section) { QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, centreOf(section)); }
};

TEST_F(HeaderFlowControlsTest, TheHeaderFlipsItsCheckAndAlternatesItsSortOrder) {
  HeaderTable table;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&table.view));
  QSignalSpy state(table.header, &QZHeaderView::signalStateChanged);
  QSignalSpy sort(table.header, &QZHeaderView::signalTimeSort);
  EXPECT_TRUE(kit::SaveWidgetPicture(&table.view, "header-view-unchecked"));

  table.click(0);
  table.click(0);
  ASSERT_EQ(state.count(), 2);
  EXPECT_TRUE(state[0][0].toBool());
  EXPECT_FALSE(state[1][0].toBool());

  table.click(2);
  EXPECT_EQ(table.header->upButton()->styleSheet(), QZHeaderView::kUpHighlightedStyle);
  EXPECT_EQ(table.header->downButton()->styleSheet(), QZHeaderView::kDownPlainStyle);
  EXPECT_TRUE(kit::SaveWidgetPicture(&table.view, "header-view-ascending"));
  table.click(2);
  EXPECT_EQ(table.header->upButton()->styleSheet(), QZHeaderView::kUpPlainStyle);
  EXPECT_EQ(table.header->downButton()->styleSheet(), QZHeaderView::kDownHighlightedStyle);
  table.click(2);
  ASSERT_EQ(sort.count(), 3);
  EXPECT_EQ(sort[0][0].toInt(), 0);
  EXPECT_EQ(sort[1][0].toInt(), 1);
  EXPECT_EQ(sort[2][0].toInt(), 0);
  // The middle column does neither.
  table.click(1);
  EXPECT_EQ(state.count(), 2);
  EXPECT_EQ(sort.count(), 3);
  // The arrows are drawn into the section, never shown as widgets.
  EXPECT_FALSE(table.header->upButton()->isVisible());
  EXPECT_FALSE(table.header->downButton()->isVisible());
  EXPECT_EQ(table.header->upButton()->size(), QSize(8, 5));

  table.header->setCheckEx(true);
  EXPECT_TRUE(table.header->isChecked());
  EXPECT_TRUE(kit::SaveWidgetPicture(&table.view, "header-view-checked"));
  EXPECT_EQ(state.count(), 2);
}

TEST_F(HeaderFlowControlsTest, TheCheckBoxIsDrawnByTheStateAndTheSameStateRepaintsNothing) {
  HeaderTable table;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&table.view));
  QCoreApplication::processEvents();
  const QRect section(0, 0, 90, table.header->height());
  const QImage off = table.header->grab(section).toImage();
  table.header->setCheckEx(true);
  const QImage on = table.header->grab(section).toImage();
  EXPECT_NE(off, on);

  // Setting the current state again asks for no paint of the header.
  struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) ++paints;
      return false;
    }
  } counter;
  QCoreApplication::processEvents();
  table.header->viewport()->installEventFilter(&counter);
  table.header->setCheckEx(true);
  QCoreApplication::processEvents();
  EXPECT_EQ(counter.paints, 0);
  table.header->setCheckEx(false);
  EXPECT_TRUE(QTest::qWaitFor([&] { return counter.paints > 0; }, 5000));
}

// A layout item of a fixed size that keeps where it was placed.
struct FixedItem : QLayoutItem {
  QSize hint;
  QRect placed;
  explicit FixedItem(QSize s) : hint(s) {}
  QSize sizeHint() const override { return hint; }
  QSize minimumSize() const override { return hint; }
  QSize maximumSize() const override { return hint; }
  Qt::Orientations expandingDirections() const override { return {}; }
  bool isEmpty() const override { return false; }
  void setGeometry(const QRect& r) override { placed = r; }
  QRect geometry() const override { return placed; }
};

TEST_F(HeaderFlowControlsTest, TheFlowLayoutWrapsByWidthAndItsHeightFollows) {
  struct Case {
    int width;
    std::vector<int> itemWidths;
    int rows;                  // rows used
    std::vector<QPoint> places;  // where each item goes
  } cases[] = {
      // Two 40-wide items and their gap fit 100; the third wraps.
      {100, {40, 40, 40}, 2, {{5, 5}, {55, 5}, {5, 35}}},
      {200, {40, 40, 40}, 1, {{5, 5}, {55, 5}, {105, 5}}},
      {50, {40, 40, 40}, 3, {{5, 5}, {5, 35}, {5, 65}}},
      // An item wider than the layout still takes the first place of its row.
      {60, {120, 20}, 2, {{5, 5}, {5, 35}}},
      {60, {20, 120}, 2, {{5, 5}, {5, 35}}},
  };
  for (const Case& c : cases) {
    QWidget owner;
    QZFlowLayout* flow = new QZFlowLayout(&owner, 5, 10, 10);
    std::vector<FixedItem*> items;
    for (int w : c.itemWidths) {
      items.push_back(new FixedItem(QSize(w, 20)));
      flow->addItem(items.back());
    }
    // Rows of 20 with a gap of 10, and the margins of 5 above and below.
    const int height = 5 + c.rows * 20 + (c.rows - 1) * 10 + 5;
    EXPECT_TRUE(flow->hasHeightForWidth());
    EXPECT_EQ(flow->heightForWidth(c.width + 10), height) << c.width;
    flow->setGeometry(QRect(0, 0, c.width + 10, height));
    for (size_t i = 0; i < items.size(); ++i) {
      EXPECT_EQ(items[i]->placed.topLeft(), c.places[i]) << c.width << " item " << i;
      EXPECT_EQ(items[i]->placed.size(), items[i]->hint) << c.width << " item " << i;
    }
  }
}

TEST_F(HeaderFlowControlsTest, TheFlowLayoutOwnsItsItemsAndRefusesIndicesOutOfRange) {
  QZFlowLayout flow(0, 4, 6);
  EXPECT_EQ(flow.horizontalGap(), 4);
  EXPECT_EQ(flow.verticalGap(), 6);
  EXPECT_EQ(flow.expandingDirections(), Qt::Orientations());
  FixedItem* first = new FixedItem(QSize(30, 10));
  flow.addItem(first);
  flow.addItem(new FixedItem(QSize(10, 25)));
  EXPECT_EQ(flow.count(), 2);
  for (int index : {-1, 2}) {
    EXPECT_EQ(flow.itemAt(index), nullptr) << index;
    EXPECT_EQ(flow.takeAt(index), nullptr) << index;
  }
  // The largest minimum of each direction, with no margins.
  EXPECT_EQ(flow.minimumSize(), QSize(30, 25));
  EXPECT_EQ(flow.sizeHint(), flow.minimumSize());
  QLayoutItem* taken = flow.takeAt(0);
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(taken, first);
  delete taken;
  EXPECT_EQ(flow.count(), 1);
  // Without a parent a negative gap has nowhere to come from.
  QZFlowLayout orphan(0, -1, -1);
  EXPECT_EQ(orphan.horizontalGap(), -1);
  QWidget parent;
  QZFlowLayout* owned = new QZFlowLayout(&parent, 0, -1, -1);
  EXPECT_EQ(owned->horizontalGap(), parent.style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, &parent));
}

TEST_F(HeaderFlowControlsTest, TheSwitchFlipsOnAReleaseAndItsKnobFollowsADragWithinTheTrack) {
  QZSwitchControl sw;
  sw.resize(50, 20);
  sw.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&sw));
  EXPECT_TRUE(sw.hasMouseTracking());
  QSignalSpy changed(&sw, &QZSwitchControl::signalCheckedChanged);
  EXPECT_EQ(sw.knobRect(), QRect(3, 2, 16, 16));
  EXPECT_TRUE(kit::SaveWidgetPicture(&sw, "switch-off"));

  // setChecked moves the knob to the right end without a signal.
  sw.setChecked(true);
  EXPECT_EQ(sw.knobRect(), QRect(31, 2, 16, 16));
  EXPECT_EQ(changed.count(), 0);
  EXPECT_TRUE(kit::SaveWidgetPicture(&sw, "switch-on"));
  sw.setChecked(false);

  // A click flips it once.
  QTest::mouseClick(&sw, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  ASSERT_EQ(changed.count(), 1);
  EXPECT_TRUE(changed[0][0].toBool());
  // Another button does nothing.
  QTest::mouseClick(&sw, Qt::RightButton, Qt::NoModifier, QPoint(10, 10));
  EXPECT_EQ(changed.count(), 1);
  EXPECT_TRUE(sw.isChecked());

  // A drag past either end keeps the knob at that end; the release flips
  // the state once, wherever it happens.
  QTest::mousePress(&sw, Qt::LeftButton, Qt::NoModifier, QPoint(40, 10));
  QMouseEvent moveLeft(QEvent::MouseMove, QPoint(-200, 10), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&sw, &moveLeft);
  EXPECT_EQ(sw.knobRect().x(), 3);
  QMouseEvent moveMiddle(QEvent::MouseMove, QPoint(30, 10), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&sw, &moveMiddle);
  EXPECT_EQ(sw.knobRect().x(), 31 - 10);
  EXPECT_TRUE(kit::SaveWidgetPicture(&sw, "switch-dragging"));
  QMouseEvent moveRight(QEvent::MouseMove, QPoint(400, 10), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&sw, &moveRight);
  EXPECT_EQ(sw.knobRect().x(), 31);
  QTest::mouseRelease(&sw, Qt::LeftButton, Qt::NoModifier, QPoint(400, 10));
  ASSERT_EQ(changed.count(), 2);
  EXPECT_FALSE(changed[1][0].toBool());
  EXPECT_EQ(sw.knobRect(), QRect(3, 2, 16, 16));
  // A move without a press is no drag.
  QMouseEvent hover(QEvent::MouseMove, QPoint(45, 10), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&sw, &hover);
  EXPECT_EQ(sw.knobRect().x(), 3);

  // The knob is painted where it is said to be: white at its centre, the
  // grey track beside it.
  const QImage off = sw.grab().toImage();
  EXPECT_EQ(off.pixelColor(11, 10), QColor(255, 255, 255));
  EXPECT_EQ(off.pixelColor(36, 10), QColor(130, 130, 130));
  sw.setChecked(true);
  const QImage on = sw.grab().toImage();
  EXPECT_EQ(on.pixelColor(39, 10), QColor(255, 255, 255));
  EXPECT_EQ(on.pixelColor(12, 10), QColor(74, 203, 214));
}

TEST_F(HeaderFlowControlsTest, TheSliderJumpsToThePressAndTellsItsParent) {
  struct Parent : QWidget {
    int told = 0;
    bool event(QEvent* e) override {
      if (e->type() == QZSlider::kPressEventType) ++told;
      return QWidget::event(e);
    }
  } parent;
  QZSlider* slider = new QZSlider(&parent);
  slider->setOrientation(Qt::Horizontal);
  slider->setRange(0, 100);
  slider->setGeometry(0, 0, 200, 20);
  parent.resize(200, 20);
  parent.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
  QSignalSpy pressed(slider, &QZSlider::signalQZSliderPress);
  struct Case {
    int x, value;
  } cases[] = {{51, 26}, {0, 0}, {199, 100}, {100, 50}, {1, 1}};
  for (const Case& c : cases) {
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, QPoint(c.x, 10));
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, QPoint(c.x, 10));
    EXPECT_EQ(slider->value(), c.value) << c.x;
    ASSERT_FALSE(pressed.isEmpty());
    EXPECT_EQ(pressed.takeLast()[0].toInt(), c.value) << c.x;
  }
  EXPECT_EQ(parent.told, 5);
  EXPECT_TRUE(kit::SaveWidgetPicture(&parent, "slider"));
  // A slider of no width, or with no parent, is pressed without harm.
  QZSlider lone;
  lone.setRange(10, 20);
  lone.resize(0, 20);
  EXPECT_EQ(lone.valueAt(5), 10);
  QMouseEvent press(QEvent::MouseButtonPress, QPoint(0, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&lone, &press);
  EXPECT_EQ(lone.value(), 10);
}

TEST_F(HeaderFlowControlsTest, TheRadioButtonIsDrawnAsAPushButton) {
  QWidget top;
  QVBoxLayout column(&top);
  QZRadioButton* radio = new QZRadioButton(&top);
  radio->setText("Camera");
  QPushButton* push = new QPushButton("Camera", &top);
  QRadioButton* plain = new QRadioButton("Camera", &top);
  for (QWidget* w : {static_cast<QWidget*>(radio), static_cast<QWidget*>(push), static_cast<QWidget*>(plain)}) {
    w->setFixedSize(120, 30);
    column.addWidget(w);
  }
  top.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&top));
  EXPECT_TRUE(kit::SaveWidgetPicture(&top, "radio-button-unchecked"));
  // Unchecked it is drawn as the push button is, and unlike a radio button.
  EXPECT_EQ(radio->grab().toImage(), push->grab().toImage());
  EXPECT_NE(radio->grab().toImage(), plain->grab().toImage());
  QTest::mouseClick(radio, Qt::LeftButton);
  EXPECT_TRUE(radio->isChecked());
  push->setCheckable(true);
  push->setChecked(true);
  EXPECT_EQ(radio->grab().toImage(), push->grab().toImage());
  EXPECT_TRUE(kit::SaveWidgetPicture(&top, "radio-button-checked"));
}

}  // namespace
