// The smallest device schema the comm benchmarks register engines with: one
// comm id with one text value, loaded once per program.
#pragma once
#include <stdlib.h>

#include <string>

#include "engine/comm/comm_config.h"
#include "tests/engine/comm/comm_table_rows.h"

namespace commbench {

inline CommConfig& SmallDeviceSchema() {
  static CommConfig schema;
  static bool loaded = false;
  if (!loaded) {
    std::string text = CommRows({"start comm 2 2 2 4", "system 2", "end comm", "start comm system",
                                 "start group sys 3", "dev_name 3 c 0 32", "end group sys", "end comm system"});
    if (schema.LoadCommConfig(text.data(), nullptr, 256, 0) != 0) abort();
    loaded = true;
  }
  return schema;
}

}  // namespace commbench
