// orvex-test-label: tsan
// orvex-test-lock: desktop
// The browser host stand-in under a real X server (Xvfb): its window as the
// tool looks for it, its start page on a loopback listener playing the
// tool's page link, the local web application from an HTTPS responder under
// the one certificate the host trusts, and a clean stop on SIGTERM. Each
// test starts the host once (Chromium's start is slow).
#include <gtest/gtest.h>

#include <cjson/cJSON.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/kit/eventually.h"
#include "tests/kit/peers/http_responder.h"
#include "tests/kit/peers/test_pki.h"
#include "tests/kit/read_file.h"
#include "tests/kit/temp_dir.h"
#include "tests/kit/x_suite.h"
#include "tests/standins/local_server_standin.h"
#include "tests/standins/page_link_listener.h"
#include "tests/standins/webframehost_standin.h"

namespace {

using h5test::HostWindows;

const char kVmsId[] = "7f3a9c1e6b2d4f80a5c7e9b1d3f5a7c9";
// Chromium's start under load (and in the sanitizer trees) can take long.
const int kStartMs = 120000;

struct JsonFree {
  void operator()(cJSON* j) const { cJSON_Delete(j); }
};
using Json = std::unique_ptr<cJSON, JsonFree>;

std::string TextOf(const cJSON* object, const char* key) {
  const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, key);
  return cJSON_IsString(item) ? item->valuestring : "";
}

class WebFrameHostTest : public kit::XSuiteTest {
 protected:
  void SetUp() override {
    KIT_REQUIRE_X_AND_HOST(x_->Display(), h5test::HostPath());
    ASSERT_GT(link_.Start(), 0);
  }

  // Starts the host from an installation folder (by default one of the
  // test's own), as the tool does: H5/webframehost beside server/, whose
  // certificate it trusts.
  bool StartHost(std::string install = "") {
    std::string run = tmp_.Path() + "/run";
    if (install.empty()) install = tmp_.Path() + "/install";
    for (const std::string& d : {run, install, install + "/H5", install + "/server", install + "/server/cert"}) {
      mkdir(d.c_str(), 0700);
    }
    std::string host = install + "/H5/webframehost";
    if (symlink(h5test::HostPath().c_str(), host.c_str()) != 0) return false;
    return host_.Start(host,
                       {"DISPLAY=" + x_->Display(), "WEBFRAMEHOST_LINK_PORT=" + std::to_string(link_.Port()),
                        "WEBFRAMEHOST_CONTROL=" + ControlPath(), "XDG_RUNTIME_DIR=" + run},
                       tmp_.Path() + "/host.log");
  }

  std::string CertPath() const { return tmp_.Path() + "/install/server/cert/server.crt"; }
  std::string ControlPath() const { return tmp_.Path() + "/control"; }
  std::string Log() const { return "host output:\n" + kit::ReadFile(tmp_.Path() + "/host.log"); }

  // What the start page knows (the "page" object of the control's state).
  Json State() {
    Json all(cJSON_Parse(h5test::Control(ControlPath(), "state").c_str()));
    cJSON* page = all ? cJSON_DetachItemFromObject(all.get(), "page") : nullptr;
    return Json(page);
  }
  std::string StateText(const char* key) {
    Json s = State();
    return s ? TextOf(s.get(), key) : "";
  }
  bool AppReady() {
    Json s = State();
    return s && cJSON_IsTrue(cJSON_GetObjectItemCaseSensitive(s.get(), "appReady"));
  }
  int FrameLoads() {
    Json s = State();
    const cJSON* n = s ? cJSON_GetObjectItemCaseSensitive(s.get(), "frameLoads") : nullptr;
    return cJSON_IsNumber(n) ? n->valueint : -1;
  }
  bool ControlOk(const std::string& command) {
    return h5test::Control(ControlPath(), command).find("\"ok\":true") != std::string::npos;
  }

  // The page's messages to the link named name, parsed.
  std::vector<Json> ReceivedNamed(const std::string& name) {
    std::vector<Json> out;
    for (const std::string& text : link_.Received()) {
      Json j(cJSON_Parse(text.c_str()));
      if (j && TextOf(j.get(), "message") == name) out.push_back(std::move(j));
    }
    return out;
  }

