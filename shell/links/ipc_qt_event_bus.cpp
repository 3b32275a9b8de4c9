#include "shell/links/ipc_qt_event_bus.h"

#include <string.h>

#include "vms-libs/util/qzwlog.h"

const int32_t kShellDrainedQueues[4] = {0, 1, 2, 9};

IPCQtEventBus::IPCQtEventBus() {
  qRegisterMetaType<QZMESSAGE>("QZMESSAGE");
  recentReady = RecordQueueInit(1, 1, IPC_BUS_RECENT_RECORDS, IPC_BUS_RECENT_PAYLOAD, &recent) == 0;
  if (!recentReady) QZWLog(QZWLOG_MOD_GENERAL, QZWLOG_ERROR, "IPCQtEventBus:: recent-message queue not made\n");
}

IPCQtEventBus::~IPCQtEventBus() {
  if (recentReady) RecordQueueDestroy(&recent);
}

void IPCQtEventBus::publish(const QZMESSAGE& message) {
  if (recentReady && message.iLength >= 0 && message.iLength <= IPC_BUS_RECENT_PAYLOAD) {
    // A full queue drops its oldest record; a long text is not kept here.
    (void)RecordQueueSend(&message, &recent);
  }
  emit signalMessageResponse(message.iID, message.iParam0, message.iParam1, message.llParam);
  emit signalFullMessgaeResponse(message);
}

int32_t PublishMessageToBus(IPCQtEventBus* bus, const QZMESSAGE* message) {
  if (bus != nullptr && message != nullptr) bus->publish(*message);
  return 1;
}

int32_t DrainQueueToBus(IPCQtEventBus* bus, int32_t queueIndex, RecordQueueTable* table) {
  RecordQueue* queue = RecordQueueTableGet(queueIndex, table);
  if (queue == nullptr || bus == nullptr) return 0;
  RecordQueueIterator it;
  if (RecordQueueIterBegin(queue, &it) != 0) return 0;
  QZMESSAGE message;
  while (RecordQueueIterHasMore(&it)) {
    // A queue carries only iLength text bytes: the rest must not be stale.
    QZMessageClear(&message);
    if (RecordQueueIterRead(&message, &it) == 0) bus->publish(message);
    RecordQueueIterTake(&it);
    RecordQueueIterNext(&it);
  }
  RecordQueueIterEnd(&it);
  return 0;
}

int32_t ShellEventCallback(RecordQueueTable* table, void* user) {
  IPCQtEventBus* bus = static_cast<IPCQtEventBus*>(user);
  for (int32_t index : kShellDrainedQueues) DrainQueueToBus(bus, index, table);
  return 0;
}

int32_t DrainShellQueues(RecordQueueTable* table, void* user) { return ShellEventCallback(table, user); }
