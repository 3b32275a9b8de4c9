// The stand-in cloud's custom-voice service driven by libcurl: a conversion
// polled until its voice URL arrives (one sequence per file id), the voice
// list paged by start with its total, download locations of the ids asked
// for, failed deletions, and the voice file upload: its URL's query with the
// name percent-encoded, the body taken byte for byte, the business and
// upload tokens checked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/peers/cloud/cloud_service_suite.h"

namespace cloudvoicespeer {

using namespace cloudtest;

// Runs the voice commands against a peer started afresh for each test, through the suite's Call
// or, where the query or listener differs, a direct Post. Replies are read by dotted path with
// Json, and the upload tests also compare the request the peer recorded. Several checks rest on
// state the peer keeps between calls, so the order of calls within a test matters. Boundary values
// come from fixture entries whose lengths sit on either side of a field's limit.
constexpr char kVoice[] = "biz/customVoice/v1";

class CloudPeerVoicesTest : public CloudServiceSuite {
 protected:
  void SetUp() override { StartWith("voices", kVoice); }
};

TEST_F(CloudPeerVoicesTest, AConversionIsPolledUntilItsVoiceUrlArrives) {
  Json job(Call(Route("words2voice"),
                "{\"clientId\":\"terminal-1\",\"audioInfo\":{\"text\":\"Hello\",\"voiceType\":\"female\",\"tone\":\"warm\","
                "\"speechRate\":0,\"format\":\"pcm\",\"sampleRate\":8000,\"bitWidth\":16,\"channel\":1,\"volume\":100}}")
               .body);
  ASSERT_EQ(job.Get("result.fileId"), "tts-0001");
  const struct Case {
    const char* fileId;
    // Element n is the answer expected to poll n + 1, so the list's length also sets how many
    // polls are made. For tts-0001 polls 1 and 2 give an empty URL and polls 3 and 4 the same
    // finished one.
    std::vector<std::string> urls;  // per poll
  } cases[] = {
      {"tts-0001", {"", "", "https://voice.cloud.test/tts-0001.wav", "https://voice.cloud.test/tts-0001.wav"}},
      {"tts-never", {"", "", ""}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> urls;
    for (size_t n = 0; n < c.urls.size(); ++n) {
      Json j(Call(Route("getTransResult"),
                  std::string("{\"fileId\":\"") + c.fileId + "\",\"retryTimes\":" + std::to_string(n + 1) + "}")
                 .body);
      // Get returns "" for an absent key as well as for an empty text, so the type check is what
      // proves that a pending reply still carries voiceUrl.
      EXPECT_EQ(j.Type("result.voiceUrl"), "text");
      EXPECT_EQ(j.Type("result.expireTime"), "number");
      EXPECT_EQ(j.Type("result.retryTimes"), "number");
      urls.push_back(j.Get("result.voiceUrl"));
    }
    EXPECT_EQ(urls, c.urls) << c.fileId;
  }
  // URLs at and one over the voice URL's room of 512.
  EXPECT_EQ(Json(Call(Route("getTransResult"), "{\"fileId\":\"tts-at\",\"retryTimes\":1}").body).Length("result.voiceUrl"),
            511);
  // Length leaves out a terminating zero: the 511 characters above fill 512 bytes with it, while
  // these 512 would need 513.
  EXPECT_EQ(Json(Call(Route("getTransResult"), "{\"fileId\":\"tts-over\",\"retryTimes\":1}").body).Length("result.voiceUrl"),
            512);
}

TEST_F(CloudPeerVoicesTest, TheVoiceListPagesByStartAndLocationsAnswerTheIdsAskedFor) {
  const struct Case {
    int type;
    int total;
    // With a limit of 30, a total of 65 splits into 30, 30 and 5. A start past the end must still
    // answer with an empty list: Count gives 0 for that and -1 when there is no list.
    std::vector<int> pages;  // entries at starts 0, 30, 60
  } cases[] = {{1, 65, {30, 30, 5}}, {0, 0, {0, 0, 0}}, {2, 4, {4, 0, 0}}};
  for (const Case& c : cases) {
    std::vector<int> pages;
    for (int start : {0, 30, 60}) {
      Json j(Call(Route("getVoiceListByPage"), "{\"limit\":30,\"start\":" + std::to_string(start) +
                                                   ",\"type\":" + std::to_string(c.type) + "}")
                 .body);
      EXPECT_EQ(j.Get("result.total"), std::to_string(c.total)) << c.type;
      pages.push_back(j.Count("result.voiceFileList"));
    }
    EXPECT_EQ(pages, c.pages) << "type " << c.type;
  }
  Json edge(Call(Route("getVoiceListByPage"), "{\"limit\":30,\"start\":0,\"type\":2}").body);
  EXPECT_EQ(edge.Length("result.voiceFileList.0.text"), 255);
  EXPECT_EQ(edge.Length("result.voiceFileList.1.text"), 256);
  // Has separates an entry without the key from one whose text is empty, which Get reads alike.
  EXPECT_FALSE(edge.Has("result.voiceFileList.2.text"));
  EXPECT_EQ(edge.Get("result.voiceFileList.3.text"), "");

  Json loc(Call(Route("getVoiceLocations"), "{\"fileIdList\":[\"cv-001\",\"cv-unknown\",\"cv-003\"]}").body);
  // The unknown id is left out rather than answered with an empty entry, so cv-003, third in the
  // request, is at index 1 below.
  ASSERT_EQ(loc.Count("result.voiceFileList"), 2);
  ExpectKeyTypes(loc, "result.voiceFileList.1",
                 {{"fileId", "text"}, {"voiceUrl", "text"}, {"expireTime", "number"}, {"type", "text"},
                  {"format", "text"}, {"sampleRate", "number"}, {"bitWidth", "number"}, {"channel", "number"}});
  EXPECT_EQ(loc.Get("result.voiceFileList.1.fileId"), "cv-003");
  EXPECT_EQ(loc.Get("result.voiceFileList.1.channel"), "2");
  Json rooms(Call(Route("getVoiceLocations"), "{\"fileIdList\":[\"cv-at\",\"cv-over\"]}").body);
  EXPECT_EQ(rooms.Length("result.voiceFileList.0.voiceUrl"), 511);
  EXPECT_EQ(rooms.Length("result.voiceFileList.0.format"), 3);
  EXPECT_EQ(rooms.Length("result.voiceFileList.1.voiceUrl"), 512);
  EXPECT_EQ(rooms.Length("result.voiceFileList.1.format"), 4);

  Json del(Call(Route("deleteVoices"), "{\"fileIdList\":[\"cv-001\",\"cv-keep\"]}").body);
  ASSERT_EQ(del.Count("result.failedFileIdList"), 1);
  // Only the id that could not be deleted is listed; cv-001 is not reported.
  EXPECT_EQ(del.Get("result.failedFileIdList.0"), "cv-keep");
  for (const char* comm : {"modifyVoiceText", "uploadNotify"})
    EXPECT_EQ(Json(Call(Route(comm), "{\"fileId\":\"tts-0001\",\"text\":\"Door\",\"state\":1}").body).Get("error_code"), "0");
}

TEST_F(CloudPeerVoicesTest, AVoiceFileIsTakenWholeWithItsNameEncodedInTheQuery) {
  Json up(Call(Route("getUploadToken"), "{\"clientId\":\"terminal-1\"}").body);
  const std::string uploadToken = up.Get("result.uploadToken");
  ASSERT_EQ(uploadToken.size(), 127u);
  EXPECT_EQ(up.Type("result.expireTime"), "number");
  // Starts with & because it is appended right after the bizToken value. The name is already
  // encoded here: a bare & inside it would end the text parameter early.
  const std::string query = "&uploadToken=" + uploadToken +
                            "&text=Front%20door%20%26%20bell&format=pcm&sampleRate=8000&bitWidth=16&channel=1"
                            "&volume=100&clientId=terminal-1";
  // The explicit length of 9 keeps the bytes after the embedded zero; without it the string would
  // stop at "RIFF".
  std::string voice("RIFF\x00\x01\xFF\r\n", 9);
  // As 7 is odd, the low byte runs through all 256 values before repeating, so the 3009-byte body
  // holds every possible octet.
  for (int i = 0; i < 3000; ++i) voice.push_back(static_cast<char>((i * 7) & 0xFF));
  const std::vector<std::string> octets = {"Content-Type: application/octet-stream"};
  const struct Case {
    const char* why;
    std::string bizToken;
    std::string query;
    std::string body;
    const char* code;
  } cases[] = {
      {"a voice file", biz_, query, voice, "0"},
      {"an empty file", biz_, query, "", "0"},
      {"an empty business token", "", query, voice, "-81700"},
      {"another upload token", biz_, "&uploadToken=ut-other&text=x&format=pcm", voice, "-40101"},
  };
  for (const Case& c : cases) {
    // Built by hand because Call always sends biz_ and has no place for further query parameters.
    Answer a = Post(cloud_, cloud_.Url() + "/" + kVoice + "/uploadVoice?bizToken=" + c.bizToken + c.query, c.body,
                         octets);
    Json j(a.body);
    EXPECT_EQ(j.Get("error_code"), c.code) << c.why;
    // Must directly follow the Post, since Last returns the newest recorded request. Refused
    // uploads are recorded too, body included.
    kit::CloudRequest r = Last();
    EXPECT_EQ(r.comm, "uploadVoice") << c.why;
    EXPECT_TRUE(r.rawBody == c.body) << c.why;
    if (std::string(c.code) == "0") {
      EXPECT_EQ(j.Get("result.fileId"), "up-0001");
      EXPECT_EQ(j.Type("result.voiceUrl"), "text");
      EXPECT_EQ(j.Type("result.expireTime"), "number");
      EXPECT_EQ(r.Query("text"), "Front door & bell");
      // Query gives the decoded name; the raw query shows the encoding that was actually sent.
      EXPECT_NE(r.rawQuery.find("text=Front%20door%20%26%20bell&"), std::string::npos) << r.rawQuery;
    }
  }
}

// With the plain-HTTP fixture the service's business token names the plain
// listener, where the token and the voice file are served as over TLS.
TEST_F(CloudPeerVoicesTest, ThePlainFixtureServesTheUploadOverHttp) {
  // SetUp has already started the peer with the other fixture, so it is stopped first; StartWith
  // then replaces token_ and biz_ with those of the new run.
  cloud_.Stop();
  StartWith("voices_http", kVoice);
  Json biz(Post(cloud_, cloud_.Url() + "/biz/basicService/v1/getBizToken?token=" + token_,
                "{\"bizServiceId\":\"ipc.appService\"}")
               .body);
  const std::string plain = biz.Get("result.url");
  EXPECT_EQ(plain, cloud_.Url("http"));
  Json up(Post(cloud_, plain + "/" + kVoice + "/getUploadToken?bizToken=" + biz_, "{\"clientId\":\"terminal-1\"}").body);
  ASSERT_EQ(up.Get("error_code"), "0");
  const std::string voice = "RIFF-plain";
  Answer a = Post(cloud_,
                  plain + "/" + kVoice + "/uploadVoice?bizToken=" + biz_ + "&uploadToken=" + up.Get("result.uploadToken") +
                      "&text=Bell&format=pcm&sampleRate=8000&bitWidth=16&channel=1&volume=100&clientId=terminal-1",
                  voice, {"Content-Type: application/octet-stream"});
  EXPECT_EQ(Json(a.body).Get("result.fileId"), "up-0001");
  kit::CloudRequest r = Last();
  // The recorded scheme shows that the upload arrived through the plain listener.
  EXPECT_EQ(r.scheme, "http");
  EXPECT_EQ(r.comm, "uploadVoice");
  EXPECT_TRUE(r.rawBody == voice);
}

}  // namespace cloudvoicespeer
