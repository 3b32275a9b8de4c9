/*
 * Converts between wall-clock texts of a chosen zone and UTC, daylight saving included.
 * setTimeZone stores the zone and its rule, which the other methods share. For a conversion,
 * zoneOffsetMs gives the standard offset, dstPeriod turns the rule into start and end stamps
 * around the time asked about, and dstOffsetSeconds says how much to add within them. A stamp of 0
 * stands for no such day throughout and ends up as no daylight saving. The formatting helpers work
 * on UTC fields and apply no zone.
 */
#include "shell/widgets/qz_abstract_time_impl.h"

#include <time.h>

#include <QDateTime>

#include "vms-libs/util/util_time.h"

namespace {

struct ZoneRow {
  const char* name;
  // Hours ahead of UTC, negative to the west. A float, because some zones lie a half or a quarter
  // hour off.
  float hours;
};

// Standard offsets (without daylight saving), in the order device pages
// list them.
const ZoneRow kZones[] = {
    {"Pacific/Midway", -11},         {"Pacific/Honolulu", -10},
    {"America/Anchorage", -9},       {"America/Los_Angeles", -8},
    {"America/Phoenix", -7},         {"America/Chihuahua", -7},
    {"America/Denver", -7},          {"America/Tegucigalpa", -6},
    {"America/Chicago", -6},         {"America/Mexico_City", -6},
    {"Canada/Saskatchewan", -6},     {"America/Bogota", -5},
    {"America/New_York", -5},        {"America/Indiana/Indianapolis", -5},
    {"America/Caracas", -4},         {"America/Asuncion", -4},
    {"America/Halifax", -4},         {"America/Cuiaba", -4},
    {"America/La_Paz", -4},          {"Canada/Newfoundland", -3.5f},
    {"America/Sao_Paulo", -3},       {"America/Buenos_Aires", -3},
    {"America/Cayenne", -3},         {"America/Godthab", -3},
    {"America/Montevideo", -3},      {"America/Santiago", -4},
    {"Atlantic/South_Georgia", -2},  {"Atlantic/Azores", -1},
    {"Atlantic/Cape_Verde", -1},     {"Africa/Casablanca", 0},
    {"UTC", 0},                      {"Europe/London", 0},
    {"Atlantic/Reykjavik", 0},       {"Europe/Amsterdam", 1},
    {"Europe/Belgrade", 1},          {"Europe/Brussels", 1},
    {"Europe/Sarajevo", 1},          {"Africa/Algiers", 1},
    {"Europe/Athens", 2},            {"Asia/Beirut", 2},
    {"Africa/Cairo", 2},             {"Asia/Damascus", 2},
    {"Africa/Harare", 2},            {"Europe/Vilnius", 2},
    {"Asia/Jerusalem", 2},           {"Asia/Amman", 2},
    {"Asia/Baghdad", 3},             {"Europe/Minsk", 3},
    {"Asia/Kuwait", 3},              {"Africa/Nairobi", 3},
    {"Asia/Istanbul", 3},            {"Asia/Tehran", 3.5f},
    {"Asia/Muscat", 4},              {"Asia/Baku", 4},
    {"Europe/Moscow", 3},            {"Asia/Tbilisi", 4},
    {"Asia/Yerevan", 4},             {"Asia/Kabul", 4.5f},
    {"Asia/Karachi", 5},             {"Asia/Yekaterinburg", 5},
    {"Asia/Tashkent", 5},            {"Asia/Kolkata", 5.5f},
    {"Asia/Colombo", 5.5f},          {"Asia/Katmandu", 5.75f},
    {"Asia/Dhaka", 6},               {"Asia/Rangoon", 6.5f},
    {"Asia/Bangkok", 7},             {"Asia/Novosibirsk", 7},
    {"Asia/Hong_Kong", 8},           {"Asia/Krasnoyarsk", 7},
    {"Asia/Kuala_Lumpur", 8},        {"Australia/Perth", 8},
    {"Asia/Taipei", 8},              {"Asia/Ulaanbaatar", 8},
    {"Asia/Irkutsk", 8},             {"Asia/Tokyo", 9},
    {"Asia/Seoul", 9},               {"Australia/Adelaide", 9.5f},
    {"Australia/Darwin", 9.5f},      {"Australia/Brisbane", 10},
    {"Australia/Canberra", 10},      {"Pacific/Guam", 10},
    {"Australia/Hobart", 10},        {"Asia/Yakutsk", 9},
    {"Pacific/Noumea", 11},          {"Asia/Vladivostok", 10},
    {"Pacific/Auckland", 12},        {"Pacific/Fiji", 12},
    {"Pacific/Wake", 12},            {"Asia/Magadan", 11},
    {"Asia/Kamchatka", 12},          {"Pacific/Tongatapu", 13},
};

// The local time stamp of date at hour:minute:00 (the C library decides
// daylight saving), or 0 for an invalid date.
uint32_t LocalStamp(const QDate& date, int hour, int minute) {
  // An invalid date and a time before 1970 both give 0, which callers read as no transition.
  if (!date.isValid()) return 0;
  int64_t t = MakeTime(date.year(), date.month(), date.day(), hour, minute, 0);
  return t < 0 ? 0 : static_cast<uint32_t>(t);
}

// Fills the caller's own struct, so calls do not share a static buffer. False means the year does
// not fit the fields, and out must not be read then.
bool BreakDownUtc(int64_t t, struct tm* out) {
  time_t v = static_cast<time_t>(t);
  return gmtime_r(&v, out) != nullptr;
}

}  // namespace

