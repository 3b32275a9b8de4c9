// A comm schema and an engine for the request body and URL tests: device
// comms (type 2), cloud calls (3, 5, 6), the log service (4), the older
// msg_id device protocol (0, 1), push comms and tables.
#pragma once
#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/comm/comm_config.h"
#include "engine/comm/comm_value_page.h"
#include "engine/comm/qzwcomm.h"
#include "tests/engine/comm/comm_table_rows.h"

namespace reqtest {

// Turns a fixed list of table lines into a schema and wraps it with an engine, one reusable method
// record and an output buffer, so that tests can call the request builders directly. A test picks
// protocol bits with Reset, fills the method through Method, and stores values with Str, Int,
// Long, SubStr or SubInt. Those helpers turn names into schema indexes and write to the engine's
// requestPage under the current comm id, where the builders look for them. Reset has to come
// first, because it wipes the method and moves on to a new id.
inline std::unique_ptr<CommConfig> MakeSchema() {
  static const std::vector<std::string> lines = {
      "start comm 40 16 4 8",
      "system 2",
      "network 2",
      "getUser 3",
      "svcCall 5",
      "rootCall 6",
      "activity_event 4",
      "query_mobileInfo 4",
      "query_switch 4",
      "msgGet 0 257",
      "msgTok 1 258",
      "push 3",
      "pushMsg 3",
      "notify 3",
      "heartbeat 3",
      "valComm 3",
      "tableComm 3",
      "login 3",
      "logout 3",
      "queryDevice 3",
      "securityCode 3",
      "sendFeedback 3",
      "requestUrl 3",
      "requestPlatformInfo 3",
      "getBizToken 5",
      "listService 5",
      "devices 3",
      "end comm",
      "start comm system",
      "name 3 c 0 64",
      "count 3 i 0 1000",
      "num2 3 ioi 0 1000",
      "json 3 coj 0 1024",
      "passwordNoCheck 1 c 0 64",
      "start group basic 3 0 0 0",
      "a 3 c 0 64",
      "b 3 i 0 100",
      "end group basic",
      "start group rule 3 1 1 0",
      "start 3 i 0 100",
      "end 3 i 0 100",
      "end group rule",
      "end comm system",
      "start comm network",
      "dhcp 3 b off on",
      "cfg 3 coj 0 1024",
      "end comm network",
      "start comm getUser",
      "userId 1 c 0 64",
      "list 1 c 0 64 1",
      "end comm getUser",
      "start comm svcCall",
      "x 1 i 0 100",
      "start group items 1 1 0 0",
      "id 1 i 0 100",
      "tags 1 c 0 16 1",
      "end group items",
      "end comm svcCall",
      "start comm rootCall",
      "r 1 c 0 64",
      "start group null 1 0 0 0",
      "n1 1 c 0 64",
      "end group null",
      "end comm rootCall",
      "start comm activity_event",
      "k 1 c 0 64",
      "ev 1 c 0 64 1",
      "start group data1 1 0 0 0",
      "d 1 c 0 64",
      "end group data1",
      "end comm activity_event",
      "start comm query_mobileInfo",
      "m 1 c 0 64",
      "arr 1 c 0 64 1",
      "start group g 1 0 0 0",
      "d 1 c 0 64",
      "end group g",
      "end comm query_mobileInfo",
      "start comm msgGet",
      "p 1 i 0 100",
      "end comm msgGet",
      "start comm push",
      "msg 1 c 0 64",
      "end comm push",
      "start comm pushMsg",
      "msg 1 c 0 64",
      "end comm pushMsg",
      "start comm notify",
      "msg 1 c 0 64",
      "end comm notify",
      "start comm valComm",
      "flag 1 b off on",
      "jb 1 bob false true",
      "mode 1 e 3 auto manual off",
      "ip 1 p",
      "mac 1 m",
      "big 1 l - -",
      "bigText 1 lol - -",
      "json 1 coj 0 1024",
      "end comm valComm",
      "start comm tableComm",
      "start group rows 1 1 0 0",
      "id 1 i 0 100",
      "nm 1 c 0 64",
      "end group rows",
      "start group nrows 1 1 1 0",
      "v 1 i 0 100",
      "end group nrows",
      "tbl 1 t rows",
      "ntbl 1 t nrows",
      "end comm tableComm",
      "start comm login",
      "username 1 c 0 64",
      "password 1 coe 0 64",
      "end comm login",
      "start comm queryDevice",
      "id 1 c 0 64",
      "name 1 c 0 64",
      "flag 1 bob false true",
      "arr 1 c 0 64 1",
      "end comm queryDevice",
      "start comm securityCode",
      "timespan 1 c 0 13",
      "phone 1 c 0 32",
      "end comm securityCode",
  };
  // No message lines are passed, so only the comm table is loaded. The result is null when the
  // loader rejects a line.
  return CommSchemaFromLines(lines);
}

// One engine over the schema, with helpers that store request values the
// way the setters do and queue-free methods parsed from method texts.
class Bench {
 public:
  // The engine gets a raw pointer to the schema. Members are destroyed in reverse order of
  // declaration, so config_ must stay declared before engine_ to outlive it.
  Bench() : config_(MakeSchema()), engine_(new QZWCOMMUNICATION()), method_(new CommMethod()) {
    // A constructor cannot use the ASSERT macros, which return from the function, so a failed Init
    // is recorded and construction carries on.
    if (engine_->Init(config_.get(), "127.0.0.1", 80, "") != 0) ADD_FAILURE() << "engine init";
    Reset(0);
  }
  QZWCOMMUNICATION* engine() { return engine_.get(); }
  CommConfig* config() { return config_.get(); }
  CommMethod* method() { return method_.get(); }
  // Where the request text is built (the size of the engine's own buffer).
  char* buffer() { return buffer_.data(); }

