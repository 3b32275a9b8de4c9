// orvex-test-label: tsan
// The VMS evidence writes against the stand-in cloud's VMS server, one row
// each: the request as the server recorded it (path, body) and what the
// reader gives back compared with the server's table (the new id, the
// refusals, the per-evidence and per-file results of the deletes).
#include <gtest/gtest.h>
#include "engine/requests/cloud_account/qzwcommhlcloud.h"

#include <stdint.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/requests/vms/vms_evidence_write_records.h"
#include "engine/requests/vms/vms_records.h"
#include "tests/engine/tasks/vms/vms_task_kit.h"
#include "tests/kit/peers/peer_digest.h"

namespace {

using VmsEvidenceWrites = vmskit::VmsFamilySends;

// The delete row sends this text and the check after the rows hashes it again, so both ends stay
// in step when it changes. The recorded body shows only the mask, never this value.
constexpr char kDeletePassword[] = "Evid-Pass-1";

// The tag ids 1 and 11 and the event time are fixed here and repeated in the expected add and edit
// bodies, so a change here means a change in each of those. A device id of 0 and empty texts leave
// their keys out: Evidence("Refused", 0, "", "") is sent with just name, both tag ids and
// eventTime.
QZWEvidenceWrite_s Evidence(const char* name, int64_t deviceId, const char* description, const char* tags) {
  QZWEvidenceWrite_s e;
  e.name = name;
  e.typeTagId = 1;
  e.resultTagId = 11;
  e.deviceId = deviceId;
  e.eventTime = 1765000000000LL;
  e.description = description;
  e.tags = tags;
  return e;
}

// Starts from an evidence without device or texts, so the body of an edit shows only what the edit
// adds. The link flag is sent only when it is true: the row for 5001 has "clearDeviceLink":true,
// the row for 999 has no such key at all.
QZWEvidenceWrite_s Edit(int64_t id, bool clearLink) {
  QZWEvidenceWrite_s e = Evidence("Broken window", 0, "", "");
  e.id = id;
  e.clearDeviceLink = clearLink;
  return e;
}

// A row holds its label, the call that sends, the command name, the path, the body, and a check
// that receives the request object and the request's id. The check reads the reply back with the
// reader that belongs to the call.
TEST_F(VmsEvidenceWrites, EachWriteAsTheServerTablesIt) {
  const vmskit::VmsSentRow cases[] = {
      {"an evidence added",
       [this](QZWCOMMHLCLOUD* o) { return o->AddEvidence("org-1", Evidence("Broken door", 301, "d", "night"), &q.q); },
       "addEvidence", "/api/v1/app/vms/org-1/evidences/addEvidence",
       R"({"name":"Broken door","typeTagId":1,"resultTagId":11,"deviceId":301,"eventTime":1765000000000,)"
       R"("description":"d","tags":"night"})",
       [](QZWCOMMHLCLOUD* o, int id) {
         // The struct starts zeroed, so an errorCode of 0 alone would prove little; the id 5009
         // and the text "success" show that the reader filled it in.
         QZWEvidenceAddResult_s added{};
         EXPECT_EQ(0, o->OnAddEvidence(id, "org-1", &added));
         EXPECT_EQ(5009, added.id);
         EXPECT_EQ(0, added.errorCode);
         EXPECT_STREQ("success", added.message);
       }},
      {"a refused add without device, description or tags",
       [this](QZWCOMMHLCLOUD* o) { return o->AddEvidence("org-1", Evidence("Refused", 0, "", ""), &q.q); },
       "addEvidence", "/api/v1/app/vms/org-1/evidences/addEvidence", R"({"name":"Refused","typeTagId":1,"resultTagId":11,"eventTime":1765000000000})",
       [](QZWCOMMHLCLOUD* o, int id) {
         QZWEvidenceAddResult_s added{};
         // A value set beforehand tells a field the reader skipped from one it wrote; from a
         // zeroed struct the two could look alike.
         added.id = 77;
         // The reader returns 0 although the server refused: its return value tells whether the
         // reply could be read, and the refusal itself is in errorCode and message.
         EXPECT_EQ(0, o->OnAddEvidence(id, "org-1", &added));
         EXPECT_EQ(-30201, added.errorCode);
         EXPECT_STREQ("the evidence cannot be added", added.message);
         // "result" is not read: the id stays.
         EXPECT_EQ(77, added.id);
       }},
      {"an edit clearing the device link", [this](QZWCOMMHLCLOUD* o) { return o->EditEvidence("org-1", Edit(5001, true), &q.q); },
       "editEvidence", "/api/v1/app/vms/org-1/evidences/editEvidence",
       R"({"id":5001,"name":"Broken window","typeTagId":1,"resultTagId":11,"clearDeviceLink":true,)"
       R"("eventTime":1765000000000})",
       [](QZWCOMMHLCLOUD* o, int id) {
         QZWVMSResult_s status{};
         EXPECT_EQ(0, o->OnEditEvidence(id, "org-1", &status));
         EXPECT_EQ(0, status.errorCode);
         EXPECT_STREQ("success", status.message);
       }},
      {"an edit of an unknown evidence", [this](QZWCOMMHLCLOUD* o) { return o->EditEvidence("org-1", Edit(999, false), &q.q); },
       "editEvidence", "/api/v1/app/vms/org-1/evidences/editEvidence",
       R"({"id":999,"name":"Broken window","typeTagId":1,"resultTagId":11,"eventTime":1765000000000})",
       [](QZWCOMMHLCLOUD* o, int id) {
         // An id the server does not know is no failure of the read either: 0 is returned and
         // -30202 stands in the status.
         QZWVMSResult_s status{};
         EXPECT_EQ(0, o->OnEditEvidence(id, "org-1", &status));
         EXPECT_EQ(-30202, status.errorCode);
         EXPECT_STREQ("no such evidence", status.message);
       }},
      {"evidences deleted",
       [this](QZWCOMMHLCLOUD* o) { return o->DeleteEvidences("org-1", {5001, 5002, 5003}, kDeletePassword, &q.q); },
       // The stand-in writes a body it masked again, in its own spacing.
       "deleteEvidences", "/api/v1/app/vms/org-1/evidences/deleteEvidences", R"({"idList": [5001, 5002, 5003], "password": "***"})",
       [](QZWCOMMHLCLOUD* o, int id) {
         // The reply has two levels: one overall code and text for the whole request, and one
         // entry for each evidence in the list.
         QZWEvidenceDeleteMessage overall;
         QZArrayList<QZWEvidenceDeleteMessage> list;
         EXPECT_EQ(0, o->OnDeleteEvidences(id, &overall, &list, "org-1"));
         EXPECT_STREQ("2 of 3 deleted", overall.message);
         EXPECT_EQ(-30203, overall.errorCode);
         // Three ids were sent but four entries come back, so the list follows the reply and not
         // the request. The assertion guards the Get calls below, and its failure leaves only this
         // lambda.
         ASSERT_EQ(4, list.Count());
         EXPECT_EQ(5001, list.Get(0)->evidenceId);
         EXPECT_STREQ("Broken window", list.Get(0)->evidenceName);
         EXPECT_EQ(0, list.Get(0)->errorCode);
         EXPECT_STREQ("success", list.Get(0)->message);
         // Texts at their field sizes arrive whole.
         EXPECT_EQ(64u, strlen(list.Get(1)->evidenceName));
         // Only the length is compared, which shows a text that was cut short.
         EXPECT_EQ(399u, strlen(list.Get(1)->message));
         EXPECT_EQ(5003, list.Get(2)->evidenceId);
         // One locked evidence fails alone: 5001 has code 0 here while 5003 has -30204, and the
         // overall code above is non-zero for the partial result.
         EXPECT_EQ(-30204, list.Get(2)->errorCode);
         EXPECT_STREQ("the evidence is locked", list.Get(2)->message);
         // An empty element: every value missing.
         EXPECT_EQ(-1, list.Get(3)->evidenceId);
         // A missing code becomes -1 and not 0, because 0 means success in the other entries.
         EXPECT_EQ(-1, list.Get(3)->errorCode);
         EXPECT_STREQ("", list.Get(3)->evidenceName);
       }},
      {"files of an evidence deleted",
       [this](QZWCOMMHLCLOUD* o) { return o->DeleteEvidenceFiles("org-1", 5001, {6001, 6002}, &q.q); },
       "deleteEvidenceFiles", "/api/v1/app/vms/org-1/evidences/deleteEvidenceFiles", R"({"evidenceId":5001,"fileIdList":[6001,6002]})",
       [](QZWCOMMHLCLOUD* o, int id) {
         QZWEvidenceFileDeleteMessage overall;
         QZArrayList<QZWEvidenceFileDeleteMessage> list;
         EXPECT_EQ(0, o->OnDeleteEvidenceFiles(id, &overall, &list, "org-1"));
         EXPECT_EQ(-30205, overall.errorCode);
         EXPECT_STREQ("1 of 2 deleted", overall.message);
         // Two results for the files asked about, and a third, empty element whose numbers are
         // read as -1.
         ASSERT_EQ(3, list.Count());
         EXPECT_EQ(6001, list.Get(0)->fileId);
         EXPECT_STREQ("clip.mp4", list.Get(0)->fileName);
         EXPECT_EQ(0, list.Get(0)->errorCode);
         EXPECT_STREQ("success", list.Get(0)->message);
         EXPECT_EQ(6002, list.Get(1)->fileId);
         EXPECT_EQ(128u, strlen(list.Get(1)->fileName));
         EXPECT_EQ(-30206, list.Get(1)->errorCode);
         EXPECT_STREQ("the file is in use", list.Get(1)->message);
         EXPECT_EQ(-1, list.Get(2)->fileId);
         EXPECT_EQ(-1, list.Get(2)->errorCode);
       }},
  };
  // The count comes from the array, so a row added above is run without a number to change here.
  RunRows(cases, sizeof(cases) / sizeof(cases[0]));
  // The password reached the server as it was given.
  std::vector<kit::CloudRequest> deletes = Of("deleteEvidences");
  // One row sends this command, so one record is expected; the assertion also protects the index 0
  // used next.
  ASSERT_EQ(1u, deletes.size());
  // The presence of the key is tested first because at() throws for a key that is not there. The
  // server keeps a digest of the masked value, so the password is compared by hashing it here as
  // well.
  EXPECT_TRUE(deletes[0].masked.count("password") == 1 &&
              deletes[0].masked.at("password") == "sha256:" + kit::PeerSha256Hex(kDeletePassword));
}

// Each call has one bad argument: an empty name, an empty or null organization, or too many ids.
// Each returns -7 straight from the call instead of a request id.
TEST_F(VmsEvidenceWrites, RefusedBeforeAnythingIsQueued) {
  QZWCOMMHLCLOUD* rest = ctx->GetVmsFamilyComm();
  EXPECT_EQ(-7, rest->AddEvidence("org-1", Evidence("", 301, "", ""), nullptr));
  EXPECT_EQ(-7, rest->AddEvidence("", Evidence("a", 301, "", ""), nullptr));
  EXPECT_EQ(-7, rest->EditEvidence(nullptr, Edit(5001, false), nullptr));
  // A complete edit with only its name taken away, so that the name is what this call is refused
  // for.
  QZWEvidenceWrite_s unnamed = Edit(5001, false);
  unnamed.name.clear();
  EXPECT_EQ(-7, rest->EditEvidence("org-1", unnamed, nullptr));
  // The parentheses build a vector of one id more than the limit, each of value 1; braces would
  // make a list of just two ids.
  EXPECT_EQ(-7, rest->DeleteEvidences("org-1", std::vector<int64_t>(QZW_EVIDENCE_IDS_MAX + 1, 1), "p", nullptr));
  EXPECT_EQ(-7, rest->DeleteEvidenceFiles("", 5001, {6001}, nullptr));
  // The return codes show the refusal to the caller; these four checks show that the server
  // recorded no request for it.
  EXPECT_TRUE(Of("addEvidence").empty());
  EXPECT_TRUE(Of("editEvidence").empty());
  EXPECT_TRUE(Of("deleteEvidences").empty());
  EXPECT_TRUE(Of("deleteEvidenceFiles").empty());
}

}  // namespace
