/*
 * Carries small fixed-size messages between processes of one user over a local stream socket whose
 * path is derived from a property name. Listener and sender both compute that path through
 * SocketPath, so they meet without sharing any other state. The listener binds it and then takes
 * one connection per message in the receive loop. The sender connects, checks the peer, writes a
 * single record and closes. Closing the listener also unlinks the path, which makes later senders
 * see that no window exists.
 */
#include "platform/plat_window_message.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <string>

namespace {

const uint32_t kMagic = 0x4D57584Fu;  // "OXWM"

// Sent as raw bytes, so field order and sizes are the format both programs must share: four 4-byte
// and two 8-byte fields, 32 bytes without padding.
struct Record {
  uint32_t magic;
  uint32_t message;
  uint32_t flags;
  uint32_t reserved;
  uint64_t wParam;
  int64_t lParam;
};

// lstat does not follow a link, so a link to a folder fails S_ISDIR. The mask rejects any group or
// other right: 0700 passes, 0750 leaves 050 and fails.
bool PrivateFolder(const std::string& dir) {
  struct stat st;
  return !dir.empty() && dir[0] == '/' && lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
         st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

std::string MessageFolder() {
  const char* run = getenv("XDG_RUNTIME_DIR");
  if (run && PrivateFolder(run)) return run;
  std::string dir = "/tmp/orvex-" + std::to_string((unsigned)geteuid());
  // EEXIST is accepted because an earlier run may have made the folder; the check below then
  // decides whether it can be used.
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return "";
  return PrivateFolder(dir) ? dir : "";
}

bool SocketPath(const char* property, std::string* out) {
  if (!property || !*property || strlen(property) > 100) return false;
  std::string dir = MessageFolder();
  if (dir.empty()) return false;
  static const char hex[] = "0123456789ABCDEF";
  std::string name;
  for (const unsigned char* p = (const unsigned char*)property; *p; ++p) {
    if ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') ||
        *p == '-' || *p == '.') {
      name += (char)*p;
    } else {
      // Other bytes become '_' and two hex digits, so "a b" gives "a_20b". The underscore itself
      // is escaped to "_5F", which keeps two different properties from sharing a path.
      name += '_';
      name += hex[*p >> 4];
      name += hex[*p & 15];
    }
  }
  *out = dir + "/orvex-window-" + name + ".sock";
  // Strictly less, because Address copies the terminating zero into sun_path as well.
  return out->size() < sizeof(((sockaddr_un*)nullptr)->sun_path);
}

sockaddr_un Address(const std::string& path) {
  sockaddr_un a;
  memset(&a, 0, sizeof a);
  a.sun_family = AF_UNIX;
  memcpy(a.sun_path, path.c_str(), path.size() + 1);
  return a;
}

bool PeerIsUs(int fd) {
  struct ucred cred;
  socklen_t len = sizeof cred;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == geteuid();
}

// 0 connected (fd set), -2 nobody listens, -1 failure.
int Connect(const std::string& path, int* out) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_un a = Address(path);
  if (connect(fd, (sockaddr*)&a, sizeof a) != 0) {
    int e = errno;
    close(fd);
    // ENOENT means no socket file; ECONNREFUSED means a file whose listener is gone.
    return (e == ENOENT || e == ECONNREFUSED) ? -2 : -1;
  }
  *out = fd;
  return 0;
}

long long MessageClockMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

// Reads one whole record within the time left; false otherwise.
bool ReadRecord(int fd, Record* r, int timeoutMs) {
  size_t got = 0;
  // One deadline covers the whole record, so a peer sending byte by byte cannot extend the wait.
  long long end = MessageClockMs() + timeoutMs;
  while (got < sizeof *r) {
    int left = (int)(end - MessageClockMs());
    if (left <= 0) return false;
    struct pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, left) <= 0) return false;
    ssize_t n = recv(fd, (char*)r + got, sizeof *r - got, 0);
    if (n <= 0) return false;
    got += (size_t)n;
  }
  return r->magic == kMagic;
}

}  // namespace

int PlatWindowMessagePath(const char* property, char* out, size_t size) {
  std::string path;
  if (!out || !SocketPath(property, &path) || path.size() + 1 > size) return -1;
  memcpy(out, path.c_str(), path.size() + 1);
  return 0;
}

int PlatWindowMessageListen(const char* property, int* out) {
  std::string path;
  if (!out || !SocketPath(property, &path)) return -1;
  int probe = -1;
  int rc = Connect(path, &probe);
  if (rc == 0) {
    close(probe);
    return -2;
  }
  struct stat st;
  if (lstat(path.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) return -1;  // something else sits there: leave it
    unlink(path.c_str());
  }
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  sockaddr_un a = Address(path);
  // bind creates the socket file with the umask applied, so 077 withholds group and other rights
  // from the start. The umask is process-wide and is put back at once.
  mode_t old = umask(077);
  int b = bind(fd, (sockaddr*)&a, sizeof a);
  umask(old);
  if (b != 0 || listen(fd, 8) != 0) {
    close(fd);
    return -1;
  }
  *out = fd;
  return 0;
}

int PlatWindowMessageReceive(int fd, int timeoutMs, PlatWindowMessage* message) {
  if (fd < 0 || !message) return -1;
  long long end = timeoutMs < 0 ? -1 : MessageClockMs() + timeoutMs;
  for (;;) {
    int left = end < 0 ? -1 : (int)(end - MessageClockMs());
    // poll takes a negative time as no limit, so an overrun deadline is clamped to 0.
    if (end >= 0 && left < 0) left = 0;
    struct pollfd p = {fd, POLLIN, 0};
    int r = poll(&p, 1, left);
    if (r < 0 && errno != EINTR) return -1;
    if (r == 0) return 0;
    if (r < 0) continue;
    int c = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    // The listener is non-blocking, so a connection that vanished after poll returns here instead
    // of hanging.
    if (c < 0) continue;
    Record rec;
    bool ok = PeerIsUs(c) && ReadRecord(c, &rec, 1000);
    close(c);
    if (!ok) continue;
    message->message = rec.message;
    message->flags = rec.flags;
    message->wParam = rec.wParam;
    message->lParam = rec.lParam;
    return 1;
  }
}

void PlatWindowMessageClose(const char* property, int fd) {
  if (fd >= 0) close(fd);
  std::string path;
  if (SocketPath(property, &path)) unlink(path.c_str());
}

int PlatWindowMessageSend(const char* property, const PlatWindowMessage* message) {
  std::string path;
  if (!message || !SocketPath(property, &path)) return -1;
  int fd = -1;
  int rc = Connect(path, &fd);
  if (rc == -2) return 0;
  if (rc != 0) return -1;
  if (!PeerIsUs(fd)) {
    close(fd);
    return -1;
  }
  Record r = {kMagic, message->message, message->flags, 0, message->wParam, message->lParam};
  // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would end the
  // process.
  ssize_t n = send(fd, &r, sizeof r, MSG_NOSIGNAL);
  close(fd);
  return n == (ssize_t)sizeof r ? 1 : -1;
}
