/*
 * Checks how ParseCommandLine turns a list of arguments into options, and what it says about bad
 * input. Each call returns the options and an error text together, with an empty error for
 * success, so the tests share no state.
 */
#include <gtest/gtest.h>

#include "app/cli.h"

namespace {

TEST(CommandLine, AcceptsEveryFlagOfTheContract) {
  auto r = game::ParseCommandLine({"--headless", "--data-dir", "/tmp/d", "--scene", "MainMenu",
                                   "--frames", "120", "--seed", "7", "--input", "in.json",
                                   "--backend", "http://127.0.0.1:9000", "--log-level", "debug",
                                   "--ad-profile", "flaky"});
  ASSERT_EQ(r.error, "");
  const auto& o = r.options;
  EXPECT_TRUE(o.headless);
  EXPECT_EQ(*o.dataDir, "/tmp/d");
  EXPECT_EQ(*o.scene, "MainMenu");
  EXPECT_EQ(*o.frames, 120);
  EXPECT_EQ(o.seed, 7u);
  EXPECT_EQ(*o.inputFile, "in.json");
  EXPECT_EQ(*o.backend, "http://127.0.0.1:9000");
  EXPECT_EQ(o.logLevel, engine::LogLevel::Debug);
  EXPECT_EQ(*o.adProfile, "flaky");
  // Parsed in a call of its own, since --seconds is refused next to --frames, which the list above
  // holds.
  EXPECT_DOUBLE_EQ(*game::ParseCommandLine({"--seconds", "2.5"}).options.seconds, 2.5);
}

TEST(CommandLine, BadInputIsAClearError) {
  struct Case {
    std::vector<std::string> args;
    const char* mentions;
  };
  // The "nan" row matters because NaN compares false with every number, so a test for less than
  // zero alone would accept it. A value that is itself a flag, as in the --data-dir row, counts as
  // missing.
  const Case cases[] = {
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"--frames"}, "--frames needs a value"},
      {{"--frames", "-3"}, "--frames"},
      {{"--frames", "ten"}, "'ten'"},
      {{"--frames", "12x"}, "'12x'"},
      {{"--seconds", "nan"}, "--seconds"},
      {{"--seconds", "-1"}, "--seconds"},
      {{"--seed", "abc"}, "--seed"},
      {{"--log-level", "loud"}, "'loud'"},
      {{"--backend", "file:///etc/passwd"}, "--backend"},
      {{"--data-dir", "--headless"}, "--data-dir needs a value"},
      {{"--frames", "3", "--seconds", "1"}, "not both"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mentions);
    auto r = game::ParseCommandLine(c.args);
    EXPECT_NE(r.error.find(c.mentions), std::string::npos) << r.error;
  }
}

}  // namespace
