// The two simulated ad networks: draws by seed, the real-time clock, rewarded views, expiry,
// each misbehaviour switch, late callbacks after a destroy, and callbacks late after a pause.
#include <engine/log.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "mediation/sdk/SimDirectAdNetwork.h"
#include "mediation/sdk/SimMediationNetwork.h"
#include "mediation_fixture.h"

using namespace VelmarGames::Zentabi::Sdk;

namespace {

// Shared by all formats, so nets tell ads apart by format or handle, not by unit. The one other id
// passed here is the empty string, used to provoke an invalid unit error.
constexpr const char* kUnit = "test-unit";

// Gives all five formats the same round timings, and the waits in the tests are worked out from
// them: a load answers at 0.5 s, a watched ad closes at 0.1 + 5 = 5.1 s, a skipped one at 0.1 + 2
// = 2.1 s. Changing a number here means checking those waits again.
NetworkProfile Quick() {
  NetworkProfile p;
  p.InitLatency = 0;
  for (AdFormat f : {AdFormat::AppOpen, AdFormat::Banner, AdFormat::Mrec, AdFormat::Interstitial,
                     AdFormat::Rewarded}) {
    FormatProfile& fp = detail::FormatOf(p, f);
    fp.LoadLatency = 0.5f;
    fp.DisplayLatency = 0.1f;
    fp.AdDuration = 5;
    fp.SkipAfter = 2;
  }
  return p;
}

// Drives one of the two networks through the same steps and records what comes back in the
// same words, so one table of cases can run against both.
struct Net {
  // Make hands nets out as unique_ptr<Net>, so deletion goes through the base and must be virtual.
  virtual ~Net() = default;
  virtual void Load(AdFormat format) = 0;
  virtual bool Ready(AdFormat format) = 0;
  virtual void Show(AdFormat format) = 0;
};

// The token is declared before the sdk, so members being destroyed in reverse order keeps it alive
// until the sdk is gone. The callbacks capture this, which also means the object must stay where
// it was built.
struct MediationNet : Net {
  LifeToken token;
  SimMediationNetwork sdk;
  mediationtest::Recorder& rec;
  MediationNet(SdkClock& clock, const NetworkProfile& p, uint32_t seed, mediationtest::Recorder& r)
      : sdk(clock, p, seed), rec(r) {
    // No onSdkInitialized handler is set, so start-up leaves nothing in the recorder and the
    // sequences hold ad events alone.
    MediationCallbacks cb;
    cb.onLoaded = [this](AdFormat, const MediationAdInfo&) { rec.Add("loaded"); };
    cb.onLoadFailed = [this](AdFormat, const std::string&, const MediationError& e) {
      rec.Add("failed:" + std::string(MediationErrorName(e.code)));
    };
    cb.onDisplayed = [this](AdFormat, const MediationAdInfo&) { rec.Add("opened"); };
    cb.onDisplayFailed = [this](AdFormat, const MediationAdInfo&, const MediationError& e) {
      rec.Add("showfailed:" + std::string(MediationErrorName(e.code)));
    };
    cb.onRevenuePaid = [this](AdFormat, const MediationAdInfo&) { rec.Add("paid"); };
    cb.onClicked = [this](AdFormat, const MediationAdInfo&) { rec.Add("clicked"); };
    cb.onRewardReceived = [this](AdFormat, const MediationAdInfo&, const MediationReward& r) {
      rec.Add("reward:" + r.label + ":" + std::to_string(r.amount));
    };
    cb.onHidden = [this](AdFormat, const MediationAdInfo&) { rec.Add("closed"); };
    // Registered before Initialize, and without a format mask, because one net serves app open,
    // interstitial and rewarded cases alike.
    sdk.AddListener(cb, token.Watch());
    sdk.Initialize("test-key");
    clock.PostUpdate(clock.world());  // the zero-latency initialisation lands at once
  }
  void Load(AdFormat f) override { sdk.LoadAd(f, kUnit); }
  bool Ready(AdFormat f) override { return sdk.IsAdReady(f, kUnit); }
  void Show(AdFormat f) override { sdk.ShowAd(f, kUnit); }
};

// Callbacks and a life token go with each load here rather than with one listener, and an ad is
// known by the handle that the load returns.
struct DirectNet : Net {
  LifeToken token;
  SimDirectAdNetwork sdk;
  mediationtest::Recorder& rec;
  // Indexed by the format's enum value, one current ad per format, to match the mediation side
  // where format and unit name the ad.
  AdHandle ads[kAdFormatCount];
  DirectNet(SdkClock& clock, const NetworkProfile& p, uint32_t seed, mediationtest::Recorder& r)
      : sdk(clock, p, seed), rec(r) {
    sdk.Initialize([](const InitializationStatus&) {}, token.Watch());
    clock.PostUpdate(clock.world());
  }
  DirectAdCallbacks Callbacks() {
    DirectAdCallbacks cb;
    cb.onLoaded = [this](AdHandle, const ResponseInfo&) { rec.Add("loaded"); };
    cb.onLoadFailed = [this](AdHandle, const DirectAdError& e) {
      rec.Add("failed:" + std::to_string(e.code));
    };
    cb.onFullScreenOpened = [this](AdHandle) { rec.Add("opened"); };
    cb.onFullScreenFailed = [this](AdHandle, const DirectAdError& e) {
      rec.Add("showfailed:" + std::to_string(e.code));
    };
    // The mediation callbacks have no matching event, so expected lists for the direct network
    // carry one entry more, between opened and paid.
    cb.onImpression = [this](AdHandle) { rec.Add("impression"); };
    cb.onPaid = [this](AdHandle, const AdValue&) { rec.Add("paid"); };
    cb.onClicked = [this](AdHandle) { rec.Add("clicked"); };
    cb.onUserEarnedReward = [this](AdHandle, const DirectReward& r) {
      // The cast makes the amount print as a whole number, so 3 gives "reward:gems:3", the same
      // text as the mediation net.
      rec.Add("reward:" + r.type + ":" + std::to_string(static_cast<int>(r.amount)));
    };
    cb.onFullScreenClosed = [this](AdHandle) { rec.Add("closed"); };
    return cb;
  }
  void Load(AdFormat f) override {
    // Releases the previous ad of this format, so repeated loads don't pile up live ads. On the
    // first load the slot holds a handle no load has set, and Destroy has to accept that.
    sdk.Destroy(ads[static_cast<int>(f)]);
    ads[static_cast<int>(f)] = sdk.LoadAd(f, kUnit, AdRequest{}, Callbacks(), token.Watch());
  }
  bool Ready(AdFormat f) override { return sdk.CanShowAd(ads[static_cast<int>(f)]); }
  void Show(AdFormat f) override { sdk.ShowAd(ads[static_cast<int>(f)]); }
};

enum class Kind { Mediation, Direct };

struct AdNetworksTest : mediationtest::MediationTest {
  // Every net built here shares the fixture's clock and recorder, so events from two nets alive
  // together would mix. The default seed of 1 keeps runs repeatable.
  std::unique_ptr<Net> Make(Kind kind, const NetworkProfile& p, uint32_t seed = 1) {
    if (kind == Kind::Mediation) return std::make_unique<MediationNet>(clock, p, seed, recorder);
    return std::make_unique<DirectNet>(clock, p, seed, recorder);
  }
  // Loads and answers `count` times in a row; the outcome of each load.
  std::vector<std::string> Outcomes(Net& net, AdFormat format, int count) {
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) {
      // Cleared in each round, so that the last entry can only come from this load or from
      // nothing.
      recorder.Clear();
      net.Load(format);
      // 0.6 s is just past the 0.5 s load latency.
      StepSeconds(0.6);
      // The outcome is taken before the show below adds its own events. The empty check is needed
      // because back() on an empty vector is undefined.
      out.push_back(recorder.entries.empty() ? "none" : recorder.entries.back().what);
      if (net.Ready(format)) {
        net.Show(format);  // use it up so the next load draws again
        // Longer than the 5.1 s a full view takes, so the ad has closed before the next load
        // begins.
        StepSeconds(6);
      }
    }
    return out;
  }
};

