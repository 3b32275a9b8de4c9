/*
 * Loads a picture, keeps either one image or a list of frames, and paints it from a canvas.
 * LoadFromMemory first unloads the old picture, then decodes, and PrepareCanvas makes the control
 * ready; only then can Play start the thread. The player composes frames into canvasImage_ under
 * canvasLock_ and queues a repaint, and paintEvent copies that image to a pixmap under the same
 * lock. eventLock_ guards the flags for stopping the player.
 */
#include "uninstall/ui/picture_ex.h"

#include <stdio.h>

#include <QBuffer>
#include <QImageReader>
#include <QMetaObject>
#include <QPainter>

#include "uninstall/picture_gif_walker.h"
#include "uninstall/ui/qz_draw.h"

namespace {

const int kStopWaitMs = 5000;

// Returns a null image when Qt cannot read the data, which callers test with isNull.
QImage Decode(const QByteArray& bytes) {
  QBuffer buf;
  buf.setData(bytes);
  buf.open(QIODevice::ReadOnly);
  QImageReader reader(&buf);
  return reader.read();
}

}  // namespace

CPictureEx::CPictureEx(int id, QWidget* parent) : QWidget(parent) {
  setObjectName(QString::number(id));
}

// The player uses this object's members and a joinable std::thread must not be destroyed, so it is
// joined first.
CPictureEx::~CPictureEx() { Unload(); }

bool CPictureEx::LoadGifResource() {
  QByteArray bytes;
  if (!LoadGifResourceBytes(&bytes, 105)) return false;
  return LoadFromMemory(bytes);
}

bool CPictureEx::LoadFromMemory(const QByteArray& data) {
  Unload();
  const uint8_t* d = (const uint8_t*)data.constData();
  const size_t size = (size_t)data.size();
  if (!GifIsGif(d, size)) {
    single_ = Decode(data);
    if (single_.isNull()) return false;
    width_ = single_.width();
    height_ = single_.height();
    return PrepareCanvas(width_, height_);
  }
  GifScreen screen;
  if (GifReadScreen(d, size, &screen) != 0) return false;
  isGif_ = true;
  background_ = screen.background;
  width_ = screen.width;
  height_ = screen.height;
  int count = GifCountFrames(d, size);
  // On this and the later failures ready_ is still false from Unload, so nothing is painted and
  // Play refuses.
  if (count == 0) return false;
  if (count == 1) {
    single_ = Decode(data);
    if (single_.isNull()) return false;
  } else {
    std::vector<GifFrame> parts;
    if (GifSplitFrames(d, size, &parts) != 0) return false;
    for (const auto& part : parts) {
      Frame f;
      f.picture = Decode(QByteArray((const char*)part.gif.data(), (int)part.gif.size()));
      if (f.picture.isNull()) continue;  // a frame that does not decode is dropped
      f.width = part.width;
      f.height = part.height;
      f.left = part.left;
      f.top = part.top;
      f.delay = part.delay;
      f.disposal = part.disposal;
      frames_.push_back(f);
    }
    if (frames_.empty()) return false;
  }
  return PrepareCanvas(width_, height_);
}

void CPictureEx::Unload() {
  // Must come before frames_ is cleared, because the player reads the frames without a lock.
  StopPlayer();
  single_ = QImage();
  frames_.clear();
  canvas_ = QPixmap();
  {
    std::lock_guard<std::mutex> hold(canvasLock_);
    canvasImage_ = QImage();
  }
  paintRect_ = QRect();
  width_ = height_ = 0;
  background_ = 0xFFFFFF;
  isGif_ = false;
  ready_ = false;
}

