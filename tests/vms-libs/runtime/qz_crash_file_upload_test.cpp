// orvex-test-label: tsan
#include <gtest/gtest.h>

#include <cjson/cJSON.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "tests/kit/eventually.h"
#include "tests/kit/fake_resolver.h"
#include "tests/kit/peers/http_responder.h"
#include "tests/kit/peers/peer_digest.h"
#include "tests/kit/peers/loopback_tls_server.h"
#include "tests/kit/temp_dir.h"
#include "tests/vms-libs/runtime/multipart_parts.h"
#include "platform/plat_clock.h"
#include "vms-libs/runtime/host_info.h"
#include "vms-libs/runtime/qz_crash_file_upload.h"
#include "vms-libs/runtime/qz_data_statistics_cache.h"
#include "vms-libs/runtime/qz_data_statistics_module.h"
#include "vms-libs/runtime/ssl_context_registry.h"

namespace fs = std::filesystem;

namespace {

using kit::HttpReply;
using kit::HttpRequestSeen;

const char* const kAccess = "AK-crash";
const char* const kSecret = "SK-crash";
const char* const kCrashPath = "/api/data/appStatistics/uploadCrashLog";

const kit::TestPki& UploadPki() { return kit::TestPki::Shared(); }

using kit::PeerBase64Md5;
using kit::PeerHmacSha1Hex;

using multipart::Part;

// One request as the server received it. The signature is checked in the handler, where the raw
// path and parts are at hand, and the test reads only the result.
struct Seen {
  std::string authorization;
  std::string contentType;
  std::string path;
  std::vector<Part> parts;
  bool signatureOk = false;
};

class QZCrashUploadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp.reset(new kit::TempDir("qzds-crash-"));
    root = tmp->Path();
    crashDir = root + "/dumps";  // the configured folder need not say "crash"
    fs::create_directory(crashDir);
    // The registry is shared by the whole process, so it is emptied here and again in TearDown to
    // keep the test domain out of other tests.
    SslContextRegistry::Instance()->ResetForTest();
    ASSERT_EQ(0, SslContextRegistry::Instance()->AddDomain("*.test.example", UploadPki().CaPem().c_str()));
    // The resolver keeps working on the member dns, so TearDown has to unhook it before the
    // fixture is destroyed.
    QZHostInfo::Instance().SetResolver(&kit::FakeResolver::Resolve, &dns);
    dns.Set("stats.test.example", {"127.0.0.1"});
    module = QZDataStatisticsModule::Instance();
    // The sr and uvi given here come back in the description part of each upload, where the first
    // test looks for "desktop" and "uvi-9".
    QZDataCommonParams p;
    p.sr = "desktop";
    module->Configure(p, "uvi-9", root.c_str(), 1, 0, kAccess, kSecret);
  }
  void TearDown() override {
    // Uploaders run on after Launch returns and still need the server, the resolver and the clock,
    // so they must all have ended before any of these is taken away.
    EXPECT_TRUE(WaitFor([] { return QZCrashFileUploadNetService::LiveCount() == 0; }));
    PlatClockSetManual(0);
    http.Stop();
    QZHostInfo::Instance().SetResolver(nullptr, nullptr);
    SslContextRegistry::Instance()->ResetForTest();
  }

  // Starts the TLS server with a handler that records each request and replies with answer(n),
  // where n is the request's number counted from 1. That lets a test refuse the first try and
  // accept the next.
  void Serve(std::function<std::string(int)> answer) {
    http.On(kCrashPath, [this, answer](const HttpRequestSeen& r) {
      Seen s;
      s.authorization = r.Header("X-Authorization");
      s.contentType = r.Header("Content-Type");
      s.path = r.path;
      s.parts = multipart::Parse(r.body, QZ_CRASH_BOUNDARY);
      // The signature is made over the last part, so a body without parts has nothing to check and
      // signatureOk stays false.
      if (!s.parts.empty()) {
        unsigned id = 0;
        char access[64] = {0};
        char signature[64] = {0};
        // The widths of 63 leave room for the terminator in the 64-byte buffers, and the access
        // key ends at the comma.
        sscanf(s.authorization.c_str(), "Id=%u, AccessKey=%63[^,], Signature=%63s", &id, access, signature);
        // The signed text is three lines: the Base64 MD5 of the description part, the request id
        // and the path. It is rebuilt with the id taken from the header, so a signature made for
        // another id does not match.
        std::string text = PeerBase64Md5(s.parts.back().content) + "\n" + std::to_string(id) + "\n" + r.path;
        s.signatureOk = std::string(access) == kAccess && PeerHmacSha1Hex(kSecret, text) == signature;
      }
      int n;
      {
        // Handlers run outside the test's thread; Requests() copies the list under the same lock.
        std::lock_guard<std::mutex> hold(mu);
        seen.push_back(s);
        n = static_cast<int>(seen.size());
      }
      HttpReply reply;
      reply.body = answer(n);
      return reply;
    });
    // The port is known only once the server has started, so Serve must come before Run, which
    // passes it to Launch.
    port = http.StartTls(UploadPki().MakeLeaf("", {"DNS:stats.test.example"}));
  }

  // Crash records, also stored in the cache's file.
  std::vector<QZDataEventRecord> Records(const std::vector<std::string>& paths) {
    // The index goes into name, usi, time and ep, so a request can be traced to its record: record
    // 0 has "usi0" and {"n":0}.
    std::vector<QZDataEventRecord> out;
    for (size_t i = 0; i < paths.size(); ++i) {
      QZDataEventRecord r;
      r.name = "crash" + std::to_string(i);
      r.usi = "usi" + std::to_string(i);
      r.dty = "exception";
      r.ct = 1700000000000ull + i;
      r.path = paths[i];
      r.ep = "{\"n\":" + std::to_string(i) + "}";
      out.push_back(r);
      module->GetCache()->AddRecord(r);
    }
    // Writes the records through to the file now, so that a test can count them there before the
    // uploader removes them.
    module->GetCache()->Flush(1);
    return out;
  }
  void Run(const std::vector<QZDataEventRecord>& records, const std::string& folder) {
    // A return of 0 means only that the uploader has started. Tests wait for LiveCount() to reach
    // 0 before they look at files or the cache.
    ASSERT_EQ(0, QZCrashFileUploadNetService::Launch(
                     kCrashPath, "https://stats.test.example", records.data(),
                     static_cast<int32_t>(records.size()), port, kAccess, kSecret, folder.c_str()));
  }
  std::string File(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  std::vector<Seen> Requests() {
    std::lock_guard<std::mutex> hold(mu);
    return seen;
  }
  static bool WaitFor(const std::function<bool()>& done, int ms = 10000) {
    return kit::Eventually(done, ms);
  }
  // Moves the clock just far enough to end the current back-off. It needs the manual clock, and an
  // uploader that has been refused or soon will be, because it first waits for a deadline other
  // than 0. With a deadline of 5000 and a clock at 2000 it advances 3000 ms.
  void EndBackoff() {
    ASSERT_TRUE(WaitFor([] { return QZCrashFileUploadNetService::BackoffDeadlineMs() != 0; }));
    uint64_t deadline = QZCrashFileUploadNetService::BackoffDeadlineMs();
    uint64_t now = PlatClockMonotonicMs();
    // The values are unsigned, so a deadline already passed would wrap to a huge advance without
    // this test.
    PlatClockAdvanceMs(deadline > now ? deadline - now : 0);
    // Ended: the deadline is gone, or already that of the next back-off.
    ASSERT_TRUE(WaitFor([&] { return QZCrashFileUploadNetService::BackoffDeadlineMs() != deadline; }));
  }

  std::unique_ptr<kit::TempDir> tmp;
  std::string root;
  std::string crashDir;
  kit::FakeResolver dns;
  kit::HttpResponder http;
  int port = 0;
  QZDataStatisticsModule* module = nullptr;
  // The handler uses mu and seen, which are destroyed before http because members go in reverse
  // order. TearDown therefore stops the server first.
  std::mutex mu;
  std::vector<Seen> seen;
};