const char* Name(Kind k) {
  return k == Kind::Mediation ? "mediation" : "direct";
}

TEST_F(AdNetworksTest, FillFollowsRateAndSeed) {
  for (Kind kind : {Kind::Mediation, Kind::Direct}) {
    SCOPED_TRACE(Name(kind));
    NetworkProfile half = Quick();
    half.Interstitial.FillRate = 0.5f;
    // The net is a temporary that lives until the end of this statement, so each call starts a new
    // network and its draws begin again from the seed.
    auto a = Outcomes(*Make(kind, half, 42), AdFormat::Interstitial, 24);
    auto b = Outcomes(*Make(kind, half, 42), AdFormat::Interstitial, 24);
    auto c = Outcomes(*Make(kind, half, 43), AdFormat::Interstitial, 24);
    EXPECT_EQ(a, b);
    // Guards against a network that ignores its seed: equal runs for 42 alone would also pass with
    // a fixed sequence.
    EXPECT_NE(a, c);
    // Both bounds are strict: at a rate of one half, 24 loads must show fills and failures alike,
    // while the exact count is left to the seed.
    EXPECT_GT(std::count(a.begin(), a.end(), "loaded"), 0);
    EXPECT_LT(std::count(a.begin(), a.end(), "loaded"), 24);

    NetworkProfile none = Quick();
    none.Interstitial.FillRate = 0;
    auto n = Outcomes(*Make(kind, none), AdFormat::Interstitial, 5);
    EXPECT_EQ(std::count(n.begin(), n.end(), "loaded"), 0);
    // Quick leaves FillRate alone, so this also pins the default to filling each time, which the
    // other tests depend on when they expect an ad after one load.
    auto f = Outcomes(*Make(kind, Quick()), AdFormat::Interstitial, 5);
    EXPECT_EQ(std::count(f.begin(), f.end(), "loaded"), 5);
  }
}

