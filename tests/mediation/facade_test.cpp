// The facade: the start-up order, readiness per network of the list in force, the mediation
// keys, the app's pause / focus / quit, the first scene change, the host wiring, and a facade
// that goes away while its SDKs still have answers on the way.
#include <engine/log.h>
#include <engine/prefs.h>
#include <engine/ui.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "mediation/consent/ZT_AppTracking.h"
#include "mediation/consent/ZT_PrivacyConsent.h"
#include "mediation/crosspromo/ZT_VelmarAds.h"
#include "mediation/facade/ZentabiHost.h"
#include "mediation/sdk/SimConsent.h"
#include "zentabi_fixture.h"

using namespace zentabitest;
using VelmarGames::Shared::AdConfig;
using VelmarGames::Shared::ConfigData;
using VelmarGames::Shared::SharedUtils;

namespace {

using FacadeTest = ZentabiTest;

// Position of the first log line holding `fragment`, or npos.
size_t LineIndex(const engine::LogCapture& cap, std::string_view fragment) {
  // One snapshot of the captured log serves the whole search, so the index returned counts from
  // the start of the capture. Only the first match is reported: a line logged twice is judged by
  // its earlier position.
  auto lines = cap.Lines();
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].text.find(fragment) != std::string::npos) return i;
  // npos is the largest size_t, so callers must rule it out before comparing positions; a missing
  // line would otherwise look like a very late one.
  return std::string::npos;
}

TEST_F(FacadeTest, StartsConsentThenNetworksThenAnalyticsThenTheFirstAppOpen) {
  // The capture is created before StartReady, because the lines whose order is checked are logged
  // during the start itself.
  engine::LogCapture cap;
  StartReady();
  const char* order[] = {
      "Zentabi: Initializing Zentabi plugin !",
      "Privacy consent has been initialized",
      "Zentabi: Initializing Mediation !",
      "Zentabi: Initializing Networks !",
      "Zentabi: Initializing AppLovin SDK.",
      "Zentabi: Initializing Analytics !",
      "netowrks have been initialized successfully !",
      "Zentabi: Requesting app open for network: MEDIATION",
  };
  size_t last = 0;
  for (const char* line : order) {
    SCOPED_TRACE(line);
    size_t at = LineIndex(cap, line);
    ASSERT_NE(at, std::string::npos);
    EXPECT_GE(at, last);
    last = at;
  }
  // The networks heard the consent decision before their first request.
  ASSERT_FALSE(sims.mediation->LoadLog().empty());
  // The assertion above must stop the test on an empty log, since front() on an empty container is
  // undefined behaviour.
  EXPECT_TRUE(sims.mediation->LoadLog().front().consent.has_value());
  // maxNetworks is how many networks are waited for and networkCounter how many have reported.
  // With both networks of the list started and answering, the two meet at 2.
  EXPECT_EQ(z->maxNetworks, 2);
  EXPECT_EQ(z->networkCounter, 2);
  EXPECT_TRUE(z->appOpenLoader);
  EXPECT_FALSE(z->appOpenLoader->activeSelf());
}

TEST_F(FacadeTest, NothingStartsUntilTheConsentFormIsAnswered) {
  // Stored preferences go first, so that nothing saved earlier can stand in for an answer to the
  // form.
  engine::PlayerPrefs::DeleteAll();
  Sdk::AdProfile p = QuickProfile();
  p.Consent.Region = "EEA";
  // The form is answered 5 seconds after it opens. The checks below run after 2 seconds, while it
  // is still up, and the later wait of up to 10 seconds covers the rest.
  p.Consent.AnswerDelay = 5;
  Install(p);
  CreateFacade();
  z->Initialize(std::nullopt, std::nullopt);
  StepSeconds(2);
  // A second call before the answer replaces the lists and starts nothing twice.
  z->Initialize(std::vector<AdConfig>{}, std::nullopt);
  // Three separate signs that start-up is held at the consent step: the flag is down, the direct
  // network's adapter does not exist, and the mediation simulator has received no load.
  EXPECT_FALSE(z->isInitiated);
  EXPECT_FALSE(z->_AdMob);
  EXPECT_TRUE(sims.mediation->LoadLog().empty());
  // The capture opens between the second Initialize and the answer, so the single "Initializing
  // Mediation !" it counts is the one released by the answer. Two calls to Initialize must not
  // give two starts.
  engine::LogCapture cap;
  ASSERT_TRUE(StepUntil([&] { return z->IsInitialized(); }, 10));
  EXPECT_EQ(cap.Count(LogLevel::Info, "Initializing Mediation !"), 1u);
  // The second call passed an empty list, which is still a value; the first passed nullopt. A set
  // optional therefore shows that the later call's arguments are the ones kept.
  EXPECT_TRUE(z->adConfigs.has_value());
  // Accepting every purpose is consent.
  EXPECT_TRUE(z->ConsentState);
}

