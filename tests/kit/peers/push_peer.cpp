// Starting the stand-in push server and reading back its record.
#include "tests/kit/peers/push_peer.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include <cjson/cJSON.h>

#include "tests/kit/peers/json_fields.h"
#include "tests/kit/peers/python_program.h"
#include "tests/kit/peers/whole_file.h"

#ifndef ORVEX_PUSH_PEER_DIR
#error "ORVEX_PUSH_PEER_DIR names the folder of the stand-in push server (tests/kit/peers/CMakeLists.txt)"
#endif

namespace kit {

namespace {

// Each object runs at most one server process and talks to it through files in a folder of its
// own. Start writes the fixture, certificate and key, empties the record and control files,
// launches the script and polls for the ready file, which gives host and port. After that every
// query reads the record file again from its beginning, and commands are lines appended to the
// control file. Stop ends the process but leaves the folder, so the frames stay readable until a
// later Start empties them or the object goes.
const int kPushPeerPollMs = 10;
const int kPushPeerStopGraceMs = 5000;
const size_t kPushPeerErrorTail = 2000;

PushFrame ToFrame(const cJSON* item) {
  PushFrame f;
  f.seq = JsonInt(item, "seq");
  f.conn = JsonInt(item, "conn");
  f.dir = JsonText(item, "dir");
  f.kind = JsonText(item, "kind");
  f.login = JsonText(item, "login");
  f.code = JsonInt(item, "code");
  f.id = JsonText(item, "id");
  f.name = JsonText(item, "name");
  f.length = JsonInt(item, "length");
  f.payload = JsonText(item, "payload");
  f.tokenLength = JsonInt(item, "tokenLength");
  f.tokenSha256 = JsonText(item, "tokenSha256");
  return f;
}

}  // namespace

std::string PushFrame::Value(const std::string& dotted) const { return JsonPathScalar(payload, dotted); }

// dir_ stays empty when no home could be made; Start checks for that before it touches a file.
PushPeer::PushPeer() {
  if (!home_.Root().empty()) {
    dir_ = home_.Root() + "/push";
    mkdir(dir_.c_str(), 0700);
  }
}

// Runs before home_ is destroyed, so the program has been told to end before its folder is
// removed.
PushPeer::~PushPeer() { Stop(); }

std::string PushPeer::ScriptPath() { return std::string(ORVEX_PUSH_PEER_DIR) + "/push_peer.py"; }

std::string PushPeer::FixturePath(const std::string& name) {
  return std::string(ORVEX_PUSH_PEER_DIR) + "/fixtures/" + name + ".json";
}

std::string PushPeer::FixtureText(const std::string& name) {
  std::string text;
  return ReadWholeFile(FixturePath(name), &text) ? text : std::string();
}

const std::string& PushPeer::CaPem() const { return TestPki::Shared().CaPem(); }

std::string PushPeer::Address() const { return "ssl://" + host_ + ":" + std::to_string(port_); }

// Always returns false, so Start can return it directly. Stopping here ends a program that was
// merely late, and leaves the port at 0.
bool PushPeer::Fail(const std::string& why) {
  error_ = why;
  const std::string tail = ReadFileTail(dir_ + "/stderr.txt", kPushPeerErrorTail);
  if (!tail.empty()) error_ += "; its error output: " + tail;
  Stop();
  return false;
}

bool PushPeer::Start(const std::string& fixtureJson, int timeoutMs) {
  // An earlier program must end first, since it shares the files rewritten below.
  Stop();
  error_.clear();
  if (dir_.empty()) return Fail("no room in /tmp for the stand-in push server's folder");
  const std::string python = FindPython3();
  if (python.empty()) return Fail("python3 is not on PATH: the stand-in push server cannot run");
  if (access(ScriptPath().c_str(), R_OK) != 0) return Fail("the stand-in push server is missing: " + ScriptPath());
  const std::string fixture = fixtureJson.empty() ? FixtureText() : fixtureJson;
  if (fixture.empty()) return Fail("the stand-in push server's fixture is missing: " + FixturePath());
  const TestCert leaf =
      TestPki::Shared().MakeLeaf("push.cloud.test", {"DNS:push.cloud.test", "DNS:localhost", "IP:127.0.0.1"});
  // A ready file left by an earlier run would satisfy the first poll with the old port.
  unlink((dir_ + "/ready.json").c_str());
  // The leaf comes before its chain, the order TLS libraries expect in a certificate file.
  // Emptying the other two files keeps old frames from matching and old commands from being read
  // again.
  if (!WriteWholeFile(dir_ + "/fixture.json", fixture) || !WriteWholeFile(dir_ + "/cert.pem", leaf.certPem + leaf.chainPem) ||
      !WriteWholeFile(dir_ + "/key.pem", leaf.keyPem) || !WriteWholeFile(dir_ + "/records.jsonl", "") ||
      !WriteWholeFile(dir_ + "/control.jsonl", "")) {
    return Fail("cannot write the stand-in push server's files into " + dir_);
  }
  std::vector<std::string> words = {python,      ScriptPath(),      "--fixture", dir_ + "/fixture.json",
                                    "--cert",    dir_ + "/cert.pem", "--key",     dir_ + "/key.pem",
                                    "--ready",   dir_ + "/ready.json", "--records", dir_ + "/records.jsonl",
                                    "--control", dir_ + "/control.jsonl"};
  ProgramEnv env(home_, {{"PYTHONDONTWRITEBYTECODE", "1"}, {"PYTHONUNBUFFERED", "1"}});
  pid_ = StartProgram(words, env.Envp(), std::string(), dir_ + "/stderr.txt", "--parent");
  if (pid_ < 0) return Fail(std::string("fork failed: ") + strerror(errno));
  int status = 0;
  // On kEnded pid_ is already -1, so the Stop in Fail signals nothing; on kLate the program still
  // runs and Fail ends it.
  switch (WaitUntilReady(&pid_, [this] { return ReadReady(); }, timeoutMs, kPushPeerPollMs, &status)) {
    case kReady:
      return true;
    case kEnded:
      return Fail("the stand-in push server ended before it was ready (status " + std::to_string(status) + ")");
    case kLate:
      break;
  }
  return Fail("the stand-in push server was not ready within " + std::to_string(timeoutMs) + " ms");
}

// Called at each poll, so false only means "not yet": the file is missing, still empty or holds no
// positive port.
bool PushPeer::ReadReady() {
  std::string text;
  if (!ReadWholeFile(dir_ + "/ready.json", &text) || text.empty()) return false;
  cJSON* root = cJSON_Parse(text.c_str());
  port_ = JsonInt(root, "port");
  host_ = JsonText(root, "host");
  cJSON_Delete(root);
  return port_ > 0;
}

// host_ keeps its last value, so Address() ends in ":0" after a stop.
void PushPeer::Stop() {
  StopProgram(&pid_, kPushPeerStopGraceMs);
  port_ = 0;
}

// No record file gives an empty list, and a complete line that does not parse is skipped.
std::vector<PushFrame> PushPeer::Frames() const {
  std::vector<PushFrame> out;
  std::ifstream in(dir_ + "/records.jsonl", std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (in.eof()) break;  // a line still being written is read next time
    cJSON* item = cJSON_Parse(line.c_str());
    if (item != nullptr) out.push_back(ToFrame(item));
    cJSON_Delete(item);
  }
  return out;
}

// Frames recorded before the call count too, and the earliest match wins; to await a second ack,
// match must also compare seq. The record is read before the clock is checked, so a timeoutMs of 0
// still looks once.
PushFrame PushPeer::WaitFor(const std::function<bool(const PushFrame&)>& match, int timeoutMs) const {
  const long long end = SteadyMs() + timeoutMs;
  for (;;) {
    for (const PushFrame& f : Frames()) {
      if (match(f)) return f;
    }
    if (SteadyMs() >= end) return PushFrame();
    SleepForMs(kPushPeerPollMs);
  }
}

std::vector<PushFrame> PushPeer::Pushed(const std::string& name) const {
  std::vector<PushFrame> out;
  for (const PushFrame& f : Frames()) {
    // An ack carries the name of its message too, so the name alone would not do.
    if (f.dir == "out" && f.kind == "message" && f.name == name) out.push_back(f);
  }
  return out;
}

// True means the line was written, not that the server has acted on it.
bool PushPeer::Control(const std::string& line) {
  std::ofstream out(dir_ + "/control.jsonl", std::ios::app | std::ios::binary);
  out << line << "\n";
  out.flush();
  return static_cast<bool>(out);
}

// cJSON escapes the name: a"b becomes {"push":"a\"b"}. The unformatted print keeps the command on
// one line, as the control file needs.
bool PushPeer::PushAgain(const std::string& name) {
  cJSON* root = cJSON_CreateObject();
  cJSON_AddStringToObject(root, "push", name.c_str());
  char* text = cJSON_PrintUnformatted(root);
  const std::string line = text != nullptr ? text : "";
  cJSON_free(text);
  cJSON_Delete(root);
  return !line.empty() && Control(line);
}

bool PushPeer::CloseAll() { return Control("{\"close\": true}"); }

}  // namespace kit
