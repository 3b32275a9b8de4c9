// QZWCOMMUNICATION: the schema-driven request engine of one endpoint (one
// cloud service, one device, the local server). A request class draws a comm
// id (GenCommID), stores the request values under it in the request page,
// and queues a method (CallMethod and its wrappers); the comm executor then
// drives the method on its own thread, the reply values land in the reply
// page and one result message carrying the comm id goes to the method's out
// queue (or the default one).
//
// The engine is one large flat record (its method queue's first block of 128
// slots and its 32 KiB buffer live inside it): make it with new.
//
// Threads. The method queue, the result records, the inner-method chains
// and the push channel's flags are guarded by queueMutex; the pages and the pool have their own locks.
// Request threads queue and cancel; the comm executor steps methods. The
// executor claims a slot before a step (BeginMethodStep / ClaimRunnableMethods)
// and releases it after (EndMethodStep): while a slot is claimed it is not
// handed to a new method, and a cancel that arrives meanwhile posts its -3
// at once and leaves the release of the slot to the end of the step, so a
// cancelled method never posts a second result. Things only the driving
// thread may touch (closing the TCP command client, pool connections) are
// requested by other threads and carried out by the executor.
//
// Settings: the setters write without the lock; they are called by the
// owning request class before it queues methods, or at set-up. Deployment
// secrets (the order salt, the V2 signing key and access key) and the two
// extra hosts are settings, empty until set.
//
// Logging: nothing goes to standard output; everything goes through QZWLog
// (module 1, comm_engine_log.h). Values of tokens, passwords, keys and
// signatures are never logged; request and reply texts belong at the debug
// level with those values masked.
//
// What only the comm executor drives (the method being run alone, the
// media stream and the push channel, the shared request buffer, the
// deployment secrets) is private; the few things tests stage or look at
// are the members marked as test seams.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <string>
#include <vector>

#include "engine/comm/client_pool.h"
#include "engine/comm/comm_value_page.h"
#include "engine/comm/qzwcomm_result.h"
#include "engine/comm/qzwcomm_types.h"
#include "vms-libs/runtime/ssl_client.h"
#include "vms-libs/runtime/tcp_client.h"
#include "vms-libs/util/util_mutex.h"
#include "vms-libs/util/util_thread.h"

class CommConfig;
class QZTASKEXECUTOR;
class QZ_HTTPCLIENT;
class TlsPeerKeyCheck;
struct PlatSocketSet;
class SequenceIdGenerator;
struct CommEntry;
struct cJSON;

// iProtocol bits: one business bit and one transport bit.
enum {
  QZWCOMM_PROTOCOL_BUSINESS_MSGID = 0x1,
  QZWCOMM_PROTOCOL_BUSINESS_SLP = 0x2,
  QZWCOMM_PROTOCOL_BUSINESS_APP = 0x4,
  QZWCOMM_PROTOCOL_BUSINESS_STAT = 0x8,
  QZWCOMM_PROTOCOL_BUSINESS_MESSAGE = 0x10,
  QZWCOMM_PROTOCOL_BUSINESS_PLAYER = 0x20,
  QZWCOMM_PROTOCOL_BUSINESS_DM = 0x40,
  QZWCOMM_PROTOCOL_BUSINESS_FINDPWD = 0x80,
  QZWCOMM_PROTOCOL_BUSINESS_MSGALARM = 0x100,
  QZWCOMM_PROTOCOL_BUSINESS_ORDER = 0x200,
  QZWCOMM_PROTOCOL_BUSINESS_SERVICE = 0x400,
  QZWCOMM_PROTOCOL_BUSINESS_VMS = 0x800,
  QZWCOMM_PROTOCOL_BUSINESS_PATH = 0x1000,
  QZWCOMM_PROTOCOL_TRANSPORT_TCP = 0x10000,
  QZWCOMM_PROTOCOL_TRANSPORT_HTTP = 0x20000,
  QZWCOMM_PROTOCOL_TRANSPORT_HTTPS = 0x40000,
  QZWCOMM_PROTOCOL_TRANSPORT_SYSBUFFER = 0x80000,
  QZWCOMM_PROTOCOL_TRANSPORT_TCP_EXTERNAL = 0x100000,
};

#define QZWCOMM_TEXT_SIZE 288
#define QZWCOMM_TOKEN_SIZE 64
#define QZWCOMM_QUERY_SIZE 2048
#define QZWCOMM_BUFFER_SIZE 32768
#define QZWCOMM_PUSH_BUFFER_SIZE 2048
#define QZWCOMM_SECRET_SIZE 128

