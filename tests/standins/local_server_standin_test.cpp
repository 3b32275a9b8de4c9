// The local web server stand-in as a program: started through start.sh in
// a folder of the test's own, its files and certificate, loopback only, the
// utility API over HTTPS with its checks and limit, what it records, its
// framing rules and its error and silent modes.
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/kit/read_file.h"
#include "tests/standins/local_server_standin.h"

namespace {

// Drives a local server program with hand-written HTTP requests and checks both the replies and
// what the server kept or recorded. The fixture starts a server for each test; Https opens a new
// verified TLS connection per request, Call reduces a utility reply to its errorCode, and Scope
// gives the whole reply body so that two reads can be compared as text. State and Calls are the
// second view: a refusal is checked by its code and then by the state it left unchanged. Tests
// that need several requests on one connection, or plain HTTP, make their own client.
const std::string kVms = "7f3a9c1e6b2d4f80a5c7e9b1d3f5a7c9";

// The rest must begin with its own slash, since it is joined straight to the id.
std::string Utility(const std::string& rest) { return "/api/v1/utility/" + kVms + rest; }

class StandinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a server
    // that is not there.
    ASSERT_TRUE(server_.Start(&why)) << why;
  }
  // One request over HTTPS, the server verified against its certificate.
  std::string Https(const std::string& request) {
    standin::Client c(server_.Port(), true, server_.CertPem());
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value. A failed connection is therefore reported here and the call still goes on to its
    // return.
    EXPECT_TRUE(c.Ok()) << "verify result " << c.VerifyResult();
    EXPECT_TRUE(c.Send(request));
    return c.Reply();
  }
  // The "errorCode" of a utility call's reply.
  int Call(const std::string& rest, const std::string& body) {
    standin::Json reply = standin::ParseJson(standin::BodyOf(Https(standin::Post(Utility(rest), body))));
    // A reply that is not JSON gives INT_MIN, which equals none of the codes the tests expect and
    // so cannot pass for a success or a refusal.
    return reply ? (int)standin::Number(reply.get(), "errorCode") : INT_MIN;
  }
  std::string Scope() {
    return standin::BodyOf(Https(standin::Post(Utility("/devices/getDiscoverConfig"), "{}")));
  }

  standin::LocalServer server_;
};

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  // The mask drops the file type, so a regular file's 0100600 compares as 0600. A path that cannot
  // be read gives 0, which fails the comparisons with 0700 and 0600.
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

TEST_F(StandinTest, StartsInTheBackgroundWithItsOwnCertificate) {
  int pid = server_.ReadPid();
  ASSERT_GT(pid, 0);
  char exe[PATH_MAX] = {};
  // readlink does not terminate what it writes; the zeroed array and the one byte held back keep
  // the result a valid C string.
  ASSERT_GT(readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), exe, sizeof(exe) - 1), 0);
  EXPECT_NE(std::string::npos, std::string(exe).find("orvex-local-server"));
  EXPECT_EQ(0700u, ModeOf(server_.Home() + "/cert"));
  EXPECT_EQ(0600u, ModeOf(server_.Home() + "/cert/server.key"));
  std::string cert = server_.CertPem();
  {
    // The braces end this connection before the server is stopped below.
    standin::Client verified(server_.Port(), true, cert);
    EXPECT_TRUE(verified.Ok()) << "verify result " << verified.VerifyResult();
  }

  // The second start is in the same folder: the process must be a new one while the certificate
  // stays as read before the stop.
  server_.Stop();
  EXPECT_EQ("", kit::ReadFile(server_.Home() + "/app.pid"));
  std::string why;
  ASSERT_TRUE(server_.Start(&why)) << why;
  EXPECT_NE(pid, server_.ReadPid());
  EXPECT_EQ(cert, server_.CertPem());  // made once, at the first start
}

TEST_F(StandinTest, AcceptsConnectionsOn127001Only) {
  std::vector<std::string> others = {"127.0.0.2"};
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) == 0) {
    for (ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
      // An interface may have no address at all, and the cast below is valid for IPv4 entries
      // only.
      if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET) continue;
      char text[INET_ADDRSTRLEN];
      inet_ntop(AF_INET, &((sockaddr_in*)i->ifa_addr)->sin_addr, text, sizeof(text));
      if (strcmp(text, "127.0.0.1") != 0) others.push_back(text);
    }
    freeifaddrs(list);
  }
  for (const std::string& address : others) {
    int fd = standin::Connect(address.c_str(), server_.Port());
    EXPECT_LT(fd, 0) << address;
    if (fd >= 0) close(fd);
  }
  // Shows that the server was up, so the failures above are refusals and not a dead port.
  int fd = standin::Connect("127.0.0.1", server_.Port());
  EXPECT_GE(fd, 0);
  if (fd >= 0) close(fd);
}

