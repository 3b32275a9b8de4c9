// orvex-test-label: tsan
// The VMS cloud-storage list requests against the stand-in cloud's VMS
// server, one row each: the request as the server recorded it (path,
// body) and what the reader gives back compared with the server's table
// (days, image addresses, recording results, schedule images, refusals).
#include <gtest/gtest.h>
#include <stdint.h>

#include <string.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/requests/cloud_account/qzwcommhlcloud.h"
#include "engine/requests/vms/vms_cloud_storage_records.h"
#include "engine/requests/vms/vms_records.h"
#include "tests/engine/tasks/vms/vms_task_kit.h"

namespace {

using VmsCloudStorage = vmskit::VmsFamilySends;

// 2026-03-05 12:00 UTC: the fifth of March wherever the machine's zone is.
constexpr int64_t kEarlyInMarch = 1772712000;

// A bare braced list has no type that EXPECT_EQ could deduce, and the preprocessor would split it
// at its commas. The call's parentheses keep Types({1, 2}) one macro argument, and the int32_t
// elements match the type lists it is compared with.
std::vector<int32_t> Types(std::initializer_list<int32_t> v) { return v; }

// The values of an owning list of numbers, in order.
std::vector<int64_t> Values(const QZArrayList<int64_t>& list) {
  // Get gives a pointer to the list's own element, so the numbers are copied out here. The result
  // stays valid apart from the list and compares whole with an expected vector, which checks
  // count, order and values in one step.
  std::vector<int64_t> out;
  for (int32_t i = 0; i < list.Count(); ++i) out.push_back(*list.Get(i));
  return out;
}

// A cleared index record (it is large for the stack of a check).
std::unique_ptr<QZWCSReplayDetail_s> Cleared() { return std::unique_ptr<QZWCSReplayDetail_s>(new QZWCSReplayDetail_s()); }

// True when the n bytes at p are all c.
bool AllOf(const char* p, size_t n, char c) {
  // Looks at exactly n bytes and at no terminator, so it suits key areas that are filled to their
  // last byte, where strlen would run on into the next field. With n at 0 the loop does not run
  // and the answer is true.
  for (size_t i = 0; i < n; ++i) {
    if (p[i] != c) return false;
  }
  return true;
}

// Each row pairs a lambda that sends one request with a lambda that reads its answer by the
// request's id. Between them stand the name the request is looked up by, its full path and its
// JSON body. A row with nullptr for the body states none, either because its reader looks at the
// body itself or because another row already covers the same shape. The out values in the readers
// start from known values, so that a check can tell a written value from an untouched one.
TEST_F(VmsCloudStorage, EachListAsTheServerTablesIt) {
  // The send lambdas capture the fixture for its queue, q.q, and hand back the result of the
  // request call. The read lambdas get the comm object and the request's id as arguments, and
  // capture the fixture where they also look at what the server recorded.
  const vmskit::VmsSentRow cases[] = {
      {"calendar of a device",
       [this](QZWCOMMHLCLOUD* o) { return o->Calendar("org-1", 7, 301, 1764979200000LL, 1765151999000LL, &q.q); },
       "calendar", "/api/v1/app/vms/org-1/sites/7/video/replay/calendar",
       R"({"deviceId":301,"startLocalTime":1764979200000,"endLocalTime":1765151999000})",
       [](QZWCOMMHLCLOUD* o, int id) {
         // The span asked for is 172799000 ms, two days less one second, and the two dated entries
         // lie 86400000 ms apart, so the list holds one number for each of those days.
         QZArrayList<int64_t> days;
         QZWVMSResult_s status{};
         EXPECT_EQ(0, o->OnCalendar(id, &days, &status, "org-1"));
         EXPECT_EQ(0, status.errorCode);
         EXPECT_STREQ("success", status.message);
         // A day without "localTimestamp" is 0.
         EXPECT_EQ((std::vector<int64_t>{1764979200000LL, 1765065600000LL, 0}), Values(days));
       }},
      {"calendar with nothing above its bounds", [this](QZWCOMMHLCLOUD* o) { return o->Calendar("org-1", 7, 0, 0, -1, &q.q); },
       "calendar", "/api/v1/app/vms/org-1/sites/7/video/replay/calendar", "{}",
       [](QZWCOMMHLCLOUD* o, int id) {
         // A device of 0, a start of 0 and an end of -1 are all left out of the body, which is
         // then an empty object rather than one with zeros. An answer without days is still a
         // success: 0 and an empty list.
         QZArrayList<int64_t> days;
         QZWVMSResult_s status{};
         EXPECT_EQ(0, o->OnCalendar(id, &days, &status, "org-1"));
         EXPECT_TRUE(days.IsEmpty());
       }},
      {"image of an event",
       [this](QZWCOMMHLCLOUD* o) { return o->GetVideoReplayDetail("org-1", 7, 301, "dev-301", "clip-301-1", &q.q); },
       "video/replay/detail", "/api/v1/vms/org-1/sites/7/video/replay/detail",
       R"({"deviceId":301,"devId":"dev-301","uuid":"clip-301-1"})",
       [](QZWCOMMHLCLOUD* o, int id) {
         // This reader boils the index down to one string, the image's address. The byte range,
         // key and iv of the same clip's image come from the thumbnail and Detail requests further
         // down.
         std::string uri;
         EXPECT_EQ(0, o->OnGetVideoReplayDetail(id, &uri));
         EXPECT_EQ("https://storage.cloud.test/clip-301-1.jpg", uri);
       }},
      {"an empty index", [this](QZWCOMMHLCLOUD* o) { return o->GetVideoReplayDetail("org-1", 7, 301, "d", "clip-empty", &q.q); },
       "video/replay/detail", "/api/v1/vms/org-1/sites/7/video/replay/detail",
       R"({"deviceId":301,"devId":"d","uuid":"clip-empty"})",
       [](QZWCOMMHLCLOUD* o, int id) {
         // The string starts as "kept" because an empty one could not show whether a failed read
         // had cleared it. The reader must leave the caller's value alone when it gives -1.
         std::string uri = "kept";
         EXPECT_EQ(-1, o->OnGetVideoReplayDetail(id, &uri));
         EXPECT_EQ("kept", uri);
       }},
      {"an index without images",
       [this](QZWCOMMHLCLOUD* o) { return o->GetVideoReplayDetail("org-1", 7, 301, "d", "clip-other", &q.q); },
       "video/replay/detail", "/api/v1/vms/org-1/sites/7/video/replay/detail",
       R"({"deviceId":301,"devId":"d","uuid":"clip-other"})",
       [](QZWCOMMHLCLOUD* o, int id) {
         // An index that is there but has no image counts as a failure too, with the same -1 as an
         // empty index, so a caller cannot tell these two cases apart by the result.
         std::string uri;
         EXPECT_EQ(-1, o->OnGetVideoReplayDetail(id, &uri));
       }},
      {"a refused clip",
       [this](QZWCOMMHLCLOUD* o) { return o->GetVideoReplayDetail("org-1", 7, 301, "d", "clip-refused", &q.q); },
       "video/replay/detail", "/api/v1/vms/org-1/sites/7/video/replay/detail",
       R"({"deviceId":301,"devId":"d","uuid":"clip-refused"})",
       [](QZWCOMMHLCLOUD* o, int id) {
         // A refusal comes back as the server's own code, -30402, and not as the general -1, so a
         // caller can tell a refused clip from one without an image.
         std::string uri;
         EXPECT_EQ(-30402, o->OnGetVideoReplayDetail(id, &uri));
       }},
      {"a channel's day early in a month",
       [this](QZWCOMMHLCLOUD* o) {
         QZWChannelVideoQuery_s query;
         query.siteId = 7;
         query.deviceId = 301;
         // The day goes in as seconds since 1970 and leaves as the text "20260305". A month and a
         // day below ten show that both are padded to two digits; a date such as 12 December could
         // not show that.
         query.dayTime = kEarlyInMarch;
         query.channel = 1;
         query.timeout = 30;
         return o->GetChannelVideoResult("org-1", query, &q.q);
       },
       "get-channel-video-result", "/api/v1/vms/org-1/sites/7/devices/301/get-channel-video-result",
       R"({"date":"20260305","channel":1,"timeout":30})",
       [](QZWCOMMHLCLOUD* o, int id) {
         // The reader fills two things from one answer: a user number and the list of recordings.
         // The user starts at 0, so the 77 can come only from the reply.
         int32_t user = 0;
         QZArrayList<CloudIdListReply> list;
         EXPECT_EQ(0, o->OnGetChannelVideoResult(id, &user, &list));
         EXPECT_EQ(77, user);
         ASSERT_EQ(2, list.Count());
         EXPECT_EQ(1765000000000LL, list.Get(0)->startTime);
         EXPECT_EQ(1765000020000LL, list.Get(0)->endTime);
         EXPECT_EQ(1765000000000LL, list.Get(0)->time);
         EXPECT_EQ(1, list.Get(0)->vedioType);
         EXPECT_EQ(4097, list.Get(0)->eventType);
         EXPECT_EQ("file-301-1", list.Get(0)->fileId);
         EXPECT_EQ(Types({1, 2}), list.Get(0)->vedioTypes);
         EXPECT_EQ(2, list.Get(1)->vedioType);
         // An event type of 0 and an empty type list are ordinary values here: the second
         // recording has both and still counts as a full entry with its own file id.
         EXPECT_EQ(0, list.Get(1)->eventType);
         EXPECT_EQ("file-301-2", list.Get(1)->fileId);
         EXPECT_TRUE(list.Get(1)->vedioTypes.empty());
         // The same answer is read again with no list to fill. The reader gives -1 for the null
         // pointer even though the answer itself was a good one.
         EXPECT_EQ(-1, o->OnGetChannelVideoResult(id, &user, nullptr));
       }},
      {"a channel with no recordings",
       [this](QZWCOMMHLCLOUD* o) {
         // Channel and timeout are not set here, yet the body carries both as 0. The query's own
         // defaults are thus part of what is sent, and changing them changes this request.
         QZWChannelVideoQuery_s query;
         query.siteId = 7;
         query.deviceId = 302;
         query.dayTime = kEarlyInMarch;
         return o->GetChannelVideoResult("org-1", query, &q.q);
       },
       "get-channel-video-result", "/api/v1/vms/org-1/sites/7/devices/302/get-channel-video-result",
       R"({"date":"20260305","channel":0,"timeout":0})",
       [](QZWCOMMHLCLOUD* o, int id) {
         // The -5 is a value the reader would not write by itself. It is still there after the
         // refusal, and the list is still empty, so a failed read leaves both outputs as they
         // were.
         int32_t user = -5;
         QZArrayList<CloudIdListReply> list;
         EXPECT_EQ(-30403, o->OnGetChannelVideoResult(id, &user, &list));
         EXPECT_EQ(-5, user);
         EXPECT_TRUE(list.IsEmpty());
       }},
      {"schedule images",
       [this](QZWCOMMHLCLOUD* o) {
         QZWScheduleImagesQuery_s query;
         query.siteId = 7;
         query.deviceId = 301;
         // The two times are texts and go out in quotes, while index and number go out as bare
         // numbers. The span is 86400000 ms, one day.
         query.startTime = "1765000000000";
         query.endTime = "1765086400000";
         query.index = 0;
         query.number = 20;
         // The field names in the body differ from the members: this one is sent as
         // "event_feature", also as a text, and the eventTypes list is sent as the array
         // "eventType".
         query.eventFeature = "0";
         query.eventTypes = {4097, 4098};
         return o->GetScheduleImagesList("org-1", query, &q.q);
       },
       "getScheduleImagesList", "/api/v1/app/vms/org-1/sites/7/devices/301/getScheduleImagesList",
       R"({"startTime":"1765000000000","endTime":"1765086400000","index":0,"number":20,"event_feature":"0",)"
       R"("eventType":[4097,4098]})",
       [](QZWCOMMHLCLOUD* o, int id) {
         QZWScheduleImagePage_s page;
         QZArrayList<QZWScheduleImage_s> images;
         EXPECT_EQ(0, o->OnGetScheduleImagesList(id, &page, &images, "org-1", 7, 301));
         EXPECT_EQ(0, page.errorCode);
         EXPECT_EQ("success", page.message);
         EXPECT_EQ(3, page.totalNum);
         // The request asked for index 0, so this 5 is the reply's own value and not an echo of
         // the query.
         EXPECT_EQ(5, page.index);
         ASSERT_EQ(3, images.Count());
         EXPECT_EQ("1765000000000", images.Get(0)->startTime);
         EXPECT_EQ(1, images.Get(0)->index);
         EXPECT_EQ(65536, images.Get(0)->size);
         EXPECT_EQ("img-301-1", images.Get(0)->fileId);
         EXPECT_EQ(4097, images.Get(0)->eventType);
         EXPECT_EQ(1, images.Get(0)->mediaType);
         EXPECT_EQ(1, images.Get(0)->channel);
         // 12884901888 is three times 2^32, so a cut to 32 bits would leave 0. The next image's
         // 4294967297 is 2^32 + 1 and would be left as 1. Both need the full 64 bits on the way
         // from the reply to the record.
         EXPECT_EQ(12884901888LL, images.Get(0)->eventFeatures);
         // The event type and features as numbers.
         EXPECT_EQ(4098, images.Get(1)->eventType);
         EXPECT_EQ(2, images.Get(1)->mediaType);
         EXPECT_EQ(4294967297LL, images.Get(1)->eventFeatures);
         // An image lacking its start time and file id: both "-1".
         EXPECT_EQ("-1", images.Get(2)->startTime);
         EXPECT_EQ("-1", images.Get(2)->fileId);
         EXPECT_EQ(3, images.Get(2)->index);
         // The defaults are not uniform: size, event type and channel stand at -1 for this image,
         // while its features stand at 0. A check for a missing value has to go by the field.
         EXPECT_EQ(-1, images.Get(2)->size);
         EXPECT_EQ(-1, images.Get(2)->eventType);
         EXPECT_EQ(-1, images.Get(2)->channel);
         EXPECT_EQ(0, images.Get(2)->eventFeatures);
       }},
      {"schedule images with a numeric index",
       [this](QZWCOMMHLCLOUD* o) {
         // Only the site and the device are set. The body still names all its fields, with empty
         // texts, zeros and an empty array, so an unset filter is sent as empty and not left out.
         QZWScheduleImagesQuery_s query;
         query.siteId = 7;
         query.deviceId = 311;
         return o->GetScheduleImagesList("org-1", query, &q.q);
       },
       "getScheduleImagesList", "/api/v1/app/vms/org-1/sites/7/devices/311/getScheduleImagesList",
       R"({"startTime":"","endTime":"","index":0,"number":0,"event_feature":"","eventType":[]})",
       [](QZWCOMMHLCLOUD* o, int id) {
         QZWScheduleImagePage_s page;
         QZArrayList<QZWScheduleImage_s> images;
         EXPECT_EQ(0, o->OnGetScheduleImagesList(id, &page, &images, "org-1", 7, 311));
         // An answer with no images is a success with 0, and the page's index is still taken from
         // it.
         EXPECT_EQ(0, page.totalNum);
         EXPECT_EQ(2, page.index);
         EXPECT_TRUE(images.IsEmpty());
       }},
      {"schedule images without counts",
       [this](QZWCOMMHLCLOUD* o) {
         QZWScheduleImagesQuery_s query;
         query.siteId = 7;
         query.deviceId = 321;
         return o->GetScheduleImagesList("org-1", query, &q.q);
       },
       "getScheduleImagesList", "/api/v1/app/vms/org-1/sites/7/devices/321/getScheduleImagesList", nullptr,
       [](QZWCOMMHLCLOUD* o, int id) {
         QZWScheduleImagePage_s page;
         QZArrayList<QZWScheduleImage_s> images;
         EXPECT_EQ(0, o->OnGetScheduleImagesList(id, &page, &images, "org-1", 7, 321));
         // Without counts in the answer both numbers read -1, which keeps a missing total apart
         // from a total of 0, as in the row before.
         EXPECT_EQ(-1, page.totalNum);
         EXPECT_EQ(-1, page.index);
       }},
      {"the local timeline of a span",
       [this](QZWCOMMHLCLOUD* o) {
         // The caller gives a device and a span but no page. The request adds the page itself and
         // nests the two parts under "page" and "query".
         return o->LocalTimelineQuery("org-1", 7, 301, 1765000000000LL, 1765086400000LL, &q.q);
       },
       "localTimelineQuery", "/api/v1/app/vms/org-1/sites/7/video/replay/localTimelineQuery",
       R"({"page":{"size":7000,"number":0},"query":{"deviceId":301,"startLocalTime":1765000000000,)"
       R"("endLocalTime":1765086400000}})",
       [](QZWCOMMHLCLOUD* o, int id) {
         // The total is a separate output beside the list. It starts at -1 so that the 2 checked
         // below, and the untouched -1 in the refused row that follows, both mean something.
         QZArrayList<QZWCSVideo_s> videos;
         int32_t total = -1;
         QZWVMSResult_s status{};
         EXPECT_EQ(0, o->OnLocalTimelineQuery(id, &videos, &total, 301, &status));
         EXPECT_EQ(2, total);
         ASSERT_EQ(2, videos.Count());
         EXPECT_EQ(1765000000000LL, videos.Get(0)->eventTimestamp);
         EXPECT_EQ(20000, videos.Get(0)->duration);
         EXPECT_EQ("2026-12-06 06:46:40", videos.Get(0)->eventLocalTime);
         EXPECT_EQ("clip-301-1", videos.Get(0)->uuid);
         // The event types arrive as small records with a type member, not as plain numbers, so
         // they are checked one by one. The thumbnail reader further down gives the same clip's
         // types as a plain vector.
         ASSERT_EQ(2, videos.Get(0)->eventTypeList.Count());
         EXPECT_EQ(1, videos.Get(0)->eventTypeList.Get(0)->type);
         EXPECT_EQ(4097, videos.Get(0)->eventTypeList.Get(1)->type);
         EXPECT_EQ((std::vector<int64_t>{1765000000000LL, 1765000010000LL}), Values(videos.Get(0)->videoTimestampList));
         // A duration beyond 32 bits arrives whole.
         EXPECT_EQ(9000000000LL, videos.Get(1)->duration);
         EXPECT_TRUE(videos.Get(1)->eventTypeList.IsEmpty());
         EXPECT_TRUE(videos.Get(1)->videoTimestampList.IsEmpty());
       }},
      {"a timeline the device has no storage for",
       [this](QZWCOMMHLCLOUD* o) { return o->LocalTimelineQuery("org-1", 7, 302, 0, 0, &q.q); },
       "localTimelineQuery", "/api/v1/app/vms/org-1/sites/7/video/replay/localTimelineQuery", nullptr,
       [this](QZWCOMMHLCLOUD* o, int id) {
         // Always one page of 7000 from the first, whatever is asked.
         EXPECT_EQ("7000", Of("localTimelineQuery").back().BodyValue("page.size"));
         // back() takes the newest request of this name, so one sent by an earlier row to the same
         // path is not the one checked.
         EXPECT_EQ("0", Of("localTimelineQuery").back().BodyValue("page.number"));
         // A start of 0 means no lower bound here, so the key itself is missing from the body. The
         // thumbnail request below differs: it writes its unset times as 0.
         EXPECT_EQ(std::string::npos, Of("localTimelineQuery").back().body.find("startLocalTime"));
         QZArrayList<QZWCSVideo_s> videos;
         int32_t total = -1;
         QZWVMSResult_s status{};
         // The result is checked only for not being 0; the refusal's exact code and text are read
         // from the status record, which the reader fills on failure as well.
         EXPECT_NE(0, o->OnLocalTimelineQuery(id, &videos, &total, 302, &status));
         EXPECT_EQ(-30401, status.errorCode);
         EXPECT_STREQ("no cloud storage for this device", status.message);
         EXPECT_EQ(-1, total);
         EXPECT_TRUE(videos.IsEmpty());
       }},
      {"event thumbnails newest first",
       [this](QZWCOMMHLCLOUD* o) {
         // The ascending flag is left alone, and the body then says "DESC": newest first is the
         // query's default.
         QZWCloudEventThumbnailQuery_s query;
         query.siteId = 7;
         query.deviceId = 301;
         query.startLocalTime = 1765000000000LL;
         query.endLocalTime = 1765086400000LL;
         query.number = 0;
         query.size = 10;
         return o->CloudEventThumbnail("org-1", query, &q.q);
       },
       "cloudEventThumbnail", "/api/v1/vms/org-1/sites/7/video/replay/cloudEventThumbnail",
       R"({"query":{"deviceId":301,"startLocalTime":1765000000000,"endLocalTime":1765086400000,"order":"DESC"},)"
       R"("page":{"number":0,"size":10}})",
       [](QZWCOMMHLCLOUD* o, int id) {
         std::vector<CloudDeviceDetailReply> events;
         EXPECT_EQ(0, o->OnCloudEventThumbnail(id, &events));
         ASSERT_EQ(2u, events.size());
         EXPECT_EQ("clip-301-1", events[0].uuid);
         EXPECT_EQ(1765000000500LL, events[0].createTime);
         EXPECT_EQ(1765000000000LL, events[0].startTimestamp);
         EXPECT_EQ("2026-12-06 06:46:40", events[0].eventLocalTime);
         EXPECT_EQ(20000, events[0].duration);
         EXPECT_EQ(Types({1, 4097}), events[0].eventTypeList);
         ASSERT_EQ(1u, events[0].imageList.size());
         const CloudStringQuad& image = events[0].imageList[0];
         EXPECT_EQ("https://storage.cloud.test/clip-301-1.jpg", image.uri);
         EXPECT_EQ(128, image.startOffset);
         // Offset and length are a byte range, 65536 bytes from byte 128, so the image is a part
         // of what the address leads to and not necessarily the whole of it.
         EXPECT_EQ(65536, image.length);
         EXPECT_EQ(1765003600000LL, image.uriExpiresAt);
         EXPECT_EQ("AES-128-CBC", image.encryptionMethod);
         // Key and iv are 24-character texts in this list, while Detail gives those of the same
         // clip's image as 16 characters. The two readers' values are therefore not
         // interchangeable.
         EXPECT_EQ("a2V5LWtleS1rZXkta2V5IQ==", image.key);
         EXPECT_EQ("aXYtaXYtaXYtaXYtaXYhIQ==", image.iv);
         // A creation time that is no number stays 0.
         EXPECT_EQ("clip-301-2", events[1].uuid);
         EXPECT_EQ(0, events[1].createTime);
         // An event without images stays in the list with an empty image list, so a caller must
         // look at the size before taking the first image.
         EXPECT_TRUE(events[1].imageList.empty());
       }},
      {"event thumbnails with a null result, oldest first",
       [this](QZWCOMMHLCLOUD* o) {
         QZWCloudEventThumbnailQuery_s query;
         query.siteId = 7;
         query.deviceId = 302;
         // This flag alone turns the order to "ASC". The times and the page are left unset and go
         // out as zeros, including a page size of 0.
         query.ascending = true;
         return o->CloudEventThumbnail("org-1", query, &q.q);
       },
       "cloudEventThumbnail", "/api/v1/vms/org-1/sites/7/video/replay/cloudEventThumbnail",
       R"({"query":{"deviceId":302,"startLocalTime":0,"endLocalTime":0,"order":"ASC"},"page":{"number":0,"size":0}})",
       [](QZWCOMMHLCLOUD* o, int id) {
         std::vector<CloudDeviceDetailReply> events;
         // A null result counts as a failure, -1, unlike the calendar's answer without days, which
         // gives 0 and an empty list.
         EXPECT_EQ(-1, o->OnCloudEventThumbnail(id, &events));
         EXPECT_TRUE(events.empty());
       }},
      {"an event's index with its decryption data",
       [this](QZWCOMMHLCLOUD* o) { return o->Detail("org-1", 7, 301, "clip-301-1", &q.q); }, "detail",
       "/api/v1/app/vms/org-1/sites/7/video/replay/detail", R"({"deviceId":301,"uuid":"clip-301-1"})",
       [](QZWCOMMHLCLOUD* o, int id) {
         // The record starts cleared, so any field the reply does not fill reads as 0 or as an
         // empty text. The checks in the rows below for missing encryption and for a failed read
         // rest on this.
         auto d = Cleared();
         EXPECT_EQ(0, o->OnDetail(id, d.get(), "org-1", 301));
         EXPECT_STREQ("clip-301-1", d->uuid);
         EXPECT_EQ(1765000000500LL, d->createTime);
         EXPECT_STREQ("https://storage.cloud.test/clip-301-1.m3u8", d->videoUri);
         EXPECT_EQ(20000, d->videoDuration);
         // The playlist is carried inside the record as text with its line breaks kept, beside the
         // address of the same playlist in videoUri.
         EXPECT_STREQ("#EXTM3U\n#EXT-X-VERSION:3\n#EXTINF:10.0,\nclip.ts\n#EXT-X-ENDLIST\n", d->videoM3u8);
         EXPECT_EQ(1765000000000LL, d->videoStartTimestamp);
         EXPECT_EQ(1765003600000LL, d->videoUriExpiresAt);
         EXPECT_STREQ("AES-128", d->videoEncryptionMethod);
         EXPECT_STREQ("0123456789abcdef", d->videoKey);
         EXPECT_STREQ("https://storage.cloud.test/clip-301-1.jpg", d->imageUri);
         EXPECT_EQ(128, d->imageStartOffset);
         EXPECT_EQ(65536, d->imageLength);
         EXPECT_EQ(1765003600000LL, d->imageUriExpiresAt);
         EXPECT_STREQ("AES-128-CBC", d->imageEncryptionMethod);
         EXPECT_STREQ("key-key-key-key!", d->imageKey);
         EXPECT_STREQ("iv-iv-iv-iv-iv!!", d->imageIv);
       }},
      {"an index without encryption",
       [this](QZWCOMMHLCLOUD* o) { return o->Detail("org-1", 7, 311, "clip-311-1", &q.q); }, "detail",
       "/api/v1/app/vms/org-1/sites/7/video/replay/detail", nullptr,
       [](QZWCOMMHLCLOUD* o, int id) {
         auto d = Cleared();
         EXPECT_EQ(0, o->OnDetail(id, d.get(), "org-1", 311));
         EXPECT_STREQ("clip-311-1", d->uuid);
         // The image's length is still filled from the reply although the encryption fields below
         // are empty: missing encryption data does not fail the read or drop the rest of the
         // index.
         EXPECT_EQ(1024, d->imageLength);
         EXPECT_STREQ("", d->videoEncryptionMethod);
         EXPECT_STREQ("", d->videoKey);
         EXPECT_STREQ("", d->imageIv);
       }},
      {"an index whose texts and bytes fill their areas",
       [this](QZWCOMMHLCLOUD* o) { return o->Detail("org-1", 7, 312, "u", &q.q); }, "detail",
       "/api/v1/app/vms/org-1/sites/7/video/replay/detail", nullptr,
       [](QZWCOMMHLCLOUD* o, int id) {
         auto d = Cleared();
         EXPECT_EQ(0, o->OnDetail(id, d.get(), "org-1", 312));
         // 255 characters and a terminator: the text fields keep room for the closing zero even at
         // their longest, so they can be used as C strings.
         EXPECT_EQ(255u, strlen(d->uuid));
         EXPECT_EQ(1023u, strlen(d->videoUri));
         // The playlist area may be full to its last byte, as the next check shows, and then holds
         // no terminator. Its start is therefore compared over a fixed 20 bytes: 7 for the first
         // line, 1 for the line break and 12 for "#EXTINF:10.0".
         EXPECT_EQ(0, memcmp(d->videoM3u8, "#EXTM3U\n#EXTINF:10.0", 20));
         EXPECT_EQ('I', d->videoM3u8[QZW_CS_M3U8_BYTES - 1]);
         EXPECT_EQ(127u, strlen(d->videoEncryptionMethod));
         // Keys and iv are byte areas, not texts: one that fills its area has no closing zero, so
         // a user of the record has to go by the area's size and not by strlen.
         EXPECT_TRUE(AllOf(d->videoKey, QZW_CS_VIDEO_KEY_BYTES, 'k'));
         EXPECT_EQ(1023u, strlen(d->imageUri));
         // 2147483647 is the largest signed 32-bit number, and the length below, 4294967296, is
         // 2^32, which a cut to 32 bits would turn into 0.
         EXPECT_EQ(2147483647, d->imageStartOffset);
         EXPECT_EQ(4294967296LL, d->imageLength);
         EXPECT_TRUE(AllOf(d->imageKey, QZW_CS_IMAGE_KEY_BYTES, 'i'));
         EXPECT_TRUE(AllOf(d->imageIv, QZW_CS_IMAGE_IV_BYTES, 'v'));
       }},
      {"an index one over every area",
       [this](QZWCOMMHLCLOUD* o) { return o->Detail("org-1", 7, 313, "u", &q.q); }, "detail",
       "/api/v1/app/vms/org-1/sites/7/video/replay/detail", nullptr,
       [](QZWCOMMHLCLOUD* o, int id) {
         auto d = Cleared();
         // Values too long for their areas do not fail the read. It still gives 0 and the values
         // are cut, so a caller gets no sign from the result that something was shortened.
         EXPECT_EQ(0, o->OnDetail(id, d.get(), "org-1", 313));
         EXPECT_EQ(255u, strlen(d->uuid));
         EXPECT_EQ(1023u, strlen(d->videoUri));
         EXPECT_EQ(127u, strlen(d->videoEncryptionMethod));
         // The cut playlist uses its whole area, last byte included, just like the one that fits
         // exactly, while the texts above are cut one short to keep their terminator.
         EXPECT_EQ('I', d->videoM3u8[QZW_CS_M3U8_BYTES - 1]);
         // What follows each cut area is the reply's own value.
         EXPECT_EQ(1765000000000LL, d->videoStartTimestamp);
         EXPECT_TRUE(AllOf(d->videoKey, QZW_CS_VIDEO_KEY_BYTES, 'k'));
         EXPECT_EQ(1023u, strlen(d->imageUri));
         // The offset stands behind the cut image address, so an overrun of that text would show
         // here as something other than 1.
         EXPECT_EQ(1, d->imageStartOffset);
         EXPECT_TRUE(AllOf(d->imageKey, QZW_CS_IMAGE_KEY_BYTES, 'i'));
         EXPECT_TRUE(AllOf(d->imageIv, QZW_CS_IMAGE_IV_BYTES, 'v'));
         EXPECT_NE(0, d->createTime);
       }},
      {"an index of another device",
       [this](QZWCOMMHLCLOUD* o) { return o->Detail("org-1", 7, 305, "u", &q.q); }, "detail",
       "/api/v1/app/vms/org-1/sites/7/video/replay/detail", R"({"deviceId":305,"uuid":"u"})",
       [](QZWCOMMHLCLOUD* o, int id) {
         auto d = Cleared();
         // The reader is told which device was asked for. An index that belongs to another one
         // gives -1, and nothing of it reaches the record: the uuid and the creation time stay
         // cleared.
         EXPECT_EQ(-1, o->OnDetail(id, d.get(), "org-1", 305));
         EXPECT_STREQ("", d->uuid);
         EXPECT_EQ(0, d->createTime);
       }},
  };
  // The count is worked out from the array itself, so a row added to the table is run without a
  // second place to change.
  RunRows(cases, sizeof(cases) / sizeof(cases[0]));
}

// These calls fail on their arguments alone with -7. They pass no queue, since none of them should
// get as far as needing one, and the end of the test checks the server's record as well.
TEST_F(VmsCloudStorage, RefusedBeforeAnythingIsQueued) {
  QZWCOMMHLCLOUD* rest = ctx->GetVmsFamilyComm();
  QZWScheduleImagesQuery_s many;
  // One type more than the bound, which is the smallest list that has to be refused.
  many.eventTypes.assign(QZW_VMS_EVENT_TYPES_MAX + 1, 1);
  EXPECT_EQ(-7, rest->GetScheduleImagesList("org-1", many, nullptr));
  // The organisation is checked for being empty and, in the next call, for being null. Both give
  // the same -7, whatever the other arguments hold.
  EXPECT_EQ(-7, rest->Calendar("", 7, 301, 0, 0, nullptr));
  EXPECT_EQ(-7, rest->GetVideoReplayDetail(nullptr, 7, 301, "d", "u", nullptr));
  EXPECT_EQ(-7, rest->GetChannelVideoResult("", QZWChannelVideoQuery_s(), nullptr));
  // The result alone would not show that nothing went out, so the server's record is searched for
  // two of the refused requests by name.
  EXPECT_TRUE(Of("calendar").empty());
  EXPECT_TRUE(Of("getScheduleImagesList").empty());
}

}  // namespace
