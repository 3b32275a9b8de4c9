// Device share requests of the cloud request class. The page requests are
// rows of one table (their comm, entry list and the keys their arguments
// fill) walked by one builder; the item requests are rows of a second
// table; every reply is read whole and its records by one key-table walk
// (cloud_share_reader.cpp), each reader naming the keys of its form.
#include "engine/requests/cloud_account/qzwcommhlcloud.h"

#include <string.h>

#include <string>

#include <cjson/cJSON.h>

#include "engine/comm/qzwcomm.h"
#include "engine/requests/cloud_account/cloud_request_util.h"
#include "engine/requests/sharing/cloud_share_data.h"
#include "engine/requests/sharing/cloud_share_reader.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// Sets the arguments of each share request one by one under a fresh comm id, sends them with one
// CallMethodPlain, and reads a reply later by the comm id its reader is given. A page or info
// reader uses the same table row as its request, so a reply has to go to the On method named after
// the request sent. No state is held here between the two steps. Senders return before the call
// once a setter fails. The page, info and device list readers return 0 even when the reply has no
// result, leaving a zero count or a zeroed record.
const int kShareMaxPageKeys = 4;
// The most shares or items one request names (the cloud's page bound).
const int kShareMaxItems = 100;
// The limit key is an int; every other argument is a text.
const char kShareLimitKey[] = "limit";

// A page or single-share request: the keys its arguments fill in order,
// and the form of the records its reply holds (null list: one record at
// the reply's root).
struct SharePageRequest {
  // Names the request for the setters and the call, and again for reading the reply, so both
  // directions depend on this one text.
  const char* comm;
  // In the order of the caller's texts. Slots a row leaves out are null and end the walk; a row
  // with four keys has no such end mark.
  const char* keys[kShareMaxPageKeys];
  // Names the same keys as the array above, separated by spaces; a key added to one has to be
  // added to the other.
  const char* entries;
  // ShareReadPage looks this key up as it stands, so a row with null here belongs with
  // ShareReadOne.
  const char* list;
  unsigned form;
};

const SharePageRequest kIntimateInfo = {
    "getIntimateShareInfo", {"shareId"}, "shareId", nullptr, kShareKeysDevice | kShareKeysSharer | kShareKeysOwner};
// The limit key sits in slot 1, so callers of such a row pass nullptr as the second text to keep
// the later texts on their keys.
const SharePageRequest kOwnerList = {"getIntimateShareListForOwner",
                                     {"seqId", kShareLimitKey, "category"},
                                     "seqId limit category",
                                     "shareInfoList",
                                     kShareKeysPaging | kShareKeysDevice | kShareKeysSharer};
// Leaves out kShareKeysDevice: the caller named the device in the request, and the records come
// back without deviceId and subDevice.
const SharePageRequest kByDeviceList = {"getIntimateShareListByDeviceForOwner",
                                        {"seqId", kShareLimitKey, "deviceId", "subDevice"},
                                        "seqId limit deviceId subDevice",
                                        "shareInfoList",
                                        kShareKeysPaging | kShareKeysSharer};
// Leaves out kShareKeysSharer for the same reason as the device row: the sharer is the request's
// own argument.
const SharePageRequest kBySharerList = {"getIntimateShareListBySharerForOwner",
                                        {"seqId", kShareLimitKey, "category", "sharerUserName"},
                                        "seqId limit category sharerUserName",
                                        "shareInfoList",
                                        kShareKeysPaging | kShareKeysDevice};
// Seen from the sharer's side, so the records carry the owner's name in place of the sharer's,
// plus the device state.
const SharePageRequest kSharerList = {"getIntimateShareListForSharer",
                                      {"seqId", kShareLimitKey, "category"},
                                      "seqId limit category",
                                      "shareInfoList",
                                      kShareKeysPaging | kShareKeysDevice | kShareKeysOwner | kShareKeysDeviceState};
