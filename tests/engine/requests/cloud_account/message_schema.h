// The schema module a creator of the device message service's request
// class gives it (the class has none built in): getMsg, delMsg and
// setMsgState with their keys, each reply kept whole as "result"; the push
// channel's login, heartbeat and pushed message (its top-level keys each
// kept whole, its acknowledgement carrying the id back). Shared by the
// class's peer tests and its readers' fuzz target.
#pragma once
#include <stdio.h>

#include <string>

#include "engine/comm/comm_config.h"

namespace messageschema {

inline constexpr char kSchema[] =
    "start comm 6 8 0 0\n"
    "getMsg 3 6\n"
    "delMsg 3\n"
    "setMsgState 3\n"
    "login 6\n"
    "pushMsg 3 6\n"
    "heartbeat 6\n"
    "end comm\n"
    "\n"
    "start comm getMsg\n"
    "deviceId 1 c 1 64\n"
    "start 1 l - -\n"
    "direction 1 i 0 1\n"
    "count 1 i 0 100\n"
    "filter 1 c 0 64\n"
    "error_code 2 ioi -65535 65535\n"
    "result 2 cij 0 -\n"
    "end comm getMsg\n"
    "\n"
    "start comm delMsg\n"
    "deviceId 1 c 1 64\n"
    "channelNum 1 c 0 15\n"
    "msgIndexes 1 l - - 100\n"
    "error_code 2 ioi -65535 65535\n"
    "end comm delMsg\n"
    "\n"
    "start comm setMsgState\n"
    "deviceId 1 c 1 64\n"
    "channelNum 1 c 0 15\n"
    "msgIndexes 1 l - - 100\n"
    "state 1 i - -\n"
    "error_code 2 ioi -65535 65535\n"
    "end comm setMsgState\n"
    "\n"
    "start comm login\n"
    "deviceIds 1 c 1 64 304\n"
    "token 1 c 1 64\n"
    "error_code 2 ioi -65535 65535\n"
    "end comm login\n"
    "\n"
    "start comm pushMsg 17\n"
    "id 3 l - -\n"
    "error_code 1 i - -\n"
    "deviceId 2 cij 0 -\n"
    "deviceType 2 cij 0 -\n"
    "msgId 2 cij 0 -\n"
    "index 2 cij 0 -\n"
    "time 2 cij 0 -\n"
    "createTime 2 cij 0 -\n"
    "msgType 2 cij 0 -\n"
    "state 2 cij 0 -\n"
    "msgSubType 2 cij 0 -\n"
    "content 2 cij 0 -\n"
    "resources 2 cij 0 -\n"
    "channelName 2 cij 0 -\n"
    "channelNum 2 cij 0 -\n"
    "cloudStorageStatus 2 cij 0 -\n"
    "extend 2 cij 0 -\n"
    "end comm pushMsg\n";

// Writes the module into folder and loads it into config: 0, or -1.
inline int Load(CommConfig* config, const std::string& folder) {
  const std::string path = folder + "/message.comm.txt";
  FILE* f = fopen(path.c_str(), "w");
  if (f == nullptr) return -1;
  const bool written = fputs(kSchema, f) >= 0;
  if (fclose(f) != 0 || !written) return -1;
  return config->LoadCommConfigFile(path.c_str(), (path + ".none").c_str()) == 0 ? 0 : -1;
}

}  // namespace messageschema