  // Sets the protocol bits directly (no transport is made).
  void Reset(int protocol) {
    engine_->iProtocol = protocol;
    // This also clears url, shareId, signingVersion and pClient, so a test must set them after
    // Reset.
    memset(method_.get(), 0, sizeof(CommMethod));
    // Values stored under the former id stay in the page but no longer belong to this method,
    // which keeps successive cases in one test apart. The first id is 5001.
    method_->iCommID = ++commId_;
    method_->seq = 9;
  }
  int id() const { return commId_; }

  // Parses a method text for comm; 0 or -1.
  int Method(int methodType, const char* comm, const char* text) {
    // Set before parsing, so the type is already in the record when ParseMethod runs.
    method_->iMethodType = methodType;
    return engine_->ParseMethod(method_.get(), text, comm);
  }

  // Builds the address of a top-level key: comm index, key index, then -1 in the subkey place. The
  // fields are filled by position, so their order must match Tag.
  Tag KeyTag(const char* comm, const char* key, int instance = -1) {
    int c = config_->GetCommIdx(comm);
    Tag t = {c, config_->GetKeyIdx(key, c), -1, instance, -1, -1, -1};
    return t;
  }
  // For a key inside a group, the second place holds the group's index and the third the subkey's
  // index within that group. The element place addresses one entry of an array subkey.
  Tag SubTag(const char* comm, const char* group, const char* sub, int instance = -1, int element = -1) {
    int c = config_->GetCommIdx(comm);
    int g = config_->GetGroupIdx(group, c);
    Tag t = {c, g, config_->GetGroupKeyIdx(sub, g, c), instance, element, -1, -1};
    return t;
  }
  void Str(const char* comm, const char* key, const char* v, int instance = -1) {
    Tag t = KeyTag(comm, key, instance);
    // Stored under the id current at the time of the call, so a value put before Reset is not seen
    // by the method prepared after it.
    engine_->requestPage.PutString(commId_, v, &t);
  }
  void Int(const char* comm, const char* key, int v, int instance = -1) {
    Tag t = KeyTag(comm, key, instance);
    engine_->requestPage.PutInt(commId_, v, &t);
  }
  void Long(const char* comm, const char* key, long long v) {
    Tag t = KeyTag(comm, key);
    engine_->requestPage.PutLong(commId_, v, &t);
  }
  void SubStr(const char* comm, const char* group, const char* sub, const char* v, int instance = -1,
              int element = -1) {
    Tag t = SubTag(comm, group, sub, instance, element);
    engine_->requestPage.PutString(commId_, v, &t);
  }
  void SubInt(const char* comm, const char* group, const char* sub, int v, int instance = -1) {
    Tag t = SubTag(comm, group, sub, instance);
    engine_->requestPage.PutInt(commId_, v, &t);
  }
  // Stored request values of the current comm id.
  int Stored() {
    int n = 0;
    CommPageWalk walk;
    walk.PageWalkBegin(&engine_->requestPage);
    for (CommValue* s = walk.PageWalkCurrent(); s != nullptr; walk.PageWalkNext(), s = walk.PageWalkCurrent()) {
      // Leftovers of earlier ids are skipped. A test can thus see what a builder consumed: with
      // timespan and phone stored the count is 2, and it drops to 1 once the URL builder takes the
      // timespan.
      if (s->iCommID == commId_) ++n;
    }
    return n;
  }

 private:
  std::unique_ptr<CommConfig> config_;
  std::unique_ptr<QZWCOMMUNICATION> engine_;
  std::unique_ptr<CommMethod> method_;
  // The parentheses matter: braces around the size would ask for a one-element list instead of a
  // zero-filled buffer of that many bytes.
  std::vector<char> buffer_ = std::vector<char>(QZWCOMM_BUFFER_SIZE);
  int commId_ = 5000;
};

}  // namespace reqtest
