/*
 * Loads a small schema and a message text into a CommConfig and checks the lookups for server
 * errors, property errors and success texts. The schema and the messages go in together, because
 * message rows name comms, groups and keys that must be found in the schema. The fixture's Load()
 * does this for most tests, and the getters then write into one shared text buffer. Further tests
 * cover rows that end the parse, the cutting of long texts, and a reload that swaps the messages
 * while the schema stays.
 */
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "engine/comm/comm_config.h"
#include "tests/engine/comm/comm_table_rows.h"

namespace {

// The order of the comms gives their indexes: login is 0 and network is 1, and the success tests
// look up login by that 0.
const char* kComms =
    "start comm 4 3 2 3\n"
    "login 3\n"
    "network 2\n"
    "end comm\n"
    "start comm login\n"
    "password 1 cp1 8 32\n"
    "alias 1 cn5 0 8\n"
    "end comm login\n"
    "start comm network\n"
    "start group lan 3\n"
    "ipaddr 3 ph1\n"
    "end group lan\n"
    "end comm network\n";

// A number after a section's name is its capacity, as 161 here; without one a default applies.
// Error rows give code, level and text. Property rows put the comm and key in front, or the comm,
// group and subkey.
const char* kMessages =
    "// English\n"
    "ignored line outside any section\n"
    "start successMessage\n"
    "login Login successful.\n"
    "nothere Never found.\n"
    "end successMessage\n"
    "start serverErrorMessage 161\n"
    "-20002 3 Network error. Please try again later.\n"
    "-40401 2 Wrong password; try again.\n"
    "end serverErrorMessage\n"
    "start propertyErrorMessage\n"
    "login password -3 1 The password is too short.\n"
    "login password 3 4 Password Strength: Strong\n"
    "network lan ipaddr -15 1 The IP address can not be 0.0.0.0.\n"
    "end propertyErrorMessage\n";

class CommMessagesTest : public ::testing::Test {
 protected:
  // The width is used both to lay out the message rows and to tell the loader how long a row is,
  // so the two must agree. The tables are kept in members and thus outlive the call.
  int32_t Load(const std::string& messages, size_t width = 512) {
    comms_ = CommTableRows(kComms);
    messages_ = CommTableRows(messages, width);
    return config_.LoadCommConfig(comms_.data(), messages_.data(), 256, (int32_t)width);
  }
  CommConfig config_;
  std::vector<char> comms_, messages_;
  char text_[COMM_MESSAGE_TEXT_SIZE];
};

TEST_F(CommMessagesTest, ServerErrors) {
  ASSERT_EQ(Load(kMessages), 0);
  int32_t level = -1;
  EXPECT_EQ(config_.GetServerErrorMessage(-40401, text_, &level), 0);
  EXPECT_STREQ(text_, "Wrong password; try again.");
  EXPECT_EQ(level, 2);
  // An unknown code is reported by -1, yet the text and a level of 0 are still written, so a
  // caller has something to show.
  EXPECT_EQ(config_.GetServerErrorMessage(-40999, text_, &level), -1);
  EXPECT_STREQ(text_, "Unknown Error: -40999");
  EXPECT_EQ(level, 0);
  // 161 records of which 2 are filled: code 0 finds an unfilled record.
  level = -1;
  EXPECT_EQ(config_.GetMessageTables()->iMaxServerError, 161);
  EXPECT_EQ(config_.GetServerErrorMessage(0, text_, &level), 0);
  EXPECT_STREQ(text_, "");
  EXPECT_EQ(level, 0);
  // Both outputs are optional; the result alone tells whether the code is known.
  EXPECT_EQ(config_.GetServerErrorMessage(-20002, nullptr, nullptr), 0);
}

TEST_F(CommMessagesTest, PropertyErrors) {
  ASSERT_EQ(Load(kMessages), 0);
  EXPECT_EQ(config_.GetMessageTables()->iMaxPropertyError, 500);
  // The arguments run from the inside out, code, key, comm, which is the reverse of the order in
  // the message row.
  EXPECT_EQ(config_.GetPropertyErrorMessage(-3, "password", "login", text_), 0);
  EXPECT_STREQ(text_, "The password is too short.");
  EXPECT_EQ(config_.GetPropertyErrorMessage(3, "password", "login", text_), 0);
  EXPECT_STREQ(text_, "Password Strength: Strong");
  // An absent positive code leaves the text; an absent code of 0 or below writes it.
  strcpy(text_, "untouched");
  // The planted text is what proves that nothing was written, since the buffer would otherwise
  // still hold the message found before.
  EXPECT_EQ(config_.GetPropertyErrorMessage(5, "password", "login", text_), -1);
  EXPECT_STREQ(text_, "untouched");
  EXPECT_EQ(config_.GetPropertyErrorMessage(-7, "password", "login", text_), -1);
  EXPECT_STREQ(text_, "Unknown Error: -7");
  EXPECT_EQ(config_.GetPropertyErrorMessage(-3, "nokey", "login", text_), -1);

  EXPECT_EQ(config_.GetGroupPropertyErrorMessage(-15, "ipaddr", "lan", "network", text_), 0);
  EXPECT_STREQ(text_, "The IP address can not be 0.0.0.0.");
  EXPECT_EQ(config_.GetGroupPropertyErrorMessage(-2, "ipaddr", "lan", "network", text_), -1);
  EXPECT_STREQ(text_, "Unknown Error: -2");
  EXPECT_EQ(config_.GetGroupPropertyErrorMessage(-15, "ipaddr", "wan", "network", text_), -1);
}

TEST_F(CommMessagesTest, SuccessRows) {
  ASSERT_EQ(Load(kMessages), 0);
  const CommMessageTables* t = config_.GetMessageTables();
  EXPECT_EQ(t->iMaxServerSuccess, 32);
  const SuccessInfo* login = config_.GetSuccessEntry(0);
  ASSERT_NE(login, nullptr);
  EXPECT_STREQ(login->acText, "Login successful.");
  // The comm "nothere" is not in the schema. Its row does not end the parse but takes a record
  // with index -1, unlike a property row with an unknown name.
  EXPECT_EQ(t->pServerSuccess[1].iCommIdx, -1);
  EXPECT_EQ(config_.GetSuccessEntry(-1), &t->pServerSuccess[1]);  // kept, but no comm has index -1
  EXPECT_EQ(config_.GetSuccessEntry(5), nullptr);
}

// The rows fail in different ways: no room for a record, a row cut short, or a comm, key or subkey
// the schema lacks.
TEST_F(CommMessagesTest, BadRowsEndTheParse) {
  const char* cases[] = {
      "start serverErrorMessage 0\n-1 1 no room\nend serverErrorMessage\n",
      "start serverErrorMessage 1\n-1 1 a\n-2 1 b\nend serverErrorMessage\n",
      "start serverErrorMessage\n-1\nend serverErrorMessage\n",
      "start propertyErrorMessage\nlogin\nend propertyErrorMessage\n",
      "start propertyErrorMessage\nnocomm password -2 1 x\nend propertyErrorMessage\n",
      "start propertyErrorMessage\nlogin nokey -2 1 x\nend propertyErrorMessage\n",
      "start propertyErrorMessage\nnetwork lan\nend propertyErrorMessage\n",
      "start propertyErrorMessage\nnetwork lan nosub -2 1 x\nend propertyErrorMessage\n",
      "start successMessage 0\nlogin x\nend successMessage\n",
      // Capacities beyond the limit refuse the text before anything is made.
      "start serverErrorMessage 2147483647\n-1 1 a\nend serverErrorMessage\n",
      "start propertyErrorMessage 16385\nend propertyErrorMessage\n",
      "start successMessage 100000\nend successMessage\n",
  };
  for (const char* text : cases) {
    // A new object for each text keeps records of one case from reaching the next.
    CommConfig config;
    std::vector<char> comms = CommTableRows(kComms), messages = CommTableRows(text, 512);
    EXPECT_EQ(config.LoadCommConfig(comms.data(), messages.data(), 256, 512), -1) << text;
  }
  // Rows read before the bad one stay.
  ASSERT_EQ(Load("start serverErrorMessage 1\n-1 1 kept\n-2 1 b\n"), -1);
  // The capacity of 1 is used up by the first row, so the second ends the load with -1, and the
  // first can still be looked up.
  EXPECT_EQ(config_.GetServerErrorMessage(-1, text_, nullptr), 0);
  EXPECT_STREQ(text_, "kept");
}

TEST_F(CommMessagesTest, LongTextIsCut) {
  std::string longText(700, 'x');
  // The width of 1024 lets the whole row of 700 letters through, so the cut to 511 characters
  // comes from storing the text.
  ASSERT_EQ(Load("start serverErrorMessage\n-9 1 " + longText + "\n", 1024), 0);
  ASSERT_EQ(config_.GetServerErrorMessage(-9, text_, nullptr), 0);
  EXPECT_EQ(std::string(text_), std::string(511, 'x'));
}

TEST_F(CommMessagesTest, ReloadReplacesTheTables) {
  ASSERT_EQ(Load(kMessages), 0);
  const SuccessInfo* before = config_.GetSuccessEntry(0);
  std::vector<char> french = CommTableRows(
      "start successMessage\nlogin Connexion réussie.\nend successMessage\n"
      "start serverErrorMessage\n-20002 3 Erreur réseau.\nend serverErrorMessage\n",
      512);
  // Only messages are passed; "login" is resolved against the schema from the first load, so a
  // load has to come before a reload.
  ASSERT_EQ(config_.ReloadMessages(french.data(), 512), 0);
  EXPECT_EQ(config_.GetServerErrorMessage(-20002, text_, nullptr), 0);
  EXPECT_STREQ(text_, "Erreur réseau.");
  EXPECT_STREQ(config_.GetSuccessEntry(0)->acText, "Connexion réussie.");
  // A success row taken before the reload is still readable.
  EXPECT_STREQ(before->acText, "Login successful.");
  // The capacity of a section the new text lacks carries over, with no table.
  EXPECT_EQ(config_.GetMessageTables()->iMaxPropertyError, 500);
  EXPECT_EQ(config_.GetMessageTables()->pPropertyError, nullptr);
  EXPECT_EQ(config_.GetPropertyErrorMessage(-3, "password", "login", text_), -1);

  // A failed reload does not bring the old messages back: the lookups below find nothing.
  ASSERT_EQ(config_.ReloadMessages(nullptr, 512), -1);
  strcpy(text_, "untouched");
  EXPECT_EQ(config_.GetServerErrorMessage(-20002, text_, nullptr), -1);
  // With no table at all not even the "Unknown Error" text is written, unlike an unknown code in a
  // loaded table.
  EXPECT_STREQ(text_, "untouched");
  EXPECT_EQ(config_.GetSuccessEntry(0), nullptr);
  // A row width of 0 is refused even with a valid text.
  EXPECT_EQ(config_.ReloadMessages(french.data(), 0), -1);
}

}  // namespace
