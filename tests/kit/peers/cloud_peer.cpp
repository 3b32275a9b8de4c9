// Starting, scripting and reading back the stand-in cloud program.
#include "tests/kit/peers/cloud_peer.h"

#include "tests/kit/peers/json_fields.h"
#include "tests/kit/peers/python_program.h"
#include "tests/kit/peers/whole_file.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include <cjson/cJSON.h>

#ifndef ORVEX_CLOUD_PEER_DIR
#error "ORVEX_CLOUD_PEER_DIR names the folder of the stand-in cloud (tests/kit/peers/CMakeLists.txt)"
#endif

namespace kit {

namespace {

// This is both the step given to the ready wait and the sleep between two reads of the record in
// WaitForRequests.
const int kPollMs = 10;
const int kStopGraceMs = 5000;
// The tail of the program's error output that a failure shows.
const size_t kErrorTail = 2000;

// The bytes of a base64 text (the record keeps an upload's body so);
// characters outside the alphabet are skipped.
std::string FromBase64(const std::string& text) {
  // A character's position in this string is its 6-bit value, so the order must not change.
  static const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned int bits = 0;
  int held = 0;
  for (char c : text) {
    size_t v = kAlphabet.find(c);
    if (v == std::string::npos) continue;
    // Old bits are not cleared: they move off the top of the unsigned value, and the 0xFF mask
    // below cuts away what still sits above the new byte. For "TWFu", T is 19 and W is 22, so bits
    // is 1238 with 12 held; 4 stay held and 1238 >> 4 is 77, 'M'.
    bits = (bits << 6) | static_cast<unsigned int>(v);
    held += 6;
    if (held >= 8) {
      held -= 8;
      out.push_back(static_cast<char>((bits >> held) & 0xFF));
    }
  }
  // Fewer than 8 held bits are dropped here. "TQ==" gives 'M' and leaves 4 bits over, as '=' is
  // outside the alphabet.
  return out;
}

// The caller keeps ownership of item. The result holds its own strings, so it stays valid after
// Requests deletes the parsed line.
CloudRequest ToRequest(const cJSON* item) {
  CloudRequest r;
  r.seq = JsonInt(item, "seq");
  r.listener = JsonText(item, "listener");
  r.port = JsonInt(item, "port");
  r.scheme = JsonText(item, "scheme");
  r.host = JsonText(item, "host");
  r.method = JsonText(item, "method");
  r.path = JsonText(item, "path");
  r.body = JsonText(item, "body");
  r.api = JsonText(item, "api");
  r.comm = JsonText(item, "comm");
  r.status = JsonInt(item, "status");
  r.code = JsonInt(item, "code");
  r.fault = JsonText(item, "fault");
  r.handshake = JsonText(item, "handshake");
  r.rawQuery = JsonText(item, "rawQuery");
  r.rawBody = FromBase64(JsonText(item, "rawBody"));
  JsonStringMap(cJSON_GetObjectItemCaseSensitive(item, "query"), &r.query);
  JsonStringMap(cJSON_GetObjectItemCaseSensitive(item, "headers"), &r.headers);
  JsonStringMap(cJSON_GetObjectItemCaseSensitive(item, "masked"), &r.masked);
  return r;
}

// The certificate's names: the test host names (cloud.test and its
// subdomains, for a test that resolves regional names), 127.0.0.1 and every
// other loopback address a listener of the fixture asks for.
std::vector<std::string> AltNames(const std::string& fixture) {
  std::vector<std::string> names = {"DNS:cloud.test", "DNS:*.cloud.test", "DNS:localhost", "IP:127.0.0.1"};
  cJSON* root = cJSON_Parse(fixture.c_str());
  const cJSON* spec = nullptr;
  // A fixture that is not JSON parses to null; cJSON's lookup and loop accept that, so the four
  // fixed names remain and the certificate is still made.
  cJSON_ArrayForEach(spec, cJSON_GetObjectItemCaseSensitive(root, "listeners")) {
    const std::string host = JsonText(spec, "host");
    if (host.empty()) continue;
    bool known = false;
    for (const std::string& n : names) known = known || n == "IP:" + host;
    if (!known) names.push_back("IP:" + host);
  }
  cJSON_Delete(root);
  return names;
}

}  // namespace

// Walks the whole map because its own lookup is case-sensitive. If two names differ only in case,
// the one sorting first wins.
std::string CloudRequest::Header(const std::string& name) const {
  for (const auto& kv : headers)
    if (strcasecmp(kv.first.c_str(), name.c_str()) == 0) return kv.second;
  return std::string();
}

// Unlike Header, the name must match exactly, case included.
std::string CloudRequest::Query(const std::string& name) const {
  auto it = query.find(name);
  return it != query.end() ? it->second : std::string();
}

std::string CloudRequest::BodyValue(const std::string& dotted) const { return JsonPathScalar(body, dotted); }

// With no home folder dir_ stays empty, which Start reports as its error and SetFaults answers
// with false. The mode 0700 matters because Start puts the certificate's private key in there.
CloudPeer::CloudPeer() {
  if (!home_.Root().empty()) {
    dir_ = home_.Root() + "/cloud";
    mkdir(dir_.c_str(), 0700);
  }
}

// The body runs before the members are destroyed, so the program is stopped while home_, whose
// folder it works in, still exists.
CloudPeer::~CloudPeer() { Stop(); }

std::string CloudPeer::ScriptPath() { return std::string(ORVEX_CLOUD_PEER_DIR) + "/cloud_peer.py"; }

std::string CloudPeer::FixturePath(const std::string& name) {
  return std::string(ORVEX_CLOUD_PEER_DIR) + "/fixtures/" + name + ".json";
}

std::string CloudPeer::FixtureText(const std::string& name) {
  std::string text;
  return ReadWholeFile(FixturePath(name), &text) ? text : std::string();
}

const std::string& CloudPeer::CaPem() const { return TestPki::Shared().CaPem(); }

// Returns false so that Start can end with "return Fail(...)". The Stop also drops ports read so
// far, so a failed start leaves no listener that Port or Url would report.
bool CloudPeer::Fail(const std::string& why) {
  error_ = why;
  std::string tail = ErrorOutput();
  if (!tail.empty()) error_ += "; its error output: " + tail;
  Stop();
  return false;
}

std::string CloudPeer::ErrorOutput() const { return ReadFileTail(dir_ + "/stderr.txt", kErrorTail); }

bool CloudPeer::Start(const std::string& fixtureJson, int timeoutMs) {
  // Makes Start usable again on a running peer: the old program is ended and its ports forgotten
  // before the files it uses are rewritten.
  Stop();
  error_.clear();
  if (dir_.empty()) return Fail("no room in /tmp for the stand-in cloud's folder");
  const std::string python = FindPython3();
  if (python.empty()) return Fail("python3 is not on PATH: the stand-in cloud cannot run");
  const std::string script = script_;
  if (access(script.c_str(), R_OK) != 0) return Fail("the stand-in cloud's program is missing: " + script);
  std::string fixture = fixtureJson.empty() ? FixtureText() : fixtureJson;
  if (fixture.empty()) return Fail("the stand-in cloud's fixture is missing: " + FixturePath());
  // Made anew at each start, after the fixture is settled, because the listeners' addresses in it
  // decide which names the certificate must carry.
  const TestCert leaf = TestPki::Shared().MakeLeaf("cloud.test", AltNames(fixture));
  const std::string ready = dir_ + "/ready.json";
  // ReadReady accepts any file that lists ports, so one left from an earlier start would be taken
  // for this program's answer.
  unlink(ready.c_str());
  // The leaf comes before its chain in cert.pem, the order TLS expects of a chain file. Records
  // and faults are reset too, so Requests shows this run alone and faults have to be set after
  // Start.
  if (!WriteWholeFile(dir_ + "/fixture.json", fixture) || !WriteWholeFile(dir_ + "/cert.pem", leaf.certPem + leaf.chainPem) ||
      !WriteWholeFile(dir_ + "/key.pem", leaf.keyPem) || !WriteWholeFile(CaFile(), CaPem()) ||
      !WriteWholeFile(dir_ + "/records.jsonl", "") || !WriteWholeFile(dir_ + "/faults.json", "{\"rules\": []}")) {
    return Fail("cannot write the stand-in cloud's files into " + dir_);
  }
  std::vector<std::string> words = {python,
                                    script,
                                    "--fixture", dir_ + "/fixture.json",
                                    "--cert", dir_ + "/cert.pem",
                                    "--key", dir_ + "/key.pem",
                                    "--ready", ready,
                                    "--records", dir_ + "/records.jsonl",
                                    "--faults", dir_ + "/faults.json"};
  for (const auto& peer : peers_) {
    words.push_back("--peer");
    words.push_back(peer.first + "=" + peer.second);
  }
  // Python writes no byte-code beside the script in the source tree.
  ProgramEnv env(home_, {{"PYTHONDONTWRITEBYTECODE", "1"}, {"PYTHONUNBUFFERED", "1"}});
  // The program ends with the process --parent names (appended at the start).
  pid_ = StartProgram(words, env.Envp(), std::string(), dir_ + "/stderr.txt", "--parent");
  if (pid_ < 0) return Fail(std::string("fork failed: ") + strerror(errno));
  int status = 0;
  // ReadReady is the test for being ready; status is filled for the message when the program ends
  // early.
  switch (WaitUntilReady(&pid_, [this] { return ReadReady(); }, timeoutMs, kPollMs, &status)) {
    case kReady:
      return true;
    case kEnded:
      return Fail("the stand-in cloud ended before it was ready (status " + std::to_string(status) + ")");
    // The program may still be running here; the Fail below the switch stops it.
    case kLate:
      break;
  }
  return Fail("the stand-in cloud was not ready within " + std::to_string(timeoutMs) + " ms");
}

// Relies on Stop having emptied the maps at the top of Start, since a filled ports_ means ready. A
// half-written file does not parse, adds nothing and gives false, so a later poll can try again.
bool CloudPeer::ReadReady() {
  std::string text;
  if (!ReadWholeFile(dir_ + "/ready.json", &text) || text.empty()) return false;
  cJSON* root = cJSON_Parse(text.c_str());
  const cJSON* ports = cJSON_GetObjectItemCaseSensitive(root, "ports");
  const cJSON* hosts = cJSON_GetObjectItemCaseSensitive(root, "hosts");
  const cJSON* tls = cJSON_GetObjectItemCaseSensitive(root, "tls");
  const cJSON* v = nullptr;
  cJSON_ArrayForEach(v, ports) {
    // For members of a JSON object, v->string is the key, here the listener's name.
    if (cJSON_IsNumber(v) && v->string != nullptr) ports_[v->string] = v->valueint;
  }
  cJSON_ArrayForEach(v, hosts) {
    if (cJSON_IsString(v) && v->string != nullptr) hosts_[v->string] = v->valuestring;
  }
  cJSON_ArrayForEach(v, tls) {
    if (v->string != nullptr) tls_[v->string] = cJSON_IsTrue(v);
  }
  cJSON_Delete(root);
  // Ports alone decide: Host and Url have defaults for a listener missing from the other two maps.
  return !ports_.empty();
}

// Once the maps are cleared, Port gives -1 and Url "". The record file is left alone, so Requests
// can still be read after a Stop, until the next Start empties it.
void CloudPeer::Stop() {
  StopProgram(&pid_, kStopGraceMs);
  ports_.clear();
  hosts_.clear();
  tls_.clear();
}

int CloudPeer::Port(const std::string& listener) const {
  auto it = ports_.find(listener);
  return it != ports_.end() ? it->second : -1;
}

std::string CloudPeer::Url(const std::string& listener) const {
  int port = Port(listener);
  if (port < 0) return std::string();
  auto it = tls_.find(listener);
  // A listener the ready file's "tls" object does not mention counts as HTTPS; one listed with
  // anything but true is plain HTTP.
  bool secure = it == tls_.end() || it->second;
  return std::string(secure ? "https" : "http") + "://" + Host(listener) + ":" + std::to_string(port);
}

std::string CloudPeer::Host(const std::string& listener) const {
  auto it = hosts_.find(listener);
  return it != hosts_.end() ? it->second : std::string("127.0.0.1");
}

// Reads and parses the whole record file on each call; nothing is cached, so take the result once
// when looking at several requests.
std::vector<CloudRequest> CloudPeer::Requests() const {
  std::vector<CloudRequest> out;
  std::ifstream in(dir_ + "/records.jsonl", std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    // A line still being written has no end yet: it is read next time.
    if (in.eof()) break;
    cJSON* item = cJSON_Parse(line.c_str());
    // A complete line that is not a JSON object is passed over, and reading goes on.
    if (cJSON_IsObject(item)) out.push_back(ToRequest(item));
    cJSON_Delete(item);
  }
  return out;
}

// The record is checked before the time, so a timeout of 0 still looks once. Time is counted in
// sleeps, not by a clock: 25 ms means looks at 0, 10, 20 and 30, and parsing a long record adds to
// the real wait.
bool CloudPeer::WaitForRequests(size_t n, int timeoutMs) const {
  for (int waited = 0;; waited += kPollMs) {
    if (Requests().size() >= n) return true;
    if (waited >= timeoutMs) return false;
    SleepForMs(kPollMs);
  }
}

// True means the file was written, not that the program has read it. The text replaces the whole
// script, so rules that should stay must be in it again.
bool CloudPeer::SetFaults(const std::string& json) {
  if (dir_.empty()) return false;
  return WriteWholeFile(dir_ + "/faults.json", json);
}

}  // namespace kit
