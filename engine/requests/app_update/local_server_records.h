// Reply record of the local server's discovery-scope read. The app context
// keeps one (its network-config reply) and the get task hands it to the
// parser; the shell reads it when the task's result message arrives.
#pragma once
#include <stdint.h>

#include <vector>

// The address ranges the local server searches for devices: range i runs
// from starts[i] to ends[i], IPv4 addresses as numbers (first octet most
// significant).
struct QZWDiscoverConfig_s {
  int32_t errorCode = 0;  // the reply's "errorCode"
  int32_t isDefault = 1;  // 1: the server searches its default scope
  std::vector<int64_t> starts;
  std::vector<int64_t> ends;
};
