// Records of the comm engine's method queue: one queued method (CommMethod)
// with the entries its method text names, the caller's description of a
// method (MethodOption), the queue block, the per-comm-id result record and
// the in-process ring channel record.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <string.h>

class QZ_HTTPCLIENT;
class QZWCOMMUNICATION;
struct ByteRing;
struct RecordQueue;
struct SuccessInfo;

#define QZWCOMM_MAX_METHOD_COMMS 20
#define QZWCOMM_MAX_ENTRIES 32
#define QZWCOMM_MAX_SUBKEYS 32
#define QZWCOMM_MAX_INSTANCES 256
#define QZWCOMM_METHOD_TEXT_SIZE 512
#define QZWCOMM_QUEUE_BLOCK_SLOTS 128
#define QZWCOMM_QUEUE_BLOCK_LIFE_MS 60000
#define QZWCOMM_RESULT_INFO_COUNT 64
#define QZWCOMM_PEER_IP_SIZE 48
#define QZWCOMM_URI_SIZE 640
#define QZWCOMM_METHOD_URL_SIZE 256
#define QZWCOMM_SHARE_ID_SIZE 64
#define QZWCOMM_DEFAULT_TIMEOUT_MS 10000

// MethodOption / CommMethod iType.
enum {
  QZWCOMM_METHOD_TYPE_COMMAND = 0,
  QZWCOMM_METHOD_TYPE_GET_FILE = 1,
  QZWCOMM_METHOD_TYPE_PUT_FILE = 2,
  QZWCOMM_METHOD_TYPE_POST_FILE = 3,
};

// iMethodType; 0 for REST-style comms.
enum {
  QZWCOMM_METHOD_GET = 1,
  QZWCOMM_METHOD_SET = 2,
  QZWCOMM_METHOD_ADD = 3,
  QZWCOMM_METHOD_DELETE = 4,
  QZWCOMM_METHOD_DO = 5,
  QZWCOMM_METHOD_FORWARD = 6,
  QZWCOMM_METHOD_NAME = 7,
  QZWCOMM_METHOD_POST = 8,
  QZWCOMM_METHOD_QUERY = 9,
};

// iStatus.
enum {
  QZWCOMM_METHOD_STATUS_NONE = 0,
  QZWCOMM_METHOD_STATUS_SUBMITTED = 1,
  QZWCOMM_METHOD_STATUS_RUNNING = 2,
  QZWCOMM_METHOD_STATUS_FINISHED = 3,
};

// iExecuteState: the method state machine. Changed only through
// QZWCOMMUNICATION::SetExecuteState, which logs each transition.
enum QzwcommExecuteState {
  // Build the URL, headers and body; on HTTP the request goes out here too.
  QZWCOMM_EXECUTE_STATE_CREATE_JSON = 1,
  // TCP and ring transports: the request text is being sent.
  QZWCOMM_EXECUTE_STATE_SEND = 2,
  // Waiting for the reply; stays here while the transport says "again".
  QZWCOMM_EXECUTE_STATE_RECEIVE = 3,
  // A whole reply is in method->response: parse it and post the result.
  QZWCOMM_EXECUTE_STATE_PARSE = 4,
  // Over: the result is posted and the slot is (or is about to be) free.
  QZWCOMM_EXECUTE_STATE_DONE = 5,
};

// "create", "send", "receive", "parse", "done"; "none" for any other value.
const char* QzwcommExecuteStateName(int32_t state);

// The entries of one comm of a method text.
struct CommEntryList {
  int32_t count;                          // entries, at most 32
  int32_t key[QZWCOMM_MAX_ENTRIES];       // key index, or group index for a group entry
  int32_t firstSub[QZWCOMM_MAX_ENTRIES];  // -1 for a key, else first position in subKeys
  int32_t lastSub[QZWCOMM_MAX_ENTRIES];   // -1 for a key, else last position in subKeys
                                          // (below firstSub: a group named bare in a
                                          // device get or delete, its fields not listed)
  int32_t subKeys[QZWCOMM_MAX_SUBKEYS];   // sub-key indexes of all group entries, in order
  int32_t instances[QZWCOMM_MAX_INSTANCES];  // numbers after ":", -1 where none
};

