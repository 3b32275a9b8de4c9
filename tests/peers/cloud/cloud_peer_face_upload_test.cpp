// The stand-in cloud's face picture upload driven by libcurl over HTTPS
// (the test CA) and plain HTTP: the media service's business token names
// the upload URL, the multipart/mixed body laid out part by part as the
// upload protocol writes it is taken and recorded byte for byte, the reply
// carries the visitor id, and the refusals and odd answers a device's
// fixture row gives come back as written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/peers/cloud/cloud_service_suite.h"

namespace cloudfaceuploadpeer {

using namespace cloudtest;

constexpr char kCam[] = "8000000000000000000000000000000000000001";
constexpr char kBoundary[] = "--upload-pic-by-user-boundary--";
constexpr char kUploadPath[] = "/qcss/face/v1/uploadFacePicByUser?bizToken=";

// A small picture with the bytes a body must carry unchanged: NUL, 0xFF,
// line ends and a text that looks like a boundary line.
std::string Picture() {
  std::string p("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01", 12);
  p += "\r\n--upload-pic-by-user-boundary-\r\n";
  for (int i = 0; i < 600; ++i) p.push_back(static_cast<char>(i & 0xFF));
  p += std::string("\xFF\xD9", 2);
  return p;
}

// The body as the upload protocol lays it out, item by item.
std::string Body(const std::string& json, const std::string& picture) {
  const std::string b = kBoundary;
  const std::string part = "\r\n" + json + "\r\n";
  std::string out = "\r\n--" + b + "\r\n";
  out += "Content-Disposition: form-data; filename=\"json\"; name=\"json\"\r\n";
  out += "Content-Type: application/json\r\n";
  out += "Content-Length: " + std::to_string(part.size()) + "\r\n";
  out += part;
  out += "\r\n--" + b + "\r\n";
  out += "Content-Disposition: form-data; filename=\"0\"; name=\"0\" \r\n";
  out += "Content-Type: image/jpeg\r\n";
  out += "Content-Length: " + std::to_string(picture.size()) + "\r\n";
  out += "X-Media-Id: 0\r\n\r\n";
  out += picture;
  out += "\r\n";
  out += "\r\n----upload-pic-by-user-boundary----\r\n";
  return out;
}

std::string WatchJson(const std::string& device) {
  return "{\"deviceId\":\"" + device + "\",\"channelId\":0,\"isWatch\":true,\"mediaIdList\":[\"0\"]}";
}

const std::vector<std::string> kHeaders = {"Accept: multipart/mixed",
                                           std::string("Content-Type: multipart/mixed;boundary=") + kBoundary};

class CloudPeerFaceUploadTest : public CloudServiceSuite {
 protected:
  // The media service's business token and the upload URL it names.
  void MediaToken() {
    Json j(Post(cloud_, cloud_.Url() + "/biz/basicService/v1/getBizToken?token=" + token_,
                "{\"bizServiceId\":\"ipc.media\"}")
               .body);
    ASSERT_EQ(j.Get("error_code"), "0");
    media_ = j.Get("result.bizToken");
    url_ = j.Get("result.url");
    EXPECT_EQ(j.Type("result.expireIn"), "number");
  }
  Answer Upload(const std::string& body, const std::string& token,
                const std::vector<std::string>& headers = kHeaders) {
    return Post(cloud_, url_ + kUploadPath + token, body, headers);
  }
  std::string media_, url_;
};

TEST_F(CloudPeerFaceUploadTest, TheMultipartBodyIsTakenWholeOverHttpsAndHttp) {
  const struct Case {
    const char* fixture;
    const char* listener;
    const char* scheme;
  } cases[] = {{"visitors", "main", "https"}, {"face_upload_http", "http", "http"}};
  for (const Case& c : cases) {
    StartWith(c.fixture);
    MediaToken();
    EXPECT_EQ(url_, cloud_.Url(c.listener)) << c.fixture;
    const std::string watch = Body(WatchJson(kCam), Picture());
    const std::string compare = Body(std::string("{\"deviceId\":\"") + kCam +
                                         "\",\"channelId\":0,\"isWatch\":false,\"comparisonType\":\"1\","
                                         "\"mediaIdList\":[\"0\"]}",
                                     Picture());
    for (const std::string& body : {watch, compare}) {
      Answer a = Upload(body, media_);
      ASSERT_EQ(a.result, CURLE_OK) << c.fixture;
      Json j(a.body);
      EXPECT_EQ(j.Get("error_code"), "0") << a.body;
      EXPECT_EQ(j.Get("result.visitorId"), "vis-up-0001");
      kit::CloudRequest r = Last();
      EXPECT_EQ(r.scheme, c.scheme);
      EXPECT_EQ(r.comm, "uploadFacePicByUser");
      EXPECT_EQ(r.Query("bizToken"), media_);
      EXPECT_EQ(r.rawBody.size(), body.size());
      EXPECT_TRUE(r.rawBody == body) << "the recorded body differs from the body sent";
      EXPECT_EQ(r.Header("Accept"), "multipart/mixed");
    }
    cloud_.Stop();
  }
}

TEST_F(CloudPeerFaceUploadTest, EachDeviceRowGivesItsAnswerAndBrokenUploadsAreRefused) {
  StartWith("visitors");
  MediaToken();
  const struct Case {
    const char* device;
    const char* errorCode;  // "" when the answer is not the JSON envelope
    const char* bodyHas;    // a text the answer holds
  } cases[] = {
      {"8000000000000000000000000000000000000002", "-1", "error_code"},
      {"8000000000000000000000000000000000000003", "", "--reply-- {\"error_code\":0,\"result\":{\"visitorId\":\"v1\"}}"},
      {"8000000000000000000000000000000000000004", "", "no object in this answer"},
      {"8000000000000000000000000000000000000005", "", "{\"result\":{\"visitorId\":\"v5\"}}"},
      {"8000000000000000000000000000000000000006", "0", "\"visitorId\": \"len64-"},
  };
  for (const Case& c : cases) {
    Answer a = Upload(Body(WatchJson(c.device), Picture()), media_);
    EXPECT_NE(a.body.find(c.bodyHas), std::string::npos) << c.device << ": " << a.body;
    if (*c.errorCode != '\0') {
      EXPECT_EQ(Json(a.body).Get("error_code"), c.errorCode) << c.device;
    }
  }
  const std::string good = Body(WatchJson(kCam), Picture());
  const struct Refusal {
    const char* why;
    std::string body;
    std::string token;
    std::vector<std::string> headers;
    const char* code;
  } refusals[] = {
      {"the account's own business token", good, biz_, kHeaders, "-81700"},
      {"no business token", good, "", kHeaders, "-81700"},
      {"not multipart", good, media_, {"Content-Type: application/json"}, "-40101"},
      {"no closing boundary", good.substr(0, good.size() - 8), media_, kHeaders, "-40101"},
      {"a JSON part that does not parse", Body("{\"deviceId\":", Picture()), media_, kHeaders, "-40101"},
  };
  for (const Refusal& r : refusals) EXPECT_EQ(Json(Upload(r.body, r.token, r.headers).body).Get("error_code"), r.code) << r.why;
  // A scripted expiry revokes the media token: the next upload with it is refused too.
  ASSERT_TRUE(cloud_.SetFaults(R"({"rules": [{"comm": "uploadFacePicByUser", "fault": "biz_expired", "times": 1}]})"));
  EXPECT_EQ(Json(Upload(good, media_).body).Get("error_code"), "-81700");
  ASSERT_TRUE(cloud_.ClearFaults());
  EXPECT_EQ(Json(Upload(good, media_).body).Get("error_code"), "-81700");
  MediaToken();
  EXPECT_EQ(Json(Upload(good, media_).body).Get("result.visitorId"), "vis-up-0001");
}

}  // namespace cloudfaceuploadpeer
