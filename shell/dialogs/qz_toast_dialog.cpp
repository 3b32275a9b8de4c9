/*
 * Shows short messages one after another in a single shared window. Requests go through
 * displayToast: while the timer is idle the toast is shown at once, otherwise it is queued as a
 * ToastEntry. An active timer therefore means "a toast is on screen", and slotTimeOut either
 * brings up the next entry or hides the window and stops the timer. Content is applied in a fixed
 * order, icon, styles, anchor, then text, because fitting the text can resize the window, and the
 * Resize and Show events are what make place() position it.
 */
#include "shell/dialogs/qz_toast_dialog.h"

#include <atomic>

#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QScreen>

namespace {

// Atomic so that instance() can skip the mutex once the window exists.
std::atomic<QZToastDialog*> gInstance{nullptr};
QMutex gInstanceMutex;
// Guarded: the anchor may be destroyed before the toast window asks for it.
QPointer<QWidget> gAnchor;

// Holds non-ASCII characters in the font name, so it has to be decoded with fromUtf8, unlike the
// plain ASCII icon style.
const char* const kDefaultTextStyle =
    "QLabel{padding-left: 16px;padding-right: 16px;padding-top: 8px;padding-bottom: 8px;"
    "color: #ffffff;background-color: #F46055;font: 11pt \"\u5fae\u8f6f\u96c5\u9ed1\";}";
const char* const kIconStyle =
    "QLabel{max-height: 16px;max-width: 16px;min-height: 16px;min-width: 16px;}";

}  // namespace

// Double-checked creation: the acquire load pairs with the release store, so a caller that sees
// the pointer also sees the fully constructed object.
QZToastDialog* QZToastDialog::instance() {
  QZToastDialog* existing = gInstance.load(std::memory_order_acquire);
  if (existing) return existing;
  QMutexLocker lock(&gInstanceMutex);
  // Checked again under the lock, because another caller may have created the window between the
  // first load and the lock. The mutex already gives the ordering, so a relaxed load is enough.
  existing = gInstance.load(std::memory_order_relaxed);
  if (!existing) {
    existing = new QZToastDialog(nullptr);
    gInstance.store(existing, std::memory_order_release);
  }
  return existing;
}

void QZToastDialog::setAnchorWidget(QWidget* anchor) { gAnchor = anchor; }

QWidget* QZToastDialog::anchorWidget() { return gAnchor.data(); }

