// The weekly schedule a schedule task sends, from the caller's segments in
// seconds of the day: each case the segments and the week made of them, or
// the refusal that leaves the week as it was.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/context/ipc_result.h"
#include "engine/tasks/detect_alarm/ipc_detect_settings_tasks.h"

namespace {

ScheduleSecondsSegment Seg(int32_t start, int32_t end, int32_t weekday) { return {7, start, end, weekday, 7}; }

// The days with windows as "d:hh:mm-hh:mm" words.
std::string Week(const WeeklySchedule& w) {
  std::string out;
  for (int d = 0; d < IPC_WEEK_DAYS; ++d) {
    for (int i = 0; i < w.days[d].count; ++i) {
      const QZWSchedule_s& s = w.days[d].windows[i];
      char text[48];
      snprintf(text, sizeof(text), "%s%d:%02d:%02d-%02d:%02d", out.empty() ? "" : " ", d, s.startHour, s.startMinute,
               s.endHour, s.endMinute);
      out += text;
    }
  }
  return out;
}

TEST(DetectScheduleConversion, SegmentsBecomeTheWeekOrAreRefusedWhole) {
  std::vector<ScheduleSecondsSegment> full(24, Seg(0, 60, 3));
  std::vector<ScheduleSecondsSegment> over(25, Seg(0, 60, 3));
  struct Case {
    const char* name;
    std::vector<ScheduleSecondsSegment> segments;
    int32_t result;
    const char* week;  // with the refusals: the week before, one window on Saturday
  } cases[] = {
      {"the whole of Monday", {Seg(0, 86399, 1)}, IPC_OK, "1:00:00-24:00"},
      {"the last second kept is 23:59", {Seg(3600, 86398, 2)}, IPC_OK, "2:01:00-23:59"},
      {"two windows of a day in their order", {Seg(28800, 43200, 0), Seg(48600, 64800, 0)}, IPC_OK,
       "0:08:00-12:00 0:13:30-18:00"},
      {"no segments clears the week", {}, IPC_OK, ""},
      {"24 windows of a day fill it", full, IPC_OK, nullptr},
      {"a 25th window of a day is refused", over, IPC_ERR, "6:01:00-02:00"},
      {"a weekday past Saturday is refused", {Seg(0, 60, 1), Seg(0, 60, 7)}, IPC_ERR, "6:01:00-02:00"},
      {"a negative weekday is refused", {Seg(0, 60, -1)}, IPC_ERR, "6:01:00-02:00"},
  };
  for (const Case& c : cases) {
    uint32_t id = 0;
    IPCAPPDevReqSetAlarmingScheduleBeansTask task(&id, nullptr, DeviceRef{1, 0, -1}, 2, 0);
    ScheduleSecondsSegment before = Seg(3600, 7200, 6);
    ASSERT_EQ(IPC_OK, task.SetAlarmingSchedule(1, &before));
    EXPECT_EQ(c.result, task.SetAlarmingSchedule((int32_t)c.segments.size(), c.segments.data())) << c.name;
    if (c.week != nullptr) {
      EXPECT_EQ(c.week, Week(task.schedule)) << c.name;
    } else {
      EXPECT_EQ(24, task.schedule.days[3].count) << c.name;
    }
  }
  uint32_t id = 0;
  IPCAPPDevReqSetAlarmingScheduleBeansTask task(&id, nullptr, DeviceRef{1, 0, -1}, 2, 0);
  EXPECT_EQ(IPC_ERR, task.SetAlarmingSchedule(1, nullptr));
  EXPECT_EQ(IPC_ERR, task.SetAlarmingSchedule(-1, nullptr));
}

}  // namespace
