/*
 * Runs a Python program that plays one or more devices, and talks to it through files in one
 * folder. Devices are added first; Start then writes them into a run file, launches the script and
 * polls until the ready file gives a port for each. While it runs, tests read back the recorded
 * requests and swap the fault rules, waiting for the script's acknowledgement. The device list is
 * the shared state: the ready file's ports and keys are stored in it, and lookups by name read
 * them from there.
 */
#include "tests/kit/peers/device_peer.h"

#include "tests/kit/peers/json_fields.h"
#include "tests/kit/peers/python_program.h"
#include "tests/kit/peers/whole_file.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <cjson/cJSON.h>

#ifndef ORVEX_DEVICE_PEER_SCRIPT
#error "ORVEX_DEVICE_PEER_SCRIPT names the stand-in device's script (tests/kit/peers/CMakeLists.txt)"
#endif

namespace kit {
namespace {

// Used for the ready wait and for the wait in SetFaults.
constexpr int kDevicePollMs = 2;
constexpr int kDeviceStopGraceMs = 5000;

// The file's text, "" when there is none yet.
std::string ReadAll(const std::string& path) {
  // A missing file and an empty one look the same to callers, which suits the polling: both mean
  // nothing to read yet.
  std::string text;
  return ReadWholeFile(path, &text) ? text : std::string();
}

std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    if (static_cast<unsigned char>(c) < 0x20) {
      char esc[8];
      snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
      continue;
    }
    out += c;
  }
  return out + "\"";
}

// The last lines of the script's own output, for a failed start.
std::string Tail(const std::string& path) {
  std::string all = ReadAll(path);
  constexpr size_t kTail = 2000;
  // The cut counts bytes, not lines: of 2500 bytes the last 2000 are kept, so the first line shown
  // may be partial.
  return all.size() > kTail ? all.substr(all.size() - kTail) : all;
}

}  // namespace

std::string DevicePeer::ScriptPath() { return ORVEX_DEVICE_PEER_SCRIPT; }

std::string DevicePeer::BaseFixtureDir() {
  std::string script = ScriptPath();
  // Swaps the script's file name for the folder beside it: "/a/peer.py" gives "/a/fixtures". The
  // script's path must contain a slash.
  return script.substr(0, script.rfind('/')) + "/fixtures";
}

DevicePeer::DevicePeer() {
  if (home_.Root().empty()) {
    // Start checks error_ before anything else, so a failure in this constructor surfaces there.
    error_ = "no room for the device peer's folder in /tmp";
    return;
  }
  dir_ = home_.Root() + "/peer";
  std::error_code ec;
  std::filesystem::create_directories(dir_, ec);
  // The script gets a copy, so it works on files of this peer's own and not on the source tree.
  // Both calls report through ec instead of throwing; if the folder could not be made, the copy
  // into it fails as well.
  std::filesystem::copy(BaseFixtureDir(), dir_ + "/fixtures", std::filesystem::copy_options::recursive, ec);
  if (ec) error_ = "cannot copy the base fixtures from " + BaseFixtureDir() + ": " + ec.message();
}

DevicePeer::~DevicePeer() { Stop(); }

bool DevicePeer::WriteFixture(const std::string& file, const std::string& json) {
  return WriteWholeFile(FixturePath(file), json);
}

// Names must differ: the ready file is keyed by them and Find returns the first match. The list is
// passed on by Start, so a device added later is not served by a program already running.
void DevicePeer::AddDevice(const std::string& name, const std::string& fixture, bool https, int port) {
  Served s;
  s.name = name;
  s.fixture = fixture;
  s.https = https;
  s.port = port;
  devices_.push_back(s);
}