// The device codes that end a device session: the comm core's
// "unauthorized" (the device no longer takes the session token) and the
// device's own "session expired". One name each, for every layer above.
#define QZWCOMM_UNAUTHORIZED_VALUE (-2500)
#define QZWCOMM_SESSION_EXPIRED_VALUE (-40209)
// How often a pass of the executor tidies an engine (Tick).
#define QZWCOMM_TIDY_PERIOD_MS 100

// Text getters into a char buffer carry no size: a text is cut to the
// entry's longest length (llMax) plus the terminator, or to this many bytes
// when the entry has no finite bound.
#define COMM_GET_CHAR_DEFAULT_SIZE 1024

// tcpRecvMode.
enum {
  QZWCOMM_RECV_MODE_STREAM = 7,   // the stream client receives a media stream
  QZWCOMM_RECV_MODE_COMMAND = 8,  // the TCP transport carries command replies
};

// The media-stream receive of the TCP transport (started by a
// "getmediadata" reply) and the TCP and ring transports' progress through
// the shared request buffer.
struct CommStreamState {
  QZ_TCPCLIENT client;
  int32_t port = 0;
  int32_t expected = 0;    // media-stream bytes to receive ("rem_size")
  int32_t recvMode = 0;    // QZWCOMM_RECV_MODE_*; 0 until a TCP protocol is set
  int32_t commId = 0;      // the stream result is posted under it
  RecordQueue* outQueue = nullptr;
  ByteRing* ring = nullptr;
  int32_t recvLength = 0;  // bytes of the current TCP reply received so far
  int32_t sendLength = 0;  // bytes of the current request sent so far
};

// The push channel: a TLS connection (or the ring's notification ring),
// its connect thread and its receive state. Push methods are built and
// sent from a text of their own, so that HTTP methods stepping meanwhile
// never overwrite a push frame that is still going out.
struct CommPushChannel {
  int32_t commId = 0;  // iSSLCommID
  UtilThread thread{};
  int32_t threadStarted = 0;  // the destructor joins a started thread
  char host[QZWCOMM_TEXT_SIZE] = {0};
  int32_t port = 0;
  RecordQueue* outQueue = nullptr;  // under queueMutex
  RecordQueue* initOutQueue = nullptr;
  QZ_SSLCLIENT client;
  char buffer[QZWCOMM_PUSH_BUFFER_SIZE] = {0};
  CommMethod method;           // received messages are parsed into it; its push flag is bPush
  int32_t recvLength = 0;      // bytes of the current frame; negative: bytes still to skip
  int32_t inited = 0;          // bPushInited, under queueMutex
  int32_t heartbeat = 0;       // ms of silence before a heartbeat goes out
  std::vector<char> text;      // the frame being sent
  int32_t sendLength = 0;
};

class QZWCOMMUNICATION {
 public:
  QZWCOMMUNICATION();
  ~QZWCOMMUNICATION();
  QZWCOMMUNICATION(const QZWCOMMUNICATION&) = delete;
  QZWCOMMUNICATION& operator=(const QZWCOMMUNICATION&) = delete;

  // ---- Object ----
  [[nodiscard]] int Init(CommConfig* config, const char* host, int port, const char* serverName);
  int IsInitialized() const { return initialized; }
  // 1 when no slot of any block holds a comm id above 0.
  int IsIdle();
  // The executor that runs this engine (set by its RegisterComm, cleared by
  // UnregisterComm): a method queued from any thread wakes it, so the
  // method does not wait for the next wake pass of the executor thread.
  void SetWakeTarget(QZTASKEXECUTOR* executor) { wakeTarget.store(executor, std::memory_order_release); }
  // The next comm id of the process-wide generator.
  static int GenCommID();
  int SetSequenceGenerator(SequenceIdGenerator* generator);

