// The request forms of the visitor, face-album, visit-history, ring-history
// and custom-voice calls of the cloud-service class, said as data: each
// form names its comm, how its path is chosen and the fields it sends,
// taken from one argument record. QZWCommHLCloudService::QueueBizForm is
// the one builder that walks them.
#pragma once
#include <stdint.h>

#include "engine/requests/cloud_services/qzwcommhlcloudservice.h"

// How a form's path is chosen: fixed, or by the caller's selector.
enum QZWBizPathKind {
  BIZ_PATH_FIXED,
  BIZ_PATH_BY_VISITOR,      // not 0 the visitor service, 0 the face album
  BIZ_PATH_BY_HISTORY,      // not 0 the visit history, 0 the face history
  BIZ_PATH_BY_RING_ALARM,   // not 0 the ring service, 0 the visitor service
  BIZ_PATH_BY_RING_HISTORY  // not 0 the ring service, 0 the visit history
};

enum QZWBizFieldKind {
  BIZ_FIELD_TEXT,  // required; in its group when it names one
  BIZ_FIELD_INT,
  BIZ_FIELD_LONG,            // a 64-bit number
  BIZ_FIELD_WATCHED_FILTER,  // "filterAnd" [{"isWatched"}], sent only for 0 or 1
  BIZ_FIELD_TEXT_LIST,       // texts[0 .. listCount - 1], none null
  BIZ_FIELD_LONG_LIST        // stamps[0 .. listCount - 1]
};

// Every value a form may take.
struct QZWBizCallArgs {
  int selector = 0;
  const char* deviceId = nullptr;
  int channelId = 0;
  const char* visitorId = nullptr;
  const char* sequenceId = nullptr;
  const char* date = nullptr;
  const char* startDate = nullptr;
  const char* endDate = nullptr;
  const char* text = nullptr;  // a comment, a voice's text or name
  int limit = 0;
  int start = 0;
  int type = 0;
  int comparisonType = 0;
  int activeComparisonType = 0;
  int isEnabled = 0;
  int watched = -1;
  int64_t startTimestamp = 0;
  int64_t endTimestamp = 0;
  const char* const* texts = nullptr;
  const int64_t* stamps = nullptr;
  int listCount = 0;
  const char* clientId = nullptr;
  const char* fileId = nullptr;
  const char* voiceType = nullptr;
  const char* tone = nullptr;
  const char* formatName = nullptr;
  int speechRate = 0;
  int sampleRate = 0;
  int bitWidth = 0;
  int channel = 0;
  int volume = 100;  // a conversion always asks for the full volume
  int retryTimes = 0;
  int state = 0;
};

struct QZWBizCallField {
  const char* key;
  QZWBizFieldKind kind;
  const char* QZWBizCallArgs::*text;
  int QZWBizCallArgs::*number;
  int64_t QZWBizCallArgs::*stamp;
  const char* group;  // null at the root of the body
};

#define QZW_BIZ_FORM_FIELDS_MAX 10

struct QZWBizCallForm {
  const char* comm;
  QZWBizPathKind pathKind;
  const char* path;  // BIZ_PATH_FIXED only
  QZWBizCallField fields[QZW_BIZ_FORM_FIELDS_MAX];
  int fieldCount;
};

enum QZWBizFormIndex : int {
  BIZ_FORM_VISITOR_PAGE,
  BIZ_FORM_COMPARISON_PAGE,
  BIZ_FORM_ADD_INTO_COMPARISON,
  BIZ_FORM_DELETE_FROM_COMPARISON,
  BIZ_FORM_COMPARISON_TYPE,
  BIZ_FORM_MODIFY_COMPARISON_TYPE,
  BIZ_FORM_ADD_WATCHED,
  BIZ_FORM_CANCEL_WATCHED,
  BIZ_FORM_VISITOR_INFO,
  BIZ_FORM_VISITOR_COMMENT,
  BIZ_FORM_DELETE_VISITOR,
  BIZ_FORM_HISTORY_VISITOR_PAGE,
  BIZ_FORM_HISTORY_VISITOR_DATE_PAGE,
  BIZ_FORM_ALARM_CONFIG,
  BIZ_FORM_MODIFY_ALARM_CONFIG,
  BIZ_FORM_HISTORY_PAGE,
  BIZ_FORM_HISTORY_CALENDAR,
  BIZ_FORM_HISTORY_COUNT_OF_DATE,
  BIZ_FORM_DELETE_HISTORY,
  BIZ_FORM_SINGLE_HISTORY_PAGE,
  BIZ_FORM_SINGLE_HISTORY_CALENDAR,
  BIZ_FORM_SINGLE_HISTORY_COUNT,
  BIZ_FORM_SINGLE_HISTORY_COUNT_OF_DATE,
  BIZ_FORM_VISITOR_COUNT_OF_DATE,
  BIZ_FORM_RING_PAGE,
  BIZ_FORM_CLEAN_RINGS,
  BIZ_FORM_WORDS_TO_VOICE,
  BIZ_FORM_TRANS_RESULT,
  BIZ_FORM_UPLOAD_NOTIFY,
  BIZ_FORM_UPLOAD_TOKEN,
  BIZ_FORM_VOICE_PAGE,
  BIZ_FORM_VOICE_LOCATIONS,
  BIZ_FORM_VOICE_TEXT,
  BIZ_FORM_DELETE_VOICES,
  BIZ_FORM_COUNT
};

// The arguments of a request on one device channel.
inline QZWBizCallArgs QZWBizOnChannel(int selector, const char* deviceId, int channelId) {
  QZWBizCallArgs a;
  a.selector = selector;
  a.deviceId = deviceId;
  a.channelId = channelId;
  return a;
}

const QZWBizCallForm& QZWBizForm(QZWBizFormIndex index);
// The path a form goes to with that selector.
const char* QZWBizPathOf(QZWBizPathKind kind, const char* fixed, int selector);
