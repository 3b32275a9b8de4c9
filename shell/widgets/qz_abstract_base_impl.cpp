#include "shell/widgets/qz_abstract_base_impl.h"

#include <QLayout>
#include <QWidget>

#include "shell/dialogs/qz_progress_dialog.h"
#include "shell/widgets/qz_shadow_effect.h"
#include "shell/dialogs/qz_toast_dialog.h"

namespace {

int ToastTime(int durationMs) { return durationMs == -1 ? QZAbstractBaseImpl::kToastMs : durationMs; }

}  // namespace

QZAbstractBaseImpl::QZAbstractBaseImpl(QWidget* hostWidget) : host(hostWidget) {}

// The overlay is the host's Qt child and goes with it.
QZAbstractBaseImpl::~QZAbstractBaseImpl() = default;

void QZAbstractBaseImpl::makeOverlay(const QString& movieFile) {
  if (overlay) return;
  overlay = new QZProgressDialog(host, movieFile, -1);
  // Hidden until a call shows it: a child not hidden by hand is shown with
  // its host, and the overlay would then lie over the host's buttons (in
  // front of everything made before it) and take their clicks.
  overlay->hide();
}

void QZAbstractBaseImpl::showLoading(bool enableHost) {
  makeOverlay(QString());
  overlay->move(0, 0);
  overlay->setFixedSize(host->size());
  host->setEnabled(enableHost);
  overlay->startLoading();
  overlay->raise();
  ++count;
}

void QZAbstractBaseImpl::hideLoading() {
  if (count > 0) --count;
  if (overlay && count == 0) {
    overlay->stopLoading();
    host->setEnabled(true);
  }
}

void QZAbstractBaseImpl::forceHideLoading() {
  if (overlay) overlay->stopLoading();
  host->setEnabled(true);
  // The overlay is gone, so no call waits for it any more: a later show
  // counts from 1 and one hide ends it.
  count = 0;
}

bool QZAbstractBaseImpl::isLoading() { return overlay && overlay->isVisible(); }

void QZAbstractBaseImpl::prepareLoading(const QString& movieFile) { makeOverlay(movieFile); }

void QZAbstractBaseImpl::showGlobalToast(const QString& text) {
  QZToastDialog::instance()->showGlobalToast(text, kToastMs);
}

void QZAbstractBaseImpl::showCustomToast(const QString& text, int durationMs, int iconKind,
                                         const QString& panelStyle, const QString& textStyle,
                                         const QString& iconStyle, const QString& imagePath,
                                         float ratio) {
  QZToastDialog::instance()->showCustomToast(host, text, durationMs, iconKind, panelStyle,
                                             textStyle, iconStyle, imagePath, ratio);
}

void QZAbstractBaseImpl::showToast(const QString& text, int durationMs) {
  QZToastDialog::instance()->showToast(host, text, durationMs);
}

void QZAbstractBaseImpl::showToast(const QString& text) {
  QZToastDialog::instance()->showToast(host, text, kToastMs);
}

void QZAbstractBaseImpl::showSuccessToast(const QString& text, int durationMs) {
  QZToastDialog::instance()->showSuccessToast(host, text, ToastTime(durationMs));
}

void QZAbstractBaseImpl::showErrorToast(const QString& text, int durationMs) {
  QZToastDialog::instance()->showErrorToast(host, text, ToastTime(durationMs));
}

void QZAbstractBaseImpl::showWarningToast(const QString& text, int durationMs) {
  QZToastDialog::instance()->showWarningToast(host, text, ToastTime(durationMs));
}

void QZAbstractBaseImpl::showImageToast(const QString& text, int durationMs,
                                        const QString& panelStyle, const QString& textStyle,
                                        const QString& iconStyle, const QString& imagePath,
                                        float ratio) {
  QZToastDialog::instance()->showImageToast(host, text, panelStyle, textStyle, iconStyle,
                                            imagePath, ratio, ToastTime(durationMs));
}

void QZAbstractBaseImpl::enableShadow() {
  host->setAttribute(Qt::WA_TranslucentBackground);
  auto* effect = new QZShadowEffect(nullptr);
  // Without a layout there is no margin to leave the room; the shadow is
  // then cut at the window's edge.
  if (host->layout()) {
    int margin = static_cast<int>(effect->blurRadius());
    host->layout()->setContentsMargins(margin, margin, margin, margin);
  }
  host->setGraphicsEffect(effect);
}

void QZAbstractBaseImpl::setFrameless() { host->setWindowFlags(Qt::Window | Qt::FramelessWindowHint); }

void QZAbstractBaseImpl::fitLoadingToHost() {
  if (!overlay) return;
  overlay->move(0, 0);
  overlay->setFixedSize(host->width(), host->height());
}