// A single record, yet it asks for the paging key too, so seqId is read here as in the list form.
const SharePageRequest kSocialInfo = {"getShareInfoSocialForApp",
                                      {"shareId"},
                                      "shareId",
                                      nullptr,
                                      kShareKeysSocial | kShareKeysPaging | kShareKeysDevice | kShareKeysOwner};
const SharePageRequest kSocialList = {
    "getShareInfoSocialListByPage",
    {"seqId", kShareLimitKey, "category"},
    "seqId limit category",
    "shareInfoList",
    kShareKeysSocial | kShareKeysPaging | kShareKeysDevice | kShareKeysOwner | kShareKeysDeviceState};

// The array reference fixes texts at four slots; a shorter braced list such as {shareId} is filled
// up with null. Returns -1 without an engine, the first setter failure, or what the call returns.
int ShareSendPage(QZWCOMMUNICATION* engine, const SharePageRequest& req, const char* const (&texts)[kShareMaxPageKeys],
                  int limit, RecordQueue* outQueue) {
  if (engine == nullptr) return -1;
  int id = QZWCOMMUNICATION::GenCommID();
  CloudSetterResult result;
  // The index test has to stay ahead of the null test: a four-key row would otherwise be read past
  // its end.
  for (int i = 0; i < kShareMaxPageKeys && req.keys[i] != nullptr && !result.Failed(); ++i) {
    // Matched by content, so the limit may stand in any slot; the text in that slot is ignored.
    if (strcmp(req.keys[i], kShareLimitKey) == 0) {
      result.Add(engine->SetValueInt(id, limit, kShareLimitKey, req.comm));
    } else {
      // A null argument goes out as empty text, so the key is still set. For the owner list with
      // seqId null, limit 20 and category "a", this sets seqId "", limit 20, category "a".
      result.Add(engine->SetValueChar(id, texts[i] != nullptr ? texts[i] : "", req.keys[i], req.comm));
    }
  }
  if (result.Failed()) return result.First();
  return engine->CallMethodPlain(req.entries, QZWCOMMHLCLOUD_TIMEOUT_MS, outQueue, req.comm, id);
}

// The reply's "result" kept whole: 1 with *out (the caller deletes it), 0
// when there is none.
int ShareReadResult(QZWCOMMUNICATION* engine, int commId, const char* comm, cJSON** out) {
  // Folds a zero and a negative read into 0, so callers cannot tell a failed read from a reply
  // without a result.
  return CloudReadJsonEntry(engine, "result", commId, comm, out) > 0 ? 1 : 0;
}

int ShareReadPage(QZWCOMMUNICATION* engine, const SharePageRequest& req, int commId, QZWShareInfo_s* shares,
                  int capacity, int* count) {
  // Tested before count is written: on -1 the caller's count is unchanged. A capacity of 0 is
  // accepted and reads no records.
  if (shares == nullptr || count == nullptr || capacity < 0) return -1;
  *count = 0;
  cJSON* root = nullptr;
  if (ShareReadResult(engine, commId, req.comm, &root) == 0) return 0;
  *count = CloudReadShareList(cJSON_GetObjectItemCaseSensitive(root, req.list), req.form, shares, capacity);
  // The records hold arrays and numbers but no pointers, so they outlive the tree.
  cJSON_Delete(root);
  return 0;
}

// A missing result is not an error here: the record comes back zeroed and the return is still 0.
int ShareReadOne(QZWCOMMUNICATION* engine, const SharePageRequest& req, int commId, QZWShareInfo_s* share) {
  if (share == nullptr) return -1;
  // Has to start as null, because the result of the read below is ignored and root is used either
  // way.
  cJSON* root = nullptr;
  (void)ShareReadResult(engine, commId, req.comm, &root);
  CloudReadShareEntry(root, req.form, share);
  // cJSON_Delete accepts null, which covers the reply without a result.
  cJSON_Delete(root);
  return 0;
}

// An item request over share ids: entry i of "shareList" (or element i of
// the top-level id list) per item, with the invitation's answer when asked.
struct ShareItemRequest {
  const char* comm;
  const char* entries;
  // Adds seqNum and action to each entry; has no effect in a row that also sets idList.
  bool answer;
  // Sends the ids as plain elements of "shareIdList" instead of as objects in the "shareList"
  // group.
  bool idList;
};