// Each object fills its own table, since zoneOffsetMs may add names to it.
QZAbstractTimeImpl::QZAbstractTimeImpl(QWidget* hostWidget) : host(hostWidget) {
  buildZoneTable();
}

QZAbstractTimeImpl::~QZAbstractTimeImpl() = default;

void QZAbstractTimeImpl::buildZoneTable() {
  for (const ZoneRow& row : kZones) zones.insert(QString::fromLatin1(row.name), row.hours);
}

// The rule is stored apart from the zone's name: localStringToUtcMs applies it with withDst even
// when its caller names another zone.
void QZAbstractTimeImpl::setTimeZone(const QString& zoneName, const DstConfig& config) {
  zone = zoneName;
  dst = config;
}

int64_t QZAbstractTimeImpl::zoneOffsetMs(const QString& zoneName) {
  // The inserting lookup keeps a name once asked for, at offset 0.
  float hours = zones[zoneName.isEmpty() ? zone : zoneName];
  // Asia/Katmandu at 5.75 gives 20700000 ms. The table's offsets are whole quarter hours, and
  // their products are exact in float, so the cast loses nothing.
  return static_cast<int64_t>(hours * 3600000.0f);
}

// Finds the week-th given weekday of the month, where week 5 means the last one. Weekdays run from
// 1 for Monday to 7 for Sunday, and 0 is Sunday as well.
uint32_t QZAbstractTimeImpl::transitionTime(int year, int month, int week, int weekday,
                                            int hour, int minute) const {
  if (month < 1 || month > 12 || week < 1 || week > 5 || weekday < 0 || weekday > 7) return 0;
  QDate first(year, month, 1);
  if (!first.isValid()) return 0;
  int f = first.dayOfWeek();
  int g = weekday == 0 ? 7 : weekday;
  // In a month that starts on a Friday (f = 5), the second Sunday is 14 + (7 - 6) - 5 = 10, and
  // the first Monday, which is before f in the week, is 7 + (1 + 1) - 5 = 4.
  int day = week * 7 + (g < f ? g + 1 : g - 6) - f;
  // Only week 5 can pass the month's end, and by less than a week: the day is at most 35, so one
  // step back lands on the last such weekday.
  if (day > first.daysInMonth()) day -= 7;
  return LocalStamp(QDate(year, month, day), hour, minute);
}

// Counts calendar weeks, not occurrences of the weekday: week 1 is the one the month begins in.
// The result may lie outside the month: if it starts on a Friday, week 1 and weekday 1 give the
// Monday four days before the first.
uint32_t QZAbstractTimeImpl::transitionTimeByDays(int year, const DstRule& rule) const {
  if (rule.month < 1 || rule.month > 12) return 0;
  QDate first(year, rule.month, 1);
  if (!first.isValid()) return 0;
  QDate date = first.addDays(-first.dayOfWeek() + 7 * (rule.week - 1) + rule.weekday);
  return LocalStamp(date, rule.hour, rule.minute);
}

uint32_t QZAbstractTimeImpl::ruleTime(int year, const DstRule& rule) const {
  return transitionTime(year, rule.month, rule.week, rule.weekday, rule.hour, rule.minute);
}

