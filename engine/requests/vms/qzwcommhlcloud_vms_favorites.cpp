// The VMS favorites and view requests of the cloud request class: thin
// entries over the family's rows and their readers.
#include "engine/requests/cloud_account/qzwcommhlcloud.h"

#include <stddef.h>
#include <string.h>

#include <string>
#include <vector>

#include <cjson/cJSON.h>

#include "engine/comm/qzwcomm.h"
#include "engine/requests/cloud_account/cloud_request_util.h"
#include "engine/requests/vms/vms_reply_read.h"
#include "engine/requests/vms/vms_request_table.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// Keys of one folder row in a result group. parentId must stay last: the reader for root folders
// passes one field fewer than the table holds, so whichever entry stands at the end is the one it
// leaves out.
const VmsField kFolderFields[] = {
    VMS_FIELD(QZWFavorites_s, name, VMS_FIELD_TEXT),         VMS_FIELD(QZWFavorites_s, id, VMS_FIELD_INT64),
    VMS_FIELD(QZWFavorites_s, hasChildren, VMS_FIELD_INT),   VMS_FIELD(QZWFavorites_s, hasDevice, VMS_FIELD_INT),
    VMS_FIELD(QZWFavorites_s, parentId, VMS_FIELD_INT64),
};
// Five entries, so children are read with 5 fields and root folders with 4.
const size_t kFolderFieldCount = sizeof(kFolderFields) / sizeof(kFolderFields[0]);

// Per-device outcome of adding devices to a folder. OnAddFavoritesDevice reads this table with a
// literal count of 3, so an added or removed entry needs that count changed as well.
const VmsField kAddedFields[] = {
    VMS_FIELD(QZWFavoritesDeviceResult_s, name, VMS_FIELD_TEXT),
    VMS_FIELD(QZWFavoritesDeviceResult_s, id, VMS_FIELD_INT64),
    VMS_FIELD(QZWFavoritesDeviceResult_s, errorCode, VMS_FIELD_INT),
};

// Plain fields of a device in a folder. The online and parentOnline members are not listed because
// the reply carries them as status words, which the reader turns into 0 or 1 through
// FavoriteOnline.
const VmsField kFavoriteDeviceFields[] = {
    VMS_FIELD(QZWFavoritesDevice_s, id, VMS_FIELD_INT64),
    VMS_FIELD(QZWFavoritesDevice_s, favoritesId, VMS_FIELD_INT64),
    VMS_FIELD(QZWFavoritesDevice_s, siteId, VMS_FIELD_INT64),
    VMS_FIELD(QZWFavoritesDevice_s, channel, VMS_FIELD_INT),
    VMS_FIELD(QZWFavoritesDevice_s, deviceName, VMS_FIELD_TEXT),
    VMS_FIELD(QZWFavoritesDevice_s, channelName, VMS_FIELD_TEXT),
    VMS_FIELD(QZWFavoritesDevice_s, siteName, VMS_FIELD_TEXT),
    VMS_FIELD(QZWFavoritesDevice_s, supportCloudStorage, VMS_FIELD_INT),
};

// Fields of one object in the deviceList array of a view's detail. The names double as JSON keys
// and struct members, so renaming a member changes the key that is looked up.
const VmsField kViewDeviceFields[] = {
    VMS_FIELD(QZWViewDevice_s, siteId, VMS_FIELD_INT64),     VMS_FIELD(QZWViewDevice_s, deviceId, VMS_FIELD_INT64),
    VMS_FIELD(QZWViewDevice_s, windowNumId, VMS_FIELD_INT),  VMS_FIELD(QZWViewDevice_s, hasAuth, VMS_FIELD_INT),
    VMS_FIELD(QZWViewDevice_s, deviceName, VMS_FIELD_TEXT),  VMS_FIELD(QZWViewDevice_s, devId, VMS_FIELD_TEXT),
};

