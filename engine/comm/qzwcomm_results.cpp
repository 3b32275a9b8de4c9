// Finishing methods: the one result message per method, the inner-method
// chains of forwarded requests, and the per-comm-id result records.
#include "engine/comm/qzwcomm.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "engine/comm/comm_config.h"
#include "platform/plat_clock.h"
#include "vms-libs/runtime/tcp_client.h"
#include "vms-libs/util/record_queue.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

// Ends methods by posting their result messages, recycling the pool client and freeing the slot.
// FinishMethod takes queueMutex and goes through PostChainLocked, which posts either for the
// method itself or, through FinishChain, for the inner methods it carries. ReleaseMethodLocked
// does the same clean-up without posting. The resultInfo records outlive the method: SaveRequestIP
// and SaveSuccessMessage fill them by comm id, and GetSuccessMessage hands one out and empties it,
// all three under queueMutex.
int QZWCOMMUNICATION::PostResult(int commId, RecordQueue* outQueue, int errorCode, int value) {
  RecordQueue* queue = outQueue != nullptr ? outQueue : defaultOutQueue;
  if (queue == nullptr) return -1;
  RecordQueueHeader message;
  memset(&message, 0, sizeof(message));
  message.iID = commId;
  message.iParam0 = errorCode;
  message.iParam1 = value;
  Log(QZWLOG_INFO, "(0x%p): send message to queue[%p], id=[%d], errorcode=[%d], rval=[%d]\n", (void*)this, (void*)queue,
      commId, errorCode, value);
  return RecordQueueSend(&message, queue);
}

// The chain below an inner method first (innermost first), then the method
// itself; every record is freed. queueMutex held.
static void FinishChain(QZWCOMMUNICATION* engine, CommMethod* method, int errorCode, int value) {
  if (method == nullptr) return;
  // Recursing before posting gives the innermost-first order: for a chain A, B, C the messages go
  // out as C, B, A.
  FinishChain(engine, method->innerMethod, errorCode, value);
  method->innerMethod = nullptr;
  engine->PostResult(method->iCommID, method->outQueue, errorCode, value);
  // Last, because the post above still reads the record's comm id and queue.
  free(method);
}

// Takes over the whole chain and frees it, so the caller must drop its own pointer afterwards. The
// caller holds queueMutex.
int QZWCOMMUNICATION::FinishInnerMethods(CommMethod* method, int errorCode, int value) {
  FinishChain(this, method, errorCode, value);
  return 0;
}

void QZWCOMMUNICATION::PostChainLocked(CommMethod* method, int errorCode, int value) {
  if (method->innerMethod != nullptr) {
    // A forwarded request reports under the inner comm ids only.
    FinishInnerMethods(method->innerMethod, errorCode, value);
    // The chain has just been freed; a pointer left here would be freed again by FreeInnerMethods.
    method->innerMethod = nullptr;
  } else {
    PostResult(method->iCommID, method->outQueue, errorCode, value);
  }
}

// A slot whose comm id is 0 or less is left alone and still counts as success; only a null method
// gives -1.
int QZWCOMMUNICATION::FinishMethod(CommMethod* method, int errorCode, int value) {
  if (method == nullptr) return -1;
  UtilMutexHold hold(&queueMutex);
  if (method->iCommID > 0) {
    // A cancel has already posted this method's one result.
    if (method->iCancelled == 0) PostChainLocked(method, errorCode, value);
    // Finishing runs on the comm executor, which drives the command client.
    if ((iProtocol & QZWCOMM_PROTOCOL_TRANSPORT_TCP_EXTERNAL) != 0 && commandClient != nullptr) commandClient->Close();
    // The client goes back to the pool while the slot still names it, so this has to precede
    // FreeSlot.
    clientPool.RecycleClient(method->pClient);
    FreeSlot(method);
  }
  return 0;
}

void QZWCOMMUNICATION::FreeInnerMethods(CommMethod* chain) {
  while (chain != nullptr) {
    // Read before the free, since the link lives inside the record being released.
    CommMethod* next = chain->innerMethod;
    free(chain);
    chain = next;
  }
}

