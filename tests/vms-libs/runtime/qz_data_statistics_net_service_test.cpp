// orvex-test-label: tsan
#include <gtest/gtest.h>

#include <cjson/cJSON.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <stdio.h>
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/kit/eventually.h"
#include "tests/kit/fake_resolver.h"
#include "tests/kit/peers/http_responder.h"
#include "tests/kit/peers/peer_digest.h"
#include "tests/kit/read_file.h"
#include "tests/kit/temp_dir.h"
#include "tests/kit/peers/loopback_tls_server.h"
#include "tests/vms-libs/runtime/multipart_parts.h"
#include "platform/plat_clock.h"
#include "vms-libs/runtime/host_info.h"
#include "vms-libs/runtime/qz_crash_file_upload.h"
#include "vms-libs/runtime/qz_data_statistics_cache.h"
#include "vms-libs/runtime/qz_data_statistics_module.h"
#include "vms-libs/runtime/qz_data_statistics_net_service.h"
#include "vms-libs/runtime/ssl_context_registry.h"
#include "vms-libs/util/qzwlog.h"

namespace {

using kit::HttpReply;
using kit::HttpRequestSeen;

// Runs the module's upload service against a local TLS server and checks both what is sent and
// what stays in the cache. A test sets the server, configures the module, tracks events and calls
// ScheduleUpload; the service then sends signed batches in the background and removes, retries or
// keeps the records depending on the answer. Request handlers hand their findings to the test
// under a mutex, and the test polls for the outcome. Module and service outlive each test, so
// TearDown waits until they are idle before it takes server and resolver away.
const char* const kStatsAccess = "AK-test";
const char* const kStatsSecret = "SK-test-secret";
const char* const kUploadPath = "/api/data/appStatistics/uploadBasicData";
const char* const kStatsCrashPath = "/api/data/appStatistics/uploadCrashLog";

// The CA trusted in SetUp and the server certificate made in Start have to come from the same PKI,
// or the TLS handshake fails.
const kit::TestPki& StatsPki() { return kit::TestPki::Shared(); }

using kit::PeerBase64Md5;
using kit::PeerHmacSha1Hex;

// Keeps the latest authorization header for the log test, which reads it after the service has
// become idle.
std::string& LastHeader() {
  static std::string header;
  return header;
}

// Checks "Id=%u, AccessKey=%s, Signature=%s" against the signed text.
bool SignatureOk(const HttpRequestSeen& r, const std::string& signedBody) {
  unsigned id = 0;
  char access[128] = {0};
  char signature[64] = {0};
  std::string header = r.Header("X-Authorization");
  LastHeader() = header;
  // The widths 127 and 63 leave one byte for the terminator in each buffer. The access key ends at
  // the comma, and all three fields must be read or the header counts as malformed.
  if (sscanf(header.c_str(), "Id=%u, AccessKey=%127[^,], Signature=%63s", &id, access, signature) != 3) {
    return false;
  }
  // The signed text is the base64 MD5 of the body, the id in decimal and the request path, joined
  // by newlines. A change to any of the three gives another signature.
  std::string expected =
      PeerHmacSha1Hex(kStatsSecret, PeerBase64Md5(signedBody) + "\n" + std::to_string(id) + "\n" + r.path);
  return std::string(access) == kStatsAccess && expected == signature;
}

// What one upload request contained, decoded in the handler so that the test can compare plain
// values later.
struct Upload {
  bool signed_ok = false;
  std::string contentType;
  std::vector<std::string> names;  // "eid" of each record
  std::vector<std::string> keys;   // members of the body
};

class QZDataNetServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp.reset(new kit::TempDir("qzds-net-"));
    folder = tmp->Path();
    SslContextRegistry::Instance()->ResetForTest();
    // The registry is shared by the whole process, so it is emptied first and then trusts only the
    // test CA for this domain.
    ASSERT_EQ(0, SslContextRegistry::Instance()->AddDomain("*.test.example", StatsPki().CaPem().c_str()));
    // The test host name resolves to loopback without real DNS. The resolver keeps a pointer to
    // the member dns, so TearDown has to unset it before the fixture is destroyed.
    QZHostInfo::Instance().SetResolver(&kit::FakeResolver::Resolve, &dns);
    dns.Set("stats.test.example", {"127.0.0.1"});
    module = QZDataStatisticsModule::Instance();
    service = module->NetService();
    // A pause of 1 ms between passes lets the upload thread react quickly, and lets tests wait for
    // a number of passes.
    service->SetPassSleepMs(1);
  }
  void TearDown() override {
    // Must come first: an upload still running would lose its server, resolver and certificates to
    // the lines below, and could carry over into the next test.
    EXPECT_TRUE(WaitFor([&] { return service->IsIdle() && service->PendingBatches() == 0; }));
    // Crash log uploads are counted apart from the service, so an idle service doesn't mean they
    // have ended.
    EXPECT_TRUE(WaitFor([] { return QZCrashFileUploadNetService::LiveCount() == 0; }));
    PlatClockSetManual(0);
    http.Stop();
    QZHostInfo::Instance().SetResolver(nullptr, nullptr);
    SslContextRegistry::Instance()->ResetForTest();
  }

  // Serves the upload path with the given answer and records each upload.
  void Serve(const std::string& answer) {
    http.On(kUploadPath, [this, answer](const HttpRequestSeen& r) {
      Upload u;
      // Checked against the raw bytes of the body, since the signature covers exactly the text
      // that was sent.
      u.signed_ok = SignatureOk(r, r.body);
      u.contentType = r.Header("Content-Type");
      cJSON* root = cJSON_Parse(r.body.c_str());
      if (root != nullptr) {
        // cJSON keeps members in the order of the text, so keys also records their order. A body
        // that isn't JSON leaves names and keys empty.
        for (cJSON* c = root->child; c != nullptr; c = c->next) u.keys.push_back(c->string);
        cJSON* item = nullptr;
        cJSON_ArrayForEach(item, cJSON_GetObjectItem(root, "el")) {
          u.names.push_back(cJSON_GetObjectItem(item, "eid")->valuestring);
        }
        cJSON_Delete(root);
      }
      {
        std::lock_guard<std::mutex> hold(mu);
        uploads.push_back(u);
      }
      HttpReply reply;
      reply.body = answer;
      reply.headers = {{"Content-Type", "application/json"}};
      return reply;
    });
  }
  int Start() {
    // The certificate names the same host that SetServer is given, and the port is known only once
    // the server has started.
    int port = http.StartTls(StatsPki().MakeLeaf("", {"DNS:stats.test.example"}));
    EXPECT_EQ(0, module->SetServer("https://stats.test.example", port));
    return port;
  }
  void Configure(int32_t enabled) {
    QZDataCommonParams p;
    p.apn = "tool";
    p.apv = "1.0";
    p.sr = "desktop";
    p.sv = "12";
    p.plv = "linux";
    // Kind 1 leaves the module without a strategy object, so these tests call ScheduleUpload
    // themselves.
    module->Configure(p, "uvi-1", folder.c_str(), 1, enabled, kStatsAccess, kStatsSecret);
  }
  // Returns a copy made under the lock, so a test can look through it while further uploads
  // arrive.
  std::vector<Upload> Uploads() {
    std::lock_guard<std::mutex> hold(mu);
    return uploads;
  }
  size_t UploadCount() { return Uploads().size(); }

  static bool WaitFor(const std::function<bool()>& done, int ms = 10000) {
    return kit::Eventually(done, ms);
  }

  // Moves the manual clock to the end of the retry wait in progress.
  void EndRetryWait() {
    ASSERT_TRUE(WaitFor([&] { return service->RetryDeadlineMs() != 0; }));
    // The deadline is read once and kept, because the last check has to tell this wait from the
    // next one.
    uint64_t deadline = service->RetryDeadlineMs();
    uint64_t now = PlatClockMonotonicMs();
    // Both values are unsigned, so a clock already past the deadline needs the guard. A deadline
    // of 9000 at time 4000 advances by 5000; at time 9500 it advances by 0 instead of wrapping to
    // a huge number.
    PlatClockAdvanceMs(deadline > now ? deadline - now : 0);
    // Ended: the deadline is gone, or already that of the next wait.
    ASSERT_TRUE(WaitFor([&] { return service->RetryDeadlineMs() != deadline; }));
  }

  std::unique_ptr<kit::TempDir> tmp;
  std::string folder;
  kit::FakeResolver dns;
  kit::HttpResponder http;
  QZDataStatisticsModule* module = nullptr;
  QZDataStatisticsNetService* service = nullptr;
  std::mutex mu;
  std::vector<Upload> uploads;
};

