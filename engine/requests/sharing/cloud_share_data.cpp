// The "shareData" entry of the intimate share requests (see the header).
#include "engine/requests/sharing/cloud_share_data.h"

#include <string.h>

#include "engine/comm/qzwcomm.h"
#include "engine/comm/qzwcommhl.h"
#include "engine/requests/cloud_account/cloud_request_util.h"

namespace {

const char kShareDataGroup[] = "shareData";

}  // namespace

// Each setter's return value goes into result, so the caller learns of a failure there and not
// from a return value. Values set before a failed join stay in the engine under id.
void CloudShareSetData(QZWCOMMUNICATION* engine, int id, int row, const QZWShareInfo_s& s, const char* comm,
                       CloudSetterResult* result) {
  result->Add(engine->SetGroupValueCharAt(id, s.version, row, "version", kShareDataGroup, comm));
  result->Add(engine->SetGroupValueCharAt(id, s.name, row, "name", kShareDataGroup, comm));
  result->Add(engine->SetGroupValueCharAt(id, s.intimate.groupId, row, "groupId", kShareDataGroup, comm));
  result->Add(engine->SetGroupValueIntAt(id, s.type, row, "type", kShareDataGroup, comm));
  struct Joined {
    const char* key;
    const char (*list)[QZW_SHARE_TEXT_BYTES];
    int32_t count;
  };
  // The period list comes first: if its join fails, the permission list is not set either.
  const Joined joined[] = {{"period", s.intimate.periods, s.intimate.periodCount},
                           {"permission", s.intimate.permissions, s.intimate.permissionCount}};
  for (const Joined& j : joined) {
    char text[QZW_SHARE_TEXT_BYTES] = {};
    // Limits the count to the items the record really has: -2 joins none, and a count above
    // QZW_SHARE_LIST_ITEMS joins just that many.
    int n = j.count < 0 ? 0 : (j.count > QZW_SHARE_LIST_ITEMS ? QZW_SHARE_LIST_ITEMS : j.count);
    if (QZWCOMMHL::JoinStringList(text, j.list, n, (int)sizeof(text)) != 0) {
      result->Add(-1);
      return;
    }
    result->Add(engine->SetGroupValueCharAt(id, text, row, j.key, kShareDataGroup, comm));
  }
}

// The search is bounded by size, so it never runs off the field. In an 8-byte field, 7 characters
// and a terminator pass, 8 characters do not.
bool CloudShareTextEnded(const char* text, size_t size) { return memchr(text, '\0', size) != nullptr; }

// Meant to run before CloudShareSetData, which hands these arrays on as C strings. Of the lists,
// only the items within the count are checked; leftovers behind it do not matter.
bool CloudShareTextsEnded(const QZWShareInfo_s& s) {
  const struct {
    const char* text;
    size_t size;
  } texts[] = {{s.deviceId, sizeof(s.deviceId)},
               {s.subDevice, sizeof(s.subDevice)},
               {s.category, sizeof(s.category)},
               {s.sharerUserName, sizeof(s.sharerUserName)},
               {s.version, sizeof(s.version)},
               {s.name, sizeof(s.name)},
               {s.intimate.groupId, sizeof(s.intimate.groupId)}};
  for (const auto& t : texts) {
    if (!CloudShareTextEnded(t.text, t.size)) return false;
  }
  const int32_t lists[] = {s.intimate.periodCount, s.intimate.permissionCount};
  // Matched with lists by index: periods first, then permissions.
  const char(*items[])[QZW_SHARE_TEXT_BYTES] = {s.intimate.periods, s.intimate.permissions};
  for (int l = 0; l < 2; ++l) {
    // The same limit as the join uses, so exactly the items that would be joined are checked; a
    // negative count checks none.
    for (int32_t i = 0; i < lists[l] && i < QZW_SHARE_LIST_ITEMS; ++i) {
      if (!CloudShareTextEnded(items[l][i], QZW_SHARE_TEXT_BYTES)) return false;
    }
  }
  return true;
}