void CPictureEx::StopPlayer() {
  current_.store(-1);
  exit_.store(true);
  std::unique_lock<std::mutex> hold(eventLock_);
  signalled_ = true;
  event_.notify_all();
  if (player_.joinable()) {
    // The wait releases eventLock_ so that the player can set finished_. A timeout only prints a
    // message; the join below still waits for the thread.
    if (!event_.wait_for(hold, std::chrono::milliseconds(kStopWaitMs), [this] { return finished_; }))
      fprintf(stderr, "picture: player did not stop within %d ms; waiting for it\n", kStopWaitMs);
    // The player takes eventLock_ on its way out, so joining while holding it could deadlock after
    // a timeout.
    hold.unlock();
    player_.join();  // ours, and it ends at its next wait
    hold.lock();
  }
  signalled_ = false;
  finished_ = false;
  exit_.store(false);
}

bool CPictureEx::PrepareCanvas(int width, int height) {
  // A GIF may declare a zero width or height, which would give no usable canvas.
  if (width <= 0 || height <= 0) return false;
  resize(width, height);  // position kept
  QImage img(width, height, QImage::Format_ARGB32_Premultiplied);
  img.fill(palette().color(QPalette::Window));
  {
    std::lock_guard<std::mutex> hold(canvasLock_);
    canvasImage_ = img;
  }
  if (!single_.isNull()) {
    QPainter p(&canvasImage_);
    p.drawImage(QRect(0, 0, width, height), single_);
  }
  canvas_ = QPixmap::fromImage(canvasImage_);
  background_ = 0xFFFFFF;
  ready_ = true;
  return true;
}

bool CPictureEx::Play() {
  // The thread stays joinable until StopPlayer joins it, so a second Play is refused while one is
  // running.
  if (frames_.size() < 2 || player_.joinable() || !ready_) return false;
  exit_.store(false);
  {
    std::lock_guard<std::mutex> hold(eventLock_);
    signalled_ = false;
    finished_ = false;
  }
  player_ = std::thread([this] { PlayerLoop(); });
  return true;
}

void CPictureEx::DrawFrame(int index) {
  const Frame& f = frames_[(size_t)index];
  // Keeps paintEvent from copying a half-drawn frame. Drawing goes to a QImage because a QPixmap
  // belongs to the GUI thread.
  std::lock_guard<std::mutex> hold(canvasLock_);
  QPainter p(&canvasImage_);
  if (f.disposal == 2) p.fillRect(canvasImage_.rect(), QColor(0xFF, 0xFF, 0xFF));
  p.drawImage(QPoint(f.left, f.top), f.picture);
}

void CPictureEx::PlayerLoop() {
  size_t i = 0;
  for (;;) {
    if (exit_.load()) break;
    current_.store((int)i);
    DrawFrame((int)i);
    // Widgets may be updated only from the GUI thread, so the call is queued to it.
    QMetaObject::invokeMethod(this, "update", Qt::QueuedConnection);
    // Hundredths of a second become milliseconds: a delay of 5 waits 50 ms, while 0 or -1 waits
    // 100 ms.
    int delay = frames_[i].delay > 0 ? frames_[i].delay * 10 : 100;
    std::unique_lock<std::mutex> hold(eventLock_);
    // True means a stop was signalled, also if that happened before the wait began; a timeout
    // moves on to the next frame.
    if (event_.wait_for(hold, std::chrono::milliseconds(delay), [this] { return signalled_; })) break;
    i = (i + 1) % frames_.size();
  }
  // The loop's own lock went out of scope at the break, so taking the mutex again does not block
  // on itself.
  std::lock_guard<std::mutex> hold(eventLock_);
  finished_ = true;
  event_.notify_all();
}

void CPictureEx::paintEvent(QPaintEvent*) {
  if (!ready_) return;
  {
    std::lock_guard<std::mutex> hold(canvasLock_);
    canvas_ = QPixmap::fromImage(canvasImage_);
  }
  QPainter p(this);
  if (!paintRect_.isEmpty()) {
    // Source and target use the same corner, so the part appears where it lies in the whole
    // picture.
    p.drawPixmap(paintRect_.topLeft(), canvas_, QRect(paintRect_.topLeft(), paintRect_.size()));
  } else {
    p.drawPixmap(0, 0, canvas_, 0, 0, width_, height_);
  }
}