TEST_F(StandinTest, TheScopeIsSetReadKeptAndLimitedTo2048Addresses) {
  EXPECT_EQ(R"({"errorCode":0,"msg":"Success","result":{"isDefault":true,"segmentList":[]}})", Scope());

  // 127.0.1.1-127.0.1.254 and 127.0.0.1-127.0.0.10: loopback only, though
  // the stand-in only keeps the scope and never reaches an address in it
  EXPECT_EQ(0, Call("/devices/setDiscoverConfig",
                    R"({"isDefault":false,"segmentList":[{"start":2130706689,"end":2130706942},)"
                    R"({"start":2130706433,"end":2130706442}]})"));
  std::string two = Scope();
  // The ranges come back in the order they were sent, but the keys within each are in alphabetical
  // order, "end" before "start". The comparison is of exact text, so this order matters.
  EXPECT_EQ(R"({"errorCode":0,"msg":"Success","result":{"isDefault":false,"segmentList":)"
            R"([{"end":2130706942,"start":2130706689},{"end":2130706442,"start":2130706433}]}})",
            two);

  // Both ends count: 2130708479 - 2130706432 + 1 = 2048, exactly the limit, so it is accepted.
  EXPECT_EQ(0, Call("/devices/setDiscoverConfig",
                    R"({"isDefault":false,"segmentList":[{"start":2130706432,"end":2130708479}]})"));
  std::string limit = Scope();
  // The second range is one address that already lies inside the first. It is still refused, so
  // the limit is on the sum of the range sizes, 2048 + 1 = 2049, and not on distinct addresses.
  EXPECT_EQ(-80423, Call("/devices/setDiscoverConfig",
                         R"({"isDefault":false,"segmentList":[{"start":2130706432,"end":2130708479},{"start":2130706441,"end":2130706441}]})"));
  EXPECT_EQ(limit, Scope());  // refused: unchanged

  EXPECT_EQ(0600u, ModeOf(server_.Home() + "/state.json"));
  // A new process has to give the same scope, so it must have come from disk and not from memory.
  server_.Stop();
  std::string why;
  ASSERT_TRUE(server_.Start(&why)) << why;
  EXPECT_EQ(limit, Scope());
}

TEST_F(StandinTest, BodiesTheToolShouldNeverSendAreRefused) {
  struct Case {
    const char* comm;
    const char* body;
  } cases[] = {
      {"/devices/setDiscoverConfig", R"({"isDefault":"false","segmentList":[]})"},
      {"/devices/setDiscoverConfig", R"({"isDefault":0,"segmentList":[]})"},
      {"/devices/setDiscoverConfig", R"({"segmentList":[]})"},
      {"/devices/setDiscoverConfig", R"({"isDefault":false,"segmentList":{"start":1,"end":2}})"},
      {"/devices/setDiscoverConfig", R"({"isDefault":false,"segmentList":[{"start":5,"end":4}]})"},
      {"/devices/setDiscoverConfig", R"({"isDefault":false,"segmentList":[{"start":1.5,"end":4}]})"},
      {"/devices/setDiscoverConfig", R"({"isDefault":false,"segmentList":[{"start":-1,"end":4}]})"},
      {"/devices/setDiscoverConfig", R"({"isDefault":false,"segmentList":[{"start":1,"end":4294967296}]})"},
      {"/devices/setDiscoverConfig", R"({"isDefault":false,"segmentList":[{"start":"1","end":4}]})"},
      {"/devices/setDiscoverConfig", R"({"isDefault":false,"segmentList":[{"start":1}]})"},
      {"/devices/setDiscoverConfig", R"(isDefault=false)"},
      {"/devices/setDiscoverConfig", ""},
      {"/devices/setDownloadPath", R"({"isDefault":false,"downloadPath":""})"},
      {"/devices/setDownloadPath", R"({"isDefault":false})"},
      {"/devices/setDownloadPath", R"({"isDefault":false,"downloadPath":"a\u0000b"})"},
      {"/messageForward", R"({"message":{"openModal":"true"},"messageTo":"web","messageType":"windowMode"})"},
      {"/messageForward", R"({"openModal":true,"messageTo":"web","messageType":"windowMode"})"},
      {"/messageForward", R"({"message":{"openModal":true},"messageType":"windowMode"})"},
  };
  std::string before = Scope();
  for (const Case& c : cases) EXPECT_EQ(-40106, Call(c.comm, c.body)) << c.comm << " " << c.body;
  EXPECT_EQ(before, Scope());
  standin::Json state = server_.State();
  // The server is fresh, so an empty folder and no messages mean that none of the bodies was
  // applied in part.
  EXPECT_EQ("", standin::Text(state.get(), "downloadPath"));
  EXPECT_EQ(0, cJSON_GetArraySize(cJSON_GetObjectItem(state.get(), "messages")));
}

