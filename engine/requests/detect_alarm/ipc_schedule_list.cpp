// Schedule and plan list texts of the device API.
#include "engine/requests/detect_alarm/ipc_schedule_list.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "vms-libs/util/qzwlog.h"

namespace {

// The most of an unreadable item a log line shows.
const int kLoggedItemChars = 64;

// What sets the two list kinds apart.
struct ListKind {
  const char* name;  // "schedule" or "plan": the log lines' first word
  int32_t cap;
  bool typed;        // a plan: the window's type follows a separator
  char separator;    // ':' in a list, ',' in a single field
};
const ListKind kSchedule = {"schedule", IPC_SCHEDULE_WINDOWS, false, ':'};
const ListKind kPlan = {"plan", IPC_PLAN_WINDOWS, true, ':'};
const ListKind kPlanItem = {"plan", 1, true, ','};

bool IsDigitChar(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// One or two digits, as the two-digit fields are written.
bool ReadTwoDigits(const char** p, int32_t* value) {
  const char* s = *p;
  if (!IsDigitChar(s[0])) return false;
  int32_t v = s[0] - '0';
  s++;
  if (IsDigitChar(s[0])) v = v * 10 + (*s++ - '0');
  *value = v;
  *p = s;
  return true;
}

// A decimal int32 with an optional minus sign.
bool ReadInt(const char** p, const char* end, int32_t* value) {
  const char* s = *p;
  bool negative = s < end && *s == '-';
  if (negative) s++;
  if (s >= end || !IsDigitChar(*s)) return false;
  int64_t v = 0;
  while (s < end && IsDigitChar(*s)) {
    v = v * 10 + (*s++ - '0');
    if (v > INT32_MAX + int64_t(negative)) return false;
  }
  *value = static_cast<int32_t>(negative ? -v : v);
  *p = s;
  return true;
}

bool IsWindow(int32_t sh, int32_t sm, int32_t eh, int32_t em) {
  return IsScheduleTime(sh, sm) != 0 && IsScheduleTime(eh, em) != 0;
}

// Reads one item of [begin, end): blanks, the opening quote when quoted,
// the four times and, for a typed list, the separator and the type. What
// follows (the closing quote, the closing bracket) is not looked at.
bool ReadItem(const char* begin, const char* end, const ListKind& kind, bool quoted, int32_t out[5]) {
  const char* p = begin;
  while (p < end && IsBlank(*p)) p++;
  if (quoted) {
    if (p >= end || *p != '"') return false;
    p++;
  }
  // The digits of one item never reach past its end: a comma or the text's
  // end stops them.
  int32_t v[5] = {0, 0, 0, 0, 0};
  if (!ReadTwoDigits(&p, &v[0]) || !ReadTwoDigits(&p, &v[1]) || p >= end || *p++ != '-' ||
      !ReadTwoDigits(&p, &v[2]) || !ReadTwoDigits(&p, &v[3]) || p > end) {
    return false;
  }
  if (kind.typed && (p >= end || *p++ != kind.separator || !ReadInt(&p, end, &v[4]))) return false;
  if (!IsWindow(v[0], v[1], v[2], v[3])) return false;
  memcpy(out, v, sizeof(v));
  return true;
}

// Splits the text after its first character at every comma and hands each
// readable item to store (which returns false when it is full).
template <class Store>
int32_t ParseList(const char* text, const ListKind& kind, int32_t capacity, Store store) {
  if (text == nullptr || text[0] == '\0') return 0;
  capacity = std::max(0, std::min(capacity, kind.cap));
  int32_t stored = 0;
  const char* piece = text + 1;  // past the opening bracket
  if (*piece == '\0') return 0;
  for (;;) {
    const char* comma = strchr(piece, ',');
    const char* end = comma != nullptr ? comma : piece + strlen(piece);
    if (stored >= capacity) {
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "%s index overflow, stop\n", kind.name);
      break;
    }
    int32_t v[5];
    if (ReadItem(piece, end, kind, true, v)) {
      store(stored, v);
      stored++;
    } else {
      int shown = static_cast<int>(std::min<ptrdiff_t>(end - piece, kLoggedItemChars));
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "%s parse error, [%.*s]\n", kind.name, shown, piece);
    }
    if (comma == nullptr) break;
    piece = comma + 1;
  }
  return stored;
}

// Appends to a bounded text; once something did not fit, nothing more is
// written and the text is emptied at the end.
struct ListText {
  char* out;
  size_t size;
  size_t length;
  bool failed;
  void Add(const char* piece) {
    size_t n = strlen(piece);
    if (failed || n >= size - length) {
      failed = true;
      return;
    }
    memcpy(out + length, piece, n + 1);
    length += n;
  }
  int32_t Finish() {
    if (failed) out[0] = '\0';
    return failed ? -1 : 0;
  }
};

// One item's text: the times, and for a typed item the separator and type.
void ItemText(char item[IPC_LIST_ITEM_SIZE], const int32_t v[5], const ListKind& kind) {
  if (kind.typed) {
    snprintf(item, IPC_LIST_ITEM_SIZE, "%02d%02d-%02d%02d%c%d", v[0], v[1], v[2], v[3], kind.separator, v[4]);
  } else {
    snprintf(item, IPC_LIST_ITEM_SIZE, "%02d%02d-%02d%02d", v[0], v[1], v[2], v[3]);
  }
}

