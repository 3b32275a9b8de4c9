// The device request object of the fuzz targets that read device replies:
// one over the built-in device schema for the whole run, plain HTTP to a
// loopback address it never reaches (its executor never runs).
#pragma once
#include "engine/requests/qzwcommhlipc.h"
#include "tests/fuzz/fuzz_comm.h"
#include "tests/fuzz/fuzz_input.h"

namespace fuzz {

inline RequestRig<QZWCOMMHLIPC>* StartDeviceRig() {
  QuietLog();
  RequestRig<QZWCOMMHLIPC>* rig = new RequestRig<QZWCOMMHLIPC>();
  rig->Start("device", [](CommConfig* schema) {
    return new QZWCOMMHLIPC(nullptr, schema, "127.0.0.1", 80, QZWCOMMHLIPC_PROTOCOL_HTTP);
  });
  return rig;
}

}  // namespace fuzz
