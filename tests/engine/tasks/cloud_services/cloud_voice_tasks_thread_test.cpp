// orvex-test-label: tsan
// The custom-voice tasks end to end through the app context against the
// stand-in cloud's voice service (fixtures/voices.json): the voice list of
// a type page by page into the context, download locations into its
// voices, a deletion posting the voices the cloud refused, renaming and the
// state notice; and every voice task's failure rows leaving the context
// empty.
#include <gtest/gtest.h>
#include <stdio.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/context/cloud_service_context.h"
#include "engine/context/ipc_result.h"
#include "platform/plat_clock.h"
#include "tests/engine/requests/cloud_peer_suite.h"
#include "tests/engine/tasks/cloud_services/cloud_service_failure_rows.h"
#include "tests/engine/tasks/cloud_services/cloud_service_task_kit.h"
#include "tests/kit/eventually.h"

namespace cloudvoicetasks {

class CloudVoiceTasks : public servicefailurekit::CloudServiceFailureTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StartSignedIn(cloudpeer::DefaultFixtureWith("voices")));
    int32_t sub = 0;
    ASSERT_EQ(0, ctx->GetBizToken(&sub));
  }
  // The voice requests carry the terminal id as their client id; it is
  // given before the engine's threads run, as an application does.
  void BeforeStart() override {
    ctx->SetClientInfo("test-model", "1", "1", "test-app", "1.0", "", "term-0001", nullptr, nullptr);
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

// The cloud answers the conversion's poll twice with an empty address, then
// with the voice (fixtures/voices.json): three polls, each only once the
// engine clock has moved a second on, then the voice stored with type "0"
// and the task's format, and the file id as the result's text.
TEST_F(CloudVoiceTasks, AConvertedTextIsPolledOnceASecondUntilItsVoiceArrives) {
  PlatClockSetManual(1);
  QZWAudioFormat_s format{};
  snprintf(format.format, sizeof(format.format), "%s", "wav");
  format.sampleRate = 16000;
  format.bitWidth = 16;
  format.channel = 1;
  uint32_t id = 0;
  ASSERT_EQ(IPC_OK, ctx->CloudReqConvertTextToVoice(&id, "Please wait", "female", "soft", 50, &format));
  ASSERT_TRUE(kit::Eventually([&] { return RequestsOf("words2voice").size() == 1; }, 20000));
  for (size_t poll = 1; poll <= 3; ++poll) {
    SCOPED_TRACE(poll);
    // Without the clock moving no poll goes out.
    EXPECT_FALSE(kit::Eventually([&] { return RequestsOf("getTransResult").size() == poll; }, 100));
    bool sent = false;
    for (int second = 0; second < 5 && !sent; ++second) {
      PlatClockAdvanceMs(1000);
      sent = kit::Eventually([&] { return RequestsOf("getTransResult").size() == poll; }, 3000);
    }
    ASSERT_TRUE(sent);
    EXPECT_EQ("tts-0001", RequestsOf("getTransResult").back().BodyValue("fileId"));
    // The first poll counts one; each later one carries the count the
    // cloud gave in its last answer.
    EXPECT_EQ(std::to_string(poll == 1 ? 1 : poll - 1), RequestsOf("getTransResult").back().BodyValue("retryTimes"));
  }
  const QZMESSAGE m = FinalOf(id);
  PlatClockSetManual(0);
  EXPECT_EQ(IPC_OK, m.iParam0);
  EXPECT_STREQ("tts-0001", m.acText);
  EXPECT_EQ(1u, MessagesOf(id).size());
  EXPECT_EQ(3u, RequestsOf("getTransResult").size());
  const kit::CloudRequest convert = RequestsOf("words2voice").front();
  EXPECT_EQ("term-0001", convert.BodyValue("clientId"));
  QZWCloudVoice_s voice{};
  ASSERT_EQ(0, Store()->GetCloudVoice("tts-0001", &voice));
  EXPECT_STREQ("https://voice.cloud.test/tts-0001.wav", voice.voiceUrl);
  EXPECT_EQ(1797811200, voice.expireTime);
  EXPECT_STREQ("0", voice.type);
  EXPECT_STREQ("wav", voice.format.format);
  EXPECT_EQ(16000, voice.format.sampleRate);
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->CloudReqConvertTextToVoice(&id, nullptr, "female", "soft", 50, &format));
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->CloudReqConvertTextToVoice(&id, "Hello", "female", "soft", 50, nullptr));
}

TEST_F(CloudVoiceTasks, AnExpiryBetweenPagesIsRenewedAndThePageSentAgain) {
  ExpectExpiryBetweenPagesResumed({{"the voice list", "getVoiceListByPage",
                                    [&](uint32_t* id) { return ctx->CloudReqGetCloudVoiceListByPage(id, 1); }, 3, 65,
                                    [&] {
                                      std::vector<QZWCloudVoiceEntry_s> entries;
                                      Store()->CopyCloudVoiceEntryList(1, &entries);
                                      return entries.size();
                                    }}});
}


// Every voice task over the failure rows: none leaves an entry or a voice
// in the context.
class CloudVoiceFailures : public CloudVoiceTasks {
 protected:
  bool Empty() {
    std::vector<QZWCloudVoiceEntry_s> entries;
    std::vector<QZWCloudVoice_s> voices;
    Store()->CopyCloudVoiceEntryList(1, &entries);
    Store()->CopyCloudVoices(&voices);
    return entries.empty() && voices.empty();
  }
  std::vector<servicefailurekit::FailureTask> Tasks() {
    static const char* const kIds[] = {"cv-001", "cv-002"};
    const std::function<bool()> clean = [this] { return Empty(); };
    return {
        {"the voice list", "getVoiceListByPage",
         [=](uint32_t* id) { return ctx->CloudReqGetCloudVoiceListByPage(id, 1); }, clean},
        {"locations", "getVoiceLocations",
         [=](uint32_t* id) { return ctx->CloudReqGetCloudVoicesDetail(id, kIds, 2); }, clean},
        {"a deletion", "deleteVoices", [=](uint32_t* id) { return ctx->CloudReqDeleteCloudVoices(id, kIds, 2); },
         clean},
        {"a rename", "modifyVoiceText",
         [=](uint32_t* id) { return ctx->CloudReqModifyCloudVoiceName(id, "cv-001", "Front door"); }, clean},
        {"the state", "uploadNotify",
         [=](uint32_t* id) { return ctx->CloudReqModifyConvertedTextVoiceState(id, "tts-0001", 1); }, clean},
        {"text to speech", "words2voice",
         [=](uint32_t* id) {
           QZWAudioFormat_s format{};
           snprintf(format.format, sizeof(format.format), "%s", "pcm");
           format.sampleRate = 8000;
           format.bitWidth = 16;
           format.channel = 1;
           return ctx->CloudReqConvertTextToVoice(id, "Please wait", "female", "soft", 50, &format);
         },
         clean},
    };
  }
};

TEST_F(CloudVoiceFailures, ARefusalEndsEachTaskWithItsCodeAndStoresNothing) { ExpectAnsweredFailures(Tasks()); }

TEST_F(CloudVoiceFailures, ACancelOrATimeOutEndsEachTaskWithOneResult) { ExpectUnansweredFailures(Tasks()); }

}  // namespace cloudvoicetasks
