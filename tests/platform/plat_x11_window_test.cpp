// orvex-test-lock: desktop
// The window finder against windows made in the test on an X server of its
// own: names matched exactly, the window manager's client list, the walk
// below frame windows, and no X server at all.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <string>
#include <vector>

#include "platform/plat_result.h"
#include "platform/plat_x11_window.h"
#include "tests/kit/eventually.h"
#include "tests/kit/read_file.h"
#include "tests/kit/temp_dir.h"
#include "tests/kit/x_suite.h"
#include "tests/standins/webframehost_standin.h"

namespace {

// A client connection that makes windows with the properties a toolkit
// sets; its windows go when it disconnects.
class XClient {
 public:
  explicit XClient(const std::string& display) {
    c_ = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(c_)) return;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
  }
  ~XClient() { xcb_disconnect(c_); }
  XClient(const XClient&) = delete;
  XClient& operator=(const XClient&) = delete;

  bool Ok() const { return root_ != 0; }
  xcb_window_t Root() const { return root_; }

  xcb_window_t Make(xcb_window_t parent, bool map = true) {
    xcb_window_t w = xcb_generate_id(c_);
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, parent, 0, 0, 100, 80, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    if (map) xcb_map_window(c_, w);
    return w;
  }
  // WM_CLASS is "instance\0class\0".
  void SetClass(xcb_window_t w, const std::string& instance, const std::string& cls) {
    std::string value = instance + '\0' + cls + '\0';
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, (uint32_t)value.size(),
                        value.data());
  }
  void SetName(xcb_window_t w, const std::string& name) {
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, (uint32_t)name.size(),
                        name.data());
  }
  void SetNetName(xcb_window_t w, const std::string& name) {
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, Atom("_NET_WM_NAME"), Atom("UTF8_STRING"), 8,
                        (uint32_t)name.size(), name.data());
  }
  // The root's client list, as a window manager keeps it.
  void SetClientList(const std::vector<xcb_window_t>& windows) {
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, root_, Atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 32,
                        (uint32_t)windows.size(), windows.data());
  }
  void DropClientList() { xcb_delete_property(c_, root_, Atom("_NET_CLIENT_LIST")); }
  // Everything sent has been handled by the server.
  void Sync() { free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

 private:
  xcb_atom_t Atom(const char* name) { return kit::XAtom(c_, name); }

  xcb_connection_t* c_ = nullptr;
  xcb_window_t root_ = 0;
};

class PlatX11WindowTest : public kit::XSuiteTest {
 protected:
  void SetUp() override { KIT_REQUIRE_X(x_->Display()); }
  int Find(const char* cls, const char* title, uint32_t* w) {
    return PlatX11FindWindow(x_->Display().c_str(), cls, title, w);
  }
};

TEST_F(PlatX11WindowTest, MatchesClassPartAndTitleExactly) {
  XClient x(x_->Display());
  ASSERT_TRUE(x.Ok());
  // A toolkit sets both titles; an older one only WM_NAME; a window whose
  // newer title differs is not taken by its old one.
  xcb_window_t both = x.Make(x.Root());
  x.SetClass(both, "webframehost", "WEBFRAMEHOST");
  x.SetNetName(both, "webframehost");
  x.SetName(both, "webframehost");
  xcb_window_t oldStyle = x.Make(x.Root());
  x.SetClass(oldStyle, "viewer", "VIEWER");
  x.SetName(oldStyle, "old viewer");
  xcb_window_t renamed = x.Make(x.Root());
  x.SetClass(renamed, "editor", "EDITOR");
  x.SetName(renamed, "editor");
  x.SetNetName(renamed, "editor - file.txt");
  x.Sync();

  struct Case {
    const char* cls;
    const char* title;
    int rc;
    xcb_window_t window;
  } cases[] = {
      {"WEBFRAMEHOST", "webframehost", PLAT_OK, both},
      {"webframehost", "webframehost", PLAT_ERR_NOT_FOUND, 0},  // the instance part is not the class
      {"WEBFRAMEHOST", "webframehos", PLAT_ERR_NOT_FOUND, 0},
      {"WEBFRAMEHOST", "webframehost ", PLAT_ERR_NOT_FOUND, 0},
      {"OTHER", "webframehost", PLAT_ERR_NOT_FOUND, 0},
      {"VIEWER", "old viewer", PLAT_OK, oldStyle},
      {"EDITOR", "editor - file.txt", PLAT_OK, renamed},
      {"EDITOR", "editor", PLAT_ERR_NOT_FOUND, 0},
      {"", "", PLAT_ERR_NOT_FOUND, 0},
  };
  for (const Case& c : cases) {
    uint32_t found = 0;
    EXPECT_EQ(Find(c.cls, c.title, &found), c.rc) << c.cls << " / " << c.title;
    if (c.rc == PLAT_OK) {
      EXPECT_EQ(found, c.window) << c.cls;
    }
  }
}

TEST_F(PlatX11WindowTest, FindsAClientBelowAFrameWindow) {
  XClient x(x_->Display());
  ASSERT_TRUE(x.Ok());
  // A reparenting window manager's frame (no names of its own) with a
  // decoration child beside the client, two levels down.
  xcb_window_t frame = x.Make(x.Root());
  xcb_window_t decoration = x.Make(frame);
  xcb_window_t inner = x.Make(frame);
  xcb_window_t client = x.Make(inner);
  x.SetClass(client, "webframehost", "WEBFRAMEHOST");
  x.SetNetName(client, "webframehost");
  x.SetName(decoration, "webframehost");
  x.Sync();
  uint32_t found = 0;
  ASSERT_EQ(Find("WEBFRAMEHOST", "webframehost", &found), PLAT_OK);
  EXPECT_EQ(found, client);
}

