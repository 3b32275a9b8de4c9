// The requests the local server received, in order, for the tests to read
// through the control channel: what came on the wire (method, target,
// headers, body and how it was framed) and what the server did with it.
// The newest 1000 are kept.
#pragma once
#include <stdint.h>

#include <deque>
#include <string>

#include <QJsonObject>

#include "standins/server/http_wire.h"

namespace localserver {

struct RecordedCall {
  int64_t seq = 0;
  std::string transport;  // "https" or "http"
  HttpRequest request;
  int status = 0;         // HTTP status answered, 0 when nothing was sent
  std::string outcome;    // "answered", "error-mode", "silent", "refused"
  int errorCode = 0;      // the "errorCode" answered
};

class CallLog {
 public:
  static constexpr size_t kKept = 1000;

  // Adds the call and gives its number.
  int64_t Add(RecordedCall call);
  void Clear() { calls_.clear(); }
  // {"calls": [{"seq", "transport", "method", "target", "path", "headers":
  // [[name, value] ...], "body", "bodyLength", "lengthGiven", "chunked",
  // "status", "outcome", "errorCode"} ...]}
  QJsonObject ToJson() const;

 private:
  std::deque<RecordedCall> calls_;
  int64_t next_ = 1;
};

}  // namespace localserver
