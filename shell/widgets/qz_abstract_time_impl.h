// QZAbstractTimeImpl: the time mixin of every base dialog and widget. A
// table of time-zone names to their standard offsets from UTC in hours, a
// zone of its own with a daylight-saving configuration, and conversions
// between wall-clock texts, time stamps and UTC for device times.
//
// Transition times are computed in the process's local time zone (as the
// device pages compare them with local clocks). GUI thread only.
#pragma once
#include <stdint.h>

#include <QDate>
#include <QMap>
#include <QString>

class QWidget;

// One daylight-saving transition: month 1..12, week 1..5 (5 = the last in
// the month), weekday 1 Monday .. 7 Sunday (0 also Sunday), hour, minute.
struct DstRule {
  int32_t month = 0;
  int32_t week = 0;
  int32_t weekday = 0;
  int32_t hour = 0;
  int32_t minute = 0;
};

struct DstConfig {
  bool enabled = false;
  int64_t offset = 0;  // milliseconds
  DstRule start;
  DstRule end;
};

class QZAbstractTimeImpl {
 public:
  explicit QZAbstractTimeImpl(QWidget* host);
  virtual ~QZAbstractTimeImpl();

  // Stores the zone name and a copy of the whole configuration.
  void setTimeZone(const QString& zone, const DstConfig& dst);

  // The zone's standard offset in ms (the own zone for an empty name). A
  // name missing from the table is added with offset 0 and gives 0.
  int64_t zoneOffsetMs(const QString& zone = QString());

  // The daylight-saving correction in seconds of time t: 0 outside the
  // period (or with daylight saving off); inside it the offset, except in
  // the first offset seconds after the start when full is false, where it
  // is the time elapsed since the start.
  int64_t dstOffsetSeconds(int64_t t, bool full) const;

  // The local time stamp at hour:minute of the week-th weekday of the
  // month (week 5 = the last one).
  uint32_t transitionTime(int year, int month, int week, int weekday, int hour,
                          int minute) const;
  // The local time stamp of the rule read as month, week, day offset (from
  // the Sunday before the first of the month), hour, minute.
  uint32_t transitionTimeByDays(int year, const DstRule& rule) const;

  // A local date-time text (parsed with format, which must end with a
  // milliseconds part; ".000" is appended) to UTC milliseconds for the zone
  // (the own zone when empty), with or without the daylight-saving
  // correction. kInvalidTime when the text does not match the format.
  static constexpr int64_t kInvalidTime = INT64_MIN;
  int64_t localStringToUtcMs(const QString& text, bool withDst, const QString& format,
                             const QString& zone);

  // "YYYY-MM-DD hh:mm:ss" in UTC; a null string when t cannot be broken down.
  static QString formatUtcTime(int64_t t);
  // The UTC date of t; an invalid date when t cannot be broken down.
  static QDate dateFromTime(int64_t t);
  // At least two digits: "07", "12", "-03".
  static QString twoDigits(int n);

  const QMap<QString, float>& zoneTable() const { return zones; }
  const QString& timeZone() const { return zone; }
  const DstConfig& dstConfig() const { return dst; }
  QWidget* timeHost() const { return host; }

 private:
  void buildZoneTable();
  // Start and end of the daylight-saving period that t falls in or that
  // follows it, by t's own local year.
  void dstPeriod(int64_t t, int64_t* start, int64_t* end) const;
  uint32_t ruleTime(int year, const DstRule& rule) const;

  QString zone;
  QMap<QString, float> zones;
  DstConfig dst;
  QWidget* host;
};
