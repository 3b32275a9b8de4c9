// A device login and a get of one section through the app context
// (DevReqLogin, then a remote device task; each through its task, the
// device request object, the comm core and HTTP to the stand-in device on
// loopback, to its result message), pairs interleaved with the same three
// HTTP exchanges (challenge, login, get) made with libcurl to the same
// device, median of each and their ratio; then 100 stand-in devices logged
// in through the context at once, time to the last result, beside the sum
// of 100 libcurl login exchanges (challenge and login), one device each.
//
// The devices offer the keyed login only, so the libcurl side can send the
// engine's own recorded bodies again (a sealed login's nonce is good once).
//
// The stand-in device is a Python program whose own cost per exchange hides
// much of the engine's; BM_LoginAndGetFixedPeer runs the same pair against
// a fixed-reply C++ peer on loopback (fixed_reply_peer.h: one epoll thread,
// which can have a core of its own) that answers the engine's recorded
// bodies with the stand-in's recorded replies, the engine and libcurl (a
// connection per request, and one kept) against it, pair by pair, with the
// peer's own cost per request and where each pair's time went beside.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_latency.h"
#include "bench/fixed_reply_peer.h"
#include "bench/login_bench_kit.h"
#include "engine/comm/qzwcomm_types.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/tasks/ipc_base_device_task.h"
#include "tests/kit/peers/device_peer.h"

namespace {

const int kPairs = 60;
const int kDevices = 100;
const char kPassword[] = "Bench-pass-1";
const int64_t kFirstId = 0x50C7BF100000;

// A camera of an older firmware: the keyed login only.
std::string KeyedCamera() {
  return std::string(R"({"identity": {"device_type": "IPC", "device_model": "C-100", "dev_name": "Bench",
      "mac": "50-C7-BF-10-00-01", "sw_version": "1.0.0", "hw_version": "1.0",
      "dev_id": "8000A1B2C3D4E5F60000000000000101", "vms_device_id": 1101},
      "credentials": {"username": "admin", "password": ")") +
         kPassword + R"(", "user_group": "root",
      "activated": true, "encrypt_types": [1], "device_key": "keys/device-key.pem", "max_attempts": 1000},
      "modules": {"system": {"sys": {"dev_name": "Bench", "dev_alias": "Bench",
      "time_zone": "UTC+00:00", "led": "on"}}}})";
}

// The get of system/sys through a remote device task.
class SectionGetTask : public IPCBaseRemoteDeviceTask {
 public:
  SectionGetTask(uint32_t* outId, IPCAPPCONTEXT* context, DeviceRef ref) : IPCBaseRemoteDeviceTask(outId, context, ref) {}
  int32_t Send() override {
    QZWCOMMHLIPC* comm = dynamic_cast<QZWCOMMHLIPC*>(device->GetComm());
    if (comm == nullptr) return IPC_ERR;
    DeviceRoute route;
    device->MakeRoute(&route, DeviceKey{deviceRef.llDeviceId, deviceRef.iListType, deviceRef.iChannel});
    return comm->SendDeviceRequest(QZWCOMM_METHOD_GET, "sys", 5000, "system",
                                   pContext->GetCommOutQueue(1), -1, route);
  }
  int32_t OnResponse() override { return 0; }
};

std::string Name(int i) { return "cam" + std::to_string(i); }

struct Setup {
  kit::DevicePeer peer;
  loginbench::Folder folder;
  loginbench::Engine engine{-1};
  std::vector<IPCDEVICE*> records;
  bool ok = false;

