// The weekdays of the PTZ plan: one section a day, "sunday" .. "saturday",
// bit d of a window's weekdays for day d.
#pragma once

// The section of day d (0 Sunday .. 6 Saturday), or "" out of range.
const char* PtzPlanDayName(int day);
// The first day whose bit is set, Sunday first; -1 for none.
int PtzPlanFirstDay(int weekdays);
