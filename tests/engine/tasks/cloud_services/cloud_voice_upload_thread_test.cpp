// orvex-test-label: tsan
// The recorded-voice upload end to end through the app context against the
// stand-in cloud's voice service (fixtures/voices.json): the upload token
// first, then the file's bytes posted whole to the upload address with the
// business token the engine holds, over verified TLS;
// the voice the cloud made read back from the cloud-service context. A
// file that cannot go is refused before anything is sent; a business-token
// expiry is one renewal and one resend with the new token; a cloud error, a
// time-out and a cancel each end the task with its one result; neither
// token reaches the log.
#include <gtest/gtest.h>
#include "engine/comm/qzwcomm.h"

#include <fstream>
#include <string>
#include <vector>

#include "engine/comm/qzwcommhl.h"
#include "engine/context/cloud_service_context.h"
#include "engine/context/ipc_result.h"
#include "engine/tasks/cloud_services/ipc_cloud_voice_upload_task.h"
#include "platform/plat_clock.h"
#include "tests/engine/requests/cloud_peer_suite.h"
#include "tests/engine/tasks/cloud_services/cloud_service_task_kit.h"
#include "tests/engine/tasks/engine_test_kit.h"
#include "tests/kit/eventually.h"
#include "tests/kit/log_capture.h"
#include "tests/kit/temp_dir.h"
#include "vms-libs/util/qzwlog.h"

namespace cloudvoiceupload {

// The upload token the stand-in hands out and wants back (voices.json).
const char kUploadToken[] =
    "ut-0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789"
    "abcdef0123456789ab";
const std::string kVoice = std::string("RIFF\0\x01\x02\xff voice", 14);

class CloudVoiceUpload : public servicetaskkit::CloudServiceTaskTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StartSignedIn(cloudpeer::DefaultFixtureWith("voices")));
    int32_t sub = 0;
    ASSERT_EQ(0, ctx->GetBizToken(&sub));
    snprintf(pcm.format, sizeof(pcm.format), "%s", "pcm");
    pcm.sampleRate = 8000;
    pcm.bitWidth = 16;
    pcm.channel = 1;
  }
  void TearDown() override {
    PlatClockSetManual(0);
    CloudServiceTaskTest::TearDown();
  }
  // The voice requests carry the terminal id as their client id.
  void BeforeStart() override {
    ctx->SetClientInfo("test-model", "1", "1", "test-app", "1.0", "", "term-0001", nullptr, nullptr);
  }
  std::string File(const std::string& name, const std::string& bytes) {
    const std::string path = tmp.Path() + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  uint32_t Upload(const std::string& path, const char* name = "Door bell & hello") {
    uint32_t id = 0;
    EXPECT_EQ(IPC_OK, ctx->CloudReqUploadCloudVoice(&id, name, path.c_str(), &pcm));
    return id;
  }
  std::string HeldBizToken() {
    char token[QZWCOMM_TOKEN_SIZE] = {};
    ctx->GetCloudServiceComm()->GetComm()->GetBizToken(token, sizeof(token));
    return token;
  }

  kit::TempDir tmp{"orvex-voice-upload-"};
  QZWAudioFormat_s pcm{};
};