bool DevicePeer::Start(const TestCert* cert, int timeoutMs) {
  // Nothing here clears error_, so after one failed Start this object refuses further ones.
  if (!error_.empty()) return false;
  if (pid_ > 0) {
    error_ = "the device peer runs already";
    return false;
  }
  const std::string python = FindPython3();
  if (python.empty()) {
    error_ = "python3 is not on PATH: the stand-in device cannot run";
    return false;
  }
  const std::string script = ScriptPath();
  if (access(script.c_str(), R_OK) != 0) {
    error_ = "the stand-in device's script is missing: " + script;
    return false;
  }
  if (devices_.empty()) {
    error_ = "no device added before Start";
    return false;
  }
  // The script watches for its parent's end itself (--parent, appended at
  // the start): a parent-death signal would follow the thread that started
  // it, not the test.
  std::vector<std::string> words = {python, script, "--config", dir_ + "/run.json"};
  // Without a certificate the script gets no TLS arguments. With one, the leaf is written before
  // its chain, as TLS expects.
  if (cert != nullptr) {
    if (!WriteWholeFile(dir_ + "/leaf.pem", cert->certPem + cert->chainPem) ||
        !WriteWholeFile(dir_ + "/leaf.key", cert->keyPem)) {
      error_ = "cannot write the certificate into " + dir_;
      return false;
    }
    words.insert(words.end(), {"--cert", dir_ + "/leaf.pem", "--key", dir_ + "/leaf.key"});
  }
  std::string run = "{\"devices\": [";
  for (size_t i = 0; i < devices_.size(); ++i) {
    const Served& d = devices_[i];
    run += std::string(i ? ", " : "") + "{\"name\": " + Quoted(d.name) +
           ", \"fixture\": " + Quoted(FixturePath(d.fixture)) + ", \"https\": " + (d.https ? "true" : "false") +
           ", \"port\": " + std::to_string(d.port) + "}";
  }
  // These paths tie both sides together: Requests reads the record, ReadReady the ready file, and
  // SetFaults rewrites the faults file.
  run += "], \"record\": " + Quoted(dir_ + "/requests.jsonl") + ", \"faults\": " + Quoted(dir_ + "/faults.json") +
         ", \"ready\": " + Quoted(dir_ + "/ready.json") +
         ", \"defaults\": " + Quoted(dir_ + "/fixtures/defaults.json") +
         ", \"write_back\": " + (writeBack_ ? "true" : "false") + "}\n";
  // The empty rule set is version 0, which SetFaults cannot produce, as it counts up before its
  // first write.
  if (!WriteWholeFile(dir_ + "/run.json", run) ||
      !WriteWholeFile(dir_ + "/faults.json", "{\"version\": 0, \"faults\": []}\n")) {
    error_ = "cannot write the run file into " + dir_;
    return false;
  }
  // Emptied at each start and used for both output streams, so the tail in an error shows this
  // run's output in one place.
  const std::string logPath = dir_ + "/peer.log";
  if (!WriteWholeFile(logPath, "")) {
    error_ = "cannot open " + logPath;
    return false;
  }
  unlink((dir_ + "/ready.json").c_str());  // a start after a Stop waits for new ports
  ProgramEnv env(home_, {{"PYTHONDONTWRITEBYTECODE", "1"}, {"PYTHONUNBUFFERED", "1"}});
  pid_ = StartProgram(words, env.Envp(), logPath, logPath, "--parent");
  if (pid_ < 0) {
    error_ = "fork failed";
    return false;
  }
  int status = 0;
  switch (WaitUntilReady(&pid_, [this] { return ReadReady(); }, timeoutMs, kDevicePollMs, &status)) {
    case kReady:
      return true;
    case kEnded:
      error_ = "the stand-in device ended before it was ready; its output:\n" + Tail(logPath);
      return false;
    case kLate:
      break;
  }
  // Stopped before the log is read, so the message can include what the script wrote while ending.
  // Stop leaves error_ alone.
  Stop();
  error_ = "the stand-in device was not ready within " + std::to_string(timeoutMs) + " ms; its output:\n" +
           Tail(logPath);
  return false;
}

// Ready means that every added device is listed with a port above 0; with two devices and one
// still missing, this gives false and is tried again. A half-written file does not parse, and the
// null result fails the same way.
bool DevicePeer::ReadReady() {
  std::string text = ReadAll(dir_ + "/ready.json");
  if (text.empty()) return false;
  cJSON* doc = cJSON_Parse(text.c_str());
  const cJSON* all = cJSON_GetObjectItemCaseSensitive(doc, "devices");
  bool ok = cJSON_IsObject(all);
  for (Served& d : devices_) {
    const cJSON* one = cJSON_GetObjectItemCaseSensitive(all, d.name.c_str());
    if (!cJSON_IsObject(one)) {
      ok = false;
      continue;
    }
    // The real port replaces the one asked for, so a Start after a Stop writes it into the run
    // file as the wanted port.
    d.port = JsonInt(one, "port");
    d.httpsPort = JsonInt(one, "https_port");
    d.publicKey = JsonText(one, "public_key");
    ok = ok && d.port > 0;
  }
  cJSON_Delete(doc);
  return ok;
}

