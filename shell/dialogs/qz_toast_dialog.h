// QZToastDialog: the application's one toast window, a small borderless
// window that floats over a widget and disappears by itself. A toast asked
// for while another shows waits in a queue; waiting toasts then follow one
// another, each cut to at most 500 ms while others still wait.
//
// Created on first use and kept for the life of the process. GUI thread
// only, apart from the guarded creation.
#pragma once
#include <QDialog>
#include <QList>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <QTimer>

class QLabel;
class QWidget;

// What a toast shows beside its text.
enum ToastIconType {
  ToastIconSuccess = 0,  // the stored success icon
  ToastIconError = 1,    // the stored error icon
  ToastIconWarning = 2,  // the stored warning icon
  ToastIconImage = 3,    // the image file of the request, with its styles
  ToastIconNone = 4,     // no icon
};

// One waiting toast.
struct ToastEntry {
  QString text;
  QRect anchorRect;  // the anchor in global coordinates when asked for
  int duration = 0;  // ms
  int iconKind = ToastIconNone;
  QString panelStyle;  // the three styles and the image: kind 3 only
  QString textStyle;
  QString iconStyle;
  QString imagePath;
  float ratio = 0.8f;  // vertical position within the anchor
};

class QZToastDialog : public QDialog {
  Q_OBJECT

 public:
  // How long a toast shows when its duration is negative.
  static constexpr int kDefaultDurationMs = 1500;
  // The longest a toast shows while others wait.
  static constexpr int kQueuedDurationMs = 500;

  static QZToastDialog* instance();
  // The widget used when a request names none; its screen bounds every
  // toast.
  static void setAnchorWidget(QWidget* anchor);
  static QWidget* anchorWidget();
  // The anchor's rectangle in global coordinates; null for no widget.
  static QRect widgetGlobalRect(QWidget* widget);

  // Non-empty panel and text styles replace the stored ones; the icon
  // label gets its fixed 16-pixel style; the three icons are loaded.
  void setToastStyle(const QString& panelStyle, const QString& textStyle,
                     const QString& successIcon, const QString& errorIcon,
                     const QString& warningIcon);

  void showToast(QWidget* anchor, const QString& text, int durationMs);
  void showGlobalToast(const QString& text, int durationMs);
  void showSuccessToast(QWidget* anchor, const QString& text, int durationMs);
  void showErrorToast(QWidget* anchor, const QString& text, int durationMs);
  void showWarningToast(QWidget* anchor, const QString& text, int durationMs);
  void showCustomToast(QWidget* anchor, const QString& text, int durationMs, int iconKind,
                       const QString& panelStyle, const QString& textStyle,
                       const QString& iconStyle, const QString& imagePath, float ratio);
  // Kind 3; the duration comes last here.
  void showImageToast(QWidget* anchor, const QString& text, const QString& panelStyle,
                      const QString& textStyle, const QString& iconStyle,
                      const QString& imagePath, float ratio, int durationMs);

  void setPositionRatio(float ratio) { positionRatio = ratio; }
  // Text and anchor as for a toast, without showing or starting the timer.
  void setToastText(const QString& text, const QRect& anchor);

  // What is on screen and what waits (read by the pages that test them).
  QLabel* textLabel() const { return labelText; }
  QLabel* iconLabel() const { return labelIcon; }
  QWidget* panelWidget() const { return panel; }
  const QTimer& toastTimer() const { return timer; }
  int waitingCount() const { return queue.size(); }

 public slots:
  // The timer's tick: the next waiting toast, or hide when none waits.
  void slotTimeOut();

 protected:
  bool event(QEvent* e) override;

 private:
  explicit QZToastDialog(QWidget* parent = nullptr);
  ~QZToastDialog() override;

  void displayToast(QWidget* anchor, const QString& text, int durationMs, int iconKind,
                    const QString& panelStyle, const QString& textStyle,
                    const QString& iconStyle, const QString& imagePath, float ratio);
  void setIcon(int iconKind, const QString& imagePath);
  void applyStyles(int iconKind, const QString& panelStyle, const QString& textStyle,
                   const QString& iconStyle);
  void fitToText(const QString& text);
  void place();

  QWidget* panel = nullptr;
  QLabel* labelText = nullptr;
  QLabel* labelIcon = nullptr;
  QPixmap icons[4];
  QTimer timer;
  QList<ToastEntry*> queue;
  QRect anchorRect;
  float positionRatio = 0.8f;
  QString storedPanelStyle;
  QString storedTextStyle;
  QString storedIconStyle;
};
