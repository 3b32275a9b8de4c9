// The recording searches of a device's playback and the seek of a playback
// stream: the recordings of one day, the days of a range that hold any, and
// moving a stream to a point of its recording.
#include "engine/comm/qzwcomm.h"

#include <stdio.h>
#include <string.h>
#include <time.h>

#include "engine/requests/qzwcommhlipc.h"
#include "engine/requests/system_storage/qzwcommhlipc_storage_records.h"
#include "engine/requests/system_storage/storage_request_table.h"
#include "vms-libs/util/qzwlog.h"

namespace {

// A search is sent under one section and its rows come back under another: the day search goes out
// as search_video_utility and is read from search_video_results. The count and row readers below
// must use the rows' names.
const char kSeekSection[] = "seconds";
const char kSearchVideoSection[] = "search_video_utility";
const char kSearchYearSection[] = "search_year_utility";
const char kSearchVideoRows[] = "search_video_results";
const char kSearchYearRows[] = "search_results";
// A day's search waits longer than the other playback requests.
const int kSearchVideoTimeoutMs = 10000;

// The local calendar day of a time as "YYYYMMDD"; false for a time the C
// library cannot place or a year outside 1 to 9999 (the device reads eight
// digits).
bool PlaybackLocalDay(int64_t seconds, char* out, size_t size) {
  // The cast is compared with the input so that, where time_t is narrower than 64 bits, a cut-off
  // time is refused instead of naming a wrong day.
  time_t t = static_cast<time_t>(seconds);
  struct tm local;
  if (static_cast<int64_t>(t) != seconds || localtime_r(&t, &local) == nullptr) return false;
  // tm_year counts from 1900, so 124 means 2024. It is widened before the addition so that an
  // extreme year cannot overflow int ahead of the range check.
  int64_t year = static_cast<int64_t>(local.tm_year) + 1900;
  if (year < 1 || year > 9999) return false;
  // 5 March 2024 gives "20240305", so n is 8 and a nine-byte buffer holds it with its terminator.
  // A smaller buffer would cut the text, and the second test turns that into false.
  int n = snprintf(out, size, "%04d%02d%02d", static_cast<int>(year), local.tm_mon + 1, local.tm_mday);
  return n == QZW_PLAYBACK_DATE_SIZE - 1 && static_cast<size_t>(n) < size;
}

// The seek passes 1 as the least count and the year search passes 0. A null list is accepted here
// just with a count of 0; a negative count fails either way.
bool PlaybackChannelsFit(const int* channels, int count, int least) {
  return count >= least && count <= QZW_PLAYBACK_CHANNELS && (count == 0 || channels != nullptr);
}

}  // namespace

// The request is built value by value under a fresh commId, and the first failing setter stops the
// ones after it. StorageSendDo is called even then: it receives the failed result together with
// the commId.
int QZWCOMMHLIPC::PlaybackSeek(int64_t seconds, const int* channels, int count, int type, const char* id,
                               RecordQueue* replyQueue, DeviceRoute route) {
  // The arguments are checked before GenCommID, so a refused call takes no id and stores no
  // values.
  if (seconds < 0 || !PlaybackChannelsFit(channels, count, 1) || id == nullptr || pComm == nullptr) {
    return QZWCOMMHLIPC_ERR;
  }
  int commId = QZWCOMMUNICATION::GenCommID();
  int result = pComm->SetGroupValueLong(commId, seconds, "seconds", kSeekSection, kPlaybackModule);
  if (result >= 0) result = pComm->SetGroupValueInt(commId, type, "type", kSeekSection, kPlaybackModule);
  if (result >= 0) result = pComm->SetGroupValueChar(commId, id, "id", kSeekSection, kPlaybackModule);
  if (result >= 0) result = StorageSetList(pComm, commId, channels, count, "channel", kSeekSection, kPlaybackModule);
  // The field list names the section and the four values set above; a field added to the request
  // has to be added in both places.
  return StorageSendDo(this, "PlaybackSeek", result, kPlaybackModule, "seconds ( seconds type id channel )",
                       QZWCOMMHLIPC_TIMEOUT_MS, commId, replyQueue, route, nullptr, 0);
}

// The day may be given as any moment within it, because PlaybackLocalDay reduces it to a date in
// this machine's time zone. The rows of the reply are then counted by GetSearchVideoCount and read
// one by one by OnSearchVideoUtility.
int QZWCOMMHLIPC::SearchVideoUtility(const char* id, int64_t day, int channel, int startIndex, int endIndex,
                                     RecordQueue* replyQueue, DeviceRoute route, int* outPassthroughId) {
  char date[QZW_PLAYBACK_DATE_SIZE];
  // The last test also fills date, so the text is ready once this line has passed.
  if (id == nullptr || pComm == nullptr || !PlaybackLocalDay(day, date, sizeof(date))) return QZWCOMMHLIPC_ERR;
  int commId = QZWCOMMUNICATION::GenCommID();
  const char* s = kSearchVideoSection;
  int result = pComm->SetGroupValueChar(commId, id, "id", s, kPlaybackModule);
  if (result >= 0) result = pComm->SetGroupValueChar(commId, date, "date", s, kPlaybackModule);
  if (result >= 0) result = pComm->SetGroupValueInt(commId, channel, "channel", s, kPlaybackModule);
  if (result >= 0) result = pComm->SetGroupValueInt(commId, startIndex, "start_index", s, kPlaybackModule);
  if (result >= 0) result = pComm->SetGroupValueInt(commId, endIndex, "end_index", s, kPlaybackModule);
  return StorageSendDo(this, "SearchVideoUtility", result, kPlaybackModule,
                       "search_video_utility ( id date channel start_index end_index )", kSearchVideoTimeoutMs, commId,
                       replyQueue, route, outPassthroughId, 1);
}

