#include "vms-libs/util/thread_class.h"

#include <string.h>

#include "vms-libs/util/util_result.h"

QZThreadClass::QZThreadClass() : running_(0) {
  memset(&thread_, 0, sizeof(thread_));
  thread_.closed = 1;
  memset(name_, 0, sizeof(name_));
}

QZThreadClass::~QZThreadClass() {}

int32_t QZThreadClass::SetName(const char* name) {
  memset(name_, 0, sizeof(name_));
  if (name != nullptr) strncpy(name_, name, 64);
  return 0;
}

int32_t QZThreadClass::Start() {
  // A thread that was started and not joined still owns the record.
  if (thread_.handle != nullptr && __atomic_load_n(&thread_.closed, __ATOMIC_ACQUIRE) == 0) return UTIL_ERR_FAILED;
  running_ = 1;
  if (UtilThreadStart(Entry, this, 0, &thread_) != 0) {
    running_ = 0;
    return UTIL_ERR_FAILED;
  }
  return 0;
}

int32_t QZThreadClass::Stop() {
  running_ = 0;
  return 0;
}

int32_t QZThreadClass::IsRunning() const { return running_.load(); }

int32_t QZThreadClass::Join() { return UtilThreadJoin(&thread_); }

int64_t QZThreadClass::Entry(void* argument) {
  QZThreadClass* self = (QZThreadClass*)argument;
  if (self->name_[0] != 0) UtilThreadSetName(self->name_);
  self->Run();
  return 0;
}
