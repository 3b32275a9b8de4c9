// What the comm executor may wait on between passes: the sockets of an
// engine's methods in flight and of its push channel. A pass is followed by
// a pause; the pause ends as soon as one of these sockets is ready, and is
// skipped when a method can go on without waiting for anything.
#include "engine/comm/qzwcomm.h"
#include "platform/plat_socket.h"
#include "vms-libs/runtime/http_client.h"
#include "vms-libs/runtime/tcp_client.h"

namespace {

// Adds the client's socket; false when it has none yet (its connect starts
// in the next step, which needs no wait).
bool AddClient(const QZ_TCPCLIENT* client, bool send, PlatSocketSet* readSet, PlatSocketSet* writeSet,
               PlatSocketSet* errorSet) {
  if (client == nullptr) return false;
  PlatSocket s = client->GetSocket();
  if (s == PLAT_INVALID_SOCKET) return false;
  // A connect in progress ends in "writable".
  if (send || (client->GetPollFlags() & 4) != 0) PlatSocketSetAdd(s, writeSet);
  PlatSocketSetAdd(s, readSet);
  PlatSocketSetAdd(s, errorSet);
  return true;
}

}  // namespace

int QZWCOMMUNICATION::FillWaitSets(PlatSocketSet* readSet, PlatSocketSet* writeSet, PlatSocketSet* errorSet) {
  // The ring channel and the media stream are polled: their waits keep the
  // pause as it is.
  if ((iProtocol & QZWCOMM_PROTOCOL_TRANSPORT_SYSBUFFER) != 0 || stream.recvMode == QZWCOMM_RECV_MODE_STREAM) {
    return -1;
  }
  // Nothing queued and no push channel: nothing to wait on, without the
  // lock (a pass walks every engine of the process).
  if (mayHaveMethods.load(std::memory_order_acquire) == 0 && HasPushBusiness() == 0) return 0;
  bool tcp = (iProtocol & (QZWCOMM_PROTOCOL_TRANSPORT_TCP | QZWCOMM_PROTOCOL_TRANSPORT_TCP_EXTERNAL)) != 0;
  int ready = 0;
  {
    UtilMutexHold hold(&queueMutex);
    for (MethodQueueBlock* b = &methodQueue; b != nullptr && ready == 0; b = b->pNext) {
      for (int i = 0; i < b->iUsed && ready == 0; ++i) {
        const CommMethod* m = &b->methods[i];
        if (m->iCommID <= 0 || m->iCancelled != 0 || m->push != 0) continue;
        if (m->iStatus == QZWCOMM_METHOD_STATUS_SUBMITTED) {
          // A method not yet started starts at the next pass when it can.
          if (commandClient != nullptr || clientPool.HasAvaliableClient() == 1) ready = 1;
          continue;
        }
        if (m->iStatus != QZWCOMM_METHOD_STATUS_RUNNING) continue;
        switch (m->iExecuteState) {
          case QZWCOMM_EXECUTE_STATE_SEND:
          case QZWCOMM_EXECUTE_STATE_RECEIVE:
            if (tcp) {
              bool send = m->iExecuteState == QZWCOMM_EXECUTE_STATE_SEND;
              if (!AddClient(commandClient, send, readSet, writeSet, errorSet)) ready = 1;
            } else if (m->pClient != nullptr) {
              if (!AddClient(m->pClient->GetTransport(), false, readSet, writeSet, errorSet)) {
                ready = 1;
              } else {
                m->pClient->FillFdSets(readSet, writeSet, errorSet);
              }
            }
            break;
          case QZWCOMM_EXECUTE_STATE_PARSE:
          case QZWCOMM_EXECUTE_STATE_CREATE_JSON:
            ready = 1;  // nothing to wait for
            break;
          default:
            break;
        }
      }
    }
    if (push.inited != 0 || currentMethod != nullptr) {
      bool sending = currentMethod != nullptr && currentMethod->push != 0 &&
                     currentMethod->iExecuteState != QZWCOMM_EXECUTE_STATE_RECEIVE;
      if (sending) ready = 1;  // the frame is built or sent at the next push pass
      AddClient(&push.client, false, readSet, writeSet, errorSet);
    }
  }
  return ready;
}