  Setup() {
    if (!peer.WriteFixture("bench-camera.json", KeyedCamera())) return;
    for (int i = 0; i < kDevices; ++i) peer.AddDevice(Name(i), "bench-camera.json");
    if (!peer.Start(nullptr, 30000)) {
      fprintf(stderr, "stand-in device: %s\n", peer.Error().c_str());
      return;
    }
    if (!engine.Start(folder.Path())) return;
    for (int i = 0; i < kDevices; ++i) {
      if (List(Name(i), kFirstId + i) == nullptr) return;
    }
    ok = true;
  }
  ~Setup() {
    for (IPCDEVICE* d : records) IPCDEVICE::Release(d);
    engine.Stop();
    peer.Stop();
  }
  // A record of the local list pointed at a served device.
  IPCDEVICE* List(const std::string& name, int64_t id) { return ListAt(peer.Port(name), id); }
  IPCDEVICE* ListAt(int port, int64_t id) {
    IPCDeviceListContext* list = engine.Context().GetDeviceListContext();
    if (list == nullptr) return nullptr;
    IPCDEVICE* d = new IPCDEVICE();
    DeviceConnectInfo info;
    memset(&info, 0, sizeof(info));
    info.httpPort = port;
    snprintf(info.ip, sizeof(info.ip), "127.0.0.1");
    snprintf(info.username, sizeof(info.username), "admin");
    snprintf(info.password, sizeof(info.password), "%s", kPassword);
    IPCDeviceId key{id, IPC_LIST_LOCAL, -1};
    if (list->BindNewDevice(d, &info, &key) != 0) {
      IPCDEVICE::Release(d);
      return nullptr;
    }
    d->SetListOnline(1, IPC_LIST_LOCAL);
    if (list->Lock() != 0) return nullptr;
    int r = list->GetDeviceList()->Append(IPCDEVICE::Retain(d));
    list->Unlock();
    records.push_back(d);
    return r == 0 ? d : nullptr;
  }
};

Setup* g_setup = nullptr;
Setup& S() { return *g_setup; }

bool Login(int device, uint32_t* id) {
  return S().engine.Context().DevReqLogin(id, S().records[device], IPC_LIST_LOCAL, "admin", kPassword, 0, 1, 0) ==
         IPC_OK;
}

bool Ok(uint32_t id) {
  QZMESSAGE m;
  return S().engine.WaitFor(id, &m) && m.iParam0 == IPC_OK;
}

// The login of the listed device of that id, then its get.
bool EnginePairOn(IPCDEVICE* device, int64_t deviceId) {
  uint32_t id = 0;
  IPCAPPCONTEXT& ctx = S().engine.Context();
  if (ctx.DevReqLogin(&id, device, IPC_LIST_LOCAL, "admin", kPassword, 0, 1, 0) != IPC_OK || !Ok(id)) return false;
  if (ctx.PostTask(new SectionGetTask(&id, &ctx, DeviceRef{deviceId, IPC_LIST_LOCAL, -1}), 0) != 0) return false;
  return Ok(id);
}

bool EnginePair() { return EnginePairOn(S().records[0], kFirstId); }

// The engine's own bodies of one pair, read from the device's record.
struct Recorded {
  std::string challenge, login, get;
};

bool LastPair(const std::string& device, Recorded* out) {
  std::vector<kit::DeviceRequestSeen> seen = S().peer.RequestsOf(device);
  if (seen.size() < 3) return false;
  const kit::DeviceRequestSeen* r = &seen[seen.size() - 3];
  if (r[0].body.find("\"login\"") == std::string::npos || r[1].body.find("\"login\"") == std::string::npos ||
      r[2].body.find("\"sys\"") == std::string::npos) {
    return false;
  }
  out->challenge = r[0].body;
  out->login = r[1].body;
  out->get = r[2].body;
  return true;
}

// The challenge and the login as the engine sent them; the token the
// device gave into *token. false when either failed.
bool CurlLogin(CURL* h, curl_slist* headers, const std::string& base, const Recorded& bodies, std::string* token,
               bool fresh) {
  std::string reply;
  if (loginbench::Post(h, base + "/", bodies.challenge, headers, &reply, fresh) != 200) return false;
  if (loginbench::Post(h, base + "/", bodies.login, headers, &reply, fresh) != 200) return false;
  *token = loginbench::JsonText(reply, "stok");
  return !token->empty();
}

bool CurlPair(CURL* h, curl_slist* headers, const std::string& base, const Recorded& bodies, bool fresh) {
  std::string token, reply;
  if (!CurlLogin(h, headers, base, bodies, &token, fresh)) return false;
  // The engine sends a get as an HTTP GET with its JSON body.
  curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "GET");
  long status = loginbench::Post(h, base + "/stok=" + token + "/ds", bodies.get, headers, &reply, fresh);
  curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, nullptr);
  return status == 200 && reply.find("\"dev_alias\"") != std::string::npos;
}

