// orvex-test-label: tsan
// The app tasks that keep things on this computer, end to end through a
// started engine against the stand-in cloud: local mode signed out and
// signed in, saving a message picture under a free name with its
// broadcast, and the template save; and the request functions that check a
// value against a cloud object's rules on the caller's thread.
#include <gtest/gtest.h>
#include "engine/context/ipc_app_context.h"

#include <sys/stat.h>

#include <stdint.h>

#include <fstream>
#include <iterator>
#include <string>

#include "engine/context/ipc_utils_results.h"
#include "engine/context/qz_message.h"
#include "vms-libs/util/sequence_id.h"
#include "engine/tasks/app_update/ipc_app_local_tasks.h"
#include "tests/engine/tasks/cloud_account/cloud_login_road_kit.h"
#include "tests/kit/eventually.h"

namespace applocaltest {

using loginkit::CloudRoadTest;

class AppLocalTasks : public CloudRoadTest {
 protected:
  // Posts a task made here to the handler thread; its request id.
  uint32_t Post(IPCThreadTask* task) {
    const uint32_t id = IPCAPPCONTEXT::GetTaskRequestId(task);
    EXPECT_EQ(0, ctx->PostTask(task, 0));
    return id;
  }
  QZMESSAGE One(uint32_t id) {
    QZMESSAGE m = FinalOf(id);
    EXPECT_EQ(1u, MessagesOf(id).size()) << "one result for " << id;
    return m;
  }
  int Broadcasts(int32_t kind) {
    int n = 0;
    for (const auto& d : log->All())
      if (SequenceIdTag(static_cast<uint32_t>(d.message.iID)) == 255u && d.message.iParam0 == kind) ++n;
    return n;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
};

TEST_F(AppLocalTasks, LocalModeSignedOutOnlyLoadsTheLocalList) {
  uint32_t id = 0;
  ASSERT_EQ(0, ctx->AppReqLocalMode(&id));
  QZMESSAGE m = One(id);
  EXPECT_EQ(0, m.iParam0);
  EXPECT_EQ("Load device list successfully", TextOf(m));
  EXPECT_TRUE(RequestsOf("logout").empty());
}

TEST_F(AppLocalTasks, LocalModeSignedInSignsOutFirst) {
  ASSERT_EQ(0, Login().iParam0);
  ASSERT_TRUE(CloudListLoaded());
  ASSERT_EQ(1, ctx->IsCloudLoggedIn());
  // The start's cloud list fetch under its other name, once more.
  uint32_t id = 0;
  ASSERT_EQ(0, ctx->CloudReqGetDeviceList(&id, 0));
  // Its result goes to internal-appout, where its caller waits.
  QZMESSAGE listed;
  EXPECT_TRUE(kit::Eventually(
      [&] { return IPCUtils::WaitForResult(id, 0, &listed, ctx->GetAppOutQueue(1)) == 0; }, 60000));
  EXPECT_EQ(0, listed.iParam0);

  ASSERT_EQ(0, ctx->AppReqLocalMode(&id));
  QZMESSAGE m = One(id);
  EXPECT_EQ(0, m.iParam0);
  // The load ran after the sign-out and wrote the last text.
  EXPECT_EQ("Load device list successfully", TextOf(m));
  EXPECT_EQ(1u, RequestsOf("logout").size());
  EXPECT_EQ(0, ctx->IsCloudLoggedIn());
}

TEST_F(AppLocalTasks, AMessagePictureIsSavedUnderAFreeNameAndTheShellIsTold) {
  const std::string picture = tmp.Path() + "/message.jpg";
  const std::string bytes = std::string("\xFF\xD8\xFF\xE0", 4) + std::string(30000, 'p');
  Write(picture, bytes);
  const std::string folder = tmp.Path() + "/saved";
  ASSERT_EQ(0, mkdir(folder.c_str(), 0700));
  const std::string target = folder + "/alarm.jpg";
  const DeviceRef ref{1, 1, -1};
  struct Case {
    const char* image;
    const char* savedAs;  // nullptr: nothing saved
  } cases[] = {
      {"message.jpg", "alarm.jpg"},
      // The name is taken: the next free one.
      {"message.jpg", "alarm(1).jpg"},
      {"missing.jpg", nullptr},
  };
  int broadcasts = Broadcasts(IPCAPPSAVEMESSAGEIMAGETASK::kSavedBroadcastKind);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image);
    const std::string image = tmp.Path() + "/" + c.image;
    QZMESSAGE m =
        One(Post(new IPCAPPSAVEMESSAGEIMAGETASK(nullptr, ctx.get(), ref, image.c_str(), target.c_str())));
    EXPECT_TRUE(kit::Eventually(
        [&] { return Broadcasts(IPCAPPSAVEMESSAGEIMAGETASK::kSavedBroadcastKind) == broadcasts + 1; }, 10000));
    broadcasts = Broadcasts(IPCAPPSAVEMESSAGEIMAGETASK::kSavedBroadcastKind);
    if (c.savedAs != nullptr) {
      EXPECT_EQ(0, m.iParam0);
      EXPECT_EQ("Save successfully.", TextOf(m));
      EXPECT_EQ(std::string(c.savedAs), m.acText);
      EXPECT_EQ(bytes, Read(folder + "/" + c.savedAs));
    } else {
      EXPECT_EQ(-1, m.iParam0);
      EXPECT_EQ("Failed to save.", TextOf(m));
      EXPECT_EQ(std::string(), m.acText);
      EXPECT_EQ("", Read(folder + "/alarm(2).jpg"));
    }
  }
  // A destination that does not fit its field is refused, not cut.
  const std::string tooLong = folder + "/" + std::string(300, 'n') + ".jpg";
  QZMESSAGE m = One(Post(new IPCAPPSAVEMESSAGEIMAGETASK(nullptr, ctx.get(), ref, picture.c_str(), tooLong.c_str())));
  EXPECT_EQ(-1, m.iParam0);
}

