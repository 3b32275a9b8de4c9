// The VMS request object of the fuzz targets that read VMS replies: one
// cloud request object on the VMS REST transport over the built-in cloud
// schema for the whole run, to a loopback address it never reaches (its
// executor never runs).
#pragma once
#include <stdlib.h>

#include "engine/requests/cloud_account/qzwcommhlcloud.h"
#include "tests/fuzz/fuzz_comm.h"
#include "tests/fuzz/fuzz_input.h"

namespace fuzz {

inline RequestRig<QZWCOMMHLCLOUD>* StartVmsRig() {
  QuietLog();
  RequestRig<QZWCOMMHLCLOUD>* rig = new RequestRig<QZWCOMMHLCLOUD>();
  rig->Start("cloud", [](CommConfig* schema) {
    QZWCOMMHLCLOUD* cloud = new QZWCOMMHLCLOUD(schema, "127.0.0.1", 443);
    if (cloud->UseVmsRest() != 0) abort();
    return cloud;
  });
  return rig;
}

}  // namespace fuzz
