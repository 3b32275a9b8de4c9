// Starting the stand-in Wi-Fi test server and reading back its record.
#include "tests/kit/peers/wifi_peer.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include <cjson/cJSON.h>
#include <openssl/sha.h>

#include "tests/kit/peers/json_fields.h"
#include "tests/kit/peers/python_program.h"
#include "tests/kit/peers/whole_file.h"

#ifndef ORVEX_WIFI_PEER_SCRIPT
#error "ORVEX_WIFI_PEER_SCRIPT names the stand-in Wi-Fi test server (tests/kit/peers/CMakeLists.txt)"
#endif

namespace kit {

namespace {

const int kWifiPollMs = 10;
const int kWifiStopGraceMs = 5000;
const size_t kWifiErrorTail = 2000;

// Builds the JSON text of run.json. Port 0 fixes no port; the one in use comes back through the
// ready file, which ReadReady parses.
std::string Settings(const std::string& dir, const std::vector<std::string>& tokens, int status, int intervalMs,
                     bool silent) {
  cJSON* root = cJSON_CreateObject();
  cJSON_AddStringToObject(root, "ready", (dir + "/ready.json").c_str());
  cJSON_AddStringToObject(root, "record", (dir + "/requests.jsonl").c_str());
  cJSON_AddStringToObject(root, "host", "127.0.0.1");
  cJSON_AddNumberToObject(root, "port", 0);
  cJSON* list = cJSON_AddArrayToObject(root, "tokens");
  // The array takes ownership of each string, so deleting root frees them all.
  for (const std::string& t : tokens) cJSON_AddItemToArray(list, cJSON_CreateString(t.c_str()));
  cJSON_AddNumberToObject(root, "status", status);
  cJSON_AddNumberToObject(root, "interval_ms", intervalMs);
  cJSON_AddBoolToObject(root, "silent", silent);
  char* text = cJSON_Print(root);
  std::string out = text != nullptr ? text : "";
  // The printed text is a separate allocation from the tree, so it needs its own free, after the
  // copy into out.
  cJSON_free(text);
  cJSON_Delete(root);
  return out;
}

}  // namespace

// Without a home folder dir_ stays empty, which Start reports as its error. Mode 0700 keeps other
// users out of the folder, where the server's private key is written.
WifiPeer::WifiPeer() {
  if (!home_.Root().empty()) {
    dir_ = home_.Root() + "/wifi";
    mkdir(dir_.c_str(), 0700);
  }
}

// Stop runs before the members are destroyed, so home_ still exists while the program ends.
WifiPeer::~WifiPeer() { Stop(); }

std::string WifiPeer::ScriptPath() { return ORVEX_WIFI_PEER_SCRIPT; }

// This stays the trusted CA even after UseUnknownCa(true), so a client that trusts it has to
// refuse that server.
const std::string& WifiPeer::CaPem() const { return TestPki::Shared().CaPem(); }

std::string WifiPeer::Address() const { return std::string("ssl://") + kHostName + ":" + std::to_string(port_); }

// Records the reason with the end of the program's error output, then stops whatever was started,
// so a failed Start leaves port_ at 0. It returns false so that Start can return its result
// directly.
bool WifiPeer::Fail(const std::string& why) {
  error_ = why;
  const std::string tail = ReadFileTail(dir_ + "/stderr.txt", kWifiErrorTail);
  if (!tail.empty()) error_ += "; its error output: " + tail;
  Stop();
  return false;
}

// Stopping first lets the same object be started again, for example with other settings. The files
// are all written before the program starts, since it is given their paths.
bool WifiPeer::Start(int timeoutMs) {
  Stop();
  error_.clear();
  if (dir_.empty()) return Fail("no room in /tmp for the stand-in Wi-Fi server's folder");
  const std::string python = FindPython3();
  if (python.empty()) return Fail("python3 is not on PATH: the stand-in Wi-Fi server cannot run");
  if (access(ScriptPath().c_str(), R_OK) != 0) return Fail("the stand-in Wi-Fi server is missing: " + ScriptPath());
  const TestCert leaf = TestPki::Shared().MakeLeaf(
      kHostName, {std::string("DNS:") + kHostName, "DNS:localhost", "IP:127.0.0.1"}, unknownCa_);
  // A ready file left from an earlier run would be read as this run's and give the old port.
  unlink((dir_ + "/ready.json").c_str());
  // Emptying requests.jsonl keeps an earlier run's connections out of Measurements. The first
  // write that fails skips the rest.
  if (!WriteWholeFile(dir_ + "/run.json", Settings(dir_, tokens_, status_, intervalMs_, silent_)) ||
      !WriteWholeFile(dir_ + "/cert.pem", leaf.certPem + leaf.chainPem) ||
      !WriteWholeFile(dir_ + "/key.pem", leaf.keyPem) || !WriteWholeFile(dir_ + "/requests.jsonl", "")) {
    return Fail("cannot write the stand-in Wi-Fi server's files into " + dir_);
  }
  std::vector<std::string> words = {python,   ScriptPath(),       "--config", dir_ + "/run.json",
                                    "--cert", dir_ + "/cert.pem", "--key",    dir_ + "/key.pem"};
  // The first variable keeps Python from writing bytecode caches beside the scripts; the second
  // sends output to stderr.txt at once, where Fail can quote it.
  ProgramEnv env(home_, {{"PYTHONDONTWRITEBYTECODE", "1"}, {"PYTHONUNBUFFERED", "1"}});
  pid_ = StartProgram(words, env.Envp(), std::string(), dir_ + "/stderr.txt", "--parent");
  if (pid_ < 0) return Fail(std::string("fork failed: ") + strerror(errno));
  int status = 0;
  // ReadReady is the test for readiness and sets port_ as it succeeds. A late program may still be
  // running; the Fail after the switch stops it.
  switch (WaitUntilReady(
      &pid_, [this] { return ReadReady(); }, timeoutMs, kWifiPollMs, &status)) {
    case kReady:
      return true;
    case kEnded:
      return Fail("the stand-in Wi-Fi server ended before it was ready (status " + std::to_string(status) + ")");
    case kLate:
      break;
  }
  return Fail("the stand-in Wi-Fi server was not ready within " + std::to_string(timeoutMs) + " ms");
}

// A missing or empty file means not ready yet rather than an error, so the caller can simply ask
// again.
bool WifiPeer::ReadReady() {
  std::string text;
  if (!ReadWholeFile(dir_ + "/ready.json", &text) || text.empty()) return false;
  cJSON* root = cJSON_Parse(text.c_str());
  port_ = JsonInt(root, "port");
  cJSON_Delete(root);
  return port_ > 0;
}

void WifiPeer::Stop() {
  StopProgram(&pid_, kWifiStopGraceMs);
  port_ = 0;
}

// Reads the whole record afresh on each call and joins its lines by seq, since connections may
// overlap: head 1, head 2, end 2, end 1 gives two entries, in the order of their heads.
std::vector<WifiMeasurement> WifiPeer::Measurements() const {
  std::vector<WifiMeasurement> out;
  std::ifstream in(dir_ + "/requests.jsonl", std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    // getline meets the end of the file only when the last line lacks its newline; a finished last
    // line is still parsed.
    if (in.eof()) break;  // a line still being written is read next time
    cJSON* item = cJSON_Parse(line.c_str());
    const int seq = JsonInt(item, "seq");
    const std::string event = JsonText(item, "event");
    WifiMeasurement* m = nullptr;
    for (WifiMeasurement& e : out) m = e.seq == seq ? &e : m;
    // A second head with a known seq changes nothing, and an end without a head is dropped.
    if (m == nullptr && event == "head") {
      out.emplace_back();
      m = &out.back();
      m->seq = seq;
      m->sni = JsonText(item, "sni");
      m->tokenLength = JsonInt(item, "token_length");
      m->tokenSha256 = JsonText(item, "token_sha256");
      const cJSON* known = cJSON_GetObjectItemCaseSensitive(item, "token_known");
      m->tokenKnown = cJSON_IsBool(known) ? (cJSON_IsTrue(known) ? 1 : 0) : -1;
      const cJSON* mode = cJSON_GetObjectItemCaseSensitive(item, "mode");
      const cJSON* seconds = cJSON_GetObjectItemCaseSensitive(item, "seconds");
      // -1 marks a value the request did not give, so that a given 0 stays distinct.
      m->mode = cJSON_IsNumber(mode) ? mode->valueint : -1;
      m->seconds = cJSON_IsNumber(seconds) ? seconds->valueint : -1;
      m->status = JsonInt(item, "status");
    } else if (m != nullptr && event == "end") {
      const cJSON* bytes = cJSON_GetObjectItemCaseSensitive(item, "bytes");
      // valueint is limited to the range of int, while the double holds larger counts such as
      // 3000000000 exactly.
      m->bytes = cJSON_IsNumber(bytes) ? static_cast<long long>(bytes->valuedouble) : 0;
      const cJSON* v = nullptr;
      cJSON_ArrayForEach(v, cJSON_GetObjectItemCaseSensitive(item, "speeds")) {
        if (cJSON_IsNumber(v)) m->speeds.push_back(static_cast<long long>(v->valuedouble));
      }
      m->ended = JsonText(item, "ended");
    }
    cJSON_Delete(item);
  }
  return out;
}

// The count comes before the deadline check, so a timeout of 0 still looks once, and n of 0
// succeeds at once.
bool WifiPeer::WaitForEnded(size_t n, int timeoutMs) const {
  const long long end = SteadyMs() + timeoutMs;
  for (;;) {
    size_t ended = 0;
    for (const WifiMeasurement& m : Measurements()) ended += m.ended.empty() ? 0 : 1;
    if (ended >= n) return true;
    if (SteadyMs() >= end) return false;
    SleepForMs(kWifiPollMs);
  }
}

std::string WifiPeer::Sha256Hex(const std::string& text) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : digest) {
    // The high half goes first: 0x3f gives '3', then 'f'. The 32 digest bytes make 64 characters.
    out += kHex[b >> 4];
    out += kHex[b & 0xF];
  }
  return out;
}

}  // namespace kit