// Declared first: later tests set extra parameters, tz and lg for good.
TEST_F(QZDataNetServiceTest, BodyHasOnlyTheFixedMembersUntilOptionalOnesAreSet) {
  Configure(0);
  QZDataEventRecord records[2];
  records[0].name = "a";
  records[1].name = "b";
  // Takes over the text that BuildBody returns: it parses it, checks the fixed parts and frees it
  // with cJSON_free, so each call needs a freshly built body.
  auto keysOf = [&](char* text) {
    std::vector<std::string> keys;
    cJSON* root = cJSON_Parse(text);
    for (cJSON* c = root->child; c != nullptr; c = c->next) keys.push_back(c->string);
    EXPECT_EQ(2, cJSON_GetArraySize(cJSON_GetObjectItem(root, "el")));
    cJSON* srp = cJSON_GetObjectItem(root, "srp");
    std::vector<std::string> srpKeys;
    for (cJSON* c = srp->child; c != nullptr; c = c->next) srpKeys.push_back(c->string);
    // sr was set together with these four but is sent as a member of the body itself, not inside
    // srp.
    EXPECT_EQ((std::vector<std::string>{"apn", "apv", "plv", "sv"}), srpKeys);
    EXPECT_STREQ("uvi-1", cJSON_GetObjectItem(root, "uvi")->valuestring);
    EXPECT_STREQ("desktop", cJSON_GetObjectItem(root, "sr")->valuestring);
    cJSON_Delete(root);
    cJSON_free(text);
    return keys;
  };
  EXPECT_EQ((std::vector<std::string>{"uvi", "sr", "srp", "el"}), keysOf(service->BuildBody(records, 2)));
  module->SetExtraParam("channel", "beta");
  module->SetTz(8);
  module->SetLg("en");
  // The optional members go between srp and el, so the record list stays last.
  EXPECT_EQ((std::vector<std::string>{"uvi", "sr", "srp", "ex", "tz", "lg", "el"}),
            keysOf(service->BuildBody(records, 2)));
}

