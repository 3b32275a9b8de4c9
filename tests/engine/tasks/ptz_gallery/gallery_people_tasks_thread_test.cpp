// orvex-test-label: tsan
// The rest of the face and people gallery tasks end to end against the
// stand-in camera: one family face, a stranger, recording dates and events,
// comments (family and stranger), strangers made family faces, a delete the
// camera's list then lacks, and the people gallery's capability, days,
// latest day and people by attribute; each with one result and its text.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/engine/tasks/ptz_gallery/gallery_tasks_kit.h"

namespace gallery_people_tasks_test {

using gallerykit::kCam;

// A suite of its own (and a stand-in of its own): its deletes change the
// camera's document.
class GalleryMoreTasks : public gallerykit::GalleryTasks {};

// The steps run in order against one camera and build on each other: family face 2 gets a comment,
// is then deleted, and the list read after that must hold one face. Moving a step can change what
// later ones see.
TEST_F(GalleryMoreTasks, TheRestOfTheGalleriesEachWithOneResult) {
  struct Step {
    const char* name;
    // Returns the code of the posting call and fills in the request id. Run expects that code to
    // be IPC_OK, so a refusal at the call itself has to be turned into something else by the step.
    std::function<int32_t(IPCAPPCONTEXT*, uint32_t*)> post;
    int32_t code;
    const char* body;     // the body the camera got last (null: not checked)
    // Compared with the result's llParam, which for the list steps is the number of entries found.
    int64_t payload;      // -2: not checked
  };
  const int32_t strangers[] = {41};
  const int32_t family[] = {2};
  QZWPeopleAttr_s filter = {};
  // Only the gender attribute is filled in; the rest of the filter stays zero from the
  // initialiser.
  filter.gender[0] = 1;
  filter.genderCount = 1;
  const Step steps[] = {
      {"one family face",
       [](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqGetFaceGallerySelectedFamilyFace(id, &kCam, 1); }, IPC_OK,
       R"({"method":"get","face_gallery":{"name":["family_face_1"]}})", -2},
      {"stranger by id", [](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqGetStrangerFaceById(id, &kCam, 41); },
       IPC_OK, R"({"method":"do","face_gallery":{"get_strange_face_by_face_id":{"stranger_face_id":"41"}}})", -2},
      {"calendar in whole seconds",
       [](IPCAPPCONTEXT* c, uint32_t* id) {
         // Milliseconds go in and whole seconds go out, cut off and not rounded: 1700000000999 is
         // sent as 1700000000 and 1700086400500 as 1700086400.
         return c->DevReqGetFaceGalleryCalendarDateList(id, &kCam, 1700000000999LL, 1700086400500LL);
       },
       IPC_OK, R"({"method":"do","face_gallery":{"get_face_video_list":{"start_time":"1700000000","end_time":"1700086400"}}})",
       -2},
      {"calendar of one family face",
       [](IPCAPPCONTEXT* c, uint32_t* id) {
         // An end of 0 means no end: the body carries start_time alone, again in whole seconds.
         return c->DevReqGetSpecificFaceGalleryCalendarDateList(id, &kCam, 1, 1, 1700000000999LL, 0);
       },
       IPC_OK, R"({"method":"do","face_gallery":{"get_face_video_list":{"face_sec_name":"family_face_1","start_time":"1700000000"}}})",
       -2},
      {"recordings of the gallery",
       [](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqGetFaceGalleryFaceEvent(id, &kCam, 1, 0, 0, 1, 2); }, IPC_OK,
       nullptr, 2},
      {"stranger comment",
       [](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqSetFaceGalleryFaceComment(id, &kCam, 41, "courier", 0); },
       IPC_OK, R"({"method":"do","face_gallery":{"set_strange_comment":{"stranger_face_id":"41","comment":"courier"}}})",
       -2},
      {"family comment",
       [](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqSetFaceGalleryFaceComment(id, &kCam, 2, "mother", 1); },
       IPC_OK, R"({"method":"set","face_gallery":{"family_face_2":{"comment":"mother"}}})", -2},
      {"a comment longer than its field is refused",
       [](IPCAPPCONTEXT* c, uint32_t* id) {
         // The 300-character comment has to be refused by the call itself, which leaves no result
         // to wait for. The step then posts a plain switch read, so that Run still gets its one
         // result, and the expected body shows that the camera got this read last. If the comment
         // were accepted, the step would return IPC_ERR and Run would report it.
         return c->DevReqSetFaceGalleryFaceComment(id, &kCam, 2, std::string(300, 'c').c_str(), 1) ==
                        IPC_ERR_ARGUMENT
                    ? c->DevReqGetPeopleGallerySwitch(id, &kCam)
                    : IPC_ERR;
       },
       IPC_OK, R"({"method":"get","people_gallery":{"name":["people_gallery"]}})", -2},
      {"stranger made a family face",
       [&](IPCAPPCONTEXT* c, uint32_t* id) {
         return c->DevReqAddFaceGalleryFamilyFaceFromStrangeFace(id, &kCam, strangers, 1, 1);
       },
       IPC_OK, R"({"method":"do","face_gallery":{"strange_to_family":{"stranger_face_id":["41"],"force_add":"1"}}})", -2},
      {"family face deleted",
       [&](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqDeleteFaceGalleryFamilyFace(id, &kCam, family, 1); },
       IPC_OK, R"({"method":"delete","face_gallery":{"name":["family_face_2"]}})", -2},
      {"the family list without it",
       [](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqGetFaceGalleryFamilyFaceList(id, &kCam); }, IPC_OK,
       nullptr, 1},
      {"attribute capability",
       [](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqGetPeopleGalleryAttrCapability(id, &kCam); }, IPC_OK,
       R"({"method":"get","people_gallery":{"name":["people_attr_capability"]}})", 12},
      {"days with people",
       [](IPCAPPCONTEXT* c, uint32_t* id) {
         // The days are plain numbers of the form 20240101 and go out digit for digit as text,
         // with no conversion to seconds.
         return c->DevReqGetPeopleGalleryDateByPeopleDetected(id, &kCam, 20240101, 20240131);
       },
       IPC_OK, R"({"method":"do","people_gallery":{"get_date_by_people_detected":{"start_date":"20240101","end_date":"20240131"}}})",
       2},
      {"days of one person",
       [](IPCAPPCONTEXT* c, uint32_t* id) {
         // An end date of 0 is left out of the body, as with the calendar's end time.
         return c->DevReqGetPeopleGalleryDateByPeopleId(id, &kCam, "p-1", 20240101, 0);
       },
       IPC_OK, R"({"method":"do","people_gallery":{"get_date_by_people_id":{"start_date":"20240101","people_id":"p-1"}}})", 1},
      {"people by attribute",
       [&](IPCAPPCONTEXT* c, uint32_t* id) {
         // The filter is captured by reference, which holds because the steps are run inside this
         // function. The body is not compared here, only the count of three people.
         return c->DevReqGetPeopleGalleryPeopleListByAttr(id, &kCam, &filter, 1704067200, 0);
       },
       IPC_OK, nullptr, 3},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    // Run checks that the post was accepted and then takes the request's one result.
    QZMESSAGE m = Run([&](uint32_t* id) { return s.post(ctx.get(), id); });
    EXPECT_EQ(s.code, m.iParam0);
    EXPECT_EQ(s.code == IPC_OK ? "Success" : "Failed", TextOf(m));
    // LastBody is the newest request the camera has seen, so for a task that sends several only
    // the last one is compared.
    if (s.body != nullptr) { EXPECT_EQ(s.body, LastBody()); }
    if (s.payload != -2) { EXPECT_EQ(s.payload, m.llParam); }
  }
  // The latest day: the total as the value, the day as the text.
  QZMESSAGE m = Run([&](uint32_t* id) { return ctx->DevReqGetPeopleGalleryLatestDay(id, &kCam); });
  EXPECT_EQ(IPC_OK, m.iParam0);
  // Here the total comes in iParam1, not in llParam as in the steps above, because the text field
  // is taken up by the day.
  EXPECT_EQ(3, m.iParam1);
  EXPECT_STREQ("20240102", m.acText);
}


}  // namespace gallery_people_tasks_test