TEST_F(FacadeTest, ReadinessCountsTheStartedNetworksOfTheListInForce) {
  struct Case {
    const char* name;
    std::vector<Networks> assetList;
    const char* backendList;  // nullptr: no backend data
    bool mediationKey;
    bool mediationNeverReady, directNeverReady;
    // How many networks must report before the facade is ready: those that are both in the list in
    // force and started. MEDIATION alone in the list gives 1 even though both start; two entries
    // without a mediation key also give 1; a backend list of one overrides an asset list of two. A
    // started network that stays silent still counts, so the last row expects 2.
    int32_t expectedMax;
    bool expectTimeout;
  };
  const Case cases[] = {
      {"both networks, both report",
       {Networks::MEDIATION, Networks::ADMOB},
       nullptr,
       true,
       false,
       false,
       2,
       false},
      {"list of one, both started", {Networks::MEDIATION}, nullptr, true, false, false, 1, false},
      {"backend list shorter than the asset's",
       {Networks::MEDIATION, Networks::ADMOB},
       R"(["ADMOB"])",
       true,
       false,
       false,
       1,
       false},
      {"no mediation key",
       {Networks::MEDIATION, Networks::ADMOB},
       nullptr,
       false,
       false,
       false,
       1,
       false},
      {"a network that never reports",
       {Networks::MEDIATION, Networks::ADMOB},
       nullptr,
       true,
       true,
       false,
       2,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row changes the settings, and one removes the AppLovin ids. Unloading first makes the
    // next row begin from fresh settings; without it the last row would have no mediation key and
    // would count 1 instead of 2.
    ZTSettings::Unload();
    Settings().NetworkPriority = c.assetList;
    if (!c.mediationKey) Settings().AppLovinIDs_Google.reset();
    Sdk::AdProfile p = QuickProfile();
    p.Mediation.InitNeverCompletes = c.mediationNeverReady;
    p.Direct.InitNeverCompletes = c.directNeverReady;
    OwnRig own;
    own.rig.Install(p);
    int raised = 0;
    // The subscription is made before Initialize, so an event raised at any point of the start is
    // counted.
    Zentabi::OnNetworksInitializeEvent.Subscribe([&] { ++raised; });
    Zentabi* f = own.rig.CreateFacade();
    std::optional<std::vector<AdConfig>> configs;
    if (c.backendList) {
      AdConfig cfg;
      cfg.Platform = "Google";
      cfg.ConfigData = ConfigData{};
      cfg.ConfigData->AdTimer = 5;
      // The backend sends its priority list as JSON text inside a string, unlike the enum vector
      // held by the settings. When the row has no backend list, configs stays nullopt and the
      // settings' list applies.
      cfg.ConfigData->NetworkPriority = c.backendList;
      configs = std::vector<AdConfig>{cfg};
    }
    engine::LogCapture cap;
    f->Initialize(configs, std::nullopt);
    own.rig.StepSeconds(2);  // every network that can report has
    EXPECT_EQ(f->maxNetworks, c.expectedMax);
    // Two seconds in, the rows whose counted networks all answer are ready, while the row with the
    // silent network must still be waiting.
    EXPECT_EQ(f->IsInitialized(), !c.expectTimeout);
    own.rig.StepSeconds(12);  // past the ready timeout
    EXPECT_TRUE(f->IsInitialized());
    // One event per start, whichever way readiness came: through the reports, or through the
    // timeout that gives up on a silent network. The warning checked next tells the two ways
    // apart.
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(cap.Contains(LogLevel::Warning, "did not report ready"), c.expectTimeout);
  }
  // Each row ran in the world of its own rig, so the fixture's world is made current again before
  // the test ends.
  world.MakeCurrent();
}

TEST_F(FacadeTest, MediationKeyFollowsPlatformAndTestMode) {
  struct Case {
    const char* name;
    Platforms platform;
    bool testAds;
    std::optional<std::string> expected;
  };
  // In test mode Google and Amazon share a key while Apple has another. In live mode the key comes
  // from the settings of the platform, and UDP has none, so its row expects an empty optional
  // rather than an empty string.
  const Case cases[] = {
      {"Google test", Platforms::Google, true, "3b7e21fa"},
      {"Amazon test", Platforms::Amazon, true, "3b7e21fa"},
      {"Apple test", Platforms::Apple, true, "c9f03a71"},
      {"Google live", Platforms::Google, false, "test-mediation-sdk-key-google"},
      {"Amazon live", Platforms::Amazon, false, "test-mediation-sdk-key-amazon"},
      {"UDP live", Platforms::UDP, false, std::nullopt},
  };
  const bool savedTestAds = SharedUtils::TestAds;
  Install(QuickProfile());
  CreateFacade();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Settings().Platform = c.platform;
    SharedUtils::TestAds = c.testAds;
    // Test mode is held in two places, the shared flag and the settings. Both are set from the
    // same column so that a row never runs with the two disagreeing.
    ZTSettings::SetTestMode(c.testAds);
    // The key is cleared before each call. Otherwise the UDP row, which expects no key, could be
    // judged on the value left by the Amazon row before it.
    z->MED_KEY.reset();
    z->SetMediationKeys();
    EXPECT_EQ(z->MED_KEY, c.expected);
  }
  // The flag is static and outlives the test. The checks in the loop are EXPECTs, which do not
  // leave the function, so this line is reached even when a row fails.
  SharedUtils::TestAds = savedTestAds;
}

