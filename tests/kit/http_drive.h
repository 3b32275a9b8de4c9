// Steps a QZ_HTTPCLIENT through an exchange. Header only: for test programs
// that link the runtime library.
#pragma once
#include <chrono>
#include <string>
#include <thread>

#include "vms-libs/runtime/http_client.h"

namespace kit {

// Steps the client until the exchange ends (or 20000 steps, napping 1 ms
// while it waits) and gives its last result. With a buffer the body pieces
// are collected into *sink.
inline int DriveHttp(QZ_HTTPCLIENT& c, char* buf = nullptr, int size = 0,
                     std::string* sink = nullptr) {
  for (int i = 0; i < 20000; ++i) {
    int out = 0;
    int r = c.Process(buf, size, buf != nullptr ? &out : nullptr);
    if (sink != nullptr && out > 0) sink->append(buf, static_cast<size_t>(out));
    if (r != -3 && r <= 0) return r;
    if (r == -3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return -3;
}

// The response body the client holds.
inline std::string HttpBody(QZ_HTTPCLIENT& c) {
  return std::string(c.GetResponseData(0), static_cast<size_t>(c.GetResponseLength(0)));
}

}  // namespace kit