TEST_F(QZCrashUploadTest, TwoPathsUploadTwoFilePartsThenTheDescriptionAndAreDeleted) {
  Serve([](int) { return "{\"error_code\":0}"; });
  // The length 7 is given because the text holds a zero byte, at which a plain C string would end.
  // With 9000 more bytes the part is 9007 long, the Content-Length expected below.
  std::string first = File(crashDir + "/first.dmp", std::string("MDMP\0\1\2", 7) + std::string(9000, 'x'));
  std::string second = File(crashDir + "/second.log", "log text");
  std::string leftover = File(crashDir + "/old.dmp", "stale");
  fs::create_directory(crashDir + "/sub");
  std::string kept = File(crashDir + "/sub/keep.txt", "in a subfolder");
  // Written as the engine writes paths, with backslashes.
  std::string windowsStyle = first;
  for (char& c : windowsStyle) {
    if (c == '/') c = '\\';
  }
  // A semicolon separates the paths of one record, and both files travel in a single request.
  auto records = Records({windowsStyle + ";" + second});
  ASSERT_EQ(1, module->GetCache()->GetDbCount());
  Run(records, crashDir);
  ASSERT_TRUE(WaitFor([] { return QZCrashFileUploadNetService::LiveCount() == 0; }));

  auto got = Requests();
  ASSERT_EQ(1u, got.size());
  const Seen& s = got[0];
  EXPECT_EQ(std::string("multipart/form-data; boundary=") + QZ_CRASH_BOUNDARY, s.contentType);
  EXPECT_TRUE(s.signatureOk);
  // Two files and, after them, the JSON description.
  ASSERT_EQ(3u, s.parts.size());
  EXPECT_EQ(std::string("MDMP\0\1\2", 7) + std::string(9000, 'x'), s.parts[0].content);
  EXPECT_NE(std::string::npos, s.parts[0].head.find("Content-Length: 9007\r\n"));
  EXPECT_NE(std::string::npos, s.parts[0].head.find("Content-Type: application/octet-stream\r\n"));
  // The file name sent is the MD5 of the content, so the name on disk does not appear.
  EXPECT_NE(std::string::npos,
            s.parts[0].head.find("Content-Disposition: form-data; name=\"crashLog\"; filename=\"" +
                                 kit::KitMd5Hex(s.parts[0].content) + "\""));
  EXPECT_EQ("log text", s.parts[1].content);
  EXPECT_NE(std::string::npos, s.parts[2].head.find("name=\"crashParams\""));
  EXPECT_NE(std::string::npos, s.parts[2].head.find("Content-Type: application/json"));
  cJSON* params = cJSON_Parse(s.parts[2].content.c_str());
  ASSERT_NE(nullptr, params);
  std::vector<std::string> keys;
  for (cJSON* c = params->child; c != nullptr; c = c->next) keys.push_back(c->string);
  // The list is compared in order, so moving a member of the description fails here too.
  EXPECT_EQ((std::vector<std::string>{"ct", "uvi", "usi", "sr", "srp", "ep"}), keys);
  // cJSON keeps numbers as doubles; a time in milliseconds is far below 2^53 and so compares
  // exactly.
  EXPECT_EQ(1700000000000.0, cJSON_GetObjectItem(params, "ct")->valuedouble);
  EXPECT_STREQ("uvi-9", cJSON_GetObjectItem(params, "uvi")->valuestring);
  EXPECT_STREQ("usi0", cJSON_GetObjectItem(params, "usi")->valuestring);
  EXPECT_STREQ("desktop", cJSON_GetObjectItem(params, "sr")->valuestring);
  // ep was text in the record but must arrive as a nested object.
  EXPECT_EQ(0, cJSON_GetObjectItem(cJSON_GetObjectItem(params, "ep"), "n")->valueint);
  cJSON_Delete(params);

  EXPECT_FALSE(fs::exists(first));
  EXPECT_FALSE(fs::exists(second));
  EXPECT_FALSE(fs::exists(leftover));  // the configured folder is emptied of files
  EXPECT_TRUE(fs::exists(kept));       // but not of its folders
  EXPECT_EQ(0, module->GetCache()->GetCount());
}

