// The video-port builder and the client-page and video-port parsers of the
// device request object on the built-in device schema: one table of
// builders (arguments -> the body the device would receive, or a refusal)
// and one of parsers (the device's reply -> the record).
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>

#include "engine/comm/qzwcomm.h"
#include "engine/device/ipc_device_records.h"
#include "engine/requests/qzwcommhlipc.h"
#include "tests/engine/requests/ipc_request_kit.h"

namespace {

using ipckit::kDirect;

// Two tables feed two parameterised suites over the same request object. A builder row makes a
// request, and its return code goes to ipckit::ExpectBuilt together with the expected body. A
// reader row pairs a request with a canned reply; after the exchange its check gets an id, which
// it passes to the OnGet parsers. Those parsers report a missing field through their return code,
// so the checks preset their outputs to see what was left alone.
struct MaintBuilderCase {
  const char* name;
  std::function<int(QZWCOMMHLIPC*, RecordQueue*)> build;
  const char* body;  // null: refused, nothing queued
};

// The parameter names d and q are part of the macro: a row's argument list names q, which binds to
// the queue the test passes in. The commas of the call sit inside its own parentheses, so the
// preprocessor sees a single argument.
#define MB(call) [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->call; }

const MaintBuilderCase kMaintBuilders[] = {
    {"video port of a streaming 2 device", MB(GetVideoPort(0, 1, nullptr, 0, nullptr, q, kDirect)),
     "{\"method\":\"get\",\"cet\":{\"name\":[\"rtsp\"]}}"},
    {"video port of a camera", MB(GetVideoPort(0, 0, nullptr, 0, nullptr, q, kDirect)),
     "{\"method\":\"get\",\"cet\":{\"name\":[\"vhttpd\"]}}"},
    // The device schema's media server holds no "main" section yet: the
    // request is refused, nothing sent that no reply could be read from.
    {"video port of a recorder", MB(GetVideoPort(1, 0, nullptr, 0, nullptr, q, kDirect)), nullptr},
    {"video port of an unknown kind", MB(GetVideoPort(4, 0, nullptr, 0, nullptr, q, kDirect)), nullptr},
};
#undef MB

class MaintBuilders : public ::testing::TestWithParam<MaintBuilderCase> {};

TEST_P(MaintBuilders, BodyTheDeviceReceives) {
  const MaintBuilderCase& c = GetParam();
  // A new set of objects for each row keeps a request queued by one row out of the result of the
  // next.
  ipckit::Objects o(false, false);
  ipckit::ExpectBuilt(o.device->GetComm(), c.build(o.device.get(), &o.replies.q), c.body);
}

// Row names hold spaces, which gtest does not accept in a test name, so CaseName() is given as the
// name generator. Names must also stay unique within the table.
INSTANTIATE_TEST_SUITE_P(Requests, MaintBuilders, ::testing::ValuesIn(kMaintBuilders), ipckit::CaseName());

#define MS(call) [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->call; }

std::string ClientRows(int count) {
  std::string rows;
  for (int i = 0; i < count; ++i)
    rows += std::string(i > 0 ? "," : "") + "{\"connect_type\":\"" + std::to_string(i % 3) + "\",\"ip\":\"10.1.0." +
            std::to_string(i + 1) + "\",\"model\":\"phone-" + std::to_string(i) + "\"}";
  return "{\"error_code\":0,\"client_info\":{\"client\":[" + rows + "]}}";
}

const ipckit::CheckCase kMaintReaders[] = {
    {"a client page of three", MS(GetClientInfo(20, 0, q, kDirect)), ClientRows(3),
     [](QZWCOMMHLIPC* d, int id) {
       int count = -1;
       EXPECT_EQ(0, d->OnGetClientInfoCount(id, &count));
       // ASSERT rather than EXPECT: count is passed on as the number of records to fill, and e has
       // room for three.
       ASSERT_EQ(3, count);
       QZWCLIENTCONNECTIONINFO_s e[3] = {};
       EXPECT_EQ(0, d->OnGetClientInfo(id, count, e));
       EXPECT_EQ(2, e[2].connectType);
       EXPECT_STREQ("10.1.0.3", e[2].ip);
       EXPECT_STREQ("phone-0", e[0].model);
     }},
    {"an empty client page", MS(GetClientInfo(20, 40, q, kDirect)),
     "{\"error_code\":0,\"client_info\":{\"client\":[]}}",
     [](QZWCOMMHLIPC* d, int id) {
       int count = -1;
       EXPECT_EQ(0, d->OnGetClientInfoCount(id, &count));
       EXPECT_EQ(0, count);
     }},
    {"a client row without its model", MS(GetClientInfo(20, 0, q, kDirect)),
     "{\"error_code\":0,\"client_info\":{\"client\":[{\"connect_type\":\"1\",\"ip\":\"10.1.0.9\"}]}}",
     [](QZWCOMMHLIPC* d, int id) {
       QZWCLIENTCONNECTIONINFO_s e = {};
       // The preset text shows that a missing model leaves its field alone, although the call
       // fails and the ip beside it is still filled.
       strcpy(e.model, "kept");
       EXPECT_NE(0, d->OnGetClientInfo(id, 1, &e));
       EXPECT_STREQ("10.1.0.9", e.ip);
       EXPECT_STREQ("kept", e.model);
       EXPECT_EQ(QZWCOMMHLIPC_ERR, d->OnGetClientInfo(id, 1, nullptr));
     }},
    {"the rtsp port", MS(GetVideoPort(0, 1, nullptr, 0, nullptr, q, kDirect)),
     "{\"error_code\":0,\"cet\":{\"rtsp\":{\"port\":\"8554\"}}}",
     [](QZWCOMMHLIPC* d, int id) {
       int port = 0;
       // The arguments 0, 1 are the pair the request was made with; they select the "rtsp"
       // section, whose port arrives as text.
       EXPECT_EQ(0, d->OnGetVideoPort(id, 0, 1, &port));
       EXPECT_EQ(8554, port);
       // The section the reply lacks is no port.
       port = 7;
       EXPECT_NE(0, d->OnGetVideoPort(id, 0, 0, &port));
       EXPECT_EQ(7, port);
       // A kind of 3 is refused with the error code even though the reply itself is sound.
       EXPECT_EQ(QZWCOMMHLIPC_ERR, d->OnGetVideoPort(id, 3, 0, &port));
     }},
    {"the media port of a camera", MS(GetVideoPort(0, 0, nullptr, 0, nullptr, q, kDirect)),
     "{\"error_code\":0,\"cet\":{\"vhttpd\":{\"port\":\"9080\"}}}",
     [](QZWCOMMHLIPC* d, int id) {
       int port = 0;
       EXPECT_EQ(0, d->OnGetVideoPort(id, 0, 0, &port));
       EXPECT_EQ(9080, port);
     }},
};
#undef MS

class MaintReaders : public ::testing::TestWithParam<ipckit::CheckCase> {};

TEST_P(MaintReaders, RecordFromTheReply) {
  ipckit::RunCheckCase(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Replies, MaintReaders, ::testing::ValuesIn(kMaintReaders), ipckit::CaseName());

}  // namespace