TEST_F(FacadeTest, LifecycleSendsItsDesignEventsAndResumeShowsAnAppOpen) {
  CreateFacade();
  Install(QuickProfile());
  // Before start-up: no analytics adapter, no app-open attempt, no crash.
  world.SendApplicationPause(true);
  world.SendApplicationPause(false);
  // The loader is created by the start-up, so a pause and resume before Initialize must cope
  // without it.
  EXPECT_FALSE(z->appOpenLoader);

  z->Initialize(std::nullopt, std::nullopt);
  ASSERT_TRUE(StepUntil([&] { return z->IsInitialized(); }, 5));
  // The start-up app-open shows and closes; the next one loads.
  ASSERT_TRUE(StepUntil(
      [&] {
        // Three conditions together: the start-up ad has had its turn, no app-open load is under
        // way, and a new ad is in hand. Without the last one the resume below would have nothing
        // to show.
        return z->appOpenShownAtfirstStart && !z->IsLoadPending(Sdk::AdFormat::AppOpen) &&
               AppLovin()->IsAppOpenAvailable();
      },
      15));
  // Recording starts after the start-up show, so the one AppOpenShow counted below belongs to the
  // resume.
  RecordEvents();
  world.SendApplicationFocus(false);
  EXPECT_TRUE(z->appOpenLoader->activeSelf());
  world.SendApplicationPause(true);
  StepSeconds(3);  // the loader hides itself after 2 s of real time
  EXPECT_FALSE(z->appOpenLoader->activeSelf());
  world.SendApplicationPause(false);
  world.SendApplicationFocus(true);
  StepSeconds(1);
  // Coming back sends both a resume and a focus gain. Together they must lead to one show, not
  // two.
  EXPECT_EQ(recorder.Count("AppOpenShow"), 1u);
  world.SendApplicationQuit();
  StepSeconds(0.1);
  std::vector<std::string> design = DesignEvents();
  std::vector<std::string> lifecycle;
  // rfind with position 0 is a prefix test. "appopen_show_background" does not pass it, because
  // its fourth character is "o" where the prefix has an underscore; app_start is left out because
  // it belongs to the start-up.
  for (const auto& e : design)
    if (e.rfind("app_", 0) == 0 && e != "app_start") lifecycle.push_back(e);
  // The design events are read from the beginning of the run, and the comparison is exact. Had the
  // pause and resume sent before Initialize been recorded, app_pause and app_resume would appear
  // twice and the check would fail.
  EXPECT_EQ(lifecycle, (std::vector<std::string>{"app_unfocus", "app_pause", "app_resume",
                                                 "app_focus", "app_quit"}));
  EXPECT_NE(std::find(design.begin(), design.end(), "appopen_show_background"), design.end());
}

