// The schema module a creator of the device message service's request
// class gives it (the class has none built in): getMsg, delMsg and
// setMsgState with their keys, each reply kept whole as "result". Shared by
// the class's peer test and its reader's fuzz target.
#pragma once

namespace messageschema {

inline constexpr char kSchema[] =
    "start comm 3 8 0 0\n"
    "getMsg 3 6\n"
    "delMsg 3\n"
    "setMsgState 3\n"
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
    "end comm setMsgState\n";

}  // namespace messageschema
