// The ad formats: load, show and close of each, the walk down the priority list, the growing
// waits between passes, the app-open on resume and what holds it back, and the edge cases of
// the show and request rules.
#include <engine/log.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "zentabi_fixture.h"

using namespace zentabitest;

namespace {

// Adds to the common fixture a starting point shared by several tests: start-up finished and the
// first network holding its ads. Tests that need the start-up itself, or another profile per row,
// do not use it.
class FormatsTest : public ZentabiTest {
 protected:
  /// Ready, the start-up app-open shown and closed, and the first round loaded.
  void FirstRoundLoaded(const Sdk::AdProfile& profile = QuickProfile()) {
    StartReady(profile);
    ASSERT_TRUE(StepUntil(
        [&] {
          // firstStart falls when the first round is requested, which by itself says nothing about
          // the loads, so each format is checked as well. The banner is not waited for; tests that
          // need one request it themselves.
          return !z->firstStart && AppLovin()->IsInterstitialAvailable() &&
                 AppLovin()->IsRewardedAvailable() && AppLovin()->IsMRECBannerAvailable() &&
                 AppLovin()->IsAppOpenAvailable();
        },
        20));
  }
  bool Has(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
  }
};

// The rows run in order on one facade and lean on each other: "mrec hidden" needs the MREC shown
// by the row before it, and the last row needs the banner loaded by its predecessor. Moving a row
// changes what the next one starts from.
TEST_F(FormatsTest, EachFormatLoadsShowsAndCloses) {
  FirstRoundLoaded();
  struct Case {
    const char* name;
    std::function<void(Zentabi&)> act;
    std::vector<std::string> events;
    std::vector<std::string> design;
  };
  const Case cases[] = {
      // The recorder's load-success subscription goes at the next app-open request (the close).
      // A show drops the closed subscribers made before it, so this one comes after.
      {"app-open",
       [this](Zentabi& f) {
         f.ShowAppOpen(0, false);
         Zentabi::OnAppOpenClosedEvent.Subscribe([this] { recorder.Add("AppOpenClosed"); });
       },
       {"AppOpenShow", "AppOpenClosed"},
       {"appopen_show", "appopen_show_background"}},
      {"interstitial",
       [](Zentabi& f) { f.ShowInterstitial("LevelComplete", 0); },
       {"InterstitialShown", "InterstitialClosed", "InterstitialLoadSuccess"},
       {"interstitial_show", "interstitial_show_levelcomplete"}},
      {"rewarded",
       [](Zentabi& f) { f.ShowRewardedVideo("FreeCoins", 0); },
       {"RewardedOpen", "RewardedComplete", "RewardedLoadSuccess"},
       {"rewardedvideo_show", "rewardedvideo_show_freecoins"}},
      {"mrec", [](Zentabi& f) { f.ShowMRECBanner(0); }, {"MrecShow"}, {"mrec_show_generic"}},
      {"mrec hidden", [](Zentabi& f) { f.HideMRECBanner(); }, {"MrecHide"}, {}},
      {"banner loads and shows itself",
       [](Zentabi& f) { f.RequestBanner(0); },
       {"BannerShow", "BannerLoadSuccess"},
       {"banner_show_generic"}},
      {"banner hidden, shown, destroyed",
       [](Zentabi& f) {
         f.HideBanner();
         f.ShowBanner(0);
         f.DestroyBanner();
       },
       {"BannerHide", "BannerShow", "BannerDestroy"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    recorder.Clear();
    // The subscriptions are made anew for each row because the end of the row clears all static
    // events. Without that clearing, a second call would add a second set and every event would be
    // recorded twice.
    RecordEvents();
    // The analytics log keeps growing through the test. Its size is noted here and that many
    // entries are cut from the front afterwards, so a design event sent by an earlier row cannot
    // satisfy this one.
    size_t designBefore = DesignEvents().size();
    c.act(*z);
    // Six seconds take in the show, the close and the reload that follows it, which is why the
    // interstitial and rewarded rows end with a load success.
    r.StepSeconds(6);
    // The events must match exactly and in order, while the design events below need only be
    // present.
    EXPECT_EQ(recorder.Names(), c.events);
    std::vector<std::string> design = DesignEvents();
    design.erase(design.begin(), design.begin() + static_cast<long>(designBefore));
    for (const auto& e : c.design)
      EXPECT_TRUE(Has(design, e)) << e;
    Zentabi::ClearStaticEvents();
  }
  // Full-screen ads have been shown and closed by now, so the pause on background ads must have
  // been lifted again.
  EXPECT_FALSE(z->pauseBackgroundAds);
}

TEST_F(FormatsTest, NoFillOnTheFirstNetworkFallsBackToTheSecond) {
  struct Case {
    AdFormat format;
    std::function<void(Zentabi&)> show;
    const char* showLine;
  };
  const Case cases[] = {
      {AdFormat::AppOpen, [](Zentabi& f) { f.ShowAppOpen(0, false); },
       "Showing App Open for network: ADMOB"},
      {AdFormat::Interstitial, [](Zentabi& f) { f.ShowInterstitial("LevelFailed", 0); },
       "Showing Interstitial for network: ADMOB"},
      {AdFormat::Rewarded, [](Zentabi& f) { f.ShowRewardedVideo("RevivePlayer", 0); },
       "Showing rewarded for network: ADMOB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(Sdk::AdFormatName(c.format)));
    OwnRig own;
    Rig& rig = own.rig;
    Sdk::AdProfile p = QuickProfile();
    // Only the format under test is emptied, and only on the mediation side. The direct network
    // keeps its normal fill, so the walk has somewhere to land.
    Sdk::detail::FormatOf(p.Mediation, c.format).FillRate = 0;
    placements[PlacementNames::AppOpen] = false;  // the first round starts at once
    rig.StartReady(p);
    ASSERT_TRUE(rig.StepUntil(
        [&] {
          return rig.AdMob()->IsRequestInQueue(c.format) == false &&
                 (c.format == AdFormat::AppOpen        ? rig.AdMob()->IsAppOpenAvailable()
                  : c.format == AdFormat::Interstitial ? rig.AdMob()->IsInterstitialAvailable()
                                                       : rig.AdMob()->IsRewardedAvailable());
        },
        10));
    int32_t index = c.format == AdFormat::AppOpen        ? rig.z->appOpenPriorityIndex
                    : c.format == AdFormat::Interstitial ? rig.z->interstitialPriorityIndex
                                                         : rig.z->rewardedPriorityIndex;
    // Index 1 is the second entry of the list. The facade remembers where the format filled, so
    // the show below, although called with priority 0, must go to ADMOB.
    EXPECT_EQ(index, 1);
    engine::LogCapture cap;
    c.show(*rig.z);
    EXPECT_TRUE(cap.Contains(LogLevel::Info, c.showLine));
    rig.StepSeconds(5);
    EXPECT_TRUE(rig.sims.direct->RequestLog().size() >= 2);
  }
  world.MakeCurrent();
}

TEST_F(FormatsTest, RetryWaitsGrowToTheCeilingAndStartOverAfterAFill) {
  Sdk::AdProfile p = QuickProfile();
  p.Mediation.Interstitial.FillRate = 0;
  // The script covers the first eight loads: seven refusals, then a fill. Loads after that fall
  // back to the fill rate of 0, which provides the failing passes needed at the end of the test.
  p.Mediation.Interstitial.LoadOutcomes = {"NoFill", "NoFill", "NoFill", "NoFill",
                                           "NoFill", "NoFill", "NoFill", "Fill"};
  // The direct network never fills, so each pass goes through both networks and fails as a whole
  // until the scripted fill.
  p.Direct.Interstitial.FillRate = 0;
  placements[PlacementNames::AppOpen] = false;
  StartReady(p);
  constexpr float dt = 0.05f;
  // The waits add up to 190 seconds (2 + 4 + 8 + 16 + 32 + 64 + 64) and the seven failed passes
  // take about 7 more, so 300 leaves room to spare.
  ASSERT_TRUE(StepUntil([&] { return AppLovin()->IsInterstitialAvailable(); }, 300, dt));
  EXPECT_EQ(z->interstitialRetryAttempt, 0);
  std::vector<double> starts;
  for (const auto& rec : sims.mediation->LoadLog())
    if (rec.format == AdFormat::Interstitial) starts.push_back(rec.time);
  ASSERT_EQ(starts.size(), 8u);
  // Each pass takes two loads of 0.5 s, then waits 2, 4, ... 64, 64 seconds.
  const double waits[] = {2, 4, 8, 16, 32, 64, 64};
  // Eight starts give seven gaps. The first is 1 + 2 = 3 seconds; the sixth and seventh are both 1
  // + 64 = 65, which shows that the doubling stops at 64.
  for (size_t i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    // Time moves in steps of 0.05 seconds and each load or wait can end up to a step late, hence a
    // tolerance of three steps.
    EXPECT_NEAR(starts[i + 1] - starts[i], 1 + waits[i], 3 * dt);
  }
  // After the fill the count starts over: the next failing pass waits 2 seconds.
  z->ShowInterstitial("LevelComplete", 0);
  ASSERT_TRUE(StepUntil([&] { return z->interstitialRetryAttempt == 1; }, 10, dt));
  double failedAt = clock.Now();
  ASSERT_TRUE(StepUntil([&] { return z->interstitialRetryAttempt == 2; }, 10, dt));
  // Between the first and second failure lie the 2 second wait and a full pass of two loads at 0.5
  // seconds each, 3 seconds in all. Had the count not started over, the wait would still be 64.
  EXPECT_NEAR(clock.Now() - failedAt, 2 + 1, 3 * dt);
}

TEST_F(FormatsTest, RetriesStandStillWhileTheGameStopsOrTheAppIsAway) {
  Sdk::AdProfile p = QuickProfile();
  p.Mediation.Interstitial.FillRate = 0;
  p.Direct.Interstitial.FillRate = 0;
  placements[PlacementNames::AppOpen] = false;
  StartReady(p);
  // A retry has to be waiting before the clock is stopped; otherwise the unchanged counts below
  // would prove nothing.
  ASSERT_TRUE(StepUntil([&] { return z->IsRetryScheduled(AdFormat::Interstitial); }, 5));
  auto loads = [&] {
    return std::count_if(sims.mediation->LoadLog().begin(), sims.mediation->LoadLog().end(),
                         [](const auto& rec) { return rec.format == AdFormat::Interstitial; });
  };
  const auto before = loads();
  world.SetTimeScale(0);
  // Ten seconds are well past the first wait of 2, so a retry that ignored the time scale would
  // show up as an extra load.
  r.StepSeconds(10);
  EXPECT_EQ(loads(), before);
  world.SetTimeScale(1);
  world.SendApplicationPause(true);
  r.StepSeconds(10);
  EXPECT_EQ(loads(), before);
  world.SendApplicationPause(false);
  r.StepSeconds(0.5);
  // The held retry goes out within half a second of the return and does not begin its wait again.
  // It goes out once, however long the app was away.
  EXPECT_EQ(loads(), before + 1);
  // One re-request at a time, however many ask.
  engine::LogCapture cap;
  // Thirty seconds keep the re-request pending through the checks that follow. The second call is
  // turned down with a log line and does not queue another.
  z->RequestInterstitialDelayed(30);
  z->RequestInterstitialDelayed(30);
  EXPECT_TRUE(z->IsRetryScheduled(AdFormat::Interstitial));
  EXPECT_TRUE(cap.Contains(LogLevel::Info, "Interstitial re-request is already scheduled."));
}

TEST_F(FormatsTest, AStaleRetryNeverReplacesALoadedAd) {
  Settings().NetworkPriority = {Networks::ADMOB};
  placements[PlacementNames::AppOpen] = false;
  StartReady();
  ASSERT_TRUE(StepUntil([&] { return AdMob()->IsInterstitialAvailable(); }, 5));
  // The handle identifies the loaded ad, so the check below can tell that same ad from a new one
  // put in its place.
  Sdk::AdHandle held = AdMob()->interstitialAd;
  size_t requests = sims.direct->RequestLog().size();
  // The delayed request stands for a retry left over from before the fill. It falls due after 1
  // second, inside the 2 seconds stepped below, so it does run and must find the loaded ad.
  z->RequestInterstitialDelayed(1);
  z->RequestInterstitial(0);
  EXPECT_TRUE(z->IsInterstitialAvailable(0));
  r.StepSeconds(2);
  EXPECT_EQ(AdMob()->interstitialAd, held);
  EXPECT_TRUE(sims.direct->CanShowAd(held));
  // An unchanged request count shows that both the immediate and the delayed request stopped
  // before reaching the network.
  EXPECT_EQ(sims.direct->RequestLog().size(), requests);
}

TEST_F(FormatsTest, ANetworkThatNeverAnswersDoesNotHoldTheFormatBack) {
  Sdk::AdProfile p = QuickProfile();
  // The first rewarded load gets neither a success nor a failure. With no callback to move the
  // walk along, only the facade's own timeout can pass the format on to the next network.
  p.Mediation.Rewarded.LoadOutcomes = {"NoAnswer"};
  placements[PlacementNames::AppOpen] = false;
  StartReady(p);
  engine::LogCapture cap;
  // The limit is built from the facade's constant, so the test follows if the timeout changes; the
  // extra 5 seconds are for the second network's load.
  ASSERT_TRUE(StepUntil([&] { return AdMob()->IsRewardedAvailable(); },
                        Zentabi::kLoadAnswerTimeout + 5, 0.25f));
  EXPECT_TRUE(cap.Contains(LogLevel::Warning, "MEDIATION did not answer the Rewarded load"));
  EXPECT_EQ(z->rewardedPriorityIndex, 1);
}

TEST_F(FormatsTest, ResumeShowsAnAppOpenOnlyWhenNothingHoldsItBack) {
  struct Case {
    const char* name;
    std::function<void(Rig&)> before;  // what happens before the app goes away and comes back
    bool shown;
  };
  // Builds a `before` step that shows an ad, waits until it has left the screen and then lets
  // `wait` seconds pass. The values are captured by copy because the returned function runs later,
  // when these parameters no longer exist.
  auto closeAfter = [](std::function<void(Zentabi&)> show, const char* closedEvent, double wait) {
    return [show, closedEvent, wait](Rig& rig) {
      bool closed = false;
      // The name is compared through std::string, since == on two character pointers would compare
      // addresses. The rewarded branch waits for the open event, so it is the
      // IsFullScreenAdShowing check further down that establishes that the video has gone.
      engine::Event<>& event = closedEvent == std::string("interstitial")
                                   ? Zentabi::OnInterstitialAdClosedEvent
                                   : Zentabi::OnRewardedVideoOpenEvent;
      auto id = event.Subscribe([&] { closed = true; });
      show(*rig.z);
      EXPECT_TRUE(rig.StepUntil([&] { return closed; }, 10));
      // The handler refers to the local variable `closed`, so it has to be removed before this
      // function returns.
      event.Unsubscribe(id);
      EXPECT_TRUE(rig.StepUntil([&] { return !rig.sims.mediation->IsFullScreenAdShowing(); }, 10));
      rig.StepSeconds(wait);
    };
  };
  // The two interstitial rows bracket the hold-off: 1 second after the close an app-open is still
  // refused, 3 seconds after it is allowed. A video that was skipped holds it back no longer than
  // that.
  const Case cases[] = {
      {"nothing else up", [](Rig&) {}, true},
      {"an interstitial closed 1 s ago",
       closeAfter([](Zentabi& f) { f.ShowInterstitial("PauseScreen", 0); }, "interstitial", 1),
       false},
      {"an interstitial closed 3 s ago",
       closeAfter([](Zentabi& f) { f.ShowInterstitial("PauseScreen", 0); }, "interstitial", 3),
       true},
      {"a rewarded video skipped 3 s ago",
       closeAfter([](Zentabi& f) { f.ShowRewardedVideo("FreeCoins", 0); }, "rewarded", 3.5), true},
      {"an interstitial on screen",
       [](Rig& rig) {
         rig.z->ShowInterstitial("PauseScreen", 0);
         rig.StepSeconds(1);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OwnRig own;
    Rig& rig = own.rig;
    Sdk::AdProfile p = QuickProfile();
    p.Mediation.Rewarded.ViewOutcomes = {"Skip"};
    rig.StartReady(p);
    ASSERT_TRUE(rig.StepUntil(
        [&] {
          return !rig.z->firstStart && rig.AppLovin()->IsAppOpenAvailable() &&
                 rig.AppLovin()->IsInterstitialAvailable() && rig.AppLovin()->IsRewardedAvailable();
        },
        20));
    c.before(rig);
    // The count starts after `before` has run, so neither the start-up app-open nor anything shown
    // in preparation is included.
    int shows = 0;
    Zentabi::OnAppOpenShowEvent.Subscribe([&] { ++shows; });
    own.world.SendApplicationPause(true);
    rig.StepSeconds(0.2);
    own.world.SendApplicationPause(false);
    rig.StepSeconds(0.5);
    EXPECT_EQ(shows, c.shown ? 1 : 0);
  }
  world.MakeCurrent();
}

TEST_F(FormatsTest, AppOpenPutsBannerAndMrecAsideAndBringsThemBack) {
  FirstRoundLoaded();
  z->RequestBanner(0);
  z->ShowMRECBanner(0);
  // Both must be on screen first, or there would be nothing to put aside and the expected sequence
  // could not occur.
  ASSERT_TRUE(StepUntil([&] { return z->IsBannerShowing() && z->IsMRECBannerShowing(); }, 5));
  RecordEvents();
  z->ShowAppOpen(0, true);
  Zentabi::OnAppOpenClosedEvent.Subscribe([this] { recorder.Add("AppOpenClosed"); });
  EXPECT_FALSE(z->IsBannerShowing());
  EXPECT_FALSE(z->IsMRECBannerShowing());
  ASSERT_TRUE(StepUntil([&] { return recorder.Count("AppOpenClosed") == 1; }, 10));
  EXPECT_TRUE(z->IsBannerShowing());
  EXPECT_TRUE(z->IsMRECBannerShowing());
  std::vector<std::string> names = recorder.Names();
  std::vector<std::string> expected = {"MrecHide",      "BannerHide", "AppOpenShow",
                                       "AppOpenClosed", "MrecShow",   "BannerShow"};
  // The order is part of the check: both are hidden before the app-open shows, and both return
  // after the closed event has been raised. The MREC goes first each way.
  EXPECT_EQ(names, expected);
}

TEST_F(FormatsTest, ShowRulesAtTheirEdges) {
  FirstRoundLoaded();
  {
    SCOPED_TRACE("a rewarded video shows with ads switched off");
    adsOn = false;
    int rewards = 0;
    Zentabi::OnRewardedVideoCompleteEvent.Subscribe([&] { ++rewards; });
    z->ShowRewardedVideo("FreeCoins", 0);
    r.StepSeconds(5);
    // The reward still arrives with adsOn false, because a rewarded video is not subject to that
    // switch. The switch is put back afterwards, since the blocks below need ads on.
    EXPECT_EQ(rewards, 1);
    adsOn = true;
  }
  {
    SCOPED_TRACE("a banner already showing: nothing, not even a line");
    placements[PlacementNames::Banner] = true;
    z->RequestBanner(0);
    ASSERT_TRUE(StepUntil([&] { return z->IsBannerShowing(); }, 5));
    // The capture starts once the banner is up, so its loading and first show are not counted and
    // the expected number of lines is exactly 0.
    engine::LogCapture cap;
    z->ShowBanner(0);
    EXPECT_EQ(cap.Lines().size(), 0u);
  }
  {
    SCOPED_TRACE("a banner that loads with its placement off is kept, not shown");
    // The banner of the previous block is removed first, so that the request below really loads a
    // new one while the placement is off.
    z->DestroyBanner();
    placements[PlacementNames::Banner] = false;
    engine::LogCapture cap;
    z->RequestBanner(0);
    r.StepSeconds(2);
    // Loaded and shown are separate states: the refusal to show must not discard the ad, which
    // stays available.
    EXPECT_TRUE(AppLovin()->IsBannerAvailable());
    EXPECT_FALSE(z->IsBannerShowing());
    EXPECT_TRUE(cap.Contains(LogLevel::Info, "Banner ad show refused"));
  }
}

TEST_F(FormatsTest, AppOpenShowsAndRequestsDropEarlierCloseAndLoadSubscribers) {
  FirstRoundLoaded();
  int closed = 0, loaded = 0, failed = 0;
  Zentabi::OnAppOpenClosedEvent.Subscribe([&] { ++closed; });
  Zentabi::OnAppOpenLoadSuccessEvent.Subscribe([&] { ++loaded; });
  Zentabi::OnAppOpenLoadFailedEvent.Subscribe([&] { ++failed; });
  z->ShowAppOpen(0, false);  // drops the closed subscriber; the close requests anew
  r.StepSeconds(6);
  // The show dropped this subscriber before the ad closed, and the request made on close dropped
  // the load-success one. The load-failed subscriber is left alone, so its event still counts 1.
  EXPECT_EQ(closed, 0);
  EXPECT_EQ(loaded, 0);
  EXPECT_EQ(Zentabi::OnAppOpenLoadFailedEvent.SubscriberCount(), 1u);
  (void)failed;
}

TEST_F(FormatsTest, BadPriorityListsAreLoggedAndServeWhatTheyCan) {
  struct Case {
    const char* name;
    std::vector<Networks> list;
    const char* line;
  };
  const Case cases[] = {
      {"empty list", {}, "priority list is empty"},
      {"unknown network", {static_cast<Networks>(7)}, "Invalid network value (7)"},
      {"AdMob alone serves no banner",
       {Networks::ADMOB},
       "Invalid network value (ADMOB) for banner."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OwnRig own;
    Settings().NetworkPriority = c.list;
    engine::LogCapture cap;
    own.rig.StartReady();
    own.rig.z->RequestBanner(0);
    // A negative priority lies outside any list. It must be refused with a warning and not used as
    // an index.
    own.rig.z->RequestInterstitial(-3);
    own.rig.z->ShowInterstitial("LevelComplete", 0);
    own.rig.z->ShowRewardedVideo("FreeCoins", 0);
    // Ninety seconds in steps of 0.25 make 360 frames. A facade that retried or complained on
    // every frame would go well past the 200 lines allowed below.
    own.rig.StepSeconds(90, 0.25f);
    EXPECT_TRUE(cap.Contains(LogLevel::Warning, c.line));
    EXPECT_TRUE(cap.Contains(LogLevel::Warning, "priority -3"));
    // Nothing loops: the lines stay few.
    EXPECT_LT(cap.Lines().size(), 200u);
  }
  // The rows ran in worlds of their own, so the fixture's world becomes the current one again.
  world.MakeCurrent();
}

}  // namespace