curl_slist* JsonHeaders() { return curl_slist_append(nullptr, "Content-Type: application/json"); }

// Times of the pairs, each in ns.
struct PairTimes {
  std::vector<int64_t> ours, fresh, kept;
};

// kPairs pairs in a row, each the engine's, then libcurl's with a
// connection per request, then libcurl's on a kept one, so a change of the
// machine's load falls on all three; false at the first that fails.
bool TimePairs(const std::function<bool()>& enginePair, CURL* h, curl_slist* headers, const std::string& base,
               const Recorded& bodies, PairTimes* times) {
  for (int i = 0; i < kPairs; ++i) {
    int64_t t0 = benchlat::NowNs();
    if (!enginePair()) return false;
    int64_t t1 = benchlat::NowNs();
    if (!CurlPair(h, headers, base, bodies, true)) return false;
    int64_t t2 = benchlat::NowNs();
    if (!CurlPair(h, headers, base, bodies, false)) return false;
    times->ours.push_back(t1 - t0);
    times->fresh.push_back(t2 - t1);
    times->kept.push_back(benchlat::NowNs() - t2);
  }
  return true;
}

void BM_LoginAndGet(benchmark::State& state) {
  if (!S().ok) return state.SkipWithError("no stand-in device or engine");
  Recorded bodies;
  if (!EnginePair() || !LastPair(Name(0), &bodies)) return state.SkipWithError("engine login and get failed");
  // libcurl on a connection per request (as the engine sends to a device)
  // and on one kept alive with each reply's head acknowledged at once
  // (loginbench::QuickAck); the faster is the floor.
  CURL* h = curl_easy_init();
  loginbench::QuickAck ack;
  ack.Attach(h);
  ack.Enable(h, true);
  curl_slist* headers = JsonHeaders();
  const std::string base = "http://127.0.0.1:" + std::to_string(S().peer.Port(Name(0)));
  PairTimes times;
  bool failed = false;
  for (auto _ : state) failed = failed || !TimePairs(EnginePair, h, headers, base, bodies, &times);
  std::vector<int64_t>& ours = times.ours;
  std::vector<int64_t>& fresh = times.fresh;
  std::vector<int64_t>& kept = times.kept;
  curl_slist_free_all(headers);
  curl_easy_cleanup(h);
  if (failed) return state.SkipWithError("a login or get failed");
  benchlat::Stats a = benchlat::Summarise(ours), f = benchlat::Summarise(fresh), k = benchlat::Summarise(kept);
  double floorUs = std::min(f.medianUs, k.medianUs);
  state.counters["engine_median_us"] = a.medianUs;
  state.counters["engine_p99_us"] = a.p99Us;
  state.counters["curl_fresh_median_us"] = f.medianUs;
  state.counters["curl_kept_median_us"] = k.medianUs;
  state.counters["median_ratio"] = floorUs > 0 ? a.medianUs / floorUs : 0.0;
  // Against libcurl with the engine's own connection use (one a request):
  // device requests go without keep-alive, so this is the like-for-like one.
  state.counters["median_ratio_fresh"] = f.medianUs > 0 ? a.medianUs / f.medianUs : 0.0;
}

// The replies the stand-in gives to the engine's recorded bodies, taken
// with libcurl: the challenge's, the login's (with the token the get's path
// carries) and the get's.
struct Replies {
  std::string challenge, login, get, token;
};

bool RecordReplies(const Recorded& bodies, Replies* out) {
  CURL* h = curl_easy_init();
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  const std::string base = "http://127.0.0.1:" + std::to_string(S().peer.Port(Name(0)));
  bool ok = loginbench::Post(h, base + "/", bodies.challenge, headers, &out->challenge, true) == 200 &&
            loginbench::Post(h, base + "/", bodies.login, headers, &out->login, true) == 200;
  out->token = loginbench::JsonText(out->login, "stok");
  if (ok && !out->token.empty()) {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "GET");
    ok = loginbench::Post(h, base + "/stok=" + out->token + "/ds", bodies.get, headers, &out->get, true) == 200;
  } else {
    ok = false;
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(h);
  return ok && out->get.find("\"dev_alias\"") != std::string::npos;
}

