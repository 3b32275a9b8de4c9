#include "tests/kit/peers/device_peer.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include <cjson/cJSON.h>

#ifndef ORVEX_DEVICE_PEER_SCRIPT
#error "ORVEX_DEVICE_PEER_SCRIPT names the stand-in device's script (tests/kit/peers/CMakeLists.txt)"
#endif

namespace kit {
namespace {

constexpr int kPollUs = 2000;
constexpr int kDeviceStopGraceMs = 5000;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Written beside and renamed over, so the script never reads half a file.
bool WriteAtomic(const std::string& path, const std::string& text) {
  std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) return false;
  }
  return rename(tmp.c_str(), path.c_str()) == 0;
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

// The first python3 on PATH, "" when there is none.
std::string FindDevicePython() {
  const char* path = getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (dir.empty()) continue;
    std::string candidate = dir + "/python3";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::string();
}

// The interpreter that python3 on PATH runs, asked once per test program:
// a version manager's shim on PATH costs a shell and its own start on every
// run, which on a busy machine is seconds per started device.
std::string Interpreter(const std::string& python) {
  static std::mutex lock;
  static std::string asked, real;
  std::lock_guard<std::mutex> hold(lock);
  if (python == asked) return real;
  asked = python;
  real = python;
  std::string command = "'" + python + "' -c 'import sys; print(sys.executable)' 2>/dev/null";
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return real;
  char line[1024] = {};
  if (fgets(line, sizeof line, p) != nullptr) {
    std::string exe = line;
    while (!exe.empty() && (exe.back() == '\n' || exe.back() == '\r')) exe.pop_back();
    if (!exe.empty() && exe[0] == '/' && access(exe.c_str(), X_OK) == 0) real = exe;
  }
  pclose(p);
  return real;
}

std::string DeviceText(const cJSON* o, const char* name) {
  const cJSON* v = cJSON_GetObjectItemCaseSensitive(o, name);
  return cJSON_IsString(v) ? v->valuestring : "";
}

int DeviceInt(const cJSON* o, const char* name) {
  const cJSON* v = cJSON_GetObjectItemCaseSensitive(o, name);
  return cJSON_IsNumber(v) ? v->valueint : 0;
}

// The last lines of the script's own output, for a failed start.
std::string Tail(const std::string& path) {
  std::string all = ReadAll(path);
  constexpr size_t kTail = 2000;
  return all.size() > kTail ? all.substr(all.size() - kTail) : all;
}

}  // namespace

std::string DevicePeer::ScriptPath() { return ORVEX_DEVICE_PEER_SCRIPT; }

std::string DevicePeer::BaseFixtureDir() {
  std::string script = ScriptPath();
  return script.substr(0, script.rfind('/')) + "/fixtures";
}

DevicePeer::DevicePeer() {
  if (home_.Root().empty()) {
    error_ = "no room for the device peer's folder in /tmp";
    return;
  }
  dir_ = home_.Root() + "/peer";
  std::error_code ec;
  std::filesystem::create_directories(dir_, ec);
  std::filesystem::copy(BaseFixtureDir(), dir_ + "/fixtures", std::filesystem::copy_options::recursive, ec);
  if (ec) error_ = "cannot copy the base fixtures from " + BaseFixtureDir() + ": " + ec.message();
}

DevicePeer::~DevicePeer() { Stop(); }

bool DevicePeer::WriteFixture(const std::string& file, const std::string& json) {
  return WriteAtomic(FixturePath(file), json);
}

void DevicePeer::AddDevice(const std::string& name, const std::string& fixture, bool https, int port) {
  Served s;
  s.name = name;
  s.fixture = fixture;
  s.https = https;
  s.port = port;
  devices_.push_back(s);
}

