// Engine pieces shared by the comm and task tests: small comm schemas for a
// device and a cloud endpoint over one server error table, and a request
// class whose engine is built by the constructor for one loopback endpoint.
// Each schema holds the comms and fields any of those tests reach for; a
// test never depends on a comm or message being absent.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/comm/comm_config.h"
#include "engine/comm/qzwcomm.h"
#include "engine/comm/qzwcommhl.h"
#include "tests/engine/comm/comm_table_rows.h"

namespace commkit {

// A schema of the given comm lines with the shared server error table.
inline std::unique_ptr<CommConfig> Load(const std::vector<std::string>& comms) {
  static const std::vector<std::string> messages = {
      "start serverErrorMessage",
      "-2500 1 Not authorised.",
      "-40209 1 Session expired.",
      "-40401 1 Unknown device.",
      "-60001 1 Order refused.",
      "end serverErrorMessage",
  };
  return CommSchemaFromLines(comms, messages);
}

// Device API: JSON bodies {"method": ..., "<module>": {...}}, session token in the path.
inline std::unique_ptr<CommConfig> DeviceSchema() {
  return Load({
      "start comm 8 8 8 8",
      "login 2",
      "network 2",
      "system 2",
      "end comm",
      "start comm login",
      "stok 2 c 0 64",
      "start group null 1",
      "username 1 c 1 64",
      "password 1 c 1 64",
      "end group null",
      "end comm login",
      "start comm network",
      "start group interface_info 3 1 1 0",
      "name 3 c 1 32",
      "ipaddr 3 c 0 32",
      "mtu 3 i 576 1500",
      "end group interface_info",
      "end comm network",
      "start comm system",
      "start group sys 3",
      "dev_name 3 c 1 32",
      "end group sys",
      "end comm system",
  });
}

// Classic cloud: {"method": comm, "params": {...}} bodies, {"errorCode", "result"}
// replies, "?token=" URLs.
inline std::unique_ptr<CommConfig> CloudSchema() {
  return Load({
      "start comm 8 8 4 8",
      "login 3",
      "getDeviceList 3",
      "passthrough 6 6",
      "putfile 3",
      "end comm",
      "start comm login",
      "username 1 c 1 32",
      "password 1 c 1 32",
      "token 2 c 0 64",
      "end comm login",
      "start comm getDeviceList",
      "deviceId 3 c 0 64",
      "alias 2 c 0 64",
      "timespan 2 c 0 32",
      "end comm getDeviceList",
      "start comm passthrough",
      "request 1 coj 0 32768",
      "result 2 cij 0 32768",
      "errorCode 2 i - -",
      "end comm passthrough",
      "start comm putfile",
      "filesize 1 i 0 -",
      "filemd5 1 c 0 64",
      "end comm putfile",
  });
}

// A request class as the later ones are made: the engine is built by the
// constructor for one endpoint.
class TestRequests : public QZWCOMMHL {
 public:
  TestRequests(CommConfig* schema, const char* host, int port, int protocol, int oneAtATime) {
    pComm = new QZWCOMMUNICATION();
    if (pComm->Init(schema, host, port, "") != 0) ADD_FAILURE() << "engine init";
    pComm->SetProtocol(protocol, oneAtATime);
  }
  // On loopback, one request at a time.
  TestRequests(CommConfig* schema, int port, int protocol) : TestRequests(schema, "127.0.0.1", port, protocol, 1) {}
  QZWCOMMUNICATION* Engine() { return pComm; }
};

}  // namespace commkit
