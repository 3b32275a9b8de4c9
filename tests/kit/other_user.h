// Whether a test may act as another user than the one it runs as: hand a
// file to that user and run a child with that user's rights. Tests that
// check what a refused permission does need it, because root passes every
// permission check. Only root may, and not every root: a user namespace
// that maps only root (a container, `unshare --user --map-root-user`) has
// no other user to switch to, and a root without CAP_SETUID/CAP_CHOWN
// cannot switch either. Such a test skips with the reason this gives.
//
//   const std::string refused = kit::OtherUserRefused();
//   if (!refused.empty()) GTEST_SKIP() << refused;
#pragma once
#include <sys/types.h>

#include <string>

namespace kit {

// The other user: nobody, present on every Linux system.
constexpr uid_t kOtherUid = 65534;
constexpr gid_t kOtherGid = 65534;

// Empty when this process may act as kOtherUid; otherwise why it may not.
// Probed once per process: a file handed to the user and a child that
// switches to it and ends at once.
std::string OtherUserRefused();

}  // namespace kit