bool DevicePeer::Start(const TestCert* cert, int timeoutMs) {
  if (!error_.empty()) return false;
  if (pid_ > 0) {
    error_ = "the device peer runs already";
    return false;
  }
  const std::string onPath = FindDevicePython();
  if (onPath.empty()) {
    error_ = "python3 is not on PATH: the stand-in device cannot run";
    return false;
  }
  const std::string python = Interpreter(onPath);
  const std::string script = ScriptPath();
  if (access(script.c_str(), R_OK) != 0) {
    error_ = "the stand-in device's script is missing: " + script;
    return false;
  }
  if (devices_.empty()) {
    error_ = "no device added before Start";
    return false;
  }
  // The script watches for its parent's end itself: a parent-death signal
  // would follow the thread that started it, not the test.
  std::vector<std::string> words = {python, script, "--config", dir_ + "/run.json", "--parent",
                                    std::to_string(getpid())};
  if (cert != nullptr) {
    if (!WriteAtomic(dir_ + "/leaf.pem", cert->certPem + cert->chainPem) ||
        !WriteAtomic(dir_ + "/leaf.key", cert->keyPem)) {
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
  run += "], \"record\": " + Quoted(dir_ + "/requests.jsonl") + ", \"faults\": " + Quoted(dir_ + "/faults.json") +
         ", \"ready\": " + Quoted(dir_ + "/ready.json") +
         ", \"defaults\": " + Quoted(dir_ + "/fixtures/defaults.json") +
         ", \"write_back\": " + (writeBack_ ? "true" : "false") + "}\n";
  if (!WriteAtomic(dir_ + "/run.json", run) ||
      !WriteAtomic(dir_ + "/faults.json", "{\"version\": 0, \"faults\": []}\n")) {
    error_ = "cannot write the run file into " + dir_;
    return false;
  }
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(&w[0]);
  argv.push_back(nullptr);
  const std::string logPath = dir_ + "/peer.log";
  int logFd = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (logFd < 0) {
    error_ = "cannot open " + logPath;
    return false;
  }
  unlink((dir_ + "/ready.json").c_str());  // a start after a Stop waits for new ports
  ProgramEnv env(home_, {{"PYTHONDONTWRITEBYTECODE", "1"}, {"PYTHONUNBUFFERED", "1"}});
  pid_t pid = fork();
  if (pid < 0) {
    close(logFd);
    error_ = "fork failed";
    return false;
  }
  if (pid == 0) {
    // Only async-signal-safe calls between fork and exec.
    dup2(logFd, STDOUT_FILENO);
    dup2(logFd, STDERR_FILENO);
    int devNull = open("/dev/null", O_RDONLY);
    if (devNull >= 0) dup2(devNull, STDIN_FILENO);
    execve(argv[0], argv.data(), env.Envp());
    _exit(127);
  }
  close(logFd);
  pid_ = pid;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (ReadReady()) return true;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      error_ = "the stand-in device ended before it was ready; its output:\n" + Tail(logPath);
      return false;
    }
    if (std::chrono::steady_clock::now() >= end) {
      Stop();
      error_ = "the stand-in device was not ready within " + std::to_string(timeoutMs) + " ms; its output:\n" +
               Tail(logPath);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(kPollUs));
  }
}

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
    d.port = DeviceInt(one, "port");
    d.httpsPort = DeviceInt(one, "https_port");
    d.publicKey = DeviceText(one, "public_key");
    ok = ok && d.port > 0;
  }
  cJSON_Delete(doc);
  return ok;
}

const DevicePeer::Served* DevicePeer::Find(const std::string& device) const {
  for (const Served& d : devices_)
    if (d.name == device) return &d;
  return nullptr;
}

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
  for (size_t i = 0; i < b64.size(); i += 64) pem += b64.substr(i, 64) + "\n";
  return pem + "-----END PUBLIC KEY-----\n";
}

std::vector<DeviceRequestSeen> DevicePeer::Requests() const {
  std::vector<DeviceRequestSeen> out;
  std::stringstream lines(ReadAll(dir_ + "/requests.jsonl"));
  std::string line;
  while (std::getline(lines, line)) {
    cJSON* item = cJSON_Parse(line.c_str());
    if (item == nullptr) continue;  // a line still being written
    DeviceRequestSeen r;
    r.seq = DeviceInt(item, "seq");
    r.parent = DeviceInt(item, "parent");
    r.port = DeviceInt(item, "port");
    r.tls = cJSON_IsTrue(cJSON_GetObjectItemCaseSensitive(item, "tls"));
    r.device = DeviceText(item, "device");
    r.via = DeviceText(item, "via");
    r.method = DeviceText(item, "method");
    r.path = DeviceText(item, "path");
    r.body = DeviceText(item, "body");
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

bool DevicePeer::SetFaults(const std::string& rulesJson, int timeoutMs) {
  if (pid_ <= 0) return false;
  const std::string version = std::to_string(++faultVersion_);
  if (!WriteAtomic(dir_ + "/faults.json", "{\"version\": " + version + ", \"faults\": " + rulesJson + "}\n"))
    return false;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    if (ReadAll(dir_ + "/faults.json.ack") == version) return true;
    std::this_thread::sleep_for(std::chrono::microseconds(kPollUs));
  }
  return false;
}

void DevicePeer::Stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDeviceStopGraceMs);
  int status = 0;
  for (;;) {
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_ || (r < 0 && errno != EINTR)) break;
    if (std::chrono::steady_clock::now() >= end) {
      kill(pid_, SIGKILL);
      while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
      break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(kPollUs));
  }
  pid_ = -1;
}

}  // namespace kit
