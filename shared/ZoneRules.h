#pragma once
// The small table of time zones that the daily rewards read server answers with and the
// reference backend answers with, kept in one place so the two never disagree. Header-only so
// the local tools can use it without linking the game's libraries.
#include <chrono>
#include <string_view>

namespace VelmarGames::Shared {

struct ZoneRule {
  std::string_view name;
  int standardMinutes;  // offset from UTC outside summer time
  bool euSummerTime;    // one hour more while InEuSummerTime holds
};

inline constexpr ZoneRule kZoneRules[] = {
    {"UTC", 0, false},           {"Etc/UTC", 0, false},
    {"GMT", 0, false},           {"Europe/Amsterdam", 60, true},
    {"Europe/Berlin", 60, true}, {"Europe/Brussels", 60, true},
    {"Europe/Paris", 60, true},  {"Europe/Madrid", 60, true},
    {"Europe/Rome", 60, true},   {"Europe/London", 0, true},
    {"Europe/Lisbon", 0, true},  {"Europe/Dublin", 0, true},
};

/// The rule of a zone named exactly so, or null for any other name.
constexpr const ZoneRule* FindZoneRule(std::string_view name) {
  for (const ZoneRule& z : kZoneRules)
    if (z.name == name) return &z;
  return nullptr;
}

/// Summer time in the EU runs from the last Sunday of March to the last Sunday of October, both
/// at 01:00 UTC.
template <class Duration>
bool InEuSummerTime(std::chrono::sys_time<Duration> utc) {
  namespace chr = std::chrono;
  chr::year y = chr::year_month_day{chr::floor<chr::days>(utc)}.year();
  auto at = [y](chr::month m) {
    return chr::sys_days{y / m / chr::Sunday[chr::last]} + chr::hours{1};
  };
  return utc >= at(chr::March) && utc < at(chr::October);
}

}  // namespace VelmarGames::Shared
