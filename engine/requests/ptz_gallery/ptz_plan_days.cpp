// The weekday sections of the PTZ plan.
#include "engine/requests/ptz_gallery/ptz_plan_days.h"

#include "engine/requests/ptz_gallery/qzwcommhlipc_ptz_records.h"

namespace {

// Maps a weekday number to its section name and a mask of weekdays to its first set day, both
// counting from Sunday as 0.
const char* const kDays[QZW_PTZ_WEEKDAYS] = {"sunday",   "monday", "tuesday", "wednesday",
                                             "thursday", "friday", "saturday"};

}  // namespace

const char* PtzPlanDayName(int day) { return day >= 0 && day < QZW_PTZ_WEEKDAYS ? kDays[day] : ""; }

// A mask of 36 has bits 2 and 5 set and gives 2, Tuesday.
int PtzPlanFirstDay(int weekdays) {
  for (int d = 0; d < QZW_PTZ_WEEKDAYS; ++d) {
    if ((weekdays & (1 << d)) != 0) return d;
  }
  return -1;
}
