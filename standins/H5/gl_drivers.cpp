// The loaded DRI drivers made resident (gl_drivers.h).
#include "standins/H5/gl_drivers.h"

#include <dlfcn.h>
#include <link.h>
#include <string.h>

namespace webframehost {

namespace {

// Mesa's drivers live in a folder of that name, whatever the prefix.
const char kDriverFolder[] = "/dri/";

int MarkIfDriver(struct dl_phdr_info* info, size_t, void* data) {
  const char* path = info->dlpi_name;
  if (path == nullptr || strstr(path, kDriverFolder) == nullptr) return 0;
  // Already loaded: RTLD_NOLOAD takes no new copy and only adds the flag.
  void* handle = dlopen(path, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
  if (handle == nullptr) return 0;
  dlclose(handle);  // drops the count this call took; the flag stays
  ++*static_cast<int*>(data);
  return 0;
}

}  // namespace

int KeepGlDriversLoaded() {
  int marked = 0;
  dl_iterate_phdr(MarkIfDriver, &marked);
  return marked;
}

}  // namespace webframehost