// The parentheses hold the keys of one entry of the group before them; they have to match what
// ShareSendItems sets.
const ShareItemRequest kDeleteForOwner = {"deleteIntimateShareListForOwner", "shareList ( shareId )", false, false};
const ShareItemRequest kCancelForSharer = {"cancelIntimateShareListForSharer", "shareList ( shareId )", false, false};
const ShareItemRequest kHandleInvitation = {"handleShareInvitation", "shareList ( shareId seqNum action )", true,
                                            false};
const ShareItemRequest kCancelSocial = {"cancelSocialShareInfo", "shareIdList", false, true};

const char kShareListGroup[] = "shareList";

int ShareSendItems(QZWCOMMUNICATION* engine, const ShareItemRequest& req, const QZWShareItem_s* items, int count,
                   RecordQueue* outQueue) {
  // Counts 0 to 100 pass and 101 is refused whole, not cut. Null items are accepted only with a
  // count of 0.
  if (engine == nullptr || count < 0 || count > kShareMaxItems || (count > 0 && items == nullptr)) return -1;
  int id = QZWCOMMUNICATION::GenCommID();
  CloudSetterResult result;
  for (int i = 0; i < count && !result.Failed(); ++i) {
    const QZWShareItem_s& item = items[i];
    // The continue skips the group setters, so an id list row sends nothing but the ids.
    if (req.idList) {
      result.Add(engine->SetValueCharAt(id, item.shareId, i, "shareIdList", req.comm));
      continue;
    }
    // The shared index i is what joins shareId, seqNum and action into one entry.
    result.Add(engine->SetGroupValueCharAt(id, item.shareId, i, "shareId", kShareListGroup, req.comm));
    // The action is narrowed to two values: 0 stays 0, while 2 or -1 goes out as 1.
    if (req.answer) {
      result.Add(engine->SetGroupValueIntAt(id, item.seqNum, i, "seqNum", kShareListGroup, req.comm));
      // The schema names the answers: 0 "reject", 1 "accept".
      result.Add(engine->SetGroupValueIntAt(id, item.action != 0 ? 1 : 0, i, "action", kShareListGroup, req.comm));
    }
  }
  if (result.Failed()) return result.First();
  return engine->CallMethodPlain(req.entries, QZWCOMMHLCLOUD_TIMEOUT_MS, outQueue, req.comm, id);
}

const char kShareDeviceListComm[] = "shareDeviceList";
const char kShareDeviceListEntries[] =
    "shareList ( deviceId sharerUserName shareInvitationExpiresIn shareExpiresIn subDevice category ) "
    "shareData ( version name groupId type period permission )";

// One share of ShareDeviceList: its "shareList" entry and, at the same
// index, its "shareData" entry.
void ShareSetOne(QZWCOMMUNICATION* engine, int id, int i, const QZWShareInfo_s& s, CloudSetterResult* result) {
  const char* comm = kShareDeviceListComm;
  // Within one share the setters all run even after one fails; ShareDeviceList looks at the result
  // only between shares.
  result->Add(engine->SetGroupValueCharAt(id, s.deviceId, i, "deviceId", kShareListGroup, comm));
  result->Add(engine->SetGroupValueCharAt(id, s.sharerUserName, i, "sharerUserName", kShareListGroup, comm));
  result->Add(engine->SetGroupValueIntAt(id, s.shareExpiresIn, i, "shareExpiresIn", kShareListGroup, comm));
  result->Add(engine->SetGroupValueCharAt(id, s.subDevice, i, "subDevice", kShareListGroup, comm));
  result->Add(engine->SetGroupValueCharAt(id, s.category, i, "category", kShareListGroup, comm));
  // Gets the same index i, which pairs the share's data with its "shareList" entry, and adds to
  // the same result.
  CloudShareSetData(engine, id, i, s, comm, result);
}

}  // namespace