TEST_F(StandinTest, OnlyItsOwnPathsMethodAndTransport) {
  // The 404 rows differ from a good path by a foreign id, an unknown command, a missing last part,
  // an extra part or another API. The last row has a good path, so its 405 is for the method
  // alone.
  struct Case {
    std::string request;
    int status;
  } cases[] = {
      {standin::Post("/api/v1/utility/0000/devices/getDiscoverConfig", "{}"), 404},
      {standin::Post(Utility("/devices/getSomething"), "{}"), 404},
      {standin::Post(Utility("/devices"), "{}"), 404},
      {standin::Post(Utility("/devices/getDiscoverConfig/x"), "{}"), 404},
      {standin::Post("/api/v1/vms/x/users/current", "{}"), 404},
      {"GET " + Utility("/devices/getDiscoverConfig") + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 405},
  };
  for (const Case& c : cases) EXPECT_EQ(c.status, standin::StatusOf(Https(c.request))) << c.request;

  // The same API in the clear is not offered.
  standin::Client plain(server_.Port(), false);
  // The body is one that is accepted over HTTPS, so the transport alone accounts for the 404.
  ASSERT_TRUE(plain.Send(standin::Post(Utility("/devices/setDownloadPath"),
                                       R"({"isDefault":false,"downloadPath":"/tmp"})")));
  EXPECT_EQ(404, standin::StatusOf(plain.Reply()));
  standin::Json calls = server_.Calls();
  // The item points into calls, which must outlive it.
  const cJSON* last = cJSON_GetArrayItem(calls.get(), cJSON_GetArraySize(calls.get()) - 1);
  EXPECT_EQ("http", standin::Text(last, "transport"));
  EXPECT_EQ("refused", standin::Text(last, "outcome"));
  EXPECT_EQ("", standin::Text(server_.State().get(), "downloadPath"));
}

TEST_F(StandinTest, FolderAndMessagesReachTheState) {
  const std::string folder = "/home/u/Видео/cams";
  // The folder is put into the JSON unescaped, which works only while it has no quote or
  // backslash. Its Cyrillic part checks that UTF-8 comes through unchanged.
  EXPECT_EQ(0, Call("/devices/setDownloadPath", R"({"isDefault":false,"downloadPath":")" + folder + R"("})"));
  EXPECT_EQ(0, Call("/messageForward",
                    R"({"message":{"openModal":true},"messageTo":"web","messageType":"windowMode"})"));
  standin::Json state = server_.State();
  EXPECT_EQ(folder, standin::Text(state.get(), "downloadPath"));
  EXPECT_FALSE(standin::Flag(state.get(), "downloadPathIsDefault"));
  const cJSON* message = cJSON_GetArrayItem(cJSON_GetObjectItem(state.get(), "messages"), 0);
  EXPECT_EQ("web", standin::Text(message, "messageTo"));
  EXPECT_EQ("windowMode", standin::Text(message, "messageType"));
  EXPECT_TRUE(standin::Flag(message, "openModal"));
}