// Fields of one view in the content array of a view page.
const VmsField kViewFields[] = {
    VMS_FIELD(QZWView_s, id, VMS_FIELD_INT64),        VMS_FIELD(QZWView_s, type, VMS_FIELD_INT),
    VMS_FIELD(QZWView_s, deviceNum, VMS_FIELD_INT),   VMS_FIELD(QZWView_s, screenNum, VMS_FIELD_INT),
    VMS_FIELD(QZWView_s, name, VMS_FIELD_TEXT),
};
// Paging counters from the page object that stands beside content in the same reply.
const VmsField kViewPageFields[] = {
    VMS_FIELD(QZWViewPageInfo_s, number, VMS_FIELD_INT),
    VMS_FIELD(QZWViewPageInfo_s, numberOfElements, VMS_FIELD_INT),
    VMS_FIELD(QZWViewPageInfo_s, size, VMS_FIELD_INT),
    VMS_FIELD(QZWViewPageInfo_s, totalElements, VMS_FIELD_INT),
    VMS_FIELD(QZWViewPageInfo_s, totalPages, VMS_FIELD_INT),
};

// Only a string that is exactly ONLINE counts, compared with case. A missing key, another JSON
// type or a text such as online gives false, since cJSON_IsString accepts a null item.
bool FavoriteOnline(const cJSON* item, const char* key) {
  const cJSON* status = cJSON_GetObjectItemCaseSensitive(item, key);
  return cJSON_IsString(status) && status->valuestring != nullptr && strcmp(status->valuestring, "ONLINE") == 0;
}

// A folder request: its name (when given), one id when non-zero and the
// device ids.
int SendFolder(QZWCOMMUNICATION* engine, VmsRequestId id, const char* organization, const char* name,
               const char* idKey, int64_t idValue, const std::vector<int64_t>* deviceIds, RecordQueue* outQueue) {
  // A list of exactly the maximum size still passes. The test comes before the size is narrowed to
  // int32_t and before anything is sent.
  if (deviceIds != nullptr && deviceIds->size() > QZW_VMS_DEVICE_IDS_MAX) return -7;
  VmsArgs args = VmsArgsOf(organization);
  // Slot 0 is for the name. A null name leaves the slot unset, while an empty string still fills
  // it; adding and editing rely on that difference.
  if (name != nullptr) args.values[0] = {"name", VMS_VALUE_TEXT, name, 0};
  // Slot 1 is for the id under the key that the caller chose. Zero means no id, so a folder added
  // with parentId 0 carries no parentId value.
  if (idValue != 0) args.values[1] = {idKey, VMS_VALUE_INT64, nullptr, idValue};
  // The list points into the caller's vector, so that vector must stay alive and unchanged until
  // VmsSend returns. An empty vector still sets the list, with a count of 0, whereas a null
  // pointer leaves it unset.
  if (deviceIds != nullptr) args.list = {"deviceIdList", deviceIds->data(), (int32_t)deviceIds->size(), VMS_VALUE_INT64};
  return VmsSend(engine, id, args, outQueue);
}

// Shared reader for requests whose reply is only a status. The id must be the one the request was
// sent with, because the row's comm name selects the values stored for commId. The text in what is
// used only for the log line.
int ReadWriteStatus(QZWCOMMUNICATION* engine, int commId, VmsRequestId id, QZWVMSResult_s* status, const char* what) {
  int r = VmsReadStatus(engine, commId, VmsRow(id).comm, status);
  if (r != 0) QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "******** Failed to get result of %s ********\n", what);
  return r;
}

// Reads a folder group into the list, one struct per row. The fields argument is how many leading
// entries of kFolderFields to use and must not exceed kFolderFieldCount.
int FolderRows(QZWCOMMUNICATION* engine, int commId, VmsRequestId id, size_t fields,
                QZArrayList<QZWFavorites_s>* list) {
  if (engine == nullptr || list == nullptr) return -1;
  const char* comm = VmsRow(id).comm;
  // The number of id values decides the number of rows. A count of zero or below skips the loop
  // and returns 0 with the list unchanged.
  int n = engine->GetGroupValueCount("id", kVmsResult, commId, comm);
  int r = 0;
  for (int i = 0; i < n; ++i) {
    // A new zeroed struct for each row keeps values of the previous row from showing through, and
    // leaves parentId at 0 when that field is not read.
    QZWFavorites_s folder{};
    // A row that fails to read is still appended and the loop goes on. Codes are combined by OR,
    // so a non-zero result says that something failed but need not equal a single code: -1 and -7
    // together give -1.
    r |= VmsReadGroupRow(engine, commId, comm, kVmsResult, i, kFolderFields, fields, &folder);
    // A failed append ends the read at once; rows appended before it stay in the list.
    if (list->AppendCopy(folder) != 0) return -1;
  }
  return r;
}

}  // namespace

