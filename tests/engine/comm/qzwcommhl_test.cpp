// The request class base: ids, forward modes, the list join, JSON path
// walks and the data-code helpers over the owned engine.
#include <gtest/gtest.h>
#include "engine/comm/qzwcomm.h"

#include "engine/comm/qzwcommhl.h"

#include <cjson/cJSON.h>

#include "tests/engine/comm/qzwcomm_e2e_kit.h"

namespace {

// A base object without an engine, as right after the base constructor.
class Bare : public QZWCOMMHL {};

// Without an engine the state queries answer 0 and calls that need one fail with -1, but the ids
// live in the object itself and work all the same.
TEST(QzwCommHlTest, IdsAndAnEngineLessObject) {
  Bare hl;
  EXPECT_EQ(nullptr, hl.GetComm());
  EXPECT_EQ(0, hl.IsInitialized());
  EXPECT_EQ(0, hl.IsLoggedIn());
  EXPECT_EQ(-1, hl.SetToken("x"));
  EXPECT_EQ(-1, hl.EnablePush("127.0.0.1", 1, nullptr, nullptr));
  EXPECT_EQ(0, hl.SetCloudComm(nullptr));
  EXPECT_EQ(0, hl.SetDeviceID("DEV-1"));
  EXPECT_EQ(-1, hl.SetDeviceID(nullptr));
  EXPECT_STREQ("DEV-1", hl.GetDeviceID());  // the old id stays
  std::string longId(100, 'a');
  // A long device id is cut to 64 characters and kept, whereas a null one is refused.
  hl.SetDeviceID(longId.c_str());
  EXPECT_EQ(64u, strlen(hl.GetDeviceID()));
  hl.SetOrganizationId("org-7");
  hl.SetVmsDeviceId(1234567890123LL);
  hl.SetAltVmsDeviceId(-5);
  EXPECT_STREQ("org-7", hl.GetOrganizationId());
  EXPECT_EQ(1234567890123LL, hl.GetVmsDeviceId());
  EXPECT_EQ(-5, hl.GetAltVmsDeviceId());
  EXPECT_EQ(0, hl.Lock());
  EXPECT_EQ(0, hl.Unlock());
}

TEST(QzwCommHlTest, ForwardModes) {
  auto schema = e2e::CloudSchema();
  e2e::TestRequests hl(schema.get(), "127.0.0.1", 80, 0x20004, 0);
  EXPECT_EQ(1, hl.IsInitialized());
  // The flag wins over the mode: {1, 1} gives 2, just as {0, 1} does. The last row also shows that
  // both can be switched off again after mode 2, since all rows run on one object.
  struct Case {
    int mode, flag, want;
  } cases[] = {{1, 0, 1}, {0, 1, 2}, {1, 1, 2}, {0, 0, 0}};
  for (const Case& c : cases) {
    hl.SetForwardMode(c.mode, c.flag);
    EXPECT_EQ(c.want, hl.GetComm()->GetUrlForwardMode()) << c.mode << "," << c.flag;
    EXPECT_EQ(c.want == 1 ? 1 : 0, hl.IsVideoForward());
    EXPECT_EQ(c.want == 2 ? 1 : 0, hl.IsCloudAccessForward());
  }
  // Any nonzero value turns the forward on, and the query still answers exactly 1.
  hl.SetVideoForward(7);
  EXPECT_EQ(1, hl.IsVideoForward());
  hl.SetVideoForward(0);
  EXPECT_EQ(0, hl.IsVideoForward());
}

TEST(QzwCommHlTest, JoinStringList) {
  char list[3][QZWCOMMHL_LIST_ENTRY_SIZE] = {"1", "2", "3"};
  char out[16] = {0};
  EXPECT_EQ(0, QZWCOMMHL::JoinStringList(out, list, 3, sizeof(out)));
  EXPECT_STREQ("1|2|3", out);
  // The full text "1|2|3" needs 6 bytes with its terminator. In 5 bytes only "1|2" is left: the
  // separator is not written without the entry that follows it.
  char small[5] = {0};
  EXPECT_EQ(-1, QZWCOMMHL::JoinStringList(small, list, 3, sizeof(small)));
  EXPECT_STREQ("1|2", small);  // what fitted, still terminated
}

TEST(QzwCommHlTest, JsonPathWalks) {
  cJSON* root = cJSON_Parse("{\"Result\":{\"list\":[1,2,{\"a\":3}],\"name\":\"x\"}}");
  ASSERT_NE(nullptr, root);
  // Neither name has the case used in the document ("Result", "list"), so the walk has to ignore
  // case at each level.
  const char* path[] = {"result", "LIST"};
  EXPECT_EQ(3, QZWCOMMHL::GetJsonArraySize(root, 2, path));
  EXPECT_TRUE(cJSON_IsObject(QZWCOMMHL::GetJsonArrayItem(root, 2, path, 2)));
  // Indexes start at 0, so 3 is the first one past the end and gives null.
  EXPECT_EQ(nullptr, QZWCOMMHL::GetJsonArrayItem(root, 2, path, 3));
  const char* name[] = {"result", "name"};
  cJSON* item = QZWCOMMHL::GetJsonItem(root, 2, name);
  ASSERT_NE(nullptr, item);
  EXPECT_STREQ("x", item->valuestring);
  const char* missing[] = {"result", "nope"};
  EXPECT_EQ(nullptr, QZWCOMMHL::GetJsonItem(root, 2, missing));
  // A missing path counts as an empty array, which lets a caller loop over the size without
  // checking the path first.
  EXPECT_EQ(0, QZWCOMMHL::GetJsonArraySize(root, 2, missing));
  EXPECT_EQ(nullptr, QZWCOMMHL::GetJsonItem(nullptr, 2, name));
  // Only the root is deleted, which also ends the life of the items found in it; they must not be
  // used after this.
  cJSON_Delete(root);
}

TEST(QzwCommHlTest, ServerErrorMessagesAndChecks) {
  auto schema = e2e::CloudSchema();
  e2e::TestRequests hl(schema.get(), "127.0.0.1", 80, 0x20004, 0);
  char text[512] = {0};
  int level = -1;
  // The return value tells whether the code is known, while the text and the level come back
  // through the pointers.
  EXPECT_EQ(0, hl.GetServerErrorMessage(-40401, text, &level));
  EXPECT_STREQ("Unknown device.", text);
  EXPECT_EQ(1, level);
  EXPECT_LT(hl.GetServerErrorMessage(-99999, text, &level), 0);
  // No reply for the comm id: no data code, no message looked up.
  strcpy(text, "untouched");
  EXPECT_EQ(0, hl.GetDataCode(12345));
  EXPECT_EQ(0, hl.GetDataCodeMessage(12345, text, &level));
  EXPECT_STREQ("untouched", text);
  EXPECT_EQ(0, hl.ValidateChar("user", "username", "login", text));
  // Here the return value is negative for a bad value, so callers must test for less than 0 and
  // not for one fixed code.
  EXPECT_LT(hl.ValidateChar("", "username", "login", text), 0);  // shorter than 1
}

TEST(QzwCommHlTest, ForwardersReachTheEngine) {
  auto schema = e2e::CloudSchema();
  e2e::TestRequests hl(schema.get(), "127.0.0.1", 80, 0x20004, 0);
  EXPECT_EQ(0, hl.SetToken("tok"));
  EXPECT_EQ(-1, hl.SetToken("bad\r\nX: y"));  // refused before any header sees it
  char out[288] = {0};
  hl.GetToken(out);
  // Still the earlier token: the refused one did not overwrite it.
  EXPECT_STREQ("tok", out);
  EXPECT_EQ(0, hl.SetServer("127.0.0.9", 8443, ""));
  hl.GetHost(out);
  EXPECT_STREQ("127.0.0.9", out);
  EXPECT_EQ(8443, hl.GetPort());
  hl.SetVmsId("vms-1");
  EXPECT_STREQ("vms-1", hl.GetVmsId());
  hl.SetLoggedIn(1);
  EXPECT_EQ(1, hl.IsLoggedIn());
  hl.SetRegionUnchanged(1);
  EXPECT_EQ(1, hl.GetRegionUnchanged());
  // No method has this id, so there is nothing to cancel and the engine's -1 comes back unchanged.
  EXPECT_EQ(-1, hl.CancelMethod(777));
}

}  // namespace
