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
// Threads. The method queue, the result records and the inner-method chains
// are guarded by queueMutex; the pages and the pool have their own locks.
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
// (module 1). Values of tokens, passwords, keys and signatures are never
// logged; request and reply texts belong at the debug level with those
// values masked.
#pragma once
#include <stdint.h>

#include <atomic>

#include "engine/comm/client_pool.h"
#include "engine/comm/comm_reply_store.h"
#include "engine/comm/comm_value_access.h"
#include "engine/comm/comm_value_page.h"
#include "engine/comm/qzwcomm_types.h"
#include "vms-libs/runtime/ssl_client.h"
#include "vms-libs/runtime/tcp_client.h"
#include "vms-libs/util/util_mutex.h"
#include "vms-libs/util/util_thread.h"

class CommConfig;
class SequenceIdGenerator;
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

// Result codes of the communication core (error code of a result message).
enum {
  QZWCOMM_RESULT_OK = 0,
  QZWCOMM_RESULT_TRANSFER_DONE = 1,
  QZWCOMM_RESULT_ERROR = -1,
  QZWCOMM_RESULT_TIMEOUT = -2,
  QZWCOMM_RESULT_CANCELLED = -3,
  QZWCOMM_RESULT_RING_FULL = -4,
  QZWCOMM_RESULT_NETWORK = -5,
};

#define QZWCOMM_UNAUTHORIZED_VALUE (-2500)

class QZWCOMMUNICATION {
 public:
  QZWCOMMUNICATION();
  ~QZWCOMMUNICATION();
  QZWCOMMUNICATION(const QZWCOMMUNICATION&) = delete;
  QZWCOMMUNICATION& operator=(const QZWCOMMUNICATION&) = delete;

  // ---- Object ----
  int Init(CommConfig* config, const char* host, int port, const char* serverName);
  int IsInitialized() const { return initialized; }
  // 1 when no slot of any block holds a comm id above 0.
  int IsIdle();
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
  //   one at a time: when currentMethod is null, currentMethod =
  //     GetSubmittedMethod() (which also sets currentCommId); then
  //     if (!BeginMethodStep(currentMethod, currentCommId)) currentMethod =
  //     null; else step it, read its execute state, EndMethodStep, and clear
  //     currentMethod when the state was 5.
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
  int GetSuccessMessage(int commId, char* textOut, char* addressOut);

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

  // ---- Method execution and transports (built with the transports) ----
  int SetProtocol(int iProtocol, int oneAtATime);
  int Tick();
  int MethodExecuteStateMachine(CommMethod* method);
  int MethodExecuteSend(CommMethod* method, char* buffer);
  int MethodExecuteRecv(CommMethod* method);
  int MethodExecuteParse(CommMethod* method);
  int StreamRecvTick();
  int SetSysbufferClient(const SysbufferClient* record);
  int SysbufferSend(SysbufferClient* client, int commId, const char* text, int length);
  int SysbufferRecv(SysbufferClient* client, char* buffer);
  int SysbufferReadNotification(SysbufferClient* client, int* valueOut, char* textOut);
  int SetStreamRing(ByteRing* ring);
  int SetStreamPort(int port);
  void LogRequest(const char* text, CommMethod* method, const char* url, const char* commName);

  // ---- Reply parsing ----
  int ParseResponse(const char* text, CommMethod* method);
  int HandleMethodResult(CommMethod* method);

  // ---- Push channel ----
  int EnablePush(const char* host, int port, RecordQueue* pushOutQueue, RecordQueue* initOutQueue, int heartbeat);
  int DisablePush();
  int SetPushOutQueue(RecordQueue* queue, int heartbeat);
  int PushTick();
  int PushMessageStateMachine(CommMethod* method);
  static int64_t PushReceiveThread(void* engine);

  // ---- Fields ----
  SequenceIdGenerator* sequenceGenerator;
  int32_t initialized;
  int32_t loggedIn;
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
  char vmsId[QZWCOMM_TOKEN_SIZE];
  int32_t oneAtATime;
  int32_t port;
  int32_t iProtocol;
  int32_t tcpRecvMode;  // 8 command replies, 7 media stream
  int32_t loginFailCode;
  int32_t loginFailTime;
  int32_t loginFailMaxTime;
  int32_t pushCommId;
  UtilThread pushThread;
  int32_t pushThreadStarted;  // set by whoever starts pushThread: the destructor joins it
  char pushHost[QZWCOMM_TEXT_SIZE];
  int32_t pushPort;
  RecordQueue* pushOutQueue;
  RecordQueue* initOutQueue;
  QZ_SSLCLIENT pushClient;
  char pushBuffer[QZWCOMM_PUSH_BUFFER_SIZE];
  CommMethod pushMethod;  // its push flag doubles as bPush
  int32_t pushRecvLength;
  int32_t bPushInited;
  int32_t pushHeartbeat;
  SysbufferClient sysbuffer;
  QZ_TCPCLIENT* commandClient;
  QZ_TCPCLIENT streamClient;
  int32_t streamPort;
  int32_t streamExpected;
  int32_t tcpRecvLength;
  int32_t sendLength;
  int32_t streamCommId;
  RecordQueue* streamOutQueue;
  ByteRing* streamRing;
  char url[QZWCOMM_TEXT_SIZE];
  CommMethod* currentMethod;
  int32_t currentCommId;  // comm id currentMethod held when it was taken
  UtilMutex queueMutex;
  CommConfig* config;
  char buffer[QZWCOMM_BUFFER_SIZE];
  char host[QZWCOMM_TEXT_SIZE];
  // Deployment settings.
  char orderSalt[QZWCOMM_SECRET_SIZE];
  char signingKey[QZWCOMM_SECRET_SIZE];
  char accessKey[QZWCOMM_SECRET_SIZE];
  char feedbackHost[QZWCOMM_TEXT_SIZE];
  char platformInfoHost[QZWCOMM_TEXT_SIZE];
  std::atomic<int> commandClosePending;

  // Value access, reply store and accessors under their own names.
#include "engine/comm/comm_value_access_members.h"

 private:
  void FreeSlot(CommMethod* method);     // under queueMutex
  void ReleaseSlot(CommMethod* method);  // under queueMutex: TCP close, client back, slot free
  void PostChainLocked(CommMethod* method, int errorCode, int value);
  void Log(int level, const char* format, ...) const __attribute__((format(printf, 3, 4)));
};
