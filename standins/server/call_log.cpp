// The local server's record of received requests.
#include "standins/server/call_log.h"

#include <QJsonArray>
#include <QString>

namespace localserver {

int64_t CallLog::Add(RecordedCall call) {
  // The log numbers the call itself, over whatever seq the caller set. Clear() leaves next_ alone,
  // so numbers are not reused after it.
  call.seq = next_++;
  calls_.push_back(std::move(call));
  while (calls_.size() > kKept) calls_.pop_front();
  // Still the call just added: trimming takes from the front and kKept is above zero.
  return calls_.back().seq;
}

QJsonObject CallLog::ToJson() const {
  QJsonArray list;
  for (const RecordedCall& c : calls_) {
    QJsonArray headers;
    for (const auto& h : c.request.headers) {
      // Pairs in an array, not an object, keep the arrival order and repeated names.
      headers.append(QJsonArray{QString::fromStdString(h.first), QString::fromStdString(h.second)});
    }
    QJsonObject o;
    o["seq"] = (double)c.seq;
    o["transport"] = QString::fromStdString(c.transport);
    o["method"] = QString::fromStdString(c.request.method);
    o["target"] = QString::fromStdString(c.request.target);
    o["path"] = QString::fromStdString(c.request.path);
    o["headers"] = headers;
    // Bytes that are not valid UTF-8 are replaced here, so bodyLength carries the true byte count.
    o["body"] = QString::fromUtf8(c.request.body.data(), (int)c.request.body.size());
    o["bodyLength"] = (double)c.request.body.size();
    o["lengthGiven"] = c.request.lengthGiven;
    o["chunked"] = c.request.chunked;
    o["status"] = c.status;
    o["outcome"] = QString::fromStdString(c.outcome);
    o["errorCode"] = c.errorCode;
    list.append(o);
  }
  return QJsonObject{{"calls", list}};
}

}  // namespace localserver