// The row has no limit key, so the 0 passed for it is never sent.
int QZWCOMMHLCLOUD::GetIntimateShareInfo(const char* shareId, RecordQueue* outQueue) {
  return ShareSendPage(pComm, kIntimateInfo, {shareId}, 0, outQueue);
}

int QZWCOMMHLCLOUD::GetIntimateShareListForOwner(const char* seqId, int limit, const char* category,
                                                 RecordQueue* outQueue) {
  return ShareSendPage(pComm, kOwnerList, {seqId, nullptr, category}, limit, outQueue);
}

// The device texts fill slots 2 and 3, matching the key order of kByDeviceList; swapping them
// would compile and send each under the other's key.
int QZWCOMMHLCLOUD::GetIntimateShareListByDeviceForOwner(const char* seqId, int limit, const char* deviceId,
                                                         const char* subDevice, RecordQueue* outQueue) {
  return ShareSendPage(pComm, kByDeviceList, {seqId, nullptr, deviceId, subDevice}, limit, outQueue);
}

int QZWCOMMHLCLOUD::GetIntimateShareListBySharerForOwner(const char* seqId, int limit, const char* category,
                                                         const char* sharerUserName, RecordQueue* outQueue) {
  return ShareSendPage(pComm, kBySharerList, {seqId, nullptr, category, sharerUserName}, limit, outQueue);
}

int QZWCOMMHLCLOUD::GetIntimateShareListForSharer(const char* seqId, int limit, const char* category,
                                                  RecordQueue* outQueue) {
  return ShareSendPage(pComm, kSharerList, {seqId, nullptr, category}, limit, outQueue);
}

int QZWCOMMHLCLOUD::GetShareInfoSocialForApp(const char* shareId, RecordQueue* outQueue) {
  return ShareSendPage(pComm, kSocialInfo, {shareId}, 0, outQueue);
}

int QZWCOMMHLCLOUD::GetShareInfoSocialListByPage(const char* seqId, int limit, const char* category,
                                                 RecordQueue* outQueue) {
  return ShareSendPage(pComm, kSocialList, {seqId, nullptr, category}, limit, outQueue);
}

// Share i of the array becomes entry i of both groups. More than 100 shares are refused before an
// id is generated, so a caller with more has to split them.
int QZWCOMMHLCLOUD::ShareDeviceList(const QZWShareInfo_s* shares, int count, RecordQueue* outQueue) {
  if (pComm == nullptr || count > kShareMaxItems || (count > 0 && shares == nullptr)) return -1;
  int id = QZWCOMMUNICATION::GenCommID();
  CloudSetterResult result;
  for (int i = 0; i < count && !result.Failed(); ++i) ShareSetOne(pComm, id, i, shares[i], &result);
  if (result.Failed()) return result.First();
  return pComm->CallMethodPlain(kShareDeviceListEntries, QZWCOMMHLCLOUD_TIMEOUT_MS, outQueue, kShareDeviceListComm, id);
}

// Only the shareId of each item is read; the other fields may stay unset.
int QZWCOMMHLCLOUD::DeleteIntimateShareListForOwner(const QZWShareItem_s* items, int count, RecordQueue* outQueue) {
  return ShareSendItems(pComm, kDeleteForOwner, items, count, outQueue);
}

int QZWCOMMHLCLOUD::CancelIntimateShareListForSharer(const QZWShareItem_s* items, int count, RecordQueue* outQueue) {
  return ShareSendItems(pComm, kCancelForSharer, items, count, outQueue);
}

// Reads shareId, seqNum and action of each item, so all three have to be filled.
int QZWCOMMHLCLOUD::HandleShareInvitation(const QZWShareItem_s* items, int count, RecordQueue* outQueue) {
  return ShareSendItems(pComm, kHandleInvitation, items, count, outQueue);
}

int QZWCOMMHLCLOUD::CancelSocialShareInfo(const QZWShareItem_s* items, int count, RecordQueue* outQueue) {
  return ShareSendItems(pComm, kCancelSocial, items, count, outQueue);
}

