// Schedule and plan list texts: the device's texts read into windows with
// the log lines of what was skipped, the writers' texts and refusals, and
// the round trip of whole weeks.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/requests/detect_alarm/ipc_schedule_list.h"
#include "tests/kit/log_capture.h"
#include "vms-libs/util/qzwlog.h"

// A namespace of its own: the folder's tests compile in shared batches.
namespace schedule_list_test {

// The search resumes one character after each hit, so overlapping matches count too. The messages
// looked for here do not overlap themselves, which makes the result the number of log lines.
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

// Builds a list text of n equal items: Items(2, "\"0100-0200\"") gives ["0100-0200","0100-0200"],
// and the item brings its own quotes.
std::string Items(int n, const char* item) {
  std::string text = "[";
  for (int i = 0; i < n; i++) text += std::string(i > 0 ? "," : "") + item;
  return text + "]";
}

// Turns windows into one string so that a whole list is compared at once and a mismatch prints
// readably. Numbers are not padded: 0800-1200 becomes "8:0-12:0;".
std::string Windows(const QZWSchedule_s* w, int n) {
  std::string s;
  for (int i = 0; i < n; i++) {
    char one[48];
    snprintf(one, sizeof(one), "%d:%d-%d:%d;", w[i].startHour, w[i].startMinute, w[i].endHour, w[i].endMinute);
    s += one;
  }
  return s;
}

// Same form as Windows() with the plan value after a slash, so 0800-1200:1 becomes "8:0-12:0/1;".
std::string Plans(const QZWPlan_s* w, int n) {
  std::string s;
  for (int i = 0; i < n; i++) {
    char one[64];
    snprintf(one, sizeof(one), "%d:%d-%d:%d/%d;", w[i].startHour, w[i].startMinute, w[i].endHour, w[i].endMinute,
             w[i].planValue);
    s += one;
  }
  return s;
}

// A bad item is skipped with one log line and the items after it are still read, while a list
// longer than the capacity ends the reading with a single overflow line. Thirty items therefore
// give 24 windows and one line, not six.
TEST(IPCScheduleListTest, ScheduleTextsRead) {
  const struct Case {
    const char* name;
    std::string text;
    int count;
    // Left empty where the windows are not compared: the long lists and the texts that yield none.
    std::string windows;
    size_t parseErrors;
    size_t overflows;
    // The text expected right after the error prefix. The bad item is logged within brackets, so
    // noon appears as ["noon"] and the empty array as "[]]".
    std::string loggedItem;
  } cases[] = {
      {"two items", "[\"0800-1200\",\"1300-1800\"]", 2, "8:0-12:0;13:0-18:0;", 0, 0, ""},
      {"space after the comma", "[\"0800-1200\", \"1300-1800\"]", 2, "8:0-12:0;13:0-18:0;", 0, 0, ""},
      {"bad middle item", "[\"0800-1200\",\"noon\",\"1330-1800\"]", 2, "8:0-12:0;13:30-18:0;", 1, 0, "[\"noon\"]"},
      {"30 items", Items(30, "\"0100-0200\""), 24, "", 0, 1, ""},
      {"exactly 24 items", Items(24, "\"0100-0200\""), 24, "", 0, 0, ""},
      {"empty-list form", "[\"0000-0000\"]", 1, "0:0-0:0;", 0, 0, ""},
      {"empty array", "[]", 0, "", 1, 0, "[]]"},
      {"opening bracket only", "[", 0, "", 0, 0, ""},
      {"empty text", "", 0, "", 0, 0, ""},
      {"end of day", "[\"0000-2400\"]", 1, "0:0-24:0;", 0, 0, ""},
      {"hour past the day", "[\"0800-2500\"]", 0, "", 1, 0, ""},
      {"minute past the hour", "[\"0860-0900\"]", 0, "", 1, 0, ""},
      {"after 24:00", "[\"2401-2401\"]", 0, "", 1, 0, ""},
      {"signed number", "[\"-100-0900\"]", 0, "", 1, 0, ""},
      {"no opening quote", "[0800-1200]", 0, "", 1, 0, ""},
      {"trailing comma", "[\"0800-1200\",]", 1, "8:0-12:0;", 1, 0, ""},
      {"plan item in a schedule", "[\"0800-1200:1\"]", 1, "8:0-12:0;", 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One record more than the capacity handed to the parser, so that w[c.count] exists even in
    // the rows that return 24.
    QZWSchedule_s w[IPC_SCHEDULE_WINDOWS + 1];
    // Every int in the array becomes 0x7f7f7f7f, the value looked for after the last window.
    memset(w, 0x7f, sizeof(w));
    // Opened per row and before the parse, so the counts below cover this row's lines alone.
    kit::LogCapture log("orvex-list-log-", QZWLOG_MOD_ENGINE);
    // The parser is given this copy; a parser that cut the text in place would make it differ from
    // c.text.
    std::string text = c.text;
    EXPECT_EQ(c.count, ParseScheduleList(text.c_str(), w, IPC_SCHEDULE_WINDOWS));
    EXPECT_EQ(c.text, text);  // the text is not changed
    if (!c.windows.empty()) { EXPECT_EQ(c.windows, Windows(w, c.count)); }
    EXPECT_EQ(0x7f7f7f7f, w[c.count].startHour);  // nothing past the count
    const std::string lines = log.Text();
    EXPECT_EQ(c.parseErrors, Count(lines, "schedule parse error, ")) << lines;
    EXPECT_EQ(c.overflows, Count(lines, "schedule index overflow, stop\n")) << lines;
    if (!c.loggedItem.empty()) { EXPECT_NE(std::string::npos, lines.find("schedule parse error, " + c.loggedItem)); }
  }
}

// Plan items carry a value after a colon. It is required, may be negative, and is refused rather
// than wrapped when it does not fit 32 bits.
TEST(IPCScheduleListTest, PlanTextsRead) {
  const struct Case {
    const char* name;
    std::string text;
    int count;
    std::string windows;
    // The row with a comma as separator expects two errors for one item, because the list is split
    // at commas and both halves fail.
    size_t parseErrors;
    size_t overflows;
  } cases[] = {
      {"two items", "[\"0800-1200:1\",\"1330-1800:2\"]", 2, "8:0-12:0/1;13:30-18:0/2;", 0, 0},
      {"empty-list form", "[\"0000-0000:0\"]", 1, "0:0-0:0/0;", 0, 0},
      {"11 items", Items(11, "\"0100-0200:1\""), 10, "", 0, 1},
      {"exactly 10 items", Items(10, "\"0100-0200:1\""), 10, "", 0, 0},
      {"no type", "[\"0800-1200\"]", 0, "", 1, 0},
      {"comma as separator", "[\"0800-1200,1\"]", 0, "", 2, 0},
      {"negative type", "[\"0800-1200:-3\"]", 1, "8:0-12:0/-3;", 0, 0},
      {"type past int32", "[\"0800-1200:99999999999\"]", 0, "", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Sized to the cap exactly, so the row of 11 items depends on the parser stopping at ten.
    QZWPlan_s w[IPC_PLAN_WINDOWS];
    kit::LogCapture log("orvex-list-log-", QZWLOG_MOD_ENGINE);
    EXPECT_EQ(c.count, ParsePlanList(c.text.c_str(), w, IPC_PLAN_WINDOWS));
    if (!c.windows.empty()) { EXPECT_EQ(c.windows, Plans(w, c.count)); }
    const std::string lines = log.Text();
    EXPECT_EQ(c.parseErrors, Count(lines, "plan parse error, ")) << lines;
    EXPECT_EQ(c.overflows, Count(lines, "plan index overflow, stop\n")) << lines;
  }
}

TEST(IPCScheduleListTest, CapacityBelowTheCapStopsThere) {
  QZWSchedule_s w[2];
  // Only the two records of the array may be written although five items are listed.
  EXPECT_EQ(2, ParseScheduleList(Items(5, "\"0100-0200\"").c_str(), w, 2));
  QZWPlan_s p[IPC_PLAN_WINDOWS];
  // The capacity claimed here is larger than the array, so the parser's own cap of ten is what
  // bounds the write.
  EXPECT_EQ(10, ParsePlanList(Items(12, "\"0100-0200:1\"").c_str(), p, 50));  // never past the cap
  // A null output or a null text counts as nothing read and returns 0, not an error code.
  EXPECT_EQ(0, ParseScheduleList("[\"0100-0200\"]", nullptr, 24));
  EXPECT_EQ(0, ParseScheduleList(nullptr, w, 2));
}

// A writer returns 0 with the full text, or -1 with an empty string; a list is never written in
// part.
TEST(IPCScheduleListTest, ListsWritten) {
  const QZWSchedule_s two[] = {{8, 0, 12, 0}, {13, 30, 18, 0}};
  const QZWSchedule_s late[] = {{25, 0, 26, 0}};
  const QZWSchedule_s minute[] = {{8, 60, 9, 0}};
  // One window more than the cap, shared by the row that fits with 24 and the row that is refused
  // with 25.
  std::vector<QZWSchedule_s> full(IPC_SCHEDULE_WINDOWS + 1, QZWSchedule_s{1, 0, 2, 0});
  const struct Case {
    const char* name;
    const QZWSchedule_s* windows;
    int count;
    // The size includes the terminator. Two windows need 2 brackets, 2 items of 11 characters with
    // their quotes and 1 comma, which is 25 characters, so 26 bytes fit and 25 do not.
    size_t size;
    int rc;
    std::string text;
  } cases[] = {
      {"two windows", two, 2, IPC_LIST_TEXT_SIZE, 0, "[\"0800-1200\",\"1330-1800\"]"},
      {"empty list", nullptr, 0, IPC_LIST_TEXT_SIZE, 0, "[\"0000-0000\"]"},
      {"24 windows", full.data(), 24, IPC_LIST_TEXT_SIZE, 0, Items(24, "\"0100-0200\"")},
      {"25 windows", full.data(), 25, IPC_LIST_TEXT_SIZE, -1, ""},
      {"negative count", two, -1, IPC_LIST_TEXT_SIZE, -1, ""},
      {"null windows", nullptr, 2, IPC_LIST_TEXT_SIZE, -1, ""},
      {"hour past the day", late, 1, IPC_LIST_TEXT_SIZE, -1, ""},
      {"minute past the hour", minute, 1, IPC_LIST_TEXT_SIZE, -1, ""},
      {"exact fit", two, 2, 26, 0, "[\"0800-1200\",\"1330-1800\"]"},
      {"one byte short", two, 2, 25, -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Filled with 'x' and no terminator, so the string built from it below is bounded only because
    // the writer ends its text, on refusal too.
    std::vector<char> out(c.size, 'x');
    EXPECT_EQ(c.rc, FormatScheduleList(out.data(), out.size(), c.windows, c.count));
    EXPECT_EQ(c.text, std::string(out.data()));
  }
  char out[IPC_LIST_TEXT_SIZE];
  // An end of 24:00 is valid and is written as 2400.
  const QZWPlan_s plans[] = {{8, 0, 12, 0, 1}, {13, 30, 24, 0, 2}};
  EXPECT_EQ(0, FormatPlanList(out, sizeof(out), plans, 2));
  EXPECT_STREQ("[\"0800-1200:1\",\"1330-2400:2\"]", out);
  EXPECT_EQ(0, FormatPlanList(out, sizeof(out), nullptr, 0));
  EXPECT_STREQ("[\"0000-0000:0\"]", out);
  // One plan past the cap of ten. The buffer still holds the text of the call before, so the empty
  // string afterwards shows that a refusal clears it.
  std::vector<QZWPlan_s> elevenPlans(11, QZWPlan_s{1, 0, 2, 0, 1});
  EXPECT_EQ(-1, FormatPlanList(out, sizeof(out), elevenPlans.data(), 11));
  EXPECT_STREQ("", out);
  EXPECT_EQ(-1, FormatScheduleList(nullptr, 10, two, 2));
}

// Writes each day and reads it back, comparing the windows as text. Counts are chosen to cover
// empty, partly filled and full days for both kinds of list.
TEST(IPCScheduleListTest, WeeksRoundTrip) {
  DaySchedule week[IPC_WEEK_DAYS] = {};
  DayPlan plans[IPC_WEEK_DAYS] = {};
  for (int d = 0; d < IPC_WEEK_DAYS; d++) {
    week[d].count = d == 3 ? IPC_SCHEDULE_WINDOWS : d;  // Sunday empty, Wednesday full
    // Gives each window a start of its own within the valid range: window 9 starts at 9:03, as 63
    // % 60 is 3, and window 23 at 23:41.
    for (int i = 0; i < week[d].count; i++) week[d].windows[i] = QZWSchedule_s{i % 24, (i * 7) % 60, 24, 0};
    // The index modulo 3 leaves days 0, 3 and 6 without plans, and day 5 is full. Its last plan, i
    // = 9, runs from 9:45 to 10:59 with value 1, so hours and minutes stay in range.
    plans[d].count = d == 5 ? IPC_PLAN_WINDOWS : d % 3;
    for (int i = 0; i < plans[d].count; i++) plans[d].windows[i] = QZWPlan_s{i, 5 * i, i + 1, 59, i % 3 + 1};
  }
  for (int d = 0; d < IPC_WEEK_DAYS; d++) {
    SCOPED_TRACE(IPCWeekdayName(d));
    char text[IPC_LIST_TEXT_SIZE];
    ASSERT_EQ(0, FormatDaySchedule(text, sizeof(text), &week[d]));
    // Not initialised on purpose of the check: the count compared below has to come from
    // ParseDaySchedule itself.
    DaySchedule back;
    ASSERT_EQ(0, ParseDaySchedule(text, &back));
    // An empty day comes back as the one window 00:00-00:00.
    if (week[d].count == 0) {
      EXPECT_EQ(1, back.count);
      EXPECT_EQ("0:0-0:0;", Windows(back.windows, 1));
    } else {
      EXPECT_EQ(week[d].count, back.count);
      EXPECT_EQ(Windows(week[d].windows, week[d].count), Windows(back.windows, back.count));
    }
    // The same buffer is used again, so the schedule must have been parsed back before this point.
    ASSERT_EQ(0, FormatDayPlan(text, sizeof(text), &plans[d]));
    DayPlan planBack;
    ASSERT_EQ(0, ParseDayPlan(text, &planBack));
    if (plans[d].count > 0) {
      EXPECT_EQ(Plans(plans[d].windows, plans[d].count), Plans(planBack.windows, planBack.count));
    } else {
      // An empty plan day is written as "0000-0000:0" and so returns as one window with value 0,
      // not as an empty list.
      EXPECT_EQ("0:0-0:0/0;", Plans(planBack.windows, planBack.count));
    }
  }
  EXPECT_STREQ("sunday", IPCWeekdayName(0));
  EXPECT_STREQ("saturday", IPCWeekdayName(6));
  // Indexes outside 0 to 6 give null, so a caller has to check the name before printing it.
  EXPECT_EQ(nullptr, IPCWeekdayName(7));
  EXPECT_EQ(nullptr, IPCWeekdayName(-1));
}

// A single plan in a field of its own has another form than in a list: no brackets or quotes, and
// a comma instead of a colon before the value.
TEST(IPCScheduleListTest, PlanItemOfOneField) {
  char out[IPC_LIST_ITEM_SIZE];
  const QZWPlan_s plan = {7, 5, 19, 45, 3};
  ASSERT_EQ(0, FormatPlanItem(out, sizeof(out), &plan));
  EXPECT_STREQ("0705-1945,3", out);
  QZWPlan_s back = {};
  ASSERT_EQ(0, ParsePlanItem(out, &back));
  EXPECT_EQ(Plans(&plan, 1), Plans(&back, 1));
  // The list forms with a colon or with quotes are refused here, as are a missing value, minute 60
  // and texts that are no item.
  const char* refused[] = {"0705-1945", "0705-1945:3", "\"0705-1945,3\"", "0760-1945,3", "", "x"};
  for (const char* text : refused) {
    // Preset so that the check on startHour shows a refused text leaving the caller's hour as it
    // was.
    QZWPlan_s kept = {1, 2, 3, 4, 5};
    EXPECT_EQ(-1, ParsePlanItem(text, &kept)) << text;
    EXPECT_EQ(1, kept.startHour) << text;
  }
  const QZWPlan_s bad = {25, 0, 1, 0, 1};
  EXPECT_EQ(-1, FormatPlanItem(out, sizeof(out), &bad));
  EXPECT_STREQ("", out);
  // The item takes 11 characters and a terminator, so 5 bytes cannot hold it; the result is an
  // empty string and not a cut one.
  EXPECT_EQ(-1, FormatPlanItem(out, 5, &plan));
  EXPECT_STREQ("", out);
}

}  // namespace schedule_list_test