TEST_F(QZDataNetServiceTest, AuthorizationIsTheHmacOfTheBodyDigestIdAndPath) {
  service->SetCredentials(kStatsAccess, kStatsSecret);
  char out[256];
  ASSERT_EQ(0, service->BuildAuthorization(out, sizeof(out), 0x06000005u, "{\"x\":1}", kUploadPath));
  // 0x06000005 is 100663301 in decimal, and the id appears in that form both in the signed text
  // and in the header.
  std::string expected = PeerHmacSha1Hex(kStatsSecret, PeerBase64Md5("{\"x\":1}") + "\n100663301\n" + kUploadPath);
  EXPECT_EQ("Id=100663301, AccessKey=AK-test, Signature=" + expected, std::string(out));
  // Twenty bytes can't hold the header, and the call fails instead of giving a truncated one.
  EXPECT_EQ(-1, service->BuildAuthorization(out, 20, 1, "{}", kUploadPath));
}

TEST_F(QZDataNetServiceTest, ResponsesGiveTheirErrorCodeAndMessage) {
  struct Case {
    const char* text;
    int32_t code;
    const char* message;
  } cases[] = {
      {"{\"error_code\":0,\"msg\":\"ignored\"}", 0, ""},
      {"{\"error_code\":-1,\"msg\":\"bad sign\"}", -1, "bad sign"},
      {"{\"error_code\":17}", 17, ""},
      {"{\"msg\":\"no code\"}", -1, "no code"},
      {"not json", -1, ""},
      {"", -1, ""},
  };
  // Code 0 drops any message. A missing error_code or text that isn't JSON counts as -1, and a
  // message that could be read is still passed on.
  for (const auto& c : cases) {
    // Start values that no case expects, so an output the parser forgot to set fails the check.
    int32_t code = 99;
    char message[128] = "x";
    QZDataStatisticsNetService::ParseUploadResponse(c.text, &code, message, sizeof(message));
    EXPECT_EQ(c.code, code) << c.text;
    EXPECT_STREQ(c.message, message) << c.text;
  }
  std::string longText = "{\"error_code\":3,\"msg\":\"" + std::string(300, 'm') + "\"}";
  char message[128];
  int32_t code = 0;
  QZDataStatisticsNetService::ParseUploadResponse(longText.c_str(), &code, message, sizeof(message));
  // Of the 300 characters, 127 fit into the buffer of 128 together with the terminator.
  EXPECT_EQ(127u, strlen(message));
}

