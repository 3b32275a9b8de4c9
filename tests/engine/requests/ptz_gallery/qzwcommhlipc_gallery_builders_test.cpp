// The gallery family's builders: each row the arguments of one member and
// the body it queues for the device (or its refusal, with nothing queued).
#include <gtest/gtest.h>
#include "engine/requests/qzwcommhlipc.h"

#include <functional>
#include <string>

#include "tests/engine/requests/ipc_request_kit.h"

namespace {

using ipckit::kDirect;

// A row pairs a call with the exact text it must leave in the device's queue. The parameterised
// test runs build against objects made for that row alone, then checks the returned id and the
// queued request. A std::function holds the call because the members differ in their arguments,
// and a lambda with this one signature hides that difference from the test.
struct GalleryBuildersBuilderCase {
  const char* name;
  std::function<int(QZWCOMMHLIPC*, RecordQueue*)> build;
  // The comparison is of whole texts, so the order of keys, the quotes around numbers and an empty
  // [] count as much as the values. A row for a refusal has to pass nullptr, since an empty string
  // would be taken as an expected body.
  const char* body;  // null: refused, nothing queued
};

// Runs in parallel with kNumbers in the comparison face row: 1 marks number 3 as a family face, 0
// marks number 17 as a stranger.
const int32_t kFamily[] = {1, 0};
// Two numbers only. The row that passes a count of 101 with this array depends on the count being
// refused before the numbers are read.
const int32_t kNumbers[] = {3, 17};
// The array really has 21 entries, so in the refused heat map rows the count agrees with the
// storage and the number of channels is the sole thing to object to.
const int32_t kChannels21[21] = {0};
// Channel indexes count from 0 and the section names from 1, so 2 becomes chn3. An index of -1 is
// expected to give chn1, the same name as index 0.
const int32_t kHeatChannels[] = {-1, 2};
// Pairs by position with the channel indexes 0 and 2 further down, giving chn1 the value 1 and
// chn3 the value 0.
const int32_t kOnOff[] = {1, 0};
// The values stand in the order the body lists them: enabled, osd_enabled, start x and y, end x
// and y. The 999 at the end is the highest coordinate accepted, so this row also covers the upper
// limit.
const QZWPassengerFlowSetting_s kLine = {1, 0, 10, 20, 990, 999};
// Differs from kLine in the end x alone, 1000 instead of 999, so that a refusal can come from
// nothing else.
const QZWPassengerFlowSetting_s kBadLine = {1, 0, 10, 20, 1000, 999};

// Returns a new value on each call, so a row can spoil its own copy without touching another row.
// Lists not filled here keep a count of 0 from the {} and are expected in the body as [], not left
// out.
QZWPeopleAttr_s Filter() {
  QZWPeopleAttr_s f = {};
  f.gender[0] = 1;
  // The count decides how much of the array is sent: one entry gives "gender":["1"].
  f.genderCount = 1;
  f.upperClothColor[0] = 3;
  f.upperClothColor[1] = 5;
  // With a count of 2 the colours 3 and 5 come out as ["3","5"], in array order.
  f.upperClothColorCount = 2;
  f.accessory = 2;
  return f;
}

// What counts as "not given" differs by member. GetStrangeFaces leaves out an index of 0, while
// GetDateByPeopleDetected sends start_index 0 and GetPeopleListByAttr drops an index of -1. In
// GetFamilyFaces a start of 0 changes the request itself, from a page to the whole table. Do not
// merge these rules without changing the expected bodies.
const GalleryBuildersBuilderCase kGalleryBuildersCases[] = {
    {"face gallery", [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetFaceGallery(q, kDirect); },
     R"({"method":"get","face_gallery":{"name":["face_gallery"]}})"},
    {"family faces paged", [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetFamilyFaces(1, 10, q, kDirect); },
     R"({"method":"do","face_gallery":{"get_family_face":{"start_index":"1","end_index":"10"}}})"},
    {"family faces whole table", [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetFamilyFaces(0, 10, q, kDirect); },
     R"({"method":"get","face_gallery":{"table":["family_face"]}})"},
    {"one family face", [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetFamilyFace(7, q, kDirect); },
     R"({"method":"get","face_gallery":{"name":["family_face_7"]}})"},
    {"family face 101 is refused", [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetFamilyFace(101, q, kDirect); },
     nullptr},
    {"strangers without indexes", [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetStrangeFaces(0, 0, q, kDirect); },
     R"({"method":"do","face_gallery":{"get_strange_face":{}}})"},
    {"stranger by id", [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetStrangeFaceById(12, q, kDirect); },
     R"({"method":"do","face_gallery":{"get_strange_face_by_face_id":{"stranger_face_id":"12"}}})"},
    {"video list leaves out what is not above 0",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetFaceVideoList(-1, -1, 1700000000, 1700086400, q, kDirect); },
     R"({"method":"do","face_gallery":{"get_face_video_list":{"start_time":"1700000000","end_time":"1700086400"}}})"},
    {"video list of a family face",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetFaceVideoListByFace(1, 4, 0, 20, 0, 0, q, kDirect); },
     R"({"method":"do","face_gallery":{"get_face_video_list":{"face_sec_name":"family_face_4","max_num":"20"}}})"},
    {"video list of a stranger",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetFaceVideoListByFace(0, 17, 2, 0, 0, 0, q, kDirect); },
     R"({"method":"do","face_gallery":{"get_face_video_list":{"stranger_face_id":"17","start_index":"2"}}})"},
    {"strangers to family",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->AddFamilyFaceFromStranger(kNumbers, 2, 1, 1, q, kDirect); },
     R"({"method":"do","face_gallery":{"strange_to_family":{"stranger_face_id":["3","17"],"force_add":"1","support_family_face_max_num":"1"}}})"},
    {"delete family faces", [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->DeleteFamilyFaces(kNumbers, 2, q, kDirect); },
     R"({"method":"delete","face_gallery":{"name":["family_face_3","family_face_17"]}})"},
    {"101 faces are refused", [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->DeleteFamilyFaces(kNumbers, 101, q, kDirect); },
     nullptr},
    {"face comparison", [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetFaceComparison(q, kDirect); },
     R"({"method":"get","face_comparison":{"name":["face_comparison"]}})"},
    {"black group info", [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetFaceGroupInfo(0, q, kDirect); },
     R"({"method":"get","face_group":{"name":["group_info_black_0"]}})"},
    {"white group faces", [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetGroupFaces(1, q, kDirect); },
     R"({"method":"do","face_comparison":{"get_group_face":{"table":"white_list"}}})"},
    {"black group faces", [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetGroupFaces(0, q, kDirect); },
     R"({"method":"do","face_comparison":{"get_group_face":{"table":"black_list","group_sec_name":["group_info_black_0"]}}})"},
    {"comparison face of a family face and a stranger",
     [](QZWCOMMHLIPC* d, RecordQueue* q) {
       // The flags in kFamily split kNumbers into two lists: 3 goes to face_sec_name as
       // family_face_3 and 17 to stranger_face_id as a bare number. The leading 1 selects the
       // white group, force_add is sent even though it is 0, and the space in the name becomes
       // %20.
       return d->AddComparisonFace(1, "Ann Lee", "30", "female", 0, kFamily, kNumbers, 2, q, kDirect);
     },
     R"({"method":"do","face_comparison":{"add_comparison_face":{"force_add":"0","name":"Ann%20Lee","age":"30","gender":"female","group_sec_name":"group_info_white","face_sec_name":["family_face_3"],"stranger_face_id":["17"]}}})"},
    {"delete comparison faces",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->DeleteComparisonFaces(0, kNumbers, 1, q, kDirect); },
     R"({"method":"delete","face_comparison":{"name":["black_list_3"]}})"},
    {"AI capability with face enhancement",
     [](QZWCOMMHLIPC* d, RecordQueue* q) {
       // The first flag lets the request go out at all, as the edge test at the end shows with 0
       // there. The second adds face_enhance to the names.
       QZWAIEnhanceFlags_s f = {1, 1, 0};
       return d->GetAIEnhanceCapability(&f, q, kDirect);
     },
     R"({"method":"get","ai_enhance_capability":{"name":["traditional_enhance","face_enhance"]}})"},
    {"people latest day", [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetPeopleGalleryLatestDay(q, kDirect); },
     R"({"method":"do","people_gallery":{"get_latest_day":"null"}})"},
    {"dates by people detected",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetDateByPeopleDetected(20240101, 0, 0, 0, q, kDirect); },
     R"({"method":"do","people_gallery":{"get_date_by_people_detected":{"start_date":"20240101","start_index":"0"}}})"},
    {"people by attribute",
     [](QZWCOMMHLIPC* d, RecordQueue* q) {
       // The start time of 5000000000 does not fit in 32 bits, so a narrowing on the way to the
       // text would show up here. The end time of 0 and the index of -1 are left out of the body.
       QZWPeopleAttr_s f = Filter();
       return d->GetPeopleListByAttr(&f, 5000000000LL, 0, -1, 10, q, kDirect);
     },
     R"({"method":"do","people_gallery":{"get_people_list_by_attr":{"start_time":"5000000000","max_num":"10","gender":["1"],"hair_length":[],"upper_cloth_color":["3","5"],"lower_cloth_color":[],"sleeve_length":[],"upper_cloth_type":[],"lower_cloth_type":[],"accessory":"2"}}})"},
    {"an attribute count above its array is refused",
     [](QZWCOMMHLIPC* d, RecordQueue* q) {
       // Starting from the filter that the previous row sends successfully leaves the changed
       // count as the reason for the refusal.
       QZWPeopleAttr_s f = Filter();
       f.genderCount = 3;
       return d->GetPeopleListByAttr(&f, 0, 0, -1, 10, q, kDirect);
     },
     nullptr},
    {"passenger flow of a period",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetPassengerFlow(2, 1, 1700000000, 1700003600, q, kDirect); },
     R"({"method":"do","passenger_flow":{"get_flow":{"channel":"2","accuracy":"1","start_time":"1700000000","end_time":"1700003600"}}})"},
    {"heat map info of channels -1 and 2",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetHeatmapInfo(kHeatChannels, 2, q, kDirect); },
     R"({"method":"get","heatmap":{"name":["chn1_heatmap_info","chn3_heatmap_info"]}})"},
    {"heat map info of 21 channels is refused",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetHeatmapInfo(kChannels21, 21, q, kDirect); }, nullptr},
    {"heat map of a period",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetHeatmap(1, 1700000000, 1700086400, q, kDirect); },
     R"({"method":"do","heatmap":{"get_heatmap":{"channel":"1","start_time":"1700000000","end_time":"1700086400"}}})"},
    {"face gallery cloud switch", [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->SetFaceGallerySwitch(1, 1, q, kDirect); },
     R"({"method":"set","face_gallery":{"face_gallery":{"cloud_enabled":"1"}}})"},
    {"family face comment",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->SetFamilyFaceComment(2, "my son", q, kDirect); },
     R"({"method":"set","face_gallery":{"family_face_2":{"comment":"my%20son"}}})"},
    {"stranger comment",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->SetStrangeFaceComment(9, "courier", q, kDirect); },
     R"({"method":"do","face_gallery":{"set_strange_comment":{"stranger_face_id":"9","comment":"courier"}}})"},
    {"black group light alarm only",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->SetFaceGroupAlarm(0, 0, 1, 1, 1, q, kDirect); },
     R"({"method":"set","face_group":{"group_info_black_0":{"light_alarm_enabled":"1"}}})"},
    {"white group message push",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->SetFaceGroupMsgPush(1, 0, q, kDirect); },
     R"({"method":"set","face_group":{"group_info_white":{"msg_push_enabled":"0"}}})"},
    {"comparison mode 2 is refused",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->SetFaceComparisonMode(2, q, kDirect); }, nullptr},
    {"people gallery switch", [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->SetPeopleGallerySwitch(1, q, kDirect); },
     R"({"method":"set","people_gallery":{"people_gallery":{"enabled":"1"}}})"},
    {"counting line of channel 2",
     [](QZWCOMMHLIPC* d, RecordQueue* q) {
       // Index 1 means the second channel, hence chn2 in the section name.
       const int32_t ch[] = {1};
       return d->SetPassengerFlowSetting(&kLine, ch, 1, q, kDirect);
     },
     R"({"method":"set","passenger_flow":{"chn2_passenger_flow_info":{"enabled":"1","osd_enabled":"0","start_point_x":"10","start_point_y":"20","end_point_x":"990","end_point_y":"999"}}})"},
    {"a point above 999 is refused",
     [](QZWCOMMHLIPC* d, RecordQueue* q) {
       // The channel is a valid one, so the refusal must come from the point in kBadLine.
       const int32_t ch[] = {0};
       return d->SetPassengerFlowSetting(&kBadLine, ch, 1, q, kDirect);
     },
     nullptr},
    {"heat map switches of channels 1 and 3",
     [](QZWCOMMHLIPC* d, RecordQueue* q) {
       // The skipped index 1 shows that section names follow the channel index and not the
       // position in the array.
       const int32_t ch[] = {0, 2};
       return d->SetHeatmapSwitch(kOnOff, ch, 2, q, kDirect);
     },
     R"({"method":"set","heatmap":{"chn1_heatmap_info":{"enabled":"1"},"chn3_heatmap_info":{"enabled":"0"}}})"},
    {"heat map switches of 21 channels are refused",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->SetHeatmapSwitch(kChannels21, kChannels21, 21, q, kDirect); },
     nullptr},
};

