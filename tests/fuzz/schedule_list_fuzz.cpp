// Fuzz target: the schedule and plan list texts and the single-field plan
// item a device sends, read as the reply parsers read them. Whatever the
// text, the count stays within the caller's room and the weekday cap, every
// window read is a time of the day, and the windows read are written again
// into a text that reads back as the same windows.
// orvex-fuzz-libs: orvex_requests
// orvex-fuzz-options: -max_len=4096
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "engine/requests/detect_alarm/ipc_schedule_list.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

bool SameSchedules(const QZWSchedule_s* a, const QZWSchedule_s* b, int32_t n) {
  return n == 0 || memcmp(a, b, sizeof(*a) * static_cast<size_t>(n)) == 0;
}

bool SamePlans(const QZWPlan_s* a, const QZWPlan_s* b, int32_t n) {
  return n == 0 || memcmp(a, b, sizeof(*a) * static_cast<size_t>(n)) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  fuzz::Input in(data, size);
  // The first byte: the room the caller gives (past the cap as well).
  const int32_t room = static_cast<int32_t>(in.Below(40));
  const std::string text = in.Rest();  // a NUL inside ends the text, as a reply's would

  QZWSchedule_s windows[40];
  int32_t n = ParseScheduleList(text.c_str(), windows, room);
  if (n < 0 || n > room || n > IPC_SCHEDULE_WINDOWS) abort();
  for (int32_t i = 0; i < n; i++) {
    const QZWSchedule_s& w = windows[i];
    if (!IsScheduleTime(w.startHour, w.startMinute) || !IsScheduleTime(w.endHour, w.endMinute)) abort();
  }
  char list[IPC_LIST_TEXT_SIZE];
  if (FormatScheduleList(list, sizeof(list), windows, n) != 0) abort();
  QZWSchedule_s back[IPC_SCHEDULE_WINDOWS];
  int32_t m = ParseScheduleList(list, back, IPC_SCHEDULE_WINDOWS);
  if (n == 0 ? m != 1 : (m != n || !SameSchedules(windows, back, n))) abort();

  QZWPlan_s plans[40];
  n = ParsePlanList(text.c_str(), plans, room);
  if (n < 0 || n > room || n > IPC_PLAN_WINDOWS) abort();
  if (FormatPlanList(list, sizeof(list), plans, n) != 0) abort();
  QZWPlan_s planBack[IPC_PLAN_WINDOWS];
  m = ParsePlanList(list, planBack, IPC_PLAN_WINDOWS);
  if (n == 0 ? m != 1 : (m != n || !SamePlans(plans, planBack, n))) abort();

  QZWPlan_s item = {-1, -1, -1, -1, -1};
  if (ParsePlanItem(text.c_str(), &item) == 0) {
    char one[IPC_LIST_ITEM_SIZE];
    QZWPlan_s again = {};
    if (FormatPlanItem(one, sizeof(one), &item) != 0 || ParsePlanItem(one, &again) != 0 ||
        !SamePlans(&item, &again, 1)) {
      abort();
    }
  } else if (item.startHour != -1) {
    abort();  // a refused item leaves the caller's record alone
  }
  return 0;
}
