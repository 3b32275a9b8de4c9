// The forward lanes: one ordered set of taken places per context.
#include "engine/tasks/ipc_forward_lane.h"

#include <map>
#include <mutex>
#include <set>

namespace {

struct Lanes {
  std::mutex lock;
  std::map<const void*, std::set<uint64_t>> taken;
  uint64_t next = IPCForwardLane::kNoPlace + 1;
};

// Made on first use and never destroyed: a task deleted during the process's
// exit (a context torn down by a static) still gives its place up safely.
Lanes& TheLanes() {
  static Lanes* lanes = new Lanes();
  return *lanes;
}

}  // namespace

uint64_t IPCForwardLane::Join(const void* key) {
  Lanes& l = TheLanes();
  std::lock_guard<std::mutex> hold(l.lock);
  uint64_t place = l.next++;
  l.taken[key].insert(place);
  return place;
}

bool IPCForwardLane::IsFront(const void* key, uint64_t place) {
  if (place == kNoPlace) return true;
  Lanes& l = TheLanes();
  std::lock_guard<std::mutex> hold(l.lock);
  auto lane = l.taken.find(key);
  // Places are handed out rising, so the lane's first is the earliest.
  return lane == l.taken.end() || lane->second.empty() || *lane->second.begin() >= place;
}

void IPCForwardLane::Leave(const void* key, uint64_t place) {
  if (place == kNoPlace) return;
  Lanes& l = TheLanes();
  std::lock_guard<std::mutex> hold(l.lock);
  auto lane = l.taken.find(key);
  if (lane == l.taken.end()) return;
  lane->second.erase(place);
  if (lane->second.empty()) l.taken.erase(lane);
}

size_t IPCForwardLane::Taken(const void* key) {
  Lanes& l = TheLanes();
  std::lock_guard<std::mutex> hold(l.lock);
  auto lane = l.taken.find(key);
  return lane != l.taken.end() ? lane->second.size() : 0;
}
