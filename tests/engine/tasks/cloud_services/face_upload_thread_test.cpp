// orvex-test-label: tsan
// The face picture upload end to end through a started engine against the
// stand-in cloud: the media service's business token, a real POST of the
// multipart body over verified TLS and over plain HTTP to the upload
// address the token came with (the body as the stand-in received it, byte
// for byte), the visitor id as the result text, the cloud's refusal, the
// retries on a new connection after a pause on the engine's clock, the
// pictures refused before anything is sent, a time-out and a cancel.
#include <gtest/gtest.h>
#include "engine/context/ipc_app_context.h"

#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <string>

#include "engine/tasks/cloud_services/ipc_upload_pic_body.h"
#include "platform/plat_clock.h"
#include "tests/engine/tasks/cloud_services/cloud_service_task_kit.h"
#include "tests/engine/tasks/cloud_services/upload_pic_expected.h"
#include "tests/kit/eventually.h"
#include "tests/kit/log_capture.h"
#include "tests/kit/peers/cloud_peer.h"

namespace faceuploadtest {

const std::string kPicture = std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10) + std::string(3000, '\x5A');
const char kCamera[] = "8000000000000000000000000000000000000001";

// The pause the task logged after its nth failed attempt, in seconds; -1
// while it has logged fewer.
int PauseOf(const std::string& log, size_t nth) {
  const std::string mark = "uploadPicByUser attempt " + std::to_string(nth) + " failed";
  const size_t at = log.find(mark);
  if (at == std::string::npos) return -1;
  const size_t in = log.find("again in ", at);
  return in == std::string::npos ? -1 : atoi(log.c_str() + in + 9);
}

std::string DeviceId(int n) {
  std::string id = "800000000000000000000000000000000000000";
  return id + std::to_string(n);
}