// Drops a method and its inner chain silently: no result message is posted here. The caller must
// already hold queueMutex, as the function does not lock it.
void QZWCOMMUNICATION::ReleaseMethodLocked(CommMethod* method) {
  if (method == nullptr || method->iCommID <= 0) return;
  FreeInnerMethods(method->innerMethod);
  method->innerMethod = nullptr;
  if ((iProtocol & QZWCOMM_PROTOCOL_TRANSPORT_TCP_EXTERNAL) != 0 && commandClient != nullptr) commandClient->Close();
  clientPool.RecycleClient(method->pClient);
  FreeSlot(method);
}

// A record already held by this comm id wins, then the first free one (id -1), then the one with
// the smallest time. With no free record and times 50, 20 and 90, index 1 is reused and its old
// contents are lost. Callers hold queueMutex.
int QZWCOMMUNICATION::FindResultInfoSlot(int commId) {
  int firstFree = -1;
  int oldest = 0;
  for (int i = 0; i < QZWCOMM_RESULT_INFO_COUNT; ++i) {
    if (resultInfo[i].iCommID == commId) return i;
    if (resultInfo[i].iCommID == -1 && firstFree < 0) firstFree = i;
    if (resultInfo[i].llTime < resultInfo[oldest].llTime) oldest = i;
  }
  return firstFree >= 0 ? firstFree : oldest;
}

// Takes record i for commId; a record that held another comm id starts empty.
static void ClaimResultInfo(CommResultInfo* info, int commId) {
  if (info->iCommID != commId) {
    info->acPeerIp[0] = '\0';
    info->pSuccess = nullptr;
  }
  info->iCommID = commId;
  // Renewed on every save, so a record still being filled is the last to be pushed out.
  info->llTime = (int64_t)PlatClockMonotonicMs();
}

int QZWCOMMUNICATION::SaveRequestIP(int commId, const char* address) {
  UtilMutexHold hold(&queueMutex);
  CommResultInfo* info = &resultInfo[FindResultInfoSlot(commId)];
  ClaimResultInfo(info, commId);
  UtilCopyText(info->acPeerIp, sizeof(info->acPeerIp), address);
  return 0;
}

int QZWCOMMUNICATION::SaveSuccessMessage(int commId, int commIdx) {
  // An index without a success entry returns before a record is claimed, so it cannot push out
  // another comm's record.
  const SuccessInfo* row = config != nullptr ? config->GetSuccessEntry(commIdx) : nullptr;
  if (row == nullptr) return -1;
  UtilMutexHold hold(&queueMutex);
  CommResultInfo* info = &resultInfo[FindResultInfoSlot(commId)];
  ClaimResultInfo(info, commId);
  info->pSuccess = row;
  return 0;
}

int QZWCOMMUNICATION::GetSuccessMessage(int commId, char* textOut, size_t textSize, char* addressOut,
                                        size_t addressSize) {
  UtilMutexHold hold(&queueMutex);
  int found = -1;
  for (int i = 0; i < QZWCOMM_RESULT_INFO_COUNT; ++i) {
    if (resultInfo[i].iCommID == commId) {
      found = i;
      break;
    }
  }
  // A zero-sized output is treated as absent, because even the terminator would not fit.
  if (textOut != nullptr && textSize == 0) textOut = nullptr;
  if (addressOut != nullptr && addressSize == 0) addressOut = nullptr;
  if (found < 0) {
    if (textOut != nullptr) textOut[0] = '\0';
    if (addressOut != nullptr) addressOut[0] = '\0';
    return -1;
  }
  CommResultInfo* info = &resultInfo[found];
  if (textOut != nullptr && info->pSuccess != nullptr) {
    snprintf(textOut, textSize, "%s", info->pSuccess->acText);
    Log(QZWLOG_DEBUG, "(0x%p): GetSuccessMessage: [%d]%s\n", (void*)this, commId, textOut);
  }
  if (addressOut != nullptr) {
    snprintf(addressOut, addressSize, "%s", info->acPeerIp);
    Log(QZWLOG_DEBUG, "(0x%p): GetIP: [%d]%s\n", (void*)this, commId, addressOut);
  }
  // Reading consumes the record: a second call for the same comm id finds nothing and returns -1.
  info->iCommID = -1;
  info->pSuccess = nullptr;
  info->acPeerIp[0] = '\0';
  return 0;
}
