// Build and parse of a device request of 30 typed values (10 texts, 10
// integers, 10 enumerations of one group): the values set by group and key,
// the JSON body built, a reply of the same size parsed into the reply store
// and all 30 values read back. Beside it, in the same run, the floor:
// cJSON_Parse and cJSON_PrintUnformatted of the same request and reply
// texts. Prints the time per round trip of each and the ratio ours / floor.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>

#include <cjson/cJSON.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/comm_bench_ratio.h"
#include "engine/comm/comm_config.h"
#include "engine/comm/comm_request_body.h"
#include "engine/comm/qzwcomm.h"
#include "engine/comm/qzwcomm.h"
#include "tests/engine/comm/comm_table_rows.h"

namespace {

const int kEach = 10;

std::string Name(const char* kind, int i) { return std::string(kind) + std::to_string(i); }

struct Fixture {
  CommConfig schema;
  std::unique_ptr<QZWCOMMUNICATION> engine{new QZWCOMMUNICATION()};
  std::string reply;
  std::string request;
  Fixture() {
    std::vector<std::string> lines = {"start comm 2 2 2 40", "video 2", "end comm", "start comm video",
                                      "start group encode 3"};
    for (int i = 0; i < kEach; ++i) lines.push_back(Name("text", i) + " 3 c 0 64");
    for (int i = 0; i < kEach; ++i) lines.push_back(Name("int", i) + " 3 i 0 100000");
    for (int i = 0; i < kEach; ++i) lines.push_back(Name("mode", i) + " 3 e 3 off low high");
    lines.push_back("end group encode");
    lines.push_back("end comm video");
    std::string text = CommRows(lines);
    if (schema.LoadCommConfig(text.data(), nullptr, 256, 0) != 0) abort();
    if (engine->Init(&schema, "127.0.0.1", 80, "") != 0) abort();
    engine->SetProtocol(0x20002, 1);
    reply = "{\"error_code\":0,\"video\":{\"encode\":{";
    for (int i = 0; i < kEach; ++i) {
      reply += "\"" + Name("text", i) + "\":\"value-" + std::to_string(i) + "\",";
      reply += "\"" + Name("int", i) + "\":\"" + std::to_string(1000 + i) + "\",";
      reply += "\"" + Name("mode", i) + "\":\"high\"" + (i + 1 < kEach ? "," : "");
    }
    reply += "}}}";
    char buffer[QZWCOMM_BUFFER_SIZE];
    if (Build(buffer) != 0) abort();
    request = buffer;
  }
  // Sets the 30 values and builds the body into buffer.
  int Build(char* buffer) {
    CommMethod* m = (CommMethod*)calloc(1, sizeof(CommMethod));
    int id = QZWCOMMUNICATION::GenCommID();
    for (int i = 0; i < kEach; ++i) {
      engine.get()->SetGroupValueChar(id, "value", Name("text", i).c_str(), "encode", "video");
      engine.get()->SetGroupValueInt(id, 1000 + i, Name("int", i).c_str(), "encode", "video");
      engine.get()->SetGroupValueInt(id, 2, Name("mode", i).c_str(), "encode", "video");
    }
    m->iCommID = id;
    m->iMethodType = QZWCOMM_METHOD_SET;
    int r = engine->ParseMethod(m, "encode", "video");
    if (r == 0) r = CreateJSONRoot(buffer, m, engine.get());
    free(m);
    return r;
  }
  // Parses the reply into the store and takes the 30 values out.
  int ParseAndRead() {
    CommMethod* m = (CommMethod*)calloc(1, sizeof(CommMethod));
    m->iCommID = QZWCOMMUNICATION::GenCommID();
    m->iMethodType = QZWCOMM_METHOD_GET;
    int r = engine->ParseMethod(m, "encode", "video");
    if (r == 0) r = engine->ParseResponse(reply.c_str(), m);
    int found = 0;
    char text[128];
    int32_t v = 0;
    for (int i = 0; i < kEach && r == 0; ++i) {
      found += engine.get()->GetGroupValueChar(text, Name("text", i).c_str(), "encode", m->iCommID, "video") == 0;
      found += engine.get()->GetGroupValueInt(&v, Name("int", i).c_str(), "encode", m->iCommID, "video") == 0;
      found += engine.get()->GetGroupValueInt(&v, Name("mode", i).c_str(), "encode", m->iCommID, "video") == 0;
    }
    free(m);
    return r == 0 && found == 3 * kEach ? 0 : -1;
  }
};

Fixture& F() {
  static Fixture f;
  return f;
}

void BM_BuildParse_Ours(benchmark::State& state) {
  static char buffer[QZWCOMM_BUFFER_SIZE];
  for (auto _ : state) {
    if (F().Build(buffer) != 0 || F().ParseAndRead() != 0) {
      state.SkipWithError("build or parse failed");
      break;
    }
    benchmark::DoNotOptimize(buffer[0]);
  }
}

void BM_BuildParse_Floor(benchmark::State& state) {
  for (auto _ : state) {
    for (const std::string* text : {&F().request, &F().reply}) {
      cJSON* root = cJSON_Parse(text->c_str());
      char* printed = cJSON_PrintUnformatted(root);
      benchmark::DoNotOptimize(printed);
      free(printed);
      cJSON_Delete(root);
    }
  }
}

BENCHMARK(BM_BuildParse_Ours);
BENCHMARK(BM_BuildParse_Floor);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  F();
  commbench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  double ours = reporter.Ns("BM_BuildParse_Ours");
  double floor = reporter.Ns("BM_BuildParse_Floor");
  printf("\nrequest %zu bytes, reply %zu bytes\n", F().request.size(), F().reply.size());
  printf("%-34s %12s\n", "case", "ns/round");
  printf("%-34s %12.0f\n", "ours: set, build, parse, read 30", ours);
  printf("%-34s %12.0f\n", "floor: cJSON parse + print", floor);
  printf("%-34s %12.2f\n", "ratio ours / floor", commbench::RatioReporter::Ratio(ours, floor));
  benchmark::Shutdown();
  return 0;
}
