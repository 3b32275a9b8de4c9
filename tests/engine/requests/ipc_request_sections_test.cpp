// Per-channel section names and field specs as they leave for the device:
// the channel forms made, the sections a module's schema has renamed and
// every other word kept, combined gets module by module, and refusals that
// leave the caller's text as it was.
#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/comm/comm_builtin_tables.h"
#include "engine/comm/comm_config.h"
#include "engine/requests/ipc_request_sections.h"
#include "tests/engine/comm/comm_table_rows.h"

// A namespace of its own: the folder's tests compile in shared batches.
namespace request_sections_test {

// A greeter module whose control section has channel forms 1 to 4 and
// whose plan section has none, with one field of the module itself; and the
// two storage modules of a combined get.
std::unique_ptr<CommConfig> Schema() {
  // The closing line of a group decides its names: "chn%d_greeter_ctrl 1 4" gives chn1_ to
  // chn4_greeter_ctrl, while "greeter_plan" closes under its plain name and gets no channel forms.
  // harddisk has forms 1 and 2 and sd has none, so one combined get can show a section renamed
  // beside one kept.
  return CommSchemaFromLines({
      "start comm 8 8 8 8",
      "greeter 2",
      "harddisk_manage 2",
      "sd_manage 2",
      "end comm",
      "start comm greeter 4 16 4",
      "volume 2 i 0 100",
      "start group greeter_ctrl 3",
      "enabled 3 b off on",
      "end group chn%d_greeter_ctrl 1 4",
      "start group greeter_plan 3",
      "enabled 3 b off on",
      "end group greeter_plan",
      "end comm greeter",
      "start comm harddisk_manage 4 8 4",
      "start group harddisk 3",
      "disk_name 3 c 0 32",
      "end group chn%d_harddisk 1 2",
      "end comm harddisk_manage",
      "start comm sd_manage 4 4 4",
      "start group sd 3",
      "status 3 i 0 9",
      "end group sd",
      "end comm sd_manage",
  });
}

// Checks the ground the expansion tests stand on: with a wrong lookup here, their renamed and kept
// words would prove nothing.
TEST(IPCRequestSectionsTest, SchemaHasTheChannelForms) {
  auto schema = Schema();
  ASSERT_NE(nullptr, schema);
  int32_t greeter = schema->GetCommIdx("greeter");
  ASSERT_GE(greeter, 0);
  EXPECT_GE(schema->GetGroupIdx("chn3_greeter_ctrl", greeter), 0);
  EXPECT_LT(schema->GetGroupIdx("chn2_greeter_plan", greeter), 0);
  EXPECT_GE(schema->GetKeyIdx("volume", greeter), 0);
  EXPECT_GE(schema->GetGroupIdx("chn2_harddisk", schema->GetCommIdx("harddisk_manage")), 0);
}

TEST(IPCRequestSectionsTest, ChannelSectionNames) {
  // The table keeps tooLong.c_str(), so the string must outlive the loop. Its row asks for channel
  // 1, so the refusal does not hang on a new prefix being added.
  const std::string tooLong(130, 's');
  const struct Case {
    const char* name;
    int32_t channel;
    int32_t forward;
    int rc;
    const char* out;
  } cases[] = {
      {"greeter_ctrl", 3, 0, 0, "chn3_greeter_ctrl"},
      {"chn1_greeter_ctrl", 3, 0, 0, "chn3_greeter_ctrl"},
      {"chn12_greeter_ctrl", 2, 0, 0, "chn2_greeter_ctrl"},
      {"chn1_greeter_ctrl", 1, 0, 0, "chn1_greeter_ctrl"},      // channel 1: as written
      {"chn1_greeter_ctrl", 3, 1, 0, "chn1_greeter_ctrl"},      // forwarded by a recorder
      {"greeter_ctrl", -1, 0, 0, "greeter_ctrl"},
      {"chn_info", 2, 0, 0, "chn2_chn_info"},                   // no number: not a channel form
      {"chn1_", 2, 0, 0, "chn2_chn1_"},                         // nothing after the prefix
      {"chnx_y", 2, 0, 0, "chn2_chnx_y"},
      {tooLong.c_str(), 1, 0, -1, ""},
  };
  // A leading chn, digits and underscore with text after them is replaced, not stacked:
  // chn12_greeter_ctrl for channel 2 loses both digits and becomes chn2_greeter_ctrl. chn1_ has no
  // text left over, so it counts as a plain name and becomes chn2_chn1_.
  for (const Case& c : cases) {
    // Left unset, so the empty text expected of a refusal has to be written by the call.
    char out[IPC_SECTION_NAME_SIZE];
    EXPECT_EQ(c.rc, MakeChannelSectionName(out, c.name, c.channel, c.forward)) << c.name;
    EXPECT_STREQ(c.out, out) << c.name << " " << c.channel;
  }
  char out[IPC_SECTION_NAME_SIZE];
  EXPECT_EQ(-1, MakeChannelSectionName(out, nullptr, 2, 0));
  EXPECT_STREQ("", out);
}

TEST(IPCRequestSectionsTest, ChannelSectionsOfAList) {
  char spec[64] = "[record_plan ";
  // Indexes count from 0 and names from 1: 0 gives chn1 and 2 gives chn3. The negative -5 falls
  // back to chn1, and a repeated channel is listed again, not merged.
  const int32_t indexes[] = {0, 2, -5};
  ASSERT_EQ(0, AppendNumberedNames(spec, sizeof(spec), indexes, 3, "channel"));
  EXPECT_STREQ("[record_plan chn1_channel chn3_channel chn1_channel ", spec);
  // One that would not fit leaves the spec as it was.
  const int32_t many[] = {0, 1, 2, 3, 4};
  // The spec holds 52 characters, 13 for its head and 13 for each name with its space. That leaves
  // 12 of the 64 bytes, so not even the first of these names fits.
  EXPECT_EQ(-1, AppendNumberedNames(spec, sizeof(spec), many, 5, "channel"));
  EXPECT_STREQ("[record_plan chn1_channel chn3_channel chn1_channel ", spec);
  // A null list is refused when it claims an entry, yet with a count of 0 there is nothing to read
  // and the call succeeds.
  EXPECT_EQ(-1, AppendNumberedNames(spec, sizeof(spec), nullptr, 1, "channel"));
  EXPECT_EQ(0, AppendNumberedNames(spec, sizeof(spec), nullptr, 0, "channel"));
  const int32_t last[] = {INT32_MAX};
  EXPECT_EQ(-1, AppendNumberedNames(spec, sizeof(spec), last, 1, "channel"));
}

TEST(IPCRequestSectionsTest, SpecsExpanded) {
  auto schema = Schema();
  ASSERT_NE(nullptr, schema);
  // rc tells three outcomes apart: 0 for a spec written out, 1 for an empty or null one that adds
  // nothing, and -1 for a refusal.
  const struct Case {
    const char* name;
    const char* module;
    const char* spec;
    int32_t channel;
    int32_t forward;
    int rc;
    const char* out;
  } cases[] = {
      {"channel form the module has", "greeter", "chn1_greeter_ctrl ( enabled )", 3, 0, 0,
       "chn3_greeter_ctrl ( enabled ) "},
      {"base name", "greeter", "greeter_ctrl ( enabled )", 2, 0, 0, "chn2_greeter_ctrl ( enabled ) "},
      {"channel 1 word for word", "greeter", "chn1_greeter_ctrl  ( enabled )   greeter_plan ( enabled )", 1, 0, 0,
       "chn1_greeter_ctrl ( enabled ) greeter_plan ( enabled ) "},
      {"forwarded by a recorder", "greeter", "chn1_greeter_ctrl ( enabled )", 3, 1, 0,
       "chn1_greeter_ctrl ( enabled ) "},
      {"no channel form in the schema", "greeter", "greeter_plan ( enabled )", 2, 0, 0, "greeter_plan ( enabled ) "},
      {"channel past the forms", "greeter", "greeter_ctrl ( enabled )", 9, 0, 0, "greeter_ctrl ( enabled ) "},
      {"a field of the module", "greeter", "volume greeter_ctrl", 3, 0, 0, "volume chn3_greeter_ctrl "},
      {"a field word before (", "greeter", "volume ( enabled )", 3, 0, 0, "volume ( enabled ) "},
      {"module not in the schema", "display", "greeter_ctrl ( enabled )", 3, 0, 0, "greeter_ctrl ( enabled ) "},
      {"combined get, no module", nullptr, "[harddisk_manage harddisk [sd_manage sd ", 2, 0, 0,
       "[harddisk_manage chn2_harddisk [sd_manage sd "},
      {"combined get, channel 1", "", "[harddisk_manage harddisk [sd_manage sd ", 1, 0, 0,
       "[harddisk_manage harddisk [sd_manage sd "},
      {"combined get after the module's part", "greeter", "greeter_ctrl [sd_manage sd ( status )", 2, 0, 0,
       "chn2_greeter_ctrl [sd_manage sd ( status ) "},
      {"no module, no bracket", nullptr, "null  ( reboot )", 2, 0, 0, "null  ( reboot )"},
      {"empty spec", "greeter", "", 2, 0, 1, ""},
      {"null spec", "greeter", nullptr, 2, 0, 1, ""},
      {"word too long", "greeter", "greeter_ctrl ( abcdefghijabcdefghijabcdefghijabcdefghijabcdefghij )", 2, 0, -1,
       ""},
      {"bracket at the end", "greeter", "greeter_ctrl [", 2, 0, 0, "chn2_greeter_ctrl "},
  };
  // Renaming takes a form the module's schema has: "volume greeter_ctrl" on channel 3 keeps the
  // field volume and turns the section into chn3_greeter_ctrl, while channel 9 is past form 4 and
  // leaves the plain name. Words go out with one space after them, but a spec with neither module
  // nor bracket is copied with its spacing untouched.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts empty because the call appends. The row with the long word expects it still empty,
    // although the section before that word could have been renamed.
    char out[256] = "";
    EXPECT_EQ(c.rc, ExpandMethodString(out, sizeof(out), schema.get(), c.module, c.spec, c.channel, c.forward));
    EXPECT_STREQ(c.out, out);
  }
}