// A null name becomes an empty text so that the name slot is filled in any case. With parentId 0
// the request names no parent.
int QZWCOMMHLCLOUD::AddFavorites(const char* organization, const char* name, int64_t parentId,
                                 const std::vector<int64_t>& deviceIds, RecordQueue* outQueue) {
  return SendFolder(pComm, VMS_REQ_ADD_FAVORITES, organization, name != nullptr ? name : "", "parentId", parentId,
                    &deviceIds, outQueue);
}

// The folder being edited travels as favoritesId, in the slot that AddFavorites uses for parentId.
// The name and the device list are passed on even when empty.
int QZWCOMMHLCLOUD::EditFavorites(const char* organization, const char* name, int64_t favoritesId,
                                  const std::vector<int64_t>& deviceIds, RecordQueue* outQueue) {
  return SendFolder(pComm, VMS_REQ_EDIT_FAVORITES, organization, name != nullptr ? name : "", "favoritesId",
                    favoritesId, &deviceIds, outQueue);
}

// The null name and null device list leave the id as the only value. This request uses the key id,
// not favoritesId.
int QZWCOMMHLCLOUD::DeleteFavorites(const char* organization, int64_t favoritesId, RecordQueue* outQueue) {
  return SendFolder(pComm, VMS_REQ_DELETE_FAVORITES, organization, nullptr, "id", favoritesId, nullptr, outQueue);
}

int QZWCOMMHLCLOUD::GetRootFavorites(const char* organization, RecordQueue* outQueue) {
  return VmsSend(pComm, VMS_REQ_ROOT_FAVORITES, VmsArgsOf(organization), outQueue);
}

// Same shape as deleting, but keyed by favoritesId. The reply is read by OnGetChildrenFavorites.
int QZWCOMMHLCLOUD::GetChildrenFavorites(const char* organization, int64_t favoritesId, RecordQueue* outQueue) {
  return SendFolder(pComm, VMS_REQ_CHILDREN_FAVORITES, organization, nullptr, "favoritesId", favoritesId, nullptr,
                    outQueue);
}

// Builds its arguments itself because it needs two ids, while SendFolder has room for a name and
// one id.
int QZWCOMMHLCLOUD::AddFavoritesDevice(const char* organization, int64_t siteId, int64_t favoritesId,
                                       const std::vector<int64_t>& deviceIds, RecordQueue* outQueue) {
  // Keeps the same limit and the same -7 as SendFolder, which this path does not go through.
  if (deviceIds.size() > QZW_VMS_DEVICE_IDS_MAX) return -7;
  VmsArgs args = VmsArgsOf(organization);
  // With no name to send, slot 0 holds the folder id and slot 1 the site id. Each is left out when
  // zero, as in SendFolder.
  if (favoritesId != 0) args.values[0] = {"favoritesId", VMS_VALUE_INT64, nullptr, favoritesId};
  if (siteId != 0) args.values[1] = {"siteId", VMS_VALUE_INT64, nullptr, siteId};
  // The ids are borrowed from deviceIds, which has to outlive the send below.
  args.list = {"deviceIdList", deviceIds.data(), (int32_t)deviceIds.size(), VMS_VALUE_INT64};
  return VmsSend(pComm, VMS_REQ_ADD_FAVORITES_DEVICE, args, outQueue);
}

int QZWCOMMHLCLOUD::DeleteFavoritesDevice(const char* organization, int64_t favoritesId,
                                          const std::vector<int64_t>& deviceIds, RecordQueue* outQueue) {
  return SendFolder(pComm, VMS_REQ_DELETE_FAVORITES_DEVICE, organization, nullptr, "favoritesId", favoritesId,
                    &deviceIds, outQueue);
}