TEST_F(PlatX11WindowTest, TakesTheWindowManagersClientListAndWalksWhenItLacksTheWindow) {
  XClient x(x_->Display());
  ASSERT_TRUE(x.Ok());
  xcb_window_t listed = x.Make(x.Root());
  x.SetClass(listed, "a", "LISTED");
  x.SetNetName(listed, "listed");
  // Not mapped yet, so a window manager has not taken it into its list.
  xcb_window_t fresh = x.Make(x.Root(), false);
  x.SetClass(fresh, "b", "FRESH");
  x.SetNetName(fresh, "fresh");
  x.SetClientList({listed});
  x.Sync();
  uint32_t found = 0;
  EXPECT_EQ(Find("LISTED", "listed", &found), PLAT_OK);
  EXPECT_EQ(found, listed);
  found = 0;
  EXPECT_EQ(Find("FRESH", "fresh", &found), PLAT_OK);
  EXPECT_EQ(found, fresh);
  x.DropClientList();
  x.Sync();
}

TEST_F(PlatX11WindowTest, PrefersTheMappedOneOfTwoMatches) {
  XClient x(x_->Display());
  ASSERT_TRUE(x.Ok());
  xcb_window_t hidden = x.Make(x.Root(), false);
  xcb_window_t shown = x.Make(x.Root());
  for (xcb_window_t w : {hidden, shown}) {
    x.SetClass(w, "twin", "TWIN");
    x.SetNetName(w, "twin");
  }
  x.Sync();
  uint32_t found = 0;
  ASSERT_EQ(Find("TWIN", "twin", &found), PLAT_OK);
  EXPECT_EQ(found, shown);
}

TEST_F(PlatX11WindowTest, AWindowThatIsGoneIsNotFound) {
  {
    XClient x(x_->Display());
    ASSERT_TRUE(x.Ok());
    xcb_window_t w = x.Make(x.Root());
    x.SetClass(w, "gone", "GONE");
    x.SetNetName(w, "gone");
    x.Sync();
    uint32_t found = 0;
    ASSERT_EQ(Find("GONE", "gone", &found), PLAT_OK);
  }
  uint32_t found = 0;
  EXPECT_TRUE(kit::Eventually([&] { return Find("GONE", "gone", &found) == PLAT_ERR_NOT_FOUND; }, 5000));
}

TEST_F(PlatX11WindowTest, FindsTheBrowserHostsWindow) {
  const std::string host = h5test::HostPath();
  if (access(host.c_str(), X_OK) != 0) GTEST_SKIP() << host << " is not built (target webframehost)";
  kit::TempDir tmp("orvex-x11find-");
  std::string run = tmp.Path() + "/run";
  mkdir(run.c_str(), 0700);
  h5test::HostProcess process;
  ASSERT_TRUE(process.Start(host, {"DISPLAY=" + x_->Display(), "XDG_RUNTIME_DIR=" + run}, tmp.Path() + "/host.log"));
  uint32_t found = 0;
  ASSERT_TRUE(kit::Eventually(
      [&] { return PlatX11FindWindow(x_->Display().c_str(), "WEBFRAMEHOST", "webframehost", &found) == PLAT_OK; },
      120000))
      << kit::ReadFile(tmp.Path() + "/host.log");
  // Found as soon as it has its names, which may be before it is mapped;
  // once shown, the one the finder gives is the host's mapped window.
  ASSERT_TRUE(kit::Eventually([&] { return h5test::HostWindows(x_->Display()).size() == 1; }, 60000));
  ASSERT_EQ(PlatX11FindWindow(x_->Display().c_str(), "WEBFRAMEHOST", "webframehost", &found), PLAT_OK);
  EXPECT_EQ(found, h5test::HostWindows(x_->Display())[0].id);
  process.Terminate(10000);
}

TEST(PlatX11WindowNoServer, NoXServerFindsNothing) {
  uint32_t found = 7;
  EXPECT_EQ(PlatX11FindWindow(":9999", "WEBFRAMEHOST", "webframehost", &found), PLAT_ERR_NOT_FOUND);
  EXPECT_EQ(PlatX11FindWindow("not a display", "WEBFRAMEHOST", "webframehost", &found), PLAT_ERR_NOT_FOUND);
  const char* saved = getenv("DISPLAY");
  std::string keep = saved != nullptr ? saved : "";
  unsetenv("DISPLAY");
  EXPECT_EQ(PlatX11FindWindow(nullptr, "WEBFRAMEHOST", "webframehost", &found), PLAT_ERR_NOT_FOUND);
  if (saved != nullptr) setenv("DISPLAY", keep.c_str(), 1);
  EXPECT_EQ(found, 7u);
  EXPECT_EQ(PlatX11FindWindow(":9999", nullptr, "t", &found), PLAT_ERR_FAILED);
  EXPECT_EQ(PlatX11FindWindow(":9999", "c", nullptr, &found), PLAT_ERR_FAILED);
  EXPECT_EQ(PlatX11FindWindow(":9999", "c", "t", nullptr), PLAT_ERR_FAILED);
}

}  // namespace
