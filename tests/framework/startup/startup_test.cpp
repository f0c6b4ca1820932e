// Start-up: splash timing, the project request against the reference backend in each of its
// failure modes, the loading screen's switch and the fader.
#include <engine/log.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "framework/save/PLX_SaveSystem.h"
#include "framework/startup/PLX_LoadingScreen.h"
#include "mediation/consent/ZT_PrivacyConsent.h"
#include "startup_fixture.h"
#include "tools/backend/backend.h"

namespace startuptest {
namespace {

using VelmarGames::Pellux::LoadingTypes;
using VelmarGames::Pellux::PLX_LoadingScreen;
using VelmarGames::Shared::PlacementNames;

// ---------------------------------------------------------------- splash timing

TEST_F(StartupTest, SplashLeavesAfterItsWaitOrShortlyAfterTheLastAppOpenFailure) {
  // A table row: `failuresAt` must be in ascending order, because the loop below only looks at the
  // next entry.
  struct Case {
    const char* name;
    std::vector<double> failuresAt;  // app-open load failures, real seconds after launch
    double leavesAt;
  };
  // A failure replaces the fixed wait instead of racing it. With failures at 1 s and 2 s, the
  // first would end the splash at 2.5 s, but the second arrives before that and moves the end to 2
  // + 1.5 = 3.5 s, later than the plain 3 s.
  const Case cases[] = {
      {"no failure: the fixed wait", {}, 3.0},
      {"a failure at 1 s: 1.5 s after it", {1.0}, 2.5},
      {"each failure restarts the wait", {1.0, 2.0}, 3.5},
      {"a failure after leaving starts nothing", {3.2}, 3.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PLXSettings s = TestSettings();
    s.BackendURL.reset();  // the request ends at once, so the app-open handlers are in place
    NewCase(s);
    BuildSplash();
    const double launch = Now();
    double leftAt = -1;
    size_t nextFailure = 0;
    // Runs for 6 s of frames, well past the latest expected exit, so that a second scene load
    // caused by a late failure would still show up in `loaded`.
    for (int i = 0; i < 6 * 60; ++i) {
      // The small tolerance keeps rounding in the summed frame times from pushing a failure into
      // the next frame. The event is raised before the step, so the splash sees it in that same
      // frame.
      if (nextFailure < c.failuresAt.size() && Now() - launch + 1e-6 >= c.failuresAt[nextFailure]) {
        Zentabi::OnAppOpenLoadFailedEvent.Invoke();
        ++nextFailure;
      }
      world.Step(1, kDt);
      if (leftAt < 0 && !loaded.empty()) leftAt = Now() - launch;
    }
    EXPECT_NEAR(leftAt, c.leavesAt, 2.5 * kDt);
    // Comparing the whole list also proves that the menu was loaded once. In the last case the
    // failure at 3.2 s must not load it again.
    EXPECT_EQ(loaded, std::vector<std::string>{"MainMenu"});
    EXPECT_EQ(PLX_GameManager::Instance().SessionStartScene, Scenes::SplashScreen);
  }
}

TEST_F(StartupTest, SplashPreparesTheSavedListsAndStartsWithoutAnInitializer) {
  PLXSettings::Instance().TotalPlayers = 4;
  engine::GameObject* o = world.CreateObject("SplashScreen");
  // The object is active when the component is added and no initializer exists in this world, so
  // nothing but the splash's own start can initialize it.
  auto* sp = o->AddComponent<PLX_SplashScreen>();
  world.Step(1, kDt);  // Start starts it when no initializer did
  EXPECT_TRUE(sp->initialized());
  ASSERT_TRUE(VelmarGames::Pellux::SaveData::Instance);
  const auto& save = *VelmarGames::Pellux::SaveData::Instance;
  // One record per player from the `TotalPlayers` of 4 set above, with the first unlocked so that
  // a new save has someone to play as.
  ASSERT_EQ(save.PlayersData.size(), 4u);
  EXPECT_TRUE(save.PlayersData[0].isUnlocked);
  EXPECT_FALSE(save.PlayersData[1].isUnlocked);
  EXPECT_EQ(save.PlayersWeaponData.size(), static_cast<size_t>(save.TotalGuns));
  EXPECT_TRUE(std::filesystem::exists(VelmarGames::Pellux::PLX_SaveSystem::GetSavePath()));
}

TEST_F(StartupTest, BadWaitTimeFallsBackToTheDefaultWithAWarning) {
  // The capture must exist before the scene is built, since the warning is looked for directly
  // afterwards, without a frame in between.
  engine::LogCapture log;
  // NaN makes every ordered comparison false, so a range check written as "less than zero" would
  // let it through and a timer compared with it would never end.
  BuildSplash(std::nanf(""));
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "WaitTime"));
  // The two steps bracket the 3 s default: still on the splash at 2.9 s, gone by 3.1 s.
  StepSeconds(2.9);
  EXPECT_TRUE(loaded.empty());
  StepSeconds(0.2);
  EXPECT_EQ(loaded, std::vector<std::string>{"MainMenu"});
}

// ---------------------------------------------------------------- the project request

nlohmann::json GoodProject() {
  // The JSON library makes an object of a brace list only when each element is a pair that starts
  // with a string, so the extra braces around the placements, ad configs and campaigns make them
  // arrays. The first key starts in lower case here and in upper case in the wrong-type case
  // below; both spellings are recognised.
  return {{"projectConfig",
           {{"IsTestAdsEnabled", false},
            {"IsShowAdsEnabled", true},
            {"IsShowCrossPromoEnabled", false},
            {"IsLogsEnabled", true}}},
          {"AdPlacements",
           {{{"IsEnabled", false}, {"PlacementName", "LevelComplete"}},
            {{"IsEnabled", true}, {"PlacementName", "levelcomplete"}}}},
          {"AdConfigs", {{{"Platform", "Google"}}}},
          {"CampaignsData", {{{"ProjectId", 7}, {"ProjectName", "Other Game"}}}}};
}

// Gives each test a live local backend whose signature equals the one in the test settings. As a
// member of the derived fixture, the server is destroyed before the world and its net system.
class ProjectRequestTest : public StartupTest {
 protected:
  ProjectRequestTest() {
    backend::BackendDef def;
    def.signature = kSignature;
    def.project = GoodProject();
    server = std::make_unique<backend::ReferenceBackend>(def);
    std::string error;
    // A constructor cannot use the ASSERT macros, which return from the function, so a failed
    // start is reported here and the test body still runs.
    EXPECT_TRUE(server->Start(&error)) << error;
    // Changes the settings the base constructor has already installed. A test that calls `NewCase`
    // replaces them and has to set the address again.
    PLXSettings::Instance().BackendURL = server->BaseUrl();
  }
  // Counts what really arrived at the server, as opposed to `attempts()`, which also counts
  // requests that never got that far.
  size_t Asked() const { return server->Received(backend::Endpoint::Project).size(); }
  std::unique_ptr<backend::ReferenceBackend> server;
};

TEST_F(ProjectRequestTest, AnAnswerOverridesTheSettingsAndStartsTheAdsWithIt) {
  engine::LogCapture log;
  // Switched off first, so that the later check can only pass if the answer's `IsShowAdsEnabled`
  // was applied.
  PLXSettings::Instance().EnableAdvertisements = false;
  BuildSplash();
  // Both halves are needed: the server records the request before the client has handled the
  // answer, and the settings change only with the latter.
  ASSERT_TRUE(
      StepUntil([&] { return Asked() == 1 && !PLX_Initializer::Instance()->requestPending(); }, 5));
  const backend::ReceivedRequest r = server->Received(backend::Endpoint::Project).at(0);
  EXPECT_TRUE(r.signatureMatched);
  EXPECT_EQ(r.Param("pid"), std::optional<std::string>("1042"));
  EXPECT_EQ(r.Param("platform"), std::optional<std::string>("Google"));

  EXPECT_TRUE(PLXSettings::IsAdvertisementsEnabled());
  EXPECT_TRUE(
      log.Contains(engine::LogLevel::Info,
                   "Project record fetched from server for Project ID: 1042 - Platform: Google"));
  // The lower-case name matches nothing and becomes a MainMenu record with its own switch.
  const auto& placements = PLXSettings::Instance().AdPlacement;
  ASSERT_EQ(placements.size(), 2u);
  EXPECT_EQ(placements[0].PlacementName, PlacementNames::LevelComplete);
  EXPECT_FALSE(placements[0].Use);
  EXPECT_EQ(placements[1].PlacementName, PlacementNames::MainMenu);
  EXPECT_TRUE(placements[1].Use);
  Zentabi* z = Zentabi::Instance();
  ASSERT_NE(z, nullptr);
  // These tests take this flag as the sign that the ads were started; `adConfigs` then holds the
  // single entry of the answer.
  EXPECT_TRUE(z->_Privacy);
  ASSERT_TRUE(z->adConfigs.has_value());
  EXPECT_EQ(z->adConfigs->size(), 1u);
  EXPECT_FALSE(log.Contains(engine::LogLevel::Error, "Failed to fetch"));

  // Longer than the 20 s retry delay, so a wrongly scheduled second request would have reached the
  // server by now. The splash's own 3 s pass as well.
  StepSeconds(25);
  EXPECT_EQ(Asked(), 1u);  // no retry after a success
  EXPECT_EQ(loaded, std::vector<std::string>{"MainMenu"});
}

TEST_F(ProjectRequestTest, EveryBadAnswerIsAFailedRequestThatRetriesAndStillReachesTheMenu) {
  using backend::FaultMode;
  struct Case {
    const char* name;
    std::optional<backend::Fault> fault;
    std::optional<nlohmann::json> project;  // the document answered instead of the good one
    bool stopServer = false;
    const char* errorPart;
  };
  // The rows cover each stage at which an answer can fail: no connection, an error status, a body
  // that does not parse, valid JSON of the wrong shape or type, a missing section, a body of 4 <<
  // 20 = 4,194,304 bytes, a dropped connection and a timeout. `errorPart` tells parse failures
  // from transport failures.
  const Case cases[] = {
      {"backend down", std::nullopt, std::nullopt, true, "Failed to fetch project data"},
      {"HTTP 500", backend::Fault{FaultMode::Fail}, std::nullopt, false, "500"},
      {"empty body", backend::Fault{FaultMode::Empty}, std::nullopt, false,
       "not a project document"},
      {"not JSON", backend::Fault{FaultMode::Garbage}, std::nullopt, false,
       "not a project document"},
      {"wrong shape", std::nullopt, nlohmann::json::array({1, 2}), false, "not a project document"},
      {"wrong field type", std::nullopt, nlohmann::json{{"ProjectConfig", 5}}, false,
       "not a project document"},
      {"no ProjectConfig", std::nullopt, nlohmann::json{{"AdPlacements", nlohmann::json::array()}},
       false, "no ProjectConfig"},
      {"huge body", backend::Fault{FaultMode::Huge, 0, uint64_t{4} << 20}, std::nullopt, false,
       "Failed to fetch project data"},
      {"connection closed", backend::Fault{FaultMode::Close}, std::nullopt, false,
       "Failed to fetch project data"},
      {"slower than the timeout", backend::Fault{FaultMode::Slow, 1500}, std::nullopt, false,
       "Failed to fetch project data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PLXSettings s = TestSettings();
    // Shorter than the fixture's 2 s, so that the slow case is given up well within the 5 s
    // allowed for the first attempt.
    s.BackendTimeout = 0.5f;
    s.EnableAdvertisements = false;
    s.BackendURL = server->BaseUrl();
    NewCase(s);
    // The server outlives the cases, so faults, counts and the document of the previous row have
    // to be reset before this row's fault is set.
    server->ClearFaults();
    server->ClearReceived();
    server->SetProject(c.project ? *c.project : GoodProject());
    if (c.fault) server->SetFault(backend::Endpoint::Project, *c.fault);
    std::optional<int> downPort;
    if (c.stopServer) {
      // The port is noted before the stop so that the replacement server at the end of the case
      // can listen on it again.
      downPort = server->port();
      server->Stop();
    }

    engine::LogCapture log;
    BuildSplash();
    PLX_Initializer* init = PLX_Initializer::Instance();
    ASSERT_NE(init, nullptr);
    // `attempts()` alone would already be 1 while the request is still out; waiting for both means
    // its failure has been handled and logged.
    ASSERT_TRUE(StepUntil([&] { return init->attempts() == 1 && !init->requestPending(); }, 5));
    EXPECT_TRUE(
        log.Contains(engine::LogLevel::Error, "Failed to fetch project data from server: "));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, c.errorPart));
    // The signature is a credential, so no log line may quote it, not even one that describes the
    // failed request.
    for (const auto& line : log.Lines())
      EXPECT_EQ(line.text.find(kSignature), std::string::npos) << line.text;
    // Nothing of a bad answer is applied; ads start with what is held (nothing).
    EXPECT_FALSE(PLXSettings::IsAdvertisementsEnabled());
    Zentabi* z = Zentabi::Instance();
    ASSERT_NE(z, nullptr);
    EXPECT_TRUE(z->_Privacy);
    EXPECT_FALSE(z->adConfigs.has_value());

    // The splash's wait is 3 s and runs on whatever the request does; 4 s leaves room for the
    // frames already spent.
    ASSERT_TRUE(StepUntil([&] { return !loaded.empty(); }, 4));
    EXPECT_EQ(loaded, std::vector<std::string>{"MainMenu"});
    // 20 seconds after the failure it asks again, with one pair of app-open handlers in all.
    ASSERT_TRUE(StepUntil([&] { return init->attempts() == 2 && !init->requestPending(); }, 25));
    // The second attempt must not subscribe again. With two subscriptions one app-open failure
    // would run the handler twice.
    EXPECT_EQ(Zentabi::OnAppOpenLoadFailedEvent.SubscriberCount(), 1u);
    EXPECT_EQ(Zentabi::OnAppOpenClosedEvent.SubscriberCount(), 1u);
    // The next row reads its address from `server`, so a stopped one has to be replaced here. The
    // new one starts with no faults and no received requests.
    if (c.stopServer) {
      backend::BackendDef def;
      def.port = *downPort;
      def.signature = kSignature;
      def.project = GoodProject();
      server = std::make_unique<backend::ReferenceBackend>(def);
      ASSERT_TRUE(server->Start());
    }
  }
}