int QZWCOMMHLIPC::SearchYearUtility(const int* channels, int count, int64_t firstDay, int64_t lastDay,
                                    RecordQueue* replyQueue, DeviceRoute route) {
  char first[QZW_PLAYBACK_DATE_SIZE];
  char last[QZW_PLAYBACK_DATE_SIZE];
  // A null list is refused here even with a count of 0, which PlaybackChannelsFit alone would
  // accept. To search without naming channels, pass a non-null pointer and a count of 0.
  if (channels == nullptr || !PlaybackChannelsFit(channels, count, 0) || pComm == nullptr ||
      !PlaybackLocalDay(firstDay, first, sizeof(first)) || !PlaybackLocalDay(lastDay, last, sizeof(last))) {
    return QZWCOMMHLIPC_ERR;
  }
  int commId = QZWCOMMUNICATION::GenCommID();
  int result = StorageSetList(pComm, commId, channels, count, "channel", kSearchYearSection, kPlaybackModule);
  if (result >= 0) result = pComm->SetGroupValueChar(commId, first, "start_date", kSearchYearSection, kPlaybackModule);
  if (result >= 0) result = pComm->SetGroupValueChar(commId, last, "end_date", kSearchYearSection, kPlaybackModule);
  // The device takes the form without the list when no channel is named.
  const char* fieldSpec = count > 0 ? "search_year_utility ( channel start_date end_date )"
                                    : "search_year_utility (  start_date end_date )";
  return StorageSendDo(this, "SearchYearUtility", result, kPlaybackModule, fieldSpec, QZWCOMMHLIPC_TIMEOUT_MS, commId,
                       replyQueue, route, nullptr, 1);
}

int QZWCOMMHLIPC::GetSearchVideoCount(int commId) {
  return StorageRowCount(pComm, commId, kPlaybackModule, "startTime", kSearchVideoRows, QZW_SEARCH_VIDEO_RESULTS);
}

// Rows are counted by their "date" values; indexes from 0 to one below the count are the ones to
// hand to OnSearchYearUtility.
int QZWCOMMHLIPC::GetSearchYearCount(int commId) {
  return StorageRowCount(pComm, commId, kPlaybackModule, "date", kSearchYearRows, QZW_SEARCH_YEAR_RESULTS);
}

// Returns 0 whatever the three reads report, so the result tells just that the arguments were
// accepted. Set the outputs beforehand to recognise a value the row did not supply.
int QZWCOMMHLIPC::OnSearchVideoUtility(int commId, int index, int64_t* startTime, int64_t* endTime, int* type) {
  if (startTime == nullptr || endTime == nullptr || type == nullptr || index < 0 || pComm == nullptr) {
    return QZWCOMMHLIPC_ERR;
  }
  pComm->GetGroupValueLongAt(startTime, index, "startTime", kSearchVideoRows, commId, kPlaybackModule);
  pComm->GetGroupValueLongAt(endTime, index, "endTime", kSearchVideoRows, commId, kPlaybackModule);
  // The odd spelling is a lookup key; changing it here would ask for a different field.
  pComm->GetGroupValueIntAt(type, index, "vedio_type", kSearchVideoRows, commId, kPlaybackModule);
  return 0;
}

// Turns a row's "YYYYMMDD" into the time of noon on that local day. A row whose text cannot be
// read returns 0 with *day untouched, while a malformed date returns an error, so callers should
// preset *day to tell the first case from a real day.
int QZWCOMMHLIPC::OnSearchYearUtility(int commId, int index, int64_t* day) {
  if (day == nullptr || index < 0 || pComm == nullptr) return QZWCOMMHLIPC_ERR;
  // The spare bytes leave room for characters after the eight digits, so that the check below can
  // see them.
  char text[QZW_PLAYBACK_DATE_SIZE + 8];
  if (DevReadText(pComm, commId, kPlaybackModule, "date", kSearchYearRows, index, text, sizeof(text)) != 0) return 0;
  int year = 0, month = 0, mday = 0;
  char rest = '\0';
  // The extra %c catches trailing text: "20240305" converts three items and passes, while
  // "20240305x" converts four and is refused.
  if (sscanf(text, "%04d%02d%02d%c", &year, &month, &mday, &rest) != 3 || month < 1 || month > 12 || mday < 1 ||
      mday > 31 || year < 1900) {
    // A day the device garbled is no day: 0 would read as 1970.
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "year search row %d: no date\n", index);
    return QZWCOMMHLIPC_ERR;
  }
  struct tm noon;
  memset(&noon, 0, sizeof(noon));
  noon.tm_year = year - 1900;
  noon.tm_mon = month - 1;
  noon.tm_mday = mday;
  // Noon keeps the date steady when standard time is forced: where summer time is one hour ahead,
  // 12:00 becomes 13:00 on the clock, still the same day.
  noon.tm_hour = 12;
  noon.tm_isdst = 0;  // standard time, whatever the season
  time_t t = mktime(&noon);
  // mktime reports failure as -1. Days before 1970 give other negative values and are kept.
  if (t == static_cast<time_t>(-1)) return QZWCOMMHLIPC_ERR;
  *day = static_cast<int64_t>(t);
  return 0;
}