TEST_F(FacadeTest, ForwardersLowerCaseNamesAndPlacements) {
  StartReady();
  z->GenericDesignEvent("Level_Start");
  // The action and the placement are joined to the format's name and lower-cased: "show" and
  // "LevelComplete" become interstitial_show_levelcomplete.
  z->InterstitialEvent("show", "LevelComplete");
  z->PlayButtonEvent();
  StepSeconds(0.1);
  std::vector<std::string> design = DesignEvents();
  for (const char* e : {"level_start", "interstitial_show_levelcomplete", "play_btn"}) {
    SCOPED_TRACE(e);
    // The events are searched for one by one instead of comparing the whole list, since the
    // start-up sends design events of its own.
    EXPECT_NE(std::find(design.begin(), design.end(), e), design.end());
  }
}

TEST_F(FacadeTest, FirstSceneChangeRequestsTheFirstRoundOnce) {
  world.RegisterScene("MainMenu", [](engine::World&, const engine::Scene&) {});
  world.RegisterScene("GamePlay", [](engine::World&, const engine::Scene&) {});
  Sdk::AdProfile p = QuickProfile();
  p.Mediation.AppOpen.LoadLatency = 3;  // the scene changes before the app-open loads
  // The second network is slowed as well, so neither of them can deliver an app-open before the
  // scene changes.
  p.Direct.AppOpen.LoadLatency = 3;
  Install(p);
  CreateFacade();
  z->Initialize(std::nullopt, std::nullopt);
  ASSERT_TRUE(StepUntil([&] { return z->IsInitialized(); }, 5));
  RecordEvents();  // after the first app-open request, which drops load-success subscribers
  world.LoadSceneNow("MainMenu");
  // The flag goes up although no ad was shown: the first scene change uses up the start-up chance.
  // That is why the app-open that arrives 3 seconds later is kept and not displayed.
  EXPECT_TRUE(z->appOpenShownAtfirstStart);
  EXPECT_FALSE(z->firstStart);
  // Taken right after the first scene change, with no time stepped before the second, so a
  // difference could come only from the second scene asking for ads again.
  size_t loadsAfterFirst = sims.mediation->LoadLog().size();
  world.LoadSceneNow("GamePlay");
  EXPECT_EQ(sims.mediation->LoadLog().size(), loadsAfterFirst);
  StepSeconds(5);
  // The app-open loads but the start-up chance is gone: it is not shown.
  EXPECT_EQ(recorder.Count("AppOpenLoadSuccess"), 1u);
  EXPECT_EQ(recorder.Count("AppOpenShow"), 0u);
  for (const char* e :
       {"BannerLoadSuccess", "MrecLoadSuccess", "InterstitialLoadSuccess", "RewardedLoadSuccess"}) {
    SCOPED_TRACE(e);
    // Exactly one load per format: the round was requested by the first scene change and not
    // repeated by the second.
    EXPECT_EQ(recorder.Count(e), 1u);
  }
}