class FaceUploadTest : public servicetaskkit::CloudServiceTaskTest {
 protected:
  void TearDown() override {
    PlatClockSetManual(0);
    CloudServiceTaskTest::TearDown();
  }
  std::string Picture(const std::string& name, const std::string& bytes) {
    const std::string path = tmp.Path() + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  IPCAppUploadUserDefPicInfo Request(const std::string& picture, const std::string& device, int32_t mode = 0) {
    IPCAppUploadUserDefPicInfo r{};
    strcpy(r.picturePath, picture.c_str());
    strcpy(r.deviceId, device.c_str());
    r.channelId = -3;  // a negative channel goes as 0
    r.watch = 1;
    r.comparisonType = 1;
    r.mode = mode;
    return r;
  }
  QZMESSAGE Upload(const IPCAppUploadUserDefPicInfo& r, uint32_t* id, int ms = 40000) {
    return Final(ctx->CloudReqUploadUserDefPicByMultiPart(id, r), *id, ms);
  }
  size_t Uploads() { return RequestsOf("uploadFacePicByUser").size(); }
  // The camera's picture uploaded under the family's fixture: the one
  // upload the stand-in received, after a result of 0 with the visitor id.
  kit::CloudRequest UploadCamera(const char* fixture) {
    StartSignedIn(kit::CloudPeer::FixtureText(fixture));
    uint32_t id = 0;
    QZMESSAGE m = Upload(Request(Picture("face.jpg", kPicture), kCamera), &id);
    EXPECT_EQ(0, m.iParam0);
    EXPECT_EQ("vis-up-0001", std::string(m.acText));
    EXPECT_EQ("Success", TextOf(m));
    EXPECT_EQ(1u, Uploads());
    return Uploads() == 1 ? RequestsOf("uploadFacePicByUser")[0] : kit::CloudRequest();
  }
};


TEST_F(FaceUploadTest, OverTlsTheBodyArrivesWholeAndTheVisitorIdIsTheResult) {
  const kit::CloudRequest up = UploadCamera("visitors");
  EXPECT_EQ("https", up.scheme);
  EXPECT_EQ("POST", up.method);
  EXPECT_EQ("/qcss/face/v1/uploadFacePicByUser", up.path);
  EXPECT_FALSE(up.Query("bizToken").empty());
  EXPECT_EQ("multipart/mixed", up.Header("Accept"));
  EXPECT_EQ("multipart/mixed;boundary=--upload-pic-by-user-boundary--", up.Header("Content-Type"));
  const std::string json = std::string("\r\n{\"deviceId\":\"") + kCamera +
                           "\",\"channelId\":0,\"isWatch\":true,\"mediaIdList\":[\"0\"]}\r\n";
  EXPECT_EQ(uploadpictest::ExpectedBody(json, kPicture), up.rawBody);
  EXPECT_EQ(std::to_string(up.rawBody.size()), up.Header("Content-Length"));
  // The token asked for is the media service's.
  ASSERT_FALSE(RequestsOf("getBizToken").empty());
  EXPECT_EQ("ipc.media", RequestsOf("getBizToken").back().BodyValue("bizServiceId"));
}

TEST_F(FaceUploadTest, TheAnswerDecidesTheResult) {
  StartSignedIn(kit::CloudPeer::FixtureText("visitors"));
  const std::string path = Picture("face.jpg", kPicture);
  struct Case {
    int device;
    int32_t code, subCode;
    std::string text;
  } cases[] = {
      // The object after other bytes of the answer.
      {3, 0, 0, "v1"},
      // The cloud refuses: -10 with its code, and no second attempt.
      {2, -10, -1, ""},
      // An id of 64 characters is kept whole.
      {6, 0, 0, "len64-" + std::string(58, 'u')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    const size_t before = Uploads();
    uint32_t id = 0;
    QZMESSAGE m = Upload(Request(path, DeviceId(c.device), 1), &id);
    EXPECT_EQ(c.code, m.iParam0);
    EXPECT_EQ(c.subCode, static_cast<int32_t>(m.llParam));
    EXPECT_EQ(c.text, std::string(m.acText));
    EXPECT_EQ(before + 1, Uploads());
    EXPECT_EQ("\"1\"", RequestsOf("uploadFacePicByUser").back().rawBody.substr(
                           RequestsOf("uploadFacePicByUser").back().rawBody.find("\"comparisonType\":") + 17, 3));
  }
}

TEST_F(FaceUploadTest, OverPlainHttpTheSameBodyGoesToTheAddressPort) {
  const kit::CloudRequest up = UploadCamera("face_upload_http");
  EXPECT_EQ("http", up.scheme);
  EXPECT_EQ("http", up.listener);
}

TEST_F(FaceUploadTest, AnUnreadableAnswerIsTriedAgainUntilTheFifthFailure) {
  StartSignedIn(kit::CloudPeer::FixtureText("visitors"));
  const std::string path = Picture("face.jpg", kPicture);
  kit::LogCapture log("orvex-face-upload-log-", QZWLOG_MOD_ENGINE, QZWLOG_INFO);
  ASSERT_TRUE(log.Opened());
  PlatClockSetManual(1);
  uint32_t id = 0;
  ASSERT_EQ(0, ctx->CloudReqUploadUserDefPicByMultiPart(&id, Request(path, DeviceId(4))));
  // Each failed attempt waits 5 to 30 s on the engine's clock before a new
  // connection with the body built again; nothing goes out meanwhile. The
  // pause is taken from the task's log line, and the clock moved by it.
  for (size_t attempt = 1; attempt <= 4; attempt++) {
    int seconds = -1;
    ASSERT_TRUE(kit::Eventually([&] { return (seconds = PauseOf(log.Peek(), attempt)) >= 0; }, 20000)) << attempt;
    EXPECT_GE(seconds, 5);
    EXPECT_LE(seconds, 30);
    EXPECT_EQ(attempt, Uploads());
    EXPECT_TRUE(MessagesOf(id).empty());
    PlatClockAdvanceMs(static_cast<uint64_t>(seconds) * 1000u + 1u);
    ASSERT_TRUE(kit::Eventually([&] { return Uploads() == attempt + 1; }, 20000)) << attempt;
  }
  QZMESSAGE m = FinalOf(id);
  EXPECT_EQ(-1, m.iParam0);
  EXPECT_EQ(5u, Uploads());
  EXPECT_EQ(1u, MessagesOf(id).size());
  for (const kit::CloudRequest& r : RequestsOf("uploadFacePicByUser")) EXPECT_EQ(RequestsOf("uploadFacePicByUser")[0].rawBody, r.rawBody);
}

TEST_F(FaceUploadTest, APictureThatCannotGoIsRefusedBeforeAnythingIsSent) {
  StartSignedIn(kit::CloudPeer::FixtureText("visitors"));
  const size_t tokens = RequestsOf("getBizToken").size();
  struct Case {
    const char* name;
    std::string path;
  } cases[] = {
      {"missing", tmp.Path() + "/none.jpg"},
      {"empty", Picture("empty.jpg", "")},
      {"not a JPEG", Picture("face.png", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(100, 'p'))},
      {"too large", Picture("huge.jpg", std::string("\xFF\xD8\xFF\xE0", 4) +
                                            std::string(static_cast<size_t>(kUploadPicMaxPictureBytes), 'h'))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t id = 0;
    QZMESSAGE m = Upload(Request(c.path, kCamera), &id);
    EXPECT_EQ(-1, m.iParam0);
    EXPECT_EQ("Failed", TextOf(m));
  }
  EXPECT_EQ(tokens, RequestsOf("getBizToken").size());
  EXPECT_EQ(0u, Uploads());
  // A path that does not end inside its field makes no task.
  IPCAppUploadUserDefPicInfo r = Request(cases[0].path, kCamera);
  memset(r.picturePath, 'p', sizeof(r.picturePath));
  uint32_t id = 0;
  EXPECT_EQ(-4, ctx->CloudReqUploadUserDefPicByMultiPart(&id, r));
}

TEST_F(FaceUploadTest, ANeverAnsweredTokenTimesOutAndACancelEndsTheUpload) {
  StartSignedIn(kit::CloudPeer::FixtureText("visitors"));
  const std::string path = Picture("face.jpg", kPicture);
  ASSERT_TRUE(cloud.SetFaults(R"({"rules": [{"comm": "getBizToken", "fault": "hold"}]})"));
  PlatClockSetManual(1);
  uint32_t id = 0;
  ASSERT_EQ(0, ctx->CloudReqUploadUserDefPicByMultiPart(&id, Request(path, kCamera)));
  ASSERT_TRUE(kit::Eventually([&] { return !RequestsOf("getBizToken").empty() &&
                                           RequestsOf("getBizToken").back().fault == "hold"; }, 20000));
  // The clock moves on until the result comes: the task may stamp its send
  // after the stand-in has recorded the request.
  EXPECT_TRUE(kit::Eventually(
      [&] {
        PlatClockAdvanceMs(1000);
        return !MessagesOf(id).empty();
      },
      40000));
  QZMESSAGE m = FinalOf(id);
  EXPECT_EQ(-2, m.iParam0);
  EXPECT_EQ("Timeout", TextOf(m));
  EXPECT_EQ(0u, Uploads());

  // A cancel while the cloud holds the upload's answer.
  ASSERT_TRUE(cloud.SetFaults(R"({"rules": [{"comm": "uploadFacePicByUser", "fault": "hold"}]})"));
  ASSERT_EQ(0, ctx->CloudReqUploadUserDefPicByMultiPart(&id, Request(path, kCamera)));
  ASSERT_TRUE(kit::Eventually([&] { return Uploads() == 1; }, 20000));
  EXPECT_EQ(0, ctx->CancelExecutorTask(id));
  m = FinalOf(id);
  EXPECT_EQ(-13, m.iParam0);
  EXPECT_EQ(1u, MessagesOf(id).size());
}

}  // namespace faceuploadtest