TEST_F(QZDataNetServiceTest, HundredTwentyRecordsGoUpInBatchesOf50_50_20) {
  Serve("{\"error_code\":0}");
  Start();
  Configure(1);
  for (int i = 0; i < 120; ++i) {
    QZDataStatisticsModule::TrackCommonEvent(("ev" + std::to_string(i)).c_str(), "user", "", {});
  }
  module->FlushCache();
  // Upload is enabled, but nothing is sent before ScheduleUpload, so all 120 records are still
  // here. That single call then covers three batches.
  ASSERT_EQ(120, module->GetCache()->GetCount());
  ASSERT_EQ(0, service->ScheduleUpload());
  // Both conditions are needed: the server sees the third request before the client has read the
  // answer and removed the records.
  ASSERT_TRUE(WaitFor([&] { return UploadCount() == 3 && module->GetCache()->GetCount() == 0; }));
  std::vector<Upload> got = Uploads();
  ASSERT_EQ(3u, got.size());
  EXPECT_EQ(50u, got[0].names.size());
  EXPECT_EQ(50u, got[1].names.size());
  EXPECT_EQ(20u, got[2].names.size());
  std::vector<std::string> all;
  for (const auto& u : got) {
    EXPECT_TRUE(u.signed_ok);
    EXPECT_EQ("application/json; charset=UTF-8", u.contentType);
    all.insert(all.end(), u.names.begin(), u.names.end());
  }
  ASSERT_EQ(120u, all.size());
  // The order holds within and across batches, so ev50 is the first name of the second one.
  for (int i = 0; i < 120; ++i) EXPECT_EQ("ev" + std::to_string(i), all[i]);
  EXPECT_EQ(3u, http.RequestCount());
}

TEST_F(QZDataNetServiceTest, ARefusedBatchIsSentThreeTimesWithWaitsThenDropped) {
  Serve("{\"error_code\":-1,\"msg\":\"refused\"}");
  Start();
  Configure(1);
  // With the manual clock a retry wait ends only when the test advances time, so waits of 5 to 30
  // seconds cost no real time.
  PlatClockSetManual(1);
  for (int i = 0; i < 5; ++i) QZDataStatisticsModule::TrackCommonEvent("refused", "u", "", {});
  service->ScheduleUpload();
  // Three attempts have two waits between them, so only the first two are followed by
  // EndRetryWait.
  for (size_t attempt = 1; attempt <= 2; ++attempt) {
    ASSERT_TRUE(WaitFor([&] { return UploadCount() == attempt; }));
    ASSERT_NO_FATAL_FAILURE(EndRetryWait());
    int32_t delay = service->LastRetryDelaySeconds();
    EXPECT_GE(delay, 5);
    EXPECT_LE(delay, 30);
  }
  // The server did answer, so after the third refusal the records are removed although it never
  // accepted them.
  ASSERT_TRUE(WaitFor([&] { return UploadCount() == 3 && module->GetCache()->GetCount() == 0; }));
  for (const auto& u : Uploads()) EXPECT_EQ(5u, u.names.size());
  // Idle with nothing scheduled: no further upload can start.
  ASSERT_TRUE(WaitFor([&] { return service->IsIdle() && service->PendingBatches() == 0; }));
  EXPECT_EQ(3u, UploadCount());
}

