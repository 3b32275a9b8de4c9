// What the device request object's tests share: the object over the
// built-in device schema with (or without) a cloud comm over the built-in
// cloud schema, and taking a queued request off an engine as the comm id,
// method URL and body it would be sent with.
#pragma once
#include <gtest/gtest.h>

#include <cjson/cJSON.h>
#include <stdarg.h>
#include <stdio.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/comm/comm_builtin_tables.h"
#include "engine/comm/comm_config.h"
#include "engine/comm/comm_request_body.h"
#include "engine/comm/qzwcomm.h"
#include "engine/requests/qzwcommhlipc.h"
#include "tests/engine/comm/comm_test_schema.h"
#include "tests/engine/comm/qzwcomm_e2e_kit.h"
#include "tests/engine/comm/shared_builtin_schema.h"

namespace ipckit {

// A request straight to the device itself.
inline const DeviceRoute kDirect = DeviceRouteOf(DEVICE_ROUTE_DIRECT, -1, -1);

// The local server's API over plain HTTP: the cloud comm of the tests.
const int kCloudProtocol = 0x20800;

inline std::unique_ptr<CommConfig> Builtin(const char* module) {
  std::unique_ptr<CommConfig> schema(new CommConfig());
  EXPECT_EQ(0, CommLoadBuiltinConfig(module, COMM_LANG_EN_US, schema.get())) << module;
  return schema;
}

// The objects of one case over the program's shared built-in schemas
// (tests/engine/comm/shared_builtin_schema.h), which they only read.
struct Objects {
  CommConfig* deviceSchema = commkit::SharedBuiltin("device");
  CommConfig* cloudSchema = commkit::SharedBuiltin("cloud");
  std::unique_ptr<QZWCOMMUNICATION> cloud;
  std::unique_ptr<QZWCOMMHLIPC> device;
  e2e::Queue replies;

  // withCloud: a cloud comm; loggedIn: with a session (flag and token);
  // protocol: the device object's protocol bits (plain HTTP or HTTPS).
  Objects(bool withCloud, bool loggedIn, int devicePort = 80, int cloudPort = 80,
          int protocol = QZWCOMMHLIPC_PROTOCOL_HTTP) {
    if (withCloud) {
      cloud.reset(new QZWCOMMUNICATION());
      EXPECT_EQ(0, cloud->Init(cloudSchema, "127.0.0.1", cloudPort, ""));
      cloud->SetProtocol(kCloudProtocol, 1);
      if (loggedIn) {
        cloud->SetToken("session-cookie");
        cloud->SetLoggedIn(1);
      }
    }
    device.reset(new QZWCOMMHLIPC(cloud.get(), deviceSchema, "127.0.0.1", devicePort, protocol));
    device->SetDeviceID("dev-1");
    device->SetOrganizationId("org 1");
  }
  ~Objects() { device.reset(); }
};

struct Queued {
  int commId = -1;
  std::string comm;
  std::string url;   // the method URL (a passthrough's path)
  std::string body;  // empty when it cannot be written
};

// Takes the first queued request of e off its queue (cancelled there).
inline bool TakeQueued(QZWCOMMUNICATION* e, Queued* out) {
  CommMethod* m = e->GetSubmittedMethod();
  if (m == nullptr) return false;
  out->commId = m->iCommID;
  const char* name = e->GetCommConfig()->GetCommName(m->commIdx[0]);
  out->comm = name != nullptr ? name : "";
  out->url = m->url;
  std::vector<char> buffer(QZWCOMM_BUFFER_SIZE);
  if (CreateJSONRoot(buffer.data(), m, e) == 0) out->body = buffer.data();
  e->CancelMethod(m->iCommID);
  return true;
}

// What a builder that returned id left on e's queue: its refusal (id
// below 0, nothing queued) when body is null, else one request under that
// id with that body. The queued request, for further checks.
inline Queued ExpectBuilt(QZWCOMMUNICATION* e, int id, const char* body) {
  Queued q;
  bool queued = TakeQueued(e, &q);
  if (body == nullptr) {
    EXPECT_LT(id, 0);
    EXPECT_FALSE(queued) << q.body;
    return q;
  }
  EXPECT_GT(id, 0);
  EXPECT_TRUE(queued);
  EXPECT_EQ(id, q.commId);
  EXPECT_EQ(body, q.body);
  return q;
}

// The request value of (key, comm) still stored under commId: 0 with it,
// 1 when there is none.
inline int RequestValue(QZWCOMMUNICATION* e, int commId, const char* key, const char* comm, std::string* out) {
  Tag tag;
  if (e->GenTag(&tag, comm, key, -1) != 0) return -1;
  return GetValue(commId, &tag, out, e);
}

// Hands reply to the parse step of the request commId queued on e, as the
// transport would; the parse step's next state (5 when finished).
inline int Answer(QZWCOMMUNICATION* e, int commId, const char* reply) {
  CommMethod* m = commtest::FindMethod(e, commId);
  EXPECT_NE(nullptr, m) << commId;
  if (m == nullptr) return -1;
  m->response = reply;
  return e->MethodExecuteParse(m);
}

// A passthrough body with the request text it carries ("param" or
// "requestData") shown as the JSON it is, so that rows read as objects.
inline std::string Unwrapped(const std::string& body) {
  cJSON* root = cJSON_Parse(body.c_str());
  if (root == nullptr) return body;
  for (const char* key : {"param", "requestData"}) {
    cJSON* item = cJSON_GetObjectItemCaseSensitive(root, key);
    if (!cJSON_IsString(item)) continue;
    cJSON* inner = cJSON_Parse(item->valuestring);
    if (inner != nullptr) cJSON_ReplaceItemInObjectCaseSensitive(root, key, inner);
  }
  char* text = cJSON_PrintUnformatted(root);
  std::string out = text != nullptr ? text : "";
  cJSON_free(text);
  cJSON_Delete(root);
  return out;
}

inline std::string TestName(const char* text) {
  std::string name;
  for (const char* p = text; *p != '\0'; ++p) name += isalnum((unsigned char)*p) ? *p : '_';
  return name;
}

// The parameter name of a table row: its name with every other character
// than a letter or digit as '_' (for INSTANTIATE_TEST_SUITE_P).
struct CaseName {
  template <class Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return TestName(info.param.name);
  }
};

