// Fuzz target: what a face picture upload reads from outside: the upload
// service's answer, and a device id the cloud gave, which goes into the
// JSON part. Whatever the input, a visitor id read ends inside its field
// and a failed read sets no result, and the JSON part is one object that
// parses back to the same device id.
// orvex-fuzz-libs: orvex_tasks
// orvex-fuzz-options: -max_len=4096
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include <cjson/cJSON.h>

#include "engine/tasks/cloud_services/ipc_upload_pic_body.h"
#include "engine/tasks/cloud_services/ipc_upload_user_def_pic_task.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  IPCAppUploadUserDefPicByMultiPartTask task(nullptr, nullptr);
  const int32_t read = task.ParseUploadPicResponse(reinterpret_cast<const char*>(data), static_cast<int32_t>(size));
  const char* visitor = task.GetVisitorId();
  if (strnlen(visitor, IPCAppUploadUserDefPicByMultiPartTask::kVisitorIdBytes) >=
      static_cast<size_t>(IPCAppUploadUserDefPicByMultiPartTask::kVisitorIdBytes))
    abort();
  if (read != 0 && (visitor[0] != '\0' || task.iErrorCode != 0)) abort();

  IPCAppUploadUserDefPicInfo info{};
  std::string id(reinterpret_cast<const char*>(data), size < 64 ? size : 64);
  id = id.substr(0, strnlen(id.c_str(), id.size()));
  memcpy(info.deviceId, id.c_str(), id.size() + 1);
  info.mode = size % 2 == 0 ? 0 : 1;
  char json[1024];
  const int32_t n = UploadPicJsonText(info, json, sizeof(json));
  if (n < 0) return 0;
  if (n < 4 || memcmp(json, "\r\n{", 3) != 0 || memcmp(json + n - 3, "}\r\n", 3) != 0) abort();
  cJSON* root = cJSON_ParseWithLength(json + 2, static_cast<size_t>(n - 4));
  const cJSON* device = root != nullptr ? cJSON_GetObjectItemCaseSensitive(root, "deviceId") : nullptr;
  if (!cJSON_IsString(device) || strcmp(device->valuestring, info.deviceId) != 0) abort();
  cJSON_Delete(root);
  return 0;
}