TEST_F(ProjectRequestTest, ALaterSuccessOverridesTheSettingsThen) {
  server->SetFault(backend::Endpoint::Project, {backend::FaultMode::Fail});
  PLXSettings::Instance().EnableAdvertisements = false;
  BuildSplash();
  PLX_Initializer* init = PLX_Initializer::Instance();
  ASSERT_TRUE(StepUntil([&] { return init->attempts() == 1 && !init->requestPending(); }, 5));
  EXPECT_FALSE(PLXSettings::IsAdvertisementsEnabled());
  // Cleared between the two attempts, so the retry gets the good project document the server was
  // built with.
  server->ClearFaults();
  ASSERT_TRUE(StepUntil([&] { return init->attempts() == 2 && !init->requestPending(); }, 25));
  EXPECT_TRUE(PLXSettings::IsAdvertisementsEnabled());
  ASSERT_TRUE(Zentabi::Instance()->adConfigs.has_value());
  // A success ends the retrying: another 25 s, more than the 20 s delay, must leave the count at
  // 2.
  StepSeconds(25);
  EXPECT_EQ(init->attempts(), 2);
}

TEST_F(ProjectRequestTest, NoRequestLeavesWithoutAUsableAddressOrProjectId) {
  struct Case {
    const char* name;
    int32_t projectId;
    std::optional<std::string> backendUrl;  // none: the test server
    const char* error;
    bool adsStarted;
  };
  // A missing project id ends start-up before an attempt is counted and leaves the ads unstarted.
  // An unusable address counts as one failed attempt, and the ads start without an answer.
  const Case cases[] = {
      {"project id unassigned", -1, std::nullopt,
       "Project Id hasn't been assigned. Please sync this project !", false},
      {"no backend configured", 1042, std::string(), "no backend address is configured", true},
      {"plain http to another host", 1042, std::string("http://backend.example.com"),
       "must use https", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PLXSettings s = TestSettings();
    s.ProjectID = c.projectId;
    s.BackendURL = c.backendUrl ? *c.backendUrl : server->BaseUrl();
    NewCase(s);
    server->ClearReceived();
    engine::LogCapture log;
    BuildSplash();
    // Passes the 20 s retry delay on purpose: the count checked below is still 1 for a bad
    // address, so that kind of failure is not retried.
    StepSeconds(25);
    EXPECT_EQ(Asked(), 0u);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, c.error));
    EXPECT_EQ(PLX_Initializer::Instance()->attempts(), c.projectId == -1 ? 0 : 1);
    EXPECT_EQ(static_cast<bool>(Zentabi::Instance()->_Privacy), c.adsStarted);
  }
}

