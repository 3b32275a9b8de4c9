// Build and parse of a device request of typed values (texts, integers and
// enumerations in about equal numbers), at two sizes:
//   - 30 values: one group of 30 sub-keys, 10 of each kind;
//   - 300 values: 30 named rows of an array group of 10 sub-keys (a method
//     lists at most 32 sub-keys, so larger device requests are rows).
// Ours: the values set by group, sub-key and row, the JSON body built, a
// reply of the same size parsed into the reply store and every value read
// back. Beside each, in the same run, the floor: cJSON_Parse and
// cJSON_PrintUnformatted of the same request and reply texts. Prints the
// time per round trip of each and the ratio ours / floor (the medians when
// run with --benchmark_repetitions), then the ratio taken pair by pair:
// batches of ours and of the floor timed one right after the other, which
// a shared machine's changing load moves far less than two benchmarks run
// seconds apart.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>

#include <cjson/cJSON.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/comm_bench_ratio.h"
#include "engine/comm/comm_config.h"
#include "engine/comm/comm_request_body.h"
#include "engine/comm/qzwcomm.h"
#include "tests/engine/comm/comm_table_rows.h"

namespace {

enum Kind { kText, kInt, kMode };

struct Subkey {
  std::string name;
  Kind kind;
};

struct Fixture {
  const int rows;  // 0: one plain group; else rows of an array group
  CommConfig schema;
  std::unique_ptr<QZWCOMMUNICATION> engine{new QZWCOMMUNICATION()};
  std::vector<Subkey> subkeys;
  // One method record reused as the engine reuses its queue slots (cleared
  // the way CallMethod clears a slot).
  std::unique_ptr<CommMethod> method{new CommMethod()};
  std::string reply;
  std::string request;

  Fixture(int texts, int ints, int modes, int rowCount) : rows(rowCount) {
    for (int i = 0; i < texts; ++i) subkeys.push_back({"text" + std::to_string(i), kText});
    for (int i = 0; i < ints; ++i) subkeys.push_back({"int" + std::to_string(i), kInt});
    for (int i = 0; i < modes; ++i) subkeys.push_back({"mode" + std::to_string(i), kMode});
    std::vector<std::string> lines = {"start comm 2 2 2 " + std::to_string(subkeys.size() + 2), "video 2", "end comm",
                                      "start comm video",
                                      rows > 0 ? "start group encode 3 1 1 0" : "start group encode 3"};
    for (const Subkey& s : subkeys) {
      const char* type = s.kind == kText ? " 3 c 0 64" : s.kind == kInt ? " 3 i 0 100000" : " 3 e 3 off low high";
      lines.push_back(s.name + type);
    }
    lines.push_back("end group encode");
    lines.push_back("end comm video");
    std::string text = CommRows(lines);
    if (schema.LoadCommConfig(text.data(), nullptr, 256, 0) != 0) abort();
    if (engine->Init(&schema, "127.0.0.1", 80, "") != 0) abort();
    engine->SetProtocol(0x20002, 1);
    reply = "{\"error_code\":0,\"video\":{\"encode\":" + std::string(rows > 0 ? "[" : "");
    for (int r = 0; r < (rows > 0 ? rows : 1); ++r) {
      if (rows > 0) reply += (r > 0 ? ",{\"encode_" : "{\"encode_") + std::to_string(WireRow(r)) + "\":";
      reply += "{";
      for (size_t k = 0; k < subkeys.size(); ++k) {
        const Subkey& s = subkeys[k];
        std::string value = s.kind == kText ? "value-" + std::to_string(k) : s.kind == kInt ? std::to_string(1000 + k) : "high";
        reply += (k > 0 ? ",\"" : "\"") + s.name + "\":\"" + value + "\"";
      }
      reply += rows > 0 ? "}}" : "}";
    }
    reply += rows > 0 ? "]}}" : "}}";
    char buffer[QZWCOMM_BUFFER_SIZE];
    int built = Build(buffer);
    if (built != 0) {
      fprintf(stderr, "build of %d values failed: %d\n", Values(), built);
      abort();
    }
    request = buffer;
  }
  int Values() const { return (int)subkeys.size() * (rows > 0 ? rows : 1); }
  static int WireRow(int r) { return 1 + 2 * r; }