TEST_F(AppLocalTasks, TheTemplateSaveOnlyReports) {
  QZMESSAGE m = One(Post(new IPCAPPRECORDTEMPLATESAVETASK(nullptr, ctx.get())));
  EXPECT_EQ(0, m.iParam0);
  EXPECT_EQ("Save template successfully.", TextOf(m));
}

TEST_F(AppLocalTasks, ValuesAreCheckedAgainstEachCloudObjectsRules) {
  char message[512];
  struct Case {
    const char* name;
    int32_t (IPCAPPCONTEXT::*check)(const char*, const char*, const char*, const char*, char*);
    const char* comm;
    const char* value;
    const char* field;
    int32_t result;    // the rule's code; INT32_MIN: any refusal
    const char* text;  // the rule's message of a refusal; nullptr: not compared
  } cases[] = {
      // An account name is valid as an e-mail address.
      {"an account name", &IPCAPPCONTEXT::CloudSanityCheck, "login", "installer@cloud.test", "cloudUserName", 1,
       nullptr},
      {"a short password", &IPCAPPCONTEXT::CloudSanityCheck, "login", "abc", "password", -3,
       "The password is too short."},
      {"a long password", &IPCAPPCONTEXT::CloudSanityCheck, "login", "Abcdefgh1234567890abcdefgh12345678", "password",
       -4, "The password is too long."},
      {"a group name", &IPCAPPCONTEXT::DMSanityCheck, "addDeviceGroup", "Yard", "deviceGroupName", 0, nullptr},
      {"a group name of 33", &IPCAPPCONTEXT::DMSanityCheck, "addDeviceGroup", "abcdefghijklmnopqrstuvwxyz0123456",
       "deviceGroupName", -4, nullptr},
      {"a service", &IPCAPPCONTEXT::CloudServiceSanityCheck, "getBizToken", "qvss", "bizServiceId", 0, nullptr},
      {"no service", &IPCAPPCONTEXT::CloudServiceSanityCheck, "getBizToken", "", "bizServiceId", INT32_MIN, nullptr},
      {"a field of no comm", &IPCAPPCONTEXT::CloudSanityCheck, "noSuchComm", "x", "password", -1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    message[0] = '\0';
    const int32_t r = (ctx.get()->*c.check)(c.comm, c.value, nullptr, c.field, message);
    if (c.result == INT32_MIN) {
      EXPECT_LT(r, 0);
    } else {
      EXPECT_EQ(c.result, r);
    }
    if (c.text != nullptr) {
      EXPECT_STREQ(c.text, message);
    }
  }
  // Without a value or a field nothing is checked.
  EXPECT_EQ(-1, ctx->CloudSanityCheck("login", nullptr, nullptr, "password", message));
  EXPECT_EQ(-1, ctx->DMSanityCheck("addDeviceGroup", "Yard", nullptr, nullptr, nullptr));
}

}  // namespace applocaltest