TEST_F(QZCrashUploadTest, RecordsWithoutUsableFilesAreSkippedWithoutARequest) {
  Serve([](int) { return "{\"error_code\":0}"; });
  std::string outsideDir = root + "/crash-elsewhere";  // says "crash", still not configured
  fs::create_directory(outsideDir);
  std::string outside = File(outsideDir + "/x.dmp", "secret");
  std::string link = crashDir + "/link.dmp";
  ASSERT_EQ(0, symlink(outside.c_str(), link.c_str()));
  // As text this path begins with the crash folder, yet it resolves to the folder beside it.
  // Comparing prefixes without resolving ".." would let it through.
  std::string sneaky = crashDir + "/../crash-elsewhere/x.dmp";
  std::string other = File(crashDir + "/other.dmp", "unrelated");
  // No record names a file of the crash folder: nothing there is touched.
  auto records = Records({"", outside, sneaky});
  Run(records, crashDir);
  ASSERT_TRUE(WaitFor([] { return QZCrashFileUploadNetService::LiveCount() == 0; }));
  EXPECT_TRUE(Requests().empty());
  EXPECT_TRUE(fs::exists(outside));
  EXPECT_TRUE(fs::exists(other));
  // Skipped records leave the cache as well, so they are not offered again.
  EXPECT_EQ(0, module->GetCache()->GetCount());

  // A missing dump and a link in the crash folder: skipped, and the folder's
  // regular files are cleaned up; the link and its target stay.
  records = Records({crashDir + "/missing.dmp", link});
  Run(records, crashDir);
  ASSERT_TRUE(WaitFor([] { return QZCrashFileUploadNetService::LiveCount() == 0; }));
  EXPECT_TRUE(Requests().empty());
  EXPECT_TRUE(fs::exists(outside));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_FALSE(fs::exists(other));
  EXPECT_EQ(0, module->GetCache()->GetCount());
}

