// The playback seek, the recording searches and the event and media list
// pages: each builder row the arguments, the time zone the days are told in
// and the body the device would receive (or the refusal); each reader row a
// reply through the comm core and what the readers make of it.
#include <gtest/gtest.h>
#include "engine/comm/qzwcomm.h"

#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <functional>
#include <string>

#include "engine/requests/qzwcommhlipc.h"
#include "engine/requests/system_storage/qzwcommhlipc_storage_records.h"
#include "tests/engine/requests/ipc_request_kit.h"

namespace storage_search_test {

using ipckit::kDirect;

// POSIX zone strings count westward, so the sign looks reversed: CST-8 is eight hours ahead of
// UTC. kCentral is one hour ahead, with summer time from the last Sunday of March to the last
// Sunday of October. These rule strings carry their own offsets, so the rows do not depend on the
// machine's zone database.
const char kUtc[] = "UTC0";
const char kPlus8[] = "CST-8";
const char kCentral[] = "CET-1CEST,M3.5.0,M10.5.0/3";
// 2024-03-01 12:00:00 UTC.
const int64_t kMarchFirstNoonUtc = 1709294400;

// Tells local days in zone for its lifetime, then puts the process's zone
// back as it was.
class LocalZone {
 public:
  // Switches the whole process to zone, not just one thread, so two of these objects must be
  // nested and must not overlap across threads.
  explicit LocalZone(const char* zone) {
    const char* old = getenv("TZ");
    had_ = old != nullptr;
    // The text is copied before setenv runs, because the pointer from getenv may no longer be
    // valid once the variable changes.
    if (had_) old_ = old;
    setenv("TZ", zone, 1);
    // Makes the C library take in the new TZ value, since localtime_r, for one, need not look at
    // the variable again by itself.
    tzset();
  }
  // Restoring in the destructor also covers a test body that returns early on a fatal assertion,
  // so the zone of one row does not leak into the next.
  ~LocalZone() {
    if (had_) {
      setenv("TZ", old_.c_str(), 1);
    } else {
      // An unset TZ differs from an empty one: unset means the system's default zone. had_ keeps
      // the two apart, which old_ alone could not.
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  bool had_ = false;
  std::string old_;
};

using SearchBuild = ipckit::BuildRequest;

// One row of the builder table. build is a stored call that runs inside the test, after zone has
// been applied. The day texts in body therefore follow the row's zone and not the one in force
// when the table was constructed.
struct SearchBuilderCase {
  const char* name;
  const char* zone;
  SearchBuild build;
  const char* body;  // null: refused, nothing queued
};

// Holds two entries, yet some rows pass QZW_PLAYBACK_CHANNELS + 1 as its length. A builder must
// therefore refuse the count before it reads the elements, or it would run past the end of this
// array.
const int kTwoChannels[] = {1, 2};
const int kNoTypes[] = {0};

// The lambda copies the pointers, not what they point at, so channels and id must outlive the
// table; the rows pass static arrays and literals. The type sent is one above the argument, padded
// to three digits: 0 becomes "001" and 1 becomes "002", while 3 is refused.
SearchBuild Seek(int64_t seconds, const int* channels, int count, int type, const char* id) {
  return [=](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) { return d->PlaybackSeek(seconds, channels, count, type, id, q, r); };
}

// The channel is fixed at 3. day is a moment in seconds, which the builder turns into a yyyymmdd
// date in the local zone.
SearchBuild DaySearch(const char* id, int64_t day, int startIndex, int endIndex) {
  return [=](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) {
    return d->SearchVideoUtility(id, day, 3, startIndex, endIndex, q, r);
  };
}

// The end lies 30 days after the start: from noon on 1 March 2024 this reaches noon on 31 March,
// hence "20240331" in the expected bodies. Noon keeps both ends well away from midnight in UTC.
SearchBuild YearSearch(const int* channels, int count) {
  return [=](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) {
    return d->SearchYearUtility(channels, count, kMarchFirstNoonUtc, kMarchFirstNoonUtc + 30 * 86400LL, q, r);
  };
}

// The times span 1 March 2024 in UTC, from midnight to midnight, and travel as plain seconds, so
// the zone has no part in them. The page starts at index 20; the rows vary the client, the channel
// count and the page size.
SearchBuild Events(const char* client, int count, int maxNum) {
  return [=](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) {
    return d->GetEventList(client, 1709251200, 1709337600, kTwoChannels, count, 20, maxNum, q, r);
  };
}

SearchBuild Media(int eventTypeCount, const int* mediaTypes, int mediaTypeCount) {
  // One element longer than a page takes, with zeros after 1 and 4, so the row that asks for
  // QZW_MEDIA_TYPE_LIST + 1 types reads real elements and is refused for its count alone. Being
  // static, the array outlives the returned lambda, which uses it without capturing it.
  static const int kEventTypes[QZW_MEDIA_TYPE_LIST + 1] = {1, 4};
  return [=](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) {
    return d->GetMediaList(7, 4102444800LL, 4102531200LL, 0, 50, kTwoChannels, 2, kEventTypes, eventTypeCount,
                           mediaTypes, mediaTypeCount, q, r);
  };
}

// Limits the rows pin down: 4102444800 exceeds 2147483647, so a signed 32-bit time would not hold
// it. 1 March noon plus 8 hours is 20:00 UTC, already 04:00 on 2 March in kPlus8. 253402300800 is
// the first second of year 10000, which four digits cannot name. In a year search, a count of 0
// with a list drops the channel key, whereas a null list is refused.
const SearchBuilderCase kSearchBuilders[] = {
    {"seek two channels to an hour", kUtc, Seek(3600, kTwoChannels, 2, 1, "pb-7"),
     "{\"method\":\"do\",\"playback\":{\"seconds\":{\"seconds\":\"3600\",\"type\":\"002\",\"id\":\"pb-7\","
     "\"channel\":[\"1\",\"2\"]}}}"},
    {"seek past 32 bits", kUtc, Seek(4102444800LL, kTwoChannels, 1, 0, "pb-7"),
     "{\"method\":\"do\",\"playback\":{\"seconds\":{\"seconds\":\"4102444800\",\"type\":\"001\",\"id\":\"pb-7\","
     "\"channel\":[\"1\"]}}}"},
    {"seek to negative seconds is refused", kUtc, Seek(-1, kTwoChannels, 2, 0, "pb-7"), nullptr},
    {"seek without channels is refused", kUtc, Seek(10, nullptr, 2, 0, "pb-7"), nullptr},
    {"seek of no channel is refused", kUtc, Seek(10, kTwoChannels, 0, 0, "pb-7"), nullptr},
    {"seek of more channels than a recorder has is refused", kUtc, Seek(10, kTwoChannels, QZW_PLAYBACK_CHANNELS + 1, 0, "pb-7"),
     nullptr},
    {"seek without a stream id is refused", kUtc, Seek(10, kTwoChannels, 2, 0, nullptr), nullptr},
    {"seek of type 3 is refused", kUtc, Seek(10, kTwoChannels, 2, 3, "pb-7"), nullptr},
    {"day search names the local day", kUtc, DaySearch("pb-7", kMarchFirstNoonUtc, 0, 99),
     "{\"method\":\"do\",\"playback\":{\"search_video_utility\":{\"id\":\"pb-7\",\"date\":\"20240301\",\"channel\":\"3\","
     "\"start_index\":\"0\",\"end_index\":\"99\"}}}"},
    {"day search east of UTC is on the next day", kPlus8, DaySearch("pb-7", kMarchFirstNoonUtc + 8 * 3600, 100, 65535),
     "{\"method\":\"do\",\"playback\":{\"search_video_utility\":{\"id\":\"pb-7\",\"date\":\"20240302\",\"channel\":\"3\","
     "\"start_index\":\"100\",\"end_index\":\"65535\"}}}"},
    {"day search past index 65535 is refused", kUtc, DaySearch("pb-7", kMarchFirstNoonUtc, 0, 65536), nullptr},
    {"day search without a stream id is refused", kUtc, DaySearch(nullptr, kMarchFirstNoonUtc, 0, 1), nullptr},
    {"day search of a year past four digits is refused", kUtc, DaySearch("pb-7", 253402300800LL, 0, 1), nullptr},
    {"day search of a year before 1 is refused", kUtc, DaySearch("pb-7", -62198755200LL, 0, 1), nullptr},
    {"year search of two channels", kUtc, YearSearch(kTwoChannels, 2),
     "{\"method\":\"do\",\"playback\":{\"search_year_utility\":{\"channel\":[\"1\",\"2\"],\"start_date\":\"20240301\","
     "\"end_date\":\"20240331\"}}}"},
    {"year search of no channel names no list", kUtc, YearSearch(kTwoChannels, 0),
     "{\"method\":\"do\",\"playback\":{\"search_year_utility\":{\"start_date\":\"20240301\",\"end_date\":\"20240331\"}}}"},
    {"year search without a channel list is refused", kUtc, YearSearch(nullptr, 0), nullptr},
    {"year search of more channels than a recorder has is refused", kUtc, YearSearch(kTwoChannels, QZW_PLAYBACK_CHANNELS + 1),
     nullptr},
    {"event page", kUtc, Events("app-1", 2, 10),
     "{\"method\":\"do\",\"playback\":{\"get_event_list\":{\"client_id\":\"app-1\",\"start_time\":\"1709251200\","
     "\"end_time\":\"1709337600\",\"channel\":[\"1\",\"2\"],\"start_index\":\"20\",\"max_num\":\"10\"}}}"},
    {"event page of no entry is refused", kUtc, Events("app-1", 2, 0), nullptr},
    {"event page of no channel is refused", kUtc, Events("app-1", 0, 10), nullptr},
    {"event page without a client is refused", kUtc, Events(nullptr, 2, 10), nullptr},
    {"media page with 64-bit times", kUtc, Media(2, kNoTypes, 1),
     "{\"method\":\"do\",\"media\":{\"get_media_list\":{\"user_id\":\"7\",\"start_time\":\"4102444800\","
     "\"end_time\":\"4102531200\",\"start_index\":\"0\",\"max_num\":\"50\",\"channel\":[\"1\",\"2\"],"
     "\"event_type\":[\"1\",\"4\"],\"media_type\":[\"0\"]}}}"},
    {"media page of more event types than a page takes is refused", kUtc, Media(QZW_MEDIA_TYPE_LIST + 1, kNoTypes, 1),
     nullptr},
    {"media page without its media type list is refused", kUtc, Media(2, nullptr, 1), nullptr},
};

class StorageSearchBuilders : public ::testing::TestWithParam<SearchBuilderCase> {};

TEST_P(StorageSearchBuilders, BodyTheDeviceReceives) {
  const SearchBuilderCase& c = GetParam();
  // Must come before RunBuilt and live until it returns, because the builders work out local dates
  // while they are being called.
  LocalZone zone(c.zone);
  ipckit::RunBuilt(c.build, c.body);
}

INSTANTIATE_TEST_SUITE_P(Requests, StorageSearchBuilders, ::testing::ValuesIn(kSearchBuilders), ipckit::CaseName());

// n rows of group in module's reply, row i made by row(i).
std::string SearchRows(const char* module, const char* group, int n, const std::function<std::string(int)>& row) {
  // Keys count from 1 while row gets an index from 0, so SearchRows("media", "media_list", 2, row)
  // puts row(0) under media_list_1 and row(1) under media_list_2. With n of 0 the list is an empty
  // array.
  std::string list;
  for (int i = 0; i < n; ++i) {
    list += std::string(i > 0 ? "," : "") + "{\"" + group + "_" + std::to_string(i + 1) + "\":{" + row(i) + "}}";
  }
  return std::string("{\"error_code\":0,\"") + module + "\":{\"" + group + "\":[" + list + "]}}";
}

// The rows repeat one date, since the long reply tests just the count. It has 34 rows more than
// QZW_SEARCH_YEAR_RESULTS, and the count must stop at that constant.
std::string YearRows(int n) {
  return SearchRows("playback", "search_results", n, [](int) { return std::string("\"date\":\"20240301\""); });
}

std::string MediaRows(int n) {
  return SearchRows("media", "media_list", n, [](int i) { return "\"file_id\":\"f" + std::to_string(i) + "\""; });
}

using SearchSend = ipckit::SendRequest;
using SearchCheck = std::function<void(QZWCOMMHLIPC*, int)>;

// One row of the reader table: send queues a request, reply is the text that answers it, and check
// receives the request's id, by which the readers find that answer. reply is a std::string because
// some replies are assembled when the table is constructed.
struct SearchReaderCase {
  const char* name;
  const char* zone;
  SearchSend send;
  std::string reply;
  SearchCheck check;
};

SearchSend SentDaySearch() {
  return [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->SearchVideoUtility("pb-7", kMarchFirstNoonUtc, 1, 0, 9, q, kDirect); };
}
SearchSend SentYearSearch() {
  return [](QZWCOMMHLIPC* d, RecordQueue* q) { return YearSearch(kTwoChannels, 2)(d, q, kDirect); };
}
SearchSend SentEvents() {
  return [](QZWCOMMHLIPC* d, RecordQueue* q) { return Events("app-1", 2, 10)(d, q, kDirect); };
}
// Both type counts are 0, but the media type list is still a real pointer. The reply does not
// depend on these arguments.
SearchSend SentMedia() {
  return [](QZWCOMMHLIPC* d, RecordQueue* q) { return Media(0, kNoTypes, 0)(d, q, kDirect); };
}

// The day of row index of a year search, from a day of -5.
int64_t YearDay(QZWCOMMHLIPC* d, int id, int index, int want) {
  // -5 is a marker that none of the expected days equals, so getting it back shows that the reader
  // did not write the day, whatever code it returned.
  int64_t day = -5;
  EXPECT_EQ(want, d->OnSearchYearUtility(id, index, &day));
  return day;
}

// Each check covers both the return code and the outputs, since a reader can return 0 and still
// leave a field untouched. The reply keys are matched as spelled here, vedio_type included.
const SearchReaderCase kSearchReaders[] = {
    {"day search rows", kUtc, SentDaySearch(),
     "{\"error_code\":0,\"playback\":{\"search_video_results\":[{\"search_video_results_1\":{\"startTime\":\"1709251200\","
     "\"endTime\":\"1709254800\",\"vedio_type\":\"1\"}},{\"search_video_results_2\":{\"startTime\":\"4102444800\","
     "\"vedio_type\":\"2\"}}]}}",
     [](QZWCOMMHLIPC* d, int id) {
       EXPECT_EQ(2, d->GetSearchVideoCount(id));
       int64_t start = 0, end = -1;
       int type = -1;
       EXPECT_EQ(0, d->OnSearchVideoUtility(id, 0, &start, &end, &type));
       EXPECT_EQ(1709251200, start);
       EXPECT_EQ(1709254800, end);
       EXPECT_EQ(1, type);
       // Puts the marker back after the first row filled end with 1709254800. Without this, the
       // missing endTime of the second row could not be told from a stale value.
       end = -1;
       EXPECT_EQ(0, d->OnSearchVideoUtility(id, 1, &start, &end, &type));
       EXPECT_EQ(4102444800LL, start);
       EXPECT_EQ(-1, end);  // not in the row
       EXPECT_EQ(2, type);
       // A null output or a negative index gives -1, even though row 0 exists.
       EXPECT_EQ(-1, d->OnSearchVideoUtility(id, 0, &start, nullptr, &type));
       EXPECT_EQ(-1, d->OnSearchVideoUtility(id, -1, &start, &end, &type));
     }},
    {"a day search with no rows", kUtc, SentDaySearch(), "{\"error_code\":0,\"playback\":{}}",
     [](QZWCOMMHLIPC* d, int id) { EXPECT_EQ(0, d->GetSearchVideoCount(id)); }},
    {"year search day is its local noon", kUtc, SentYearSearch(), YearRows(1),
     [](QZWCOMMHLIPC* d, int id) {
       EXPECT_EQ(1, d->GetSearchYearCount(id));
       EXPECT_EQ(kMarchFirstNoonUtc, YearDay(d, id, 0, 0));
       // An index past the rows returns 0, not an error, so a caller has to bound its loop by
       // GetSearchYearCount instead of waiting for a failure.
       EXPECT_EQ(-5, YearDay(d, id, 1, 0));  // no such row: the day stays
       EXPECT_EQ(-1, d->OnSearchYearUtility(id, 0, nullptr));
       EXPECT_EQ(-5, YearDay(d, id, -1, -1));
     }},
    {"year search day in summer is noon of standard time", kCentral, SentYearSearch(),
     "{\"error_code\":0,\"playback\":{\"search_results\":[{\"search_results_1\":{\"date\":\"20240701\"}},"
     "{\"search_results_2\":{\"date\":\"20240110\"}}]}}",
     [](QZWCOMMHLIPC* d, int id) {
       // Noon is taken in standard time even in July: 12:00 at one hour ahead of UTC is 11:00 UTC,
       // which a summer clock shows as 13:00. That is still the same local day, which is what the
       // reader has to preserve.
       EXPECT_EQ(1719831600, YearDay(d, id, 0, 0));  // 11:00 UTC
       EXPECT_EQ(1704884400, YearDay(d, id, 1, 0));  // 2024-01-10 11:00 UTC
     }},
    {"year search day that is no date is refused", kUtc, SentYearSearch(),
     "{\"error_code\":0,\"playback\":{\"search_results\":[{\"search_results_1\":{\"date\":\"2024-3-1\"}},"
     "{\"search_results_2\":{\"date\":\"20241301\"}},{\"search_results_3\":{\"date\":\"202403011\"}}]}}",
     [](QZWCOMMHLIPC* d, int id) {
       // Three ways to be no date: separators in eight characters, a month of 13, and nine digits.
       // A row that exists but cannot be read gives -1, unlike an absent row, which gives 0.
       for (int i = 0; i < 3; ++i) EXPECT_EQ(-5, YearDay(d, id, i, -1)) << i;
     }},
    {"year search count stops at a leap year", kUtc, SentYearSearch(), YearRows(QZW_SEARCH_YEAR_RESULTS + 34),
     [](QZWCOMMHLIPC* d, int id) { EXPECT_EQ(QZW_SEARCH_YEAR_RESULTS, d->GetSearchYearCount(id)); }},
    {"event page rows and what is left", kUtc, SentEvents(),
     "{\"error_code\":0,\"playback\":{\"rest_num\":\"5\",\"total_num\":\"15\",\"event_list\":[{\"event_list_1\":{"
     "\"start_time\":\"1709251200\",\"end_time\":\"1709251260\",\"event_type\":\"3\",\"channel\":\"2\"}}]}}",
     [](QZWCOMMHLIPC* d, int id) {
       EXPECT_EQ(1, d->GetEventListCount(id));
       // The event reader fills plain int times, unlike the 64-bit ones of the day search and the
       // media page, so the row uses times below 2147483647.
       int start = 0, end = 0, type = 0, channel = 0;
       EXPECT_EQ(0, d->OnGetEventList(id, 0, &start, &end, &type, &channel));
       EXPECT_EQ(1709251200, start);
       EXPECT_EQ(1709251260, end);
       EXPECT_EQ(3, type);
       EXPECT_EQ(2, channel);
       EXPECT_EQ(-1, d->OnGetEventList(id, 0, &start, &end, nullptr, &channel));
       // These two numbers belong to the page as a whole and stand beside the list in the reply,
       // so their readers take no row index.
       int rest = 0, total = 0;
       EXPECT_EQ(0, d->OnGetRestNum(id, &rest));
       EXPECT_EQ(0, d->OnGetTotalNum(id, &total));
       EXPECT_EQ(5, rest);
       EXPECT_EQ(15, total);
       EXPECT_EQ(-1, d->OnGetRestNum(id, nullptr));
     }},
    {"media page rows, decimal and hexadecimal times", kUtc, SentMedia(),
     "{\"error_code\":0,\"media\":{\"total_num\":\"2\",\"media_list\":[{\"media_list_1\":{\"file_id\":\"" +
         std::string(80, 'f') +
         "\",\"start_time\":\"0x1000000000\",\"end_time\":\"4102444800\",\"size\":\"2048\",\"channel\":\"2\","
         "\"event_type\":\"1\",\"media_type\":\"0\",\"index\":\"4\"}},{\"media_list_2\":{\"file_id\":\"g\","
         "\"start_time\":\"12ab\",\"end_time\":\"0x\"}}]}}",
     [](QZWCOMMHLIPC* d, int id) {
       EXPECT_EQ(2, d->GetMediaListCount(id));
       MediaListEntry e;
       memset(&e, 0, sizeof(e));
       EXPECT_EQ(0, d->OnGetMediaList(id, 0, &e));
       // The reply carries 80 characters; the entry keeps QZW_MEDIA_FILE_ID_SIZE - 1 of them and
       // ends the text with a zero. A long id is cut, and the row is still accepted.
       EXPECT_EQ(std::string(QZW_MEDIA_FILE_ID_SIZE - 1, 'f'), e.fileId);
       // The value is 2 to the power 36, so reading it through 32 bits would leave 0.
       EXPECT_EQ(0x1000000000LL, e.startTime);
       EXPECT_EQ(4102444800LL, e.endTime);
       EXPECT_EQ(2048, e.size);
       EXPECT_EQ(2, e.channel);
       EXPECT_EQ(4, e.index);
       // Times that are no numbers leave the fields as they were.
       memset(&e, 0, sizeof(e));
       // 9 is the marker here. "12ab" begins with digits and "0x" has a prefix with no digits, and
       // neither may be taken in part. The call still returns 0 and fills fileId, so one bad time
       // does not reject the row.
       e.startTime = e.endTime = 9;
       EXPECT_EQ(0, d->OnGetMediaList(id, 1, &e));
       EXPECT_STREQ("g", e.fileId);
       EXPECT_EQ(9, e.startTime);
       EXPECT_EQ(9, e.endTime);
       int rest = -3;
       // This reply has a total_num but no rest_num, so the reader returns a negative code and
       // leaves rest alone. The check asks for the sign of the code, not for a particular value.
       EXPECT_GT(0, d->OnGetRestNum(id, &rest));
       EXPECT_EQ(-3, rest);
       EXPECT_EQ(-1, d->OnGetMediaList(id, 0, nullptr));
     }},
    {"media page count stops at its capacity", kUtc, SentMedia(), MediaRows(QZW_PLAYBACK_LIST_RESULTS + 5),
     [](QZWCOMMHLIPC* d, int id) { EXPECT_EQ(QZW_PLAYBACK_LIST_RESULTS, d->GetMediaListCount(id)); }},
};

class StorageSearchReaders : public ::testing::TestWithParam<SearchReaderCase> {};

TEST_P(StorageSearchReaders, WhatTheReadersFill) {
  const SearchReaderCase& c = GetParam();
  // Covers the sending and the reading alike: the request turns moments into local dates, and the
  // year reader turns dates back into moments. Both must happen in the same zone.
  LocalZone zone(c.zone);
  ipckit::RunAnswered(c.send, c.reply, c.check);
}

INSTANTIATE_TEST_SUITE_P(Replies, StorageSearchReaders, ::testing::ValuesIn(kSearchReaders), ipckit::CaseName());

}  // namespace storage_search_test
