// The built-in schemas as most tests use them: a module's comm table with
// its English messages, parsed once per test program and then shared by
// every test of it. Parsing the device and cloud tables afresh took most of
// a request builder case's time under the sanitizers.
//
// A shared schema is read-only: request objects and comm engines only read
// a schema, but a test that loads, resets or reloads the messages of one
// (as the context does when the language changes) makes its own instead.
// Safe from any thread; the first use of a module loads it.
#pragma once
#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <mutex>
#include <vector>

#include "engine/comm/comm_builtin_tables.h"
#include "engine/comm/comm_config.h"
#include "engine/comm/comm_language.h"

namespace commkit {

// The module's shared schema; null (with a test failure) when the module
// is not built in or does not load.
inline CommConfig* SharedBuiltin(const char* module) {
  struct Loaded {
    const char* module;  // the built-in table's own name, which lives as long
    std::unique_ptr<CommConfig> schema;
  };
  static std::mutex lock;
  // Kept to the end of the program: a schema is never freed under a test
  // program's last threads.
  static std::vector<Loaded>* loaded = new std::vector<Loaded>();
  std::lock_guard<std::mutex> hold(lock);
  for (const Loaded& l : *loaded) {
    if (strcmp(l.module, module) == 0) return l.schema.get();
  }
  const CommBuiltinTable* table = CommFindBuiltinTable(module);
  std::unique_ptr<CommConfig> schema(new CommConfig());
  if (table == nullptr || CommLoadBuiltinConfig(module, COMM_LANG_EN_US, schema.get()) != 0) {
    ADD_FAILURE() << "the built-in schema " << module << " does not load";
    return nullptr;
  }
  loaded->push_back(Loaded{table->module, std::move(schema)});
  return loaded->back().schema.get();
}

}  // namespace commkit
