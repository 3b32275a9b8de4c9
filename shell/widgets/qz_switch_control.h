// QZSwitchControl: a painted on/off switch, a rounded track with a round
// knob. A completed click or drag (press and release of the left button)
// flips it and says so by signal; while dragging the knob follows the
// pointer within the track. setChecked changes it without a signal.
// GUI thread only.
#pragma once
#include <QColor>
#include <QPoint>
#include <QRect>
#include <QWidget>

class QZSwitchControl : public QWidget {
  Q_OBJECT

 public:
  explicit QZSwitchControl(QWidget* parent = nullptr);

  bool isChecked() const { return checked; }
  void setChecked(bool on);
  // Where the knob is drawn now (at rest or following a drag).
  QRect knobRect() const;

 signals:
  void signalCheckedChanged(bool checked);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  bool checked = false;
  bool pressed = false;
  bool dragging = false;
  QPoint pressPosition;
  QPoint movePosition;
  QColor trackOffTop{130, 130, 130, 255};
  QColor trackOffBottom{130, 130, 130, 255};
  QColor trackOnTop{74, 203, 214, 255};
  QColor trackOnBottom{74, 203, 214, 255};
  QColor knobTop{255, 255, 255, 255};
  QColor knobBottom{255, 255, 255, 255};
};
