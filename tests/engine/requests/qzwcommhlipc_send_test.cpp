// The device request object's send path on the built-in schemas, without a
// network: each route's request is taken from the queue of the engine that
// would send it and written out as the body it would carry.
#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/comm/comm_builtin_tables.h"
#include "engine/comm/comm_config.h"
#include "engine/comm/comm_request_body.h"
#include "engine/comm/qzwcomm.h"
#include "engine/requests/qzwcommhlipc.h"
#include "tests/engine/requests/ipc_request_kit.h"

namespace {

using ipckit::Queued;
using ipckit::TakeQueued;

// Sends requests through a device object, then pulls what was queued from the device's engine or
// the cloud's and compares it with the expected text. A table drives the main test: a row gives
// the inputs that pick the route, the cloud session and the share settings, then the id or
// refusal, engine, comm, URL and body to expect. The separate tests after it cover refused wrapped
// requests, the id handed back and the renaming of channel sections. No engine is run here, so a
// request stays queued until TakeQueued removes it.
struct RouteCase {
  const char* name;
  int viaCloud, channel, nvrForward, cpe;
  int cloud;        // 0 none, 1 not logged in, 2 logged in
  int share;        // 1: the object has share info
  int noShare;
  int shareCount;   // explicit share targets
  int64_t altId;
  int result;       // 17 (the given id), or the refusal
  const char* sender;  // "device", "cloud" or "" (nothing queued)
  const char* comm;
  const char* url;
  const char* body;
};

// INNER_CONTENT is this same text percent-encoded, so a change here needs the same change there.
// Bodies are compared as whole strings, which makes key order and spacing part of the expectation.
const char kSysBody[] = "{\"method\":\"get\",\"system\":{\"name\":[\"sys\"]}}";
// The inner request as the forward carries it: a device text, so
// percent-encoded like every text of the device API.
#define INNER_CONTENT "\"%7b%22method%22%3a%22get%22%2c%22system%22%3a%7b%22name%22%3a%5b%22sys%22%5d%7d%7d\""

// Rows are filled by position, so a new field in RouteCase shifts each value after it. The first
// number decides between the engines: -1 takes the cloud only when it is logged in, 0 stays direct
// even with a session, and 1 refuses with the network error when there is no logged-in cloud. A
// null body leaves the body unchecked, while the comm and URL still are.
const RouteCase kRoutes[] = {
    {"follow, no cloud comm: direct", -1, -1, 0, 0, 0, 0, 0, 0, 0, 17, "device", "system", "", kSysBody},
    {"follow, cloud not logged in: direct", -1, -1, 0, 0, 1, 0, 0, 0, 0, 17, "device", "system", "", kSysBody},
    {"cloud route, cloud not logged in: refused", 1, -1, 0, 0, 1, 0, 0, 0, 0, QZWCOMMHLIPC_ERR_NETWORK, "", "", "",
     ""},
    {"cloud route, no cloud comm: refused", 1, -1, 0, 0, 0, 0, 0, 0, 0, QZWCOMMHLIPC_ERR_NETWORK, "", "", "", ""},
    {"follow, cloud logged in: passthrough", -1, -1, 0, 0, 2, 0, 0, 0, 0, 17, "cloud", "passthrough",
     "/api/v1/app/vms/org%201/devices/77",
     "{\"param\":{\"method\":\"get\",\"system\":{\"name\":[\"sys\"]}},\"timeout\":15000}"},
    {"direct route with a cloud session: direct", 0, -1, 0, 0, 2, 0, 0, 0, 0, 17, "device", "system", "", kSysBody},
    {"channel 0 through the recorder: forwarded", 0, 0, 1, 0, 0, 0, 0, 0, 0, 17, "device", "forward", "",
     "{\"method\":\"forward\",\"destination\":\"ipc\",\"channel\":\"0\",\"content\":" INNER_CONTENT "}"},
    {"bridge side: forwarded to cpe, no channel", 0, 5, 0, 1, 0, 0, 0, 0, 0, 17, "device", "forward", "",
     "{\"method\":\"forward\",\"destination\":\"cpe\",\"content\":" INNER_CONTENT "}"},
    {"forward by the cloud names the alternate id", -1, 2, 1, 0, 2, 0, 0, 0, 99, 17, "cloud", "passthrough",
     "/api/v1/app/vms/org%201/devices/99",
     "{\"param\":{\"method\":\"forward\",\"destination\":\"ipc\",\"channel\":\"2\",\"content\":" INNER_CONTENT "},\"timeout\":15000}"},
    {"forward by the cloud without an alternate id names the device id", -1, 2, 1, 0, 2, 0, 0, 0, 0, 17, "cloud",
     "passthrough", "/api/v1/app/vms/org%201/devices/77", nullptr},
    {"shared device: passthrough for share", 1, -1, 0, 0, 2, 1, 0, 0, 0, 17, "cloud", "passthroughForShare",
     "/api/v1/app/vms/org%201/devices/77",
     "{\"deviceId\":\"dev-1\",\"requestData\":{\"method\":\"get\",\"system\":{\"name\":[\"sys\"]}},"
     "\"shareList\":[{\"shareId\":\"own-share\",\"subDevice\":\"4\"}],\"timeout\":15000}"},
    {"shared device, never share: plain passthrough", 1, -1, 0, 0, 2, 1, 1, 0, 0, 17, "cloud", "passthrough",
     "/api/v1/app/vms/org%201/devices/77", nullptr},
    {"three share targets replace the object's own", 1, -1, 0, 0, 2, 1, 0, 3, 0, 17, "cloud", "passthroughForShare",
     "/api/v1/app/vms/org%201/devices/77",
     "{\"deviceId\":\"dev-1\",\"requestData\":{\"method\":\"get\",\"system\":{\"name\":[\"sys\"]}},"
     "\"shareList\":[{\"shareId\":\"s0\",\"subDevice\":\"10\"},{\"shareId\":\"s1\",\"subDevice\":\"11\"},"
     "{\"shareId\":\"s2\",\"subDevice\":\"12\"}],\"timeout\":15000}"},
};

class DeviceSendPath : public ::testing::TestWithParam<RouteCase> {};

// Runs one row from route to queued body. Both engines are looked at, so a request put on the
// wrong one, or on both, fails the row.
TEST_P(DeviceSendPath, RouteBodyAndId) {
  const RouteCase& c = GetParam();
  // The row's cloud number becomes two flags: 0 gives (false, false), 1 gives (true, false) and 2
  // gives (true, true).
  ipckit::Objects o(c.cloud != 0, c.cloud == 2);
  // 77 is the id that the URLs end in, unless a row that forwards through the cloud sets an
  // alternate id; with 99 the URL ends in devices/99, and with 0 it falls back to 77.
  o.device->SetVmsDeviceId(77);
  o.device->SetAltVmsDeviceId(c.altId);
  if (c.share) o.device->SetShareInfo("own-share", 4);
  // Three targets are built for each row, s0 to s2 with sub-devices 10 to 12, but they are handed
  // over only when shareCount is above 0. A shareCount over 3 would run past this vector.
  std::vector<QZWShareEntry_s> targets(3);
  for (int i = 0; i < 3; ++i) {
    snprintf(targets[i].shareId, sizeof(targets[i].shareId), "s%d", i);
    snprintf(targets[i].subDevice, sizeof(targets[i].subDevice), "%d", 10 + i);
  }
  // Starts at -1 so that a refused row can show the send left it alone.
  int passthroughId = -1;
  DeviceRoute route = DeviceRouteOf(c.viaCloud, c.channel, c.nvrForward);
  int r = o.device->SendDeviceRequest(QZWCOMM_METHOD_GET, "sys", 5000, "system", &o.replies.q, 17, route,
                                      DevSendOptions()
                                          .Shares(c.shareCount > 0 ? targets.data() : nullptr, c.shareCount)
                                          .Passthrough(&passthroughId)
                                          .ToCpe(c.cpe)
                                          .NoShare(c.noShare));
  EXPECT_EQ(c.result, r);
  Queued fromDevice, fromCloud;
  bool device = TakeQueued(o.device->GetComm(), &fromDevice);
  // Rows with cloud 0 may have no cloud object, so the pointer is tested before it is used.
  bool cloud = o.cloud != nullptr && TakeQueued(o.cloud.get(), &fromCloud);
  EXPECT_EQ(strcmp(c.sender, "device") == 0, device);
  EXPECT_EQ(strcmp(c.sender, "cloud") == 0, cloud);
  // With nothing queued this refers to the empty fromCloud, which is why the refused rows return
  // before q is read.
  const Queued& q = device ? fromDevice : fromCloud;
  if (!device && !cloud) {
    EXPECT_EQ(-1, passthroughId);
    return;
  }
  EXPECT_EQ(c.comm, q.comm);
  if (cloud) {
    EXPECT_EQ(c.url, q.url);
    // The call returned the caller's 17, yet the request on the cloud's queue runs under another
    // number, the one reported through Passthrough. The two must agree for a caller to find the
    // cloud request.
    EXPECT_EQ(passthroughId, q.commId);
  } else if (strcmp(c.comm, "system") == 0) {
    // Only a plain direct request is checked to be queued under the caller's id; the forward rows
    // leave the queued id unchecked.
    EXPECT_EQ(17, q.commId);
  }
  // The cloud's body goes through ipckit::Unwrapped before the comparison, the device's is
  // compared as it was queued.
  if (c.body != nullptr) { EXPECT_EQ(c.body, cloud ? ipckit::Unwrapped(q.body) : q.body); }
}

INSTANTIATE_TEST_SUITE_P(Routes, DeviceSendPath, ::testing::ValuesIn(kRoutes), ipckit::CaseName());

TEST(DeviceSendPathContent, AWrappedRequestThatDoesNotFitIsRefusedNotSentStale) {
  ipckit::Objects o(false, false);
  DeviceRoute forwarded = DeviceRouteOf(DEVICE_ROUTE_DIRECT, 1, 1);
  // A first forward leaves its text in the content buffer.
  ASSERT_GT(o.device->SendDeviceRequest(QZWCOMM_METHOD_GET, "sys", 5000, "system", &o.replies.q, -1, forwarded), 0);
  // Taking the first forward empties the queue, so anything found after the second send must come
  // from that send.
  Queued first;
  ASSERT_TRUE(TakeQueued(o.device->GetComm(), &first));
  // The next inner request is one byte short of the buffer on its own, and
  // more than it with its envelope.
  QZWCOMMUNICATION* e = o.device->GetComm();
  int id = QZWCOMMUNICATION::GenCommID();
  // The text and its terminating zero fill the buffer exactly, so a single added character of JSON
  // around it is already too much.
  std::string big(QZWCOMMHLIPC_CONTENT_SIZE - 1, 'a');
  // The value is stored under id before the send, and the same id is then passed to the send,
  // which is how the long text becomes part of the inner request.
  ASSERT_EQ(0, e->SetValueChar(id, big.c_str(), "content", "forward"));
  EXPECT_EQ(QZWCOMMHLIPC_ERR,
            o.device->SendDeviceRequest(QZWCOMM_METHOD_DO, "content", 5000, "forward", &o.replies.q, id, forwarded));
  Queued stale;
  EXPECT_FALSE(TakeQueued(e, &stale)) << stale.body;
  std::string left;
  EXPECT_EQ(1, ipckit::RequestValue(e, id, "content", "forward", &left));  // its values are gone too
}

TEST(DeviceSendPathContent, AWrappedRequestWhoseFieldsDoNotParseIsRefusedNotSent) {
  // Forwarded and passed through, the inner request's second module is one
  // the schema does not have: refused, nothing queued on either engine
  // (not the first module's request with its fields left out).
  struct {
    const char* name;
    DeviceRoute route;
  } cases[] = {{"forward", DeviceRouteOf(DEVICE_ROUTE_DIRECT, 1, 1)}, {"passthrough", DeviceRouteOf(1, -1, 0)}};
  for (const auto& c : cases) {
    // The cloud must be logged in, or the passthrough case would be refused with the network error
    // before its fields mattered. A new set of objects for each case keeps one case's queue out of
    // the other.
    ipckit::Objects o(true, true);
    // No module is passed separately, since the text names its own after each bracket. The first
    // one, system, is valid, so a send that ignored the failure on the second would still have
    // something to queue.
    EXPECT_EQ(QZWCOMMHLIPC_ERR,
              o.device->SendDeviceRequest(QZWCOMM_METHOD_GET, "[system sys [nosuch x", 5000, nullptr, &o.replies.q, -1,
                                          c.route))
        << c.name;
    Queued sent;
    EXPECT_FALSE(TakeQueued(o.device->GetComm(), &sent)) << c.name << ": " << sent.body;
    EXPECT_FALSE(TakeQueued(o.cloud.get(), &sent)) << c.name << ": " << sent.body;
  }
}

// Route 0 is direct, route 1 is forwarded to channel 3 and route 2 goes through the cloud, the
// only one for which the cloud is logged in. The id returned must be 17 even where the request is
// wrapped in another.
TEST(DeviceSendPathContent, TheCallerGetsItsOwnIdOnEveryRoute) {
  for (int route = 0; route < 3; ++route) {
    ipckit::Objects o(true, route == 2);
    DeviceRoute r = DeviceRouteOf(route == 2 ? 1 : 0, route == 1 ? 3 : -1, route == 1 ? 1 : 0);
    EXPECT_EQ(17, o.device->SendDeviceRequest(QZWCOMM_METHOD_GET, "sys", 5000, "system", &o.replies.q, 17, r))
        << route;
  }
}

// The caller writes chn1_label_info each time. A direct send on channel 3 turns it into
// chn3_label_info, while channel -1 leaves the name as written, and so does a forward on channel
// 3.
TEST(DeviceSendPathContent, SectionsAreNamedForTheChannelOnlyInTheDevicesOwnApi) {
  struct Case {
    int channel, nvrForward;
    const char* comm;
    const char* named;  // the section name the body carries
  } cases[] = {
      {3, 0, "osd", "chn3_label_info"},
      {1, 0, "osd", "chn1_label_info"},
      {-1, 0, "osd", "chn1_label_info"},
      // The recorder addresses its camera by the forward's channel.
      {3, 1, "forward", "chn1_label_info"},
  };
  for (const Case& c : cases) {
    ipckit::Objects o(false, false);
    // Passing -1 as the id leaves the choice of one to the send, so the test can only ask for a
    // positive result.
    ASSERT_GT(o.device->SendDeviceRequest(QZWCOMM_METHOD_GET, "chn1_label_info", 5000, "osd", &o.replies.q, -1,
                                          DeviceRouteOf(0, c.channel, c.nvrForward)),
              0);
    Queued q;
    ASSERT_TRUE(TakeQueued(o.device->GetComm(), &q));
    EXPECT_EQ(c.comm, q.comm);
    EXPECT_NE(std::string::npos, q.body.find(c.named)) << q.body;
    // Also looks for the prefix that must not appear: chn1_ when chn3_label_info is wanted,
    // otherwise chn3_. A body carrying both the old and the new name would fail here.
    EXPECT_EQ(std::string::npos, q.body.find(strcmp(c.named, "chn3_label_info") == 0 ? "chn1_" : "chn3_")) << q.body;
  }
}

// With channel 2 the osd section chn1_label_info goes out as chn2_label_info, while the system
// section sys has no channel in its name and stays as it is.
TEST(DeviceSendPathContent, ACombinedGetNamesEachModulesSectionsForTheChannel) {
  ipckit::Objects o(false, false);
  ASSERT_GT(o.device->SendDeviceRequest(QZWCOMM_METHOD_GET, "[osd chn1_label_info [system sys", 5000, nullptr,
                                        &o.replies.q, -1, DeviceRouteOf(0, 2, 0)),
            0);
  Queued q;
  ASSERT_TRUE(TakeQueued(o.device->GetComm(), &q));
  // The exact text also fixes the order of the modules, which is the order they had in the
  // request, and the key each puts its sections under: table for osd, name for system.
  EXPECT_EQ("{\"method\":\"get\",\"osd\":{\"table\":[\"chn2_label_info\"]},\"system\":{\"name\":[\"sys\"]}}", q.body);
}

}  // namespace
