/*
 * Deletes files and folder trees, removing links themselves instead of following them. A path is
 * split into a resolved parent, which is opened, and a last name; from there the work goes by
 * descriptor and name, so a link swapped in for a folder on the way is not entered. DeleteAt is
 * the plain recursive removal. WalkFolderAt adds status texts: it clears files one by one and
 * leaves the rest to DeleteAt.
 */
#include "uninstall/uninstall_safe_delete.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Deeper trees are left (and reported) rather than run the descriptor
// table or the stack dry.
const int kMaxDepth = 128;

// O_NOFOLLOW makes the open fail on a link, which covers a folder exchanged for a link after the
// caller's fstatat.
int OpenFolderAt(int dirFd, const char* name) {
  return openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The names in an open folder (".", ".." left out); the descriptor stays
// ours.
bool ListFolder(int fd, std::vector<std::string>* names, std::vector<bool>* folders) {
  // closedir closes the descriptor given to fdopendir, so a copy is handed over. The copy shares
  // its read position with fd, so a second listing needs a newly opened folder, as DeleteAt does
  // after WalkFiles.
  int copy = dup(fd);
  if (copy < 0) return false;
  DIR* d = fdopendir(copy);
  if (!d) {
    close(copy);
    return false;
  }
  // Names are gathered first and deleted later, because changing a folder during readdir leaves
  // open which entries it returns.
  while (struct dirent* e = readdir(d)) {
    if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
    struct stat st;
    bool isFolder = fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    names->push_back(e->d_name);
    folders->push_back(isFolder);
  }
  closedir(d);
  return true;
}

int DeleteAt(int dirFd, const char* name, int depth) {
  struct stat st;
  if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? UNINSTALL_DELETE_MISSING : UNINSTALL_DELETE_FAILED;
  // fstatat did not follow links, so a link to a folder is unlinked here and its target stays.
  if (!S_ISDIR(st.st_mode))
    return unlinkat(dirFd, name, 0) == 0 ? UNINSTALL_DELETE_OK : UNINSTALL_DELETE_FAILED;
  if (depth >= kMaxDepth) return UNINSTALL_DELETE_FAILED;
  int fd = OpenFolderAt(dirFd, name);
  if (fd < 0) return UNINSTALL_DELETE_FAILED;
  std::vector<std::string> names;
  std::vector<bool> folders;
  int rc = ListFolder(fd, &names, &folders) ? UNINSTALL_DELETE_OK : UNINSTALL_DELETE_FAILED;
  for (const auto& n : names) {
    int r = DeleteAt(fd, n.c_str(), depth + 1);
    // A missing entry is no error, as something else may have removed it since the listing. A
    // failure is remembered while the siblings are still deleted.
    if (r == UNINSTALL_DELETE_FAILED) rc = r;
  }
  close(fd);
  // This works only on an empty folder, so an entry created after the listing also shows as a
  // failure.
  if (unlinkat(dirFd, name, AT_REMOVEDIR) != 0) rc = UNINSTALL_DELETE_FAILED;
  return rc;
}

// Splits a path into its parent folder (resolved, opened) and last name.
int OpenParent(const std::string& path, std::string* name, std::string* parent = nullptr) {
  // /a/b/ gives the parent /a and the name b; / alone has no last name and gives -1.
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  size_t slash = p.rfind('/');
  if (slash == std::string::npos || slash + 1 >= p.size()) return -1;
  *name = p.substr(slash + 1);
  if (*name == "." || *name == "..") return -1;
  // Only the parent is resolved, so a link as the last name is handled as the link. For /a the
  // text before the slash is empty, hence the explicit root.
  std::string dir = UninstallCanonicalPath(slash == 0 ? "/" : p.substr(0, slash));
  if (dir.empty()) return -1;
  if (parent) *parent = dir;
  return open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

void WalkFiles(int fd, const std::string& shown, int depth,
               const std::function<void(const std::string&)>& setStatus, bool* failed);

// One folder of the walk: its files, then its subfolders, then itself.
void WalkFolderAt(int parentFd, const std::string& name, const std::string& shown, int depth,
                  const std::function<void(const std::string&)>& setStatus, bool* failed) {
  int fd = OpenFolderAt(parentFd, name.c_str());
  // A folder that cannot be opened is passed over in silence; DeleteAt meets it next, and its
  // result gives the one message.
  if (fd >= 0) {
    WalkFiles(fd, shown, depth, setStatus, failed);
    close(fd);
  }
  // Takes what the walk left: files that would not go, folders with a leading dot, and folders
  // beyond the depth limit.
  int r = DeleteAt(parentFd, name.c_str(), depth);
  if (r == UNINSTALL_DELETE_FAILED) {
    setStatus(" Delete " + shown + " failed!");
    *failed = true;
  }
}

void WalkFiles(int fd, const std::string& shown, int depth,
               const std::function<void(const std::string&)>& setStatus, bool* failed) {
  std::vector<std::string> names;
  std::vector<bool> folders;
  if (!ListFolder(fd, &names, &folders)) return;
  for (size_t i = 0; i < names.size(); ++i) {
    if (folders[i]) continue;
    setStatus(" Deleting file " + names[i]);
    unlinkat(fd, names[i].c_str(), 0);  // a failure shows in the folder delete
  }
  // Keeps to DeleteAt's limit: at depth 127 the files still go, but subfolders are left for
  // DeleteAt to refuse.
  if (depth + 1 >= kMaxDepth) return;
  for (size_t i = 0; i < names.size(); ++i)
    if (folders[i] && names[i][0] != '.')
      WalkFolderAt(fd, names[i], shown + "/" + names[i], depth + 1, setStatus, failed);
}

}  // namespace

std::string UninstallCanonicalPath(const std::string& path) {
  char buf[PATH_MAX];
  if (path.empty() || !realpath(path.c_str(), buf)) return "";
  return buf;
}

bool UninstallPathInside(const std::string& path, const std::string& folder) {
  if (path.empty() || folder.empty()) return false;
  if (path == folder) return true;
  // The root already ends in the slash that the last test looks for: in /etc it would find the e.
  if (folder == "/") return path[0] == '/';
  // The slash keeps /opt/tool2 from counting as inside /opt/tool. The texts are compared as they
  // stand, so links and dots must be resolved beforehand.
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         path[folder.size()] == '/';
}

int UninstallDeleteTreeAt(int dirFd, const char* name) {
  if (dirFd < 0 || !name || !*name || strchr(name, '/')) return UNINSTALL_DELETE_FAILED;
  return DeleteAt(dirFd, name, 0);
}

int UninstallDeletePath(const std::string& path) {
  std::string name;
  struct stat st;
  // lstat also finds a link whose target is gone, so such a link is deleted rather than taken as
  // missing.
  if (lstat(path.c_str(), &st) != 0) return UNINSTALL_DELETE_MISSING;
  int dirFd = OpenParent(path, &name);
  if (dirFd < 0) return UNINSTALL_DELETE_FAILED;
  int rc = DeleteAt(dirFd, name.c_str(), 0);
  close(dirFd);
  return rc;
}

int UninstallDeleteFileInside(const std::string& path, const std::vector<std::string>& roots) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return UNINSTALL_DELETE_MISSING;
  std::string name, parent;
  int dirFd = OpenParent(path, &name, &parent);
  if (dirFd < 0) return UNINSTALL_DELETE_REFUSED;
  bool inside = false;
  for (const auto& r : roots) {
    // parent is resolved, so the root must be too, or a link in it would hide a match. A root that
    // does not resolve, or is /, allows nothing.
    std::string root = UninstallCanonicalPath(r);
    if (!root.empty() && root != "/" && UninstallPathInside(parent, root)) inside = true;
  }
  int rc = UNINSTALL_DELETE_REFUSED;
  // The type is asked through the opened parent; links, folders and devices stay refused.
  if (inside && fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
    rc = unlinkat(dirFd, name.c_str(), 0) == 0 ? UNINSTALL_DELETE_OK : UNINSTALL_DELETE_FAILED;
  close(dirFd);
  return rc;
}

// setStatus is called without a test, so it must hold a function.
int UninstallDeleteFolderTree(const std::string& folder,
                              const std::function<void(const std::string&)>& setStatus) {
  if (folder.empty()) return UNINSTALL_DELETE_OK;
  std::string name;
  int dirFd = OpenParent(folder, &name);
  if (dirFd < 0) return UNINSTALL_DELETE_MISSING;
  struct stat st;
  int rc = UNINSTALL_DELETE_MISSING;
  // A link or plain file in the folder's place is left alone and reported as missing.
  if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
    bool failed = false;
    WalkFolderAt(dirFd, name, folder, 0, setStatus, &failed);
    rc = failed ? UNINSTALL_DELETE_FAILED : UNINSTALL_DELETE_OK;
  }
  close(dirFd);
  return rc;
}
