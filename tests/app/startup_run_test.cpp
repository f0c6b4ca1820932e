// Whole runs of the game in this process: start-up to the main menu with and without a
// backend, scripted runs through the menus into the gameplay scene, and a day played to its
// win and the next day.
#include <engine/log.h>
#include <engine/paths.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/runner.h"
#include "framework/save/PLX_SaveSystem.h"
#include "framework/save/SaveData.h"
#include "framework/session/PLX_GameManager.h"
#include "framework/settings/PLXSettings.h"
#include "framework/startup/ShellServices.h"
#include "mediation/facade/Zentabi.h"
#include "shared/SharedConstants.h"
#include "support/temp_dir.h"
#include "tools/backend/backend.h"

namespace {

using VelmarGames::Shared::SharedConstants;

// The tests look for this text in the captured log, so it has to be a string that no ordinary line
// could contain by chance.
constexpr const char* kSignature = "run-signature-0123456789-abcdefghijklmn";

class StartupRunTest : public ::testing::Test {
 protected:
  StartupRunTest() { Reset(); }
  // Reset leaves the persistent data path alone, so the override is dropped here; otherwise later
  // tests in the process would still point at this test's temporary folder.
  ~StartupRunTest() override {
    Reset();
    engine::ClearPersistentDataPathOverride();
  }
  // The game keeps its state in statics that outlive a run. This is called before the first run,
  // after each one and after the save is read back, so that no run starts with the singletons,
  // settings or URL of the one before.
  static void Reset() {
    VelmarGames::Pellux::PLX_GameManager::DestroyInstance();
    VelmarGames::Pellux::SaveData::Instance.reset();
    VelmarGames::Pellux::ShellServices::Reset();
    VelmarGames::Zentabi::Zentabi::ClearStaticEvents();
    PLXSettings::Unload();
    SharedConstants::CORE_URL.clear();
  }

  /// Runs the game headless for `seconds` of game time with the extra flags.
  int Run(double seconds, std::vector<std::string> flags = {}) {
    game::Options o;
    o.headless = true;
    o.dataDir = (dir.path() / "data").string();
    o.seconds = seconds;
    // Flags come in pairs, a name and then its value. A last name without a value is skipped by
    // the bound, and a name not listed here is ignored.
    for (size_t i = 0; i + 1 < flags.size(); i += 2) {
      if (flags[i] == "--backend") o.backend = flags[i + 1];
      if (flags[i] == "--signature-file") o.signatureFile = flags[i + 1];
      if (flags[i] == "--input") o.inputFile = flags[i + 1];
      if (flags[i] == "--autoplay-day") {
        o.autoplay = true;
        o.day = std::stoi(flags[i + 1]);
      }
    }
    int code = game::Run(o);
    // The exit code is taken first, then the statics are cleared. The log and the data folder
    // stay, since the tests read both after the run.
    Reset();
    return code;
  }
  std::string Write(const char* name, const std::string& text) {
    auto path = dir.path() / name;
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // path is handed to a run.
    std::ofstream(path) << text;
    return path.string();
  }
  /// Index of the first captured line after `after` holding `text`, or -1.
  int LineOf(const std::string& text, int after = -1) const {
    auto lines = log.Lines();
    // The search starts one past `after`: the default -1 gives index 0, and 4 gives 5, so passing
    // the last match never finds that same line again.
    for (size_t i = static_cast<size_t>(after + 1); i < lines.size(); ++i)
      if (lines[i].text.find(text) != std::string::npos) return static_cast<int>(i);
    return -1;
  }
  /// The progress the last run left in its data folder, read as the next start reads it.
  VelmarGames::Pellux::SaveData SavedProgress() {
    using VelmarGames::Pellux::SaveData;
    engine::SetPersistentDataPath(dir.path() / "data");
    PLXSettings::OverrideSharedData();  // the file's key comes from the project id
    // LoadProgress takes no target and the result is read from the static instance, so a fresh one
    // has to be in place before the call.
    SaveData::Instance = std::make_unique<SaveData>();
    VelmarGames::Pellux::PLX_SaveSystem::LoadProgress();
    // A copy, because Reset destroys the instance before the function returns.
    SaveData saved = *SaveData::Instance;
    Reset();
    return saved;
  }