// printf into a text of up to 1023 characters (longer output is cut).
inline std::string Fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline std::string Fmt(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  return text;
}

// Queues one request on the device object; its id (below 0 when refused).
using SendRequest = std::function<int(QZWCOMMHLIPC*, RecordQueue*)>;

// A reader's row: the request sent, the device's reply to it and the record
// the reader makes of the reply, written as text.
struct ReplyCase {
  const char* name;
  SendRequest send;
  std::string reply;
  std::function<std::string(QZWCOMMHLIPC*, int)> read;
  std::string expected;
};

// A reader's row whose record is checked in place by check.
struct CheckCase {
  const char* name;
  SendRequest send;
  std::string reply;
  std::function<void(QZWCOMMHLIPC*, int)> check;
};

// Sends send on a fresh device object, hands reply to its parse step (which
// must finish) and gives the request's id to finish.
inline void RunAnswered(const SendRequest& send, const std::string& reply,
                        const std::function<void(QZWCOMMHLIPC*, int)>& finish) {
  Objects o(false, false);
  const int id = send(o.device.get(), &o.replies.q);
  ASSERT_GT(id, 0);
  ASSERT_EQ(5, Answer(o.device->GetComm(), id, reply.c_str()));
  finish(o.device.get(), id);
}

inline void RunReplyCase(const ReplyCase& c) {
  RunAnswered(c.send, c.reply, [&c](QZWCOMMHLIPC* d, int id) { EXPECT_EQ(c.expected, c.read(d, id)); });
}

inline void RunCheckCase(const CheckCase& c) { RunAnswered(c.send, c.reply, c.check); }

// Queues one request on the device object over the route given.
using BuildRequest = std::function<int(QZWCOMMHLIPC*, RecordQueue*, DeviceRoute)>;

// A builder's row: the request built straight to the device and the body
// it is queued with (null: refused, nothing queued).
struct BuilderCase {
  const char* name;
  BuildRequest build;
  const char* body;
};

// Builds build on a fresh device object straight to the device and checks
// what it queued against body (ExpectBuilt).
inline void RunBuilt(const BuildRequest& build, const char* body) {
  Objects o(false, false);
  const int id = build(o.device.get(), &o.replies.q, kDirect);
  ExpectBuilt(o.device->GetComm(), id, body);
}

inline void RunBuilderCase(const BuilderCase& c) { RunBuilt(c.build, c.body); }

}  // namespace ipckit
