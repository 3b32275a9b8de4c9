// The main window's own frame: the border bands and what a press there
// starts, double-click maximising, placement on the screen, showing and
// hiding, the event filter, the shade and snapshot overlays and the load
// rings of the title bar.
//
// The window has no system frame. Where the original platform let the
// system hit-test the border and size the non-client area through native
// messages, X has no such messages: a press in a band hands the move or
// resize to the window manager (startSystemMove/startSystemResize), the
// cursor follows the band on mouse moves, and maximising is the window
// manager's own.
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>
#include <QWindow>

#include "platform/plat_x11_window.h"
#include "shell/window/custovia_system.h"
#include "shell/window/custovia_system_frame_math.h"
#include "shell/window/draw_pie.h"
#include "shell/startup/ipc_string_constant.h"
#include "shell/dialogs/login_service_change_widget.h"
#include "shell/widgets/qz_badge_button.h"
#include "shell/startup/shell_globals_qt.h"
#include "vms-libs/util/qzwlog.h"

// Handles what a window frame would otherwise do. Mouse handlers turn a screen position into a
// region through HitTestFrame, and the region picks the cursor, a move or a resize. Maximising
// goes through the window manager or is done by the window itself, and selfMaximised tells the
// restore which one to undo. FirstPlacement and slotDpiChanged store the minimum size that
// mouseReleaseEvent puts in force again. The overlays lie outside the layouts and take their size
// when shown.
void CustoviaSystem::SetupFrameless() {
  // Replaces the window flags as a whole. Qt hides a visible window when its flags change, so this
  // belongs before the first show.
  setWindowFlags(Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
  // Band-following cursor shapes need the moves without a pressed button.
  setMouseTracking(true);
  // Tracking is set per widget: without it a child gets no moves while no button is down, and has
  // none to pass up to mouseMoveEvent.
  centralArea->setMouseTracking(true);
  topWidget->setMouseTracking(true);
}

void CustoviaSystem::CreateShade() {
  shadeWidget = new QWidget(this);
  shadeWidget->setObjectName(QStringLiteral("shadeWidget"));
  shadeWidget->setAttribute(Qt::WA_StyledBackground, true);
  shadeWidget->setStyleSheet(QStringLiteral("QWidget{background-color:rgba(33,33,33,0.40);}"));
  shadeWidget->hide();
}

// Fills the slots LoadWidget left empty. The parts are hidden explicitly, so showing the window
// does not bring them up; they need a show of their own.
void CustoviaSystem::CreatePies() {
  auto makeLabel = [](QWidget* parent, int width, const QString& text, const char* style) {
    QLabel* l = new QLabel(text, parent);
    l->setFixedSize(width, 15);
    l->setStyleSheet(QLatin1String(style));
    l->hide();
    return l;
  };
  cpuPie = new DrawPie(horizontalWidget_2, kDrawPieCpu);
  cpuPie->setFixedSize(20, 20);
  cpuPie->hide();
  horizontalLayoutCPUCircle->addWidget(cpuPie);
  cpuValueLabel = makeLabel(horizontalWidget_2, 50, QStringLiteral("0%"), "QLabel{color:#4ACBD6;}");
  cpuNameLabel = makeLabel(horizontalWidget_2, 55, IPCStringConstant::tr("CPU_LABEL_TEXT"), "QLabel{color:#A3A4A7;}");
  verticalLayoutCPUName->addWidget(cpuValueLabel);
  verticalLayoutCPUName->addWidget(cpuNameLabel);
  memoryPie = new DrawPie(horizontalWidget_3, kDrawPieMemory);
  memoryPie->setFixedSize(20, 20);
  memoryPie->hide();
  horizontalLayoutMemoryCircle->addWidget(memoryPie);
  memoryValueLabel = makeLabel(horizontalWidget_3, 55, QStringLiteral("0%"), "QLabel{color:#4FDBE6;}");
  memoryNameLabel =
      makeLabel(horizontalWidget_3, 55, IPCStringConstant::tr("MEMORY_LABEL_TEXT"), "QLabel{color:#A3A4A7;}");
  verticalLayoutMemoryName->addWidget(memoryValueLabel);
  verticalLayoutMemoryName->addWidget(memoryNameLabel);
  connect(cpuPie, &DrawPie::updateCPUValue, this, &CustoviaSystem::slotUpdateCPUValue);
  connect(memoryPie, &DrawPie::updateMemoryValue, this, &CustoviaSystem::slotUpdateMemoryValue);
}

void CustoviaSystem::CreateSnapshotLabel() {
  snapshot = new QLabel(this);
  snapshot->setObjectName(QStringLiteral("snapshotLabel"));
  snapshot->hide();
}

// For a top-level window geometry() is in screen coordinates, like globalPos, so no mapping is
// needed.
int CustoviaSystem::HitTestFrame(const QPoint& globalPos) const { return HitTestFrameRect(geometry(), globalPos); }

void CustoviaSystem::UpdateFrameCursor(const QPoint& globalPos) {
  const Qt::CursorShape shape = FrameCursorShape(HitTestFrame(globalPos));
  if (shape == Qt::ArrowCursor) unsetCursor();
  else setCursor(shape);
}

// Gets the presses no child has taken. Unless the window is maximised, a left press within the
// border moves it and one in a band resizes it from the matching edges; the window manager then
// runs the drag.
void CustoviaSystem::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    const int region = HitTestFrame(event->globalPos());
    QWindow* window = windowHandle();
    if (window != nullptr && !isMaximized()) {
      if (region == kFrameInside) window->startSystemMove();
      else window->startSystemResize(FrameRegionEdges(region));
    }
    event->ignore();
    return;
  }
  // Mouse events arrive accepted, so returning here swallows the right button.
  if (event->button() == Qt::RightButton) return;
  QMainWindow::mousePressEvent(event);
}