QRect QZToastDialog::widgetGlobalRect(QWidget* widget) {
  if (!widget) return QRect();
  return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

QZToastDialog::QZToastDialog(QWidget* parent)
    : QDialog(parent),
      timer(this),
      storedTextStyle(QString::fromUtf8(kDefaultTextStyle)) {
  panel = new QWidget(this);
  labelText = new QLabel(panel);
  labelText->setStyleSheet(storedTextStyle);
  labelIcon = new QLabel(panel);
  auto* layout = new QHBoxLayout(panel);
  layout->addWidget(labelIcon);
  layout->addWidget(labelText);
  labelIcon->hide();
  panel->setLayout(layout);
  setAttribute(Qt::WA_TranslucentBackground);
  setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  // The timer is left repeating, not single-shot. slotTimeOut depends on that to extend a repeated
  // text, and has to stop the timer itself when the queue runs dry.
  connect(&timer, &QTimer::timeout, this, &QZToastDialog::slotTimeOut);
}

// The queue owns its entries through raw pointers; those still waiting are freed here, the others
// in slotTimeOut.
QZToastDialog::~QZToastDialog() {
  qDeleteAll(queue);
  queue.clear();
}

void QZToastDialog::setToastStyle(const QString& panelStyle, const QString& textStyle,
                                  const QString& successIcon, const QString& errorIcon,
                                  const QString& warningIcon) {
  if (!panelStyle.isEmpty()) {
    panel->setStyleSheet(panelStyle);
    storedPanelStyle = panelStyle;
  }
  if (!textStyle.isEmpty()) {
    labelText->setStyleSheet(textStyle);
    storedTextStyle = textStyle;
  }
  storedIconStyle = QString::fromLatin1(kIconStyle);
  labelIcon->setStyleSheet(storedIconStyle);
  // Unlike the styles, the icons are replaced on every call: an empty path stores a null pixmap
  // over the earlier icon. The enum values 0 to 2 serve as array indexes.
  icons[ToastIconSuccess] = QPixmap(successIcon);
  icons[ToastIconError] = QPixmap(errorIcon);
  icons[ToastIconWarning] = QPixmap(warningIcon);
}

// The empty styles are harmless, because applyStyles uses the stored ones for any kind but the
// image kind.
void QZToastDialog::showToast(QWidget* anchor, const QString& text, int durationMs) {
  displayToast(anchor, text, durationMs, ToastIconNone, QString(), QString(), QString(),
               QString(), 0.8f);
}

void QZToastDialog::showGlobalToast(const QString& text, int durationMs) {
  showToast(gAnchor.data(), text, durationMs);
}

void QZToastDialog::showSuccessToast(QWidget* anchor, const QString& text, int durationMs) {
  displayToast(anchor, text, durationMs, ToastIconSuccess, QString(), QString(), QString(),
               QString(), 0.8f);
}

void QZToastDialog::showErrorToast(QWidget* anchor, const QString& text, int durationMs) {
  displayToast(anchor, text, durationMs, ToastIconError, QString(), QString(), QString(),
               QString(), 0.8f);
}

void QZToastDialog::showWarningToast(QWidget* anchor, const QString& text, int durationMs) {
  displayToast(anchor, text, durationMs, ToastIconWarning, QString(), QString(), QString(),
               QString(), 0.8f);
}

void QZToastDialog::showCustomToast(QWidget* anchor, const QString& text, int durationMs,
                                    int iconKind, const QString& panelStyle,
                                    const QString& textStyle, const QString& iconStyle,
                                    const QString& imagePath, float ratio) {
  displayToast(anchor, text, durationMs, iconKind, panelStyle, textStyle, iconStyle, imagePath,
               ratio);
}

void QZToastDialog::showImageToast(QWidget* anchor, const QString& text,
                                   const QString& panelStyle, const QString& textStyle,
                                   const QString& iconStyle, const QString& imagePath,
                                   float ratio, int durationMs) {
  displayToast(anchor, text, durationMs, ToastIconImage, panelStyle, textStyle, iconStyle,
               imagePath, ratio);
}

void QZToastDialog::displayToast(QWidget* anchor, const QString& text, int durationMs,
                                 int iconKind, const QString& panelStyle,
                                 const QString& textStyle, const QString& iconStyle,
                                 const QString& imagePath, float ratio) {
  // A negative duration would leave the timer unstarted and the toast on
  // screen for ever; it shows for the default time instead.
  if (durationMs < 0) durationMs = kDefaultDurationMs;
  // Taken at request time and kept as a plain rectangle, so a waiting toast does follow neither
  // the widget's moves nor its lifetime.
  QRect rect = widgetGlobalRect(anchor ? anchor : gAnchor.data());
  if (!timer.isActive()) {
    // Overwrites any value given through setPositionRatio, which thus lasts only until the next
    // toast. It is set, like anchorRect, before show(), whose Show event calls place().
    positionRatio = ratio;
    setIcon(iconKind, imagePath);
    applyStyles(iconKind, panelStyle, textStyle, iconStyle);
    anchorRect = rect;
    fitToText(text);
    show();
    timer.start(durationMs);
    return;
  }
  // Only the last waiting toast is compared: the same text asked for
  // twice in a row waits once.
  if (!queue.isEmpty() && queue.last()->text == text) return;
  // Owned by the queue from the append on. The toast now on screen keeps its full interval; only
  // toasts taken from the queue are shortened.
  auto* entry = new ToastEntry;
  entry->text = text;
  entry->anchorRect = rect;
  entry->duration = durationMs;
  entry->iconKind = iconKind;
  entry->panelStyle = panelStyle;
  entry->textStyle = textStyle;
  entry->iconStyle = iconStyle;
  entry->imagePath = imagePath;
  entry->ratio = ratio;
  queue.append(entry);
}

void QZToastDialog::setIcon(int iconKind, const QString& imagePath) {
  // Kinds outside 0..4 show no icon, as kind 4 does.
  bool shown = iconKind >= ToastIconSuccess && iconKind <= ToastIconImage;
  labelIcon->setVisible(shown);
  if (iconKind == ToastIconImage) {
    labelIcon->setPixmap(QPixmap(imagePath));
  } else if (shown) {
    labelIcon->setPixmap(icons[iconKind]);
  }
}

// Styles are applied afresh for each toast, so those of an image toast do not carry over to the
// next one. Styles passed with any other kind are ignored.
void QZToastDialog::applyStyles(int iconKind, const QString& panelStyle,
                                const QString& textStyle, const QString& iconStyle) {
  bool own = iconKind == ToastIconImage;
  panel->setStyleSheet(own ? panelStyle : storedPanelStyle);
  labelText->setStyleSheet(own ? textStyle : storedTextStyle);
  labelIcon->setStyleSheet(own ? iconStyle : storedIconStyle);
  labelIcon->adjustSize();
}

// Sizes are fitted from the inside out, labels, panel, then window, because each outer size
// depends on the inner ones.
void QZToastDialog::fitToText(const QString& text) {
  labelText->setText(text);
  labelIcon->adjustSize();
  labelText->adjustSize();
  panel->adjustSize();
  adjustSize();
}

void QZToastDialog::setToastText(const QString& text, const QRect& anchor) {
  anchorRect = anchor;
  fitToText(text);
}

void QZToastDialog::slotTimeOut() {
  if (queue.isEmpty()) {
    // Stopping the timer is what lets the next displayToast show its toast directly instead of
    // queueing it.
    hide();
    timer.stop();
    return;
  }
  ToastEntry* entry = queue.takeFirst();
  // Only the text is compared; a different icon, style, anchor or duration in the entry is dropped
  // with it. The repeating timer supplies the extra interval, at its current length.
  if (labelText->text() == entry->text) {
    // The same text again: it stays on screen for one more interval.
    delete entry;
    return;
  }
  positionRatio = entry->ratio;
  setIcon(entry->iconKind, entry->imagePath);
  applyStyles(entry->iconKind, entry->panelStyle, entry->textStyle, entry->iconStyle);
  anchorRect = entry->anchorRect;
  fitToText(entry->text);
  // The entry has already been taken out, so the queue holds only those behind it. With a duration
  // of 1500 it shows for 500 ms if another waits and for 1500 if it is the last; a duration of 300
  // stays 300 either way.
  timer.start(queue.isEmpty() ? entry->duration : qMin(entry->duration, kQueuedDurationMs));
  delete entry;
}

void QZToastDialog::place() {
  setAttribute(Qt::WA_Mapped);
  QWidget* anchor = gAnchor.data();
  QScreen* screen = anchor ? anchor->screen() : QGuiApplication::primaryScreen();
  QRect g = screen ? screen->availableGeometry() : QRect();
  // Centres the toast on the anchor: left 200, width 800 and a toast 300 wide give 200 + 250 =
  // 450.
  int x = anchorRect.left() + (anchorRect.width() - width()) / 2;
  // The ratio sets the toast's top edge, not its centre: top 100, height 600 and ratio 0.8 give
  // 580.
  int y = static_cast<int>(static_cast<float>(anchorRect.height()) * positionRatio +
                           static_cast<float>(anchorRect.top()));
  // Keeps the toast within the screen's available area. The left and top limits are applied last,
  // so a toast larger than the screen keeps its top-left corner visible. Without a screen both
  // coordinates come out as 0.
  x = qMax(g.left(), qMin(x, g.right() - width()));
  y = qMax(g.top(), qMin(y, g.bottom() - height()));
  move(x, y);
}

// Placing on Resize keeps the toast centred when a new text changes its width.
bool QZToastDialog::event(QEvent* e) {
  if (e->type() == QEvent::Resize || e->type() == QEvent::Show) place();
  return QDialog::event(e);
}