  // ---- Queueing ----
  // The comm id, or -1 (nothing queued, nothing posted) when the method text
  // does not parse or does not fit 511 characters, the method URL does not
  // fit its field, a file method names an unknown comm or the type is
  // unknown. A comm id of 0 or below draws a new one. An inner-method record
  // (C allocator) belongs to the engine once queued; on -1 the caller keeps
  // it.
  int CallMethod(MethodOption* option);
  int CallMethodTyped(int iMethodType, const char* methodText, int timeout, RecordQueue* outQueue,
                      const char* commName, int iCommID);
  int CallMethodTypedNoQueue(int iMethodType, const char* methodText, int timeout, const char* commName,
                             int iCommID);
  int CallMethodTypedDefault(int iMethodType, const char* methodText, const char* commName, int iCommID);
  int CallMethodUrl(int iMethodType, const char* url, const char* methodText, int timeout, RecordQueue* outQueue,
                    const char* commName, int iCommID, const char* shareId);
  int CallMethodPlain(const char* methodText, int timeout, RecordQueue* outQueue, const char* commName, int iCommID);
  int CallMethodPlainNoQueue(const char* methodText, int timeout, const char* commName, int iCommID);
  int CallMethodPlainDefault(const char* methodText, const char* commName, int iCommID);
  int CallPushMethod(const char* methodText, int timeout, RecordQueue* outQueue, const char* commName, int iCommID);
  int CallMethodWrapped(QZWCOMMUNICATION* innerEngine, CommMethod* innerMethod, int iMethodType,
                        const char* methodText, int timeout, RecordQueue* outQueue, const char* commName,
                        int iCommID);
  int CallMethodWrappedUrl(QZWCOMMUNICATION* innerEngine, CommMethod* innerMethod, const char* methodText,
                           const char* url, int timeout, RecordQueue* outQueue, const char* commName, int iCommID);
  int CallMethodWrappedQueue(QZWCOMMUNICATION* innerEngine, CommMethod* innerMethod, const char* methodText,
                             int timeout, RecordQueue* outQueue, const char* commName, int iCommID);
  int CallMethodWrappedNoQueue(QZWCOMMUNICATION* innerEngine, CommMethod* innerMethod, const char* methodText,
                               int timeout, const char* commName, int iCommID);
  int CallMethodWrappedDefault(QZWCOMMUNICATION* innerEngine, CommMethod* innerMethod, const char* methodText,
                               const char* commName, int iCommID);
  int CallMethodPostFile(int iType, const char* uri, ByteRing* dataRing, RecordQueue* outQueue,
                         const char* commName, int iCommID);

  // ---- Queue maintenance ----
  int CancelMethod(int iCommID);
  int CancelPassthroughMethod(QZWCOMMUNICATION* engine);
  void ResetConnections();
  // Takes over the kept idle connections of old when it serves the same
  // server (host, port and server name); old must no longer be run by an
  // executor. The number of connections taken.
  int AdoptConnectionsOf(QZWCOMMUNICATION* old);
  void ExpireQueues();
  // The first submitted method in block and slot order, or null.
  CommMethod* GetSubmittedMethod();
  // Fills the slot's comm list and entry lists from a method text.
  int ParseMethod(CommMethod* method, const char* methodText, const char* commName);
  // Entries of one comm's entry text into list. 0 or -1.
  int ParseCommEntries(int commIdx, const char* entryText, CommEntryList* list);
  // The method URL by the forward mode (ignored for "login"); 0, or -1 when
  // it does not fit its 256-byte field.
  int BuildMethodUrl(char* out, const MethodOption* option);

  // ---- Executor hand-over (comm executor thread) ----
  // How a pass steps methods:
  //   one at a time: when no method runs alone, take GetSubmittedMethod()
  //     (which also notes its comm id); then step it when BeginMethodStep
  //     claims it, else drop it; EndMethodStep; drop it once it is done.
  //   otherwise: n = ClaimRunnableMethods(list, max); step (or skip) each;
  //     EndMethodSteps(list, n).
  // Within a step the method's fields belong to the executor; FinishMethod
  // may be called in it, and the slot stays claimed until the step ends.
  // Claims the slot for one step when it still holds commId (any positive id
  // when commId is -1), is submitted or running and was not cancelled.
  // 1 claimed, 0 not (the caller drops its reference to the slot).
  int BeginMethodStep(CommMethod* method, int commId);
  // Claims every runnable slot (status 1 or 2, not cancelled) in block and
  // slot order, at most max; their number. Each must be ended.
  int ClaimRunnableMethods(CommMethod** out, int max);
  // Ends a step; a cancel that came in during it, or a finish, releases the
  // slot here.
  void EndMethodStep(CommMethod* method);
  void EndMethodSteps(CommMethod** methods, int count);
  // Carries out the TCP command-client closes that other threads asked for.
  void ApplyDeferredCloses();