// One method slot. A slot is free while iCommID is negative.
struct CommMethod {
  int32_t iType;
  char peerIp[QZWCOMM_PEER_IP_SIZE];
  char uri[QZWCOMM_URI_SIZE];
  char url[QZWCOMM_METHOD_URL_SIZE];
  char shareId[QZWCOMM_SHARE_ID_SIZE];
  int32_t ringFlag;
  int64_t reserved;
  ByteRing* dataRing;
  int32_t iMethodType;
  int32_t firstCommIdx;
  int32_t iRequestCommNum;
  int32_t commIdx[QZWCOMM_MAX_METHOD_COMMS];
  int32_t iCommID;
  int32_t timeout;  // ms; 0 or less: the transports' own time-outs
  int32_t iStatus;
  QZ_HTTPCLIENT* pClient;
  int32_t seq;
  CommEntryList firstEntries;
  CommEntryList entries[QZWCOMM_MAX_METHOD_COMMS];
  int32_t resultCode;
  int32_t iExecuteState;
  int32_t signingVersion;  // 2: the V2-signed request form
  const char* response;
  RecordQueue* outQueue;
  QZWCOMMUNICATION* innerEngine;
  CommMethod* innerMethod;  // C allocator; owned by the slot once queued
  int32_t push;
  // Hand-over between the comm executor and request threads, guarded by the
  // engine's queue mutex: the executor claims a slot for a step
  // (BeginMethodStep); a cancel during the step posts its result at once and
  // leaves the release of the slot to the end of the step.
  int32_t iStepping;
  int32_t iCancelled;
};

// Clears a method record for a new method: every field 0 or null and both
// entry-list counts 0. The lists themselves are left as they are (about
// 30 KiB): ParseMethod fills the ones a method has, and no other is read.
inline void CommMethodClear(CommMethod* m) {
  memset(m, 0, offsetof(CommMethod, firstEntries));
  m->firstEntries.count = 0;
  m->entries[0].count = 0;
  char* tail = reinterpret_cast<char*>(&m->resultCode);
  memset(tail, 0, sizeof(CommMethod) - offsetof(CommMethod, resultCode));
}

// The caller's description of a method; unnamed fields 0 or null.
struct MethodOption {
  int32_t iType;
  int32_t iMethodType;
  const char* commName;
  const char* methodText;  // entries of a command; the URI of a file method
  const char* url;
  const char* shareId;
  int32_t ringFlag;
  int64_t reserved;
  ByteRing* dataRing;
  int32_t timeout;
  int32_t iCommID;  // -1: draw a new one
  RecordQueue* outQueue;
  QZWCOMMUNICATION* innerEngine;
  CommMethod* innerMethod;
  int32_t push;
};

// The QZWCOMM_QUEUE_BLOCK_SLOTS slots of one queue block, made as the block
// is used: a slot is about 33 KiB, every request object holds a block, and
// most use a few slots of it. Slots come in runs of 1, 1, 2, 4, ... 64, each
// run made when the first of its slots is wanted, so a slot never moves once
// made (the executor and callers keep slot pointers) and a block that holds
// n methods has at most 2n slots made. Runs are left uncleared, as a slot is
// cleared when it takes a method.
class MethodSlots {
 public:
  static const int kRuns = 8;
  MethodSlots() = default;
  ~MethodSlots();
  MethodSlots(const MethodSlots&) = delete;
  MethodSlots& operator=(const MethodSlots&) = delete;

  // Slot i, below Made().
  CommMethod& operator[](int i) { return run_[RunOf(i)][i - RunStart(RunOf(i))]; }
  const CommMethod& operator[](int i) const { return run_[RunOf(i)][i - RunStart(RunOf(i))]; }
  // Makes slots up to count (at most QZWCOMM_QUEUE_BLOCK_SLOTS); false when
  // memory ran out, the slots made before staying.
  bool MakeUpTo(int count);
  int Made() const { return made_; }
  // True when method is one of this block's slots.
  bool Holds(const CommMethod* method) const;

 private:
  static int RunOf(int i) { return i == 0 ? 0 : 32 - __builtin_clz((unsigned)i); }
  static int RunStart(int run) { return run == 0 ? 0 : 1 << (run - 1); }
  static int RunLength(int run) { return run == 0 ? 1 : 1 << (run - 1); }

  CommMethod* run_[kRuns] = {};
  int made_ = 0;
};
static_assert(QZWCOMM_QUEUE_BLOCK_SLOTS == 1 << (MethodSlots::kRuns - 1), "the runs of a block make its slots");

// A block's slots are used from the front: slots at or past iUsed have
// never held a method and count as free.
struct MethodQueueBlock {
  int64_t llExpiry;  // monotonic ms
  MethodSlots methods;
  MethodQueueBlock* pNext;
  int32_t iUsed;  // slots handed out at least once
};

// Peer address and success row of one finished comm id.
struct CommResultInfo {
  int32_t iCommID;  // -1 when free
  int64_t llTime;   // monotonic ms of the last write
  char acPeerIp[QZWCOMM_PEER_IP_SIZE];
  const SuccessInfo* pSuccess;
};

// The in-process ring channel.
struct SysbufferClient {
  int32_t timeout;    // ms; 0 or less: waits never time out
  int64_t waitStart;  // ms tick of the current wait, -1 when not waiting
  ByteRing* replyRing;
  ByteRing* requestRing;
  ByteRing* notificationRing;
};