// Holds no state. The objects are made inside the test body, so a request left in one row's queue
// cannot reach another row.
class GalleryBuilder : public ::testing::TestWithParam<GalleryBuildersBuilderCase> {};

TEST_P(GalleryBuilder, QueuesTheBody) {
  const GalleryBuildersBuilderCase& c = GetParam();
  // Has to outlive the checks, because the device, its queue and the reply queue are all reached
  // through it.
  ipckit::Objects o(false, true);
  int id = c.build(o.device.get(), &o.replies.q);
  ipckit::Queued queued;
  // Tells an empty queue apart from a queued request, which the id alone could not prove.
  bool any = ipckit::TakeQueued(o.device->GetComm(), &queued);
  if (c.body == nullptr) {
    // A refusal is a negative id. The value 0 has its own meaning, nothing to send, and would fail
    // here.
    EXPECT_LT(id, 0);
    EXPECT_FALSE(any);
    return;
  }
  // ASSERT and not EXPECT: without a queued request the two comparisons below would look at a
  // structure that was not filled.
  ASSERT_GE(id, 0);
  ASSERT_TRUE(any);
  // The caller later reads the reply by this id, so the queued request must carry the same one.
  EXPECT_EQ(id, queued.commId);
  EXPECT_EQ(c.body, queued.body);
}

INSTANTIATE_TEST_SUITE_P(Members, GalleryBuilder, ::testing::ValuesIn(kGalleryBuildersCases), ipckit::CaseName());

// Covers the third outcome, which the table cannot express: no refusal, yet no request either. The
// builder returns 0 and the queue stays empty.
TEST(GalleryBuilderEdges, NoAIEnhancementSendsNothing) {
  ipckit::Objects o(false, true);
  // The other two flags are set on purpose, to show that they do not cause a request while the
  // first is 0.
  QZWAIEnhanceFlags_s none = {0, 1, 1};
  EXPECT_EQ(0, o.device->GetAIEnhanceCapability(&none, &o.replies.q, kDirect));
  ipckit::Queued queued;
  EXPECT_FALSE(ipckit::TakeQueued(o.device->GetComm(), &queued));
}

}  // namespace