  // ---- Finishing and reporting ----
  int FinishMethod(CommMethod* method, int errorCode, int value);
  // The inner chain below method first, innermost first, then method
  // itself: one result message each, every record freed. Caller holds
  // queueMutex.
  int FinishInnerMethods(CommMethod* method, int errorCode, int value);
  // Ends a method without a result message of its own (forward and
  // passthrough replies post under their inner comm ids themselves): frees
  // what is left of its inner chain without messages, gives its pool client
  // back and frees the slot. Caller holds queueMutex.
  void ReleaseMethodLocked(CommMethod* method);
  // Frees a chain of inner-method records (C allocator) without messages.
  static void FreeInnerMethods(CommMethod* chain);
  int PostResult(int commId, RecordQueue* outQueue, int errorCode, int value);
  int SaveRequestIP(int commId, const char* address);
  int SaveSuccessMessage(int commId, int commIdx);
  int FindResultInfoSlot(int commId);
  // Takes the comm's success text and peer address (either out may be
  // null; each cut to its size).
  int GetSuccessMessage(int commId, char* textOut, size_t textSize, char* addressOut, size_t addressSize);

  // ---- Settings and flags ----
  int SetServer(const char* host, int port, const char* serverName);
  int SetHost(const char* host);
  int SetUserName(const char* text);
  int SetPassword(const char* text);
  int SetToken(const char* text);
  int SetBizToken(const char* text);
  int SetCsrfToken(const char* text);
  int SetLoginNumber(int number);
  int SetVmsId(const char* text);
  int SetQueryString(const char* text);
  int SetDefaultTimeout(int ms);
  int SetOutQueue(RecordQueue* queue);
  int SetLoginFailCode(int code);
  int SetLoggedIn(int flag);
  int SetRegionUnchanged(int flag);
  int ClearLogin();
  int SetLogLevel(int level);
  int IsLoggedIn() const { return loggedIn; }
  int GetRegionUnchanged() const { return regionUnchanged; }
  int SetUrlForwardMode(int mode);
  int GetUrlForwardMode() const { return urlForwardMode; }
  const char* GetVmsId() const { return vmsId; }
  // Deployment settings (empty until set; -1 for a null text).
  int SetOrderSalt(const char* text);
  int SetSigningKey(const char* text);
  int SetAccessKey(const char* text);
  int SetFeedbackHost(const char* text);
  int SetPlatformInfoHost(const char* text);

  // ---- Method execution and transports ----
  int SetProtocol(int iProtocol, int oneAtATime);
  // The check of the server's key that each HTTPS client of this engine runs
  // after its handshake (not owned; null, the default, for none: the
  // registry's trust alone, as for the cloud). A refused key finishes the
  // method with QZWCOMM_RESULT_CERTIFICATE, nothing of it sent.
  void SetPeerKeyCheck(TlsPeerKeyCheck* check) { peerKeyCheck.store(check); }
  // 1: every HTTPS server of this engine must present a certificate that
  // verifies, also one given as an IP address that no trust entry names
  // (the cloud's engines: they send account passwords and tokens and pin no
  // key). A certificate it refuses finishes the method with
  // QZWCOMM_RESULT_CERTIFICATE, nothing of it sent. 0, the default: the
  // registry's rule for the host, and a refused certificate is a network
  // failure.
  void SetVerifiedTlsOnly(int on) { verifiedTlsOnly.store(on != 0 ? 1 : 0); }
  int Tick();
  // Tick with the monotonic ms the caller read: the executor reads the
  // clock once a pass, not once for every engine it ticks.
  int TickAt(uint64_t nowMs);
  int MethodExecuteStateMachine(CommMethod* method);
  int MethodExecuteSend(CommMethod* method, char* buffer);
  int MethodExecuteRecv(CommMethod* method);
  int MethodExecuteParse(CommMethod* method);
  // The one way a method's execute state changes; the transition is logged
  // at the debug level. The new state.
  int SetExecuteState(CommMethod* method, int state);
  int StreamRecvTick();
  int SetSysbufferClient(const SysbufferClient* record);
  int SysbufferSend(SysbufferClient* client, int commId, const char* text, int length);
  int SysbufferRecv(SysbufferClient* client, char* buffer);
  int SysbufferReadNotification(SysbufferClient* client, int* valueOut, char* textOut);
  int SetStreamRing(ByteRing* ring);
  int SetStreamPort(int port);
  // A "getmediadata" reply: the stream client now receives expected bytes
  // into the stream ring (emptied first) and reports under commId to queue.
  void BeginMediaStream(int commId, RecordQueue* queue, int expected);
  // What the comm executor may wait on before the next pass: adds the
  // sockets of the methods in flight and of the push channel to the sets.
  // 1 when a method can go on without waiting (no pause is needed), 0 when
  // only the sockets added (if any) are waited on, -1 when the engine waits
  // on something that is polled (the ring channel, the media stream).
  int FillWaitSets(PlatSocketSet* readSet, PlatSocketSet* writeSet, PlatSocketSet* errorSet);
  void LogRequest(const char* text, CommMethod* method, const char* url, const char* commName);

