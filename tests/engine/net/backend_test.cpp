#include <engine/files.h>
#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "tools/backend/backend.h"

using namespace backend;
namespace chr = std::chrono;

namespace {

TimePoint At(const char* text) {
  auto t = ParseTime(text);
  EXPECT_TRUE(t) << text;
  return t.value_or(TimePoint{});
}

TEST(BackendTime, TextsRoundTripAndRefuseNonsense) {
  struct Case {
    const char* name;
    const char* text;
    bool ok;
  } cases[] = {
      {"space form", "2026-12-23 01:02:03", true},
      {"T form", "2026-12-23T01:02:03", true},
      {"leap day", "2028-02-29 23:59:59", true},
      {"no such day", "2026-02-29 00:00:00", false},
      {"hour 24", "2026-12-23 24:00:00", false},
      {"trailing text", "2026-12-23 01:02:03Z", false},
      {"empty", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ParseTime(c.text).has_value(), c.ok);
  }
  TimePoint t = At("2026-12-23 01:02:03") + chr::nanoseconds(123456789);
  EXPECT_EQ(FormatServerTime(t), "2026-12-23 01:02:03");
  EXPECT_EQ(FormatZoneTime(t), "2026-12-23T01:02:03.1234567");
}

TEST(BackendTime, ZonesFollowTheEuSummerTimeRule) {
  struct Case {
    const char* name;
    const char* zone;
    const char* utc;
    std::optional<int> minutes;
  } cases[] = {
      {"Amsterdam winter", "Europe/Amsterdam", "2026-12-23 01:02:03", 60},
      {"Amsterdam before the March switch", "Europe/Amsterdam", "2026-03-29 00:59:59", 60},
      {"Amsterdam at the March switch", "Europe/Amsterdam", "2026-03-29 01:00:00", 120},
      {"Amsterdam before the October switch", "Europe/Amsterdam", "2026-10-25 00:59:59", 120},
      {"Amsterdam at the October switch", "Europe/Amsterdam", "2026-10-25 01:00:00", 60},
      {"London summer", "Europe/London", "2026-07-01 12:00:00", 60},
      {"UTC", "UTC", "2026-07-01 12:00:00", 0},
      {"unknown", "Mars/Base", "2026-07-01 12:00:00", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto offset = ZoneOffset(c.zone, At(c.utc));
    ASSERT_EQ(offset.has_value(), c.minutes.has_value());
    if (offset) {
      EXPECT_EQ(offset->count(), *c.minutes);
    }
  }
}

TEST(BackendTime, ClockIsFixedOrShifted) {
  Clock fixed;
  fixed.fixed = At("2026-12-23 01:02:03");
  EXPECT_EQ(fixed.Now(), At("2026-12-23 01:02:03"));
  Clock shifted;
  shifted.offset = chr::hours(24 * 10);
  auto ahead = shifted.Now() - chr::system_clock::now();
  EXPECT_GT(ahead, chr::hours(24 * 10) - chr::minutes(1));
  EXPECT_LT(ahead, chr::hours(24 * 10) + chr::minutes(1));
}

TEST(BackendServer, RefusesNonLoopbackHostsAndTakenPorts) {
  ReferenceBackend first;
  std::string error;
  ASSERT_TRUE(first.Start(&error)) << error;
  EXPECT_GT(first.port(), 0);

  BackendDef taken;
  taken.port = first.port();
  ReferenceBackend second(taken);
  EXPECT_FALSE(second.Start(&error));
  EXPECT_NE(error.find("cannot listen"), std::string::npos) << error;

  BackendDef open;
  open.host = "0.0.0.0";
  ReferenceBackend third(open);
  EXPECT_FALSE(third.Start(&error));
  EXPECT_NE(error.find("not a loopback address"), std::string::npos) << error;

  first.Stop();
  EXPECT_FALSE(first.running());
  first.Stop();  // idempotent
}

class BackendCommandLine : public ::testing::Test {
 protected:
  bool Parse(std::vector<std::string> args, const char* env = nullptr) {
    return ParseCommandLine(args, env, cl, error);
  }
  testsupport::TempDir dir;
  CommandLine cl;
  std::string error;
};

TEST_F(BackendCommandLine, ReadsEveryOption) {
  ASSERT_TRUE(engine::WriteFileAtomic(dir.path() / "sig", "from-file\n"));
  ASSERT_TRUE(engine::WriteFileAtomic(dir.path() / "project.json", R"({"ProjectConfig": {}})"));
  ASSERT_TRUE(
      Parse({"--port", "8123", "--project-file", (dir.path() / "project.json").string(),
             "--signature-file=" + (dir.path() / "sig").string(), "--mode", "project=slow:1500",
             "--mode", "files=huge:1000", "--time", "2026-12-23 01:02:03", "--quiet"},
            "from-env"))
      << error;
  EXPECT_EQ(cl.def.port, 8123);
  EXPECT_EQ(cl.def.signature, "from-file") << "the file wins over the variable, line end cut";
  ASSERT_TRUE(cl.def.project);
  EXPECT_TRUE(cl.def.project->contains("ProjectConfig"));
  ASSERT_EQ(cl.faults.size(), 2u);
  EXPECT_EQ(cl.faults[0].first, Endpoint::Project);
  EXPECT_EQ(cl.faults[0].second.mode, FaultMode::Slow);
  EXPECT_EQ(cl.faults[0].second.delayMs, 1500);
  EXPECT_EQ(cl.faults[1].second.hugeBytes, 1000u);
  EXPECT_EQ(cl.def.clock.fixed, At("2026-12-23 01:02:03"));
  EXPECT_FALSE(cl.def.logRequests);

  ASSERT_TRUE(Parse({}, "from-env")) << error;
  EXPECT_EQ(cl.def.signature, "from-env");
  EXPECT_TRUE(cl.def.logRequests);
}

TEST_F(BackendCommandLine, RefusesBadArgumentsAndASignatureInArgv) {
  ASSERT_TRUE(engine::WriteFileAtomic(dir.path() / "bad.json", "{not json"));
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* errorPart;
  } cases[] = {
      {"signature value", {"--signature", "hunter2"}, "--signature-file"},
      {"signature inline", {"--signature=hunter2"}, "--signature-file"},
      {"port out of range", {"--port", "70000"}, "not a port"},
      {"unknown endpoint", {"--mode", "nowhere=fail"}, "unknown endpoint"},
      {"unknown mode", {"--mode", "project=explode"}, "unknown mode"},
      {"mode without =", {"--mode", "project"}, "ENDPOINT=MODE"},
      {"project not JSON",
       {"--project-file", (dir.path() / "bad.json").string()},
       "not a JSON object"},
      {"missing signature file",
       {"--signature-file", (dir.path() / "none").string()},
       "--signature-file"},
      {"bad time", {"--time", "soon"}, "--time"},
      {"value missing", {"--port"}, "needs a value"},
      {"unknown option", {"--verbose"}, "unknown option"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    error.clear();
    EXPECT_FALSE(Parse(c.args));
    EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
    EXPECT_EQ(error.find("hunter2"), std::string::npos) << "the secret was echoed";
  }
}

}  // namespace