// The reply's result is read back as one JSON text by OnGetDeviceInFavoritesToJson, not as group
// rows like the folder requests.
int QZWCOMMHLCLOUD::GetDeviceInFavoritesToJson(const char* organization, int64_t favoritesId,
                                               RecordQueue* outQueue) {
  return SendFolder(pComm, VMS_REQ_FAVORITES_DEVICES, organization, nullptr, "id", favoritesId, nullptr, outQueue);
}

int QZWCOMMHLCLOUD::DeleteView(const char* organization, int64_t viewId, RecordQueue* outQueue) {
  return SendFolder(pComm, VMS_REQ_DELETE_VIEW, organization, nullptr, "id", viewId, nullptr, outQueue);
}

// Answered by OnGetViewDetail, which takes the devices out of the deviceList array in the result
// text.
int QZWCOMMHLCLOUD::GetViewDetail(const char* organization, int64_t viewId, RecordQueue* outQueue) {
  return SendFolder(pComm, VMS_REQ_VIEW_DETAIL, organization, nullptr, "id", viewId, nullptr, outQueue);
}

int QZWCOMMHLCLOUD::OnAddFavorites(int commId, QZWVMSResult_s* status, const char*) {
  return ReadWriteStatus(pComm, commId, VMS_REQ_ADD_FAVORITES, status, "adding favorites");
}

int QZWCOMMHLCLOUD::OnEditFavorites(int commId, const char*, QZWVMSResult_s* status) {
  return ReadWriteStatus(pComm, commId, VMS_REQ_EDIT_FAVORITES, status, "editing favorites");
}

int QZWCOMMHLCLOUD::OnDeleteFavorites(int commId, const char*, int64_t, QZWVMSResult_s* status) {
  return ReadWriteStatus(pComm, commId, VMS_REQ_DELETE_FAVORITES, status, "deleting favorites");
}

int QZWCOMMHLCLOUD::OnDeleteFavoritesDevice(int commId, int64_t, QZWVMSResult_s* status) {
  return ReadWriteStatus(pComm, commId, VMS_REQ_DELETE_FAVORITES_DEVICE, status, "deleting devices from favorites");
}

int QZWCOMMHLCLOUD::OnDeleteView(int commId, QZWVMSResult_s* status, const char*, int64_t) {
  return ReadWriteStatus(pComm, commId, VMS_REQ_DELETE_VIEW, status, "deleting view");
}

// One field fewer than the table leaves out parentId, which therefore stays 0 in the root folders
// handed back.
int QZWCOMMHLCLOUD::OnGetRootFavorites(int commId, QZArrayList<QZWFavorites_s>* list, const char*) {
  return FolderRows(pComm, commId, VMS_REQ_ROOT_FAVORITES, kFolderFieldCount - 1, list);
}

// Reads the whole table, so each child folder also carries its parentId.
int QZWCOMMHLCLOUD::OnGetChildrenFavorites(int commId, QZArrayList<QZWFavorites_s>* list, const char*, int64_t) {
  return FolderRows(pComm, commId, VMS_REQ_CHILDREN_FAVORITES, kFolderFieldCount, list);
}

// Reads the overall outcome into result and one entry per device into list. A failure in one part
// does not stop the others, so both may be partly filled when the return value is non-zero.
int QZWCOMMHLCLOUD::OnAddFavoritesDevice(int commId, int64_t favoritesId, QZWFavoritesAddResult_s* result,
                                         std::vector<QZWFavoritesDeviceResult_s>* list) {
  if (pComm == nullptr || result == nullptr || list == nullptr) return -1;
  const char* comm = VmsRow(VMS_REQ_ADD_FAVORITES_DEVICE).comm;
  std::string message;
  int r = pComm->GetValueString(&message, "message", commId, comm);
  // Copied only after a good read; otherwise result->message keeps what the caller had in it.
  if (r == 0) UtilCopyText(result->message, sizeof(result->message), message.c_str());
  r |= pComm->GetValueInt(&result->errorCode, "errorCode", commId, comm);
  r |= pComm->GetValueInt(&result->totalNum, "totalNum", commId, comm);
  r |= pComm->GetValueInt(&result->failNum, "failNum", commId, comm);
  // These rows stand in a group named list, not in the kVmsResult group that the folder readers
  // use.
  int n = pComm->GetGroupValueCount("id", "list", commId, comm);
  for (int i = 0; i < n; ++i) {
    QZWFavoritesDeviceResult_s added{};
    r |= VmsReadGroupRow(pComm, commId, comm, "list", i, kAddedFields, 3, &added);
    list->push_back(added);
  }
  // Logged once after all reads, whichever of them failed.
  if (r != 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "******** Failed to get result of adding devices to favorites %lld ********\n",
           (long long)favoritesId);
  }
  return r;
}

