// Randomized runs of the whole package (fixed seeds): random fill, latency, failures and
// misbehaviours, random shows, pauses, scene changes and a facade destroyed mid-run. After each
// run: no view paid twice, nothing paid when no view could pay, no facade event after the facade
// went, no callback delivered to a dead listener, and the walk's positions inside the list.
#include <engine/log.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "zentabi_fixture.h"

using namespace zentabitest;

namespace {

// The test below draws a configuration from a seeded generator, plays 400 short frames of random
// actions against the facade, lets the callbacks drain, then checks counters that its event
// handlers kept. One generator per run supplies every draw, so a failing seed can be replayed by
// its number.
class ScenarioTest : public ZentabiTest {};

// Takes its value from the shared generator, so adding, removing or reordering calls changes what
// later draws give for the same seed.
float Uniform(std::mt19937& rng, float lo, float hi) {
  return std::uniform_real_distribution<float>(lo, hi)(rng);
}
bool Chance(std::mt19937& rng, float p) {
  return Uniform(rng, 0, 1) < p;
}

// Draws a complete network, good and bad traits together. The ranges stay short against the 40
// seconds of a run, so many loads, shows and expiries fit into it.
Sdk::NetworkProfile RandomNetwork(std::mt19937& rng, const char* name) {
  Sdk::NetworkProfile p;
  p.NetworkName = name;
  p.InitLatency = Uniform(rng, 0, 0.5f);
  p.InitNeverCompletes = Chance(rng, 0.05f);
  p.TimeoutSeconds = Uniform(rng, 1, 5);
  const char* failures[] = {"NoFill", "NetworkError", "Timeout", "Internal", "NoAnswer"};
  for (int i = 0; i < Sdk::kAdFormatCount; ++i) {
    Sdk::FormatProfile& f = Sdk::detail::FormatOf(p, static_cast<AdFormat>(i));
    f.FillRate = Uniform(rng, 0, 1);
    f.LoadLatency = Uniform(rng, 0.05f, 2);
    f.LoadLatencyJitter = Uniform(rng, 0, 0.5f);
    // "NoAnswer" sits at index 4 and is reachable only when the inner chance widens the range: 0.1
    // times 1/5, about 2% of formats.
    f.FailureOutcome =
        failures[std::uniform_int_distribution<int>(0, Chance(rng, 0.1f) ? 4 : 3)(rng)];
    f.ShowFailRate = Uniform(rng, 0, 0.3f);
    f.CompletionRate = Uniform(rng, 0, 1);
    f.AdDuration = Uniform(rng, 0.5f, 4);
    f.SkipAfter = Uniform(rng, 0.2f, 2);
    f.DisplayLatency = Uniform(rng, 0, 0.3f);
    f.ExpirySeconds = Chance(rng, 0.2f) ? Uniform(rng, 1, 20) : 0;
  }
  Sdk::Misbehaviour& m = p.Misbehaviour;
  m.DuplicateRewardAndClose = Chance(rng, 0.3f);
  m.RewardAfterClose = Chance(rng, 0.3f);
  m.CloseWithoutReward = Chance(rng, 0.2f);
  m.LateLoadAfterDestroy = Chance(rng, 0.3f);
  m.LateAfterPause = Chance(rng, 0.3f);
  m.LateAfterResumeSeconds = Uniform(rng, 0, 3);
  return p;
}

// True when no view on this network can end in a reward. CompletionRate is seldom exactly 0, so
// CloseWithoutReward decides nearly all cases.
bool CanNeverReward(const Sdk::NetworkProfile& p) {
  return p.Misbehaviour.CloseWithoutReward || p.Rewarded.CompletionRate <= 0;
}

TEST_F(ScenarioTest, RandomRunsKeepRewardsEventsAndTheWalkInBounds) {
  constexpr int kRuns = 1500;
  constexpr float kDt = 0.1f;
  constexpr int kFrames = 400;
  const std::vector<std::vector<Networks>> lists = {{Networks::MEDIATION, Networks::ADMOB},
                                                    {Networks::ADMOB, Networks::MEDIATION},
                                                    {Networks::MEDIATION},
                                                    {Networks::ADMOB}};
  // Kept for the restore at the end. The loop reports with EXPECT and leaves by break, not by
  // return, so a failed run still gets there.
  const engine::LogLevel threshold = engine::GetLogThreshold();
  engine::SetLogThreshold(engine::LogLevel::Off);  // thousands of runs would drown the output
  for (int run = 0; run < kRuns; ++run) {
    SCOPED_TRACE("seed " + std::to_string(run));
    std::mt19937 rng(static_cast<uint32_t>(run) * 7919u + 1);
    // Cycles through the four lists by run number: run 5 takes index 1, ADMOB before MEDIATION.
    Settings().NetworkPriority = lists[static_cast<size_t>(run) % lists.size()];
    adsOn = Chance(rng, 0.9f);
    placements = {{PlacementNames::AppOpen, Chance(rng, 0.7f)},
                  {PlacementNames::Banner, Chance(rng, 0.8f)},
                  {PlacementNames::MediumRectangle, Chance(rng, 0.8f)}};
    Sdk::AdProfile profile = QuickProfile();
    profile.Mediation = RandomNetwork(rng, "simnet-mediated");
    profile.Direct = RandomNetwork(rng, "simnet-direct");

    OwnRig own;
    Rig& rig = own.rig;
    own.world.RegisterScene("MainMenu", [](engine::World&, const engine::Scene&) {});
    own.world.RegisterScene("GamePlay", [](engine::World&, const engine::Scene&) {});
    rig.Install(profile, static_cast<uint32_t>(run));
    rig.CreateFacade();
    rig.z->Initialize(std::nullopt, std::nullopt);

    int opens = 0, rewards = 0, rewardsThisOpen = 0, eventsAfterDestroy = 0;
    bool facadeGone = false, paused = false;
    // The flag is read when an event arrives, so one subscription made up front serves both before
    // and after the destruction.
    for (auto& [name, event] : FacadeEvents())
      event->Subscribe([&] { eventsAfterDestroy += facadeGone ? 1 : 0; });
    // An open starts a new count, so open, reward, reward reaches 2 and fails, while open, reward,
    // open, reward passes.
    Zentabi::OnRewardedVideoOpenEvent.Subscribe([&] {
      ++opens;
      rewardsThisOpen = 0;
    });
    Zentabi::OnRewardedVideoCompleteEvent.Subscribe([&] {
      ++rewards;
      ++rewardsThisOpen;
      EXPECT_LE(rewardsThisOpen, 1);
    });
    // About one run in five draws a frame. Frames go from 0 to 399, so -1 and a draw of 400 both
    // leave the facade alive to the end.
    const int destroyAt =
        Chance(rng, 0.2f) ? std::uniform_int_distribution<int>(0, kFrames)(rng) : -1;
    for (int frame = 0; frame < kFrames; ++frame) {
      if (frame == destroyAt) {
        // It goes at the end of this frame; from the next one on nothing may be heard of it.
        own.world.Destroy(&rig.z->gameObject());
        own.world.Step(1, kDt);
        // Set after the step, so events raised while the facade is going away in its last frame
        // are not counted.
        facadeGone = true;
        continue;
      }
      // A null f stops both the action and its random draws, because the chance is not evaluated.
      // After the destruction rig.z must not be used.
      Zentabi* f = facadeGone ? nullptr : rig.z;
      if (f && Chance(rng, 0.1f)) {
        // Twelve equally likely values at a 10% chance per frame: about 40 actions in a full run,
        // with rewarded shows twice as likely as any other action.
        switch (std::uniform_int_distribution<int>(0, 11)(rng)) {
          case 0:
            f->ShowInterstitial("LevelComplete", 0);
            break;
          case 1:
          case 2:
            f->ShowRewardedVideo("FreeCoins", 0);
            break;
          case 3:
            f->ShowBanner(0);
            break;
          case 4:
            f->HideBanner();
            break;
          case 5:
            f->ShowMRECBanner(0);
            break;
          case 6:
            f->DestroyMRECBanner();
            break;
          case 7:
            paused = !paused;
            own.world.SendApplicationPause(paused);
            break;
          case 8:
            own.world.SendApplicationFocus(Chance(rng, 0.5f));
            break;
          case 9:
            own.world.LoadSceneNow(Chance(rng, 0.5f) ? "MainMenu" : "GamePlay");
            break;
          case 10:
            f->IsRewardedVideoAvailable(0);
            break;
          default:
            f->ShowAppOpen(std::uniform_int_distribution<int>(-1, 3)(rng), Chance(rng, 0.5f));
            break;
        }
      }
      own.world.Step(1, kDt);
    }
    // A run may end paused, which would keep held callbacks back. After the resume, 100 frames of
    // 0.1 s give 10 seconds, more than the longest drawn timeout, ad or resume delay.
    if (paused) own.world.SendApplicationPause(false);
    own.world.Step(100, kDt);

    EXPECT_LE(rewards, opens);
    // Both networks must be unable to pay, since the list may use either. At 20% each that is
    // about 4%, or some 60 of the 1500 runs.
    if (CanNeverReward(profile.Mediation) && CanNeverReward(profile.Direct)) {
      EXPECT_EQ(rewards, 0);
    }
    EXPECT_EQ(eventsAfterDestroy, 0);
    // The mediation adapter removes its listener before it dies: nothing reaches a dead one.
    EXPECT_EQ(rig.sims.mediation->stats().droppedForDeadListener, 0u);
    if (!facadeGone) {
      Zentabi* f = rig.z;
      // The list holds one or two networks, so with a single one each index must be exactly 0.
      const int32_t n = static_cast<int32_t>(Settings().NetworkPriority.size());
      for (int32_t index : {f->appOpenPriorityIndex, f->bannerPriorityIndex, f->mrecPriorityIndex,
                            f->interstitialPriorityIndex, f->rewardedPriorityIndex}) {
        EXPECT_GE(index, 0);
        EXPECT_LT(index, n);
      }
      for (int32_t attempt : {f->appOpenRetryAttempt, f->bannerRetryAttempt, f->mrecRetryAttempt,
                              f->interstitialRetryAttempt, f->rewardedRetryAttempt})
        EXPECT_GE(attempt, 0);
    }
    if (HasFailure()) break;  // one seed's story is enough to read
  }
  engine::SetLogThreshold(threshold);
  world.MakeCurrent();
}

}  // namespace
