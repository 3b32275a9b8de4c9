// The rows of the VMS request family and the one builder that walks them.
#include "engine/requests/vms/vms_request_table.h"

#include <inttypes.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "engine/comm/qzwcomm.h"
#include "engine/requests/cloud_account/cloud_request_util.h"
#include "vms-libs/util/qzwlog.h"

namespace {

// Turns a request id and its arguments into one REST call. The constant table gives each request
// its verb, path pattern, body entries and time-out. VmsSend looks up the row, lets VmsFormatPath
// write the call's ids into the pattern, stores the body values one by one under a fresh comm id
// and queues the call under that same id. A refused path, a null engine or a failing setter ends
// the call before anything is queued. The code keeps no changing state of its own, so a call
// depends on its arguments and the engine.
const char kAppVms[] = "/api/v1/app/vms";
const char kSites[] = "/api/v1/app/vms/%s/sites";
const char kAlarmMessages[] = "/api/v1/app/vms/%s/alarm-messages";
const char kConfigs[] = "/api/v1/app/vms/%s/configs";
const char kFavorites[] = "/api/v1/app/vms/%s/favorites";
const char kFavoritesDevice[] = "/api/v1/app/vms/%s/favoritesDevice";
const char kViews[] = "/api/v1/app/vms/%s/views";
const char kEvidences[] = "/api/v1/app/vms/%s/evidences";
const char kVideoReplay[] = "/api/v1/app/vms/%s/sites/%lld/video/replay";
const char kDevices[] = "/api/v1/app/vms/%s/devices";

// VmsRow indexes this table by the enum value, so the rows must stand in the order of
// VmsRequestId; the labels are plain comments that the compiler does not check. A new request
// needs its enum entry and its row at the same position, or the later ids pick their neighbour's
// row. The entries text lists body keys separated by spaces, with a group's keys in parentheses
// after its name, and goes to CallMethodUrl unchanged.
const VmsRequestRow kVmsRows[VMS_REQ_COUNT] = {
    /* VMS_REQ_TEMPKEY_LOGIN */ {"tempkeylogin", VMS_POST, "/api/v1/app/vms/%s", "", VMS_DEFAULT_TIMEOUT_MS, false},
    /* VMS_REQ_START_LAUNCH */
    {"startLaunch", VMS_POST, "/api/v1/vms/cloud-access/%s/launch", "", VMS_DEFAULT_TIMEOUT_MS, false},
    /* VMS_REQ_LAUNCH_STATUS */
    {"getLaunchStatus", VMS_GET, "/api/v1/vms/cloud-access/%s", "", VMS_DEFAULT_TIMEOUT_MS, false},
    /* VMS_REQ_USER_VMS_LIST */ {"getUserVmsList", VMS_POST, kAppVms, "", VMS_DEFAULT_TIMEOUT_MS, true},
    /* VMS_REQ_CURRENT_USER */ {"currentUser", VMS_GET, "/api/v1/app/vms/%s/users", "", VMS_DEFAULT_TIMEOUT_MS, false},
    /* VMS_REQ_PERMISSIONS */
    {"get-permissions", VMS_POST, "/api/v1/app/vms/%s/sites/%lld/users", "", VMS_DEFAULT_TIMEOUT_MS, false},
    /* VMS_REQ_TEMPKEY */ {"tempkey", VMS_GET, "/api/v1/vms", "", VMS_DEFAULT_TIMEOUT_MS, true},
    /* VMS_REQ_KORVAT_INFO */ {"info", VMS_GET, "/api/v1/vms/korvatIds", "", VMS_DEFAULT_TIMEOUT_MS, false},
    /* VMS_REQ_ROOT_PROJECTS */ {"get-roots", VMS_POST, kSites, "", VMS_DEFAULT_TIMEOUT_MS, false},
    /* VMS_REQ_CHILDREN_PROJECTS */ {"get-children", VMS_POST, kSites, "siteId", VMS_DEFAULT_TIMEOUT_MS, false},
    /* VMS_REQ_PROJECT_FOREST */
    {"get-forest", VMS_POST, kSites, "role isAdminModel showVideoPoint showNvr", VMS_DEFAULT_TIMEOUT_MS, false},
    /* VMS_REQ_SITE_DEVICE_TREE */
    {"siteDeviceTree", VMS_POST, "/api/v1/app/vms/%s/video", "searchValue", VMS_DEFAULT_TIMEOUT_MS, false},
    /* VMS_REQ_ROOT_REGIONS */
    {"regionRoots?hideEmpty=true", VMS_POST, "/api/v1/app/vms/%s/projects/%d/regions", "", VMS_DEFAULT_TIMEOUT_MS,
     false},
    /* VMS_REQ_CHILDREN_REGIONS */
    {"regionChildren?hideEmpty=true", VMS_POST, "/api/v1/app/vms/%s/projects/%d/regions/%d", "",
     VMS_DEFAULT_TIMEOUT_MS, false},
    /* VMS_REQ_DEVICE_NUM_IN_REGIONS */
    {"deviceNumInRegionList", VMS_POST, "/api/v1/app/vms/%s/devices", "ids", VMS_DEFAULT_TIMEOUT_MS, false},
    /* VMS_REQ_REALTIME_ALARMS */
    {"alarm-messages-list", VMS_POST, kAlarmMessages, "startTime endTime", VMS_DEFAULT_TIMEOUT_MS, false},
    /* VMS_REQ_ALARM_PAGE */
    {"alarm-messages-page", VMS_POST, kAlarmMessages,
     "sort ( name sortDirection ) page ( size number ) query ( types source startTime endTime readStatus )",
     VMS_DEFAULT_TIMEOUT_MS, false},
    /* VMS_REQ_ALARM_PAGE_OF_SOURCES */
    {"alarm-messages-page", VMS_POST, kAlarmMessages,
     "sort ( name sortDirection ) page ( size number ) query ( types sourceIds source startTime endTime readStatus )",
     VMS_DEFAULT_TIMEOUT_MS, false},
    /* VMS_REQ_UNREAD_ALARM_NUM */ {"unread-num", VMS_POST, kAlarmMessages, "", VMS_DEFAULT_TIMEOUT_MS, false},
    /* VMS_REQ_BATCH_DELETE_ALARMS */ {"batch-delete", VMS_POST, kAlarmMessages, "ids", VMS_DEFAULT_TIMEOUT_MS, false},
    /* VMS_REQ_BATCH_MARK_READ_ALARMS */ {"read-mark", VMS_POST, kAlarmMessages, "ids", VMS_DEFAULT_TIMEOUT_MS, false},
    /* VMS_REQ_ALARM_EVENT_TYPES */
    {"get-types", VMS_POST, "/api/v1/app/vms/%s/alarm-events", "", VMS_DEFAULT_TIMEOUT_MS, false},
    /* VMS_REQ_RESET_DEVICE_PASSWORD */
    {"reset", VMS_POST, "/api/v1/app/vms/%s/sites/%lld/devices/%lld/cloud", "username password",
     VMS_DEFAULT_TIMEOUT_MS, false},
    /* VMS_REQ_UPDATE_DEVICE_PASSWORD */
    {"updateDevicePassword", VMS_POST, "/api/v1/app/vms/%s/sites/%lld/devices", "deviceId devicePassword",
     VMS_DEFAULT_TIMEOUT_MS, false},
    /* VMS_REQ_RELAY_SERVER_URL */
    {"getRelayServerUrl", VMS_POST, kConfigs, "serverType deviceId", VMS_DEFAULT_TIMEOUT_MS, false},
    /* VMS_REQ_SERVER_COMPONENT */
    {"getServerComponent?isPersonal=true", VMS_GET, kConfigs, "", VMS_DEFAULT_TIMEOUT_MS, false},
    /* VMS_REQ_ADD_FAVORITES */
    {"addFavorites", VMS_POST, kFavorites, "name parentId deviceIdList", VMS_DEFAULT_TIMEOUT_MS, false},
    /* VMS_REQ_EDIT_FAVORITES */
    {"editFavorites", VMS_POST, kFavorites, "name favoritesId deviceIdList", VMS_DEFAULT_TIMEOUT_MS, false},
    /* VMS_REQ_DELETE_FAVORITES */ {"deleteFavorites", VMS_POST, kFavorites, "id", VMS_DEFAULT_TIMEOUT_MS, false},
    /* VMS_REQ_ROOT_FAVORITES */ {"getRootFavorites", VMS_POST, kFavorites, "", VMS_DEFAULT_TIMEOUT_MS, false},
    /* VMS_REQ_CHILDREN_FAVORITES */
    {"getChildrenFavorites", VMS_POST, kFavorites, "favoritesId", VMS_DEFAULT_TIMEOUT_MS, false},
    /* VMS_REQ_ADD_FAVORITES_DEVICE */
    {"addFavoritesDevice", VMS_POST, kFavoritesDevice, "favoritesId deviceIdList siteId", VMS_DEFAULT_TIMEOUT_MS,
     false},
    /* VMS_REQ_DELETE_FAVORITES_DEVICE */
    {"deleteFavoritesDevice", VMS_POST, kFavoritesDevice, "favoritesId deviceIdList", VMS_DEFAULT_TIMEOUT_MS, false},
    /* VMS_REQ_FAVORITES_DEVICES */
    {"getDeviceInFavoritesToJson", VMS_POST, kFavoritesDevice, "id", VMS_DEFAULT_TIMEOUT_MS, false},
    /* VMS_REQ_DELETE_VIEW */ {"deleteView", VMS_POST, kViews, "id", VMS_DEFAULT_TIMEOUT_MS, false},
    /* VMS_REQ_VIEW_DETAIL */ {"getViewDetail", VMS_POST, kViews, "id", VMS_DEFAULT_TIMEOUT_MS, false},
    /* VMS_REQ_VIEW_PAGE */
    {"getViewPage", VMS_POST, kViews, "sort ( name sortDirection ) page ( size number ) query ( type )",
     VMS_DEFAULT_TIMEOUT_MS, false},
    /* VMS_REQ_ADD_VIEW */
    {"addView", VMS_POST, kViews, "name screenNum type deviceList ( siteId deviceId windowNumId devId )",
     VMS_DEFAULT_TIMEOUT_MS, false},
    /* VMS_REQ_MODIFY_VIEW */
    {"modifyView", VMS_POST, kViews, "name screenNum id deviceList ( siteId deviceId windowNumId devId )",
     VMS_DEFAULT_TIMEOUT_MS, false},
    /* VMS_REQ_EVIDENCE_DETAIL */ {"getEvidenceDetail", VMS_POST, kEvidences, "id", VMS_DEFAULT_TIMEOUT_MS, false},
    /* VMS_REQ_EVIDENCE_PAGE */
    {"getEvidencePage", VMS_POST, kEvidences,
     "sort ( name sortDirection ) page ( size number ) query ( queryTypeTagId queryResultTagId queryDeviceId "
     "queryStartTime queryEndTime querySearchValue )",
     VMS_DEFAULT_TIMEOUT_MS, false},
    /* VMS_REQ_EVIDENCE_FILE_PAGE */
    {"getEvidenceFilePage", VMS_POST, kEvidences, "page ( number size )", VMS_DEFAULT_TIMEOUT_MS, false},
    /* VMS_REQ_PREDEFINED_TAGS */ {"getPredefinedTag", VMS_POST, kEvidences, "", VMS_DEFAULT_TIMEOUT_MS, false},
    /* VMS_REQ_CALENDAR */
    {"calendar", VMS_POST, kVideoReplay, "deviceId startLocalTime endLocalTime", VMS_DEFAULT_TIMEOUT_MS, false},
    /* VMS_REQ_VIDEO_REPLAY_DETAIL */
    {"video/replay/detail", VMS_POST, "/api/v1/vms/%s/sites/%lld", "deviceId devId uuid", 60000, false},
    /* VMS_REQ_CHANNEL_VIDEO_RESULT */
    {"get-channel-video-result", VMS_POST, "/api/v1/vms/%s/sites/%lld/devices/%lld", "date channel timeout", 60000,
     false},
    /* VMS_REQ_SCHEDULE_IMAGES */
    {"getScheduleImagesList", VMS_POST, "/api/v1/app/vms/%s/sites/%lld/devices/%lld",
     "startTime endTime index number event_feature eventType", 15000, false},
    /* VMS_REQ_LOCAL_TIMELINE */
    {"localTimelineQuery", VMS_POST, kVideoReplay, "page ( size number ) query ( deviceId startLocalTime endLocalTime )",
     10000, false},
    /* VMS_REQ_EVENT_THUMBNAILS */
    {"cloudEventThumbnail", VMS_POST, "/api/v1/vms/%s/sites/%lld/video/replay",
     "query ( deviceId startLocalTime endLocalTime order ) page ( number size )", 60000, false},
    /* VMS_REQ_REPLAY_DETAIL */ {"detail", VMS_POST, kVideoReplay, "deviceId uuid", VMS_DEFAULT_TIMEOUT_MS, false},
    /* VMS_REQ_ADD_EVIDENCE */
    {"addEvidence", VMS_POST, kEvidences, "name typeTagId resultTagId deviceId eventTime description tags",
     VMS_DEFAULT_TIMEOUT_MS, false},
    /* VMS_REQ_EDIT_EVIDENCE */
    {"editEvidence", VMS_POST, kEvidences,
     "id name typeTagId resultTagId deviceId clearDeviceLink eventTime description tags", VMS_DEFAULT_TIMEOUT_MS,
     false},
    /* VMS_REQ_DELETE_EVIDENCES */
    {"deleteEvidences", VMS_POST, kEvidences, "idList password", VMS_DEFAULT_TIMEOUT_MS, false},
    /* VMS_REQ_DELETE_EVIDENCE_FILES */
    {"deleteEvidenceFiles", VMS_POST, kEvidences, "evidenceId fileIdList", VMS_DEFAULT_TIMEOUT_MS, false},
    /* VMS_REQ_SITE_DEVICES */
    {"getSiteDeviceList", VMS_POST, "/api/v1/app/vms/%s/sites/%lld/devices", "deviceTypes", VMS_DEFAULT_TIMEOUT_MS,
     false},
    /* VMS_REQ_DEVICE_IN_REGION */
    {"deviceInRegion", VMS_POST, kDevices, "regionId projectId", VMS_DEFAULT_TIMEOUT_MS, false},
    /* VMS_REQ_DEVICE_DETAILS */ {"getDeviceDetails", VMS_POST, kDevices, "deviceId", 15000, false},
    /* VMS_REQ_DEVICE_PAGE */
    {"getIpcPage", VMS_POST, kDevices, "query ( siteId ) page ( size number ) sort ( name sortDirection )", 60000,
     false},
    /* VMS_REQ_BASIC_INFOS */ {"getBasicInfos", VMS_POST, kDevices, "deviceIds", VMS_DEFAULT_TIMEOUT_MS, false},
};

// Appends text percent-encoded (every byte but the unreserved ones), so
// that an id cannot end its segment, climb with "..", or start a query.
void AppendEncoded(std::string* out, const char* text) {
  // The dot is not among the plain characters, so it is encoded too: ".." becomes "%2E%2E" and
  // "a/b" becomes "a%2Fb".
  static const char kHex[] = "0123456789ABCDEF";
  // The bytes are read as unsigned because the digits are looked up by shifting: byte 0xC3 gives
  // indexes 12 and 3, thus "%C3", where a negative char would index before the start of kHex.
  for (const unsigned char* p = (const unsigned char*)text; *p != '\0'; ++p) {
    bool plain = (*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z') || (*p >= '0' && *p <= '9') || *p == '-' ||
                 *p == '_' || *p == '~';
    if (plain) {
      out->push_back((char)*p);
    } else {
      out->push_back('%');
      out->push_back(kHex[*p >> 4]);
      out->push_back(kHex[*p & 15]);
    }
  }
}

}  // namespace

// An id outside 0 to VMS_REQ_COUNT - 1 gives row 0 instead of an error. The reference is therefore
// always valid, but a caller cannot tell from it that the id was out of range.
const VmsRequestRow& VmsRow(VmsRequestId id) { return kVmsRows[id >= 0 && id < VMS_REQ_COUNT ? id : 0]; }

// The empty braces matter: they leave the prefix null, the numbers 0, each value's key null and
// the list's key null, which VmsSend takes as nothing to set. Only the pointer to organization is
// kept, so the text must outlive the use of the result.
VmsArgs VmsArgsOf(const char* organization) {
  VmsArgs args{};
  args.texts[0] = organization;
  return args;
}

// Walks the pattern once with separate counters for texts and numbers, so
// "%s/sites/%lld/devices/%lld" takes texts[0], numbers[0] and numbers[1]. With the text "a/b", the
// pattern of kSites gives "/api/v1/app/vms/a%2Fb/sites".
int VmsFormatPath(char* out, size_t size, const VmsRequestRow& row, const VmsArgs& args) {
  if (out == nullptr || size == 0) return -7;
  // Emptied before any check of the ids, so a refused path leaves an empty string in out and not
  // an older one.
  out[0] = '\0';
  // The prefix goes in as it stands, without encoding, and only for rows marked prefixed; other
  // rows ignore it even when the call sets one.
  std::string path = row.prefixed && args.prefix != nullptr ? args.prefix : "";
  int text = 0;
  int number = 0;
  for (const char* p = row.path; *p != '\0'; ++p) {
    if (p[0] == '%' && p[1] == 's') {
      // A pattern with more "%s" than VMS_PATH_TEXTS gets null here and is refused like a missing
      // id, so the array is not read past its end.
      const char* id = text < VMS_PATH_TEXTS ? args.texts[text++] : nullptr;
      if (id == nullptr || id[0] == '\0') {
        QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "******** %s: the organization id should not be null or empty! ********\n",
               row.comm);
        return -7;
      }
      AppendEncoded(&path, id);
      p += 1;
    } else if (p[0] == '%' && (p[1] == 'd' || (p[1] == 'l' && p[2] == 'l' && p[3] == 'd'))) {
      char digits[24];
      // Unlike a text, a number is not checked for being set: one the caller left out, or one
      // beyond VMS_PATH_NUMBERS, is written as 0.
      int64_t value = number < VMS_PATH_NUMBERS ? args.numbers[number++] : 0;
      // The longest 64-bit value, -9223372036854775808, takes 20 characters and the terminator, so
      // 24 bytes are enough. "%d" keeps only the low 32 bits: 4294967301 would be written as 5.
      snprintf(digits, sizeof(digits), "%" PRId64, p[1] == 'd' ? (int64_t)(int32_t)value : value);
      path += digits;
      // The loop's own step passes the '%', so this adds only the rest of the pattern: 1 for "%d",
      // 3 for "%lld".
      p += p[1] == 'd' ? 1 : 3;
    } else {
      path.push_back(*p);
    }
  }
  // Equality is refused too, since the terminator needs a byte: a buffer of VMS_PATH_BYTES (288)
  // takes at most 287 characters. The copy below relies on this check when it adds 1 for the
  // terminator.
  if (path.size() >= size) {
    // A cut path would address another resource.
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "******** Failed to send request to %s, path too long ********\n", row.comm);
    return -7;
  }
  memcpy(out, path.c_str(), path.size() + 1);
  return 0;
}