TEST_F(StandinTest, RecordsHowEachRequestCameOnTheWire) {
  standin::Client c(server_.Port(), true, server_.CertPem());
  ASSERT_TRUE(c.Ok());
  // A chunked body, then two sized requests in one write: three replies in
  // order on the one connection.
  std::string body = R"({"isDefault":true,"segmentList":[]})";
  // Chunk sizes are hexadecimal: 5 bytes, then 1e = 30, together the 35 checked below. The ";x=1"
  // extension and the X-End trailer belong to the framing and must not reach the body. A change to
  // the body's text needs new sizes here.
  std::string chunked = "POST " + Utility("/devices/setDiscoverConfig") +
                        " HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n" + "5;x=1\r\n" +
                        body.substr(0, 5) + "\r\n" + "1e\r\n" + body.substr(5) + "\r\n0\r\nX-End: 1\r\n\r\n";
  ASSERT_EQ(35u, body.size());
  // All three go in one write, so the server has to keep the bytes that follow one request as the
  // start of the next.
  ASSERT_TRUE(c.Send(chunked + standin::Post(Utility("/devices/getDiscoverConfig"), "{}") +
                     standin::Post(Utility("/devices/getDiscoverConfig"), "")));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(200, standin::StatusOf(c.Reply())) << i;

  standin::Json calls = server_.Calls();
  ASSERT_EQ(3, cJSON_GetArraySize(calls.get()));
  const cJSON* first = cJSON_GetArrayItem(calls.get(), 0);
  // The recorded body is the joined chunks, without sizes, extension or trailer.
  EXPECT_EQ(body, standin::Text(first, "body"));
  EXPECT_TRUE(standin::Flag(first, "chunked"));
  EXPECT_FALSE(standin::Flag(first, "lengthGiven"));
  EXPECT_EQ("https", standin::Text(first, "transport"));
  const cJSON* second = cJSON_GetArrayItem(calls.get(), 1);
  EXPECT_TRUE(standin::Flag(second, "lengthGiven"));
  EXPECT_EQ("2", standin::HeaderOf(second, "content-length"));
  EXPECT_EQ(2, standin::Number(second, "bodyLength"));
  server_.ClearCalls();
  EXPECT_EQ(0, cJSON_GetArraySize(server_.Calls().get()));
}

TEST_F(StandinTest, FramingItCannotTrustIsRefusedAndTheConnectionClosed) {
  // The rows are a length together with chunking, two lengths that disagree, an unknown transfer
  // coding, a body and a head that are too large, and a malformed request line. The 99999999 bytes
  // are never sent, so the 413 has to come from the head alone.
  struct Case {
    std::string request;
    int status;
  } cases[] = {
      {"POST " + Utility("/devices/getDiscoverConfig") +
           " HTTP/1.1\r\nContent-Length: 2\r\nTransfer-Encoding: chunked\r\n\r\n{}",
       400},
      {"POST " + Utility("/devices/getDiscoverConfig") + " HTTP/1.1\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\n{}",
       400},
      {"POST " + Utility("/devices/getDiscoverConfig") + " HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\n", 501},
      {"POST " + Utility("/devices/getDiscoverConfig") + " HTTP/1.1\r\nContent-Length: 99999999\r\n\r\n", 413},
      {"POST " + Utility("/devices/getDiscoverConfig") + " HTTP/1.1\r\nX-Big: " + std::string(17000, 'a') + "\r\n\r\n",
       431},
      {"BAD\r\n\r\n", 400},
  };
  for (const Case& c : cases) {
    standin::Client client(server_.Port(), true, server_.CertPem());
    ASSERT_TRUE(client.Send(c.request));
    EXPECT_EQ(c.status, standin::StatusOf(client.Reply())) << c.request.substr(0, 120);
    // After bad framing the server cannot tell where the next request begins, so the connection
    // must not be reused; each row has a new client for the same reason.
    EXPECT_TRUE(client.Closed());
  }
}

TEST_F(StandinTest, ErrorAndSilentModes) {
  const std::string set = R"({"isDefault":false,"segmentList":[{"start":1,"end":2}]})";
  std::string before = Scope();
  ASSERT_TRUE(server_.SetMode("error", -5));
  EXPECT_EQ(-5, Call("/devices/setDiscoverConfig", set));
  ASSERT_TRUE(server_.SetMode("normal"));
  // Error mode answers with the given code and does not apply the request.
  EXPECT_EQ(before, Scope());

  ASSERT_TRUE(server_.SetMode("silent"));
  standin::Client c(server_.Port(), true, server_.CertPem());
  ASSERT_TRUE(c.Send(standin::Post(Utility("/devices/setDiscoverConfig"), set)));
  // Recorded so far: the scope read, the error-mode call, the read, this one.
  ASSERT_TRUE(kit::Eventually([&] { return cJSON_GetArraySize(server_.Calls().get()) == 4; }));
  EXPECT_EQ("", c.Reply(300));  // the request was taken; nothing comes back
  standin::Json calls = server_.Calls();
  EXPECT_EQ("error-mode", standin::Text(cJSON_GetArrayItem(calls.get(), 1), "outcome"));
  EXPECT_EQ("silent", standin::Text(cJSON_GetArrayItem(calls.get(), 3), "outcome"));

  ASSERT_TRUE(server_.SetMode("normal"));
  // The same body now succeeds, so the earlier -5 came from the mode and not from the request.
  EXPECT_EQ(0, Call("/devices/setDiscoverConfig", set));
  EXPECT_FALSE(server_.SetMode("loud"));
}

}  // namespace
