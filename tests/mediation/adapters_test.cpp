// The two network adapters on their own: what they tell the SDKs before the first request,
// positions, test mode, queued requests, the delayed interstitial, app-open expiry, views that
// show themselves, and that nothing reaches an adapter that is gone.
#include <engine/log.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "zentabi_fixture.h"

using namespace zentabitest;
using VelmarGames::Zentabi::ZT_AdMob;
using VelmarGames::Zentabi::ZT_AppLovin;

namespace {

// Runs the two network adapters, each apart from the game, against simulated SDKs and checks what
// those SDKs were told. The constructor installs a profile, NewAppLovin or NewAdMob puts an
// adapter on a new object and starts it, and a test then calls the adapter, steps simulated time
// and reads the simulators' records through sims. Loads finish while time is stepped, so a check
// before a step sees the pending state and one after it sees the result. A test that needs a
// different profile calls Install again and then creates a new adapter.
class AdaptersTest : public ZentabiTest {
 protected:
  AdaptersTest() { Install(QuickProfile()); }

  // Starting takes simulated time, so 0.3 s are stepped before the check. The check is an EXPECT
  // because gtest's ASSERT macros cannot be used in a function that returns a value. The component
  // lives on the object made here, so the pointer is dead once that object is destroyed.
  ZT_AppLovin* NewAppLovin() {
    auto* a = world.CreateObject("Net")->AddComponent<ZT_AppLovin>();
    a->Initialize("key");
    r.StepSeconds(0.3);
    EXPECT_TRUE(a->isInitialized);
    return a;
  }
  // Waits for the start in the same way as NewAppLovin. Platform and test mode have to be set
  // before this call, because callers look at the chosen ad units as soon as it returns.
  ZT_AdMob* NewAdMob() {
    auto* a = world.CreateObject("Net")->AddComponent<ZT_AdMob>();
    a->Initialize();
    r.StepSeconds(0.3);
    EXPECT_TRUE(a->IsInitialized());
    return a;
  }
  // Counts requests that reached the mediation SDK, not calls made on the adapter, so two calls
  // that the adapter merges count as one.
  size_t Loads(AdFormat f) const {
    return static_cast<size_t>(std::count_if(sims.mediation->LoadLog().begin(),
                                             sims.mediation->LoadLog().end(),
                                             [f](const auto& rec) { return rec.format == f; }));
  }
};

TEST_F(AdaptersTest, MrecPositionsMapOrFallBackWithAWarning) {
  struct Case {
    int32_t setting;
    Sdk::ScreenPosition mediated;
    Sdk::ViewPosition direct;
    bool warns;
  };
  // Settings 0 and 99 end at the bottom left just as setting 5 does. The warning is what tells a
  // fallback from a real choice, so the table lists it separately.
  const Case cases[] = {
      {0, Sdk::ScreenPosition::BottomLeft, Sdk::ViewPosition::BottomLeft, true},
      {1, Sdk::ScreenPosition::TopCenter, Sdk::ViewPosition::Top, false},
      {2, Sdk::ScreenPosition::BottomCenter, Sdk::ViewPosition::Bottom, false},
      {3, Sdk::ScreenPosition::TopLeft, Sdk::ViewPosition::TopLeft, false},
      {4, Sdk::ScreenPosition::TopRight, Sdk::ViewPosition::TopRight, false},
      {5, Sdk::ScreenPosition::BottomLeft, Sdk::ViewPosition::BottomLeft, false},
      {6, Sdk::ScreenPosition::BottomRight, Sdk::ViewPosition::BottomRight, false},
      {7, Sdk::ScreenPosition::Centered, Sdk::ViewPosition::Center, false},
      {99, Sdk::ScreenPosition::BottomLeft, Sdk::ViewPosition::BottomLeft, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    // A new capture for each row keeps the warning of row 0 from being found again in row 1, which
    // expects none.
    engine::LogCapture cap;
    auto pos = static_cast<MRECPositions>(c.setting);
    EXPECT_EQ(ZT_AppLovin::MRECPositionFor(pos), c.mediated);
    EXPECT_EQ(ZT_AdMob::MRECPositionFor(pos), c.direct);
    EXPECT_EQ(
        cap.Contains(LogLevel::Warning, "AppLovin MREC Position not set. Defaulting to Bottom."),
        c.warns);
    EXPECT_EQ(
        cap.Contains(LogLevel::Warning, "AdMob: MREC Position not set. Defaulting to Bottom."),
        c.warns);
  }
  // The mediated banner: an unset position falls back to the top centre.
  engine::LogCapture cap;
  // The cast makes an unset value. Unlike the MREC fallback, which is the bottom left, this one is
  // the top centre.
  EXPECT_EQ(ZT_AppLovin::BannerPositionFor(static_cast<VelmarGames::Zentabi::BannerPositions>(0)),
            Sdk::ScreenPosition::TopCenter);
  EXPECT_TRUE(cap.Contains(LogLevel::Warning, "Defaulting to Top Center."));
}

TEST_F(AdaptersTest, MediationHearsConsentAndTestDevicesBeforeItStarts) {
  for (bool testMode : {false, true}) {
    SCOPED_TRACE(testMode ? "test mode" : "live");
    ZTSettings::SetTestMode(testMode);
    // The constructor installed its simulators before test mode was set. New ones here make sure
    // that the values read below come from this pass's adapter and not from the pass before.
    Install(QuickProfile());
    NewAppLovin();
    // No facade: nothing says the user agreed.
    EXPECT_EQ(sims.mediation->HasUserConsent(), false);
    // The two flags point opposite ways: without consent, selling the user's data is refused, so
    // this one is true.
    EXPECT_EQ(sims.mediation->DoNotSell(), true);
    EXPECT_EQ(sims.mediation->TestDeviceAdvertisingIds().size(), testMode ? 4u : 0u);
    EXPECT_EQ(sims.mediation->ExtraParameter("pisw"), "true");
  }
}

TEST_F(AdaptersTest, AppLovinQueuesOneRequestPerFormat) {
  ZT_AppLovin* a = NewAppLovin();
  {
    engine::LogCapture cap;
    // No time passes between the two calls, so the first request is still pending when the second
    // arrives. The second leaves a log line and no load, which keeps the count at 1.
    a->RequestBanner();
    a->RequestBanner();
    EXPECT_TRUE(
        cap.Contains(LogLevel::Info, "Request to load AppLovin Banner Ad already in queue."));
    EXPECT_EQ(Loads(AdFormat::Banner), 1u);
    r.StepSeconds(1);
    EXPECT_TRUE(a->IsBannerAvailable());
    EXPECT_EQ(sims.mediation->ViewBackground(AdFormat::Banner, a->BannerAdUnitId)->a, 0);
  }
  // A failed load frees the queue for the next request.
  Install([] {
    Sdk::AdProfile p = QuickProfile();
    p.Mediation.Interstitial.LoadOutcomes = {"NoFill"};
    return p;
  }());
  // The earlier adapter was started against the simulators that were just replaced, so the new
  // profile needs a new adapter.
  a = NewAppLovin();
  a->RequestInterstitial();
  r.StepSeconds(1);
  EXPECT_FALSE(a->isInterstitialRequestInQueue);
  // One failed load gives a retry count of 1. The adapter has not loaded again by itself within
  // this second: the two loads counted below are the failed one and the explicit request. The fill
  // then sets the count back to 0.
  EXPECT_EQ(a->interstitialRetryAttempt, 1);
  a->RequestInterstitial();
  EXPECT_EQ(Loads(AdFormat::Interstitial), 2u);
  r.StepSeconds(1);
  EXPECT_TRUE(a->IsInterstitialAvailable());
  EXPECT_EQ(a->interstitialRetryAttempt, 0);
}

TEST_F(AdaptersTest, AppLovinInterstitialShowsAfterItsDelayInRealTimeEvenWhenTheGameStops) {
  ZT_AppLovin* a = NewAppLovin();
  a->RequestInterstitial();
  r.StepSeconds(1);
  int shown = 0;
  a->OnInterstitialShowEvent.Subscribe([&] { ++shown; });
  // With the time scale at 0 scaled time stands still, so a delay measured in game time would
  // never run out.
  world.SetTimeScale(0);
  a->ShowInterstitial();
  a->ShowInterstitial();  // one show, not two
  // Together with the next step this brackets the delay: nothing at 0.45 s, shown by 0.55 s.
  r.StepSeconds(0.45);
  EXPECT_EQ(shown, 0);
  r.StepSeconds(0.1);
  EXPECT_EQ(shown, 1);
  r.StepSeconds(0.2);
  EXPECT_TRUE(sims.mediation->IsFullScreenAdShowing());
  // Leaves ample time for a second show to appear if the repeated call had queued one.
  r.StepSeconds(5);
  EXPECT_EQ(shown, 1);
}

TEST_F(AdaptersTest, AdMobTestModeNeverAsksForALiveUnit) {
  struct Case {
    Platforms platform;
    const char* banner;
    const char* rewarded;
  };
  const Case cases[] = {
      {Platforms::Google, "ca-app-pub-3940256099942544/6300978111",
       "ca-app-pub-3940256099942544/5224354917"},
      {Platforms::Apple, "ca-app-pub-3940256099942544/2934735716",
       "ca-app-pub-3940256099942544/1712485313"},
      // The live units of these platforms would otherwise be asked for in test mode.
      {Platforms::Amazon, "ca-app-pub-3940256099942544/6300978111",
       "ca-app-pub-3940256099942544/5224354917"},
      {Platforms::UDP, "ca-app-pub-3940256099942544/6300978111",
       "ca-app-pub-3940256099942544/5224354917"},
  };
  // Has to come before NewAdMob, since the adapter's units are compared right after it starts.
  ZTSettings::SetTestMode(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(VelmarGames::Shared::EnumName(c.platform)));
    Settings().Platform = c.platform;
    ZT_AdMob* a = NewAdMob();
    EXPECT_EQ(a->adUnits.BannerId, c.banner);
    // The MREC has no test unit of its own and shares the banner's.
    EXPECT_EQ(a->adUnits.MrecId, c.banner);
    EXPECT_EQ(a->adUnits.RewardedId, c.rewarded);
    EXPECT_EQ(sims.direct->requestConfiguration().testDeviceIds.size(), 4u);
    // Removes the adapter before the platform changes, so that no two adapters for different
    // platforms are alive together.
    world.DestroyImmediate(&a->gameObject());
  }
}

TEST_F(AdaptersTest, AdMobAppOpenExpiresAfterAnHour) {
  ZT_AdMob* a = NewAdMob();
  a->RequestAppOpen();
  r.StepSeconds(1);
  ASSERT_TRUE(a->IsAppOpenAvailable());
  // The ad is now about 59 minutes old and still valid. The two minutes stepped next take it to
  // about 61, past the hour.
  r.StepSeconds(59 * 60, 5);
  EXPECT_TRUE(a->IsAppOpenAvailable());
  r.StepSeconds(2 * 60, 5);
  EXPECT_FALSE(a->IsAppOpenAvailable());
  // Expiry is the adapter's own rule, so its answer and the SDK's differ here.
  EXPECT_TRUE(sims.direct->CanShowAd(a->appOpenAd));  // the SDK would still show it
  // The next request replaces it.
  a->RequestAppOpen();
  r.StepSeconds(1);
  EXPECT_TRUE(a->IsAppOpenAvailable());
}

TEST_F(AdaptersTest, AdMobViewsShowThemselvesOnceLoaded) {
  ZT_AdMob* a = NewAdMob();
  std::vector<std::string> events;
  a->OnMRECBannerShowEvent.Subscribe([&] { events.push_back("show"); });
  a->OnMRECBannerLoadSuccessEvent.Subscribe([&] { events.push_back("loaded"); });
  a->ShowMRECBanner();
  // Available is already true while the view is loading, whereas showing turns true after the
  // load. Callers must not take one for the other.
  EXPECT_TRUE(a->IsMRECBannerAvailable());
  EXPECT_FALSE(a->IsMRECBannerAdShowing());
  r.StepSeconds(1);
  // The order matters: the view is put on screen before the load is reported, so a listener for
  // the load finds it already showing.
  EXPECT_EQ(events, (std::vector<std::string>{"show", "loaded"}));
  EXPECT_TRUE(a->IsMRECBannerAdShowing());
  EXPECT_TRUE(sims.direct->IsViewVisible(a->mrecBannerAd));
  EXPECT_EQ(sims.direct->SizeOf(a->mrecBannerAd)->height, 250);
  // A view hidden while it loads stays hidden, and a later show brings it up.
  a->DestroyMRECBanner();
  // The destroy above makes this show start a new load, and the hide then arrives while that load
  // is still pending.
  a->ShowMRECBanner();
  a->HideMRECBanner();
  // Drops the events of the first view, so the list below holds what the second load raised: the
  // load itself, but no show.
  events.clear();
  r.StepSeconds(1);
  EXPECT_EQ(events, std::vector<std::string>{"loaded"});
  EXPECT_FALSE(a->IsMRECBannerAdShowing());
  EXPECT_FALSE(sims.direct->IsViewVisible(a->mrecBannerAd));
  // The view is already loaded, so this show takes effect at once, with no time step before the
  // checks.
  a->ShowMRECBanner();
  EXPECT_TRUE(a->IsMRECBannerAdShowing());
  EXPECT_TRUE(sims.direct->IsViewVisible(a->mrecBannerAd));
}

TEST_F(AdaptersTest, AdMobRewardedLoadsWithAdsOffAndRequestsCarryTheConsent) {
  adsOn = false;
  CreateFacade();  // a facade that has not heard any consent: no consent
  ZT_AdMob* a = NewAdMob();
  a->RequestRewarded();
  a->RequestInterstitial();  // refused: ads are off
  // An ASSERT, because the next lines index entry 0. One entry after two requests means that the
  // interstitial never reached the SDK.
  ASSERT_EQ(sims.direct->RequestLog().size(), 1u);
  EXPECT_EQ(sims.direct->RequestLog()[0].format, AdFormat::Rewarded);
  EXPECT_TRUE(sims.direct->RequestLog()[0].nonPersonalizedAds);
  EXPECT_EQ(sims.direct->RequestLog()[0].childDirected, Sdk::TagState::False);
  r.StepSeconds(1);
  EXPECT_TRUE(a->IsRewardedAvailable());
  // Consent changes after the adapter has started, and the next request already carries it, so it
  // is read per request. The rewarded request was logged as non-personalized, so a false on the
  // last entry must belong to the app-open request.
  z->ConsentState = true;
  a->RequestAppOpen();
  EXPECT_FALSE(sims.direct->RequestLog().back().nonPersonalizedAds);
}

TEST_F(AdaptersTest, NoCallbackReachesAnAdapterThatIsGone) {
  ZT_AppLovin* mediated = NewAppLovin();
  ZT_AdMob* direct = NewAdMob();
  mediated->RequestRewardedVideo();
  direct->RequestRewarded();
  // Both loads are still in flight here, because no time has been stepped since the requests.
  world.DestroyImmediate(&mediated->gameObject());
  world.DestroyImmediate(&direct->gameObject());
  // Taken after the destruction, so any later increase would be a callback sent to an adapter that
  // no longer exists.
  uint64_t delivered = sims.mediation->stats().delivered;
  r.StepSeconds(2);
  // The mediation listener was removed, so nothing was even left to drop.
  EXPECT_EQ(sims.mediation->stats().delivered, delivered);
  EXPECT_EQ(sims.mediation->stats().droppedForDeadListener, 0u);
  // The direct SDK's ads were destroyed with their holder.
  EXPECT_EQ(sims.direct->LiveAdCount(), 0u);
}

}  // namespace