  // Sets the values and builds the body into buffer.
  int Build(char* buffer) {
    CommMethod* m = method.get();
    CommMethodClear(m);
    int id = QZWCOMMUNICATION::GenCommID();
    for (int r = 0; r < (rows > 0 ? rows : 1); ++r) {
      int instance = rows > 0 ? WireRow(r) : -1;
      for (size_t k = 0; k < subkeys.size(); ++k) {
        const Subkey& s = subkeys[k];
        if (s.kind == kText) {
          engine->SetGroupValueCharAt(id, "value", instance, s.name.c_str(), "encode", "video");
        } else {
          engine->SetGroupValueIntAt(id, s.kind == kInt ? 1000 + (int)k : 2, instance, s.name.c_str(), "encode",
                                     "video");
        }
      }
    }
    m->iCommID = id;
    m->iMethodType = QZWCOMM_METHOD_SET;
    int r = engine->ParseMethod(m, "encode", "video");
    if (r == 0) r = CreateJSONRoot(buffer, m, engine.get());
    return r;
  }
  // Parses the reply into the store and takes every value out.
  int ParseAndRead() {
    CommMethod* m = method.get();
    CommMethodClear(m);
    m->iCommID = QZWCOMMUNICATION::GenCommID();
    m->iMethodType = QZWCOMM_METHOD_GET;
    int r = engine->ParseMethod(m, "encode", "video");
    if (r == 0) r = engine->ParseResponse(reply.c_str(), m);
    int found = 0;
    char text[128];
    int32_t v = 0;
    for (int row = 0; row < (rows > 0 ? rows : 1) && r == 0; ++row) {
      int instance = rows > 0 ? row : -1;
      for (const Subkey& s : subkeys) {
        if (s.kind == kText) {
          found += engine->GetGroupValueCharAt(text, instance, s.name.c_str(), "encode", m->iCommID, "video") == 0;
        } else {
          found += engine->GetGroupValueIntAt(&v, instance, s.name.c_str(), "encode", m->iCommID, "video") == 0;
        }
      }
    }
    return r == 0 && found == Values() ? 0 : -1;
  }
};

Fixture& F30() {
  static Fixture f(10, 10, 10, 0);
  return f;
}
Fixture& F300() {
  static Fixture f(3, 4, 3, 30);
  return f;
}

char g_buffer[QZWCOMM_BUFFER_SIZE];

// One round trip of ours: 0, or -1 when the build or the parse failed.
int OursOnce(Fixture& f) {
  int r = f.Build(g_buffer) != 0 || f.ParseAndRead() != 0 ? -1 : 0;
  benchmark::DoNotOptimize(g_buffer[0]);
  return r;
}

// One round trip of the floor.
void FloorOnce(Fixture& f) {
  for (const std::string* text : {&f.request, &f.reply}) {
    cJSON* root = cJSON_Parse(text->c_str());
    char* printed = cJSON_PrintUnformatted(root);
    benchmark::DoNotOptimize(printed);
    free(printed);
    cJSON_Delete(root);
  }
}

void Ours(benchmark::State& state, Fixture& f) {
  for (auto _ : state) {
    if (OursOnce(f) != 0) {
      state.SkipWithError("build or parse failed");
      break;
    }
  }
}

void Floor(benchmark::State& state, Fixture& f) {
  for (auto _ : state) FloorOnce(f);
}

// Nanoseconds per round trip of a batch of n.
template <typename Body>
double BatchNs(Body body, int n) {
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < n; ++i) body();
  std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
  return took.count() / n;
}

// Ours beside the floor pair by pair: each pair times a batch of ours and
// a batch of the floor (about 5 ms each, the order swapped every pair) one
// right after the other, so that both meet the same load on a shared
// machine; the ratio of each pair, and the median, minimum and maximum.
struct PairedRatio {
  double median, min, max;
  int pairs;
};
PairedRatio Paired(Fixture& f, int pairs) {
  auto ours = [&f] { OursOnce(f); };
  auto floor = [&f] { FloorOnce(f); };
  int n = (int)(5e6 / std::max(1.0, BatchNs(ours, 50)));
  n = std::max(n, 10);
  std::vector<double> ratios;
  for (int p = 0; p < pairs; ++p) {
    double a, b;
    if (p % 2 == 0) {
      a = BatchNs(ours, n);
      b = BatchNs(floor, n);
    } else {
      b = BatchNs(floor, n);
      a = BatchNs(ours, n);
    }
    ratios.push_back(a / b);
  }
  std::sort(ratios.begin(), ratios.end());
  return PairedRatio{ratios[ratios.size() / 2], ratios.front(), ratios.back(), pairs};
}

void BM_BuildParse30_Ours(benchmark::State& state) { Ours(state, F30()); }
void BM_BuildParse30_Floor(benchmark::State& state) { Floor(state, F30()); }
void BM_BuildParse300_Ours(benchmark::State& state) { Ours(state, F300()); }
void BM_BuildParse300_Floor(benchmark::State& state) { Floor(state, F300()); }

BENCHMARK(BM_BuildParse30_Ours);
BENCHMARK(BM_BuildParse30_Floor);
BENCHMARK(BM_BuildParse300_Ours);
BENCHMARK(BM_BuildParse300_Floor);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  F30();
  F300();
  commbench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  struct Line {
    const char* title;
    Fixture* f;
    const char* ours;
    const char* floor;
  } lines[] = {{"30 values", &F30(), "BM_BuildParse30_Ours", "BM_BuildParse30_Floor"},
               {"300 values", &F300(), "BM_BuildParse300_Ours", "BM_BuildParse300_Floor"}};
  printf("\n%-11s %9s %9s %12s %12s %7s\n", "case", "request", "reply", "ours ns", "floor ns", "ratio");
  for (const Line& l : lines) {
    double ours = reporter.Ns(l.ours);
    double floor = reporter.Ns(l.floor);
    printf("%-11s %9zu %9zu %12.0f %12.0f %7.2f\n", l.title, l.f->request.size(), l.f->reply.size(), ours, floor,
           commbench::RatioReporter::Ratio(ours, floor));
  }
  printf("(ours: set, build, parse, read every value; floor: cJSON parse + print of request and reply)\n");
  printf("\n%-11s %7s %7s %7s %6s\n", "paired", "median", "min", "max", "pairs");
  for (const Line& l : lines) {
    PairedRatio r = Paired(*l.f, 21);
    printf("%-11s %7.3f %7.3f %7.3f %6d\n", l.title, r.median, r.min, r.max, r.pairs);
  }
  printf("(each pair: a batch of ours, then of the floor, about 5 ms each; ratio ours / floor)\n");
  benchmark::Shutdown();
  return 0;
}