// The pointer goes into devices_, so a later AddDevice may invalidate it; the callers here use it
// at once.
const DevicePeer::Served* DevicePeer::Find(const std::string& device) const {
  for (const Served& d : devices_)
    if (d.name == device) return &d;
  return nullptr;
}

// An unknown name gives 0. Before the script is ready, this is the port given to AddDevice.
int DevicePeer::Port(const std::string& device) const {
  const Served* d = Find(device);
  return d != nullptr ? d->port : 0;
}

int DevicePeer::HttpsPort(const std::string& device) const {
  const Served* d = Find(device);
  return d != nullptr ? d->httpsPort : 0;
}

std::string DevicePeer::PublicKeyBase64(const std::string& device) const {
  const Served* d = Find(device);
  return d != nullptr ? d->publicKey : std::string();
}

std::string DevicePeer::PublicKeyPem(const std::string& device) const {
  const std::string b64 = PublicKeyBase64(device);
  if (b64.empty()) return b64;
  std::string pem = "-----BEGIN PUBLIC KEY-----\n";
  // PEM wants lines of at most 64 characters: a key of 392 gives six full lines and one of 8.
  for (size_t i = 0; i < b64.size(); i += 64) pem += b64.substr(i, 64) + "\n";
  return pem + "-----END PUBLIC KEY-----\n";
}

std::vector<DeviceRequestSeen> DevicePeer::Requests() const {
  std::vector<DeviceRequestSeen> out;
  std::stringstream lines(ReadAll(dir_ + "/requests.jsonl"));
  std::string line;
  while (std::getline(lines, line)) {
    cJSON* item = cJSON_Parse(line.c_str());
    // Unlike a parse error that ends the reading, this skips the one line and keeps those after
    // it.
    if (item == nullptr) continue;  // a line still being written
    DeviceRequestSeen r;
    r.seq = JsonInt(item, "seq");
    r.parent = JsonInt(item, "parent");
    r.port = JsonInt(item, "port");
    r.tls = cJSON_IsTrue(cJSON_GetObjectItemCaseSensitive(item, "tls"));
    r.device = JsonText(item, "device");
    r.via = JsonText(item, "via");
    r.method = JsonText(item, "method");
    r.path = JsonText(item, "path");
    r.body = JsonText(item, "body");
    out.push_back(r);
    cJSON_Delete(item);
  }
  return out;
}

std::vector<DeviceRequestSeen> DevicePeer::RequestsOf(const std::string& device) const {
  std::vector<DeviceRequestSeen> out;
  for (DeviceRequestSeen& r : Requests())
    if (r.device == device) out.push_back(r);
  return out;
}

// The rules go in unquoted, so rulesJson must be a JSON array; "[]" removes them. Needs a running
// program, since the script is what writes the acknowledgement.
bool DevicePeer::SetFaults(const std::string& rulesJson, int timeoutMs) {
  if (pid_ <= 0) return false;
  // The number keeps growing across restarts, so an acknowledgement left from an earlier call does
  // not match.
  const std::string version = std::to_string(++faultVersion_);
  if (!WriteWholeFile(dir_ + "/faults.json", "{\"version\": " + version + ", \"faults\": " + rulesJson + "}\n"))
    return false;
  const long long end = SteadyMs() + timeoutMs;
  while (SteadyMs() < end) {
    // Compared as exact text: the script must write the bare number, without a newline.
    if (ReadAll(dir_ + "/faults.json.ack") == version) return true;
    SleepForMs(kDevicePollMs);
  }
  // The new rules stay in the file after a time-out, so they may still take effect. A timeout of 0
  // gives false without looking.
  return false;
}

// Ports and keys stay in devices_, so Port still answers with the last value after a Stop.
void DevicePeer::Stop() { StopProgram(&pid_, kDeviceStopGraceMs); }

}  // namespace kit
