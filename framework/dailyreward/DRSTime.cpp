/*
 * Turns date-time texts into UTC seconds and back with a small hand-written scanner. ParseDateTime
 * and ParseLegacyClaimTime both trim the text, walk a Cursor over it field by field, insist that
 * nothing is left over, and give the numbers to Compose for the range checks. ParseIsoUtc builds
 * on ParseDateTime and reads back what FormatIsoUtc writes. No state is kept between calls, and
 * text that does not fit gives an empty optional.
 */
#include "framework/dailyreward/DRSTime.h"

#include <cstdio>

#include "shared/ZoneRules.h"

namespace VelmarGames::Pellux::DailyRewards {
namespace chr = std::chrono;
namespace {

// A cursor over the text that reads fixed-width digit fields.
struct Cursor {
  // A view, not a copy: the text must outlive the cursor.
  std::string_view s;
  size_t i = 0;

  bool Done() const { return i == s.size(); }
  // Moves on only when the character matches, so a caller can try one separator and then another
  // at the same place.
  bool Eat(char c) {
    if (i < s.size() && s[i] == c) {
      ++i;
      return true;
    }
    return false;
  }
  bool Digit() const { return i < s.size() && s[i] >= '0' && s[i] <= '9'; }
  // Exactly `n` digits.
  bool Fixed(int n, int& out) {
    int v = 0;
    for (int k = 0; k < n; ++k) {
      // A short field fails with its leading digits already consumed and `out` untouched, so
      // callers give up on the whole text.
      if (!Digit()) return false;
      v = v * 10 + (s[i++] - '0');
    }
    out = v;
    return true;
  }
  // One to `max` digits.
  bool Variable(int max, int& out) {
    int v = 0, k = 0;
    while (k < max && Digit()) {
      v = v * 10 + (s[i++] - '0');
      ++k;
    }
    out = v;
    // A digit left after `max` is an error, not the start of the next field: with max 2, "12/"
    // passes and "123/" fails.
    return k > 0 && !Digit();
  }
};

std::string_view Trim(std::string_view t) {
  while (!t.empty() &&
         (t.front() == ' ' || t.front() == '\t' || t.front() == '\r' || t.front() == '\n'))
    t.remove_prefix(1);
  while (!t.empty() &&
         (t.back() == ' ' || t.back() == '\t' || t.back() == '\r' || t.back() == '\n'))
    t.remove_suffix(1);
  return t;
}

// Only upper limits are tested for the clock fields because the scanner cannot produce negative
// numbers. ok() refuses dates that do not exist, such as 30 February, and a leap second written as
// 60 is refused too.
std::optional<DateTime> Compose(int y, int mo, int d, int h, int mi, int s) {
  chr::year_month_day ymd{chr::year{y}, chr::month{static_cast<unsigned>(mo)},
                          chr::day{static_cast<unsigned>(d)}};
  if (y < 1 || y > 9999 || !ymd.ok() || h > 23 || mi > 59 || s > 59) return std::nullopt;
  return DateTime{chr::sys_days{ymd}} + chr::hours{h} + chr::minutes{mi} + chr::seconds{s};
}

}  // namespace

std::optional<WallTime> ParseDateTime(std::string_view text) {
  Cursor c{Trim(text)};
  int y, mo, d, h, mi, s;
  if (!c.Fixed(4, y) || !c.Eat('-') || !c.Fixed(2, mo) || !c.Eat('-') || !c.Fixed(2, d))
    return std::nullopt;
  if (!c.Eat('T') && !c.Eat(' ')) return std::nullopt;
  if (!c.Fixed(2, h) || !c.Eat(':') || !c.Fixed(2, mi) || !c.Eat(':') || !c.Fixed(2, s))
    return std::nullopt;
  if (c.Eat('.')) {
    int digits = 0;
    while (c.Digit() && digits < 9) {
      ++c.i;
      ++digits;
    }
    // A bare "." and a tenth digit both fail. Since the digits are only counted, 01:02:03.999
    // reads as 01:02:03.
    if (digits == 0 || c.Digit()) return std::nullopt;
  }
  WallTime out;
  if (c.Eat('Z')) {
    out.offset = chr::minutes{0};
  } else if (c.i < c.s.size() && (c.s[c.i] == '+' || c.s[c.i] == '-')) {
    // The sign covers hours and minutes together: "-03:30" gives -210, and because Utc() subtracts
    // the offset, the UTC time is three and a half hours later than the wall time.
    int sign = c.s[c.i++] == '-' ? -1 : 1;
    int oh, om;
    if (!c.Fixed(2, oh)) return std::nullopt;
    c.Eat(':');
    if (!c.Fixed(2, om) || oh > 18 || om > 59) return std::nullopt;
    out.offset = chr::minutes{sign * (oh * 60 + om)};
  }
  // With no designator the offset stays empty, which lets a caller tell an unzoned text from one
  // marked "Z".
  if (!c.Done()) return std::nullopt;
  auto wall = Compose(y, mo, d, h, mi, s);
  if (!wall) return std::nullopt;
  out.wall = *wall;
  return out;
}

std::string FormatIsoUtc(DateTime t) {
  // floor rounds towards the past, so the time of day is not negative even for dates before 1970.
  auto day = chr::floor<chr::days>(t);
  chr::year_month_day ymd{day};
  chr::hh_mm_ss<chr::seconds> hms{t - day};
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                static_cast<int>(hms.seconds().count()));
  return buf;
}

