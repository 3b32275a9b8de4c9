// Empties a folder tree.
#pragma once
#include <stdint.h>

class QZFileDeleteUtil {
 public:
  // Deletes every file and sub-folder below the folder (path with or
  // without a trailing separator; '\\' counts as one); the folder stays.
  // Symbolic links are removed as links and never followed, and a folder
  // path that is itself a link is refused. 0 when nothing remains (also for
  // a folder that does not exist); -1 for an empty path, a refused path, or
  // when any entry could not be removed.
  static int32_t DeleteFolderContents(const char* path);
};