// Parses the result text as a JSON array and appends one struct per element. The favoritesId
// argument serves only the log line; the id stored in each device comes from the reply.
int QZWCOMMHLCLOUD::OnGetDeviceInFavoritesToJson(int commId, int64_t favoritesId,
                                                 QZArrayList<QZWFavoritesDevice_s>* list) {
  if (pComm == nullptr || list == nullptr) return -1;
  std::string text;
  int read = pComm->GetValueString(&text, kVmsResult, commId, VmsRow(VMS_REQ_FAVORITES_DEVICES).comm);
  if (read != 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "******** Failed to get device list from favorites %lld ********\n",
           (long long)favoritesId);
    return read;
  }
  // Text that does not parse gives a null root, and a root that is not an array is not walked.
  // Both end with 0 and an unchanged list, so a return of 0 does not prove that devices were
  // found.
  cJSON* root = cJSON_Parse(text.c_str());
  for (const cJSON* item = cJSON_IsArray(root) ? root->child : nullptr; item != nullptr; item = item->next) {
    QZWFavoritesDevice_s d{};
    // The ids start at -1 rather than 0, before the reader fills in what the item holds.
    d.id = d.favoritesId = d.siteId = -1;
    VmsReadJsonFields(item, kFavoriteDeviceFields, sizeof(kFavoriteDeviceFields) / sizeof(kFavoriteDeviceFields[0]),
                      &d);
    d.online = FavoriteOnline(item, "onlineStatus") ? 1 : 0;
    d.parentOnline = FavoriteOnline(item, "parentOnlineStatus") ? 1 : 0;
    if (list->AppendCopy(d) != 0) {
      // The parsed tree belongs to this method and must be released on this early return too.
      cJSON_Delete(root);
      return -1;
    }
  }
  cJSON_Delete(root);
  return 0;
}

int QZWCOMMHLCLOUD::OnGetViewDetail(int commId, QZArrayList<QZWViewDevice_s>* list, const char* organization,
                                    int64_t viewId) {
  if (pComm == nullptr || list == nullptr) return -1;
  std::string text;
  int read = pComm->GetValueString(&text, kVmsResult, commId, VmsRow(VMS_REQ_VIEW_DETAIL).comm);
  if (read != 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "******** Failed to get view %lld detail list for organization %s ********\n",
           (long long)viewId, organization != nullptr ? organization : "");
    return read;
  }
  cJSON* root = cJSON_Parse(text.c_str());
  // The result is an object here, so the array is first looked up under deviceList. A null root, a
  // missing key or a value of another type leads to an empty walk and a return of 0.
  const cJSON* devices = root != nullptr ? cJSON_GetObjectItemCaseSensitive(root, "deviceList") : nullptr;
  for (const cJSON* item = cJSON_IsArray(devices) ? devices->child : nullptr; item != nullptr; item = item->next) {
    QZWViewDevice_s d{};
    // The ids and the window number start at -1, which keeps window 0 distinct from the initial
    // value; hasAuth starts at 0.
    d.siteId = d.deviceId = -1;
    d.windowNumId = -1;
    VmsReadJsonFields(item, kViewDeviceFields, sizeof(kViewDeviceFields) / sizeof(kViewDeviceFields[0]), &d);
    if (list->AppendCopy(d) != 0) {
      cJSON_Delete(root);
      return -1;
    }
  }
  cJSON_Delete(root);
  return 0;
}