TEST_F(CloudVoiceUpload, TheFileIsPostedWholeOverVerifiedTls) {
  kit::LogCapture log("orvex-voice-upload-log-", QZWLOG_MOD_ENGINE, QZWLOG_DEBUG);
  ASSERT_TRUE(log.Opened());
  // Also the comm core and the HTTP clients, which see the address.
  QZWLogSetModule(1, QZWLOG_MOD_COMM);
  QZWLogSetModule(1, QZWLOG_MOD_NET);
  QZWLogSetModule(1, QZWLOG_MOD_GENERAL);
  const size_t tokens = RequestsOf("getUploadToken").size();
  const uint32_t id = Upload(File("greeting.pcm", kVoice));
  const QZMESSAGE m = FinalOf(id);
  EXPECT_EQ(IPC_OK, m.iParam0);
  EXPECT_STREQ("up-0001", m.acText);
  EXPECT_EQ(1u, MessagesOf(id).size());

  std::vector<kit::CloudRequest> asked = RequestsOf("getUploadToken");
  ASSERT_EQ(tokens + 1, asked.size());
  EXPECT_EQ("/biz/customVoice/v1/getUploadToken", asked.back().path);
  EXPECT_EQ("term-0001", asked.back().BodyValue("clientId"));
  const kit::CloudRequest up = RequestsOf("uploadVoice").back();
  EXPECT_EQ("https", up.scheme);
  EXPECT_EQ("POST", up.method);
  // One path, the one the task built: the core adds nothing to it.
  EXPECT_EQ("/biz/customVoice/v1/uploadVoice", up.path);
  EXPECT_TRUE(up.rawBody == kVoice) << up.rawBody.size();
  EXPECT_EQ("application/octet-stream", up.Header("Content-Type"));
  // The business token the engine holds, not an empty one.
  EXPECT_FALSE(HeldBizToken().empty());
  EXPECT_TRUE(up.query.count("bizToken") == 1 && up.query.at("bizToken") == HeldBizToken());
  EXPECT_TRUE(up.query.count("uploadToken") == 1 && up.query.at("uploadToken") == kUploadToken);
  EXPECT_NE(std::string::npos, up.rawQuery.find("&text=Door%20bell%20%26%20hello&")) << "query as sent";
  EXPECT_EQ("pcm", up.query.at("format"));
  EXPECT_EQ("8000", up.query.at("sampleRate"));
  EXPECT_EQ("16", up.query.at("bitWidth"));
  EXPECT_EQ("1", up.query.at("channel"));
  EXPECT_EQ("100", up.query.at("volume"));
  EXPECT_EQ("term-0001", up.query.at("clientId"));

  // The voice the cloud made, as its answer gave it, with the task's format.
  QZWCloudVoice_s voice{};
  ASSERT_EQ(0, Store()->GetCloudVoice("up-0001", &voice));
  EXPECT_STREQ("https://voice.cloud.test/up-0001.wav", voice.voiceUrl);
  EXPECT_EQ(1797811200, voice.expireTime);
  EXPECT_STREQ("0", voice.type);
  EXPECT_STREQ("pcm", voice.format.format);
  EXPECT_EQ(8000, voice.format.sampleRate);
  EXPECT_EQ(16, voice.format.bitWidth);
  EXPECT_EQ(1, voice.format.channel);

  const std::string text = log.Text();
  EXPECT_EQ(std::string::npos, text.find(kUploadToken)) << "the upload token was logged";
  EXPECT_EQ(std::string::npos, text.find(HeldBizToken())) << "the business token was logged";
  EXPECT_EQ(std::string::npos, text.find("ut-0123456789abcdef")) << "the upload token was logged in part";
}

TEST_F(CloudVoiceUpload, AFileThatCannotGoIsRefusedBeforeAnythingIsSent) {
  const size_t tokens = RequestsOf("getUploadToken").size();
  const size_t uploads = RequestsOf("uploadVoice").size();
  const struct Case {
    const char* name;
    std::string path;
  } cases[] = {
      {"missing", tmp.Path() + "/none.pcm"},
      {"empty", File("empty.pcm", "")},
      {"too large", File("huge.pcm", std::string(IPC_VOICE_UPLOAD_MAX_BYTES + 1, 'v'))},
      {"a folder", tmp.Path()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t id = Upload(c.path);
    const QZMESSAGE m = FinalOf(id);
    EXPECT_EQ(IPC_ERR, m.iParam0);
    EXPECT_STREQ("", m.acText);
    EXPECT_EQ(1u, MessagesOf(id).size());
  }
  EXPECT_EQ(tokens, RequestsOf("getUploadToken").size());
  EXPECT_EQ(uploads, RequestsOf("uploadVoice").size());
  // At the largest size the file still goes, whole.
  const uint32_t id = Upload(File("largest.pcm", std::string(IPC_VOICE_UPLOAD_MAX_BYTES, 'v')));
  EXPECT_EQ(IPC_OK, FinalOf(id).iParam0);
  EXPECT_EQ(static_cast<size_t>(IPC_VOICE_UPLOAD_MAX_BYTES), RequestsOf("uploadVoice").back().rawBody.size());
  // Arguments the task cannot take: nothing posted.
  uint32_t none = 0;
  const std::string path = File("v.pcm", kVoice);
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->CloudReqUploadCloudVoice(&none, nullptr, path.c_str(), &pcm));
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->CloudReqUploadCloudVoice(&none, "n", nullptr, &pcm));
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->CloudReqUploadCloudVoice(&none, "n", "", &pcm));
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->CloudReqUploadCloudVoice(&none, "n", path.c_str(), nullptr));
  EXPECT_EQ(IPC_ERR_ARGUMENT,
            ctx->CloudReqUploadCloudVoice(&none, std::string(QZW_VOICE_TEXT_BYTES, 'n').c_str(), path.c_str(), &pcm));
  // A name of 86 characters that take three each once encoded does not fit
  // its room in the address; one of 40 goes, encoded.
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->CloudReqUploadCloudVoice(&none, std::string(86, '&').c_str(), path.c_str(), &pcm));
  EXPECT_EQ(tokens, RequestsOf("getUploadToken").size() - 1);
  const uint32_t fits = Upload(path, std::string(40, '&').c_str());
  EXPECT_EQ(IPC_OK, FinalOf(fits).iParam0);
  EXPECT_EQ(std::string(40, '&'), RequestsOf("uploadVoice").back().query.at("text"));
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->CloudReqUploadCloudVoice(&none, "n", std::string(512, 'p').c_str(), &pcm));
}