  // Stops the host with SIGTERM and checks that it and every process it
  // started end, and that its window goes.
  void ExpectCleanStop() {
    std::vector<pid_t> below = h5test::Descendants(host_.Pid());
    EXPECT_FALSE(below.empty()) << "Chromium's processes were not seen";
    EXPECT_EQ(host_.Terminate(30000), 0) << Log();
    EXPECT_TRUE(kit::Eventually(
        [&] {
          for (pid_t p : below) {
            if (!h5test::ProcessGone(p)) return false;
          }
          return true;
        },
        15000))
        << "a process of the host outlived it";
    EXPECT_TRUE(kit::Eventually([&] { return HostWindows(x_->Display()).empty(); }, 10000));
  }

  kit::TempDir tmp_{"orvex-h5-"};
  h5test::PageLinkListener link_;
  h5test::HostProcess host_;
};


// A host whose tool is already gone when it starts ends at once, before
// it opens a window or starts the browser engine.
TEST_F(WebFrameHostTest, AHostWhoseToolIsGoneEndsAtOnce) {
  // A live process that is not the host's parent: the one that started
  // this test.
  std::string install = tmp_.Path() + "/install";
  for (const std::string& d : {install, install + "/H5"}) mkdir(d.c_str(), 0700);
  std::string host = install + "/H5/webframehost";
  ASSERT_EQ(symlink(h5test::HostPath().c_str(), host.c_str()), 0);
  ASSERT_TRUE(host_.Start(host,
                          {"DISPLAY=" + x_->Display(), "WEBFRAMEHOST_LINK_PORT=" + std::to_string(link_.Port()),
                           "WEBFRAMEHOST_PARENT_PID=" + std::to_string(getppid())},
                          tmp_.Path() + "/host.log"));
  EXPECT_EQ(host_.WaitForEnd(kStartMs), 0) << Log();
  EXPECT_EQ(Log().find("started"), std::string::npos) << Log();
  EXPECT_TRUE(HostWindows(x_->Display()).empty());
}

// The window the tool embeds, a page link that survives a dropped
// connection, "close" ending it for good, and a clean stop.
TEST_F(WebFrameHostTest, ShowsItsWindowAndKeepsThePageLinkUntilClosed) {
  link_.DropNextConnection();
  ASSERT_TRUE(StartHost());
  ASSERT_TRUE(kit::Eventually([&] { return HostWindows(x_->Display()).size() == 1; }, kStartMs)) << Log();
  h5test::XWindow w = HostWindows(x_->Display())[0];
  EXPECT_EQ(w.instance, "webframehost");
  EXPECT_EQ(w.name, "webframehost");

  // The tool dropped the first connection: the page comes back by itself.
  ASSERT_TRUE(kit::Eventually([&] { return link_.Connections() >= 2; }, kStartMs))
      << link_.Connections() << " connections; " << Log();
  ASSERT_TRUE(kit::Eventually([&] { return StateText("link") == "connected"; }, 10000)) << Log();
  // Every connection names the start page as its origin, which is how the
  // tool tells the host's page from any other.
  for (const std::string& origin : link_.Origins()) EXPECT_EQ(origin, "webframehost://start");

  link_.Send("{\"message\":\"close\", \"data\":\"\"}");
  ASSERT_TRUE(kit::Eventually([&] { return link_.CloseCodes().size() == 1; }, 10000)) << Log();
  EXPECT_EQ(link_.CloseCodes()[0], 1000);
  // "closed" is final: the page schedules no new connection.
  EXPECT_TRUE(kit::Eventually([&] { return StateText("link") == "closed"; }, 10000));
  EXPECT_EQ(link_.Connections(), 2);
  EXPECT_TRUE(host_.Running());

  ExpectCleanStop();
}