// Sets its values one by one instead of using VmsSend, since they belong to three groups: sort,
// page and query.
int QZWCOMMHLCLOUD::GetViewPage(const char* organization, const char* sortDirection, const char* sortName, int type,
                                int size, int number, RecordQueue* outQueue) {
  char path[VMS_PATH_BYTES];
  const VmsRequestRow& row = VmsRow(VMS_REQ_VIEW_PAGE);
  // The path is built before a communication id is taken, so a path that cannot be formatted ends
  // with -7 and no values set.
  if (VmsFormatPath(path, sizeof(path), row, VmsArgsOf(organization)) != 0) return -7;
  if (pComm == nullptr) return -1;
  // The id ties the setters below to the final call; all of them must use the same id and the same
  // row.comm.
  int id = QZWCOMMUNICATION::GenCommID();
  CloudSetterResult result;
  if (sortDirection != nullptr && sortDirection[0] != '\0') {
    result.Add(pComm->SetGroupValueCharAt(id, sortDirection, 0, "sortDirection", "sort", row.comm));
  }
  if (sortName != nullptr && sortName[0] != '\0') {
    result.Add(pComm->SetGroupValueCharAt(id, sortName, 0, "name", "sort", row.comm));
  }
  // A size of 0 is left out, but number 0 and type 0 are sent, so callers leave those two out by
  // passing a negative value such as -1.
  if (size > 0) result.Add(pComm->SetGroupValueInt(id, size, "size", "page", row.comm));
  if (number >= 0) result.Add(pComm->SetGroupValueInt(id, number, "number", "page", row.comm));
  if (type >= 0) result.Add(pComm->SetGroupValueInt(id, type, "type", "query", row.comm));
  // The setter codes are gathered in result, and one failure is enough to keep the request from
  // being sent.
  if (result.Failed()) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "******** Failed to send request to get view list for organization %s ********\n",
           organization != nullptr ? organization : "");
    return result.First();
  }
  return pComm->CallMethodUrl(row.verb, path, row.entries, row.timeoutMs, outQueue, row.comm, id, nullptr);
}

int QZWCOMMHLCLOUD::OnGetViewPage(int commId, QZArrayList<QZWView_s>* list, QZWViewPageInfo_s* page,
                                  const char* organization) {
  // The counters are set to -1 right after this check, so when reading the result fails the caller
  // finds -1 in all five and not old values.
  if (pComm == nullptr || list == nullptr || page == nullptr) return -1;
  *page = QZWViewPageInfo_s{-1, -1, -1, -1, -1};
  std::string text;
  int read = pComm->GetValueString(&text, kVmsResult, commId, VmsRow(VMS_REQ_VIEW_PAGE).comm);
  if (read != 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "******** Failed to get view list for organization %s ********\n",
           organization != nullptr ? organization : "");
    return read;
  }
  cJSON* root = cJSON_Parse(text.c_str());
  // The page counters and the content array are looked up separately in one tree; a reply without
  // content can still fill the counters.
  const cJSON* pageObject = root != nullptr ? cJSON_GetObjectItemCaseSensitive(root, "page") : nullptr;
  VmsReadJsonFields(pageObject, kViewPageFields, sizeof(kViewPageFields) / sizeof(kViewPageFields[0]), page);
  const cJSON* content = root != nullptr ? cJSON_GetObjectItemCaseSensitive(root, "content") : nullptr;
  for (const cJSON* item = cJSON_IsArray(content) ? content->child : nullptr; item != nullptr; item = item->next) {
    QZWView_s v{};
    // The numbers start at -1 so that a type or count of 0 from the reply differs from the initial
    // value.
    v.type = v.deviceNum = v.screenNum = -1;
    v.id = -1;
    VmsReadJsonFields(item, kViewFields, sizeof(kViewFields) / sizeof(kViewFields[0]), &v);
    if (list->AppendCopy(v) != 0) {
      cJSON_Delete(root);
      return -1;
    }
  }
  cJSON_Delete(root);
  return 0;
}