// The list text of count windows, each given by window(i, v).
template <class Window>
int32_t FormatList(char* out, size_t outSize, int32_t count, const ListKind& kind, Window window) {
  if (out == nullptr || outSize == 0) return -1;
  out[0] = '\0';
  if (count < 0 || count > kind.cap) return -1;
  ListText t{out, outSize, 0, false};
  char item[IPC_LIST_ITEM_SIZE];
  const int32_t empty[5] = {0, 0, 0, 0, 0};
  t.Add("[");
  for (int32_t i = 0; i < std::max(count, 1) && !t.failed; i++) {
    int32_t v[5];
    if (count == 0) {
      memcpy(v, empty, sizeof(v));
    } else {
      window(i, v);
    }
    if (!IsWindow(v[0], v[1], v[2], v[3])) t.failed = true;
    ItemText(item, v, kind);
    t.Add(i > 0 ? ",\"" : "\"");
    t.Add(item);
    t.Add("\"");
  }
  t.Add("]");
  return t.Finish();
}

void ToPlan(const int32_t v[5], QZWPlan_s* w) {
  w->startHour = v[0];
  w->startMinute = v[1];
  w->endHour = v[2];
  w->endMinute = v[3];
  w->planValue = v[4];
}

void FromPlan(const QZWPlan_s& w, int32_t v[5]) {
  v[0] = w.startHour;
  v[1] = w.startMinute;
  v[2] = w.endHour;
  v[3] = w.endMinute;
  v[4] = w.planValue;
}

}  // namespace

const char* IPCWeekdayName(int32_t day) {
  static const char* const kDays[IPC_WEEK_DAYS] = {"sunday",   "monday", "tuesday", "wednesday",
                                                   "thursday", "friday", "saturday"};
  return day >= 0 && day < IPC_WEEK_DAYS ? kDays[day] : nullptr;
}

int32_t IsScheduleTime(int32_t hour, int32_t minute) {
  if (hour < 0 || hour > 24 || minute < 0 || minute > 59) return 0;
  return hour < 24 || minute == 0 ? 1 : 0;
}

int32_t FormatScheduleList(char* out, size_t outSize, const QZWSchedule_s* windows, int32_t count) {
  if (windows == nullptr && count > 0) count = -1;
  return FormatList(out, outSize, count, kSchedule, [&](int32_t i, int32_t v[5]) {
    const QZWSchedule_s& w = windows[i];
    v[0] = w.startHour;
    v[1] = w.startMinute;
    v[2] = w.endHour;
    v[3] = w.endMinute;
    v[4] = 0;
  });
}

int32_t FormatPlanList(char* out, size_t outSize, const QZWPlan_s* windows, int32_t count) {
  if (windows == nullptr && count > 0) count = -1;
  return FormatList(out, outSize, count, kPlan, [&](int32_t i, int32_t v[5]) { FromPlan(windows[i], v); });
}

int32_t ParseScheduleList(const char* text, QZWSchedule_s* windows, int32_t capacity) {
  if (windows == nullptr) return 0;
  return ParseList(text, kSchedule, capacity, [&](int32_t i, const int32_t v[5]) {
    windows[i] = QZWSchedule_s{v[0], v[1], v[2], v[3]};
  });
}

int32_t ParsePlanList(const char* text, QZWPlan_s* windows, int32_t capacity) {
  if (windows == nullptr) return 0;
  return ParseList(text, kPlan, capacity, [&](int32_t i, const int32_t v[5]) { ToPlan(v, &windows[i]); });
}

int32_t FormatDaySchedule(char* out, size_t outSize, const DaySchedule* day) {
  if (day == nullptr) return FormatScheduleList(out, outSize, nullptr, -1);
  return FormatScheduleList(out, outSize, day->windows, day->count);
}

int32_t ParseDaySchedule(const char* text, DaySchedule* day) {
  if (day == nullptr) return -1;
  day->count = ParseScheduleList(text, day->windows, IPC_SCHEDULE_WINDOWS);
  return 0;
}

int32_t FormatDayPlan(char* out, size_t outSize, const DayPlan* day) {
  if (day == nullptr) return FormatPlanList(out, outSize, nullptr, -1);
  return FormatPlanList(out, outSize, day->windows, day->count);
}

int32_t ParseDayPlan(const char* text, DayPlan* day) {
  if (day == nullptr) return -1;
  day->count = ParsePlanList(text, day->windows, IPC_PLAN_WINDOWS);
  return 0;
}

int32_t FormatPlanItem(char* out, size_t outSize, const QZWPlan_s* window) {
  if (out == nullptr || outSize == 0) return -1;
  out[0] = '\0';
  if (window == nullptr || !IsWindow(window->startHour, window->startMinute, window->endHour, window->endMinute)) {
    return -1;
  }
  int32_t v[5];
  FromPlan(*window, v);
  char item[IPC_LIST_ITEM_SIZE];
  ItemText(item, v, kPlanItem);
  ListText t{out, outSize, 0, false};
  t.Add(item);
  return t.Finish();
}

int32_t ParsePlanItem(const char* text, QZWPlan_s* window) {
  if (text == nullptr || window == nullptr) return -1;
  int32_t v[5];
  if (!ReadItem(text, text + strlen(text), kPlanItem, false, v)) return -1;
  ToPlan(v, window);
  return 0;
}
