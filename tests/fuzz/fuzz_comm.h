// Helpers of the fuzz targets that drive a comm engine whose executor never
// runs: a reply put in by hand and parsed where the executor would parse
// it, and the clean-up that leaves nothing of one input for the next.
#pragma once
#include <stdlib.h>

#include <string>

#include "engine/comm/comm_builtin_tables.h"
#include "engine/comm/comm_config.h"
#include "engine/comm/qzwcomm.h"
#include "vms-libs/util/record_queue.h"

namespace fuzz {

// The queued method of commId, or null.
inline CommMethod* FindMethod(QZWCOMMUNICATION* engine, int commId) {
  for (MethodQueueBlock* b = &engine->methodQueue; b != nullptr; b = b->pNext) {
    // Only slots below iUsed were ever made and handed out.
    for (int i = 0; i < b->iUsed; ++i) {
      if (b->methods[i].iCommID == commId) return &b->methods[i];
    }
  }
  return nullptr;
}

// reply as the answer of the method commId (when it was queued), parsed as
// the executor parses it. reply must outlive the parse.
inline void ParseAsReply(QZWCOMMUNICATION* engine, int commId, const std::string& reply) {
  CommMethod* m = commId > 0 ? FindMethod(engine, commId) : nullptr;
  if (m == nullptr) return;
  m->response = reply.c_str();
  engine->MethodExecuteParse(m);
  // A method the parse step left in its slot would hold it for good.
  if (FindMethod(engine, commId) != nullptr) engine->CancelMethod(commId);
}

// payload as a message the push channel received for comm, parsed into
// values under a new comm id as the channel parses one: that id, or -1
// when the engine refused the payload.
inline int ParseAsPushed(QZWCOMMUNICATION* engine, const char* comm, const std::string& payload) {
  CommMethod* m = static_cast<CommMethod*>(calloc(1, sizeof(CommMethod)));
  if (m == nullptr) abort();
  m->push = 1;
  m->iCommID = QZWCOMMUNICATION::GenCommID();
  const int id = engine->ParseMethod(m, "", comm) == 0 && engine->ParseResponse(payload.c_str(), m) == 0 ? m->iCommID
                                                                                                      : -1;
  free(m);
  return id;
}

// The request and reply values kept under every comm id in [firstId,
// lastId], the ids drawn while the input ran.
inline void ForgetValues(QZWCOMMUNICATION* engine, int firstId, int lastId) {
  for (int id = firstId; id <= lastId; ++id) {
    engine->replyPage.RemoveComm(id);
    engine->requestPage.RemoveComm(id);
  }
}

inline void Drain(RecordQueue* q) {
  RecordQueueHeader h;
  while (RecordQueueTake(&h, q) == 0) {
  }
}

// The two queues a target's requests answer into, kept for the run: out,
// the one each request names, and defaults, the engine's own out queue.
struct AnswerQueues {
  RecordQueue out{};
  RecordQueue defaults{};

  // Aborts when either cannot be made: the run would test nothing.
  void Init() {
    if (RecordQueueInit(1, 0, 64, 0, &out) != 0 || RecordQueueInit(1, 0, 64, 0, &defaults) != 0) abort();
  }
  // Nothing of one input stays for the next: its values, under every comm
  // id drawn since firstId, and its messages.
  void Forget(QZWCOMMUNICATION* engine, int firstId) {
    ForgetValues(engine, firstId, QZWCOMMUNICATION::GenCommID());
    Drain(&out);
    Drain(&defaults);
  }
};

// A request object over a built-in schema, kept for the run as a caller
// keeps one, its comm engine answering into the queues.
template <typename Request>
struct RequestRig {
  CommConfig schema;
  Request* request = nullptr;
  AnswerQueues q;

  // Loads the table, makes the object with make(&schema) and the queues;
  // aborts when any of them fails.
  template <typename Make>
  void Start(const char* table, Make make) {
    if (CommLoadBuiltinConfig(table, COMM_LANG_EN_US, &schema) != 0) abort();
    request = make(&schema);
    q.Init();
    request->GetComm()->SetOutQueue(&q.defaults);
  }
};

}  // namespace fuzz
