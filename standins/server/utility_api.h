// The local server's utility API, the REST side the tool talks to:
//
//   POST /api/v1/utility/<vms id>/devices/getDiscoverConfig
//        {} -> {"errorCode": 0, "result": {"isDefault": b, "segmentList": [{"start", "end"}]}}
//   POST /api/v1/utility/<vms id>/devices/setDiscoverConfig
//        {"isDefault": b, "segmentList": [{"start": n, "end": n} ...]} -> {"errorCode"}
//   POST /api/v1/utility/<vms id>/devices/setDownloadPath
//        {"isDefault": b, "downloadPath": "folder"} -> {"errorCode"}
//   POST /api/v1/utility/<vms id>/messageForward
//        {"message": {"openModal": b}, "messageTo": "web", "messageType": "windowMode"} -> {"errorCode"}
//
// Bodies are checked strictly (a boolean is JSON true or false, an address
// an integral number from 0 to 4294967295, a range's start not above its
// end): a body the tool should never send is refused with -40106, so a
// fault in the tool's encoding shows instead of passing. A scope of more
// than 2048 addresses in all is refused with -80423 and left unchanged.
// Another VMS id or path is 404 (-40404), another method 405 (-40405).
//
// The discovery scope and the download folder are kept in the server's
// state file (written whole through a temporary file, 0600); the last 20
// forwarded messages are kept in memory for the page.
//
// Modes (switched through the control channel): normal; error, where every
// utility request is answered with the set error code and changes nothing;
// silent, where no answer is sent at all.
#pragma once
#include <stdint.h>

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include <QJsonObject>

#include "standins/server/http_wire.h"

namespace localserver {

struct ApiResult {
  HttpAnswer answer;
  std::string outcome;  // "answered", "error-mode", "silent", "refused"
  int errorCode = 0;
};

class UtilityApi {
 public:
  static constexpr int kInvalidParameter = -40106;
  static constexpr int kUnknownPath = -40404;
  static constexpr int kWrongMethod = -40405;
  static constexpr int kTooManyAddresses = -80423;
  static constexpr int64_t kMaxScopeAddresses = 2048;
  static constexpr size_t kKeptMessages = 20;
  static constexpr size_t kMaxFolderBytes = 511;

  enum class Mode { kNormal, kError, kSilent };

  UtilityApi(std::string vmsId, std::string statePath);

  // True for paths under "/api/v1/utility/".
  static bool IsUtilityPath(const std::string& path);
  ApiResult Handle(const HttpRequest& request);

  void SetMode(Mode mode, int errorCode);
  // {"mode", "errorCode", "isDefault", "segmentList", "downloadPath",
  // "downloadPathIsDefault", "messages": [{"messageTo", "messageType",
  // "openModal"}]}
  QJsonObject StateJson() const;

 private:
  struct Message {
    std::string to;
    std::string type;
    bool openModal = false;
  };

  ApiResult GetDiscoverConfig();
  ApiResult SetDiscoverConfig(const QJsonObject& body);
  ApiResult SetDownloadPath(const QJsonObject& body);
  ApiResult MessageForward(const QJsonObject& body);
  void Load();
  void Save() const;

  std::string vmsId_;
  std::string statePath_;
  Mode mode_ = Mode::kNormal;
  int modeErrorCode_ = -1;
  bool scopeIsDefault_ = true;
  std::vector<std::pair<int64_t, int64_t>> segments_;
  bool folderIsDefault_ = true;
  std::string folder_;
  std::deque<Message> messages_;
};

}  // namespace localserver
