// The game's doors to ads and analytics: the availability test, the project and placement
// switches in front of interstitials, what is forwarded once the package has started, and the
// two scene components.
#include <engine/log.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/facades/AdsManager.h"
#include "framework/facades/EventsManager.h"
#include "mediation/zentabi_fixture.h"
#include "support/session_fixture.h"

using engine::LogLevel;
using VelmarGames::Pellux::AdsCaller;
using VelmarGames::Pellux::AdsManager;
using VelmarGames::Pellux::EventsManager;
using VelmarGames::Shared::PlacementNames;
using VelmarGames::Zentabi::Zentabi;
using VelmarGames::Zentabi::ZTSettings;
namespace Sdk = VelmarGames::Zentabi::Sdk;

namespace {

// Gives each test simulated ad and analytics SDKs with fresh settings, but no mediation package
// until the test calls CreateFacade(). That lets a test look at the doors before the package
// exists, while it starts and after it has loaded.
class FacadesTest : public testsupport::SessionTest {
 protected:
  using Placement = PLXSettings::AdPlacements;

  // Static events and loaded settings belong to the process, so leftovers from an earlier test are
  // dropped before new values go in.
  FacadesTest() {
    Zentabi::ClearStaticEvents();
    ZTSettings::Unload();
    PLXSettings::InstallMediationQueries();
    PLXSettings::Instance().EnableAdvertisements = true;
    // No start-up app-open: the first round of requests follows at once.
    PLXSettings::Instance().AdPlacement = {Placement(false, PlacementNames::AppOpen)};
  }
  // The body runs before the members are destroyed, so the simulated SDKs are uninstalled while
  // `sims` is still alive.
  ~FacadesTest() override {
    Sdk::SdkServices::Uninstall();
    Zentabi::ClearStaticEvents();
    ZTSettings::SetFrameworkQueries({});
    ZTSettings::Unload();
  }

  // The SDK set is installed before the component is added, so the package finds the simulated
  // services from its first moment.
  Zentabi* CreateFacade() {
    sims = Sdk::MakeSimulatedSdks(clock, zentabitest::QuickProfile(), 9);
    Sdk::SdkServices::Install(sims.AsSet());
    return world.CreateObject("Zentabi")->AddComponent<Zentabi>();
  }
  // Steps at most 600 frames, 10 s of game time, and leaves early once the package and both ad
  // kinds of network 0 are ready. Only the start is asserted: an ad that never loads shows up in
  // the caller's own checks. A failed ASSERT here returns from this helper, not from the calling
  // test.
  void StartAndLoad(Zentabi* z) {
    z->Initialize(std::nullopt, std::nullopt);
    for (int i = 0; i < 600 && !(z->IsInitialized() && z->IsInterstitialAvailable(0) &&
                                 z->IsRewardedVideoAvailable(0));
         ++i)
      world.Step(1, 1.0f / 60);
    ASSERT_TRUE(z->IsInitialized());
  }