void CustoviaSystem::mouseMoveEvent(QMouseEvent* event) {
  if (event->buttons() == Qt::NoButton) UpdateFrameCursor(event->globalPos());
  QMainWindow::mouseMoveEvent(event);
}

// Runs for any button. After slotDpiChanged the stored minimum equals the fixed size, so the
// window can then grow but not go below it.
void CustoviaSystem::mouseReleaseEvent(QMouseEvent* event) {
  // Ends the fixed size a display-scale change set.
  setMinimumSize(minimumWidthValue, minimumHeightValue);
  setMaximumSize(16777215, 16777215);
  QMainWindow::mouseReleaseEvent(event);
}

void CustoviaSystem::mouseDoubleClickEvent(QMouseEvent* event) {
  if (topWidget->geometry().contains(event->pos()) && btnMin->isVisible()) {
    if (isMaximized() || selfMaximised) slotRestoreButtonClick();
    else slotMaxButtonClick();
  }
  event->ignore();
}

void CustoviaSystem::slotMaxButtonClick() {
  // A maximise is a request to the window manager. On an X server without
  // one nobody acts on it: the window stayed as it was while the button
  // showed "restore". There the window takes the screen's free area itself.
  QScreen* screen = windowHandle() != nullptr ? windowHandle()->screen() : nullptr;
  // The platform name is tested before the X11 query, which is therefore skipped on other
  // platforms.
  if (screen != nullptr && QGuiApplication::platformName() == QLatin1String("xcb") &&
      PlatX11WindowManagerRuns(nullptr) == 0) {
    // Read before setGeometry changes it, and kept on a repeated call, which would otherwise store
    // the screen area as the size to restore.
    if (!selfMaximised) normalRect = geometry();
    selfMaximised = true;
    setGeometry(screen->availableGeometry());
  } else {
    showMaximized();
  }
  // setGeometry causes no window state change, so on that path changeEvent would not swap the
  // buttons.
  btnMax->hide();
  btnRestore->show();
}

void CustoviaSystem::slotRestoreButtonClick() {
  if (selfMaximised) {
    selfMaximised = false;
    setGeometry(normalRect);
  } else {
    showNormal();
  }
  btnMax->show();
  btnRestore->hide();
}

void CustoviaSystem::changeEvent(QEvent* event) {
  if (event->type() == QEvent::WindowStateChange) {
    // Only while the title-bar buttons are shown (not on the loading page).
    if (btnMin->isVisible() || btnRestore->isVisible() || btnMax->isVisible()) {
      // An exact comparison: a window minimised from the maximised state has both flags and counts
      // as not maximised until its state changes again.
      const bool maximised = windowState() == Qt::WindowMaximized;
      btnRestore->setVisible(maximised);
      btnMax->setVisible(!maximised);
    }
    return;
  }
  if (event->type() == QEvent::LanguageChange) {
    retranslateUi();
    RetranslateShellTexts();
  }
  QMainWindow::changeEvent(event);
}

// Called from the first showEvent. The flag is set before the checks, so a missing screen is not
// retried at the next show.
void CustoviaSystem::FirstPlacement() {
  firstPlacementDone = true;
  QScreen* screen = windowHandle() != nullptr ? windowHandle()->screen() : QGuiApplication::primaryScreen();
  const int index = QGuiApplication::screens().indexOf(screen);
  if (screen == nullptr || index < 0) return;
  scale = DisplayScaleOf(screen->logicalDotsPerInch(), screen->devicePixelRatio());
  const QRect placed = FirstPlacementRect(screen->availableGeometry(), index);
  minimumWidthValue = placed.width();
  minimumHeightValue = placed.height();
  // The minimum goes first: with the 1418 by 844 from setupUi in force, a resize to 1280 by 720
  // would be raised back to it.
  setMinimumSize(placed.size());
  resize(placed.size());
  move(placed.topLeft());
}

