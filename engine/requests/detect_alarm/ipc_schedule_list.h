// Schedule and plan lists: the texts in which the device API carries the
// time windows of one weekday.
//
// A schedule list is a JSON array of strings, one per window, each the
// start and end written "%02d%02d-%02d%02d" ("0800-1200"), joined by a
// comma without a space. A plan list adds the window's type after a colon
// ("0800-1200:1"). An empty list travels as the one item "0000-0000" (plan:
// "0000-0000:0"), which reads back as one window 00:00-00:00. A plan item
// in a single text field (greeter plans) is written "%02d%02d-%02d%02d,%d".
//
// A time is an hour of 0 to 24 and a minute of 0 to 59, 24 only as 24:00
// (the end of the day). The writers refuse a window outside that, so a
// device never receives an item that does not read back the same; the
// readers skip such an item like any other unreadable one, with a log line
// naming it. A weekday holds at most IPC_SCHEDULE_WINDOWS schedule windows
// and IPC_PLAN_WINDOWS plan windows: the writers refuse more, the readers
// stop there and log that the rest was dropped.
//
// The readers keep no state and do not change the text: two threads may
// read at once.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "engine/device/ipc_device_records.h"

// The output the builders give a list text (the device's field width).
#define IPC_LIST_TEXT_SIZE 1024
// The longest item text written (a plan item with a ten-digit type).
#define IPC_LIST_ITEM_SIZE 32

// The weekday field names in week order, Sunday first: day 0 "sunday" to
// day 6 "saturday"; null for any other day.
const char* IPCWeekdayName(int32_t day);
// The weekday fields of a section in a field spec, week order, each word
// followed by one space.
#define IPC_WEEKDAY_FIELDS "( sunday monday tuesday wednesday thursday friday saturday ) "

// 1 when the hour and minute name a time of the day (00:00 to 24:00).
int32_t IsScheduleTime(int32_t hour, int32_t minute);

// The list text of count windows into out (outSize bytes): 0, or -1 for a
// null argument, a count outside 0..IPC_SCHEDULE_WINDOWS (plan:
// IPC_PLAN_WINDOWS), a window outside the day or a text that does not fit
// (out is then empty).
int32_t FormatScheduleList(char* out, size_t outSize, const QZWSchedule_s* windows, int32_t count);
int32_t FormatPlanList(char* out, size_t outSize, const QZWPlan_s* windows, int32_t count);

// Reads a list text into windows (room for capacity, at most the weekday
// cap): the number stored. Text with nothing after the opening bracket
// gives 0; the caller's windows beyond the number stored are unchanged.
int32_t ParseScheduleList(const char* text, QZWSchedule_s* windows, int32_t capacity);
int32_t ParsePlanList(const char* text, QZWPlan_s* windows, int32_t capacity);

// One weekday's list, its count set from what was read (0 for a null text).
int32_t FormatDaySchedule(char* out, size_t outSize, const DaySchedule* day);
int32_t ParseDaySchedule(const char* text, DaySchedule* day);
int32_t FormatDayPlan(char* out, size_t outSize, const DayPlan* day);
int32_t ParseDayPlan(const char* text, DayPlan* day);

// A plan item of a single text field ("0800-1200,1"): 0, or -1 (out empty)
// as the list writers refuse.
int32_t FormatPlanItem(char* out, size_t outSize, const QZWPlan_s* window);
// 0 when the text reads as one such item (window set), else -1 (window
// unchanged).
int32_t ParsePlanItem(const char* text, QZWPlan_s* window);
