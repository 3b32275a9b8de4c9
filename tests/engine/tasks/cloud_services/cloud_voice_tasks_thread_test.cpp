// orvex-test-label: tsan
// The custom-voice tasks end to end through the app context against the
// stand-in cloud's voice service (fixtures/voices.json): the voice list of
// a type page by page into the context, download locations into its
// voices, a deletion posting the voices the cloud refused, renaming and the
// state notice.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/context/cloud_service_context.h"
#include "engine/context/ipc_result.h"
#include "tests/engine/requests/cloud_peer_suite.h"
#include "tests/engine/tasks/cloud_services/cloud_service_task_kit.h"

namespace cloudvoicetasks {

class CloudVoiceTasks : public servicetaskkit::CloudServiceTaskTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StartSignedIn(cloudpeer::DefaultFixtureWith("voices")));
    int32_t sub = 0;
    ASSERT_EQ(0, ctx->GetBizToken(&sub));
  }
};

TEST_F(CloudVoiceTasks, AListTypeIsReadPageByPageUpToItsTotal) {
  const struct Case {
    int32_t type;
    size_t pages, entries;
  } cases[] = {{1, 3, 65}, {0, 1, 0}, {1, 3, 65}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const size_t before = RequestsOf("getVoiceListByPage").size();
    uint32_t id = 0;
    EXPECT_EQ(IPC_OK, Final(ctx->CloudReqGetCloudVoiceListByPage(&id, c.type), id).iParam0);
    std::vector<kit::CloudRequest> pages = RequestsOf("getVoiceListByPage");
    ASSERT_EQ(before + c.pages, pages.size());
    EXPECT_EQ("0", pages[before].BodyValue("start"));
    EXPECT_EQ("30", pages[before].BodyValue("limit"));
    if (c.pages > 1) {
      EXPECT_EQ("30", pages[before + 1].BodyValue("start"));
    }
    // The first page empties the list of its type: a second read is no longer.
    std::vector<QZWCloudVoiceEntry_s> entries;
    Store()->CopyCloudVoiceEntryList(c.type, &entries);
    EXPECT_EQ(c.entries, entries.size());
  }
}

TEST_F(CloudVoiceTasks, LocationsDeletionRenameAndState) {
  const char* const ids[] = {"cv-001", "cv-002"};
  uint32_t id = 0;
  EXPECT_EQ(IPC_OK, Final(ctx->CloudReqGetCloudVoicesDetail(&id, ids, 2), id).iParam0);
  QZWCloudVoice_s voice{};
  ASSERT_EQ(0, Store()->GetCloudVoice("cv-002", &voice));
  EXPECT_STREQ("https://voice.cloud.test/cv-002.wav", voice.voiceUrl);
  EXPECT_EQ(16000, voice.format.sampleRate);
  const char* const gone[] = {"cv-001", "cv-keep"};
  const QZMESSAGE m = Final(ctx->CloudReqDeleteCloudVoices(&id, gone, 2), id);
  EXPECT_EQ(IPC_OK, m.iParam0);
  EXPECT_EQ(1, m.llParam);
  EXPECT_EQ(IPC_OK, Final(ctx->CloudReqModifyCloudVoiceName(&id, "cv-001", "Front door"), id).iParam0);
  EXPECT_EQ("Front door", RequestsOf("modifyVoiceText").back().BodyValue("text"));
  EXPECT_EQ(IPC_OK, Final(ctx->CloudReqModifyConvertedTextVoiceState(&id, "tts-0001", 1), id).iParam0);
  EXPECT_EQ("1", RequestsOf("uploadNotify").back().BodyValue("state"));
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->CloudReqDeleteCloudVoices(&id, gone, 0));
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->CloudReqModifyCloudVoiceName(&id, "cv-001", nullptr));
}

}  // namespace cloudvoicetasks
