// Fuzz target: a peer's reply text parsed by the comm engine into its reply
// page: the result code of each protocol, every response type's walk of the
// schema, the conversion of each item to its entry's kind (texts, numbers,
// booleans, enumerations, addresses, MACs, 64-bit numbers, array rows and
// tables), and what login, session, media and forwarded replies mean to the
// engine itself. A small schema covers every entry kind and response type.
//
// Input: three set-up bytes (protocol, comm, method type), then the reply.
// Adding reply values costs more the more a reply holds, so inputs are kept
// short (-max_len); the fuzzer is after wrong handling, not size.
// orvex-fuzz-libs: orvex_comm
// orvex-fuzz-options: -max_len=4096
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/comm/comm_config.h"
#include "engine/comm/qzwcomm.h"
#include "tests/engine/comm/comm_table_rows.h"
#include "tests/fuzz/fuzz_comm.h"
#include "tests/fuzz/fuzz_input.h"
#include "vms-libs/util/record_queue.h"

namespace {

const std::vector<std::string> kSchema = {
    "start comm 20 8 4 8",
    "login 3",
    "network 2",
    "startsession 2",
    "startdialog 2",
    "user_management 2",
    "getmediadata 3",
    "passthrough 6 6",
    "forward 6 6",
    "params 3 1",
    "named 3 2",
    "choices 3 3",
    "tables 3 4",
    "checked 3 5",
    "flat 3 6",
    "end comm",
    "start comm login",
    "username 1 c 1 64",
    "token 2 c 0 64",
    "stok 2 c 0 64",
    "start group null 2 0 0 0",
    "stok 2 c 0 64",
    "end group null",
    "start group result 2 0 0 0",
    "csrfToken 2 c 0 64",
    "regionUrl 2 c 0 256",
    "type 2 c 0 32",
    "end group result",
    "end comm login",
    "start comm network",
    "start group lan 3 0 0 0",
    "ipaddr 3 p",
    "macaddr 3 m",
    "mtu 3 i 576 9000",
    "proto 3 e 3 dhcp static pppoe",
    "end group lan",
    "start group port 2 1 1 0",
    "number 2 i 0 65535",
    "enabled 2 bib false true",
    "end group port",
    "ports 2 t port 1",
    "list 2 i 0 100 1",
    "end comm network",
    "start comm startsession",
    "param 2 i - -",
    "end comm startsession",
    "start comm startdialog",
    "token 2 c 0 64",
    "end comm startdialog",
    "start comm user_management",
    "start group change_user_info 3 0 0 0",
    "password 1 c 0 32",
    "end group change_user_info",
    "end comm user_management",
    "start comm getmediadata",
    "rem_size 2 i - -",
    "end comm getmediadata",
    "start comm passthrough",
    "param 1 c 0 4096",
    "result 2 cij 0 32768",
    "errorCode 2 i - -",
    "end comm passthrough",
    "start comm forward",
    "content 2 c 0 32768",
    "end comm forward",
    "start comm params",
    "id 2 l - -",
    "on 2 b off on",
    "start group item 2 1 0 0",
    "name 2 c 0 32",
    "size 2 l - -",
    "end group item",
    "end comm params",
    "start comm named",
    "alpha 2 c 0 16",
    "beta 2 i - -",
    "end comm named",
    "start comm choices",
    "mode 2 e 2 a b",
    "rate 2 i 0 30 1",
    "end comm choices",
    "start comm tables",
    "start group row 2 1 1 0",
    "key 2 c 0 16",
    "value 2 i - -",
    "end group row",
    "end comm tables",
    "start comm checked",
    "result 2 c 0 64",
    "code 2 i - -",
    "end comm checked",
    "start comm flat",
    "when 2 l - -",
    "mac 2 m",
    "start group inner 2 0 0 0",
    "depth 2 i - -",
    "end group inner",
    "end comm flat",
};

const char* const kComms[] = {"login",  "network", "startsession", "startdialog", "user_management",
                              "getmediadata", "passthrough", "forward", "params", "named",
                              "choices", "tables", "checked", "flat"};
const int kCommCount = sizeof(kComms) / sizeof(kComms[0]);

// The protocol bits of the engine's peers: device API, classic cloud, app,
// VMS, message-id, order services, the player ring.
const int kProtocols[] = {0x20002, 0x40004, 0x20004, 0x40800, 0x10001, 0x40200, 0x80020, 0x40010};
const int kProtocolCount = sizeof(kProtocols) / sizeof(kProtocols[0]);

CommConfig* g_config = nullptr;

struct Rig {
  QZWCOMMUNICATION* engine = nullptr;
  fuzz::AnswerQueues q;
};
Rig* g_rig = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  static std::string rows = CommRows(kSchema, 256);
  g_config = new CommConfig();
  if (g_config->LoadCommConfig(rows.data(), nullptr, 256, 0) != 0) abort();
  // One engine for the run, as a request class keeps one: a new one per
  // input spends most of the time setting up its queues and pages. Each
  // input leaves nothing of its own behind (see the end of the input).
  g_rig = new Rig();
  g_rig->engine = new QZWCOMMUNICATION();
  if (g_rig->engine->Init(g_config, "127.0.0.1", 80, "") != 0) abort();
  g_rig->q.Init();
  g_rig->engine->SetOutQueue(&g_rig->q.defaults);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16384) return 0;
  fuzz::Input in(data, size);
  const int protocol = kProtocols[in.Below(kProtocolCount)];
  const char* comm = kComms[in.Below(kCommCount)];
  const int methodType = static_cast<int>(in.Below(4));
  std::string reply = fuzz::Text(in.Rest());

  QZWCOMMUNICATION* engine = g_rig->engine;
  engine->iProtocol = protocol;
  const int firstId = QZWCOMMUNICATION::GenCommID();
  int commId = engine->CallMethodTyped(methodType, "", 0, &g_rig->q.out, comm, -1);
  fuzz::ParseAsReply(engine, commId, reply);
  // What a request class reads back after the result.
  std::string text;
  int32_t number = 0;
  int64_t wide = 0;
  engine->GetValueString(&text, "token", commId, "login");
  engine->GetGroupValueStringAt(&text, -1, "regionUrl", "result", commId, "login");
  engine->GetValueInt(&number, "rem_size", commId, "getmediadata");
  engine->GetValueLong(&wide, "id", commId, "params");
  engine->GetValueCount("list", commId, "network");
  engine->GetGroupValueCount("number", "port", commId, "network");

  // Nothing of this input stays: its values (under every comm id drawn
  // meanwhile), its messages, and what a login reply set.
  g_rig->q.Forget(engine, firstId);
  engine->ClearLogin();
  engine->SetLoggedIn(0);
  engine->SetRegionUnchanged(0);
  engine->SetUrlForwardMode(0);
  if (strcmp(engine->host, "127.0.0.1") != 0) engine->SetHost("127.0.0.1");
  return 0;
}