TEST_F(AdNetworksTest, ScriptedOutcomesComeFirstWithTheirCodes) {
  struct Case {
    // Both networks get the same script, but each reports in its own terms: "InvalidRequest" comes
    // back as InvalidAdUnit from one and 101 from the other.
    Kind kind;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {Kind::Mediation,
       {"failed:NoFill", "failed:NetworkError", "failed:InvalidAdUnit", "failed:Unspecified",
        "loaded", "failed:NoFill"}},
      {Kind::Direct,
       {"failed:103", "failed:102", "failed:101", "failed:100", "loaded", "failed:103"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Name(c.kind));
    NetworkProfile p = Quick();
    p.Rewarded.LoadOutcomes = {"NoFill", "NetworkError", "InvalidRequest", "Internal", "Fill"};
    // With a rate of 0, the "Fill" in fifth place can only come from the script, and the sixth
    // load, past its end, must fail with no fill.
    p.Rewarded.FillRate = 0;  // after the script
    EXPECT_EQ(Outcomes(*Make(c.kind, p), AdFormat::Rewarded, 6), c.expected);
  }
}

TEST_F(AdNetworksTest, TimeoutAndNoAnswer) {
  for (Kind kind : {Kind::Mediation, Kind::Direct}) {
    SCOPED_TRACE(Name(kind));
    NetworkProfile p = Quick();
    p.TimeoutSeconds = 3;
    // Used up in order, one per load: the first load below times out and the second is never
    // answered.
    p.AppOpen.LoadOutcomes = {"Timeout", "NoAnswer"};
    auto net = Make(kind, p);
    recorder.Clear();
    net->Load(AdFormat::AppOpen);
    // Stops just short of the 3 s timeout; the next step takes the total to 3.1 s.
    StepSeconds(2.9);
    EXPECT_TRUE(recorder.entries.empty());
    StepSeconds(0.2);
    ASSERT_EQ(recorder.entries.size(), 1u);
    // Accepts either network's spelling, the error name or the number 104.
    EXPECT_TRUE(recorder.entries[0].what == "failed:Timeout" ||
                recorder.entries[0].what == "failed:104");
    net->Load(AdFormat::AppOpen);
    // Forty times the timeout. The count stays at the one earlier entry, so an unanswered load is
    // not turned into a timeout error.
    StepSeconds(120);
    EXPECT_EQ(recorder.entries.size(), 1u);
  }
}

TEST_F(AdNetworksTest, LatencyCountsRealTimeNotGameTime) {
  for (Kind kind : {Kind::Mediation, Kind::Direct}) {
    SCOPED_TRACE(Name(kind));
    auto net = Make(kind, Quick());
    // At this scale 0.5 s of game time would take 50 s of real time, so a latency counted on the
    // game clock would miss the window below by far.
    world.SetTimeScale(0.01f);  // a paused game
    recorder.Clear();
    double start = clock.Now();
    net->Load(AdFormat::Interstitial);
    StepSeconds(0.45);
    EXPECT_TRUE(recorder.entries.empty());
    StepSeconds(0.1);
    ASSERT_EQ(recorder.Names(), std::vector<std::string>{"loaded"});
    // The small allowance covers floating-point rounding in the summed clock. The upper bound
    // allows two frames, since callbacks land on an update and not between them.
    EXPECT_GE(recorder.entries[0].at - start, 0.5 - 1e-6);
    EXPECT_LE(recorder.entries[0].at - start, 0.5 + 2 * kDt);
    // The world belongs to the fixture, so without this the second network would start at the slow
    // scale.
    world.SetTimeScale(1);
  }
}

TEST_F(AdNetworksTest, RewardedViewsCompleteOrSkip) {
  struct Case {
    Kind kind;
    std::vector<std::string> complete, skip;
  };
  const Case cases[] = {
      {Kind::Mediation,
       {"opened", "paid", "reward:gems:3", "closed"},
       {"opened", "paid", "closed"}},
      {Kind::Direct,
       {"opened", "impression", "paid", "reward:gems:3", "closed"},
       {"opened", "impression", "paid", "closed"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Name(c.kind));
    NetworkProfile p = Quick();
    // One entry per show, matching the loop over true then false below. Both views run on the same
    // net, so its script carries on from one to the next.
    p.Rewarded.ViewOutcomes = {"Complete", "Skip"};
    p.Rewarded.RewardLabel = "gems";
    p.Rewarded.RewardAmount = 3;
    auto net = Make(c.kind, p);
    for (bool completes : {true, false}) {
      net->Load(AdFormat::Rewarded);
      StepSeconds(0.6);
      ASSERT_TRUE(net->Ready(AdFormat::Rewarded));
      // Drops the "loaded" entry, so the comparison starts with the show.
      recorder.Clear();
      double start = clock.Now();
      net->Show(AdFormat::Rewarded);
      // Checked before any time passes: the ad is spent at the call, not after the 0.1 s display
      // latency.
      EXPECT_FALSE(net->Ready(AdFormat::Rewarded));  // an ad is shown once
      StepSeconds(6);
      EXPECT_EQ(recorder.Names(), completes ? c.complete : c.skip);
      // Watched through, the close comes after the ad's length; skipped, after the skip time.
      EXPECT_NEAR(recorder.Find("closed")->at - start, completes ? 5.1 : 2.1, 2 * kDt);
    }
  }
}

TEST_F(AdNetworksTest, EachMisbehaviourGivesExactlyItsCallbacks) {
  struct Case {
    const char* name;
    std::function<void(Misbehaviour&)> set;
    std::vector<std::string> tail;  // after the display and the paid event
  };
  const Case cases[] = {
      {"none", [](Misbehaviour&) {}, {"reward:coins:1", "closed"}},
      {"twice",
       [](Misbehaviour& m) { m.DuplicateRewardAndClose = true; },
       {"reward:coins:1", "reward:coins:1", "closed", "closed"}},
      {"reward after close",
       [](Misbehaviour& m) { m.RewardAfterClose = true; },
       {"closed", "reward:coins:1"}},
      {"close without reward", [](Misbehaviour& m) { m.CloseWithoutReward = true; }, {"closed"}},
  };
  for (Kind kind : {Kind::Mediation, Kind::Direct}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(Name(kind)) + " " + c.name);
      // A new profile for each case, so a switch set by one case can't leak into the next.
      NetworkProfile p = Quick();
      c.set(p.Misbehaviour);
      auto net = Make(kind, p);
      net->Load(AdFormat::Rewarded);
      StepSeconds(0.6);
      recorder.Clear();
      net->Show(AdFormat::Rewarded);
      // The close is due at 5.1 s; the rest leaves room for repeated or delayed callbacks, which
      // an exact comparison must not miss.
      StepSeconds(7);
      std::vector<std::string> expected{"opened"};
      if (kind == Kind::Direct) expected.push_back("impression");
      expected.push_back("paid");
      expected.insert(expected.end(), c.tail.begin(), c.tail.end());
      EXPECT_EQ(recorder.Names(), expected);
    }
  }
}

