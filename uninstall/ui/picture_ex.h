// CPictureEx: a picture control that loads a GIF (split into one
// single-frame GIF per frame by the block walker, each decoded by Qt's
// image reader) or any other picture Qt reads, and paints from an
// off-screen canvas. It keeps each frame with its placement, delay and
// disposal, and a player that shows them in turn on its own thread; the
// player is stopped through its exit flag and event and joined within
// 5000 ms, never killed.
#pragma once
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <QByteArray>
#include <QImage>
#include <QPixmap>
#include <QWidget>

class CPictureEx : public QWidget {
  Q_OBJECT

 public:
  struct Frame {
    QImage picture;
    int width = 0, height = 0, left = 0, top = 0;
    int delay = -1;  // hundredths of a second; -1 without a control block
    int disposal = 0;
  };

  CPictureEx(int id, QWidget* parent);
  ~CPictureEx() override;

  // GIF resource 105.
  bool LoadGifResource();
  bool LoadFromMemory(const QByteArray& data);
  void Unload();
  // Ends a player: clears the current frame, sets the exit flag, signals
  // the event and waits up to 5000 ms for the thread; then resets both.
  void StopPlayer();
  bool PrepareCanvas(int width, int height);
  // Shows the frames in turn on the player thread (several frames only).
  bool Play();

  const std::vector<Frame>& Frames() const { return frames_; }
  bool IsGif() const { return isGif_; }
  bool Ready() const { return ready_; }
  QSize PictureSize() const { return QSize(width_, height_); }
  uint32_t BackgroundRgb() const { return background_; }
  const QImage& SinglePicture() const { return single_; }
  bool PlayerRunning() const { return player_.joinable(); }
  int CurrentFrame() const { return current_.load(); }
  void SetPaintRect(const QRect& r) { paintRect_ = r; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void PlayerLoop();
  void DrawFrame(int index);

  QRect paintRect_;
  int width_ = 0, height_ = 0;
  uint32_t background_ = 0xFFFFFF;
  bool isGif_ = false;
  bool ready_ = false;
  QImage single_;
  std::vector<Frame> frames_;
  QPixmap canvas_;
  std::mutex canvasLock_;
  QImage canvasImage_;  // what the player composes; copied to canvas_ on paint

  std::thread player_;
  std::atomic<int> current_{-1};
  std::atomic<bool> exit_{false};
  std::mutex eventLock_;
  std::condition_variable event_;
  bool signalled_ = false;  // the exit event (manual reset)
  bool finished_ = false;
};
