// IPCQtEventBus: the engine's result messages as Qt signals on the GUI
// thread.
//
// The engine's event flinger calls ShellEventCallback on its own thread
// whenever messages wait; the callback drains appout, commout, albumout and
// downloaderout (in that order) and emits, for every message, first
// signalMessageResponse and then signalFullMessgaeResponse. The bus lives
// on the GUI thread, so automatic connections queue each emission and run
// the slots there, in emission order. A copy of every delivered message is
// kept in recentMessages (128 records, the oldest overwritten; a message
// whose text exceeds 256 bytes is delivered but not kept).
#pragma once
#include <stdint.h>

#include <QMetaType>
#include <QObject>

#include "engine/context/qz_message.h"
#include "vms-libs/util/record_queue.h"

Q_DECLARE_METATYPE(QZMESSAGE)

#define IPC_BUS_RECENT_RECORDS 128
#define IPC_BUS_RECENT_PAYLOAD 256

class IPCQtEventBus : public QObject {
  Q_OBJECT

 public:
  // Registers the "QZMESSAGE" metatype (a 544-byte record copied byte for
  // byte) so whole messages travel through queued connections.
  IPCQtEventBus();
  ~IPCQtEventBus() override;

  // The locked, overwrite-oldest copy of the delivered messages.
  RecordQueue* recentMessages() { return &recent; }

  // The flinger's side: emits both signals for one message and keeps its
  // copy. Any thread.
  void publish(const QZMESSAGE& message);

 signals:
  void signalMessageResponse(int iID, int iParam0, int iParam1, qlonglong llParam);
  void signalFullMessgaeResponse(QZMESSAGE msg);
  void signalNewCapturePicture();

 private:
  RecordQueue recent{};
  bool recentReady = false;
};

// The queues the shell drains, in order: appout, commout, albumout,
// downloaderout.
extern const int32_t kShellDrainedQueues[4];

// The engine's drain callback (IPCEventDrainCallback): drains the four
// queues into the bus given as user pointer. Always 0.
int32_t ShellEventCallback(RecordQueueTable* table, void* user);
// The same steps under a second name.
int32_t DrainShellQueues(RecordQueueTable* table, void* user);
// Delivers every waiting message of one queue to the bus, holding the
// queue's lock for the drain and consuming each record. 0.
int32_t DrainQueueToBus(IPCQtEventBus* bus, int32_t queueIndex, RecordQueueTable* table);
// One message to the bus (IPCQtEventBus::publish). 1.
int32_t PublishMessageToBus(IPCQtEventBus* bus, const QZMESSAGE* message);