TEST_F(AdNetworksTest, ShowFailures) {
  struct Case {
    Kind kind;
    const char* notReady;
    const char* failed;
  };
  const Case cases[] = {{Kind::Mediation, "showfailed:AdNotReady", "showfailed:DisplayFailed"},
                        {Kind::Direct, "showfailed:108", "showfailed:109"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(Name(c.kind));
    NetworkProfile p = Quick();
    // One scripted failure for two shows. The early show must not use it up, or the second show
    // would display the ad.
    p.Interstitial.ShowOutcomes = {"Fail"};
    auto net = Make(c.kind, p);
    recorder.Clear();
    net->Load(AdFormat::Interstitial);
    net->Show(AdFormat::Interstitial);  // before it has loaded
    // The load started before the refused show still completes, which is why "loaded" sits between
    // the two failures.
    StepSeconds(0.6);
    net->Show(AdFormat::Interstitial);
    StepSeconds(0.2);
    EXPECT_EQ(recorder.Names(), (std::vector<std::string>{c.notReady, "loaded", c.failed}));
    // A failed display spends the ad too; showing again would take a new load.
    EXPECT_FALSE(net->Ready(AdFormat::Interstitial));
  }
}

TEST_F(AdNetworksTest, LoadedAdsExpire) {
  for (Kind kind : {Kind::Mediation, Kind::Direct}) {
    SCOPED_TRACE(Name(kind));
    NetworkProfile p = Quick();
    p.AppOpen.ExpirySeconds = 4 * 3600;
    auto net = Make(kind, p);
    net->Load(AdFormat::AppOpen);
    StepSeconds(0.6);
    // Together with the 0.6 s above this reaches 14390.6 s, about 10 s short of the 14400 s limit.
    // The 15 s step further down then goes about 5 s past it.
    StepSeconds(4 * 3600 - 10, 5.0f);
    EXPECT_TRUE(net->Ready(AdFormat::AppOpen));
    StepSeconds(15, 5.0f);
    EXPECT_FALSE(net->Ready(AdFormat::AppOpen));
    recorder.Clear();
    net->Show(AdFormat::AppOpen);
    StepSeconds(0.2);
    // The direct network has a separate code for an expired ad, 106 against 108 for one not
    // loaded. Mediation reports both as AdNotReady.
    EXPECT_EQ(recorder.Names(),
              std::vector<std::string>{kind == Kind::Mediation ? "showfailed:AdNotReady"
                                                               : "showfailed:106"});
  }
}

TEST_F(AdNetworksTest, StartUpAndRequestMistakes) {
  NetworkProfile p = Quick();
  {
    SimMediationNetwork sdk(clock, p, 1);
    LifeToken token;
    MediationCallbacks cb;
    cb.onSdkInitialized = [&] { recorder.Add("init"); };
    cb.onLoadFailed = [&](AdFormat, const std::string&, const MediationError& e) {
      recorder.Add(std::string(MediationErrorName(e.code)));
    };
    sdk.AddListener(cb, token.Watch());
    // Requested before Initialize on purpose; it must fail with NotInitialized rather than wait
    // for start-up.
    sdk.LoadAd(AdFormat::Interstitial, kUnit);
    // Has to exist before the call below, because it is meant to catch what that call logs.
    engine::LogCapture cap;
    sdk.Initialize("");
    EXPECT_TRUE(cap.Contains(engine::LogLevel::Error, "without an SDK key"));
    StepSeconds(1);
    EXPECT_FALSE(sdk.IsInitialized());
    // A rejected key must not block a later attempt with a usable one.
    sdk.Initialize("test-key");
    StepSeconds(0.1);
    sdk.LoadAd(AdFormat::Interstitial, "");
    // Shorter than the 0.5 s load latency, so a bad unit id has to be refused without waiting as
    // long as a real load.
    StepSeconds(0.1);
    EXPECT_EQ(recorder.Names(),
              (std::vector<std::string>{"NotInitialized", "init", "InvalidAdUnit"}));
  }
  recorder.Clear();
  for (auto [never, fails, expected] :
       {std::tuple{true, false, std::vector<std::string>{}},
        std::tuple{false, true, std::vector<std::string>{"not ready", "failed:105"}}}) {
    NetworkProfile q = Quick();
    q.InitNeverCompletes = never;
    q.InitFails = fails;
    SimDirectAdNetwork sdk(clock, q, 1);
    LifeToken token;
    recorder.Clear();
    sdk.Initialize(
        [&](const InitializationStatus& s) { recorder.Add(s.ready ? "ready" : "not ready"); },
        token.Watch());
    StepSeconds(1);
    DirectAdCallbacks cb;
    cb.onLoadFailed = [&](AdHandle, const DirectAdError& e) {
      recorder.Add("failed:" + std::to_string(e.code));
    };
    // Loads only after failed start-up, where 105 is expected. In the other case the empty list
    // then shows that start-up itself stayed silent.
    if (fails) sdk.LoadAd(AdFormat::Interstitial, kUnit, {}, cb, token.Watch());
    StepSeconds(0.1);
    EXPECT_EQ(recorder.Names(), expected);
  }
}

TEST_F(AdNetworksTest, DestroyedSdkCallsNothingBack) {
  // Outlives the sdk, so a missing callback can't be explained by a dead token; the sdk's own
  // destruction has to withdraw it.
  LifeToken token;
  bool called = false;
  {
    SimDirectAdNetwork sdk(clock, Quick(), 1);
    sdk.Initialize([&](const InitializationStatus&) { called = true; }, token.Watch());
  }
  // The clock hasn't been stepped since Initialize, so even the zero-latency answer was still
  // waiting. Zero pending means it was removed, not left to fire and do nothing.
  EXPECT_EQ(clock.PendingCount(), 0u);
  StepSeconds(1);
  EXPECT_FALSE(called);
}

TEST_F(AdNetworksTest, DirectLoadAfterDestroyIsCancelledOrDetectable) {
  struct Case {
    const char* name;
    bool misbehaves;
    bool requesterGone;
    std::vector<std::string> seen;
    // One late load can count in both: with the requester gone it is late and also dropped, giving
    // 1 and 1.
    uint64_t late, dropped;
  };
  const Case cases[] = {
      {"destroy cancels the load", false, false, {}, 0, 0},
      {"late load reaches a live requester with a stale handle",
       true,
       false,
       {"loaded:stale"},
       1,
       0},
      {"late load to a destroyed requester is dropped", true, true, {}, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NetworkProfile p = Quick();
    p.Misbehaviour.LateLoadAfterDestroy = c.misbehaves;
    SimDirectAdNetwork sdk(clock, p, 1);
    // Kept apart from the requester's token, so ending the requester doesn't touch the start-up
    // callback.
    LifeToken init;
    sdk.Initialize([](const InitializationStatus&) {}, init.Watch());
    StepSeconds(0.1);
    // Held by pointer so its life can end partway through the test.
    auto requester = std::make_unique<LifeToken>();
    recorder.Clear();
    DirectAdCallbacks cb;
    cb.onLoaded = [&](AdHandle h, const ResponseInfo&) {
      // Asks at the moment of the callback, the way a requester can tell that the ad it is being
      // given was already destroyed.
      recorder.Add(sdk.IsValid(h) ? "loaded:current" : "loaded:stale");
    };
    AdHandle ad = sdk.LoadAd(AdFormat::Interstitial, kUnit, {}, cb, requester->Watch());
    // Destroys at 0.2 s, while the load is due at 0.5 s and still on its way.
    StepSeconds(0.2);
    sdk.Destroy(ad);
    // The handle goes stale at once in every case, even when the load behind it is still going to
    // report.
    EXPECT_FALSE(sdk.IsValid(ad));
    if (c.requesterGone) requester.reset();
    StepSeconds(1);
    EXPECT_EQ(recorder.Names(), c.seen);
    EXPECT_EQ(sdk.stats().lateAfterDestroy, c.late);
    EXPECT_EQ(sdk.stats().droppedForDeadRequester, c.dropped);
  }
}

TEST_F(AdNetworksTest, MediationViewLoadAfterDestroyIsCancelledOrDropped) {
  struct Case {
    const char* name;
    bool misbehaves, listenerGone;
    std::vector<std::string> seen;
    uint64_t late, dropped;
  };
  const Case cases[] = {
      {"destroy cancels the load", false, false, {}, 0, 0},
      {"late load still arrives", true, false, {"loaded"}, 1, 0},
      {"late load to a destroyed listener is dropped", true, true, {}, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NetworkProfile p = Quick();
    p.Misbehaviour.LateLoadAfterDestroy = c.misbehaves;
    SimMediationNetwork sdk(clock, p, 1);
    auto listener = std::make_unique<LifeToken>();
    MediationCallbacks cb;
    cb.onLoaded = [&](AdFormat, const MediationAdInfo&) { recorder.Add("loaded"); };
    // Limited to banners, the one format this test creates.
    sdk.AddListener(cb, listener->Watch(), MaskOf(AdFormat::Banner));
    sdk.Initialize("test-key");
    StepSeconds(0.1);
    recorder.Clear();
    // Creating a view starts its load here; no separate load call follows.
    sdk.CreateView(AdFormat::Banner, kUnit, ScreenPosition::BottomCenter);
    StepSeconds(0.2);
    sdk.DestroyView(AdFormat::Banner, kUnit);
    if (c.listenerGone) listener.reset();
    StepSeconds(1);
    EXPECT_EQ(recorder.Names(), c.seen);
    // Mediation callbacks carry no handle, so a late "loaded" looks like a normal one. The late
    // arrival must not bring the view back.
    EXPECT_FALSE(sdk.HasView(AdFormat::Banner, kUnit));
    EXPECT_EQ(sdk.stats().lateAfterDestroy, c.late);
    EXPECT_EQ(sdk.stats().droppedForDeadListener, c.dropped);
  }
}

TEST_F(AdNetworksTest, CallbacksDuringAPauseArriveOnTimeOrLateAfterResume) {
  for (Kind kind : {Kind::Mediation, Kind::Direct}) {
    for (bool late : {false, true}) {
      SCOPED_TRACE(std::string(Name(kind)) + (late ? " late" : " on time"));
      NetworkProfile p = Quick();
      p.Misbehaviour.LateAfterPause = late;
      p.Misbehaviour.LateAfterResumeSeconds = 2;
      auto net = Make(kind, p);
      recorder.Clear();
      net->Load(AdFormat::Interstitial);
      // The pause begins at 0.2 s and lasts 3 s, so the answer due at 0.5 s falls inside it.
      StepSeconds(0.2);
      world.SendApplicationPause(true);
      StepSeconds(3);
      // On time, the answer arrives while paused; late, it is held back.
      EXPECT_EQ(recorder.entries.size(), late ? 0u : 1u);
      world.SendApplicationPause(false);
      double resumed = clock.Now();
      // Just under the 2 s delay after resuming; the next 0.2 s crosses it.
      StepSeconds(1.9);
      EXPECT_EQ(recorder.entries.size(), late ? 0u : 1u);
      StepSeconds(0.2);
      ASSERT_EQ(recorder.Names(), std::vector<std::string>{"loaded"});
      if (late) {
        EXPECT_NEAR(recorder.entries[0].at - resumed, 2, 2 * kDt);
      }
    }
  }
}

TEST_F(AdNetworksTest, MediationViewsAndWhatTheSdkWasTold) {
  NetworkProfile p = Quick();
  // A rate of 1 makes the click certain, so it can stand in the exact list below.
  p.Banner.ClickRate = 1;
  SimMediationNetwork sdk(clock, p, 1);
  LifeToken token;
  MediationCallbacks cb;
  cb.onLoaded = [&](AdFormat f, const MediationAdInfo& i) {
    recorder.Add("loaded:" + std::string(AdFormatName(f)) + ":" + i.networkName);
  };
  cb.onRevenuePaid = [&](AdFormat, const MediationAdInfo&) { recorder.Add("paid"); };
  cb.onClicked = [&](AdFormat, const MediationAdInfo&) { recorder.Add("clicked"); };
  sdk.AddListener(cb, token.Watch(), MaskOf(AdFormat::Banner));
  // Consent and sale choices are set before start-up and before the first view, because the load
  // log checked at the end keeps the values in force at each load.
  sdk.SetHasUserConsent(false);
  sdk.SetDoNotSell(true);
  sdk.SetExtraParameter("pisw", "true");
  sdk.Initialize("test-key");
  StepSeconds(0.1);
  sdk.CreateView(AdFormat::Banner, kUnit, ScreenPosition::TopCenter);
  sdk.SetViewBackgroundColor(AdFormat::Banner, kUnit, Rgba{1, 1, 1, 0});
  sdk.CreateView(AdFormat::Mrec, kUnit, ScreenPosition::BottomLeft);  // not listened to
  StepSeconds(0.6);
  EXPECT_FALSE(sdk.IsViewVisible(AdFormat::Banner, kUnit));  // hidden until shown
  sdk.ShowView(AdFormat::Banner, kUnit);
  sdk.ShowView(AdFormat::Banner, kUnit);
  StepSeconds(2);
  EXPECT_TRUE(sdk.IsViewVisible(AdFormat::Banner, kUnit));
  // Paid once per loaded banner, however often it is shown.
  EXPECT_EQ(recorder.Names(),
            (std::vector<std::string>{"loaded:Banner:simnet", "paid", "clicked"}));
  sdk.HideView(AdFormat::Banner, kUnit);
  EXPECT_FALSE(sdk.IsViewVisible(AdFormat::Banner, kUnit));
  // Both views use the same unit id, yet each keeps its own position: a view is found by format
  // and unit together.
  EXPECT_EQ(sdk.ViewPosition(AdFormat::Mrec, kUnit), ScreenPosition::BottomLeft);
  EXPECT_EQ(sdk.ViewBackground(AdFormat::Banner, kUnit)->a, 0);
  EXPECT_EQ(sdk.ExtraParameter("pisw"), "true");
  // The mask hides the Mrec load from the listener but not from the log, hence two entries. The
  // assert stops the test before the indexing below could run past the end.
  ASSERT_EQ(sdk.LoadLog().size(), 2u);
  EXPECT_EQ(sdk.LoadLog()[0].consent, false);
  EXPECT_EQ(sdk.LoadLog()[0].doNotSell, true);
}

TEST_F(AdNetworksTest, DirectViewsShowThemselvesWhenLoaded) {
  SimDirectAdNetwork sdk(clock, Quick(), 1);
  LifeToken token;
  // Applies to later requests as a whole, whereas the flag in the AdRequest passed to LoadView
  // goes with that request alone. The log must show both.
  sdk.SetRequestConfiguration({TagState::True, {}});
  sdk.Initialize([](const InitializationStatus&) {}, token.Watch());
  StepSeconds(0.1);
  DirectAdCallbacks cb;
  cb.onLoaded = [&](AdHandle, const ResponseInfo&) { recorder.Add("loaded"); };
  cb.onImpression = [&](AdHandle) { recorder.Add("impression"); };
  cb.onPaid = [&](AdHandle, const AdValue& v) {
    recorder.Add("paid:" + std::to_string(v.valueMicros) + v.currencyCode);
  };
  AdHandle mrec = sdk.CreateView(AdFormat::Mrec, kUnit, ViewSize::MediumRectangle(),
                                 ViewPosition::BottomLeft, cb, token.Watch());
  // A view format is refused by the full-screen load path with a null handle, and no callback
  // follows, as the exact list below shows.
  EXPECT_TRUE(sdk.LoadAd(AdFormat::Mrec, kUnit, {}, cb, token.Watch()).IsNull());
  sdk.LoadView(mrec, AdRequest{true, {}});
  // Load and display take 0.5 + 0.1 = 0.6 s. No ShowView call is made, so visibility comes from
  // the load alone.
  StepSeconds(0.7);
  EXPECT_TRUE(sdk.IsViewVisible(mrec));
  // The value is in millionths of the currency unit, so 1000 is 0.001 USD for this one impression.
  EXPECT_EQ(recorder.Names(), (std::vector<std::string>{"loaded", "impression", "paid:1000USD"}));
  EXPECT_EQ(sdk.SizeOf(mrec)->height, 250);
  ASSERT_TRUE(sdk.GetResponseInfo(mrec));
  EXPECT_EQ(sdk.RequestLog().back().childDirected, TagState::True);
  EXPECT_TRUE(sdk.RequestLog().back().nonPersonalizedAds);
  sdk.HideView(mrec);
  EXPECT_FALSE(sdk.IsViewVisible(mrec));
  sdk.Destroy(mrec);
  EXPECT_EQ(sdk.LiveAdCount(), 0u);
  // The freed slot is reused with a new generation; the old handle stays invalid.
  AdHandle next = sdk.CreateView(AdFormat::Banner, kUnit,
                                 ViewSize::AnchoredAdaptive(ScreenOrientation::Landscape, 320),
                                 ViewPosition::Top, cb, token.Watch());
  // The same index with a different validity shows why handles can't be compared by index alone:
  // the old one would otherwise point at the new banner.
  EXPECT_EQ(next.index, mrec.index);
  EXPECT_FALSE(sdk.IsValid(mrec));
  EXPECT_TRUE(sdk.IsValid(next));
}

}  // namespace
