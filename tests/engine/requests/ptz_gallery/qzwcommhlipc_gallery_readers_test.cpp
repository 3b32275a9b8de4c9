// The gallery family's readers: each row a device reply to one request and
// what the reader makes of it, capacities and edge forms included.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>

#include "engine/requests/qzwcommhlipc.h"
#include "tests/engine/requests/ipc_request_kit.h"

namespace {

using ipckit::kDirect;

// Used for the request as well as for the reader, so both work out the same section name, chn1,
// from the index -1.
const int32_t kCh[] = {-1};

// A row holds a request, the device's reply to it and a check. The check gets the request's id and
// hands it to the readers, which find the reply by it. Output variables are often preset to odd
// values, so that "the reader wrote this" and "the reader left this alone" can be told apart.
const ipckit::CheckCase kGalleryReadersCases[] = {
    {"black list face with an encoded name",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetGroupFaces(0, q, kDirect); },
     R"({"error_code":0,"face_comparison":{"total_face_num":1,"group_info_black_0":{"group_info":)"
     R"("[{\"black_list_4\":{\"name\":\"Ann%2520Lee\",\"age\":\"30\"}}]"}}})",
     [](QZWCOMMHLIPC* d, int id) {
       // The total comes from total_face_num, apart from the list, so a caller can learn it
       // without reading the faces.
       int32_t total = 0;
       EXPECT_EQ(0, d->OnGetGroupFaceTotal(id, &total));
       EXPECT_EQ(1, total);
       QZWFaceComparisonFaceInfo_s faces[2] = {};
       // Starts at -1 so that a reader which does not set the count cannot pass by accident.
       int n = -1;
       EXPECT_EQ(0, d->OnGetGroupFaces(id, faces, 2, 0, &n));
       // Stops the check before it reads faces[0] when nothing was stored.
       ASSERT_EQ(1, n);
       // The number is not a field of the reply; it is the end of the key black_list_4.
       EXPECT_EQ(4, faces[0].faceNumber);
       // The name is encoded twice. Decoding Ann%2520Lee once gives Ann%20Lee, and a second time
       // gives the space.
       EXPECT_STREQ("Ann Lee", faces[0].name);
       EXPECT_STREQ("30", faces[0].age);
       // The reply has neither path nor gender, and missing texts must read as empty without
       // failing the call.
       EXPECT_STREQ("", faces[0].path);
       EXPECT_STREQ("", faces[0].gender);
     }},
    {"group faces beyond the capacity are not stored",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetGroupFaces(1, q, kDirect); },
     R"({"error_code":0,"face_comparison":{"group_info_white":{"group_info":)"
     R"("[{\"white_list_1\":{\"name\":\"a\"}},7,{\"white_list_2\":{\"name\":\"b\"}},{\"white_list_3\":{}}]"}}})",
     [](QZWCOMMHLIPC* d, int id) {
       // One slot more than the capacity of 2 passed below, so that a write past the capacity
       // lands in memory the check can look at.
       QZWFaceComparisonFaceInfo_s faces[3] = {};
       // A marker that must survive the call.
       faces[2].faceNumber = 99;
       int n = -1;
       EXPECT_EQ(0, d->OnGetGroupFaces(id, faces, 2, 1, &n));
       // The list has four entries: face 1, the bare number 7, face 2 and face 3. The 7 is no
       // object and is skipped, and face 3 finds the capacity used up.
       EXPECT_EQ(2, n);
       // Face 2 sits directly after face 1, which shows that the skipped entry took no slot.
       EXPECT_EQ(2, faces[1].faceNumber);
       EXPECT_EQ(99, faces[2].faceNumber);
     }},
    {"a face name longer than its field is cut to it",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetGroupFaces(1, q, kDirect); },
     std::string(R"({"error_code":0,"face_comparison":{"group_info_white":{"group_info":"[{\"white_list_1\":{\"name\":\")") +
         std::string(400, 'x') + R"(\"}}]"}}})",
     [](QZWCOMMHLIPC* d, int id) {
       QZWFaceComparisonFaceInfo_s face = {};
       int n = 0;
       EXPECT_EQ(0, d->OnGetGroupFaces(id, &face, 1, 1, &n));
       EXPECT_EQ(1, n);
       // The reply carries 400 characters; the field keeps one less than its size, which leaves
       // room for the terminating zero.
       EXPECT_EQ(IPC_FACE_TEXT_SIZE - 1, strlen(face.name));
     }},
    {"group text that is not JSON gives no faces",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetGroupFaces(1, q, kDirect); },
     R"({"error_code":0,"face_comparison":{"group_info_white":{"group_info":"[{oops"}}})",
     [](QZWCOMMHLIPC* d, int id) {
       QZWFaceComparisonFaceInfo_s face = {};
       // The outer reply is valid JSON and only the text inside group_info cannot be parsed. That
       // counts as an empty group: the call returns 0 and the count goes from -1 to 0.
       int n = -1;
       EXPECT_EQ(0, d->OnGetGroupFaces(id, &face, 1, 1, &n));
       EXPECT_EQ(0, n);
     }},
    {"AI capability without a family face maximum",
     [](QZWCOMMHLIPC* d, RecordQueue* q) {
       QZWAIEnhanceFlags_s f = {1, 1, 0};
       return d->GetAIEnhanceCapability(&f, q, kDirect);
     },
     R"({"error_code":0,"ai_enhance_capability":{"traditional_enhance":{"people_enhance_ver":2},"face_enhance":{"face_gallery_ver":"1.1"}}})",
     [](QZWCOMMHLIPC* d, int id) {
       // Left without initial values, so what is checked below has to be written by the reader,
       // including the fields the reply lacks.
       QZWAIEnhanceCapability_s cap;
       EXPECT_EQ(0, d->OnGetAIEnhanceCapability(id, &cap, -1, 0));
       // The reply gives no maximum, so the reader supplies 5.
       EXPECT_EQ(5, cap.familyFaceMaxNum);
       // Lets a caller distinguish this filled-in 5 from a 5 the device sent.
       EXPECT_EQ(0, cap.familyFaceMaxReported);
       EXPECT_EQ(2, cap.peopleEnhanceVer);
       // This version is kept as text, while the one for people above is a number; "1.1" would not
       // survive as an integer.
       EXPECT_STREQ("1.1", cap.faceGalleryVer);
     }},
    {"family faces with their numbers, the list cut to the capacity",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetFamilyFaces(0, 0, q, kDirect); },
     R"({"error_code":0,"face_gallery":{"family_face":[{"family_face_3":{"comment":"dad","path":"/p/3.jpg","video_num":2,"timestamp":-1}},)"
     R"({"family_face_8":{"comment":"mum","path":"/p/8.jpg"}},{"family_face_9":{"path":"/p/9.jpg"}}]}})",
     [](QZWCOMMHLIPC* d, int id) {
       // Three slots for a capacity of 2, against a reply with three faces.
       QZWFamilyFaceInfo_s faces[3] = {};
       int n = 0;
       EXPECT_EQ(0, d->OnGetFamilyFaces(id, faces, 2, &n));
       ASSERT_EQ(2, n);
       // Taken from the key family_face_3, as the entry itself has no number field.
       EXPECT_EQ(3, faces[0].faceNumber);
       EXPECT_STREQ("dad", faces[0].comment);
       EXPECT_EQ(2, faces[0].videoNum);
       // A negative timestamp is passed on as it came, not turned into 0 or an error.
       EXPECT_EQ(-1, faces[0].timestamp);
       EXPECT_EQ(8, faces[1].faceNumber);
       // The third face of the reply has the path /p/9.jpg, so an empty path here proves that it
       // was not stored.
       EXPECT_STREQ("", faces[2].path);
     }},
    {"video list splits family faces and strangers",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetFaceVideoList(0, 0, 0, 0, q, kDirect); },
     R"({"error_code":0,"face_gallery":{"rest_num":4,"face_media":[)"
     R"({"start_time":100,"end_time":-5,"thumbnail_path":"/t/1.jpg","face_list":"family_face_2","face_path":"/f/2.jpg"},)"
     R"({"start_time":200,"end_time":300,"thumbnail_path":"/t/2.jpg","face_list":"41","face_path":"/s/41.jpg"}]}})",
     [](QZWCOMMHLIPC* d, int id) {
       QZWFaceMediaInfo_s media[2] = {};
       // A media entry also yields a face, which goes to one of these two arrays according to the
       // form of its face_list.
       QZWFamilyFaceInfo_s family[2] = {}, strangers[2] = {};
       int mediaCount = 0, familyCount = 0, strangerCount = 0;
       int32_t rest = 0;
       // The last argument is the capacity for the faces, separate from the 2 given after media.
       EXPECT_EQ(0, d->OnGetFaceVideoList(id, media, 2, &mediaCount, &rest, family, &familyCount, strangers,
                                          &strangerCount, 2));
       EXPECT_EQ(2, mediaCount);
       EXPECT_EQ(4, rest);
       // The end time lies before the start time of 100, and the reader still hands it over
       // unchanged.
       EXPECT_EQ(-5, media[0].endTime);
       EXPECT_STREQ("/t/2.jpg", media[1].thumbnailPath);
       ASSERT_EQ(1, familyCount);
       // A face_list of "family_face_2" marks a family face, and its number is the end of that
       // name.
       EXPECT_EQ(2, family[0].faceNumber);
       EXPECT_STREQ("/f/2.jpg", family[0].path);
       ASSERT_EQ(1, strangerCount);
       // A face_list that is a plain number, here "41", is a stranger's id.
       EXPECT_EQ(41, strangers[0].faceNumber);
     }},
    {"stranger by id with a timestamp of -1",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetStrangeFaceById(5, q, kDirect); },
     R"({"error_code":0,"face_gallery":{"strange_face_info":{"stranger_face_id":5,"comment":"x","timestamp":-1}}})",
     [](QZWCOMMHLIPC* d, int id) {
       QZWFamilyFaceInfo_s info = {};
       EXPECT_EQ(0, d->OnGetStrangeFaceById(id, &info));
       EXPECT_EQ(5, info.faceNumber);
       EXPECT_EQ(-1, info.timestamp);
       // Without a place for the result the reader answers -1, even though the reply is there and
       // was read just before.
       EXPECT_EQ(-1, d->OnGetStrangeFaceById(id, nullptr));
     }},
    {"latest day with a total of 0 leaves the day",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetPeopleGalleryLatestDay(q, kDirect); },
     R"({"error_code":0,"people_gallery":{"latest_day":{"total_num":0,"day":"20240102"}}})",
     [](QZWCOMMHLIPC* d, int id) {
       // The marker needs ten bytes with its terminating zero, so the day field must be at least
       // that large for this line to compile.
       char day[QZW_GALLERY_DAY_SIZE] = "untouched";
       int32_t total = -1;
       EXPECT_EQ(0, d->OnGetPeopleGalleryLatestDay(id, day, &total));
       EXPECT_EQ(0, total);
       // The reply does contain a day, but with a total of 0 it is not copied. Callers must look
       // at the total before they use the day.
       EXPECT_STREQ("untouched", day);
     }},
    {"people list with 64-bit times, cut to the capacity",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetPeopleById(0, 0, "p1", 0, 2, q, kDirect); },
     R"({"error_code":0,"people_gallery":{"people_list":[{"people_id":"p1","path":"/a","num":3,"latest_time":"5000000000"},)"
     R"({"people_id":"p2","path":"/b","num":1,"latest_time":"bad"},{"people_id":"p3","path":"/c","num":1,"latest_time":"1"}]}})",
     [](QZWCOMMHLIPC* d, int id) {
       QZWPeopleEntry_s people[3] = {};
       // Marker for the second entry, whose latest_time is the text "bad".
       people[1].latestTime = 77;
       int n = 0;
       EXPECT_EQ(0, d->OnGetPeopleList(id, people, 2, &n));
       EXPECT_EQ(2, n);
       // Above the 32-bit range, so the text has to be converted as a 64-bit number.
       EXPECT_EQ(5000000000LL, people[0].latestTime);
       // A time that is no number leaves the field as the caller set it. The entry itself still
       // counts, as n is 2.
       EXPECT_EQ(77, people[1].latestTime);
       EXPECT_STREQ("", people[2].peopleId);
     }},
    {"attribute capability keeps each list within its array",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetPeopleAttrCapability(q, kDirect); },
     R"({"error_code":0,"people_gallery":{"people_attr_capability":{"gender":[0,1,2,3],"hair_length":[0],)"
     R"("upper_cloth_color":[0,1],"lower_cloth_color":[9],"sleeve_length":[1],"upper_cloth_type":[2],"lower_cloth_type":[5],"accessory":7}}})",
     [](QZWCOMMHLIPC* d, int id) {
       QZWPeopleAttr_s cap = {};
       d->OnGetPeopleAttrCapability(id, &cap);
       // The device lists four genders, 0 to 3, and the array keeps the first two. The surplus is
       // dropped and does not spill into the next field.
       EXPECT_EQ(2, cap.genderCount);
       EXPECT_EQ(1, cap.gender[1]);
       EXPECT_EQ(1, cap.hairLengthCount);
       EXPECT_EQ(9, cap.lowerClothColor[0]);
       // The accessory is a single number in the reply, unlike the lists around it.
       EXPECT_EQ(7, cap.accessory);
     }},
    {"counting line of channel index -1 reads channel 1",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetPassengerFlowInfo(kCh, 1, q, kDirect); },
     R"({"error_code":0,"passenger_flow":{"chn1_passenger_flow_info":{"enabled":1,"osd_enabled":1,"start_point_x":1,"start_point_y":2,"end_point_x":3,"end_point_y":4}}})",
     [](QZWCOMMHLIPC* d, int id) {
       QZWPassengerFlowSetting_s s = {};
       // The channel list must be the one the request was built with, since the reader looks for
       // the section by the name derived from it.
       EXPECT_EQ(0, d->OnGetPassengerFlowInfo(id, &s, kCh, 1));
       EXPECT_EQ(1, s.osdEnabled);
       EXPECT_EQ(4, s.endPointY);
     }},
    {"passenger counts are 64-bit",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetPassengerFlow(1, 0, 1, 2, q, kDirect); },
     R"({"error_code":0,"passenger_flow":{"passenger_num":[{"in":"6000000000","out":"12"}]}})",
     [](QZWCOMMHLIPC* d, int id) {
       // The counts arrive as texts, and 6000000000 would overflow a 32-bit variable.
       int64_t in = 0, out = 0;
       EXPECT_EQ(0, d->OnGetPassengerFlow(id, &in, &out, 0));
       EXPECT_EQ(6000000000LL, in);
       EXPECT_EQ(12, out);
     }},
    {"heat map of 2 x 3 values",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetHeatmap(1, 1, 2, q, kDirect); },
     R"({"error_code":0,"heatmap":{"channel":1,"heatmap_width":3,"heatmap_height":2,"heatmap_value":[1,2,3,4,5,6],"origin_max":60}})",
     [](QZWCOMMHLIPC* d, int id) {
       int32_t channel = 0, height = 0, width = 0, has = 0, max = 0;
       // Reading the size first lets a caller prepare an array of height times width, here 2 x 3 =
       // 6 values.
       EXPECT_EQ(0, d->OnGetHeatmapSize(id, &channel, &height, &width));
       EXPECT_EQ(2, height);
       EXPECT_EQ(3, width);
       // One slot more than the capacity of 4 passed next. The reply's fifth value is 5, so a 0 in
       // values[4] shows that the reader stopped in time.
       int32_t values[5] = {};
       EXPECT_EQ(0, d->OnGetHeatmapValues(id, values, 4, &has, &max));
       EXPECT_EQ(1, has);
       EXPECT_EQ(60, max);
       EXPECT_EQ(4, values[3]);
       EXPECT_EQ(0, values[4]);
     }},
    {"heat map without values",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetHeatmap(1, 1, 2, q, kDirect); },
     R"({"error_code":0,"heatmap":{"channel":1,"heatmap_width":3,"heatmap_height":2}})",
     [](QZWCOMMHLIPC* d, int id) {
       // Both start with values the reader must treat differently: has goes from 1 to 0, while max
       // keeps its -3 because the reply has no origin_max.
       int32_t values[6] = {}, has = 1, max = -3;
       // A map without values is a normal answer and not an error, so callers have to test has and
       // not the return value.
       EXPECT_EQ(0, d->OnGetHeatmapValues(id, values, 6, &has, &max));
       EXPECT_EQ(0, has);
       EXPECT_EQ(-3, max);
     }},
    {"face comparison status", [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetFaceComparison(q, kDirect); },
     R"({"error_code":0,"face_comparison":{"face_comparison":{"enabled":1,"alarm_source":1}}})",
     [](QZWCOMMHLIPC* d, int id) {
       int32_t enabled = 0, mode = 9, source = 0;
       // The reply lacks the mode, which makes the result nonzero. The fields that are present are
       // stored all the same, and mode keeps its 9, so an error here does not mean untouched
       // outputs.
       EXPECT_NE(0, d->OnGetFaceComparison(id, &enabled, &mode, &source));
       EXPECT_EQ(1, enabled);
       EXPECT_EQ(9, mode);
       EXPECT_EQ(1, source);
     }},
    {"black group settings", [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetFaceGroupInfo(0, q, kDirect); },
     R"({"error_code":0,"face_group":{"group_info_black_0":{"group_name":"vip","confidence":80,"sound_alarm_enabled":1,"alarm_type":2}}})",
     [](QZWCOMMHLIPC* d, int id) {
       QZWFaceGroupInfo_s g = {};
       // The final 0 selects the black group and has to match the group in the request, because
       // the section name group_info_black_0 depends on it.
       EXPECT_EQ(0, d->OnGetFaceGroupInfo(id, &g, 0));
       EXPECT_STREQ("vip", g.groupName);
       EXPECT_EQ(80, g.confidence);
       EXPECT_EQ(1, g.soundAlarmEnabled);
       EXPECT_EQ(2, g.alarmType);
     }},
};

class GalleryReader : public ::testing::TestWithParam<ipckit::CheckCase> {};

TEST_P(GalleryReader, ReadsTheReply) {
  // The kit runs the three parts of the row, so a new reader case needs only a new entry in the
  // table.
  ipckit::RunCheckCase(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Members, GalleryReader, ::testing::ValuesIn(kGalleryReadersCases), ipckit::CaseName());

}  // namespace
