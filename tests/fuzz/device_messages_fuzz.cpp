// Fuzz target: a device's messages as the message service's request class
// reads them out of the reply it keeps whole: each message's texts, its
// subtype, resource and visitor-comment lists, the "extend" group, and the
// times turned into milliseconds; and the same input as a message the
// service pushed, read from its top-level keys. The class sends through a comm engine of
// the schema its creator gives it, whose executor never runs: each input is
// put in as the reply of the list request and parsed there. The reader
// keeps to the room it is given (a guard record past it stays untouched),
// every text lands terminated within its field and every count within its
// array.
//
// Input: one byte the room (1..4), then the reply text.
// orvex-fuzz-libs: orvex_requests
// orvex-fuzz-options: -max_len=16384
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "engine/comm/comm_config.h"
#include "engine/comm/qzwcomm.h"
#include "engine/requests/cloud_account/ipcappcommhlmessage.h"
#include "tests/engine/requests/cloud_account/message_schema.h"
#include "tests/fuzz/fuzz_comm.h"
#include "tests/fuzz/fuzz_guarded.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

const int kRoom = 4;
CommConfig* g_schema = nullptr;
IPCAPPCOMMHLMESSAGE* g_messages = nullptr;
fuzz::AnswerQueues* g_queues = nullptr;

void CheckMessage(const DeviceMessageRecord& m) {
  fuzz::Terminated(m.deviceId, sizeof(m.deviceId));
  fuzz::Terminated(m.msgId, sizeof(m.msgId));
  fuzz::Terminated(m.content, sizeof(m.content));
  fuzz::Terminated(m.channelName, sizeof(m.channelName));
  fuzz::Terminated(m.channelNum, sizeof(m.channelNum));
  fuzz::Terminated(m.diskName, sizeof(m.diskName));
  fuzz::Terminated(m.poePort, sizeof(m.poePort));
  fuzz::Terminated(m.faceComment, sizeof(m.faceComment));
  if (m.msgSubTypeCount < 0 || m.msgSubTypeCount > IPC_MESSAGE_SUBTYPES_MAX) abort();
  if (m.resourceCount < 0 || m.resourceCount > IPC_MESSAGE_RESOURCES_MAX) abort();
  if (m.visitorCommentCount < 0 || m.visitorCommentCount > IPC_MESSAGE_VISITOR_COMMENTS_MAX) abort();
  for (int i = 0; i < m.resourceCount; ++i) fuzz::Terminated(m.resources[i], IPC_MESSAGE_RESOURCE_SIZE);
  for (int i = 0; i < m.visitorCommentCount; ++i) {
    fuzz::Terminated(m.visitorComments[i], IPC_MESSAGE_VISITOR_COMMENT_SIZE);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  // The schema goes in through a file of its own, gone once it is loaded.
  const char* dir = getenv("TMPDIR");
  std::string path = std::string(dir != nullptr && dir[0] != '\0' ? dir : "/tmp") + "/orvex-message-schema-XXXXXX";
  int fd = mkstemp(&path[0]);
  if (fd < 0) abort();
  FILE* f = fdopen(fd, "w");
  if (f == nullptr || fputs(messageschema::kSchema, f) < 0 || fclose(f) != 0) abort();
  g_schema = new CommConfig();
  int loaded = g_schema->LoadCommConfigFile(path.c_str(), (path + ".none").c_str());
  unlink(path.c_str());
  if (loaded != 0) abort();
  g_messages = new IPCAPPCOMMHLMESSAGE(g_schema, "127.0.0.1", 443);
  g_queues = new fuzz::AnswerQueues();
  g_queues->Init();
  g_messages->GetComm()->SetOutQueue(&g_queues->defaults);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 32768) return 0;
  fuzz::Input in(data, size);
  const int room = 1 + (int)in.Below(kRoom);
  const std::string reply = fuzz::Text(in.Rest());

  QZWCOMMUNICATION* engine = g_messages->GetComm();
  const int firstId = QZWCOMMUNICATION::GenCommID();
  const int commId =
      g_messages->GetMsg("8500000000000000000000000000000000000001", -1, 0, 20, "", &g_queues->out);
  fuzz::ParseAsReply(engine, commId, reply);
  fuzz::GuardedArray<DeviceMessageRecord, kRoom>* many = new fuzz::GuardedArray<DeviceMessageRecord, kRoom>();
  int count = -1;
  if (g_messages->OnGetMsg(commId, many->items, room, &count) == 0) {
    if (count < 0 || count > room) abort();
    for (int i = 0; i < count; ++i) CheckMessage(many->items[i]);
  }
  many->Check();
  delete many;

  // The input as a pushed message, parsed as the push channel parses one.
  const int pushed = fuzz::ParseAsPushed(engine, "pushMsg", reply);
  if (pushed > 0) {
    DeviceMessageRecord one;
    memset(&one, 0, sizeof(one));
    g_messages->OnPushMsg(pushed, &one);
    CheckMessage(one);
  }

  // Nothing of this input stays: its values and its messages.
  g_queues->Forget(engine, firstId);
  return 0;
}
