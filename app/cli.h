#pragma once
// The game's command line. Every flag here is a contract that scripts and tests rely on.
#include <engine/log.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace game {

struct Options {
  bool headless = false;
  bool help = false;
  std::optional<std::string> dataDir;
  std::optional<std::string> assetsDir;
  std::optional<std::string> scene;
  std::optional<int64_t> frames;
  std::optional<double> seconds;
  uint64_t seed = 1;
  std::optional<std::string> inputFile;
  std::optional<std::string> backend;
  std::optional<std::string> signatureFile;  // the backend credential, read from a file
  std::optional<std::string> adProfile;      // simulated ad-network behaviour preset
  bool touch = false;                        // the mouse works the on-screen touch controls
  bool fps = false;                          // frame-time overlay
  std::optional<std::string> screenshot;     // PNG of the frame at `screenshotAt`, then exit
  double screenshotAt = 0;                   // seconds of game time
  std::optional<int> quality;                // graphics quality level, 0 low .. 2 high
  std::optional<double> closeAt;             // game seconds at which the window is closed
  bool autoplay = false;                     // the bot plays a day and the run ends with it
  std::optional<int> day;                    // the day to play (with --autoplay: start it directly)
  engine::LogLevel logLevel = engine::LogLevel::Info;
};

struct ParseResult {
  Options options;
  std::string error;  // empty when the command line is good
};

ParseResult ParseCommandLine(const std::vector<std::string>& args);
std::string UsageText(const std::string& program);

}  // namespace game
