// Sessions and topics of the local server's status socket.
#include "standins/server/status_hub.h"

#include <algorithm>

#include <QJsonArray>
#include <QJsonDocument>

namespace localserver {

namespace {

// Named apart from the list because this topic alone is held back when nobody receives it; see
// Publish and Text.
const char kStartUpTopic[] = "interface-start-up";
// These are the short names used in Session::topics and by the callers of Publish. On the socket
// each one follows "/topic/vms/<vms id>/".
const char* const kTopicNames[] = {"device-forward", "interface-start-up", "url-forward", "folder-path-forward",
                                   "auth-response-interface-open"};

std::string Compact(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString(); }

}  // namespace

// The call log is borrowed, not owned, and must outlive the hub.
StatusHub::StatusHub(std::string vmsId, std::string token, CallLog* calls)
    : vmsId_(std::move(vmsId)), token_(std::move(token)), calls_(calls) {}

// The connections (children of the listener) outlive the hub only when the
// server is torn down; they must not call back into it then.
StatusHub::~StatusHub() = default;

bool StatusHub::IsStatusPath(const std::string& path) const {
  return path == "/api/app/vms/" + vmsId_ + "/ws/status";
}

bool StatusHub::IsTopicName(const std::string& name) {
  for (const char* n : kTopicNames) {
    if (name == n) return true;
  }
  return false;
}

// The pointer leads into sessions_ and is good only until a session is added or removed, so it
// must not be kept between calls.
StatusHub::Session* StatusHub::Find(HttpConnection* connection) {
  for (Session& s : sessions_) {
    if (s.connection == connection) return &s;
  }
  return nullptr;
}

// The target is kept because later frames carry no request line, and Text needs one for the
// records it writes.
void StatusHub::Opened(HttpConnection* connection, const HttpRequest& handshake) {
  Session s;
  s.connection = connection;
  s.target = handshake.target;
  sessions_.push_back(s);
}

// Does nothing for a connection that is not in the list, as when CloseAll has already cleared it.
void StatusHub::Closed(HttpConnection* connection) {
  sessions_.erase(std::remove_if(sessions_.begin(), sessions_.end(),
                                 [connection](const Session& s) { return s.connection == connection; }),
                  sessions_.end());
}

// Silent mode suppresses only the reply: Text has already updated the session and recorded the
// call by the time it gets here.
void StatusHub::Answer(Session* s, int errorCode) {
  if (mode_ == Mode::kSilent) return;
  QJsonObject reply{{"errorCode", errorCode}};
  if (errorCode != 0) reply["msg"] = errorCode == kWrongToken ? "Unauthorized" : "Refused";
  s->connection->SendText(Compact(reply));
}

// Handles one frame in a fixed order: parse it, decide the code and update the session, record the
// call, reply. A frame from a connection without a session is dropped without a record.
void StatusHub::Text(HttpConnection* connection, const std::string& text) {
  Session* s = Find(connection);
  if (s == nullptr) return;
  RecordedCall call;
  call.transport = "wss";
  call.request.method = "WS";
  call.request.target = s->target;
  // Without a '?' find returns npos, and substr then keeps the whole target.
  call.request.path = s->target.substr(0, s->target.find('?'));
  call.request.body = text;
  call.outcome = "answered";

  QJsonParseError error{};
  QJsonDocument doc = QJsonDocument::fromJson(QByteArray(text.data(), (int)text.size()), &error);
  QJsonObject m = doc.object();
  const QString method = m.value("method").toString();
  // The starting value is also the answer for a connected session that sends an unknown method or
  // topic; those paths set no code of their own.
  int code = kInvalid;
  bool startUpSubscriber = false;
  if (error.error != QJsonParseError::NoError || !doc.isObject()) {
    code = kInvalid;
  } else if (method == "connect") {
    const QString token = m.value("data").toObject().value("csrfToken").toString();
    if (mode_ == Mode::kRefuseConnect) {
      // An absent csrfToken reads as an empty string, so the extra test for an empty token_ keeps
      // such a connect from being accepted.
      code = kRefused;
    } else if (token.toStdString() == token_ && !token_.empty()) {
      code = 0;
      s->connected = true;
    } else {
      code = kWrongToken;
    }
  } else if (method == "subscribe" && s->connected) {
    const std::string prefix = "/topic/vms/" + vmsId_ + "/";
    const std::string topic = m.value("topic").toString().toStdString();
    // "/topic/vms/<vms id>/url-forward" yields "url-forward". A topic with another prefix yields
    // an empty name, which is not in the list, and the code stays kInvalid.
    const std::string name = topic.compare(0, prefix.size(), prefix) == 0 ? topic.substr(prefix.size()) : "";
    if (mode_ == Mode::kRefuseSubscribe) {
      code = kRefused;
    } else if (IsTopicName(name)) {
      code = 0;
      // Subscribing twice succeeds but stores the name once, so the list does not grow and
      // StateJson shows no duplicates.
      if (std::find(s->topics.begin(), s->topics.end(), name) == s->topics.end()) s->topics.push_back(name);
      if (name == kStartUpTopic) startUpSubscriber = true;
    }
  } else if (!s->connected) {
    // A subscribe before the connect also ends here, since its branch above requires s->connected.
    code = kWrongToken;  // nothing before the connect
  }
  call.errorCode = code;
  if (code != 0) call.outcome = "refused";
  // Replaces "answered" or "refused", while errorCode still shows what the reply would have been.
  if (mode_ == Mode::kSilent) call.outcome = "silent";
  calls_->Add(std::move(call));
  Answer(s, code);
  // The page's start-up, told while no status session listened for it (the
  // tool's status socket still reconnecting after a restart of this
  // server), goes to the first session that subscribes to it: it is a
  // state, and without it the tool never shows the page.
  if (startUpSubscriber && !heldStartUp_.empty() && mode_ != Mode::kSilent) {
    // Sent after the reply to the subscribe, so the client sees its subscription confirmed first.
    // Clearing the text means one session gets it; in silent mode it stays held for a later
    // subscriber.
    s->connection->SendText(heldStartUp_);
    heldStartUp_.clear();
  }
}

// Sends the message to sessions that have both connected and subscribed to name, and returns how
// many there were. The full path replaces any "topic" already in fields.
int StatusHub::Publish(const std::string& name, const QJsonObject& fields) {
  QJsonObject message = fields;
  message["topic"] = QString::fromStdString("/topic/vms/" + vmsId_ + "/" + name);
  const std::string text = Compact(message);
  int delivered = 0;
  for (Session& s : sessions_) {
    if (s.connected && std::find(s.topics.begin(), s.topics.end(), name) != s.topics.end()) {
      s.connection->SendText(text);
      ++delivered;
    }
  }
  // Only the latest start-up counts: an undelivered one replaces the text held before, and a
  // delivered one clears it so that no later subscriber gets an outdated message.
  if (name == kStartUpTopic) heldStartUp_ = delivered == 0 ? text : std::string();
  return delivered;
}

// Goes to every session, connected or not and whatever its topics, with the text exactly as given.
// This lets a test send frames that are not valid JSON.
int StatusHub::SendRaw(const std::string& text) {
  int sent = 0;
  for (Session& s : sessions_) {
    s.connection->SendText(text);
    ++sent;
  }
  return sent;
}

int StatusHub::CloseAll(uint16_t code, bool abort) {
  // Closing tells Closed, which edits the list: work on a copy.
  std::vector<Session> all = sessions_;
  for (Session& s : all) {
    if (abort) {
      s.connection->AbortWebSocket();
    } else {
      s.connection->CloseWebSocket(code, "closed by the server");
    }
  }
  // Drops sessions whose Closed call has not come yet; when it comes it finds nothing to remove.
  // The count returned is taken from the copy, which is unaffected.
  sessions_.clear();
  return (int)all.size();
}

const char* StatusHub::ModeName(Mode mode) {
  switch (mode) {
    case Mode::kNormal: return "normal";
    case Mode::kRefuseConnect: return "refuse-connect";
    case Mode::kRefuseSubscribe: return "refuse-subscribe";
    case Mode::kSilent: return "silent";
  }
  // Reached only by a value outside the enum, since each mode listed above returns from the
  // switch.
  return "normal";
}

// Lists the sessions in the order they opened, including those that have not connected yet.
QJsonObject StatusHub::StateJson() const {
  QJsonArray list;
  for (const Session& s : sessions_) {
    QJsonArray topics;
    for (const std::string& t : s.topics) topics.append(QString::fromStdString(t));
    list.append(QJsonObject{{"connected", s.connected}, {"topics", topics}});
  }
  return QJsonObject{{"mode", ModeName(mode_)}, {"sessions", list}};
}

}  // namespace localserver