TEST(IPCRequestSectionsTest, ExpansionAppendsAndRefusesWhole) {
  auto schema = Schema();
  ASSERT_NE(nullptr, schema);
  // "head " and the first section take 23 characters, leaving 17 of the 40 bytes. The second call
  // would need 18 for the section alone, so it is refused.
  char out[40] = "head ";
  ASSERT_EQ(0, ExpandMethodString(out, sizeof(out), schema.get(), "greeter", "greeter_ctrl", 3, 0));
  EXPECT_STREQ("head chn3_greeter_ctrl ", out);
  // Too long for what is left: the text stays as it was.
  EXPECT_EQ(-1, ExpandMethodString(out, sizeof(out), schema.get(), "greeter", "greeter_ctrl ( enabled )", 3, 0));
  EXPECT_STREQ("head chn3_greeter_ctrl ", out);
  EXPECT_EQ(-1, ExpandMethodString(nullptr, 10, schema.get(), "greeter", "x", 3, 0));
  std::string longModule(IPC_SPEC_WORD_SIZE, 'm');
  EXPECT_EQ(-1, ExpandMethodString(out, sizeof(out), schema.get(), longModule.c_str(), "x", 3, 0));
  // Without a schema every word stays as written.
  char plain[64] = "";
  EXPECT_EQ(0, ExpandMethodString(plain, sizeof(plain), nullptr, "greeter", "greeter_ctrl ( enabled )", 3, 0));
  EXPECT_STREQ("greeter_ctrl ( enabled ) ", plain);
}

TEST(IPCRequestSectionsTest, BuiltInDeviceSchemaSections) {
  CommConfig schema;
  ASSERT_EQ(0, CommLoadBuiltinConfig("device", COMM_LANG_EN_US, &schema));
  char out[128] = "";
  ASSERT_EQ(0, ExpandMethodString(out, sizeof(out), &schema, "osd", "label_info ( text enabled )", 3, 0));
  EXPECT_STREQ("chn3_label_info ( text enabled ) ", out);
  // Expansion adds to what the buffer holds, so it is emptied by hand before the next check.
  out[0] = '\0';
  ASSERT_EQ(0, ExpandMethodString(out, sizeof(out), &schema, "system", "sys ( dev_alias )", 3, 0));
  EXPECT_STREQ("sys ( dev_alias ) ", out);
}

}  // namespace request_sections_test
