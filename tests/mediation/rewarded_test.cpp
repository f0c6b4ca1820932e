// Rewarded videos under every way the SDKs misbehave, on either network: the reward is granted
// at most once per watched view and never for a skipped, failed or orphaned one; the close is
// handled once. And late load answers for requesters that are gone.
#include <engine/log.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "zentabi_fixture.h"

using namespace zentabitest;

namespace {

class RewardedTest : public ZentabiTest {};

size_t RewardedLoads(const Rig& rig, Networks n) {
  if (n == Networks::MEDIATION)
    return static_cast<size_t>(
        std::count_if(rig.sims.mediation->LoadLog().begin(), rig.sims.mediation->LoadLog().end(),
                      [](const auto& rec) { return rec.format == AdFormat::Rewarded; }));
  return static_cast<size_t>(
      std::count_if(rig.sims.direct->RequestLog().begin(), rig.sims.direct->RequestLog().end(),
                    [](const auto& rec) { return rec.format == AdFormat::Rewarded; }));
}

TEST_F(RewardedTest, RewardIsGrantedAtMostOncePerWatchedView) {
  enum class During { Nothing, PauseForAWhile, DestroyFacade };
  struct Case {
    const char* name;
    std::function<void(Sdk::NetworkProfile&)> misbehave;
    During during;
    int rewards;
    bool displayed;
  };
  const Case cases[] = {
      {"watched to the end", [](Sdk::NetworkProfile&) {}, During::Nothing, 1, true},
      {"reward and close delivered twice",
       [](Sdk::NetworkProfile& p) { p.Misbehaviour.DuplicateRewardAndClose = true; },
       During::Nothing, 1, true},
      // The user did watch it through; the late reward belongs to that view and is paid.
      {"reward after the close",
       [](Sdk::NetworkProfile& p) { p.Misbehaviour.RewardAfterClose = true; }, During::Nothing, 1,
       true},
      {"twice, and after the close",
       [](Sdk::NetworkProfile& p) {
         p.Misbehaviour.DuplicateRewardAndClose = true;
         p.Misbehaviour.RewardAfterClose = true;
       },
       During::Nothing, 1, true},
      {"close without a reward",
       [](Sdk::NetworkProfile& p) { p.Misbehaviour.CloseWithoutReward = true; }, During::Nothing, 0,
       true},
      {"skipped", [](Sdk::NetworkProfile& p) { p.Rewarded.ViewOutcomes = {"Skip"}; },
       During::Nothing, 0, true},
      {"fails to show", [](Sdk::NetworkProfile& p) { p.Rewarded.ShowOutcomes = {"Fail"}; },
       During::Nothing, 0, false},
      {"callbacks late after a pause",
       [](Sdk::NetworkProfile& p) {
         p.Misbehaviour.LateAfterPause = true;
         p.Misbehaviour.DuplicateRewardAndClose = true;
         p.Misbehaviour.RewardAfterClose = true;
       },
       During::PauseForAWhile, 1, true},
      {"facade destroyed during the view", [](Sdk::NetworkProfile&) {}, During::DestroyFacade, 0,
       true},
  };
  for (Networks first : {Networks::MEDIATION, Networks::ADMOB}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " on " +
                   (first == Networks::ADMOB ? "ADMOB" : "MEDIATION"));
      Settings().NetworkPriority = {first};
      placements[PlacementNames::AppOpen] = false;  // no start-up app-open in the way
      OwnRig own;
      Rig& rig = own.rig;
      Sdk::AdProfile p = QuickProfile();
      c.misbehave(first == Networks::ADMOB ? p.Direct : p.Mediation);
      rig.StartReady(p);
      ASSERT_TRUE(rig.StepUntil([&] { return rig.z->IsRewardedVideoAvailable(0); }, 5));
      int rewards = 0, opens = 0;
      Zentabi::OnRewardedVideoCompleteEvent.Subscribe([&] { ++rewards; });
      Zentabi::OnRewardedVideoOpenEvent.Subscribe([&] { ++opens; });
      size_t loadsBefore = RewardedLoads(rig, first);
      rig.z->ShowRewardedVideo("FreeCoins", 0);
      EXPECT_TRUE(rig.z->pauseBackgroundAds);
      switch (c.during) {
        case During::Nothing:
          break;
        case During::PauseForAWhile:
          rig.StepSeconds(1);
          own.world.SendApplicationPause(true);
          rig.StepSeconds(30);
          own.world.SendApplicationPause(false);
          break;
        case During::DestroyFacade:
          rig.StepSeconds(1);
          own.world.Destroy(&rig.z->gameObject());
          rig.z = nullptr;
          break;
      }
      rig.StepSeconds(10);
      EXPECT_EQ(rewards, c.rewards);
      if (c.during == During::DestroyFacade) continue;
      // AdMob reports the show when it is asked to show, before its SDK can fail it.
      EXPECT_EQ(opens, c.displayed || first == Networks::ADMOB ? 1 : 0);
      // The close (or the failure) is handled once: one new request, background ads back on.
      EXPECT_EQ(RewardedLoads(rig, first), loadsBefore + 1);
      EXPECT_FALSE(rig.z->pauseBackgroundAds);
      EXPECT_FALSE(rig.z->IsLoadPending(AdFormat::Rewarded));
    }
  }
  world.MakeCurrent();
}

