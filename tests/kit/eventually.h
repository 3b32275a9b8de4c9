// Bounded waits, in real time, for what another thread or process makes true.
#pragma once
#include <chrono>
#include <thread>

namespace kit {

// Polls condition until it holds or ms have passed; its last value.
template <typename F>
bool Eventually(F condition, int ms = 3000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return condition();
}

}  // namespace kit