// The fixed-reply peer with the listed device pointed at it, made once a
// run (repetitions reuse it, so the device's session stays with it); null
// when it cannot be made. Its thread goes on the core ORVEX_BENCH_PEER_CPU
// names (run the benchmark itself on others, e.g. taskset -c 12-13 with
// ORVEX_BENCH_PEER_CPU=14), so that the peer's work never waits for the
// engine's threads nor they for it.
struct FixedPeer {
  Recorded bodies;
  Replies replies;
  benchpeer::FixedReplyPeer http;
  int port = 0;
  int64_t deviceId = kFirstId + kDevices;
  IPCDEVICE* device = nullptr;
};

int PeerCpu() {
  const char* cpu = getenv("ORVEX_BENCH_PEER_CPU");
  return cpu != nullptr && *cpu != '\0' ? atoi(cpu) : -1;
}

FixedPeer* TheFixedPeer() {
  static std::unique_ptr<FixedPeer> made;
  static bool tried = false;
  if (tried) return made.get();
  tried = true;
  std::unique_ptr<FixedPeer> p(new FixedPeer());
  if (!EnginePair() || !LastPair(Name(0), &p->bodies) || !RecordReplies(p->bodies, &p->replies)) return nullptr;
  const char kJson[] = "application/json";
  p->http.Add("/", p->bodies.challenge, kJson, p->replies.challenge);
  p->http.Add("/", p->bodies.login, kJson, p->replies.login);
  p->http.Add("/stok=" + p->replies.token + "/ds", p->bodies.get, kJson, p->replies.get);
  p->port = p->http.Start(PeerCpu());
  if (p->port <= 0 || S().ListAt(p->port, p->deviceId) == nullptr) return nullptr;
  p->device = S().records.back();
  made = std::move(p);
  return made.get();
}

// Where a pair's time goes, in ns: from its start to the first request's
// arrival at the peer, from each arrival to the next, and from the last to
// the pair's end; false when the peer did not see three requests.
bool AddGaps(int64_t start, int64_t end, const std::vector<int64_t>& at, std::vector<std::vector<int64_t>>* gaps) {
  if (at.size() != 3) return false;
  for (size_t g = 0; g <= at.size(); ++g) (*gaps)[g].push_back((g < at.size() ? at[g] : end) - (g == 0 ? start : at[g - 1]));
  return true;
}

void SetGapCounters(benchmark::State& state, const char* side, std::vector<std::vector<int64_t>>* gaps) {
  for (size_t g = 0; g < gaps->size(); ++g) {
    char name[48];
    snprintf(name, sizeof(name), "%s_gap%zu_median_us", side, g);
    state.counters[name] = benchlat::Summarise((*gaps)[g]).medianUs;
  }
}

