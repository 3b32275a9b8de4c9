// DrawPie: one of the title bar's two load rings (CPU or memory), 20 x 20
// pixels: it samples its value every 5000 ms (the first sample 10 ms after
// construction), repaints itself and emits the value for the label beside
// it. The ring shows the value as measured, 0 to 100.
// GUI thread only.
#pragma once
#include <stdint.h>

#include <QTimer>
#include <QWidget>

enum DrawPieType { kDrawPieCpu = 0, kDrawPieMemory = 1 };

class DrawPie : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kFirstSampleMs = 10;
  static constexpr int kSampleMs = 5000;
  typedef int32_t (*Sampler)(void);

  DrawPie(QWidget* parent, int type);

  int currentValue() const { return value; }
  int pieType() const { return type; }
  // Where the samples come from (the system's load by default).
  void setSampler(Sampler sampler) { sample = sampler; }
  const QTimer& samplingTimer() const { return timer; }

 signals:
  void updateCPUValue(int iMyValue);
  void updateMemoryValue(int iMyValue);

 public slots:
  void updataProperties();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QTimer timer;
  int32_t value = 0;
  int32_t type;
  Sampler sample;
};
