// Parse of a large reply into the reply store: a cloud reply whose array
// group holds rows of eight values, at about 20 KB and about 160 KB. Ours
// parses the text, stores every value and drops them again; beside it, in
// the same run, the floor: cJSON_Parse and cJSON_Delete of the same text.
// Storing a value costs the same however many are stored, so ours per
// value stays flat from the small reply to the large one, and the ratio to
// the floor stays near its value at the small size.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>

#include <cjson/cJSON.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/comm_bench_ratio.h"
#include "engine/comm/comm_config.h"
#include "engine/comm/qzwcomm.h"
#include "tests/engine/comm/comm_table_rows.h"

namespace {

const int kSubkeys = 8;
const int kSmallRows = 125;   // about 20 KB
const int kLargeRows = 1000;  // about 160 KB

struct Fixture {
  CommConfig schema;
  std::unique_ptr<QZWCOMMUNICATION> engine{new QZWCOMMUNICATION()};
  std::unique_ptr<CommMethod> method{new CommMethod()};
  std::string small;
  std::string large;
  Fixture() {
    std::vector<std::string> lines = {"start comm 1 2 1 16", "list 3", "end comm", "start comm list",
                                      "errorCode 2 i - -", "start group items 2 1 0 0"};
    for (int s = 0; s < kSubkeys; ++s) lines.push_back("field" + std::to_string(s) + " 2 c 0 64");
    lines.push_back("end group items");
    lines.push_back("end comm list");
    std::string text = CommRows(lines);
    if (schema.LoadCommConfig(text.data(), nullptr, 256, 0) != 0) abort();
    if (engine->Init(&schema, "127.0.0.1", 443, "") != 0) abort();
    engine->SetProtocol(0x40004, 0);
    small = Reply(kSmallRows);
    large = Reply(kLargeRows);
  }
  static std::string Reply(int rows) {
    std::string r = "{\"errorCode\":0,\"result\":{\"items\":[";
    for (int i = 0; i < rows; ++i) {
      r += i > 0 ? ",{" : "{";
      for (int s = 0; s < kSubkeys; ++s) {
        char item[64];
        snprintf(item, sizeof(item), "%s\"field%d\":\"row-%05d-value\"", s > 0 ? "," : "", s, i);
        r += item;
      }
      r += "}";
    }
    return r + "]}}";
  }
  // Parses text into the reply store under a fresh comm id and drops the
  // values again; the number of values that were stored.
  int ParseAndDrop(const std::string& text) {
    // One method record reused, cleared the way CallMethod clears a slot.
    CommMethod* m = method.get();
    CommMethodClear(m);
    m->iCommID = QZWCOMMUNICATION::GenCommID();
    int stored = -1;
    if (engine->ParseMethod(m, "items", "list") == 0 && engine->ParseResponse(text.c_str(), m) == 0) {
      stored = engine->GetGroupValueCount("field0", "items", m->iCommID, "list");
    }
    engine->replyPage.RemoveComm(m->iCommID);
    return stored;
  }
};

Fixture& F() {
  static Fixture f;
  return f;
}

void Ours(benchmark::State& state, const std::string& text, int rows) {
  for (auto _ : state) {
    if (F().ParseAndDrop(text) != rows) {
      state.SkipWithError("reply not stored");
      break;
    }
  }
}

void Floor(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    cJSON* root = cJSON_Parse(text.c_str());
    benchmark::DoNotOptimize(root);
    cJSON_Delete(root);
  }
}

void BM_Reply20K_Ours(benchmark::State& state) { Ours(state, F().small, kSmallRows); }
void BM_Reply20K_Floor(benchmark::State& state) { Floor(state, F().small); }
void BM_Reply160K_Ours(benchmark::State& state) { Ours(state, F().large, kLargeRows); }
void BM_Reply160K_Floor(benchmark::State& state) { Floor(state, F().large); }

BENCHMARK(BM_Reply20K_Ours);
BENCHMARK(BM_Reply20K_Floor);
BENCHMARK(BM_Reply160K_Ours);
BENCHMARK(BM_Reply160K_Floor);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  F();
  commbench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  struct Line {
    const char* title;
    const std::string* text;
    int values;
    const char* ours;
    const char* floor;
  } lines[] = {{"20 KB reply", &F().small, kSmallRows * kSubkeys, "BM_Reply20K_Ours", "BM_Reply20K_Floor"},
               {"160 KB reply", &F().large, kLargeRows * kSubkeys, "BM_Reply160K_Ours", "BM_Reply160K_Floor"}};
  printf("\n%-14s %9s %7s %13s %13s %11s %7s\n", "case", "bytes", "values", "ours us", "floor us", "ours ns/val",
         "ratio");
  for (const Line& l : lines) {
    double ours = reporter.Ns(l.ours);
    double floor = reporter.Ns(l.floor);
    printf("%-14s %9zu %7d %13.1f %13.1f %11.1f %7.2f\n", l.title, l.text->size(), l.values, ours / 1000,
           floor / 1000, ours / l.values, commbench::RatioReporter::Ratio(ours, floor));
  }
  benchmark::Shutdown();
  return 0;
}