TEST_F(CloudVoiceUpload, AFailedStepEndsTheTaskWithItsCode) {
  const struct Case {
    const char* faults;
    int32_t code;
    int64_t subCode;
    const char* text;
    size_t renewals;  // business-token requests of the task
    size_t tokens;    // upload-token requests
    size_t uploads;   // upload posts
  } cases[] = {
      {R"({"rules": [{"comm": "getUploadToken", "fault": "error", "code": -81999}]})", IPC_ERR_SERVER, -81999, "", 0,
       1, 0},
      {R"({"rules": [{"comm": "uploadVoice", "fault": "error", "code": -82999}]})", IPC_ERR_SERVER, -82999, "", 0, 1,
       1},
      // An upload token answer without a token: nothing to upload with.
      {R"({"rules": [{"comm": "getUploadToken", "fault": "status", "status": 200}]})", IPC_ERR, 0, "", 0, 1, 0},
      // An upload answer that is no reply of the cloud's: no voice stored.
      {R"({"rules": [{"comm": "uploadVoice", "fault": "status", "status": 200}]})", IPC_ERR, 0, "", 0, 1, 1},
      // One renewal and one resend of the same file with the new token.
      {R"({"rules": [{"comm": "uploadVoice", "nth": 1, "fault": "biz_expired", "code": -81700}]})", IPC_OK, 0,
       "up-0001", 1, 1, 2},
      {R"({"rules": [{"comm": "uploadVoice", "fault": "biz_expired", "code": -81700}]})", IPC_ERR_SERVER, -81700, "",
       1, 1, 2},
  };
  const std::string path = File("greeting.pcm", kVoice);
  bool uploaded = false;  // once a row stored the voice
  for (const Case& c : cases) {
    SCOPED_TRACE(c.faults);
    ASSERT_TRUE(cloud.SetFaults(c.faults));
    const size_t renewals = RequestsOf("getBizToken").size();
    const size_t tokens = RequestsOf("getUploadToken").size();
    const size_t uploads = RequestsOf("uploadVoice").size();
    const std::string before = HeldBizToken();
    const uint32_t id = Upload(path);
    const QZMESSAGE m = FinalOf(id);
    EXPECT_EQ(c.code, m.iParam0);
    EXPECT_EQ(c.subCode, m.llParam);
    EXPECT_STREQ(c.text, m.acText);
    EXPECT_EQ(1u, MessagesOf(id).size());
    // A failed upload stores no voice.
    QZWCloudVoice_s voice{};
    uploaded = uploaded || c.code == IPC_OK;
    EXPECT_EQ(uploaded, Store()->GetCloudVoice("up-0001", &voice) == 0);
    EXPECT_EQ(c.renewals, RequestsOf("getBizToken").size() - renewals);
    EXPECT_EQ(c.tokens, RequestsOf("getUploadToken").size() - tokens);
    const std::vector<kit::CloudRequest> posted = RequestsOf("uploadVoice");
    ASSERT_EQ(c.uploads, posted.size() - uploads);
    if (c.uploads == 2) {
      // The resend: the renewed token, and the same bytes (the stand-in
      // keeps the body of a request it answered).
      if (c.code == IPC_OK) {
        EXPECT_TRUE(posted[uploads + 1].rawBody == kVoice);
      }
      EXPECT_TRUE(posted[uploads].query.at("bizToken") == before);
      EXPECT_TRUE(posted[uploads + 1].query.at("bizToken") == HeldBizToken());
      EXPECT_FALSE(before == HeldBizToken());
    }
    ASSERT_TRUE(cloud.ClearFaults());
  }
}

// An upload the cloud never answers: a cancel, or its time-out on the
// test's clock, each ends the task with one result.
TEST_F(CloudVoiceUpload, ACancelOrATimeOutEndsTheUploadWithOneResult) {
  ASSERT_TRUE(cloud.SetFaults(R"({"rules": [{"comm": "uploadVoice", "fault": "hold", "ms": 90000}]})"));
  const std::string path = File("greeting.pcm", kVoice);
  const struct Case {
    const char* name;
    bool cancel;
    int32_t result;
  } cases[] = {{"cancel", true, IPC_ERR_CANCELLED}, {"time-out", false, IPC_ERR_TIMEOUT}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlatClockSetManual(1);
    const size_t uploads = RequestsOf("uploadVoice").size();
    const uint32_t id = Upload(path);
    ASSERT_TRUE(kit::Eventually([&] { return RequestsOf("uploadVoice").size() == uploads + 1; }, 20000));
    QZMESSAGE m;
    if (c.cancel) {
      ASSERT_EQ(0, ctx->CancelExecutorTask(id));
      m = FinalOf(id);
    } else {
      ASSERT_TRUE(taskkit::ResultOnceTheClockRunsOut(*log, id, &m, 90));
    }
    EXPECT_EQ(c.result, m.iParam0);
    EXPECT_EQ(1u, MessagesOf(id).size());
    PlatClockSetManual(0);
  }
}

}  // namespace cloudvoiceupload