TEST_F(FacadeTest, TheStartUpAppOpenIsShownAtOnceOrGivesWayToTheFirstRound) {
  struct Case {
    const char* name;
    bool placementOn;
    float fill;  // of app-open ads, on both networks
    // Fragments that must appear in this sequence; other lines may stand between them. Those in
    // `never` must be absent from the whole run.
    std::vector<const char*> inOrder;
    std::vector<const char*> never;
  };
  const Case cases[] = {
      {"shown as soon as it loads; its close starts the first round",
       true,
       1,
       {"AppLovin App Open Ad Loaded !", "Showing Applovin App Open for network: AppLovin",
        "AppLovin App Open Ad Displayed !", "AppLovin App Open Ad Closed !",
        "Requesting MREC Banner for network: MEDIATION",
        "Requesting interstitial for network: MEDIATION",
        "Requesting rewarded for network: MEDIATION"},
       {}},
      {"placement off: the first round at once, and no show",
       false,
       1,
       {"Requesting interstitial for network: MEDIATION",
        "Requesting rewarded for network: MEDIATION", "Requesting app open for network: MEDIATION",
        "AppLovin App Open Ad Loaded !"},
       {"Showing Applovin App Open", "Showing App Open"}},
      {"no fill anywhere: nothing shown, the first round waits for the scene change",
       true,
       0,
       {"AppLovin App Open Ad Failed to load !", "ADMOB App Open Ad Failed to load !"},
       {"Showing Applovin App Open", "Showing App Open", "Requesting interstitial"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The placement is set before the start because it decides the path: when on, the first round
    // waits for the app-open to close; when off, it is requested without waiting. With no fill
    // there is no close, and as this test changes no scene, the interstitial request must not
    // appear.
    placements[PlacementNames::AppOpen] = c.placementOn;
    OwnRig own;
    Sdk::AdProfile p = QuickProfile();
    p.Mediation.AppOpen.FillRate = p.Direct.AppOpen.FillRate = c.fill;
    engine::LogCapture cap;
    own.rig.StartReady(p);
    own.rig.StepSeconds(8);
    size_t from = 0;
    auto lines = cap.Lines();
    for (const char* fragment : c.inOrder) {
      SCOPED_TRACE(fragment);
      // The position is kept from one fragment to the next, so a line that occurs only before the
      // previous match is not found. Once a fragment is missing, `from` stays at the end and the
      // fragments after it fail too; the first failure is the one to read.
      while (from < lines.size() && lines[from].text.find(fragment) == std::string::npos)
        ++from;
      EXPECT_LT(from, lines.size()) << "missing, or out of order";
    }
    for (const char* fragment : c.never) {
      SCOPED_TRACE(fragment);
      EXPECT_EQ(LineIndex(cap, fragment), std::string::npos);
    }
  }
  world.MakeCurrent();
}

TEST_F(FacadeTest, TheLoaderComesFromTheTemplateOfTheGameOrientation) {
  using VelmarGames::Shared::Orientation;
  const Orientation saved = SharedUtils::GameOrientation;
  for (Orientation o : {Orientation::Landscape, Orientation::Portrait}) {
    SCOPED_TRACE(std::string(VelmarGames::Shared::EnumName(o)));
    // The orientation is set before StartReady, because the loader is built during the start-up
    // and takes its template from the value found then.
    SharedUtils::GameOrientation = o;
    OwnRig own;
    engine::LogCapture cap;
    Zentabi* f = own.rig.StartReady();
    ASSERT_TRUE(f->appOpenLoader);
    EXPECT_EQ(&f->appOpenLoader->transform().parent()->gameObject(), &f->gameObject());
    auto* canvas = f->appOpenLoader->GetComponent<engine::ui::Canvas>();
    ASSERT_NE(canvas, nullptr);
    // The reference width tells the templates apart: 1080 for portrait, 1920 for landscape.
    EXPECT_EQ(canvas->referenceResolution.x, o == Orientation::Portrait ? 1080 : 1920);
    EXPECT_FALSE(cap.Contains(LogLevel::Warning, "loader template"));
  }
  SharedUtils::GameOrientation = saved;
  world.MakeCurrent();
}

TEST_F(FacadeTest, ASecondFacadeGoesAwayAndTheFirstKeepsServing) {
  StartReady();
  engine::GameObject* second = world.CreateObject("Zentabi");
  second->AddComponent<Zentabi>();
  // The handle turns false once its object is destroyed. The raw pointer could not be tested for
  // that.
  engine::Handle<engine::GameObject> secondHandle(second);
  // One frame is enough for the duplicate to be removed, and the first facade must remain the
  // instance and stay ready.
  world.Step(1, kDt);
  EXPECT_FALSE(secondHandle);
  EXPECT_EQ(Zentabi::Instance(), z);
  EXPECT_TRUE(z->IsInitialized());
}

TEST_F(FacadeTest, AStoredTrackingAnswerStartsTheNetworksWithoutAPrompt) {
  Settings().Platform = Platforms::Apple;
  // The value 2 is a stored refusal, as the log line expected below shows. A refusal is still an
  // answer, so the networks start.
  engine::PlayerPrefs::SetInt("app_tracking", 2);
  engine::LogCapture cap;
  StartReady();
  EXPECT_TRUE(cap.Contains(LogLevel::Info, "User denied AppTracking !"));
  EXPECT_TRUE(z->_AppTracking);
  EXPECT_FALSE(cap.Contains(LogLevel::Info, "Platform is Android"));
  // A time scale of 1 shows that the game was not left stopped for a prompt that never had to
  // appear.
  EXPECT_EQ(world.time().timeScale, 1);
}

TEST_F(FacadeTest, ConsentAndCrossPromotionReachTheFacadeThroughTheirEvents) {
  using VelmarGames::Zentabi::ZT_PrivacyConsent;
  using VelmarGames::Zentabi::ZT_VelmarAds;
  StartReady();
  VelmarGames::Shared::CampaignData campaign;
  campaign.ProjectId = 7;
  z->CampaignsData() = std::vector<VelmarGames::Shared::CampaignData>{campaign};
  ASSERT_TRUE(ZT_VelmarAds::facadeCampaigns);
  // The adapter gets the list by calling a function the facade provides. The campaign was set
  // after the start-up and is still seen through it.
  EXPECT_EQ(ZT_VelmarAds::facadeCampaigns()->at(0).ProjectId, 7);

  ZT_PrivacyConsent::OnPauseBackgroundAds.Invoke();  // the form is up again
  EXPECT_TRUE(z->pauseBackgroundAds);
  ZT_PrivacyConsent::OnResumeBackgroundAds.Invoke();
  // Background ads resume 2 seconds after the event, not at once. The two steps check either side
  // of that: still paused at 1.9 seconds, released by 2.1.
  r.StepSeconds(1.9);
  EXPECT_TRUE(z->pauseBackgroundAds);
  r.StepSeconds(0.2);
  EXPECT_FALSE(z->pauseBackgroundAds);

  VelmarGames::Zentabi::ConsentDecision agreed;
  agreed.hasUserConsent = true;
  ZT_PrivacyConsent::OnConsentChanged.Invoke(agreed);
  EXPECT_TRUE(z->ConsentState);

  int loaded = 0, shown = 0, hidden = 0;
  Zentabi::OnSpotlightAdLoadSuccessEvent.Subscribe([&] { ++loaded; });
  Zentabi::OnSpotlightAdShownEvent.Subscribe([&] { ++shown; });
  Zentabi::OnSpotlightAdHideEvent.Subscribe([&] { ++hidden; });
  ZT_VelmarAds::OnSpotlightAdLoaded.Invoke();
  ZT_VelmarAds::OnSpotlightAdShown.Invoke();
  ZT_VelmarAds::OnSpotlightAdHidden.Invoke();
  EXPECT_EQ(loaded + shown + hidden, 3);
  ZT_VelmarAds::OnVelmarAdClicked.Invoke("Other Game");
  r.StepSeconds(0.1);
  bool clickSent = false;
  // The empty default lets events that lack a category or placement pass as non-matches. The click
  // is recognised by the category "ad" with the clicked game's name as its placement.
  for (const auto& e : sims.analytics->Events())
    clickSent |= e.value("category", "") == "ad" && e.value("placement", "") == "Other Game";
  EXPECT_TRUE(clickSent);

  // Once the facade is gone, the cross-promotion adapter finds no campaign list to ask.
  world.DestroyImmediate(&z->gameObject());
  // The function must be emptied when the facade goes, or the adapter would call into a destroyed
  // object. From here on z must not be used either.
  EXPECT_FALSE(ZT_VelmarAds::facadeCampaigns);
}

TEST_F(FacadeTest, HostInstallsAndUninstallsTheSimulatedSdks) {
  {
    // The block sets the host's lifetime: leaving it destroys the host while the facade, which
    // belongs to the fixture, lives on.
    engine::LogCapture cap;
    auto host = VelmarGames::Zentabi::InstallSimulatedSdks(world, "no-such-profile");
    EXPECT_TRUE(cap.Contains(LogLevel::Warning, "no-such-profile"));
    // An unknown profile name is not fatal: it is reported as a warning and the default profile is
    // used.
    EXPECT_EQ(host->profile().Name, "default");
    // The service entry points at the very object the host owns, so it has to be cleared when the
    // host is destroyed, as is checked after the block.
    EXPECT_EQ(Sdk::SdkServices::Mediation(), host->sdks().mediation.get());
    EXPECT_NE(Sdk::SdkServices::Direct(), nullptr);
    CreateFacade();
    z->Initialize(std::nullopt, std::nullopt);
    StepSeconds(0.5);  // answers are on their way when the host goes
  }
  EXPECT_EQ(Sdk::SdkServices::Mediation(), nullptr);
  EXPECT_EQ(Sdk::SdkServices::Consent(), nullptr);
  StepSeconds(5);  // nothing left to call back
  EXPECT_FALSE(z->IsInitialized());
}

TEST_F(FacadeTest, IdsKeysAndCodesNeverReachTheLogInFull) {
  // Live ids from the backend, logs on and nothing held back: every line of a whole run.
  VelmarGames::Shared::AdIds ids;
  // Every id below carries the same marker word, so a single search finds any of them. The number
  // at its end tells which one leaked, and the trace shows the line it was in.
  ids.AppLovinSDKKey = "sdkkey-SECRET-01";
  ids.AppLovinAppOpenid = "al-appopen-SECRET-02";
  ids.AppLovinBannerId = "al-banner-SECRET-03";
  ids.AppLovinMrecid = "al-mrec-SECRET-04";
  ids.AppLovinInterstitialid = "al-inter-SECRET-05";
  ids.AppLovinRewardedid = "al-rewarded-SECRET-06";
  ids.AdmobAppId = "admob-app-SECRET-07";
  ids.AdmobAppOpenid = "admob-appopen-SECRET-08";
  ids.AdmobBannerId = "admob-banner-SECRET-09";
  ids.AdmobMrecid = "admob-mrec-SECRET-10";
  ids.AdmobInterstitialid = "admob-inter-SECRET-11";
  ids.AdmobRewardedid = "admob-rewarded-SECRET-12";
  ids.GAGameKey = "ga-game-SECRET-13";
  ids.GASecretKey = "ga-secret-SECRET-14";
  AdConfig config;
  config.Platform = "Google";
  config.AdIds = ids;
  config.ConfigData = ConfigData{};
  config.ConfigData->NetworkPriority = R"(["ADMOB", "MEDIATION"])";
  ZTSettings::SetBuildTimeParameters("signature-SECRET-15", VelmarGames::Shared::Brands::Kestrune,
                                     Platforms::Google, "production");
  Settings().ConsentPublisherCode = "p-SECRET-16";
  const bool savedTestAds = SharedUtils::TestAds;
  // Live mode matters here: in test mode the facade picks its test keys, and the ids above might
  // never be used.
  SharedUtils::TestAds = false;
  SharedUtils::EnableLogs = true;
  placements[PlacementNames::Banner] = true;
  placements[PlacementNames::MediumRectangle] = true;

  engine::LogCapture cap;
  Install(QuickProfile());
  CreateFacade();
  z->Initialize(std::vector<AdConfig>{config}, std::nullopt);
  ASSERT_TRUE(StepUntil([&] { return z->IsInitialized(); }, 10));
  ZTSettings::SetValidation(true);
  StepSeconds(8);  // the start-up app-open is shown and closed, the first round loads
  z->ShowBanner(0);
  z->ShowMRECBanner(0);
  z->ShowInterstitial("LevelComplete", 0);
  StepSeconds(8);
  z->ShowRewardedVideo("FreeCoins", 0);
  StepSeconds(8);
  z->GenericDesignEvent("play_btn");
  StepSeconds(1);

  // Without this check a run that logged nothing would pass the loop below with no line examined.
  ASSERT_TRUE(cap.Contains(LogLevel::Info, "Requesting"));  // the run did log its requests
  for (const engine::LogLine& line : cap.Lines()) {
    SCOPED_TRACE(line.text);
    EXPECT_EQ(line.text.find("SECRET"), std::string::npos);
  }
  SharedUtils::TestAds = savedTestAds;
}

TEST_F(FacadeTest, AFacadeDestroyedMidFlightHearsNothing) {
  Sdk::AdProfile p = QuickProfile();
  p.Mediation.Misbehaviour.LateLoadAfterDestroy = true;
  p.Direct.Misbehaviour.LateLoadAfterDestroy = true;
  StartReady(p);
  // Fresh requests put loads in flight just before the facade is destroyed, so the simulators have
  // answers to deliver afterwards.
  z->RequestAds();
  world.Destroy(&z->gameObject());
  world.Step(1, kDt);
  // Recording begins once the facade is gone, so any entry would be an event raised by a late
  // answer. Ten seconds leave time for such answers to arrive.
  RecordEvents();
  StepSeconds(10);
  EXPECT_TRUE(recorder.entries.empty());
  EXPECT_EQ(Zentabi::Instance(), nullptr);
}

}  // namespace
