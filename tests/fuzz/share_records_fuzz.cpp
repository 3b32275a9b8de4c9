// Fuzz target: the share records read out of a share reply kept whole (the
// intimate and social forms, one share at the reply's root or a list of
// them, the '|'-joined lists split into their items, the relay request in
// both key forms). The list reader keeps to the room it is given (a guard
// record past it stays untouched) and every text lands terminated within
// its field.
//
// Input: one byte choosing the key set, then the reply's JSON text.
// orvex-fuzz-libs: orvex_requests
// orvex-fuzz-options: -max_len=16384
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include <cjson/cJSON.h>

#include "engine/requests/sharing/cloud_share_reader.h"
#include "tests/fuzz/fuzz_guarded.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

const int kRoom = 3;

void CheckTexts(const QZWShareInfo_s& s) {
  for (const char* t : {s.shareId,
                        s.deviceId,
                        s.ownerUserName,
                        s.sharerUserName,
                        s.version,
                        s.shareCreatedTime,
                        s.subDevice,
                        s.category,
                        s.seqId,
                        s.alias,
                        s.deviceType,
                        s.intimate.groupId,
                        s.social.password,
                        s.social.datetime,
                        s.social.uploaderKey,
                        s.social.tokenType,
                        s.social.relayServer,
                        s.social.relayRequestUrl,
                        s.social.localRequestUrl,
                        s.social.relayVersion}) {
    fuzz::Terminated(t, QZW_SHARE_TEXT_BYTES);
  }
  fuzz::Terminated(s.name, QZW_SHARE_NAME_BYTES);
  const struct {
    const char (*items)[QZW_SHARE_TEXT_BYTES];
    int32_t count;
  } lists[] = {{s.intimate.periods, s.intimate.periodCount},
               {s.intimate.permissions, s.intimate.permissionCount},
               {s.social.platforms, s.social.platformCount}};
  for (const auto& l : lists) {
    if (l.count < 0 || l.count > QZW_SHARE_LIST_ITEMS) abort();
    for (int i = 0; i < l.count; ++i) fuzz::Terminated(l.items[i], QZW_SHARE_TEXT_BYTES);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::QuietLog();
  fuzz::Input in(data, size);
  const unsigned keys = in.Byte() & 0x3f;
  std::string text = in.Rest();
  cJSON* root = cJSON_Parse(text.c_str());
  fuzz::GuardedRecord<QZWShareInfo_s> one;
  CloudReadShareEntry(root, keys, &one.record);
  one.Check();
  CheckTexts(one.record);
  fuzz::GuardedArray<QZWShareInfo_s, kRoom> many;
  int n = CloudReadShareList(cJSON_GetObjectItemCaseSensitive(root, "shareInfoList"), keys, many.items, kRoom);
  if (n < 0 || n > kRoom) abort();
  many.Check();
  for (int i = 0; i < n; ++i) CheckTexts(many.items[i]);
  cJSON_Delete(root);
  return 0;
}
