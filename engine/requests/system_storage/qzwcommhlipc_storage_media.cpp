// Pages of a device's recorded events and of its recordings (the media
// list), and the counts of what a page leaves.
#include "engine/comm/qzwcomm.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "engine/requests/qzwcommhlipc.h"
#include "engine/requests/system_storage/qzwcommhlipc_storage_records.h"
#include "engine/requests/system_storage/storage_request_table.h"

namespace {

// Requests are written under the "get_" names and replies are read from the groups without that
// prefix, so each list needs both names.
const char kEventListSection[] = "get_event_list";
const char kEventRows[] = "event_list";
const char kMediaListSection[] = "get_media_list";
const char kMediaRows[] = "media_list";
// A 64-bit time as its decimal text, sign and end included.
const size_t kMediaTimeTextSize = 24;

// These are the plain int columns only. The file id is text and the times are 64-bit, so
// OnGetMediaList reads those three separately.
const DevReplyField kMediaNumberRow[] = {DEV_REPLY_INT("size", kMediaRows, MediaListEntry, size),
                                         DEV_REPLY_INT("channel", kMediaRows, MediaListEntry, channel),
                                         DEV_REPLY_INT("event_type", kMediaRows, MediaListEntry, eventType),
                                         DEV_REPLY_INT("media_type", kMediaRows, MediaListEntry, mediaType),
                                         DEV_REPLY_INT("index", kMediaRows, MediaListEntry, index)};
// The count is taken from the table, so a new int column needs only a new row above.
const int kMediaNumberCount = static_cast<int>(sizeof(kMediaNumberRow) / sizeof(kMediaNumberRow[0]));

// A null list is accepted only with a count of 0, and then only where least is 0. With least 1, a
// count of 0 is refused whatever the pointer.
bool MediaListFits(const int* list, int count, int least, int capacity) {
  return count >= least && count <= capacity && (count == 0 || list != nullptr);
}

// A reply time, decimal or hexadecimal after "0x"; a text that is no whole
// number leaves out as it was.
void MediaReadTime(QZWCOMMUNICATION* e, int commId, const char* key, int index, int64_t* out) {
  char text[kMediaTimeTextSize * 2];
  if (DevReadText(e, commId, kMediaModule, key, kMediaRows, index, text, sizeof(text)) != 0) return;
  // The base is settled here and not left to strtoll: with base 0 it would take a decimal text
  // such as "010" as octal 8, while this code reads it as 10.
  bool hex = text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const char* digits = hex ? text + 2 : text;
  // An empty text, or "0x" with nothing after it, has to stop here. strtoll would give 0 with end
  // at the terminator, which could pass the test below and store a time of 0.
  if (*digits == '\0') return;
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so an old value left there
  // would make a good time look bad.
  errno = 0;
  long long value = strtoll(digits, &end, hex ? 16 : 10);
  // The whole text has to be used up and in range: "0x10" stores 16, while "12ab" stops at the a
  // and stores nothing.
  if (errno == 0 && end != nullptr && *end == '\0') *out = static_cast<int64_t>(value);
}

int MediaPageNumber(QZWCOMMUNICATION* e, int commId, const char* key, int* value) {
  if (value == nullptr || e == nullptr) return QZWCOMMHLIPC_ERR;
  // The request's own module: the event and the media lists both page.
  return e->GetValueInt(value, key, commId, nullptr);
}

}  // namespace

int QZWCOMMHLIPC::GetEventList(const char* clientId, int startTime, int endTime, const int* channels, int channelCount,
                               int startIndex, int maxNum, RecordQueue* replyQueue, DeviceRoute route,
                               int* outPassthroughId) {
  // At least one channel and a page of at least one event are required. The times and startIndex
  // go out as given, with no check that the start comes before the end.
  if (!MediaListFits(channels, channelCount, 1, QZW_PLAYBACK_CHANNELS) || clientId == nullptr || maxNum < 1 ||
      pComm == nullptr) {
    return QZWCOMMHLIPC_ERR;
  }
  // All the values below are stored under this one id, and StorageSendDo receives the same id to
  // send them. The argument checks come first, so a refused call stores nothing.
  int commId = QZWCOMMUNICATION::GenCommID();
  const char* s = kEventListSection;
  // The writes are ORed and carry on after a failure; the combined result goes to StorageSendDo
  // along with the id.
  int result = pComm->SetGroupValueChar(commId, clientId, "client_id", s, kPlaybackModule);
  result |= pComm->SetGroupValueInt(commId, startTime, "start_time", s, kPlaybackModule);
  result |= pComm->SetGroupValueInt(commId, endTime, "end_time", s, kPlaybackModule);
  result |= StorageSetList(pComm, commId, channels, channelCount, "channel", s, kPlaybackModule);
  result |= pComm->SetGroupValueInt(commId, startIndex, "start_index", s, kPlaybackModule);
  result |= pComm->SetGroupValueInt(commId, maxNum, "max_num", s, kPlaybackModule);
  // The field text names the same keys as the writes above, so a key added in one place has to be
  // added in the other.
  return StorageSendDo(this, "GetEventList", result, kPlaybackModule,
                       "get_event_list ( client_id start_time end_time channel start_index max_num )",
                       QZWCOMMHLIPC_TIMEOUT_MS, commId, replyQueue, route, outPassthroughId, 0);
}