  // ---- Reply parsing ----
  int ParseResponse(const char* text, CommMethod* method);
  int HandleMethodResult(CommMethod* method);

  // ---- Push channel ----
  int EnablePush(const char* host, int port, RecordQueue* pushOutQueue, RecordQueue* initOutQueue, int heartbeat);
  int DisablePush();
  int SetPushOutQueue(RecordQueue* queue, int heartbeat);
  int PushTick();
  // 1 when the business protocol has a push channel that PushTick drives.
  int HasPushBusiness() const {
    return (iProtocol & (QZWCOMM_PROTOCOL_BUSINESS_APP | QZWCOMM_PROTOCOL_BUSINESS_MESSAGE |
                         QZWCOMM_PROTOCOL_BUSINESS_PLAYER | QZWCOMM_PROTOCOL_BUSINESS_VMS)) != 0
               ? 1
               : 0;
  }
  int PushMessageStateMachine(CommMethod* method);
  static int64_t PushReceiveThread(void* engine);
  // 1 once the push channel is logged in (bPushInited).
  int IsPushInited();
  // 1 while the push channel needs the executor's regular push passes: it
  // is logged in (its messages and heartbeats), or its close is pending.
  int PushPassWanted();
  // 1 while the push method is being sent (the executor's thread only).
  int PushMethodInFlight() const;

  // ---- Tag builders (0, or -1 when a name does not resolve) ----
  int GenTag(Tag* tag, const char* comm, const char* key, int instance) const;
  int GenGroupTag(Tag* tag, const char* comm, const char* group, const char* subkey, int instance) const;
  int GenGroupArrayTag(Tag* tag, const char* comm, const char* group, const char* subkey, int instance,
                       int arrayIndex) const;
  int GenRowTag(Tag* tag, const char* comm, const char* group, const char* subkey, int row, int rowSuffix) const;

  // ---- Setters of the request page ----
  // A negative error (-1 unknown name or no entry, -5 wrong type, or the
  // value check's code, after which every request value of the comm id is
  // dropped) or the check's result >= 0. Instance -1 names a single value;
  // the forms without "At" are the "At" forms with instance -1.
  int SetValueInt(int commId, int value, const char* key, const char* comm);
  int SetValueIntAt(int commId, int value, int instance, const char* key, const char* comm);
  int SetGroupValueInt(int commId, int value, const char* subkey, const char* group, const char* comm);
  int SetGroupValueIntAt(int commId, int value, int instance, const char* subkey, const char* group,
                         const char* comm);
  int SetGroupArrayValueInt(int commId, int value, int instance, int arrayIndex, const char* subkey,
                            const char* group, const char* comm);
  int SetValueChar(int commId, const char* value, const char* key, const char* comm);
  int SetValueCharAt(int commId, const char* value, int instance, const char* key, const char* comm);
  int SetGroupValueChar(int commId, const char* value, const char* subkey, const char* group, const char* comm);
  int SetGroupValueCharAt(int commId, const char* value, int instance, const char* subkey, const char* group,
                          const char* comm);
  int SetGroupArrayValueChar(int commId, const char* value, int instance, int arrayIndex, const char* subkey,
                             const char* group, const char* comm);
  int SetValueLong(int commId, int64_t value, const char* key, const char* comm);
  int SetValueLongAt(int commId, int64_t value, int instance, const char* key, const char* comm);
  int SetGroupValueLong(int commId, int64_t value, const char* subkey, const char* group, const char* comm);
  int SetGroupValueLongAt(int commId, int64_t value, int instance, const char* subkey, const char* group,
                          const char* comm);
  int SetGroupArrayValueLong(int commId, int64_t value, int instance, int arrayIndex, const char* subkey,
                             const char* group, const char* comm);