TEST_F(QZDataNetServiceTest, ABatchTheServerNeverSawStaysCached) {
  // A peer that drops every connection before TLS: no attempt gets an answer.
  kit::LoopbackStreamServer dropper;
  int port = dropper.Start([](kit::KitStream& s) { s.Close(false); });
  ASSERT_GT(port, 0);
  ASSERT_EQ(0, module->SetServer("https://stats.test.example", port));
  Configure(1);
  PlatClockSetManual(1);
  for (int i = 0; i < 4; ++i) QZDataStatisticsModule::TrackCommonEvent("offline", "u", "", {});
  service->ScheduleUpload();
  ASSERT_NO_FATAL_FAILURE(EndRetryWait());
  ASSERT_NO_FATAL_FAILURE(EndRetryWait());
  // Besides fixing the final state, this keeps dropper alive until no attempt can still connect to
  // it.
  ASSERT_TRUE(WaitFor([&] { return service->IsIdle() && service->PendingBatches() == 0; }));
  // Without any answer the attempts end as well, but the four records stay, unlike those of a
  // batch the server refused.
  EXPECT_EQ(4, module->GetCache()->GetCount());
  EXPECT_EQ(3, dropper.Accepted());
}

TEST_F(QZDataNetServiceTest, NothingIsFetchedWhileUploadIsDisabled) {
  Serve("{\"error_code\":0}");
  Start();
  Configure(0);
  for (int i = 0; i < 3; ++i) QZDataStatisticsModule::TrackCommonEvent("later", "u", "", {});
  service->ScheduleUpload();
  // Several passes of the upload thread look at the batch and leave it.
  uint64_t seen = service->GetPassCount();
  // Counts passes instead of time: four more passes show that the thread kept running and still
  // sent nothing.
  ASSERT_TRUE(WaitFor([&] { return service->GetPassCount() >= seen + 4; }));
  EXPECT_EQ(0u, UploadCount());
  EXPECT_EQ(3, module->GetCache()->GetCount());
  // The batch stays pending while upload is disabled, so enabling it below is enough and no second
  // ScheduleUpload is needed.
  EXPECT_EQ(1, service->PendingBatches());
  module->SetUploadEnabled(1);
  ASSERT_TRUE(WaitFor([&] { return UploadCount() == 1 && module->GetCache()->GetCount() == 0; }));
}

TEST_F(QZDataNetServiceTest, APausedServiceWaitsForResume) {
  Serve("{\"error_code\":0}");
  Start();
  Configure(1);
  module->StopUpload();
  // Stopping takes effect only when the upload thread gets there. Without this wait the event
  // below could still go out before the pause.
  ASSERT_TRUE(WaitFor([&] { return service->IsParked() == 1; }));
  QZDataStatisticsModule::TrackCommonEvent("paused", "u", "", {});
  service->ScheduleUpload();
  // Parked until resumed: the schedule wakes nothing.
  EXPECT_EQ(1, service->IsParked());
  EXPECT_EQ(0u, UploadCount());
  module->StartUpload();
  ASSERT_TRUE(WaitFor([&] { return UploadCount() == 1 && module->GetCache()->GetCount() == 0; }));
}

