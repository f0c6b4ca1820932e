/*
 * Feeds reward-time text, wall-clock times and second counts to the DRSTime functions and compares
 * the results with fixed expectations. Most checks are tables walked by one loop, where `nullopt`
 * marks input that has to be refused, so accepted and rejected forms sit side by side. No world,
 * server or running clock is involved, so the tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "framework/dailyreward/DRSTime.h"

namespace {

using namespace std::chrono_literals;
using namespace VelmarGames::Pellux::DailyRewards;
namespace chr = std::chrono;

// Counts `time` from UTC midnight of the date, so `1h + 2min + 3s` is 01:02:03.
DateTime At(int y, unsigned mo, unsigned d, chr::seconds time = 0s) {
  return chr::sys_days{chr::year{y} / mo / d} + time;
}

TEST(DrsTime, ServerAnswers) {
  struct Case {
    const char* text;
    std::optional<DateTime> utc;  // read with no zone designator as UTC
  };
  // An offset is subtracted to reach UTC: 03:02:03+02:00 gives 01:02:03, and 23:32:03-0130 gains
  // an hour and a half and lands on the next day. Seven fraction digits are accepted and dropped,
  // while ten are refused.
  const std::vector<Case> cases = {
      {"2026-12-23 01:02:03", At(2026, 12, 23, 1h + 2min + 3s)},
      {"2026-12-23T01:02:03.1234567", At(2026, 12, 23, 1h + 2min + 3s)},
      {"  2026-12-23 01:02:03\r\n", At(2026, 12, 23, 1h + 2min + 3s)},
      {"2026-12-23T01:02:03Z", At(2026, 12, 23, 1h + 2min + 3s)},
      {"2026-12-23T03:02:03+02:00", At(2026, 12, 23, 1h + 2min + 3s)},
      {"2026-12-22T23:32:03-0130", At(2026, 12, 23, 1h + 2min + 3s)},
      {"2024-02-29 00:00:00", At(2024, 2, 29)},
      {"2026-02-29 00:00:00", std::nullopt},
      {"2026-13-01 00:00:00", std::nullopt},
      {"2026-12-23 24:00:00", std::nullopt},
      {"2026-12-23 01:02", std::nullopt},
      {"2026-12-23T01:02:03.", std::nullopt},
      {"2026-12-23T01:02:03.1234567890", std::nullopt},
      {"2026-12-23T01:02:03+19:00", std::nullopt},
      {"2026-12-23T01:02:03 garbage", std::nullopt},
      {"0000-01-01 00:00:00", std::nullopt},
      {"<html>503</html>", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = ParseDateTime(c.text);
    // Stops the whole test on a mismatch, so the rows after a failing one are not tried.
    ASSERT_EQ(parsed.has_value(), c.utc.has_value());
    if (parsed) {
      EXPECT_EQ(parsed->Utc(), *c.utc);
    }
  }
}

TEST(DrsTime, StoredClaimForms) {
  DateTime t = At(2026, 6, 14, 6h + 5min + 9s);
  EXPECT_EQ(FormatIsoUtc(t), "2026-06-14T06:05:09Z");
  EXPECT_EQ(ParseIsoUtc(FormatIsoUtc(t)), t);
  EXPECT_EQ(ParseIsoUtc(FormatIsoUtc(kMinDateTime)), kMinDateTime);
  EXPECT_FALSE(ParseIsoUtc("2026-06-14 06:05:09")) << "the stored form always names its zone";

  struct Case {
    const char* text;
    std::optional<DateTime> utc;
  };
  // The month comes first, which is why 14/6/2026 is refused. Twelve AM is hour 0, so 12:05:09 AM
  // becomes 00:05:09.
  const std::vector<Case> legacy = {
      {"6/14/2026 6:05:09 AM", t},
      {"06/14/2026 06:05:09", t},
      {"6/14/2026 6:05:09 PM", t + 12h},
      {"6/14/2026 12:05:09 AM", At(2026, 6, 14, 5min + 9s)},
      {"6/14/2026 12:05:09 PM", At(2026, 6, 14, 12h + 5min + 9s)},
      {"6/14/2026 13:05:09 PM", std::nullopt},
      {"14/6/2026 06:05:09", std::nullopt},
      {"6/14/26 6:05:09 AM", std::nullopt},
      {"2026-06-14T06:05:09Z", std::nullopt},
  };
  for (const Case& c : legacy) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseLegacyClaimTime(c.text), c.utc);
  }
}

TEST(DrsTime, ZoneOffsets) {
  struct Case {
    const char* zone;
    DateTime wall;
    std::optional<chr::minutes> offset;
  };
  // Times here are local wall time. The two March rows stand on either side of the hour skipped
  // from 02:00 to 03:00, and 04:00 in October is already past the repeated hour.
  const std::vector<Case> cases = {
      {"Europe/Amsterdam", At(2026, 1, 10, 12h), 60min},
      {"Europe/Amsterdam", At(2026, 6, 15, 14h), 120min},
      {"Europe/Amsterdam", At(2026, 3, 29, 1h + 59min), 60min},  // before the spring switch
      {"Europe/Amsterdam", At(2026, 3, 29, 3h), 120min},
      {"Europe/Amsterdam", At(2026, 10, 25, 4h), 60min},
      {"Europe/London", At(2026, 7, 1), 60min},
      {"UTC", At(2026, 7, 1), 0min},
      {"America/New_York", At(2026, 7, 1), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + FormatIsoUtc(c.wall));
    EXPECT_EQ(ZoneOffsetForLocal(c.zone, c.wall), c.offset);
  }
}

TEST(DrsTime, PlausibleTimesAndCountdown) {
  EXPECT_TRUE(IsPlausibleServerTime(At(2026, 12, 23)));
  EXPECT_FALSE(IsPlausibleServerTime(kMinDateTime));
  EXPECT_FALSE(IsPlausibleServerTime(At(1970, 1, 1)));
  EXPECT_FALSE(IsPlausibleServerTime(At(2200, 1, 1)));
  EXPECT_EQ(FormatCountdown(14 * 3600 - 1), "13:59:59");
  // 93661 seconds are 26 h 1 min 1 s, and 26 hours wrap to 02.
  EXPECT_EQ(FormatCountdown(26 * 3600 + 61), "02:01:01") << "hours within the day";
  EXPECT_EQ(FormatCountdown(-5), "00:00:00");
}

}  // namespace