void BM_LoginAndGetFixedPeer(benchmark::State& state) {
  if (!S().ok) return state.SkipWithError("no stand-in device or engine");
  FixedPeer* fixed = TheFixedPeer();
  if (fixed == nullptr) return state.SkipWithError("the fixed-reply peer or its recorded exchange failed");
  const Recorded& bodies = fixed->bodies;
  const int port = fixed->port;
  IPCDEVICE* device = fixed->device;
  const int64_t fixedId = fixed->deviceId;
  std::vector<std::vector<int64_t>> engineGaps(4), keptGaps(4);
  bool gapsOk = true;
  auto enginePair = [&] { return EnginePairOn(device, fixedId); };
  CURL* h = curl_easy_init();
  curl_slist* headers = JsonHeaders();
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  PairTimes times;
  bool failed = !enginePair() || !CurlPair(h, headers, base, bodies, false);
  fixed->http.TakeArrivals();
  const int64_t answered0 = fixed->http.Answered(), own0 = fixed->http.OwnNs(), missed0 = fixed->http.Missed();
  for (auto _ : state) {
    for (int i = 0; i < kPairs && !failed; ++i) {
      int64_t t0 = benchlat::NowNs();
      failed = !enginePair();
      int64_t t1 = benchlat::NowNs();
      gapsOk = AddGaps(t0, t1, fixed->http.TakeArrivals(), &engineGaps) && gapsOk;
      failed = failed || !CurlPair(h, headers, base, bodies, true);
      int64_t t2 = benchlat::NowNs();
      fixed->http.TakeArrivals();
      failed = failed || !CurlPair(h, headers, base, bodies, false);
      int64_t t3 = benchlat::NowNs();
      gapsOk = AddGaps(t2, t3, fixed->http.TakeArrivals(), &keptGaps) && gapsOk;
      times.ours.push_back(t1 - t0);
      times.fresh.push_back(t2 - t1);
      times.kept.push_back(t3 - t2);
    }
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(h);
  if (failed || fixed->http.Missed() != missed0) {
    return state.SkipWithError("a login or get against the fixed-reply peer failed");
  }
  const int64_t answered = fixed->http.Answered() - answered0, own = fixed->http.OwnNs() - own0;
  benchlat::Stats a = benchlat::Summarise(times.ours), f = benchlat::Summarise(times.fresh),
                  k = benchlat::Summarise(times.kept);
  state.counters["engine_median_us"] = a.medianUs;
  state.counters["engine_min_us"] = a.minUs;
  state.counters["engine_max_us"] = a.maxUs;
  state.counters["curl_fresh_median_us"] = f.medianUs;
  state.counters["curl_kept_median_us"] = k.medianUs;
  state.counters["curl_kept_min_us"] = k.minUs;
  state.counters["curl_kept_max_us"] = k.maxUs;
  // The peer's own work per request (its accepts counted in), and the
  // bound libcurl's whole kept exchange per request sets on it.
  state.counters["peer_own_per_request_us"] = answered > 0 ? (double)own / (double)answered / 1000.0 : 0.0;
  state.counters["peer_per_request_bound_us"] = k.medianUs / 3.0;
  state.counters["median_ratio_kept"] = k.medianUs > 0 ? a.medianUs / k.medianUs : 0.0;
  state.counters["median_ratio_fresh"] = f.medianUs > 0 ? a.medianUs / f.medianUs : 0.0;
  if (gapsOk) {
    SetGapCounters(state, "engine", &engineGaps);
    SetGapCounters(state, "kept", &keptGaps);
  }
}

void BM_HundredLogins(benchmark::State& state) {
  if (!S().ok) return state.SkipWithError("no stand-in device or engine");
  // One engine login of a device gives the bodies every device is sent.
  uint32_t first = 0;
  Recorded bodies;
  if (!Login(0, &first) || !Ok(first)) return state.SkipWithError("engine login failed");
  {
    std::vector<kit::DeviceRequestSeen> seen = S().peer.RequestsOf(Name(0));
    if (seen.size() < 2) return state.SkipWithError("no recorded login");
    bodies.challenge = seen[seen.size() - 2].body;
    bodies.login = seen[seen.size() - 1].body;
  }
  // libcurl on a connection per request, as the engine.
  CURL* h = curl_easy_init();
  loginbench::QuickAck ack;
  ack.Attach(h);
  ack.Enable(h, true);
  curl_slist* headers = JsonHeaders();
  double engineMs = 0, curlMs = 0;
  bool failed = false;
  for (auto _ : state) {
    int64_t t0 = benchlat::NowNs();
    std::vector<uint32_t> ids(kDevices, 0);
    for (int i = 0; i < kDevices && !failed; ++i) failed = !Login(i, &ids[i]);
    for (int i = 0; i < kDevices && !failed; ++i) failed = !Ok(ids[i]);
    engineMs = static_cast<double>(benchlat::NowNs() - t0) / 1e6;
    int64_t sum = 0;
    for (int i = 0; i < kDevices && !failed; ++i) {
      std::string token;
      const std::string base = "http://127.0.0.1:" + std::to_string(S().peer.Port(Name(i)));
      int64_t t1 = benchlat::NowNs();
      failed = !CurlLogin(h, headers, base, bodies, &token, true);
      sum += benchlat::NowNs() - t1;
    }
    curlMs = static_cast<double>(sum) / 1e6;
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(h);
  if (failed) return state.SkipWithError("a login failed");
  state.counters["engine_last_ms"] = engineMs;
  state.counters["curl_sum_ms"] = curlMs;
  state.counters["ratio"] = curlMs > 0 ? engineMs / curlMs : 0.0;
}

BENCHMARK(BM_LoginAndGet)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoginAndGetFixedPeer)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HundredLogins)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return loginbench::RunBenchmarksWith(argc, argv, &g_setup); }
