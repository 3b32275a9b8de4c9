/*
 * Publishes a percentage through an atomic and a text under a lock, which is free again before the
 * observer is called.
 */
#include "uninstall/uninstall_progress.h"

void UninstallProgress::SetPercent(int percent) {
  percent_.store(percent);
  if (observer_) observer_->OnProgress(percent, Status());
}

void UninstallProgress::SetStatus(const std::string& status) {
  std::lock_guard<std::mutex> hold(lock_);
  status_ = status;
}

std::string UninstallProgress::Status() const {
  std::lock_guard<std::mutex> hold(lock_);
  return status_;
}
