// The progress the removal worker publishes and the progress dialog shows:
// a percentage and a status text. The worker writes, the dialog's timer
// reads; the text is replaced and copied whole under a lock held only for
// that.
#pragma once
#include <atomic>
#include <mutex>
#include <string>

// Told of every new percentage, on the worker's thread, with the status
// text of that moment (tests and the transcript of the scripted dialogs).
class UninstallProgressObserver {
 public:
  virtual ~UninstallProgressObserver() = default;
  virtual void OnProgress(int percent, const std::string& status) = 0;
};

class UninstallProgress {
 public:
  void SetPercent(int percent);
  int Percent() const { return percent_.load(); }
  void SetStatus(const std::string& status);
  std::string Status() const;
  // Set before the worker starts; not changed while it runs.
  void SetObserver(UninstallProgressObserver* observer) { observer_ = observer; }

 private:
  std::atomic<int> percent_{0};
  mutable std::mutex lock_;
  std::string status_;
  UninstallProgressObserver* observer_ = nullptr;
};

// Told once when the worker has done every step, on the worker's thread.
// It returns only after the dialog has shown the completion state (the
// message is sent, not posted). failures counts the steps that left
// something behind that should have gone.
class UninstallDoneSink {
 public:
  virtual ~UninstallDoneSink() = default;
  virtual void OnUninstallDone(int failures) = 0;
};
