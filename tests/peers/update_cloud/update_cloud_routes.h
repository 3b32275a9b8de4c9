// The JSON requests of the stand-in update cloud: each decoded and checked
// against the wire form the update cloud expects (paths, query fields and
// body values), then answered by the modes in force. A request that does
// not have that form is answered with the peer's own error code -10400 and
// the problem is recorded, so a fault in a client's request building shows
// in the test instead of being echoed back.
#pragma once
#include <string>

#include "tests/peers/update_cloud/update_cloud_config.h"
#include "tests/peers/update_cloud/update_cloud_http.h"

namespace updatecloud {

const int kMalformedRequest = -10400;
const int kUnknownMethod = -10404;
const int kUpToDate = -23001;

struct JsonReply {
  int status = 200;
  std::string body;
  std::string problem;  // empty when the request had the expected form
};

// port: this instance's HTTPS port, for the addresses it names.
JsonReply AnswerValidate(const Request& request, const Config& config, int port);
JsonReply AnswerFwList(const Request& request, const Config& config, int port);
// The classic cloud calls ({"method": ..., "params": {...}}).
JsonReply AnswerCloudCall(const Request& request, const Config& config, int port);

// "https://127.0.0.1:<port>/download/<name>".
std::string InstallerUrl(const Config& config, int port);

}  // namespace updatecloud
