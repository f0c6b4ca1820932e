// Time texts and zone offsets of the time endpoints.
#include <cstdio>

#include "shared/ZoneRules.h"
#include "tools/backend/backend.h"

namespace backend {
namespace chr = std::chrono;

// Supplies the time to answer and converts between time points, texts and zone offsets. A fixed
// time is returned as it is, so the offset counts only when the system clock is used. Both
// formatters print the fields Split gives them and convert no zone; for a local text the caller
// first adds the result of ZoneOffset.
TimePoint Clock::Now() const {
  if (fixed) return *fixed;
  return chr::time_point_cast<chr::nanoseconds>(chr::system_clock::now()) + offset;
}

namespace {
struct Civil {
  int year;
  unsigned month, day;
  long hour, minute, second;
  long long nanos;
};

Civil Split(TimePoint t) {
  // floor rounds towards the past, so the time of day is never negative: one second before 1970
  // gives 1969-12-31 23:59:59.
  auto day = chr::floor<chr::days>(t);
  chr::year_month_day ymd(day);
  chr::hh_mm_ss<chr::nanoseconds> hms(t - day);
  return {int(ymd.year()),
          unsigned(ymd.month()),
          unsigned(ymd.day()),
          static_cast<long>(hms.hours().count()),
          static_cast<long>(hms.minutes().count()),
          static_cast<long>(hms.seconds().count()),
          static_cast<long long>(hms.subseconds().count())};
}

}  // namespace

std::string FormatServerTime(TimePoint t) {
  Civil c = Split(t);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02ld:%02ld:%02ld", c.year, c.month, c.day, c.hour,
                c.minute, c.second);
  return buf;
}

std::string FormatZoneTime(TimePoint local) {
  Civil c = Split(local);
  char buf[48];
  // Dividing by 100 cuts nanoseconds to seven digits without rounding: 123456789 prints as
  // 1234567, and 500 as 0000005.
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02ld:%02ld:%02ld.%07lld", c.year, c.month, c.day,
                c.hour, c.minute, c.second, c.nanos / 100);
  return buf;
}

std::optional<TimePoint> ParseTime(std::string_view text) {
  int y = 0;
  unsigned mo = 0, d = 0, h = 0, mi = 0, s = 0;
  char sep = 0;
  int used = 0;
  std::string str(text);
  // %n stores how many characters were read and does not count towards the 7. Comparing it with
  // the length refuses trailing text such as a "Z".
  if (std::sscanf(str.c_str(), "%4d-%2u-%2u%c%2u:%2u:%2u%n", &y, &mo, &d, &sep, &h, &mi, &s,
                  &used) != 7 ||
      used != static_cast<int>(str.size()) || (sep != ' ' && sep != 'T'))
    return std::nullopt;
  chr::year_month_day ymd{chr::year(y), chr::month(mo), chr::day(d)};
  // ok() refuses dates like 2026-02-30 before they are converted; a leap second written as 60 is
  // refused too.
  if (!ymd.ok() || h > 23 || mi > 59 || s > 59) return std::nullopt;
  return TimePoint(chr::sys_days(ymd)) + chr::hours(h) + chr::minutes(mi) + chr::seconds(s);
}

std::optional<chr::minutes> ZoneOffset(std::string_view zone, TimePoint utc) {
  const VelmarGames::Shared::ZoneRule* z = VelmarGames::Shared::FindZoneRule(zone);
  if (!z) return std::nullopt;
  chr::minutes offset(z->standardMinutes);
  // The summer test takes the UTC instant, not local time. A zone with 60 standard minutes gives
  // 120 in summer.
  if (z->euSummerTime && VelmarGames::Shared::InEuSummerTime(utc)) offset += chr::hours(1);
  return offset;
}

}  // namespace backend
