// Servers, dispatch, installer streaming and the control channel of the
// stand-in update cloud.
#include "tests/peers/update_cloud/update_cloud_peer.h"

#include <stdio.h>
#include <string.h>

#include <chrono>
#include <thread>
#include <vector>

#include <cjson/cJSON.h>

#include "tests/peers/update_cloud/update_cloud_installer.h"
#include "tests/peers/update_cloud/update_cloud_routes.h"

namespace updatecloud {

namespace {

// Runs the HTTPS and control servers and ties them together through state under mu_. An HTTPS
// request goes from ServeHttps to Answer, which works on a copy of the configuration, records the
// request and then replies or streams the installer. Control lines change that configuration, read
// or clear the records, and wake stalled downloads through releases_ and released_. Handlers run
// on the servers' threads, so config_, records_, releases_ and stopping_ are touched only with mu_
// held once the servers run.
const size_t kPiece = 65536;

std::string ToJson(const Request& r, const std::string& problem) {
  cJSON* o = cJSON_CreateObject();
  cJSON_AddStringToObject(o, "method", r.method.c_str());
  cJSON_AddStringToObject(o, "target", r.target.c_str());
  cJSON_AddStringToObject(o, "path", r.path.c_str());
  cJSON* q = cJSON_AddObjectToObject(o, "query");
  for (const auto& kv : r.query) cJSON_AddStringToObject(q, kv.first.c_str(), kv.second.c_str());
  cJSON* h = cJSON_AddObjectToObject(o, "headers");
  for (const auto& kv : r.headers) {
    // cJSON_GetObjectItem ignores case, so of a repeated header the first is kept, as
    // Request::Header does.
    if (cJSON_GetObjectItem(h, kv.first.c_str()) == nullptr) cJSON_AddStringToObject(h, kv.first.c_str(), kv.second.c_str());
  }
  cJSON_AddStringToObject(o, "body", r.body.c_str());
  cJSON_AddStringToObject(o, "framing", r.framing.c_str());
  cJSON_AddStringToObject(o, "problem", problem.c_str());
  char* text = cJSON_PrintUnformatted(o);
  std::string s = text != nullptr ? text : "{}";
  cJSON_free(text);
  cJSON_Delete(o);
  return s;
}

// n must not be 0, since a chunk of size zero ends the body. 26 bytes go out after the size line
// "1a".
bool WriteChunk(kit::KitStream& stream, const char* data, size_t n) {
  char size[32];
  snprintf(size, sizeof(size), "%zx\r\n", n);
  return stream.WriteAll(size, strlen(size)) && stream.WriteAll(data, n) && stream.WriteAll("\r\n", 2);
}

}  // namespace

Peer::Peer(const Config& config, const kit::TestCert& cert) : cert_(cert), config_(config) {}

Peer::~Peer() { Stop(); }

bool Peer::Start() {
  // Only the HTTPS server gets the certificate; the control server stays plain.
  https_.SetTls(cert_);
  if (https_.Start([this](kit::KitStream& s) { ServeHttps(s); }) < 0) return false;
  return control_.Start([this](kit::KitStream& s) { ServeControl(s); }) >= 0;
}

void Peer::Stop() {
  {
    std::lock_guard<std::mutex> hold(mu_);
    // Set before the servers are stopped, so that a download paused in WaitRelease wakes and
    // returns. It is not reset afterwards.
    stopping_ = true;
  }
  released_.notify_all();
  https_.Stop();
  control_.Stop();
}

// A copy lets a reply finish with the modes it began with while "set" changes config_. The caller
// must not hold mu_, which is not recursive.
Config Peer::Snapshot() {
  std::lock_guard<std::mutex> hold(mu_);
  return config_;
}

void Peer::Record(const Request& request, const std::string& problem) {
  // The JSON is built before the lock is taken, which keeps the locked part short.
  std::string json = ToJson(request, problem);
  std::lock_guard<std::mutex> hold(mu_);
  records_.push_back(json);
}

void Peer::ServeHttps(kit::KitStream& stream) {
  RequestReader reader(stream);
  Request request;
  while (reader.Next(&request) == 1) {
    if (!Answer(stream, request)) break;
  }
  stream.Close(true);
}

bool Peer::Answer(kit::KitStream& stream, const Request& request) {
  Config config = Snapshot();
  if (request.framing == "bad") {
    Record(request, "Content-Length is not the body's length");
    WriteReply(stream, 400, "text/plain", "bad length", false);
    return false;
  }
  if (request.method == "GET" && request.path.rfind("/download/", 0) == 0) {
    // The path is compared as sent, without percent-decoding, so the name in the URL must match
    // config.name byte for byte.
    bool known = request.path == "/download/" + config.name;
    Record(request, known ? "" : "unknown installer");
    if (!known) return WriteReply(stream, 404, "text/plain", "no such file", true);
    return ServeInstaller(stream, config);
  }
  JsonReply reply;
  if (request.path == "/eap/v1/validateForSoftware") {
    reply = AnswerValidate(request, config, Port());
  } else if (request.path == "/eap/v1/batchGetIntlFwList") {
    // Reached by other /eap/ paths and by /download/ requests that are not GET. Whatever is left
    // goes to AnswerCloudCall, on any path.
    reply = AnswerFwList(request, config, Port());
  } else if (request.path.rfind("/eap/", 0) == 0 || request.path.rfind("/download/", 0) == 0) {
    reply.status = 404;
    reply.body = "{}";
    reply.problem = "unknown path";
  } else {
    reply = AnswerCloudCall(request, config, Port());
  }
  Record(request, reply.problem);
  return WriteReply(stream, reply.status, "application/json;charset=UTF-8", reply.body, true);
}

bool Peer::WaitRelease(kit::KitStream& stream, uint64_t generation) {
  std::unique_lock<std::mutex> hold(mu_);
  while (!stopping_ && releases_ <= generation) {
    // The wait is cut into 20 ms steps to look at the client in between, with mu_ released for
    // that look. Any readable stream counts as the client leaving.
    released_.wait_for(hold, std::chrono::milliseconds(20));
    hold.unlock();
    // A client that gave up (a cancelled download) ends the wait.
    bool gone = stream.WaitReadable(0);
    hold.lock();
    if (gone) return false;
  }
  return !stopping_;
}

bool Peer::ServeInstaller(kit::KitStream& stream, const Config& config) {
  uint64_t generation;
  {
    std::lock_guard<std::mutex> hold(mu_);
    // Taken before the head is sent, so a "release" given once the client has seen the reply
    // counts even if the stall point is not reached yet. With generation 3, the wait ends when
    // releases_ is 4; earlier releases do not carry over.
    generation = releases_;
  }
  if (config.status != 200) return WriteReply(stream, config.status, "text/plain", "not here", true);
  int64_t size = config.size;
  if (!WriteHead(stream, 200, "application/octet-stream", config.chunked ? -1 : size, true)) return false;
  std::vector<char> piece(kPiece);
  int64_t sentSincePause = 0;
  for (int64_t at = 0; at < size;) {
    // Tested before cut, so with both at the same offset the body pauses first and is cut after
    // the release.
    if (at == config.stall && !WaitRelease(stream, generation)) return false;
    if (!config.chunked && at == config.cut) {
      stream.Close(false);  // cut short: no orderly end
      return false;
    }
    int64_t n = size - at < (int64_t)kPiece ? size - at : (int64_t)kPiece;
    // Pieces are shortened to end exactly on the stall or cut offset, because the tests above use
    // equality. A stall at 100000 gives pieces of 65536 and 34464 bytes, then the pause. An offset
    // at or past the size is not reached.
    if (config.stall > at && config.stall - at < n) n = config.stall - at;
    if (!config.chunked && config.cut > at && config.cut - at < n) n = config.cut - at;
    // sentSincePause is below paceBytes here, as it is reset on reaching it, so n stays above
    // zero.
    if (config.paceBytes > 0 && config.paceBytes - sentSincePause < n) n = config.paceBytes - sentSincePause;
    InstallerBytes(at, piece.data(), (size_t)n);
    bool ok = config.chunked ? WriteChunk(stream, piece.data(), (size_t)n) : stream.WriteAll(piece.data(), (size_t)n);
    if (!ok) return false;
    at += n;
    sentSincePause += n;
    if (config.paceBytes > 0 && sentSincePause >= config.paceBytes) {
      sentSincePause = 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(config.paceMs));
    }
  }
  // The zero chunk ends the body, also for an installer of size 0.
  if (config.chunked && !stream.WriteAll("0\r\n\r\n", 5)) return false;
  return true;
}