TEST_F(ProjectRequestTest, TheAppOpenHandlersGoWithTheInitializer) {
  BuildSplash();
  PLX_Initializer* init = PLX_Initializer::Instance();
  ASSERT_TRUE(StepUntil([&] { return init->attempts() == 1 && !init->requestPending(); }, 5));
  EXPECT_EQ(Zentabi::OnAppOpenLoadFailedEvent.SubscriberCount(), 1u);
  // The events are static and outlive the object, so handlers left behind would run on a destroyed
  // initializer. Destroying at once lets the counts be checked without a frame.
  world.DestroyImmediate(&init->gameObject());
  EXPECT_EQ(Zentabi::OnAppOpenLoadFailedEvent.SubscriberCount(), 0u);
  EXPECT_EQ(Zentabi::OnAppOpenClosedEvent.SubscriberCount(), 0u);
}

// Needs no world: building the address is a static call that reads `CORE_URL`. Without the
// fixture, the test has to clear that global itself at the end.
TEST(InitializerUrl, OnlyHttpsOrLoopbackCarriesTheSignature) {
  struct Case {
    const char* base;
    bool accepted;
  };
  // The refused rows defeat simple text checks: one host merely begins with the loopback address,
  // one puts a user name before the real host, and one is loopback but with the wrong scheme.
  const Case cases[] = {
      {"https://backend.example.com", true},
      {"http://127.0.0.1:8080", true},
      {"http://localhost:9/", true},
      {"http://[::1]:80", true},
      {"http://example.com", false},
      {"http://127.0.0.1.example.com", false},
      {"ftp://127.0.0.1", false},
      {"http://user@evil.example.com", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base);
    SharedConstants::CORE_URL = c.base;
    std::string error;
    std::string url = PLX_Initializer::ProjectRequestUrl(error);
    // An empty result means refusal, with the reason in `error`.
    EXPECT_EQ(!url.empty(), c.accepted) << error;
    if (c.accepted) {
      // The path has 12 characters, so this compares exactly the end of the address.
      EXPECT_EQ(url.substr(url.size() - 12), "/plx/project");
    }
  }
  SharedConstants::CORE_URL.clear();
}

