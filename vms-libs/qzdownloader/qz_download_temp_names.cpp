#include "vms-libs/qzdownloader/qz_download_temp_names.h"

#include <stdio.h>

#include <mutex>
#include <set>
#include <string>

#include "vms-libs/runtime/dir_scan.h"

namespace {

// Kept for the life of the process: tasks held by objects that are torn
// down at exit may still give their names back.
struct ClaimedNames {
  std::mutex mutex;
  std::set<std::string> names;
};

ClaimedNames* Claimed() {
  static ClaimedNames* claimed = new ClaimedNames();
  return claimed;
}

// Enough tries for every download a burst could start in one second.
constexpr int kMaxTries = 10000;

}  // namespace

int32_t DownloadTempNameClaim(const char* target, int64_t startSeconds, char* out, size_t outSize) {
  if (target == nullptr || out == nullptr || outSize == 0) return -1;
  ClaimedNames* claimed = Claimed();
  std::lock_guard<std::mutex> hold(claimed->mutex);
  for (int i = 0; i < kMaxTries; i++) {
    int n = snprintf(out, outSize, "%s_%ld.tmp", target, static_cast<long>(startSeconds + i));
    if (n < 0 || static_cast<size_t>(n) >= outSize) break;
    if (claimed->names.count(out) != 0 || FileExists(out)) continue;
    claimed->names.insert(out);
    return 0;
  }
  out[0] = '\0';
  return -1;
}

void DownloadTempNameRelease(const char* path) {
  if (path == nullptr || path[0] == '\0') return;
  ClaimedNames* claimed = Claimed();
  std::lock_guard<std::mutex> hold(claimed->mutex);
  claimed->names.erase(path);
}