std::string Peer::Control(const std::string& line) {
  size_t sp = line.find(' ');
  std::string verb = line.substr(0, sp);
  std::string rest = sp == std::string::npos ? "" : line.substr(sp + 1);
  if (verb == "set") {
    size_t sp2 = rest.find(' ');
    std::string name = rest.substr(0, sp2);
    // Only the first space separates, so a value may hold spaces itself: "set name My Tool.exe"
    // sets name to "My Tool.exe".
    std::string value = sp2 == std::string::npos ? "" : rest.substr(sp2 + 1);
    std::string error;
    std::lock_guard<std::mutex> hold(mu_);
    if (!ApplyOption(name, value, &config_, &error)) return "error " + error;
    return "ok";
  }
  std::lock_guard<std::mutex> hold(mu_);
  if (verb == "release") {
    ++releases_;
    released_.notify_all();
    return "ok";
  }
  if (verb == "requests") return "ok " + std::to_string(records_.size());
  if (verb == "connections") {
    return "ok " + std::to_string(https_.Accepted()) + " " + std::to_string(https_.Handshakes());
  }
  if (verb == "installer") {
    // InstallerMd5 takes its own lock inside mu_, so it must not call back into Peer. Hashing a
    // new size here keeps requests that need mu_ waiting.
    return "ok " + std::to_string(config_.size) + " " + InstallerMd5(config_.size) + " " +
           InstallerUrl(config_, Port());
  }
  if (verb == "clear") {
    records_.clear();
    return "ok";
  }
  if (verb == "dump") {
    std::string all = "ok [";
    for (size_t i = 0; i < records_.size(); ++i) all += (i ? "," : "") + records_[i];
    return all + "]";
  }
  return "error unknown command " + verb;
}

void Peer::ServeControl(kit::KitStream& stream) {
  std::string buf;
  char chunk[4096];
  for (;;) {
    size_t nl;
    // Bytes past a line end stay in buf, so several commands sent at once are answered in order.
    // An unfinished line at the end of the stream is dropped.
    while ((nl = buf.find('\n')) == std::string::npos) {
      int n = stream.Read(chunk, sizeof(chunk));
      if (n <= 0) return;
      buf.append(chunk, (size_t)n);
    }
    std::string line = buf.substr(0, nl);
    buf.erase(0, nl + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Handled here and not in Control, which would call it unknown. The answer is written before
    // the callback, which may end the program.
    if (line == "quit") {
      stream.WriteAll("ok\n");
      if (onQuit_) onQuit_();
      return;
    }
    std::string answer = Control(line) + "\n";
    if (!stream.WriteAll(answer)) return;
  }
}

}  // namespace updatecloud