int QZWCOMMHLCLOUD::OnGetIntimateShareInfo(int commId, QZWShareInfo_s* share) {
  return ShareReadOne(pComm, kIntimateInfo, commId, share);
}

int QZWCOMMHLCLOUD::OnGetIntimateShareListForOwner(int commId, QZWShareInfo_s* shares, int capacity, int* count) {
  return ShareReadPage(pComm, kOwnerList, commId, shares, capacity, count);
}

int QZWCOMMHLCLOUD::OnGetIntimateShareListByDeviceForOwner(int commId, QZWShareInfo_s* shares, int capacity,
                                                           int* count) {
  return ShareReadPage(pComm, kByDeviceList, commId, shares, capacity, count);
}

int QZWCOMMHLCLOUD::OnGetIntimateShareListBySharerForOwner(int commId, QZWShareInfo_s* shares, int capacity,
                                                           int* count) {
  return ShareReadPage(pComm, kBySharerList, commId, shares, capacity, count);
}

int QZWCOMMHLCLOUD::OnGetIntimateShareListForSharer(int commId, QZWShareInfo_s* shares, int capacity, int* count) {
  return ShareReadPage(pComm, kSharerList, commId, shares, capacity, count);
}

int QZWCOMMHLCLOUD::OnGetShareInfoSocialForApp(int commId, QZWShareInfo_s* share) {
  return ShareReadOne(pComm, kSocialInfo, commId, share);
}

int QZWCOMMHLCLOUD::OnGetShareInfoSocialListByPage(int commId, QZWShareInfo_s* shares, int capacity, int* count) {
  return ShareReadPage(pComm, kSocialList, commId, shares, capacity, count);
}

// Fills one item per reply entry, in the reply's order. Only errorCode, shareId and subDevice are
// read; the item's other fields come back zeroed.
int QZWCOMMHLCLOUD::OnShareDeviceList(int commId, QZWShareItem_s* items, int capacity, int* count) {
  if (items == nullptr || count == nullptr || capacity < 0) return -1;
  *count = 0;
  cJSON* root = nullptr;
  if (ShareReadResult(pComm, commId, kShareDeviceListComm, &root) == 0) return 0;
  const cJSON* entry = nullptr;
  // The macro runs no pass over a null list, so a result without "shareList" ends with count 0.
  cJSON_ArrayForEach(entry, cJSON_GetObjectItemCaseSensitive(root, kShareListGroup)) {
    // Leaves the loop rather than the method, so the tree is still deleted. With capacity 2 and
    // five entries, the first two are kept and count is 2.
    if (*count >= capacity) break;
    QZWShareItem_s* item = &items[*count];
    // Clears what the caller's buffer held before, since a key missing from the entry is skipped
    // below.
    memset(item, 0, sizeof(*item));
    // An entry without this key keeps errorCode 0, the same value as an explicit 0.
    const cJSON* code = cJSON_GetObjectItemCaseSensitive(entry, "error_code");
    if (code != nullptr) item->errorCode = JsonNumberAsInt(code);
    const char* shareId = CloudJsonText(cJSON_GetObjectItemCaseSensitive(entry, "shareId"));
    if (shareId != nullptr) UtilCopyText(item->shareId, sizeof(item->shareId), shareId);
    const char* sub = CloudJsonText(cJSON_GetObjectItemCaseSensitive(entry, "subDevice"));
    if (sub != nullptr) UtilCopyText(item->subDevice, sizeof(item->subDevice), sub);
    // Counts the entry even when none of its keys were found, so item positions stay in step with
    // the reply's entries.
    ++*count;
  }
  cJSON_Delete(root);
  return 0;
}

// Unlike the readers above, a null check gives 0 here rather than -1, and a missing entry or key
// gives a negative result.
int QZWCOMMHLCLOUD::OnPassthroughForShare(int commId, int index, QZWShareItem_s* check) {
  return CloudReadShareCheck(pComm, commId, index, check);
}
