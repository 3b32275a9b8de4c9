// The binding query of the message-alarm service: the body it posts, and
// each reply read back into what the caller gave (a user, follower and push
// word only when one is bound).
#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>

#include "engine/comm/qzwcomm.h"
#include "engine/requests/cloud_account/qzwcommhlipcmsgalarm.h"
#include "tests/engine/requests/ipc_request_kit.h"

namespace {

// Feeds the binding query canned replies and compares all that the reader wrote, then checks the
// posted body and the refused ids. Each row holds a reply and the expected outcome as one
// comma-joined text, so a single comparison covers the return value and the four outputs. Both
// tests build the client on the built-in msgalarm schema and queue on a local e2e queue.
struct BindReplyCase {
  const char* name;
  const char* reply;
  const char* expected;  // result, isAuth, union id, follower, push
};

const BindReplyCase kBindReplyCases[] = {
    {"a bound user", "{\"error_code\":0,\"result\":{\"isAuth\":1,\"unionId\":\"u-9\",\"isFollower\":1,\"isPushOn\":0}}",
     "0,1,u-9,1,0"},
    {"nobody bound keeps the caller's words",
     "{\"error_code\":0,\"result\":{\"isAuth\":0,\"unionId\":\"u-9\",\"isFollower\":1,\"isPushOn\":1}}",
     "0,0,kept,7,7"},
    {"a reply without the state", "{\"error_code\":0,\"result\":{}}", "-1,7,kept,7,7"},
};

class MsgAlarmBindReplies : public ::testing::TestWithParam<BindReplyCase> {};

TEST_P(MsgAlarmBindReplies, StateFromReply) {
  std::unique_ptr<CommConfig> schema = ipckit::Builtin("msgalarm");
  QZWCommHLIPCMsgAlarm cloud(schema.get(), "127.0.0.1", 443);
  e2e::Queue out;
  int id = cloud.GetBindStatus("dev-1", &out.q);
  ASSERT_GT(id, 0);
  EXPECT_EQ(5, ipckit::Answer(cloud.GetComm(), id, GetParam().reply));
  // These starting values appear in no reply, so an output that the reader leaves alone stays
  // visible in the joined text.
  char unionId[8] = "kept";
  int isAuth = 7, follower = 7, push = 7;
  // With isAuth 0 only the state is written, giving "0,0,kept,7,7" although the reply carries the
  // other fields. Without isAuth the call returns -1 and writes nothing.
  int r = cloud.OnGetBindStatus(unionId, sizeof(unionId), &isAuth, &follower, &push, id);
  std::string got = std::to_string(r) + "," + std::to_string(isAuth) + "," + unionId + "," +
                    std::to_string(follower) + "," + std::to_string(push);
  EXPECT_EQ(GetParam().expected, got);
}

INSTANTIATE_TEST_SUITE_P(Replies, MsgAlarmBindReplies, ::testing::ValuesIn(kBindReplyCases), ipckit::CaseName());

TEST(MsgAlarmBindRequest, TheDeviceIdIsPostedAndALongerOneIsNotSent) {
  std::unique_ptr<CommConfig> schema = ipckit::Builtin("msgalarm");
  QZWCommHLIPCMsgAlarm cloud(schema.get(), "127.0.0.1", 443);
  e2e::Queue out;
  ASSERT_GT(cloud.GetBindStatus("dev-1", &out.q), 0);
  ipckit::Queued sent;
  // Takes the accepted request off the queue, which the last check below depends on.
  ASSERT_TRUE(ipckit::TakeQueued(cloud.GetComm(), &sent));
  EXPECT_NE(std::string::npos, sent.body.find("\"deviceId\":\"dev-1\"")) << sent.body;
  std::string longId(128, 'd');
  // 128 characters are refused outright and not cut to fit.
  EXPECT_EQ(-1, cloud.GetBindStatus(longId.c_str(), &out.q));
  EXPECT_EQ(-1, cloud.GetBindStatus(nullptr, &out.q));
  ipckit::Queued q;
  // The queue was emptied above, so finding nothing now shows that neither refused call added a
  // request.
  EXPECT_FALSE(ipckit::TakeQueued(cloud.GetComm(), &q));
}

}  // namespace