  // ---- Getters of the reply page ----
  // 0 when found and taken (a value is found once), -1 otherwise with the
  // output untouched. A null comm names the comm of the comm id's first
  // reply value. An array getter with an instance below 0 reads like the
  // "At" getter with the array index as its instance.
  int GetValueInt(int* out, const char* key, int commId, const char* comm);
  int GetValueIntAt(int* out, int instance, const char* key, int commId, const char* comm);
  int GetGroupValueInt(int* out, const char* subkey, const char* group, int commId, const char* comm);
  int GetGroupValueIntAt(int* out, int instance, const char* subkey, const char* group, int commId, const char* comm);
  int GetGroupArrayValueInt(int* out, int instance, int arrayIndex, const char* subkey, const char* group, int commId,
                            const char* comm);
  int GetValueLong(int64_t* out, const char* key, int commId, const char* comm);
  int GetValueLongAt(int64_t* out, int instance, const char* key, int commId, const char* comm);
  int GetGroupValueLong(int64_t* out, const char* subkey, const char* group, int commId, const char* comm);
  int GetGroupValueLongAt(int64_t* out, int instance, const char* subkey, const char* group, int commId,
                          const char* comm);
  int GetGroupArrayValueLong(int64_t* out, int instance, int arrayIndex, const char* subkey, const char* group,
                             int commId, const char* comm);
  int GetValueChar(char* buffer, const char* key, int commId, const char* comm);
  int GetValueCharAt(char* buffer, int instance, const char* key, int commId, const char* comm);
  int GetGroupValueChar(char* buffer, const char* subkey, const char* group, int commId, const char* comm);
  int GetGroupValueCharAt(char* buffer, int instance, const char* subkey, const char* group, int commId,
                          const char* comm);
  int GetGroupArrayValueChar(char* buffer, int instance, int arrayIndex, const char* subkey, const char* group,
                             int commId, const char* comm);
  int GetValueString(std::string* out, const char* key, int commId, const char* comm);
  int GetValueStringAt(std::string* out, int instance, const char* key, int commId, const char* comm);
  int GetGroupValueStringAt(std::string* out, int instance, const char* subkey, const char* group, int commId,
                            const char* comm);
  int GetGroupArrayValueString(std::string* out, int instance, int arrayIndex, const char* subkey, const char* group,
                               int commId, const char* comm);
  int GetGroupValueByte(uint8_t* out, const char* subkey, const char* group, int commId, const char* comm);
  int GetGroupValueByteAt(uint8_t* out, int instance, const char* subkey, const char* group, int commId,
                          const char* comm);

  // ---- Queries of the reply page (values stay) ----
  // Key values (not subkey values) of the comm id named key.
  int GetValueCount(const char* key, int commId, const char* comm);
  // Subkey values of the comm id in group/subkey: the rows or elements a reply held.
  int GetGroupValueCount(const char* subkey, const char* group, int commId, const char* comm);
  // The same within one row; an instance below 0 counts all rows.
  int GetGroupValueCountAt(int instance, const char* subkey, const char* group, int commId, const char* comm);
  int GetInstanceSuffix(int* out, int instance, const char* subkey, const char* group, int commId, const char* comm);
  int GetSubkeyInstanceIdx(int* out, int instance, int subInstance, const char* subkey, const char* group,
                           int commId, const char* comm);

  // ---- Queries of the request page ----
  int CountRequestGroupValues(const char* subkey, const char* group, int commId, const char* comm);
  // The iInstanceIdx of every such value in page order into out (at most
  // capacity numbers; the body writer passes QZWCOMM_MAX_INSTANCES) and
  // their number into *count. 0, or -1 for a null output or a name that
  // does not resolve.
  int GetRequestGroupInstances(int* count, int* out, const char* subkey, const char* group, int commId,
                               const char* comm, int capacity = QZWCOMM_MAX_INSTANCES);

  // ---- Schema queries ----
  // out: COMM_DISPLAY_NAME_SIZE bytes.
  int GetDisplayName(char* out, const char* subkey, const char* group, const char* comm) const;
  // n 0..13; out: COMM_VALUE_DISPLAY_NAME_SIZE bytes.
  int GetDisplayNameAt(char* out, int n, const char* subkey, const char* group, const char* comm) const;
  int GetMaximumForEntry(int* out, const char* subkey, const char* group, const char* comm) const;
  // The key entry of the tag (iSubkeyIdx -1) or its subkey entry, null when
  // out of range; 0 (-1 for null arguments).
  int GetEntryByTag(const CommEntry** out, const Tag* tag) const;

  // ---- Value checks (the rules of the entry; log lines name the entry,
  // never the value) ----
  // 0 valid, a positive kind (1 e-mail, 2 phone, 3..5 password strength) or
  // a negative refusal; -1 for a null entry.
  static int CheckIntValue(int value, const CommEntry* entry);
  static int CheckCharValue(const char* text, const CommEntry* entry);
  // 0 or -2: MAC entries pass, others must lie within llMin..llMax.
  static int CheckLongValue(int64_t value, const CommEntry* entry);
  // The entry by name (-1 when there is none) and its check; for every
  // result other than 0 the property error text of that code goes to
  // textOut (at least 512 bytes; may be null).
  int ValidateInt(int value, const char* key, const char* comm, char* textOut) const;
  int ValidateGroupInt(int value, const char* subkey, const char* group, const char* comm, char* textOut) const;
  int ValidateChar(const char* text, const char* key, const char* comm, char* textOut) const;
  int ValidateGroupChar(const char* text, const char* subkey, const char* group, const char* comm,
                        char* textOut) const;
  int ValidateLong(int64_t value, const char* key, const char* comm, char* textOut) const;
  int ValidateGroupLong(int64_t value, const char* subkey, const char* group, const char* comm, char* textOut) const;

