// A watchdog over the modal dialogs of a Qt test program: a modal that
// stays open past the limit (nobody waits for it: a page opened one the
// test does not answer) is closed, and the running test fails naming it.
// Without it such a dialog's own event loop holds the whole program until
// CTest's time-out kills it, and no test says why. Installed once by the
// programs' application helpers (tests/shell/shell_qt_app.h); it looks
// from the event loop, which a modal's run keeps turning.
#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace kit {

class ModalWatchdog {
 public:
  // Longer than any wait of a test for a page it answers.
  static constexpr int kLimitMs = 60000;
  static constexpr int kTickMs = 200;

  // Once per program, with the application made.
  static void Install() {
    ModalWatchdog& w = Instance();
    if (w.timer_ != nullptr || qApp == nullptr) return;
    w.timer_ = new QTimer(qApp);
    QObject::connect(w.timer_, &QTimer::timeout, qApp, [] { Instance().Tick(); });
    w.timer_->start(kTickMs);
  }
  // The watchdog's own test shortens the limit; 0 puts it back.
  static void SetLimitMs(int ms) { Instance().limitMs_ = ms > 0 ? ms : kLimitMs; }

 private:
  static ModalWatchdog& Instance() {
    static ModalWatchdog w;
    return w;
  }

  void Tick() {
    QWidget* modal = QApplication::activeModalWidget();
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // A modal is timed from when it was first seen, within one test.
    if (modal != seen_.data() || test != test_) {
      seen_ = modal;
      test_ = test;
      open_.start();
      return;
    }
    if (modal == nullptr || open_.elapsed() < limitMs_) return;
    ADD_FAILURE() << "a modal dialog nobody answered (" << modal->metaObject()->className() << " \""
                  << modal->windowTitle().toStdString() << "\") was closed after " << open_.elapsed() << " ms";
    seen_ = nullptr;
    if (auto* dialog = qobject_cast<QDialog*>(modal)) {
      dialog->reject();
    } else {
      modal->close();
    }
  }

  QTimer* timer_ = nullptr;
  QPointer<QWidget> seen_;
  const ::testing::TestInfo* test_ = nullptr;
  QElapsedTimer open_;
  int limitMs_ = kLimitMs;
};

}  // namespace kit
