#include "tests/kit/other_user.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kit {
namespace {

// The child's exit codes: which step was refused, and its errno.
constexpr int kStepGid = 1;
constexpr int kStepUid = 2;
constexpr int kStepShift = 64;  // errno values of both steps stay below it

std::string Probe() {
  if (geteuid() != 0) return "acting as another user needs root, and this test runs as uid " +
                             std::to_string(geteuid());
  // Handing a file to the user: an unnamed file that goes with its handle.
  int fd = open("/tmp", O_TMPFILE | O_RDWR, 0600);
  if (fd < 0) return std::string("no unnamed file in /tmp to probe with: ") + strerror(errno);
  const int chowned = fchown(fd, kOtherUid, kOtherGid) == 0 ? 0 : errno;
  close(fd);
  if (chowned != 0)
    return "root cannot hand a file to uid " + std::to_string(kOtherUid) + " (" + strerror(chowned) +
           "): a user namespace that maps only root, or no CAP_CHOWN";
  // Switching to the user, in a child that does nothing else (only calls a
  // forked child of a threaded program may make).
  pid_t child = fork();
  if (child < 0) return std::string("no child to probe with: ") + strerror(errno);
  if (child == 0) {
    if (setgid(kOtherGid) != 0) _exit(kStepGid * kStepShift + (errno % kStepShift));
    if (setuid(kOtherUid) != 0) _exit(kStepUid * kStepShift + (errno % kStepShift));
    _exit(0);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status)) return "the probing child did not end by itself";
  const int code = WEXITSTATUS(status);
  if (code == 0) return std::string();
  const char* step = code / kStepShift == kStepGid ? "setgid" : "setuid";
  return std::string("root cannot switch to uid ") + std::to_string(kOtherUid) + " (" + step + ": " +
         strerror(code % kStepShift) + "): a user namespace that maps only root, or no CAP_SETUID";
}

}  // namespace

std::string OtherUserRefused() {
  static const std::string refused = Probe();
  return refused;
}

}  // namespace kit
