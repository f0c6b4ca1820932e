#pragma once
// Date-time texts of the daily rewards: the time servers' answers, the stored claim time and
// the countdown. Every text is read with an explicit format and every comparison is in UTC.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace VelmarGames::Pellux::DailyRewards {

using DateTime = std::chrono::sys_seconds;  // UTC

/// 0001-01-01T00:00:00Z: the time before any answer came.
inline constexpr DateTime kMinDateTime{
    std::chrono::sys_days{std::chrono::year{1} / std::chrono::January / 1}};

/// A date-time text as written, before any zone is applied.
struct WallTime {
  DateTime wall;                               // the fields read as if they were UTC
  std::optional<std::chrono::minutes> offset;  // from a "Z" or "+hh:mm" designator
  DateTime Utc(std::chrono::minutes fallbackOffset = {}) const {
    return wall - offset.value_or(fallbackOffset);
  }
};

/// "YYYY-MM-DD hh:mm:ss" or "YYYY-MM-DDThh:mm:ss", then an optional fraction of up to nine
/// digits (dropped), then an optional "Z", "+hh:mm", "-hh:mm", "+hhmm" or "-hhmm". Nothing for
/// any other shape or a field out of range. Surrounding blanks are ignored.
std::optional<WallTime> ParseDateTime(std::string_view text);

/// The stored form of a claim time: "2026-12-23T01:02:03Z".
std::string FormatIsoUtc(DateTime t);
/// Reads the stored form (any ParseDateTime shape that carries a zone designator).
std::optional<DateTime> ParseIsoUtc(std::string_view text);
/// The older stored form, month first: "12/23/2026 1:02:03 AM" or "12/23/2026 01:02:03".
/// Its wall-clock reading was the server's, which answers in UTC, so it is read as UTC.
std::optional<DateTime> ParseLegacyClaimTime(std::string_view text);

/// Offset from UTC of a known zone for a local wall time: "UTC", "Etc/UTC", "GMT", and the
/// European zones that follow the EU summer-time rule (Europe/Amsterdam, Berlin, Brussels,
/// Paris, Madrid, Rome, London, Lisbon, Dublin). Nothing for any other name.
std::optional<std::chrono::minutes> ZoneOffsetForLocal(std::string_view zone, DateTime wall);

/// Whether a server's answer can be the present: years 2020 to 2199. Anything else is a broken
/// or hostile answer and is not trusted.
bool IsPlausibleServerTime(DateTime t);

/// "hh:mm:ss" with the hours within the day (the countdown label's pattern); 0 below zero.
std::string FormatCountdown(int64_t seconds);

}  // namespace VelmarGames::Pellux::DailyRewards
