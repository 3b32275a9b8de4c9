// The local server's status socket: wss://127.0.0.1:<port>/api/app/vms/
// <vms id>/ws/status. A client connects with
//   {"method": "connect", "data": {"csrfToken": "<the local token>"}}
// and is answered {"errorCode": 0} (another token: {"errorCode": -40101},
// and the socket stays unconnected); then it subscribes to topics with
//   {"method": "subscribe", "topic": "/topic/vms/<vms id>/<name>"}
// each answered {"errorCode": 0} (a topic of another VMS id or an unknown
// name: -40106). A published topic goes to every session subscribed to it
// as one object: {"topic": "/topic/vms/<vms id>/<name>", <its fields>}.
//
// Topic names: device-forward, interface-start-up, url-forward,
// folder-path-forward, auth-response-interface-open.
//
// Every text frame received is recorded in the call log (transport "wss",
// method "WS", the text as body). Modes, switched through the control
// channel: normal; refuse-connect and refuse-subscribe, where those are
// answered with {"errorCode": -1}; silent, where nothing is answered.
#pragma once
#include <string>
#include <vector>

#include <QJsonObject>

#include "standins/server/call_log.h"
#include "standins/server/http_connection.h"

namespace localserver {

class StatusHub : public WebSocketSink {
 public:
  static constexpr int kWrongToken = -40101;
  static constexpr int kInvalid = -40106;
  static constexpr int kRefused = -1;
  static constexpr size_t kMaxSessions = 16;

  enum class Mode { kNormal, kRefuseConnect, kRefuseSubscribe, kSilent };

  StatusHub(std::string vmsId, std::string token, CallLog* calls);
  ~StatusHub() override;

  // The handshake's path for this server's VMS id.
  bool IsStatusPath(const std::string& path) const;
  // Room for another session.
  bool HasRoom() const { return sessions_.size() < kMaxSessions; }
  static bool IsTopicName(const std::string& name);

  // Sends the topic to every session subscribed to it; how many got it. A
  // start-up that none got is held for the next session to subscribe to it.
  int Publish(const std::string& name, const QJsonObject& fields);
  // Sends a text as it is to every session.
  int SendRaw(const std::string& text);
  // Ends every session: with a close frame of that code, or dropped
  // without one (abort). How many there were.
  int CloseAll(uint16_t code, bool abort);
  void SetMode(Mode mode) { mode_ = mode; }
  // {"mode", "sessions": [{"connected": b, "topics": [names]}]}
  QJsonObject StateJson() const;

  void Opened(HttpConnection* connection, const HttpRequest& handshake) override;
  void Text(HttpConnection* connection, const std::string& text) override;
  void Closed(HttpConnection* connection) override;

 private:
  struct Session {
    HttpConnection* connection = nullptr;
    std::string target;
    bool connected = false;
    std::vector<std::string> topics;  // names, in the order subscribed
  };
  Session* Find(HttpConnection* connection);
  void Answer(Session* s, int errorCode);
  static const char* ModeName(Mode mode);

  std::string vmsId_;
  std::string token_;
  CallLog* calls_;
  Mode mode_ = Mode::kNormal;
  std::vector<Session> sessions_;
  std::string heldStartUp_;  // the start-up message nobody got yet, or empty
};

}  // namespace localserver