namespace {

// The view's values and windows; a negative screen count is left out.
int SendView(QZWCOMMUNICATION* engine, VmsRequestId id, const char* organization, const char* name, int64_t number,
             const std::vector<QZWCOMMHLCLOUD::VmsViewWindow>& windows, int screenNum, RecordQueue* outQueue) {
  // The row supplies the verb, path pattern, timeout and comm name, so adding and modifying a view
  // differ here only in the row and in how number is used.
  const VmsRequestRow& row = VmsRow(id);
  char path[VMS_PATH_BYTES];
  if (VmsFormatPath(path, sizeof(path), row, VmsArgsOf(organization)) != 0) return -7;
  if (engine == nullptr) return -1;
  int commId = QZWCOMMUNICATION::GenCommID();
  CloudSetterResult result;
  // An empty name is left out here, unlike the folder requests, where an empty name is still
  // passed on.
  if (name != nullptr && name[0] != '\0') result.Add(engine->SetValueChar(commId, name, "name", row.comm));
  // The meaning of number depends on the request: the view type when adding, the view id when
  // modifying.
  if (id == VMS_REQ_ADD_VIEW) {
    // The narrowing loses nothing, because AddView passes an int that was merely widened to
    // int64_t on the way in.
    result.Add(engine->SetValueInt(commId, (int)number, "type", row.comm));
  } else {
    result.Add(engine->SetValueLong(commId, number, "id", row.comm));
  }
  if (screenNum >= 0) {
    result.Add(engine->SetValueInt(commId, screenNum, "screenNum", row.comm));
  } else {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "******** Failed to %s for organization %s because of invalid view screen num %d ********\n",
           row.comm, organization != nullptr ? organization : "", screenNum);
  }
  // Each window's position in the vector becomes its index in deviceList, so the four values of
  // windows[1] all go to index 1. The loop ends after the first window with a failed setter.
  for (size_t i = 0; i < windows.size() && !result.Failed(); ++i) {
    const QZWCOMMHLCLOUD::VmsViewWindow& w = windows[i];
    result.Add(engine->SetGroupValueLongAt(commId, w.siteId, (int)i, "siteId", "deviceList", row.comm));
    result.Add(engine->SetGroupValueLongAt(commId, w.deviceId, (int)i, "deviceId", "deviceList", row.comm));
    result.Add(engine->SetGroupValueIntAt(commId, w.windowNumId, (int)i, "windowNumId", "deviceList", row.comm));
    result.Add(engine->SetGroupValueCharAt(commId, w.devId.c_str(), (int)i, "devId", "deviceList", row.comm));
  }
  // Nothing is sent when a value could not be set.
  if (result.Failed()) return result.First();
  return engine->CallMethodUrl(row.verb, path, row.entries, row.timeoutMs, outQueue, row.comm, commId, nullptr);
}

}  // namespace

// The type travels through SendView's number argument, and the request id makes it go out under
// the key type.
int QZWCOMMHLCLOUD::AddView(const char* organization, const char* name, int type,
                            const std::vector<VmsViewWindow>& windows, int screenNum, RecordQueue* outQueue) {
  return SendView(pComm, VMS_REQ_ADD_VIEW, organization, name, type, windows, screenNum, outQueue);
}

// The view id takes the number argument and goes out as a 64-bit value under the key id.
int QZWCOMMHLCLOUD::ModifyView(const char* organization, int64_t viewId, const char* name,
                               const std::vector<VmsViewWindow>& windows, int screenNum, RecordQueue* outQueue) {
  return SendView(pComm, VMS_REQ_MODIFY_VIEW, organization, name, viewId, windows, screenNum, outQueue);
}

int QZWCOMMHLCLOUD::OnAddView(int commId, QZWVMSResult_s* status, const char*) {
  return ReadWriteStatus(pComm, commId, VMS_REQ_ADD_VIEW, status, "adding view");
}

int QZWCOMMHLCLOUD::OnModifyView(int commId, QZWVMSResult_s* status, const char*, int64_t) {
  return ReadWriteStatus(pComm, commId, VMS_REQ_MODIFY_VIEW, status, "modifying view");
}