  // ---- Reply store (comm_reply_store.cpp) ----
  // The values of one group from the item under the group's name: an
  // object, or the rows of an array group.
  int StoreReplyGroup(int commId, const char* groupName, const char* commName, const cJSON* json);
  // By index, for the reply parser (the names are already resolved).
  int StoreReplyGroupAt(int commId, int commIdx, int groupIdx, const cJSON* json);
  // One entry's item, an array spread over instances.
  int StoreReplyItem(int commId, const Tag* tag, const cJSON* json);
  // One item converted for the entry of the tag.
  int StoreReplyValue(int commId, const Tag* tag, const cJSON* json);

  // ---- Engine accessors ----
  CommConfig* GetCommConfig() const { return config; }
  // Copy the engine's text into out of outSize bytes, cut to fit (the
  // fields hold 288 bytes for host, user name and password, 64 for the
  // tokens); 0, -1 for a null or empty buffer. An array takes its own size.
  int GetHost(char* out, size_t outSize) const;
  int GetUserName(char* out, size_t outSize) const;
  int GetPassword(char* out, size_t outSize) const;
  int GetToken(char* out, size_t outSize) const;
  int GetCsrfToken(char* out, size_t outSize) const;
  // The business token, for a request that must carry it in an address the
  // caller builds (a file post, whose address is sent as given).
  int GetBizToken(char* out, size_t outSize) const;
  template <size_t N>
  int GetHost(char (&out)[N]) const {
    return GetHost(out, N);
  }
  template <size_t N>
  int GetUserName(char (&out)[N]) const {
    return GetUserName(out, N);
  }
  template <size_t N>
  int GetPassword(char (&out)[N]) const {
    return GetPassword(out, N);
  }
  template <size_t N>
  int GetToken(char (&out)[N]) const {
    return GetToken(out, N);
  }
  template <size_t N>
  int GetCsrfToken(char (&out)[N]) const {
    return GetCsrfToken(out, N);
  }
  char* GetHostBuffer() { return host; }
  int GetPort() const { return port; }
  // The first four bytes of the token field as a number (older device login).
  int GetTokenNumber() const;
  RecordQueue* GetOutQueue() const { return defaultOutQueue; }
  // The numbers of the last -2500 reply; each output may be null. 0.
  int GetLoginFailInfo(int* code, int* time, int* maxTime) const;

  // ---- Test seams: executor state that tests stage or look at ----
  // The method the executor runs alone and the comm id it held when taken.
  void SetCurrentMethodForTest(CommMethod* method) { currentMethod = method; }
  int GetCurrentCommIdForTest() const { return currentCommId; }
  // The media stream: its mode (QZWCOMM_RECV_MODE_*), expected bytes, comm
  // id and queue.
  const CommStreamState& GetStreamForTest() const { return stream; }
  int GetPushHeartbeatForTest() const { return push.heartbeat; }
  // The push connection, for a test that hands it an established session.
  QZ_SSLCLIENT* GetPushClientForTest() { return &push.client; }

  // ---- Fields ----
  SequenceIdGenerator* sequenceGenerator;
  int32_t initialized;
  // Read from any thread (whether the account is signed in), written by the
  // comm passes and by the engine's handler thread when a session ends.
  std::atomic<int32_t> loggedIn;
  int32_t regionUnchanged;
  int32_t urlForwardMode;  // 0 none, 1 "/video" prefix, 2 cloud-access forward
  int32_t logLevel;
  CommValuePage requestPage;
  CommValuePage replyPage;
  ClientPool clientPool;
  MethodQueueBlock methodQueue;
  CommResultInfo resultInfo[QZWCOMM_RESULT_INFO_COUNT];
  RecordQueue* defaultOutQueue;
  char queryString[QZWCOMM_QUERY_SIZE];
  int32_t defaultTimeout;
  char serverName[QZWCOMM_TEXT_SIZE];
  char userName[QZWCOMM_TEXT_SIZE];
  char password[QZWCOMM_TEXT_SIZE];
  char token[QZWCOMM_TOKEN_SIZE];
  char csrfToken[QZWCOMM_TOKEN_SIZE];
  char bizToken[QZWCOMM_TOKEN_SIZE];
  // Guards the three tokens between the callers that set or read them and
  // the comm thread that puts them into a request's URL and headers (a
  // business token renewed while another request is built).
  mutable UtilMutex tokenMutex;
  char vmsId[QZWCOMM_TOKEN_SIZE];
  int32_t oneAtATime;
  int32_t port;
  int32_t iProtocol;
  int32_t loginFailCode;
  int32_t loginFailTime;
  int32_t loginFailMaxTime;
  SysbufferClient sysbuffer;
  QZ_TCPCLIENT* commandClient;
  char url[QZWCOMM_TEXT_SIZE];
  UtilMutex queueMutex;
  CommConfig* config;
  char host[QZWCOMM_TEXT_SIZE];
  char feedbackHost[QZWCOMM_TEXT_SIZE];
  char platformInfoHost[QZWCOMM_TEXT_SIZE];
  std::atomic<int> commandClosePending;
  std::atomic<TlsPeerKeyCheck*> peerKeyCheck{nullptr};
  std::atomic<int> verifiedTlsOnly{0};

