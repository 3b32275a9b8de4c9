// Fuzz target: the cloud's notification pages, its pushed messages and its
// feedback lists as the request class reads them: a notification's texts,
// its subtype list and the attachments of the parallel group (entry i for
// notification i), a pushed message's keys by its type, and a feedback
// message's time read as a decimal or "0x" hexadecimal text. The
// cloud request class sends through a comm engine of the built-in cloud
// schema whose executor never runs: each input is put in as the reply of
// the request made and parsed there. The list readers keep to the room they
// are given (a guard record past it stays untouched), every text lands
// terminated within its field and every count within its array.
//
// Input: one byte choosing the reader (notifications, feedback, a pushed
// message), one byte the room (1..4), then the reply text.
// orvex-fuzz-libs: orvex_requests
// orvex-fuzz-options: -max_len=16384
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "engine/comm/comm_config.h"
#include "engine/comm/qzwcomm.h"
#include "engine/requests/cloud_account/cloud_account_records.h"
#include "engine/requests/cloud_account/qzwcommhlcloud.h"
#include "tests/fuzz/fuzz_comm.h"
#include "tests/fuzz/fuzz_guarded.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

const int kRoom = 4;
fuzz::RequestRig<QZWCOMMHLCLOUD>* g_rig = nullptr;

void CheckNotification(const QZWPushMessage_s& m) {
  fuzz::Terminated(m.msgId, sizeof(m.msgId));
  fuzz::Terminated(m.content, sizeof(m.content));
  fuzz::Terminated(m.title, sizeof(m.title));
  fuzz::Terminated(m.webPageUrl, sizeof(m.webPageUrl));
  fuzz::Terminated(m.actionType, sizeof(m.actionType));
  fuzz::Terminated(m.iconUrl, sizeof(m.iconUrl));
  fuzz::Terminated(m.snapshotUrl, sizeof(m.snapshotUrl));
  fuzz::Terminated(m.deviceId, sizeof(m.deviceId));
  if (m.subTypeCount < 0 || m.subTypeCount > QZW_PUSH_SUBTYPES_MAX) abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  g_rig = new fuzz::RequestRig<QZWCOMMHLCLOUD>();
  g_rig->Start("cloud", [](CommConfig* schema) { return new QZWCOMMHLCLOUD(schema, "127.0.0.1", 443); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 32768) return 0;
  fuzz::Input in(data, size);
  const uint32_t reader = in.Below(3);
  const int room = 1 + (int)in.Below(kRoom);
  const std::string reply = fuzz::Text(in.Rest());

  QZWCOMMHLCLOUD* cloud = g_rig->request;
  QZWCOMMUNICATION* engine = cloud->GetComm();
  const int firstId = QZWCOMMUNICATION::GenCommID();
  if (reader == 0) {
    QZWPushRegistration_s reg = {"PC", 1, "orvex.fuzz", "PC", nullptr, nullptr, "T-fuzz", 0};
    const char* types[] = {"0", "1", "2"};
    const int commId = cloud->GetNotificationByPage(-1, 0, 10, &reg, types, 3, &g_rig->q.out);
    fuzz::ParseAsReply(engine, commId, reply);
    fuzz::GuardedArray<QZWPushMessage_s, kRoom>* many = new fuzz::GuardedArray<QZWPushMessage_s, kRoom>();
    int count = -1;
    if (cloud->OnGetNotificationByPage(commId, many->items, room, &count) == 0) {
      if (count < 0 || count > room) abort();
      for (int i = 0; i < count; ++i) CheckNotification(many->items[i]);
    }
    many->Check();
    delete many;
  } else if (reader == 2) {
    // A message the cloud pushed, parsed as the push channel parses one.
    const int commId = fuzz::ParseAsPushed(engine, "push", reply);
    if (commId > 0) {
      fuzz::GuardedArray<QZWPushMessage_s, 1> one;
      int badge = 0;
      cloud->OnGetPushMsg(commId, one.items, &badge);
      CheckNotification(one.items[0]);
      one.Check();
    }
  } else {
    const int commId = cloud->FetchFeedback("orvex.fuzz", 0, 10, 0, &g_rig->q.out);
    fuzz::ParseAsReply(engine, commId, reply);
    fuzz::GuardedArray<QZWFeedbackMessage_s, kRoom> many;
    int count = -1;
    if (cloud->OnFetchFeedback(commId, many.items, room, &count) == 0) {
      if (count < 0 || count > room) abort();
      for (int i = 0; i < count; ++i) fuzz::Terminated(many.items[i].msg, sizeof(many.items[i].msg));
    }
    many.Check();
    int unread = -7;
    cloud->OnCheckUnreadFeedback(commId, &unread);
  }

  // Nothing of this input stays: its values and its messages.
  g_rig->q.Forget(engine, firstId);
  return 0;
}