TEST_F(RewardedTest, LateLoadAnswersForGoneRequestersAreDropped) {
  struct Case {
    const char* name;
    Networks network;
    std::function<void(Rig&)> request;
    std::function<void(Rig&)> drop;  // destroys the requester before the answer
    std::function<bool(Rig&)> wronglyLoaded;
  };
  const Case cases[] = {
      {"AdMob MREC view destroyed while it loads", Networks::ADMOB,
       [](Rig& rig) { rig.z->ShowMRECBanner(0); },
       [](Rig& rig) { rig.AdMob()->DestroyMRECBanner(); },
       [](Rig& rig) { return rig.AdMob()->IsMRECBannerAdShowing(); }},
      {"mediated banner destroyed while it loads", Networks::MEDIATION,
       [](Rig& rig) { rig.z->RequestBanner(0); }, [](Rig& rig) { rig.AppLovin()->DestroyBanner(); },
       [](Rig& rig) { return rig.AppLovin()->IsBannerAvailable(); }},
      {"AdMob rewarded requester destroyed", Networks::ADMOB,
       [](Rig& rig) { rig.AdMob()->RequestRewarded(); },
       [](Rig& rig) { rig.world.DestroyImmediate(&rig.z->gameObject()); },
       [](Rig&) { return false; }},
      {"mediation requester destroyed", Networks::MEDIATION,
       [](Rig& rig) { rig.AppLovin()->RequestInterstitial(); },
       [](Rig& rig) { rig.world.DestroyImmediate(&rig.z->gameObject()); },
       [](Rig&) { return false; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Settings().NetworkPriority = {c.network};
    placements[PlacementNames::AppOpen] = false;
    adsOn = false;  // nothing but the case's own request runs
    OwnRig own;
    Rig& rig = own.rig;
    Sdk::AdProfile p = QuickProfile();
    p.Mediation.Misbehaviour.LateLoadAfterDestroy = true;
    p.Direct.Misbehaviour.LateLoadAfterDestroy = true;
    rig.StartReady(p);
    adsOn = true;
    rig.RecordEvents();
    c.request(rig);
    rig.StepSeconds(0.2);
    c.drop(rig);
    bool facadeGone = !Zentabi::Instance();
    rig.StepSeconds(2);
    if (facadeGone) {
      EXPECT_TRUE(own.recorder.entries.empty());
      // The direct SDK drops the answer for the dead requester; the mediation adapter removed
      // its listener, so there nothing was even left to drop.
      if (c.network == Networks::ADMOB) {
        EXPECT_GT(rig.sims.direct->stats().droppedForDeadRequester, 0u);
      }
      EXPECT_EQ(rig.sims.mediation->stats().droppedForDeadListener, 0u);
    } else {
      EXPECT_FALSE(c.wronglyLoaded(rig));
      for (const char* e : {"MrecShow", "MrecLoadSuccess", "BannerShow", "BannerLoadSuccess"})
        EXPECT_EQ(own.recorder.Count(e), 0u) << e;
    }
  }
  world.MakeCurrent();
}

}  // namespace