TEST_F(QZCrashUploadTest, WithoutAConfiguredFolderNothingIsReadOrDeleted) {
  Serve([](int) { return "{\"error_code\":0}"; });
  std::string dump = File(crashDir + "/a.dmp", "dump");
  auto records = Records({dump});
  Run(records, "");
  ASSERT_TRUE(WaitFor([] { return QZCrashFileUploadNetService::LiveCount() == 0; }));
  EXPECT_TRUE(Requests().empty());
  EXPECT_TRUE(fs::exists(dump));
  // The record is dropped although its dump stays on disk: without a folder it can never be sent.
  EXPECT_EQ(0, module->GetCache()->GetCount());
}

TEST_F(QZCrashUploadTest, ARefusalIsRetriedTwiceThenTheFilesAreDeletedUnuploaded) {
  // The reply itself arrives normally; it is the error_code other than 0 that makes it a refusal.
  Serve([](int) { return "{\"error_code\":1,\"msg\":\"no\"}"; });
  PlatClockSetManual(1);
  std::string dump = File(crashDir + "/a.dmp", "dump");
  auto records = Records({dump});
  Run(records, crashDir);
  // One first try and two retries make three requests. The dump must outlive each refusal because
  // the next try sends it again, and a back-off follows the third refusal too, before the files
  // are deleted.
  for (size_t attempt = 1; attempt <= 3; ++attempt) {
    ASSERT_TRUE(WaitFor([&] { return Requests().size() == attempt; })) << attempt;
    EXPECT_TRUE(fs::exists(dump));
    // A failed ASSERT inside EndBackoff leaves only that helper; the macro makes it end the test
    // as well.
    ASSERT_NO_FATAL_FAILURE(EndBackoff());
  }
  ASSERT_TRUE(WaitFor([] { return QZCrashFileUploadNetService::LiveCount() == 0; }));
  EXPECT_EQ(3u, Requests().size());
  EXPECT_FALSE(fs::exists(dump));
  EXPECT_EQ(0, module->GetCache()->GetCount());
}