  // One folder and one log serve every run of a test, so a test that loops over cases must clear
  // whatever it does not want carried over.
  testsupport::TempDir dir;
  engine::LogCapture log;
};

backend::BackendDef ServerDef() {
  backend::BackendDef def;
  // The same text goes into the signature file, so a request from a run given that file should
  // match.
  def.signature = kSignature;
  def.project = {{"ProjectConfig", {{"IsShowAdsEnabled", true}, {"IsLogsEnabled", true}}},
                 {"AdPlacements", {{{"IsEnabled", true}, {"PlacementName", "MainMenu"}}}}};
  return def;
}

TEST_F(StartupRunTest, ReachesTheMainMenuWhateverTheBackendDoes) {
  struct Case {
    const char* name;
    enum { None, Down, Failing, Answering } backend;
    bool fetched;
  };
  const Case cases[] = {
      {"no backend configured", Case::None, false},
      {"backend down", Case::Down, false},
      {"backend answers 500", Case::Failing, false},
      {"backend answers", Case::Answering, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.Clear();
    // A new server for each case keeps its received requests to this run alone. It starts in the
    // case without a backend too, but no flag points the game at it.
    backend::ReferenceBackend server(ServerDef());
    ASSERT_TRUE(server.Start());
    std::vector<std::string> flags;
    if (c.backend != Case::None) {
      flags = {"--backend", server.BaseUrl(), "--signature-file",
               Write("signature.txt", std::string(kSignature) + "\n")};
    }
    // Stopped only after its address went into the flags, so the game is given a real address at
    // which nothing answers.
    if (c.backend == Case::Down) server.Stop();
    if (c.backend == Case::Failing)
      server.SetFault(backend::Endpoint::Project, {backend::FaultMode::Fail});
    EXPECT_EQ(Run(5, flags), 0);
    const int splash = LineOf("Scene SplashScreen loaded");
    const int menu = LineOf("Scene MainMenu loaded");
    EXPECT_GE(splash, 0);
    // A missing menu line gives -1, which fails here as well, so this checks both that the menu
    // loaded and that it came after the splash.
    EXPECT_GT(menu, splash);
    // Exactly one of the two messages is expected in each case; a run with no backend configured
    // logs the failure too.
    EXPECT_EQ(LineOf("Project record fetched from server") >= 0, c.fetched);
    EXPECT_EQ(LineOf("Failed to fetch project data from server: ") >= 0, !c.fetched);
    if (c.backend == Case::Answering) {
      auto seen = server.Received(backend::Endpoint::Project);
      // Fatal, because the next line indexes the list. One request also means that a successful
      // fetch is not repeated, and the match shows that the newline ending the signature file does
      // no harm.
      ASSERT_EQ(seen.size(), 1u);
      EXPECT_TRUE(seen[0].signatureMatched);
    }
    for (const auto& line : log.Lines())
      EXPECT_EQ(line.text.find(kSignature), std::string::npos) << line.text;
  }
}

TEST_F(StartupRunTest, ScriptedPressesGoFromTheMenuIntoTheGameplayScene) {
  // Without a backend the daily reward's internet notice covers the menu until it is closed.
  std::string input = Write("menus.json", R"([
    {"click": "CloseButton"},
    {"time": 0.5, "click": "LevelsButton"},
    {"click": "LevelNextButton"},
    {"click": "NextPlayer"},
    {"click": "PreviousPlayer"},
    {"click": "PlayLevel"}
  ])");
  EXPECT_EQ(Run(30, {"--input", input}), 0);
  std::vector<std::string> order = {"Scene MainMenu loaded",       "Scripted click: LevelsButton",
                                    "Scene LevelSelection loaded", "Scene PlayerSelection loaded",
                                    "Scripted click: PlayLevel",   "Scene LoadingScreen loaded",
                                    "Scene GamePlay loaded"};
  // Each search starts at the top of the log, so the first occurrences themselves must be in
  // rising order. A missing step gives -1 and fails, and the steps after it are still checked.
  int last = -1;
  for (const auto& step : order) {
    SCOPED_TRACE(step);
    int at = LineOf(step);
    EXPECT_GT(at, last);
    last = at;
  }
}

TEST_F(StartupRunTest, TheAutoplayGoesThroughTheMenusWinsItsDayAndSavesTheNextOne) {
  // Without a backend (the daily reward's internet notice is closed first), with it down, and
  // with it answering, where the day's reward waits at the menu and is claimed on the way.
  struct Case {
    const char* name;
    enum { None, Down, Answering } backend;
    int dailyCoins;
  };
  const Case cases[] = {
      {"no backend", Case::None, 0},
      {"backend down", Case::Down, 0},
      {"backend answering", Case::Answering, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.Clear();
    // Progress saved by the case before would change the level, coins and reward day checked
    // below, so each case starts from an empty folder.
    std::filesystem::remove_all(dir.path() / "data");
    backend::ReferenceBackend server(ServerDef());
    ASSERT_TRUE(server.Start());
    std::vector<std::string> flags = {"--autoplay-day", "2"};
    if (c.backend != Case::None)
      flags.insert(flags.end(), {"--backend", server.BaseUrl(), "--signature-file",
                                 Write("signature.txt", std::string(kSignature) + "\n")});
    if (c.backend == Case::Down) server.Stop();
    EXPECT_EQ(Run(300, flags), 0);

    const std::vector<std::string> order = {
        "Scene SplashScreen loaded",     "Scene MainMenu loaded",
        "Autoplay: tapped LevelsButton", "Scene LevelSelection loaded",
        "Scene PlayerSelection loaded",  "Scene LoadingScreen loaded",
        "Scene GamePlay loaded",         "day 2: won in "};
    int last = -1;
    for (const auto& step : order) {
      SCOPED_TRACE(step);
      // Searches on from the previous match, so a line that also appeared earlier cannot satisfy a
      // later step. A miss ends the whole test, with the remaining cases.
      int at = LineOf(step, last);
      ASSERT_GT(at, last);
      last = at;
    }
    const auto saved = SavedProgress();
    // Day 2 was won, so the save must point at day 3. With the backend answering, the coins must
    // exceed 11000 + 100 = 11100 and the reward day has moved from 1 to 2.
    EXPECT_EQ(saved.Level, 3);
    EXPECT_GT(saved.Coins, 11000 + c.dailyCoins);  // the day's reward on top
    EXPECT_EQ(saved.RewardDay, c.dailyCoins > 0 ? 2 : 1);
    for (const auto& line : log.Lines())
      EXPECT_EQ(line.text.find(kSignature), std::string::npos) << line.text;
  }
}

TEST_F(StartupRunTest, BadClickEntriesAreUsageErrors) {
  std::string input = Write("bad.json", R"([{"time": -1, "click": "LevelsButton"},
                                            {"click": ""}])");
  // Exit code 2 marks the rejected input, where the completed runs above return 0.
  EXPECT_EQ(Run(1, {"--input", input}), 2);
}

}  // namespace