TEST_F(QZDataNetServiceTest, ACrashRecordStartsTheCrashLogUploadAfterASuccessfulBatch) {
  std::string crashDir = folder + "/crash";
  std::filesystem::create_directory(crashDir);
  std::string dump = crashDir + "/app.dmp";
  // The temporary stream closes at the end of the statement, so the dump is complete on disk
  // before it is tracked.
  std::ofstream(dump) << "crash bytes";
  module->SetCrashFolder(crashDir.c_str());
  Serve("{\"error_code\":0}");
  std::mutex gateMu;
  std::condition_variable gateCv;
  bool gateOpen = false;
  std::vector<multipart::Part> crashParts;
  bool crashSigned = false;
  // The handler holds references to locals of this test, so the test has to wait for the crash
  // upload to end before it returns.
  http.On(kStatsCrashPath, [&](const HttpRequestSeen& r) {
    auto parts = multipart::Parse(r.body, QZ_CRASH_BOUNDARY);
    // For this multipart request the signature covers only the content of the last part, the JSON
    // parameters, and not the file.
    bool ok = !parts.empty() && SignatureOk(r, parts.back().content);
    std::unique_lock<std::mutex> hold(gateMu);
    crashParts = parts;
    crashSigned = ok;
    // Holds back the answer so that the test can look at the cache while the crash upload is under
    // way. The limit of 10 seconds frees the handler even if the gate is never opened.
    gateCv.wait_for(hold, std::chrono::seconds(10), [&] { return gateOpen; });
    HttpReply reply;
    reply.body = "{\"error_code\":0}";
    return reply;
  });
  Start();
  Configure(1);
  QZDataStatisticsModule::TrackCommonEvent("before", "u", "", {});
  QZDataStatisticsModule::TrackExceptionEvent("crash", "u", dump.c_str(), {{"reason", "segv"}});
  QZDataStatisticsModule::TrackCommonEvent("after", "u", "", {});
  module->FlushCache();
  service->ScheduleUpload();
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard<std::mutex> hold(gateMu);
    return !crashParts.empty();
  }));
  // The batch went up; its crash record waits in the file for the crash upload.
  EXPECT_EQ(1u, UploadCount());
  // The batch contains the crash record too. Its row stays behind when the two common records are
  // removed, and goes only after the crash upload.
  EXPECT_EQ(3u, Uploads()[0].names.size());
  // The crash upload may start before the batch leaves the cache.
  EXPECT_TRUE(WaitFor([&] { return module->GetCache()->GetDbCount() == 1; }));
  {
    std::lock_guard<std::mutex> hold(gateMu);
    gateOpen = true;
  }
  gateCv.notify_all();
  ASSERT_TRUE(WaitFor([] { return QZCrashFileUploadNetService::LiveCount() == 0; }));
  // A successful crash upload removes both the row and the dump file.
  EXPECT_EQ(0, module->GetCache()->GetCount());
  EXPECT_FALSE(std::filesystem::exists(dump));
  EXPECT_TRUE(crashSigned);
  ASSERT_EQ(2u, crashParts.size());
  // The file is sent under the MD5 of its content, not under its own name app.dmp.
  EXPECT_NE(std::string::npos, crashParts[0].head.find("filename=\"" + kit::KitMd5Hex("crash bytes") + "\""));
  EXPECT_EQ("crash bytes", crashParts[0].content);
  cJSON* params = cJSON_Parse(crashParts[1].content.c_str());
  ASSERT_NE(nullptr, params);
  EXPECT_STREQ("segv", cJSON_GetObjectItem(cJSON_GetObjectItem(params, "ep"), "reason")->valuestring);
  cJSON_Delete(params);
  // The module keeps the crash folder, and this one disappears with the fixture.
  module->SetCrashFolder("");
}

