// The VMS request family as data: each row names its comm, its verb, the
// path its ids are written into, the entries its body carries and its
// time-out. One builder (VmsSend) walks a row; the members of the request
// class are thin named entries over it, and their readers take the comm of
// the same row.
//
// The URL that reaches the server is the path, "/" and the comm name on
// the VMS REST transport. Ids go into the path only in a form that cannot
// change the resource addressed: an organisation id is percent-encoded
// (it comes from the caller or from a reply), numbers are written in
// decimal. A path that does not fit is refused, never cut.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

class QZWCOMMUNICATION;
struct RecordQueue;

#define VMS_PATH_TEXTS 2
#define VMS_PATH_NUMBERS 3
#define VMS_VALUES 10
#define VMS_PATH_BYTES 288
#define VMS_DEFAULT_TIMEOUT_MS 5000

enum VmsRequestId {
  VMS_REQ_TEMPKEY_LOGIN = 0,
  VMS_REQ_START_LAUNCH,
  VMS_REQ_LAUNCH_STATUS,
  VMS_REQ_USER_VMS_LIST,
  VMS_REQ_CURRENT_USER,
  VMS_REQ_PERMISSIONS,
  VMS_REQ_TEMPKEY,
  VMS_REQ_KORVAT_INFO,
  VMS_REQ_ROOT_PROJECTS,
  VMS_REQ_CHILDREN_PROJECTS,
  VMS_REQ_PROJECT_FOREST,
  VMS_REQ_SITE_DEVICE_TREE,
  VMS_REQ_ROOT_REGIONS,
  VMS_REQ_CHILDREN_REGIONS,
  VMS_REQ_DEVICE_NUM_IN_REGIONS,
  VMS_REQ_REALTIME_ALARMS,
  VMS_REQ_ALARM_PAGE,
  VMS_REQ_ALARM_PAGE_OF_SOURCES,
  VMS_REQ_UNREAD_ALARM_NUM,
  VMS_REQ_BATCH_DELETE_ALARMS,
  VMS_REQ_BATCH_MARK_READ_ALARMS,
  VMS_REQ_ALARM_EVENT_TYPES,
  VMS_REQ_RESET_DEVICE_PASSWORD,
  VMS_REQ_UPDATE_DEVICE_PASSWORD,
  VMS_REQ_RELAY_SERVER_URL,
  VMS_REQ_SERVER_COMPONENT,
  VMS_REQ_ADD_FAVORITES,
  VMS_REQ_EDIT_FAVORITES,
  VMS_REQ_DELETE_FAVORITES,
  VMS_REQ_ROOT_FAVORITES,
  VMS_REQ_CHILDREN_FAVORITES,
  VMS_REQ_ADD_FAVORITES_DEVICE,
  VMS_REQ_DELETE_FAVORITES_DEVICE,
  VMS_REQ_FAVORITES_DEVICES,
  VMS_REQ_DELETE_VIEW,
  VMS_REQ_VIEW_DETAIL,
  VMS_REQ_VIEW_PAGE,
  VMS_REQ_ADD_VIEW,
  VMS_REQ_MODIFY_VIEW,
  VMS_REQ_EVIDENCE_DETAIL,
  VMS_REQ_EVIDENCE_PAGE,
  VMS_REQ_EVIDENCE_FILE_PAGE,
  VMS_REQ_PREDEFINED_TAGS,
  VMS_REQ_CALENDAR,
  VMS_REQ_VIDEO_REPLAY_DETAIL,
  VMS_REQ_CHANNEL_VIDEO_RESULT,
  VMS_REQ_SCHEDULE_IMAGES,
  VMS_REQ_LOCAL_TIMELINE,
  VMS_REQ_EVENT_THUMBNAILS,
  VMS_REQ_REPLAY_DETAIL,
  VMS_REQ_ADD_EVIDENCE,
  VMS_REQ_EDIT_EVIDENCE,
  VMS_REQ_DELETE_EVIDENCES,
  VMS_REQ_DELETE_EVIDENCE_FILES,
  VMS_REQ_SITE_DEVICES,
  VMS_REQ_DEVICE_IN_REGION,
  VMS_REQ_DEVICE_DETAILS,
  VMS_REQ_DEVICE_PAGE,
  VMS_REQ_BASIC_INFOS,
  VMS_REQ_COUNT
};

enum VmsVerb : int32_t { VMS_POST = 0, VMS_GET = 1 };

// One request. path holds "%s" for a text id and "%lld" or "%d" for a
// number, taken in order from the call's texts and numbers; prefixed rows
// put the call's prefix (may be null) before the path.
struct VmsRequestRow {
  const char* comm;
  VmsVerb verb;
  const char* path;
  const char* entries;
  int32_t timeoutMs;
  bool prefixed;
};

enum VmsValueKind : int32_t { VMS_VALUE_NONE = 0, VMS_VALUE_TEXT, VMS_VALUE_INT, VMS_VALUE_INT64 };

// One body value: its key and its value of that kind, in the group named
// (null: at the body's top), in row `row` of a table group (-1: a group
// that is one object).
struct VmsValue {
  const char* key;
  VmsValueKind kind;
  const char* text;
  int64_t number;
  const char* group = nullptr;
  int32_t row = -1;
};

// A list of the body: element i of key is values[i], or texts[i] for a
// list of texts.
struct VmsList {
  const char* key;
  const int64_t* values;
  int32_t count;
  VmsValueKind kind;  // VMS_VALUE_INT, VMS_VALUE_INT64 or VMS_VALUE_TEXT
  const char* const* texts = nullptr;
};

// The arguments of one call of a row.
struct VmsArgs {
  const char* prefix;
  const char* texts[VMS_PATH_TEXTS];
  int64_t numbers[VMS_PATH_NUMBERS];
  VmsValue values[VMS_VALUES];
  VmsList list;
};

const VmsRequestRow& VmsRow(VmsRequestId id);

// The arguments of a call whose path names the organisation alone.
VmsArgs VmsArgsOf(const char* organization);

// Writes the row's path with the call's ids into out (size bytes): 0, or -7
// for a missing or empty text id or a path that does not fit.
int VmsFormatPath(char* out, size_t size, const VmsRequestRow& row, const VmsArgs& args);

// The sort rows (name i with direction i; the caller has checked there are
// as many directions) and the page's size (above 0) and number (0 or
// more) of a paged request: the first failing setter's code, else 0.
int VmsSetSortAndPage(QZWCOMMUNICATION* engine, int commId, const char* comm, const std::vector<std::string>& names,
                      const std::vector<std::string>& directions, int size, int number);

// Sets the call's values and queues the row's request: the comm id, or -7
// (nothing queued) for a path refused by VmsFormatPath, -1 without an
// engine, else the first failing setter's code.
int VmsSend(QZWCOMMUNICATION* engine, VmsRequestId id, const VmsArgs& args, RecordQueue* outQueue);