// ---------------------------------------------------------------- loading screen

class LoadingScreenTest : public StartupTest {
 protected:
  PLX_LoadingScreen* Build(LoadingTypes type, float delay, bool withBar) {
    engine::GameObject* o = world.CreateObject("LoadingScreen");
    // Kept inactive until every field is set, so the component does not wake up with default
    // values and missing references.
    o->SetActive(false);
    auto* l = o->AddComponent<PLX_LoadingScreen>();
    l->DelayTime = delay;
    l->LoadingType = type;
    engine::GameObject* bar = world.CreateObject("LoadingBar");
    l->LoadingBar = bar;
    l->LoadingIcon = world.CreateObject("LoadingIcon");
    // Without the image `LoadingBarFill` stays unset; the fill value must still advance, or the
    // screen would never finish.
    if (withBar) l->LoadingBarFill = bar->AddComponent<engine::ui::Image>();
    o->SetActive(true);
    return l;
  }
};

TEST_F(LoadingScreenTest, SwitchesNoEarlierThanItsDelayAfterTheBarIsFull) {
  struct Case {
    const char* name;
    LoadingTypes type;
    bool withBar;
  };
  const Case cases[] = {{"bar", LoadingTypes::Bar, true},
                        {"icon without a bar image", LoadingTypes::Icon, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one world and `NewCase` is not called, so the list still holds the previous
    // case's scene.
    loaded.clear();
    PLX_GameManager::Instance().NextSceneToLoad = Scenes::GamePlay;
    PLX_LoadingScreen* l = Build(c.type, 3, c.withBar);
    world.Step(1, kDt);
    EXPECT_EQ(l->LoadingBar->activeSelf(), c.type == LoadingTypes::Bar);
    EXPECT_EQ(l->LoadingIcon->activeSelf(), c.type == LoadingTypes::Icon);
    ASSERT_TRUE(StepUntil([&] { return l->LevelLoadComplete; }, 10));
    const double ready = world.time().time;
    // Completion is accepted from a fill of 0.98, so do not expect exactly 1 here.
    EXPECT_GE(l->fill(), 0.98f);
    ASSERT_TRUE(StepUntil([&] { return !loaded.empty(); }, 10));
    // The delay is counted from completion, not from the screen's start. It may run over by up to
    // three frames, 0.05 s, but never fall short.
    EXPECT_GE(world.time().time - ready, 3.0 - 1e-6);
    EXPECT_LE(world.time().time - ready, 3.0 + 3 * kDt);
    EXPECT_EQ(loaded, std::vector<std::string>{"GamePlay"});
  }
}

TEST_F(LoadingScreenTest, ATargetItCannotLoadGoesToTheMainMenu) {
  engine::LogCapture log;
  // This scene is registered, so the refusal comes from the loading screen's own rule. Without it
  // the screen would load itself over and over.
  PLX_GameManager::Instance().NextSceneToLoad = Scenes::LoadingScreen;
  Build(LoadingTypes::Bar, 0, true);
  ASSERT_TRUE(StepUntil([&] { return !loaded.empty(); }, 10));
  EXPECT_EQ(loaded, std::vector<std::string>{"MainMenu"});
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "cannot be loaded from the loading screen"));
}