  // Declared before `sims`, which is built on it, so it is also destroyed after it.
  Sdk::SdkClock clock{world};
  Sdk::SimulatedSdks sims;
};

TEST_F(FacadesTest, NothingIsForwardedBeforeThePackageHasStarted) {
  {
    SCOPED_TRACE("no mediation package");
    engine::LogCapture cap;
    AdsManager::ShowBanner();
    EventsManager::PlayButtonEvent();
    // One line comes from the banner call and one from the button event.
    EXPECT_EQ(cap.Count(LogLevel::Info, "Zentabi: Instance Not Available !"), 2u);
    EXPECT_FALSE(AdsManager::IsRewardVideoAvailable());
    AdsManager::PauseBackgroundAds();  // nothing to pause: no crash
  }
  Zentabi* z = CreateFacade();
  {
    SCOPED_TRACE("the package is still starting");
    engine::LogCapture cap;
    AdsManager::ShowBanner();
    EXPECT_TRUE(cap.Contains(LogLevel::Warning, "Pellux: Instance Not Available !"));
    EXPECT_FALSE(cap.Contains(LogLevel::Info, "Show Banner Called"));
    // The rewarded query goes to the package anyway.
    EXPECT_FALSE(AdsManager::IsRewardVideoAvailable());
    EXPECT_TRUE(cap.Contains(LogLevel::Info, "Checking availability of rewarded for network"));
    AdsManager::PauseBackgroundAds();
    EXPECT_TRUE(z->pauseBackgroundAds);
    AdsManager::ResumeBackgroundAds();
    // Allows 2.5 s of frames for the resume before the flag is read.
    world.Step(150, 1.0f / 60);
    EXPECT_FALSE(z->pauseBackgroundAds);
  }
}

TEST_F(FacadesTest, InterstitialsPassTheProjectAndPlacementSwitches) {
  Zentabi* z = CreateFacade();
  StartAndLoad(z);
  // `answer` is the return value and `shows` is whether an interstitial really starts. They differ
  // on purpose: ShowAds() returns false only for the undefined placement, and true even when a
  // switch holds the ad back.
  struct Case {
    const char* name;
    std::vector<Placement> placements;
    bool adsOn;
    bool answer;
    const char* line;
    bool shows;
  };
  const Case cases[] = {
      {"placement not defined",
       {},
       true,
       false,
       "Placement not defined for LevelComplete in PLXSettings !",
       false},
      {"ads off for the project",
       {Placement(true, PlacementNames::LevelComplete)},
       false,
       true,
       "Ads are turned off for this Project !",
       false},
      {"placement switched off",
       {Placement(false, PlacementNames::LevelComplete)},
       true,
       true,
       "Ads are turned off for this Placement !",
       false},
      {"shown",
       {Placement(true, PlacementNames::LevelComplete)},
       true,
       true,
       "Show Advertisement Called ----------> Placement Name : LevelComplete",
       true},
  };
  // Each switch is turned off while the other is on, so the logged line shows which one stopped
  // the ad.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PLXSettings::Instance().AdPlacement = c.placements;
    PLXSettings::Instance().EnableAdvertisements = c.adsOn;
    engine::LogCapture cap;
    EXPECT_EQ(AdsManager::ShowAds(PlacementNames::LevelComplete), c.answer);
    EXPECT_TRUE(cap.Contains(LogLevel::Info, c.line));
    EXPECT_EQ(cap.Contains(LogLevel::Info, "Showing Interstitial for network"), c.shows);
    world.Step(360, 1.0f / 60);  // an interstitial shown closes again
  }
}

TEST_F(FacadesTest, AStartedPackageServesRewardsAndEvents) {
  Zentabi* z = CreateFacade();
  StartAndLoad(z);
  EXPECT_TRUE(AdsManager::IsRewardVideoAvailable());
  int rewards = 0;
  // The handler refers to a local variable; the fixture's destructor clears the static event, so
  // it does not carry over into the next test.
  Zentabi::OnRewardedVideoCompleteEvent.Subscribe([&] { ++rewards; });
  AdsManager::ShowRewardedVideo("PauseScreen");
  world.Step(360, 1.0f / 60);
  EXPECT_EQ(rewards, 1);
  EventsManager::GenericProgressionStart("Level_1");
  EventsManager::ShopOpenEvent();
  world.Step(1, 1.0f / 60);
  std::vector<std::string> design;
  // Events without a category or id read as empty strings instead of throwing. The ids arrive in
  // lower case, so "Level_1" is looked for as "level_1".
  for (const auto& e : sims.analytics->Events())
    if (e.value("category", "") == "design") design.push_back(e.value("eventId", ""));
  EXPECT_NE(std::find(design.begin(), design.end(), "level_1"), design.end());
  EXPECT_NE(std::find(design.begin(), design.end(), "shop_open"), design.end());
}

TEST_F(FacadesTest, AdsCallerAsksForItsThreeAdsWhenItsSceneStarts) {
  Zentabi* z = CreateFacade();
  StartAndLoad(z);
  // The fixture lists only the app-open placement; without this entry the pause-screen
  // interstitial would be turned down as not defined.
  PLXSettings::Instance().AdPlacement.push_back(Placement(true, PlacementNames::PauseScreen));
  // Capturing starts after the package has loaded, which keeps its start-up lines out of the
  // check.
  engine::LogCapture cap;
  world.CreateObject("Ads")->AddComponent<AdsCaller>();
  world.Step(1, 1.0f / 60);
  for (const char* line : {"Show Advertisement Called ----------> Placement Name : PauseScreen",
                           "Show MREC Banner Called ----------> Placement Name : Default",
                           "Show Banner Called ----------> Default"}) {
    SCOPED_TRACE(line);
    EXPECT_TRUE(cap.Contains(LogLevel::Info, line));
  }
}

}  // namespace