void QZAbstractTimeImpl::dstPeriod(int64_t t, int64_t* start, int64_t* end) const {
  // The year is t's own: a time of another year is judged by that year's
  // transitions, not by this year's.
  time_t v = static_cast<time_t>(t);
  struct tm local;
  // A time that cannot be broken down is judged by the transitions of 1970.
  int year = localtime_r(&v, &local) ? local.tm_year + 1900 : 1970;
  int64_t s = ruleTime(year, dst.start);
  int64_t e = ruleTime(year, dst.end);
  // With a start in October and an end in April, a time in January takes last year's start and one
  // in November next year's end. A time in July also gets the coming October as its start, so the
  // caller finds it before the period.
  if (e >= s) {
    *start = s;
    *end = e;
  } else if (t <= e) {
    // A period across the new year (southern summers): early in the year
    // t belongs to the period that started the year before.
    *start = ruleTime(year - 1, dst.start);
    *end = e;
  } else {
    *start = s;
    *end = ruleTime(year + 1, dst.end);
  }
}

int64_t QZAbstractTimeImpl::dstOffsetSeconds(int64_t t, bool full) const {
  if (!dst.enabled) return 0;
  int64_t s = 0, e = 0;
  dstPeriod(t, &s, &e);
  // A rule that names no real day gives no period.
  if (s == 0 || e == 0) return 0;
  if (t < s || t > e) return 0;
  int64_t o = dst.offset / 1000;
  int64_t d = t - s;
  // Unless full is set, the offset grows with the time since the start. With 3600 s of offset, a
  // time 600 s after the start gets 600, and one 5400 s after it gets 3600.
  return (full || d > o) ? o : d;
}

// The text must stop before the milliseconds while format includes them, as in ss.zzz, because
// ".000 UTC" is added to the text but only the zone mark to format. An unreadable text gives
// kInvalidTime.
int64_t QZAbstractTimeImpl::localStringToUtcMs(const QString& text, bool withDst,
                                               const QString& format, const QString& zoneName) {
  // Parsed as UTC fields: a wall-clock text of another zone may name an
  // hour that does not exist in this computer's zone (its spring gap),
  // which a local parse would refuse.
  QDateTime parsed = QDateTime::fromString(text + QStringLiteral(".000 UTC"),
                                           format + QStringLiteral(" t"));
  if (!parsed.isValid()) return kInvalidTime;
  int64_t m = parsed.toMSecsSinceEpoch();
  int64_t z = zoneOffsetMs(zoneName);
  if (!withDst) return m - z;
  // The growing offset handles the hour skipped in spring: if clocks jump from 02:00 to 03:00,
  // then 02:10 counts as 600 s after the start and loses 600 s, so each text in the gap lands on
  // the transition itself.
  int64_t d = dstOffsetSeconds((m - z) / 1000, false);
  return m - (z + d * 1000);
}

// Takes seconds, not milliseconds, and gives an empty text when they cannot be broken down. For a
// zone's wall clock the caller adds the offset first.
QString QZAbstractTimeImpl::formatUtcTime(int64_t t) {
  struct tm f;
  if (!BreakDownUtc(t, &f)) return QString();
  return QString::number(f.tm_year + 1900) + QLatin1Char('-') + twoDigits(f.tm_mon + 1) +
         QLatin1Char('-') + twoDigits(f.tm_mday) + QLatin1Char(' ') + twoDigits(f.tm_hour) +
         QLatin1Char(':') + twoDigits(f.tm_min) + QLatin1Char(':') + twoDigits(f.tm_sec);
}

// The day is the UTC one, so near midnight it may differ from the local day. A failed breakdown
// gives an invalid QDate.
QDate QZAbstractTimeImpl::dateFromTime(int64_t t) {
  struct tm f;
  if (!BreakDownUtc(t, &f)) return QDate();
  return QDate(f.tm_year + 1900, f.tm_mon + 1, f.tm_mday);
}

QString QZAbstractTimeImpl::twoDigits(int n) {
  // The sign goes before the padding digit: -3 is "-03", not "0-3".
  if (n < 0 && n > -10) return QStringLiteral("-0") + QString::number(-n);
  if (n >= 0 && n < 10) return QLatin1Char('0') + QString::number(n);
  // Numbers of two or more digits pass unchanged, so 123 stays "123" and -10 stays "-10".
  return QString::number(n);
}