int QZWCOMMHLIPC::GetMediaList(int userId, int64_t startTime, int64_t endTime, int startIndex, int maxNum,
                               const int* channels, int channelCount, const int* eventTypes, int eventTypeCount,
                               const int* mediaTypes, int mediaTypeCount, RecordQueue* replyQueue, DeviceRoute route) {
  // Event types and media types may be empty lists, with a null pointer allowed; channels must
  // hold at least one entry.
  if (!MediaListFits(channels, channelCount, 1, QZW_PLAYBACK_CHANNELS) ||
      !MediaListFits(eventTypes, eventTypeCount, 0, QZW_MEDIA_TYPE_LIST) ||
      !MediaListFits(mediaTypes, mediaTypeCount, 0, QZW_MEDIA_TYPE_LIST) || pComm == nullptr) {
    return QZWCOMMHLIPC_ERR;
  }
  char start[kMediaTimeTextSize];
  char end[kMediaTimeTextSize];
  // The times are 64-bit and the number setter is used here for int values, so they travel as
  // decimal text. The longest, -9223372036854775808, is 20 characters and fits in 24 with its end.
  // The cast makes the argument match %lld on platforms where int64_t is a long.
  snprintf(start, sizeof(start), "%lld", static_cast<long long>(startTime));
  snprintf(end, sizeof(end), "%lld", static_cast<long long>(endTime));
  int commId = QZWCOMMUNICATION::GenCommID();
  const char* s = kMediaListSection;
  int result = pComm->SetGroupValueInt(commId, userId, "user_id", s, kMediaModule);
  result |= pComm->SetGroupValueChar(commId, start, "start_time", s, kMediaModule);
  result |= pComm->SetGroupValueChar(commId, end, "end_time", s, kMediaModule);
  result |= pComm->SetGroupValueInt(commId, startIndex, "start_index", s, kMediaModule);
  result |= pComm->SetGroupValueInt(commId, maxNum, "max_num", s, kMediaModule);
  result |= StorageSetList(pComm, commId, channels, channelCount, "channel", s, kMediaModule);
  result |= StorageSetList(pComm, commId, eventTypes, eventTypeCount, "event_type", s, kMediaModule);
  result |= StorageSetList(pComm, commId, mediaTypes, mediaTypeCount, "media_type", s, kMediaModule);
  return StorageSendDo(this, "GetMediaList", result, kMediaModule,
                       "get_media_list ( user_id start_time end_time start_index max_num channel event_type "
                       "media_type )",
                       QZWCOMMHLIPC_LONG_TIMEOUT_MS, commId, replyQueue, route, nullptr, 1);
}

int QZWCOMMHLIPC::GetEventListCount(int commId) {
  // Rows are counted by their start_time. The result is the bound for the index given to
  // OnGetEventList, which does not check the upper end itself.
  return StorageRowCount(pComm, commId, kPlaybackModule, "start_time", kEventRows, QZW_PLAYBACK_LIST_RESULTS);
}

int QZWCOMMHLIPC::GetMediaListCount(int commId) {
  // Media rows are counted by file_id, the column that names a recording.
  return StorageRowCount(pComm, commId, kMediaModule, "file_id", kMediaRows, QZW_PLAYBACK_LIST_RESULTS);
}

int QZWCOMMHLIPC::OnGetEventList(int commId, int index, int* startTime, int* endTime, int* eventType, int* channel) {
  if (startTime == nullptr || endTime == nullptr || eventType == nullptr || channel == nullptr || index < 0 ||
      pComm == nullptr) {
    return QZWCOMMHLIPC_ERR;
  }
  // The results of these four reads are dropped and the method returns 0 once its arguments pass,
  // even for a row past the end. Callers should preset the outputs and keep the index below
  // GetEventListCount.
  pComm->GetGroupValueIntAt(startTime, index, "start_time", kEventRows, commId, kPlaybackModule);
  pComm->GetGroupValueIntAt(endTime, index, "end_time", kEventRows, commId, kPlaybackModule);
  pComm->GetGroupValueIntAt(eventType, index, "event_type", kEventRows, commId, kPlaybackModule);
  pComm->GetGroupValueIntAt(channel, index, "channel", kEventRows, commId, kPlaybackModule);
  return 0;
}

int QZWCOMMHLIPC::OnGetMediaList(int commId, int index, MediaListEntry* entry) {
  if (entry == nullptr || index < 0 || pComm == nullptr) return QZWCOMMHLIPC_ERR;
  DevReadText(pComm, commId, kMediaModule, "file_id", kMediaRows, index, entry->fileId, sizeof(entry->fileId));
  // A time that is absent or malformed keeps the entry's old value and raises no error. An entry
  // reused for several rows should be cleared between them, or it could show the previous row's
  // times.
  MediaReadTime(pComm, commId, "start_time", index, &entry->startTime);
  MediaReadTime(pComm, commId, "end_time", index, &entry->endTime);
  DevReadReply(pComm, commId, kMediaModule, kMediaNumberRow, kMediaNumberCount, entry, index);
  return 0;
}

// This and OnGetTotalNum work on the reply to either list, since MediaPageNumber names no module.
// Unlike the row readers, they do return the outcome of the read.
int QZWCOMMHLIPC::OnGetRestNum(int commId, int* value) { return MediaPageNumber(pComm, commId, "rest_num", value); }

int QZWCOMMHLIPC::OnGetTotalNum(int commId, int* value) { return MediaPageNumber(pComm, commId, "total_num", value); }