void CustoviaSystem::slotDpiChanged(qreal dpi) {
  tray->setIcon(QIcon(QStringLiteral(":/CustoviaSystem/Resources/IPCApp.ico")));
  QScreen* screen = windowHandle() != nullptr ? windowHandle()->screen() : nullptr;
  // 96 dpi counts as scale 1, so 144 gives 1.5.
  const double next = dpi / 96.0;
  if (next == scale || screen == nullptr) {
    scale = next;
    return;
  }
  // Fixed until the next mouse release, as on the original platform.
  const QSize fixed = DpiFixedSize(screen->availableGeometry());
  setFixedSize(fixed);
  minimumWidthValue = fixed.width();
  minimumHeightValue = fixed.height();
  scale = next;
}

// Runs at each show: the placement happens once, while the language reload and the port warning
// repeat.
void CustoviaSystem::showEvent(QShowEvent* event) {
  raise();
  activateWindow();
  setAttribute(Qt::WA_Mapped);
  ShellGlobalsRecord()->setHiddenToTray(false);
  QMainWindow::showEvent(event);
  if (!firstPlacementDone) FirstPlacement();
  ReloadLanguage();
  if (portState == kPort7568Busy)
    ShowLoggedToast(QStringLiteral("Port 7568 has been used! Please close the port and restart later."), 3000);
}

void CustoviaSystem::hideEvent(QHideEvent* event) { QMainWindow::hideEvent(event); }

// showNormal also clears a maximised state, so a window minimised from it comes back at normal
// size. Activation comes last because a hidden window cannot take the focus.
void CustoviaSystem::RaiseMainWindow() {
  if (isMinimized()) showNormal();
  raise();
  show();
  activateWindow();
}

// Returns false in all cases, so the watched objects still get their events.
bool CustoviaSystem::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (watched == this && (type == QEvent::Move || type == QEvent::Resize) && downloadSuccess.isVisible()) {
    // The dialog is placed in screen coordinates and centred by hand: with g.x() 100, g.width()
    // 1418 and a dialog 400 wide, x is 100 + 1018 / 2 = 609.
    const QRect g = geometry();
    downloadSuccess.move(g.x() + (g.width() - downloadSuccess.width()) / 2,
                         g.y() + (g.height() - downloadSuccess.height()) / 2);
  } else if (type == QEvent::Hide && watched == serviceChangeWidget) {
    btnSet->setChecked(false);
  } else if (type == QEvent::Hide && watched == helpChangeWidget) {
    btnHelp->setChecked(false);
  }
  return false;
}

void CustoviaSystem::slotShowShade() {
  shadeWidget->setGeometry(0, 0, width(), height());
  shadeWidget->raise();
  shadeWidget->show();
}

void CustoviaSystem::slotHideShade() { shadeWidget->hide(); }

void CustoviaSystem::ShowSnapshotShade() {
  QScreen* screen = windowHandle() != nullptr ? windowHandle()->screen() : QGuiApplication::primaryScreen();
  // The embedded page belongs to another process and grab() cannot render it, so the picture comes
  // from the screen; grab() is the fallback.
  QPixmap picture = screen != nullptr ? screen->grabWindow(winId()) : grab();
  if (picture.isNull()) picture = grab();
  // While the snapshot is up, the screen already shows its dark layer, and a second coat would
  // darken it further. The painter ends with this block, before the pixmap is used.
  if (!snapshot->isVisible()) {
    QPainter painter(&picture);
    painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    painter.fillRect(picture.rect(), QColor(0, 0, 0, 127));
  }
  snapshot->setPixmap(picture.scaled(size()));
  snapshot->setGeometry(0, 0, width(), height());
  snapshot->raise();
  snapshot->show();
}

void CustoviaSystem::slotUpdateCPUValue(int myValue) { cpuValueLabel->setText(QString::number(myValue) + "%"); }

void CustoviaSystem::slotUpdateMemoryValue(int myValue) { memoryValueLabel->setText(QString::number(myValue) + "%"); }

void CustoviaSystem::ShowTitleButtons(bool withMaximise) {
  btnHelp->show();
  btnFileOpen->show();
  btnSet->show();
  btnMin->show();
  // False leaves btnMax as it is; it does not hide it.
  if (withMaximise) btnMax->show();
  verticalWidget11_3->show();
}

// Picks the screen under the mouse pointer, which may differ from the window's own. The dialog
// needs its final size before the call, since the position is worked out from it.
void CustoviaSystem::PlaceDialog(QWidget* dialog) {
  QScreen* cursorScreen = nullptr;
  for (QScreen* s : QGuiApplication::screens()) {
    if (s->geometry().contains(QCursor::pos())) {
      cursorScreen = s;
      break;
    }
  }
  if (cursorScreen == nullptr) cursorScreen = QGuiApplication::primaryScreen();
  // With no screen at all, a square of 1 << 20 = 1048576 px serves as the bounds.
  const QRect available = cursorScreen != nullptr ? cursorScreen->availableGeometry() : QRect(0, 0, 1 << 20, 1 << 20);
  dialog->move(DialogPlacement(QRect(mapToGlobal(QPoint(0, 0)), size()), dialog->size(), available));
}