std::optional<DateTime> ParseIsoUtc(std::string_view text) {
  auto parsed = ParseDateTime(text);
  // A text without a zone is refused here instead of being taken as UTC.
  if (!parsed || !parsed->offset) return std::nullopt;
  return parsed->Utc();
}

std::optional<DateTime> ParseLegacyClaimTime(std::string_view text) {
  Cursor c{Trim(text)};
  int mo, d, y, h, mi, s;
  if (!c.Variable(2, mo) || !c.Eat('/') || !c.Variable(2, d) || !c.Eat('/') || !c.Fixed(4, y) ||
      !c.Eat(' '))
    return std::nullopt;
  if (!c.Variable(2, h) || !c.Eat(':') || !c.Fixed(2, mi) || !c.Eat(':') || !c.Fixed(2, s))
    return std::nullopt;
  if (c.Eat(' ')) {
    bool pm;
    if (c.Eat('A'))
      pm = false;
    else if (c.Eat('P'))
      pm = true;
    else
      return std::nullopt;
    if (!c.Eat('M') || h < 1 || h > 12) return std::nullopt;
    // Maps 12 AM to 0, 12 PM to 12 and 1 PM to 13. Without a marker the hour is kept as written
    // and Compose limits it to 23.
    h = h % 12 + (pm ? 12 : 0);
  }
  if (!c.Done()) return std::nullopt;
  return Compose(y, mo, d, h, mi, s);
}

std::optional<chr::minutes> ZoneOffsetForLocal(std::string_view zone, DateTime wall) {
  const Shared::ZoneRule* z = Shared::FindZoneRule(zone);
  if (!z) return std::nullopt;
  chr::minutes standard{z->standardMinutes};
  if (!z->euSummerTime) return standard;
  // Summer time holds when the instant read with the summer offset lies inside the window; a
  // wall time in the repeated autumn hour is read as summer time.
  chr::minutes summer = standard + chr::hours{1};
  // For a zone at +60, 2026-10-25 02:30 less 120 minutes is 00:30Z, still before the 01:00Z
  // change, so the result is 120. In the skipped spring hour, 2026-03-29 02:30 also gives 00:30Z,
  // which is before the window opens, so the result is 60.
  return Shared::InEuSummerTime(wall - summer) ? summer : standard;
}

bool IsPlausibleServerTime(DateTime t) {
  chr::year y = chr::year_month_day{chr::floor<chr::days>(t)}.year();
  return y >= chr::year{2020} && y <= chr::year{2199};
}

std::string FormatCountdown(int64_t seconds) {
  if (seconds < 0) seconds = 0;
  // Whole days drop out: 90061 seconds is one day, one hour, one minute and one second, and prints
  // as "01:01:01".
  int64_t h = seconds / 3600 % 24, m = seconds / 60 % 60, s = seconds % 60;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", static_cast<int>(h), static_cast<int>(m),
                static_cast<int>(s));
  return buf;
}

}  // namespace VelmarGames::Pellux::DailyRewards
