// The kit that starts the stand-in device: clear failures, the end with the
// test that started it, a start again after Stop, a given port.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/peers/device/device_peer_fixture.h"

namespace devicepeer {

// ---- the kit ----

TEST(DevicePeerKit, StartFailsClearly) {
  kit::DevicePeer empty;
  EXPECT_FALSE(empty.Start());
  EXPECT_NE(std::string::npos, empty.Error().find("no device"));

  // Without python3 on the path it says so.
  const std::string path = getenv("PATH") != nullptr ? getenv("PATH") : "";
  setenv("PATH", "/nonexistent-orvex-bin", 1);
  kit::DevicePeer noPython;
  noPython.AddDevice("cam", "camera.json");
  const bool started = noPython.Start();
  setenv("PATH", path.c_str(), 1);
  EXPECT_FALSE(started);
  EXPECT_NE(std::string::npos, noPython.Error().find("python3 is not on PATH")) << noPython.Error();

  kit::DevicePeer broken;
  ASSERT_TRUE(broken.WriteFixture("broken.json", "{ not json"));
  broken.AddDevice("x", "broken.json");
  EXPECT_FALSE(broken.Start());
  EXPECT_NE(std::string::npos, broken.Error().find("ended before it was ready")) << broken.Error();
}

// Whether pid is gone: no such process, or a zombie nobody has reaped yet.
bool Gone(pid_t pid) {
  std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
  if (f == nullptr) return true;
  char state = 0;
  const int got = std::fscanf(f, "%*d %*s %c", &state);
  std::fclose(f);
  return got == 1 && (state == 'Z' || state == 'X');
}

TEST(DevicePeerKit, TheDeviceEndsWithTheTestThatStartedIt) {
  int fds[2];
  ASSERT_EQ(0, pipe(fds));
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A test that dies without stopping its peer (nothing is cleaned up).
    close(fds[0]);
    auto* peer = new kit::DevicePeer();
    peer->AddDevice("cam", "camera.json");
    std::string out = peer->Start() ? std::to_string(peer->Pid()) + " " + peer->Dir() : "0";
    if (write(fds[1], out.data(), out.size()) < 0) _exit(2);
    _exit(0);
  }
  close(fds[1]);
  char buf[512] = {};
  ssize_t n = read(fds[0], buf, sizeof buf - 1);
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_GT(n, 0);
  pid_t pid = 0;
  char dir[400] = {};
  ASSERT_EQ(2, sscanf(buf, "%d %399s", &pid, dir)) << buf;
  EXPECT_TRUE(Until([&] { return Gone(pid); }));
  if (!Gone(pid)) kill(pid, SIGKILL);
  std::error_code ec;
  std::filesystem::remove_all(std::filesystem::path(dir).parent_path(), ec);
}

TEST(DevicePeerKit, StartsAgainOnItsPortsWithItsState) {
  kit::DevicePeer peer;
  peer.AddDevice("cam", "camera.json");
  peer.SetWriteBack(true);
  ASSERT_TRUE(peer.Start()) << peer.Error();
  const int port = peer.Port("cam");
  JsonPtr login = Parse(devwire::Post(port, "/", LoginBody("admin", 1, Encode(peer, "Cam-pass-1"))).body);
  devwire::Post(port, "/stok=" + TextAt(login.get(), {"stok"}) + "/ds",
                R"({"method":"set","system":{"basic":{"zone_id":"Asia/Tokyo"}}})");
  peer.Stop();
  ASSERT_TRUE(peer.Start()) << peer.Error();
  EXPECT_EQ(port, peer.Port("cam"));
  login = Parse(devwire::Post(port, "/", LoginBody("admin", 1, Encode(peer, "Cam-pass-1"))).body);
  JsonPtr got = Parse(devwire::Post(port, "/stok=" + TextAt(login.get(), {"stok"}) + "/ds",
                                    R"({"method":"get","system":{"name":["basic"]}})")
                          .body);
  EXPECT_EQ("Asia/Tokyo", TextAt(got.get(), {"system", "basic", "zone_id"}));
  EXPECT_EQ(4u, peer.RequestsOf("cam").size());  // both runs' requests
}

TEST(DevicePeerKit, AGivenPortIsKept) {
  // The port is free between the two runs, so a program of another test may
  // take it meanwhile: then the run is made again on a new port, a few
  // times at most (it never took more than one).
  for (int attempt = 0; attempt < 3; attempt++) {
    int port = 0;
    {
      kit::DevicePeer first;
      first.AddDevice("cam", "camera.json");
      ASSERT_TRUE(first.Start()) << first.Error();
      port = first.Port("cam");
    }
    // The same device back on its port, as after a restart.
    kit::DevicePeer again;
    again.AddDevice("cam", "camera.json", false, port);
    if (!again.Start()) {
      if (again.Error().find("Address already in use") != std::string::npos && attempt < 2) continue;
      FAIL() << again.Error();
    }
    EXPECT_EQ(port, again.Port("cam"));
    EXPECT_EQ(200, devwire::Post(port, "/", kChallenge).status);
    return;
  }
}

}  // namespace devicepeer