// Works on a comm id that the caller has already made, and must run before the request of that id
// is queued. It does not stop at a failing setter: the later ones are still called, and the first
// failure is what is returned.
int VmsSetSortAndPage(QZWCOMMUNICATION* engine, int commId, const char* comm, const std::vector<std::string>& names,
                      const std::vector<std::string>& directions, int size, int number) {
  CloudSetterResult r;
  // Bounded by the shorter list, so three names with two directions write rows 0 and 1 and no
  // half-filled third row.
  for (size_t i = 0; i < names.size() && i < directions.size(); ++i) {
    r.Add(engine->SetGroupValueCharAt(commId, names[i].c_str(), (int)i, "name", "sort", comm));
    r.Add(engine->SetGroupValueCharAt(commId, directions[i].c_str(), (int)i, "sortDirection", "sort", comm));
  }
  // The limits differ because 0 is a valid page number but not a valid size: size 0 with number 0
  // sets only the number. A value left out is not an error.
  if (size > 0) r.Add(engine->SetGroupValueInt(commId, size, "size", "page", comm));
  if (number >= 0) r.Add(engine->SetGroupValueInt(commId, number, "number", "page", comm));
  return r.First();
}

// The path is checked before the engine, so a bad id gives -7 even when the engine is null. No
// comm id is drawn until both checks have passed.
int VmsSend(QZWCOMMUNICATION* engine, VmsRequestId id, const VmsArgs& args, RecordQueue* outQueue) {
  const VmsRequestRow& row = VmsRow(id);
  char path[VMS_PATH_BYTES];
  if (VmsFormatPath(path, sizeof(path), row, args) != 0) return -7;
  if (engine == nullptr) return -1;
  // Ties the parts of the call together: each setter below stores its value under this id, and
  // CallMethodUrl gets the same id to send them.
  int commId = QZWCOMMUNICATION::GenCommID();
  CloudSetterResult result;
  // Visits all VMS_VALUES slots. A null key skips its slot and does not end the loop, so gaps
  // between the values do no harm; after the first failing setter the remaining slots are skipped.
  for (const VmsValue& v : args.values) {
    if (v.key == nullptr || result.Failed()) continue;
    // A null text under a set key is sent as an empty string; to leave a value out, its key must
    // be null.
    const char* text = v.text != nullptr ? v.text : "";
    switch (v.kind) {
      case VMS_VALUE_TEXT:
        // Picks one of three places for a text: key "name" in group "sort" with row 0 goes into
        // that row of the table, with row -1 into the group as a single object, and with a null
        // group to the body's top, whatever row says.
        if (v.group != nullptr && v.row >= 0) {
          result.Add(engine->SetGroupValueCharAt(commId, text, v.row, v.key, v.group, row.comm));
          break;
        }
        result.Add(v.group != nullptr ? engine->SetGroupValueChar(commId, text, v.key, v.group, row.comm)
                                      : engine->SetValueChar(commId, text, v.key, row.comm));
        break;
      case VMS_VALUE_INT:
        // The number is narrowed to int, so a value that may pass 32 bits has to be given as
        // VMS_VALUE_INT64.
        result.Add(v.group != nullptr ? engine->SetGroupValueInt(commId, (int)v.number, v.key, v.group, row.comm)
                                      : engine->SetValueInt(commId, (int)v.number, v.key, row.comm));
        break;
      case VMS_VALUE_INT64:
        result.Add(v.group != nullptr ? engine->SetGroupValueLong(commId, v.number, v.key, v.group, row.comm)
                                      : engine->SetValueLong(commId, v.number, v.key, row.comm));
        break;
      case VMS_VALUE_NONE:
        break;
    }
  }
  const VmsList& list = args.list;
  // The null key is tested first, so a call without a list never looks at the arrays. A count of 0
  // calls no setter at all, and a failure among the values above skips the list as well. The array
  // used must hold at least count elements.
  for (int32_t i = 0; list.key != nullptr && i < list.count && !result.Failed(); ++i) {
    if (list.kind == VMS_VALUE_TEXT) {
      result.Add(engine->SetValueCharAt(commId, list.texts[i] != nullptr ? list.texts[i] : "", i, list.key, row.comm));
    } else if (list.kind == VMS_VALUE_INT64) {
      result.Add(engine->SetValueLongAt(commId, list.values[i], i, list.key, row.comm));
    } else {
      // Takes any kind other than text and 64-bit, and narrows each element to int.
      result.Add(engine->SetValueIntAt(commId, (int)list.values[i], i, list.key, row.comm));
    }
  }
  // A single failure drops the whole request, so a partly filled body is not sent.
  if (result.Failed()) {
    // The values themselves are not logged: some are device passwords.
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "******** Failed to send request to %s ********\n", row.comm);
    return result.First();
  }
  // Sends the formatted path, not row.path, and the same row.comm that the setters used. Its
  // result is returned unchanged.
  return engine->CallMethodUrl(row.verb, path, row.entries, row.timeoutMs, outQueue, row.comm, commId, nullptr);
}
