// Deleting files and folder trees without following links.
//
// Every folder is opened relative to its parent with O_NOFOLLOW and read
// through that descriptor, so a symbolic link met anywhere in a tree is
// removed itself and never entered: a deletion cannot leave the tree it
// was given, whatever the tree holds.
#pragma once
#include <functional>
#include <string>
#include <vector>

// Results of the calls below.
enum UninstallDeleteResult {
  UNINSTALL_DELETE_OK = 0,
  UNINSTALL_DELETE_FAILED = -1,   // something could not be removed
  UNINSTALL_DELETE_MISSING = -2,  // there was nothing to remove
  UNINSTALL_DELETE_REFUSED = -3,  // outside the allowed folders, a link, not a regular file
};

// The canonical form of an existing path (links resolved), or "" when it
// cannot be resolved.
std::string UninstallCanonicalPath(const std::string& path);
// True when canonical path lies inside canonical folder (or is it).
bool UninstallPathInside(const std::string& path, const std::string& folder);

// Removes the entry name of the open folder dirFd: a file or link is
// unlinked, a folder emptied (depth-first) and removed.
int UninstallDeleteTreeAt(int dirFd, const char* name);
// The same for a path; its folder part is resolved, the last name is not
// followed.
int UninstallDeletePath(const std::string& path);

// Deletes a regular file (not a link) only when its folder, resolved, lies
// inside one of the resolved roots.
int UninstallDeleteFileInside(const std::string& path, const std::vector<std::string>& roots);

// The removal walk of an installation folder: every file is deleted with
// the status " Deleting file <name>" shown first; subfolders whose name
// does not start with '.' are walked the same way; then the folder goes
// with whatever is left (dot folders included). When a folder cannot be
// removed, the status becomes " Delete <folder> failed!". The status is
// set through setStatus. Returns UNINSTALL_DELETE_OK, or FAILED when a
// folder was left.
int UninstallDeleteFolderTree(const std::string& folder,
                              const std::function<void(const std::string&)>& setStatus);