TEST_F(QZCrashUploadTest, ARefusalThenSuccessUploadsOnceMoreAndDeletes) {
  // A reply that is not JSON counts as a refusal, just like an error code.
  Serve([](int n) { return n == 1 ? "not json" : "{\"error_code\":0}"; });
  PlatClockSetManual(1);
  std::string dump = File(crashDir + "/a.dmp", "dump");
  std::string dump2 = File(crashDir + "/b.dmp", "dump two");
  auto records = Records({dump, dump2});
  Run(records, crashDir);
  ASSERT_TRUE(WaitFor([&] { return Requests().size() == 1; }));
  ASSERT_NO_FATAL_FAILURE(EndBackoff());
  ASSERT_TRUE(WaitFor([] { return QZCrashFileUploadNetService::LiveCount() == 0; }));
  auto got = Requests();
  // The first record is sent twice, refused and then accepted, and the second once: three
  // requests.
  ASSERT_EQ(3u, got.size());
  EXPECT_EQ(got[0].parts[0].content, got[1].parts[0].content);  // the same record again
  EXPECT_NE(got[0].authorization, got[1].authorization);      // with a new request id
  EXPECT_EQ("dump two", got[2].parts[0].content);
  EXPECT_FALSE(fs::exists(dump));
  EXPECT_FALSE(fs::exists(dump2));
}

TEST_F(QZCrashUploadTest, InFlightRecordsAreKnownUntilTheUploaderEnds) {
  // The handler blocks on this lock, so the upload cannot finish while the test looks at the
  // in-flight state. It is taken before the server starts.
  std::mutex gate;
  gate.lock();
  http.On(kCrashPath, [&](const HttpRequestSeen&) {
    std::lock_guard<std::mutex> wait(gate);
    HttpReply reply;
    reply.body = "{\"error_code\":0}";
    return reply;
  });
  port = http.StartTls(UploadPki().MakeLeaf("", {"DNS:stats.test.example"}));
  auto records = Records({File(crashDir + "/a.dmp", "d")});
  Run(records, crashDir);
  // Checked without waiting, so Launch has to register its records before it returns.
  EXPECT_TRUE(QZCrashFileUploadNetService::IsInFlight(records[0]));
  EXPECT_EQ(1, QZCrashFileUploadNetService::LiveCount());
  // Has to come before the wait below: until the handler can reply, the uploader does not end.
  gate.unlock();
  ASSERT_TRUE(WaitFor([] { return QZCrashFileUploadNetService::LiveCount() == 0; }));
  EXPECT_FALSE(QZCrashFileUploadNetService::IsInFlight(records[0]));
}

TEST_F(QZCrashUploadTest, CrashFilesBeyondTheBodyLimitAreSkipped) {
  Serve([](int) { return "{\"error_code\":0}"; });
  // The file alone fills the whole body size, which leaves no room for the part heads and the
  // description.
  std::string big = File(crashDir + "/big.dmp", std::string(QZ_CRASH_BODY_SIZE, 'b'));
  std::string small = File(crashDir + "/small.dmp", "fits");
  auto records = Records({big, small});
  Run(records, crashDir);
  ASSERT_TRUE(WaitFor([] { return QZCrashFileUploadNetService::LiveCount() == 0; }));
  auto got = Requests();
  ASSERT_EQ(1u, got.size());  // only the record that fits
  // The small file and its description; nothing of the skipped record is carried over.
  ASSERT_EQ(2u, got[0].parts.size());
  EXPECT_EQ("fits", got[0].parts[0].content);
  EXPECT_EQ(0, module->GetCache()->GetCount());
}

}  // namespace