// ---------------------------------------------------------------- fader

TEST_F(StartupTest, FaderCoversEverySceneChangeAndOpensAgain) {
  struct Case {
    const char* name;
    bool fade;
  };
  // `FadeTransition` governs scene changes only: the opening from black at app start is expected
  // in both cases.
  const Case cases[] = {{"with fades", true}, {"without fades", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PLXSettings s = TestSettings();
    s.FadeTransition = c.fade;
    s.FadeSpeed = 0.5f;
    NewCase(s);
    // Called for its effect: the fader comes into being with the game manager.
    PLX_GameManager::Instance();
    FadeSystem* fader = FadeSystem::Instance();
    ASSERT_NE(fader, nullptr);
    EXPECT_FLOAT_EQ(fader->alpha(), 1);  // black at app start, then fading in on game time
    // `FadeSpeed` acts as a duration. At a rate of 0.5 per second alpha would still be 0.7 after
    // 0.6 s, while a fade lasting 0.5 s is over.
    StepSeconds(0.6);
    EXPECT_FLOAT_EQ(fader->alpha(), 0);
    EXPECT_FALSE(fader->fadeCanvasGroup->blocksRaycasts);

    ASSERT_TRUE(fader->LoadScene("Other"));
    EXPECT_FALSE(fader->LoadScene("MainMenu"));  // a second change while one runs is refused
    // One frame tells the cases apart: without fades the scene is already loaded, with them the
    // screen is only starting to darken and must already swallow clicks.
    world.Step(1, kDt);
    if (c.fade) {
      EXPECT_TRUE(loaded.empty());
      EXPECT_TRUE(fader->fadeCanvasGroup->blocksRaycasts);
      EXPECT_GT(fader->alpha(), 0);
      StepSeconds(0.5);
    }
    EXPECT_EQ(loaded, std::vector<std::string>{"Other"});
    StepSeconds(0.6);
    EXPECT_FLOAT_EQ(fader->alpha(), 0);
    EXPECT_FALSE(fader->fadeCanvasGroup->blocksRaycasts);
    EXPECT_FALSE(fader->IsChangingScene());
  }
}

TEST_F(StartupTest, FaderRefusesAnUnknownSceneWithoutGoingBlack) {
  PLX_GameManager::Instance();
  FadeSystem* fader = FadeSystem::Instance();
  engine::LogCapture log;
  EXPECT_FALSE(fader->LoadScene("NoSuchScene"));
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "NoSuchScene"));
  // A few frames show that the refusal did not start a fade that would only become visible later.
  StepSeconds(0.2);
  EXPECT_FLOAT_EQ(fader->alpha(), 0);
  EXPECT_FALSE(fader->IsChangingScene());
  // A refused request must not leave the fader marked as busy, or this valid change would be
  // turned down too.
  EXPECT_TRUE(fader->LoadScene("Other"));
}

// A plain session, without the fixture's UI registration: the session state may come first.
TEST(FaderTemplate, BuildsWholeWhenTheSessionComesBeforeTheUiTypes) {
  engine::World world;
  // The singletons below are fetched without naming a world, so this one has to be current first.
  world.MakeCurrent();
  testsupport::ScopedDataDir data;
  PLXSettings::SetInstance(PLXSettings{});
  engine::LogCapture log;
  PLX_GameManager::Instance();
  FadeSystem* fader = FadeSystem::Instance();
  ASSERT_NE(fader, nullptr);
  ASSERT_TRUE(fader->fadeCanvasGroup);
  EXPECT_TRUE(fader->fadeCanvasGroup->gameObject().GetComponent<engine::ui::Canvas>());
  // Neither warning may appear: they would mean that parts of the template were dropped or that
  // the simple fallback was built instead.
  EXPECT_FALSE(log.Contains(engine::LogLevel::Warning, "unknown component type"));
  EXPECT_FALSE(log.Contains(engine::LogLevel::Warning, "plain black overlay"));
  // No fixture cleans up here, so the statics are released by hand while the world is still alive.
  PLX_GameManager::DestroyInstance();
  PLXSettings::Unload();
}

}  // namespace
}  // namespace startuptest