TEST_F(QZDataNetServiceTest, NoUserNameKeyOrSignatureReachesTheLog) {
  std::string logPath = folder + "/log.txt";
  ASSERT_EQ(0, QZWLogSetFile(logPath.c_str()));
  QZWLogSetModule(1, QZWLOG_MOD_STATISTICS);
  QZWLogSetLevel(4);
  Serve("{\"error_code\":0}");
  Start();
  Configure(1);
  QZDataStatisticsModule::TrackCommonEvent("logged", "user-name-xyz", "", {});
  // An event begun and ended passes through other code than a tracked one, and it must keep the
  // user name out of the log as well.
  int32_t id = QZDataStatisticsModule::BeginEvent("begun", "user-name-xyz");
  QZDataStatisticsModule::EndEvent(id, 0, {}, 5);
  service->ScheduleUpload();
  ASSERT_TRUE(WaitFor([&] { return UploadCount() == 1 && module->GetCache()->GetCount() == 0; }));
  // The thread must have written its last lines before the log file is closed and read.
  ASSERT_TRUE(WaitFor([&] { return service->IsIdle(); }));
  QZWLogClose();
  QZWLogReset();
  std::string log = kit::ReadFile(logPath);
  // Without this check an empty log would pass, since it contains none of the searched texts.
  ASSERT_NE(std::string::npos, log.find("Send upload request")) << "the log was not written";
  std::string header = LastHeader();
  // The signature is the last field and hexadecimal, so it starts after the last equals sign. An
  // HMAC-SHA1 has 20 bytes, which gives the 40 characters checked next.
  std::string signature = header.substr(header.rfind('=') + 1);
  ASSERT_EQ(40u, signature.size());
  for (const std::string& secret : {std::string(kStatsAccess), std::string(kStatsSecret), signature,
                                    std::string("user-name-xyz")}) {
    EXPECT_EQ(std::string::npos, log.find(secret)) << secret;
  }
}

TEST_F(QZDataNetServiceTest, ACrashRecordAwaitingItsCrashUploadIsNotSentAgain) {
  std::string crashDir = folder + "/crash";
  std::filesystem::create_directory(crashDir);
  std::string dump = crashDir + "/app.dmp";
  std::ofstream(dump) << "bytes";
  module->SetCrashFolder(crashDir.c_str());
  Serve("{\"error_code\":0}");
  std::mutex gateMu;
  std::condition_variable gateCv;
  bool gateOpen = false;
  int crashRequests = 0;
  // The gate keeps the crash upload open while the second batch is fetched, the moment at which
  // the record could be picked up twice.
  http.On(kStatsCrashPath, [&](const HttpRequestSeen&) {
    std::unique_lock<std::mutex> hold(gateMu);
    ++crashRequests;
    gateCv.wait_for(hold, std::chrono::seconds(10), [&] { return gateOpen; });
    HttpReply reply;
    reply.body = "{\"error_code\":0}";
    return reply;
  });
  Start();
  Configure(1);
  // Tracked first, so that it belongs to the first batch. With the 59 common events there are 60
  // records, which makes batches of 50 and 10.
  QZDataStatisticsModule::TrackExceptionEvent("crash", "u", dump.c_str(), {});
  for (int i = 0; i < 59; ++i) QZDataStatisticsModule::TrackCommonEvent(("c" + std::to_string(i)).c_str(), "u", "", {});
  module->FlushCache();
  service->ScheduleUpload();  // two batches
  ASSERT_TRUE(WaitFor([&] { return UploadCount() == 2 && service->IsIdle(); }));
  std::vector<Upload> got = Uploads();
  EXPECT_EQ(50u, got[0].names.size());
  EXPECT_EQ("crash", got[0].names[0]);
  EXPECT_EQ(10u, got[1].names.size());
  // The crash row is still the oldest in the file when the second batch is fetched, so it has to
  // be passed over. The batch then holds c49 to c58.
  for (const auto& name : got[1].names) EXPECT_NE("crash", name);
  EXPECT_EQ(1, module->GetCache()->GetCount());  // only the crash record, until its upload ends
  {
    std::lock_guard<std::mutex> hold(gateMu);
    gateOpen = true;
  }
  gateCv.notify_all();
  ASSERT_TRUE(WaitFor([] { return QZCrashFileUploadNetService::LiveCount() == 0; }));
  EXPECT_EQ(0, module->GetCache()->GetCount());
  // Two batches succeeded while the record was waiting, yet its crash log was requested only once.
  EXPECT_EQ(1, crashRequests);
  module->SetCrashFolder("");
}

}  // namespace
