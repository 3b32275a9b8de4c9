// QZAbstractBaseImpl: the services every window, dialog and page of the
// shell shares, as a mixin that knows its host widget: a counted loading
// overlay over the host, toasts over the host, a frameless translucent
// window with a soft drop shadow.
//
// Loading is counted: every showLoading needs its hideLoading before the
// overlay goes; forceHideLoading hides at once and starts the count anew.
// GUI thread only.
#pragma once
#include <QString>

class QWidget;
class QZProgressDialog;

class QZAbstractBaseImpl {
 public:
  // The toast time of the operations that take none (and of -1).
  static constexpr int kToastMs = 1500;

  explicit QZAbstractBaseImpl(QWidget* host);
  virtual ~QZAbstractBaseImpl();

  // Covers the host with the overlay (made on first use) and plays its
  // animation; the host stays enabled only when enableHost is true. Each
  // call counts.
  virtual void showLoading(bool enableHost);
  // Counts one call down (never below 0); at 0 the overlay goes and the
  // host is enabled.
  virtual void hideLoading();
  // Hides the overlay at once, enables the host and sets the count to 0.
  virtual void forceHideLoading();
  // The overlay exists and is visible.
  virtual bool isLoading();
  // Makes the overlay with this animation (empty: the default), hidden,
  // when there is none yet; otherwise nothing.
  virtual void prepareLoading(const QString& movieFile);

  virtual void showGlobalToast(const QString& text);
  virtual void showCustomToast(const QString& text, int durationMs, int iconKind,
                               const QString& panelStyle, const QString& textStyle,
                               const QString& iconStyle, const QString& imagePath, float ratio);
  virtual void showToast(const QString& text, int durationMs);
  virtual void showToast(const QString& text);
  // Durations of -1 stand for 1500 ms in these four.
  virtual void showSuccessToast(const QString& text, int durationMs = -1);
  virtual void showErrorToast(const QString& text, int durationMs = -1);
  virtual void showWarningToast(const QString& text, int durationMs = -1);
  virtual void showImageToast(const QString& text, int durationMs, const QString& panelStyle,
                              const QString& textStyle, const QString& iconStyle,
                              const QString& imagePath, float ratio);

  // Translucent host with a QZShadowEffect; the host's layout (which must
  // exist) gets the blur radius as its margin.
  void enableShadow();
  // A window without the system frame.
  void setFrameless();
  // Fits the overlay, when there is one, to the host.
  void fitLoadingToHost();

  QZProgressDialog* loadingOverlay() const { return overlay; }
  int loadingCount() const { return count; }

 protected:
  QWidget* baseHost() const { return host; }

 private:
  void makeOverlay(const QString& movieFile);

  QZProgressDialog* overlay = nullptr;  // a Qt child of the host
  QWidget* host;
  int count = 0;
};