// "loadUrl" shows the local web application only under the local
// server's own certificate; the application announces its start to the
// local server, shows the download folder, and its actions reach the link
// and the server.
TEST_F(WebFrameHostTest, ShowsTheLocalApplicationUnderItsOwnCertificateOnly) {
  const kit::TestPki& pki = kit::TestPki::Shared();
  kit::TestCert own = pki.MakeSelfSigned("localhost", {"IP:127.0.0.1", "DNS:localhost"});
  kit::TestCert other = pki.MakeSelfSigned("localhost", {"IP:127.0.0.1", "DNS:localhost"});
  const std::string forwardPath = std::string("/api/v1/app/vms/") + kVmsId + "/page/forward";
  kit::HttpResponder app;
  for (const char* file : {"index.html", "app.js", "app.css"}) {
    std::string body = kit::ReadFile(h5test::WebAppDir() + "/" + file);
    ASSERT_FALSE(body.empty()) << file << " is missing from " << h5test::WebAppDir();
    std::string name = file;
    std::string type = name.find(".js") != std::string::npos    ? "text/javascript"
                       : name.find(".css") != std::string::npos ? "text/css"
                                                                 : "text/html";
    // What the local server sends with its pages: framed only by the
    // host's start page.
    app.On("/" + name, [body, type](const kit::HttpRequestSeen&) {
      kit::HttpReply r;
      r.headers = {{"Content-Type", type},
                   {"Content-Security-Policy", "frame-ancestors webframehost://start"},
                   {"X-Content-Type-Options", "nosniff"},
                   {"Cache-Control", "no-store"}};
      r.body = body;
      return r;
    });
  }
  app.On(forwardPath, [](const kit::HttpRequestSeen&) {
    kit::HttpReply r;
    r.headers = {{"Content-Type", "application/json"}};
    r.body = "{\"errorCode\":0}";
    return r;
  });
  ASSERT_GT(app.StartTls(own), 0);
  kit::HttpResponder foreign;
  foreign.Static("/index.html", "<!DOCTYPE html><title>not the local server</title>", "text/html");
  ASSERT_GT(foreign.StartTls(other), 0);

  ASSERT_TRUE(StartHost());
  // The local server writes its certificate at its first start, which may
  // come after the host's.
  {
    FILE* f = fopen(CertPath().c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs(own.certPem.c_str(), f);
    fclose(f);
  }
  ASSERT_TRUE(kit::Eventually([&] { return link_.Connections() >= 1; }, kStartMs)) << Log();
  const std::string query = std::string("?tempKey=1&language=en_US&vmsId=") + kVmsId + "#/vms/device";
  auto loadUrl = [&](const std::string& url) {
    link_.Send("{\"message\":\"loadUrl\", \"data\":{\"url\":\"" + url + "\"}}");
  };

  // A server with another certificate on loopback: refused at the handshake.
  loadUrl("https://127.0.0.1:" + std::to_string(foreign.Port()) + "/index.html" + query);
  ASSERT_TRUE(kit::Eventually([&] { return foreign.Server().FailedHandshakes() > 0; }, 30000)) << Log();
  // The frame has finished with it (an error page): nothing was asked of it.
  ASSERT_TRUE(kit::Eventually([&] { return FrameLoads() == 1; }, 30000)) << Log();
  EXPECT_EQ(foreign.RequestCount(), 0u);
  EXPECT_FALSE(AppReady());

  const std::string folder = "/srv/saved\\\\20261217\\\\";  // JSON text of /srv/saved\20261217\ .
  loadUrl("https://localhost:" + std::to_string(app.Port()) + "/index.html" + query);
  link_.Send("{\"message\":\"updateFilePath\", \"data\":{\"filePath\":\"" + folder + "\"}}");
  auto forwarded = [&](const std::string& topic) {
    std::vector<kit::HttpRequestSeen> out;
    for (const kit::HttpRequestSeen& r : app.Requests()) {
      Json body(cJSON_Parse(r.body.c_str()));
      if (r.method == "POST" && r.path == forwardPath && body && TextOf(body.get(), "topic") == topic) {
        out.push_back(r);
      }
    }
    return out;
  };
  ASSERT_TRUE(kit::Eventually([&] { return forwarded("interface-start-up").size() == 1; }, 30000)) << Log();
  kit::HttpRequestSeen started = forwarded("interface-start-up")[0];
  EXPECT_EQ(started.Header("Origin"), "https://localhost:" + std::to_string(app.Port()));
  EXPECT_EQ(started.Header("Content-Type"), "application/json");
  bool pageAsked = false;
  for (const kit::HttpRequestSeen& r : app.Requests()) {
    pageAsked = pageAsked || (r.path == "/index.html" && r.target == "/index.html" + query.substr(0, query.find('#')));
  }
  EXPECT_TRUE(pageAsked);
  ASSERT_TRUE(kit::Eventually([&] { return AppReady(); }, 10000)) << Log();
  EXPECT_EQ(StateText("appOrigin"), "https://localhost:" + std::to_string(app.Port()));
  EXPECT_EQ(StateText("filePath"), "/srv/saved\\20261217\\");

  // A download as the application reports it: progress, then completion.
  ASSERT_TRUE(ControlOk("page download")) << Log();
  ASSERT_TRUE(kit::Eventually([&] { return ReceivedNamed("downloadFile").size() == 3; }, 10000)) << Log();
  std::vector<Json> progress = ReceivedNamed("downloadFile");
  for (size_t i = 0; i < progress.size(); ++i) {
    const cJSON* data = cJSON_GetObjectItemCaseSensitive(progress[i].get(), "data");
    EXPECT_EQ(cJSON_GetObjectItemCaseSensitive(data, "progress")->valuedouble, i * 50.0);
    EXPECT_EQ(cJSON_IsTrue(cJSON_GetObjectItemCaseSensitive(data, "isCompleted")), i == 2);
  }
  ASSERT_TRUE(ControlOk("page restartServer"));
  ASSERT_TRUE(kit::Eventually([&] { return ReceivedNamed("restartServer").size() == 1; }, 10000));
  // Opening the folder goes through the local server, with the folder the
  // tool sent.
  ASSERT_TRUE(ControlOk("page openFolder"));
  ASSERT_TRUE(kit::Eventually([&] { return forwarded("folder-path-forward").size() == 1; }, 10000));
  Json body(cJSON_Parse(forwarded("folder-path-forward")[0].body.c_str()));
  EXPECT_EQ(TextOf(body.get(), "folderPath"), "/srv/saved\\20261217\\");

  std::string shot = h5test::ShotDir() + "/webframehost-application.png";
  ASSERT_TRUE(ControlOk("screenshot " + shot)) << Log();
  EXPECT_EQ(kit::ReadFile(shot).substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_EQ(foreign.RequestCount(), 0u);

  ExpectCleanStop();
}

// With the local server stand-in in the same installation folder: its
// certificate, written at its own start, is the one the host takes, and
// its pages load and announce the interface's start to it.
TEST_F(WebFrameHostTest, ShowsThePagesOfTheLocalServerStandIn) {
  standin::LocalServer server;
  std::string why;
  ASSERT_TRUE(server.Start(&why)) << why;
  const std::string install = server.Home() + "/..";
  ASSERT_TRUE(StartHost(install));
  ASSERT_TRUE(kit::Eventually([&] { return link_.Connections() >= 1; }, kStartMs)) << Log();
  link_.Send("{\"message\":\"loadUrl\", \"data\":{\"url\":\"https://localhost:" + std::to_string(server.Port()) +
             "/index.html?tempKey=1&language=en_US&vmsId=" + kVmsId + "#/vms/device\"}}");
  auto started = [&] {
    standin::Json calls = server.Calls();
    int n = 0;
    for (const cJSON* c = calls ? calls->child : nullptr; c != nullptr; c = c->next) {
      Json body(cJSON_Parse(standin::Text(c, "body").c_str()));
      n += standin::Text(c, "path") == std::string("/api/v1/app/vms/") + kVmsId + "/page/forward" &&
           standin::Text(c, "outcome") == "answered" && body && TextOf(body.get(), "topic") == "interface-start-up";
    }
    return n;
  };
  ASSERT_TRUE(kit::Eventually([&] { return started() == 1; }, 30000)) << Log();
  EXPECT_TRUE(kit::Eventually([&] { return AppReady(); }, 10000));
  EXPECT_EQ(StateText("appTitle"), "Local web application (stand-in)");

  ExpectCleanStop();
}

}  // namespace