 private:
  // The request builders of the URL and the V2-signed body read the
  // deployment secrets.
  friend int BuildRequestUrl(CommMethod* method, QZWCOMMUNICATION* engine);
  friend int BuildV2SignedBody(char* buffer, CommMethod* method, QZWCOMMUNICATION* engine);
  friend int GenV2AuthSignature(char* out, const char* md5, const char* timestamp, const char* nonce,
                                const char* methodUrl, const char* commName, QZWCOMMUNICATION* engine);

  // Queue slots (under queueMutex).
  void FreeSlot(CommMethod* method);
  void ReleaseSlot(CommMethod* method);  // TCP close, client back, slot free
  void PostChainLocked(CommMethod* method, int errorCode, int value);
  void Log(int level, const char* format, ...) const __attribute__((format(printf, 3, 4)));

  // The create step per transport, and the TCP and ring send and receive.
  int HttpCreate(CommMethod* method);
  int HttpSetHeaders(CommMethod* method, QZ_HTTPCLIENT* client);
  int HttpSend(CommMethod* method, QZ_HTTPCLIENT* client);
  int HttpRecv(CommMethod* method);
  int StreamCreate(CommMethod* method);
  int TcpSend(CommMethod* method, const char* text);
  int TcpRecv(CommMethod* method);
  int RingSend(CommMethod* method, const char* text);
  int RingRecv(CommMethod* method);
  // The body of an HTTP command in buffer (empty for "/factory_default"
  // and query-string methods, whose query string goes onto the URL).
  int BuildHttpBody(CommMethod* method);
  // Takes the request values "filesize" and "filemd5" of the method's first
  // comm (0 and empty when absent).
  void TakeFileInfo(CommMethod* method, int* sizeOut, char* md5Out, size_t md5Size);
  // The push method's create, send and receive steps; the listener.
  int PushStep(CommMethod* method);
  int PushListen();
  // Wakes the executor the engine is registered with, so that its next
  // round sees a push channel that opened or is to close.
  void WakeForPush();

  // The cheap look of a pass over an engine with nothing to do (a
  // process with many devices has as many engines, all in every pass):
  // 1 from the queueing of a method until a pass of the executor finds no
  // slot holding a comm id; set and cleared under queueMutex, read without.
  std::atomic<int32_t> mayHaveMethods{0};
  // 1 from a DisablePush until PushTick has looked at the channel: on an
  // engine without a push business, what PushTick and PushPassWanted look
  // at, without the lock, before anything else.
  std::atomic<int32_t> pushClosePending{0};
  // Monotonic ms of the last tidying pass (executor thread only).
  uint64_t lastTidyMs = 0;
  int32_t tidied = 0;
  // Sweeps expired values, pool clients and queue blocks at most every
  // QZWCOMM_TIDY_PERIOD_MS: their lifetimes are seconds long.
  void TidyWhenDue(uint64_t nowMs);

  std::atomic<QZTASKEXECUTOR*> wakeTarget{nullptr};
  CommMethod* currentMethod;  // the method run alone, or the push method being sent
  int32_t currentCommId;      // the comm id currentMethod held when it was taken
  CommStreamState stream;
  CommPushChannel push;
  char buffer[QZWCOMM_BUFFER_SIZE];  // request text being built and sent; TCP and ring replies
  char orderSalt[QZWCOMM_SECRET_SIZE];
  char signingKey[QZWCOMM_SECRET_SIZE];
  char accessKey[QZWCOMM_SECRET_SIZE];
};
