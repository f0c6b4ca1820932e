// The facade's start-up, app lifecycle and analytics forwarders. The ad operations are in
// mediation/formats/.
#include "mediation/facade/Zentabi.h"

#include <engine/log.h>
#include <engine/prefab.h>
#include <engine/resources.h>
#include <engine/scene.h>
#include <engine/ui.h>
#include <engine/world.h>

#include <algorithm>
#include <cmath>

#include "mediation/adapters/ZT_AdMob.h"
#include "mediation/adapters/ZT_AppLovin.h"
#include "mediation/analytics/ZT_GameAnalytics.h"
#include "mediation/consent/ZT_AppTracking.h"
#include "mediation/consent/ZT_PrivacyConsent.h"
#include "mediation/crosspromo/ZT_VelmarAds.h"
#include "mediation/facade/ZTLog.h"
#include "mediation/settings/ZTSettings.h"
#include "shared/SharedUtils.h"

namespace VelmarGames::Zentabi {

using Shared::Networks;
using Shared::SharedUtils;

// The list is kept by hand, so an event added to the class must be added here too or its
// subscribers survive the clearing.
void Zentabi::ClearStaticEvents() {
  for (engine::Event<>* e : {&OnNetworksInitializeEvent,
                             &OnNetworksInitializeFailEvent,
                             &OnAppOpenLoadSuccessEvent,
                             &OnAppOpenShowEvent,
                             &OnAppOpenLoadFailedEvent,
                             &OnAppOpenClosedEvent,
                             &OnBannerAdLoadSuccessEvent,
                             &OnBannerAdLoadFailedEvent,
                             &OnBannerAdShowEvent,
                             &OnBannerAdHideEvent,
                             &OnBannerAdDestroyEvent,
                             &OnMRECBannerAdLoadSuccessEvent,
                             &OnMRECBannerAdLoadFailedEvent,
                             &OnMRECBannerAdShowEvent,
                             &OnMRECBannerAdHideEvent,
                             &OnMRECBannerAdDestroyEvent,
                             &OnInterstitialAdLoadSuccessEvent,
                             &OnInterstitialAdLoadFailedEvent,
                             &OnInterstitialAdShownEvent,
                             &OnInterstitialAdClosedEvent,
                             &OnRewardedVideoLoadSuccessEvent,
                             &OnRewardedVideoLoadFailedEvent,
                             &OnRewardedVideoOpenEvent,
                             &OnRewardedVideoCompleteEvent,
                             &OnSpotlightAdLoadSuccessEvent,
                             &OnSpotlightAdShownEvent,
                             &OnSpotlightAdHideEvent})
    e->Clear();
}

float Zentabi::BackoffSeconds(int32_t attempt) {
  // The exponent is clamped at both ends: attempt 0 or below gives 1 second, 3 gives 8, and 6 or
  // more stays at 64.
  return std::ldexp(1.0f, std::clamp(attempt, 0, 6));
}

// Null until InitializeNetworks has created the adapter.
ZT_AdMob* Zentabi::AdMob() const {
  return _AdMob.Get();
}

// ----------------------------------------------------------------------------------- wiring

void Zentabi::Awake() {
  SingletonPersistent<Zentabi>::Awake();
  // A duplicate must not subscribe: each adapter event would be forwarded twice, and it would take
  // over the static facadeCampaigns hook from the real instance.
  if (isDuplicate()) return;
  // The lambdas below sit in static events and a static hook that can outlive this component, so
  // they capture a handle and check it at each call instead of holding a raw this.
  engine::Handle<Zentabi> self(this);
  // The cross-promotion adapter reports through its own events; they reach this facade only
  // while it lives.
  spotlightLoadedSub_ = ZT_VelmarAds::OnSpotlightAdLoaded.Subscribe([self] {
    if (Zentabi* z = self.Get()) z->SpotlightAdLoaded();
  });
  spotlightShownSub_ = ZT_VelmarAds::OnSpotlightAdShown.Subscribe([self] {
    if (Zentabi* z = self.Get()) z->SpotlightAdShown();
  });
  spotlightHiddenSub_ = ZT_VelmarAds::OnSpotlightAdHidden.Subscribe([self] {
    if (Zentabi* z = self.Get()) z->SpotlightAdHidden();
  });
  velmarDisplayedSub_ = ZT_VelmarAds::OnVelmarAdDisplayed.Subscribe([self](const std::string& n) {
    if (Zentabi* z = self.Get()) z->VelmarAdDisplayed(n);
  });
  velmarClickedSub_ = ZT_VelmarAds::OnVelmarAdClicked.Subscribe([self](const std::string& n) {
    if (Zentabi* z = self.Get()) z->VelmarAdClicked(n);
  });
  // The hook reads campaignsData when it is called, so lists replaced by a later Initialize are
  // seen. It answers nullopt once the facade is gone.
  ZT_VelmarAds::facadeCampaigns = [self]() -> std::optional<std::vector<Shared::CampaignData>> {
    if (Zentabi* z = self.Get()) return z->campaignsData;
    return std::nullopt;
  };
  pauseAdsSub_ = ZT_PrivacyConsent::OnPauseBackgroundAds.Subscribe([self] {
    if (Zentabi* z = self.Get()) z->PauseBackgroundAds();
  });
  resumeAdsSub_ = ZT_PrivacyConsent::OnResumeBackgroundAds.Subscribe([self] {
    if (Zentabi* z = self.Get()) z->ResumeBackgroundAds();
  });
  consentChangedSub_ =
      ZT_PrivacyConsent::OnConsentChanged.Subscribe([self](const ConsentDecision& d) {
        if (Zentabi* z = self.Get()) z->ConsentState = d.hasUserConsent;
      });
}

void Zentabi::Unsubscribe() {
  // Generic because the events have different argument types. An id of 0 means not subscribed, and
  // resetting it lets Unsubscribe run again without removing anything twice.
  auto drop = [](auto& event, engine::SubscriptionId& id) {
    if (id) event.Unsubscribe(id);
    id = 0;
  };
  drop(ZT_VelmarAds::OnSpotlightAdLoaded, spotlightLoadedSub_);
  drop(ZT_VelmarAds::OnSpotlightAdShown, spotlightShownSub_);
  drop(ZT_VelmarAds::OnSpotlightAdHidden, spotlightHiddenSub_);
  drop(ZT_VelmarAds::OnVelmarAdDisplayed, velmarDisplayedSub_);
  drop(ZT_VelmarAds::OnVelmarAdClicked, velmarClickedSub_);
  drop(ZT_PrivacyConsent::OnPauseBackgroundAds, pauseAdsSub_);
  drop(ZT_PrivacyConsent::OnResumeBackgroundAds, resumeAdsSub_);
  drop(ZT_PrivacyConsent::OnConsentChanged, consentChangedSub_);
  drop(ZT_PrivacyConsent::OnInitialized, consentSub_);
  drop(ZT_AppTracking::OnAuthorizationRequestCompleted, trackingSub_);
  drop(OnAppOpenClosedEvent, firstStartCloseHook_);
  // The scene subscription is tracked by its own flag rather than by a non-zero id, so flag and id
  // are reset together here and in OnSceneChanged.
  if (sceneSubscribed_) world().activeSceneChanged.Unsubscribe(sceneSub_);
  sceneSubscribed_ = false;
  sceneSub_ = 0;
}

void Zentabi::OnDestroy() {
  // Mirrors the guard in Awake: a duplicate going away must not clear the hook that the living
  // instance installed.
  if (isDuplicate()) return;
  Unsubscribe();
  ZT_VelmarAds::facadeCampaigns = nullptr;
}

// --------------------------------------------------------------------------------- start-up

void Zentabi::Initialize(std::optional<std::vector<Shared::AdConfig>> configs,
                         std::optional<std::vector<Shared::CampaignData>> campaigns) {
  ztlog::Info("Initializing Zentabi plugin !");
  // Stored before the early returns, so a repeated call still updates both lists. New campaigns
  // reach the facadeCampaigns hook at once, but adConfigs is read only in StartMediation and has
  // no effect after that.
  adConfigs = std::move(configs);
  campaignsData = std::move(campaigns);
  if (isInitiated) return;
  // The consent component marks a start that is under way: isInitiated stays false while the
  // consent answer is awaited, so that flag alone would let a second call start the flow again.
  if (GetComponent<ZT_PrivacyConsent>()) return;
  engine::Handle<Zentabi> self(this);
  // Subscribed before the component is initialized, so an answer given during its Initialize call
  // is not missed.
  consentSub_ = ZT_PrivacyConsent::OnInitialized.Subscribe([self] {
    if (Zentabi* z = self.Get()) z->OnConsentInitialized();
  });
  ZT_PrivacyConsent* privacy = gameObject().AddComponent<ZT_PrivacyConsent>();
  _Privacy = privacy;
  privacy->Initialize();
}

void Zentabi::OnConsentInitialized() {
  StartMediation();
}

// Runs once, after consent. The order matters: the server's list goes into ZTSettings first,
// because the keys, the timer and the networks started at the end are all taken from those
// settings.
void Zentabi::StartMediation() {
  if (isInitiated) return;
  // The subscription has done its work, so later consent announcements no longer reach this facade
  // through it.
  if (consentSub_) ZT_PrivacyConsent::OnInitialized.Unsubscribe(consentSub_);
  consentSub_ = 0;
  world().SetTimeScale(1);
  // Watches for the first active-scene change after start-up begins; OnSceneChanged removes the
  // subscription again.
  if (!sceneSubscribed_) {
    engine::Handle<Zentabi> self(this);
    sceneSub_ = world().activeSceneChanged.Subscribe(
        [self](const engine::Scene& from, const engine::Scene& to) {
          if (Zentabi* z = self.Get()) z->OnSceneChanged(from, to);
        });
    sceneSubscribed_ = true;
  }
  isInitiated = true;
  ztlog::Info("Initializing Mediation !");
  // An engaged but empty list also takes this branch. The shared test and log switches count only
  // together with a server list; without one both are turned off.
  if (adConfigs) {
    ztlog::Info("Overriding data from server !");
    ZTSettings::SetMediationDataFromServer(*adConfigs);
    ZTSettings::SetTestMode(SharedUtils::TestAds);
    ZTSettings::SetLogs(SharedUtils::EnableLogs);
  } else {
    ztlog::Info("No data present on server. Reverting to default settings !");
    ZTSettings::SetTestMode(false);
    ZTSettings::SetLogs(false);
  }
  // Cleared first because SetMediationKeys only ever turns validation on, when test mode and the
  // test suite are both enabled.
  ZTSettings::SetValidation(false);
  SetMediationKeys();
  adTimer = ZTSettings::GetAdTimer();
  StartAppTracking();
}

void Zentabi::SetMediationKeys() {
  Shared::Platforms platform = ZTSettings::GetPlatform();
  switch (platform) {
    case Shared::Platforms::Google:
    case Shared::Platforms::Amazon:
    case Shared::Platforms::UDP:
    case Shared::Platforms::Apple:
      // The test keys live in the settings asset (Apple's own, Google's for the others).
      MED_KEY = ZTSettings::GetTestMode() ? ZTSettings::GetMediationTestKey()
                                          : ZTSettings::GetMediationKey();
      break;
    default:
      break;  // an unknown platform keeps whatever key there is
  }
  if (ZTSettings::GetTestMode() && ZTSettings::GetTestSuite()) ZTSettings::SetValidation(true);
}

// Off Apple platforms the networks start at once; on Apple they wait for the tracking answer, and
// OnAppTrackingComplete runs the same sequence.
void Zentabi::StartAppTracking() {
  if (ZTSettings::GetPlatform() != Shared::Platforms::Apple) {
    ztlog::Info("Platform is Android. AppTracking behavior is not needed !");
    InitializeNetworks();
    InitializeMediation();
    InitializeAnalytics();
    // Set only after all three calls. A network that reports during its own Initialize is then
    // just recorded; otherwise CheckNetworksReady could fix the required set with AdMob alone,
    // before AppLovin exists, and declare readiness too early.
    networksStarted_ = true;
    CheckNetworksReady();
    return;
  }
  engine::Handle<Zentabi> self(this);
  // The id guard keeps a repeated call from subscribing twice while an answer is still awaited.
  if (!trackingSub_)
    trackingSub_ = ZT_AppTracking::OnAuthorizationRequestCompleted.Subscribe([self](int32_t s) {
      if (Zentabi* z = self.Get()) z->OnAppTrackingComplete(s);
    });
  ZT_AppTracking* tracking = GetComponent<ZT_AppTracking>();
  if (!tracking) tracking = gameObject().AddComponent<ZT_AppTracking>();
  _AppTracking = tracking;
  tracking->Initialize();
}

void Zentabi::OnAppTrackingComplete(int32_t state) {
  if (trackingSub_) ZT_AppTracking::OnAuthorizationRequestCompleted.Unsubscribe(trackingSub_);
  trackingSub_ = 0;
  // The answer starts the networks once; a second answer (the prompt shown again) does not.
  if (networksStarted_) return;
  world().SetTimeScale(1);
  // The state only selects the log line. Every answer, a denial or an unknown value included, goes
  // on to start the networks.
  switch (state) {
    case 0:
      ztlog::Info("User has not yet been asked for AppTracking !");
      break;
    case 1:
      ztlog::Info("User authorized AppTracking !");
      break;
    case 2:
      ztlog::Info("User denied AppTracking !");
      break;
    case 3:
      ztlog::Info("User restricted AppTracking !");
      break;
    default:
      ztlog::Warning("AppTracking answered with unknown state " + std::to_string(state) +
                     "; the networks start anyway.");
      break;
  }
  // Same order as in StartAppTracking, with the flag set last for the same reason.
  InitializeNetworks();
  InitializeMediation();
  InitializeAnalytics();
  networksStarted_ = true;
  CheckNetworksReady();
}

void Zentabi::InitializeNetworks() {
  ztlog::Info("Initializing Networks !");
  // The consent answer is known by now; every network hears it before its first request.
  if (ZT_PrivacyConsent* privacy = _Privacy.Get()) ConsentState = privacy->HasUserConsent();
  engine::Handle<Zentabi> self(this);
  // The component check makes a repeated call harmless: no second adapter and no second
  // subscription.
  if (!GetComponent<ZT_AdMob>()) {
    ZT_AdMob* admob = gameObject().AddComponent<ZT_AdMob>();
    // The handle is stored and the success handler attached before Initialize, so a report made
    // inside that call is received. CheckNetworksReady later reads this handle to see that AdMob
    // was started.
    _AdMob = admob;
    admob->OnNetworkInitializeSuccess.Subscribe([self] {
      ztlog::Info("AdMob Network Initialized !");
      if (Zentabi* z = self.Get()) z->NetworkInitialized(Networks::ADMOB);
    });
    admob->Initialize();
  }
  bool ads = ZTSettings::IsAdvertisementsEnabled();
  if (ads) {
    if (!GetComponent<ZT_VelmarAds>()) {
      ZT_VelmarAds* velmar = gameObject().AddComponent<ZT_VelmarAds>();
      _VelmarAds = velmar;
      // Cross-promotion is handed the campaigns but is not part of the readiness count; nothing
      // waits for it.
      velmar->Initialize(campaignsData);
    }
  } else {
    ztlog::Info(std::string("Cannot initialize cross promotion network. Ads enabled: ") +
                ztlog::Bool(ads));
  }
}

void Zentabi::InitializeMediation() {
  // The stored "ConsentState" only says the flow was answered; the consent component's decision
  // says whether the user agreed, and without it there is no consent.
  ConsentState = _Privacy ? _Privacy->HasUserConsent() : false;
  // Returning here leaves _AppLovin empty, so CheckNetworksReady does not wait for the mediation
  // network and AdMob alone can complete the start-up.
  if (!MED_KEY || MED_KEY->empty()) {
    ztlog::Info(
        "Mediation key is empty. Aborting initialization ! Please check if mediation keys exist "
        "on server.");
    return;
  }
  if (GetComponent<ZT_AppLovin>()) return;
  ZT_AppLovin* applovin = gameObject().AddComponent<ZT_AppLovin>();
  _AppLovin = applovin;
  engine::Handle<Zentabi> self(this);
  applovin->OnNetworkInitializeSuccess.Subscribe([self] {
    ztlog::Info("AppLovin Network Initialized !");
    if (Zentabi* z = self.Get()) z->NetworkInitialized(Networks::MEDIATION);
  });
  // The dereference relies on the key check above; MED_KEY is an optional.
  applovin->Initialize(*MED_KEY);
}

// Until this has run the analytics forwarders find no adapter and drop their events; nothing is
// queued for later.
void Zentabi::InitializeAnalytics() {
  ztlog::Info("Initializing Analytics !");
  if (!GetComponent<ZT_GameAnalytics>()) {
    ZT_GameAnalytics* ga = gameObject().AddComponent<ZT_GameAnalytics>();
    _GameAnalytics = ga;
    ga->Initialize();
  }
}

// ------------------------------------------------------------------------------- readiness

void Zentabi::NetworkInitialized(Networks network) {
  auto i = static_cast<size_t>(network);
  // The value indexes a two-element array. A negative enum value becomes a huge size_t, so this
  // one comparison rejects it as well.
  if (i >= reported_.size()) {
    ztlog::Warning("Network " + std::to_string(static_cast<int32_t>(network)) +
                   " reported ready but is no known network; ignored.");
    return;
  }
  // Reports are kept even before networksStarted_ is set; the check that follows the start picks
  // them up.
  reported_[i] = true;
  if (networksStarted_) CheckNetworksReady();
}

// Called after the start and again at each report. The first call fixes which networks are
// required and starts the timeout; later calls only count.
void Zentabi::CheckNetworksReady() {
  if (isInitialized || !networksStarted_) return;
  if (!requiredKnown_) {
    requiredKnown_ = true;
    // Required are the networks of the list in force now (after the backend's override) that
    // were actually started; a network that was never created cannot report.
    required_ = {};
    // Example: the list is MEDIATION, ADMOB and there is no mediation key. Only AdMob was created,
    // so maxNetworks becomes 1 and AdMob's report is enough.
    for (Networks n : ZTSettings::Instance().NetworkPriority) {
      auto i = static_cast<size_t>(n);
      if (i >= required_.size()) continue;
      bool created =
          n == Networks::ADMOB ? static_cast<bool>(_AdMob) : static_cast<bool>(_AppLovin);
      // The second condition counts a network listed twice only once; otherwise maxNetworks could
      // exceed the number of reports that can arrive.
      if (created && !required_[i]) {
        required_[i] = true;
        ++maxNetworks;
      }
    }
    // Readiness is still declared, so isInitialized is set and the event raised instead of leaving
    // listeners waiting for reports that cannot come.
    if (maxNetworks == 0) {
      ztlog::Warning("No network of the priority list was started; ads cannot be served.");
      OnAllNetworksReady(false);
      return;
    }
    readyTimeout_ = StartCoroutine(NetworksReadyTimeout());
  }
  // Recounted from the flags rather than incremented, so repeated reports, or reports from
  // networks that are not required, cannot push the counter past maxNetworks.
  int32_t ready = 0;
  for (size_t i = 0; i < required_.size(); ++i)
    ready += required_[i] && reported_[i] ? 1 : 0;
  networkCounter = ready;
  if (networkCounter == maxNetworks) OnAllNetworksReady(false);
}

// Measures the limit in steps so that steps ending while the app is paused are left out: 10
// seconds are 40 counted steps of 0.25.
engine::Routine Zentabi::NetworksReadyTimeout() {
  float waited = 0;
  constexpr float kStep = 0.25f;
  while (waited < kNetworksReadyTimeout) {
    co_await engine::WaitForSecondsRealtime{kStep};
    if (!appPaused_) waited += kStep;
  }
  // Zeroed before OnAllNetworksReady runs, so the routine's own id is not stopped from within
  // itself.
  readyTimeout_ = 0;
  if (isInitialized) co_return;
  // Collects the required networks that stayed silent, separated by commas, for the warning.
  std::string missing;
  for (size_t i = 0; i < required_.size(); ++i)
    if (required_[i] && !reported_[i])
      missing +=
          (missing.empty() ? "" : ", ") + std::string(Shared::EnumName(static_cast<Networks>(i)));
  ztlog::Warning("Networks " + missing + " did not report ready within " +
                 ztlog::Number(kNetworksReadyTimeout) + " seconds; ads start with the others.");
  OnAllNetworksReady(true);
}

// Reached from the full count, the empty network list or the timeout; whichever comes first wins
// and the guard ignores the rest.
void Zentabi::OnAllNetworksReady(bool timedOut) {
  if (isInitialized) return;
  // When the networks are ready in time, the waiting routine is stopped so it cannot wake later
  // and warn about missing networks.
  if (readyTimeout_ && !timedOut) StopCoroutine(readyTimeout_);
  readyTimeout_ = 0;
  ztlog::Info("All (" + std::to_string(networkCounter) +
              ") netowrks have been initialized successfully !");
  // Set before the event is raised, so handlers already see IsInitialized() as true and a report
  // arriving meanwhile ends early in CheckNetworksReady.
  isInitialized = true;
  OnNetworksInitializeEvent.Invoke();
  // The loader object is made before the first app-open request goes out.
  CreateAppOpenLoader();
  RequestAppOpen(0);
}

void Zentabi::CreateAppOpenLoader() {
  if (appOpenLoader) return;
  // The orientation's name fills the placeholder, and one without a name falls back to Landscape,
  // giving a path that ends in "Loader (Landscape)".
  std::string path =
      ztlog::Format(kLoaderPath, {Shared::EnumName(SharedUtils::GameOrientation).empty()
                                      ? std::string_view("Landscape")
                                      : Shared::EnumName(SharedUtils::GameOrientation)});
  engine::ui::RegisterUiComponentTypes();
  engine::GameObject* loader = nullptr;
  if (engine::Resources::Exists(path))
    loader = engine::InstantiateResource(world(), path, &gameObject());
  // Reached both when the resource does not exist and when instantiating it returned nothing.
  if (!loader) {
    // Toggling still works on a bare object; only the look is missing.
    engine::LogWarning("Zentabi: app-open loader template '" + path +
                       "' is missing; a plain loader object stands in");
    loader = world().CreateObject("Loader", &gameObject());
  }
  // Starts hidden; it is parented to this object, so it lives and goes with the facade.
  loader->SetActive(false);
  appOpenLoader = loader;
}

// ------------------------------------------------------------------------- consent, pauses

bool Zentabi::IsConsentRequired() const {
  ZT_PrivacyConsent* privacy = _Privacy.Get();
  // False also when consent was never started, so this alone does not prove that no consent is
  // needed.
  return privacy && privacy->IsConsentRequired();
}

void Zentabi::ShowConsentDialogue() {
  if (ZT_PrivacyConsent* privacy = _Privacy.Get()) {
    privacy->ShowConsent();
  } else {
    ztlog::Warning("The consent form cannot be shown: consent has not been started.");
  }
}

std::optional<std::string> Zentabi::GetTCFConsentString() const {
  ZT_PrivacyConsent* privacy = _Privacy.Get();
  return privacy ? privacy->GetTCFString() : std::nullopt;
}

void Zentabi::PauseBackgroundAds() {
  pauseBackgroundAds = true;
  // A resume still waiting from an earlier ad would clear the flag under this one.
  if (resumeRoutine_) StopCoroutine(resumeRoutine_);
  resumeRoutine_ = 0;
}

void Zentabi::ResumeBackgroundAds() {
  if (resumeRoutine_) StopCoroutine(resumeRoutine_);
  // Example: calls at 0 and 1.5 seconds clear the flag at 3.5, because the second call stops the
  // first wait.
  resumeRoutine_ = StartCoroutine(ResumeBackgroundAdsRoutine());
}

engine::Routine Zentabi::ResumeBackgroundAdsRoutine() {
  co_await engine::WaitForSecondsRealtime{kBackgroundAdsResumeDelay};
  // The routine forgets its own id before ending, so a later pause or resume does not try to stop
  // a finished routine.
  resumeRoutine_ = 0;
  pauseBackgroundAds = false;
}

// ---------------------------------------------------------------------------- app lifecycle

void Zentabi::OnApplicationPause(bool paused) {
  if (paused) {
    // While this is set, NetworksReadyTimeout does not count its steps.
    appPaused_ = true;
    GenericDesignEvent("app_pause");
    return;
  }
  appPaused_ = false;
  // Uses unscaled time, so the stamp does not depend on the game's time scale.
  lastResumeTime_ = world().time().unscaledTime;
  GenericDesignEvent("app_resume");
  // Coming back to the app tries an app-open ad from the current priority position, but only once
  // start-up is complete.
  if (isInitiated && isInitialized) ShowAppOpen(appOpenPriorityIndex, true);
}

void Zentabi::OnApplicationFocus(bool focused) {
  if (focused) {
    GenericDesignEvent("app_focus");
    return;
  }
  GenericDesignEvent("app_unfocus");
  // Only losing focus touches the loader; gaining focus just sends its event.
  ToggleAppOpenLoader(true);
}

void Zentabi::OnApplicationQuit() {
  GenericDesignEvent("app_quit");
}

// Handles the first scene change only, by unsubscribing itself. It marks the start-up app-open as
// already shown and then requests the other formats.
void Zentabi::OnSceneChanged(const engine::Scene&, const engine::Scene&) {
  if (sceneSubscribed_) world().activeSceneChanged.Unsubscribe(sceneSub_);
  sceneSubscribed_ = false;
  sceneSub_ = 0;
  ztlog::Info("First App Open ad disabled due to scene change event.");
  appOpenShownAtfirstStart = true;
  // Requested outside RequestAds, so the banner request does not depend on firstStart.
  RequestBanner(0);
  RequestAds();
}

void Zentabi::RequestAds() {
  // firstStart lets this batch go out once; further calls do nothing.
  if (!firstStart) return;
  firstStart = false;
  RequestMRECBanner(0);
  RequestInterstitial(0);
  RequestRewarded(0);
}

// ----------------------------------------------------------------------------- cross-promo

void Zentabi::SpotlightAdLoaded() {
  OnSpotlightAdLoadSuccessEvent.Invoke();
}
void Zentabi::SpotlightAdShown() {
  OnSpotlightAdShownEvent.Invoke();
}
void Zentabi::SpotlightAdHidden() {
  OnSpotlightAdHideEvent.Invoke();
}

// -------------------------------------------------------------------- analytics forwarders

void Zentabi::PlayButtonEvent() {
  GenericDesignEvent("play_btn");
}
void Zentabi::ShopOpenEvent() {
  GenericDesignEvent("shop_open");
}
void Zentabi::ShopExitEvent() {
  GenericDesignEvent("shop_exit");
}
void Zentabi::GamePauseEvent() {
  GenericDesignEvent("game_paused");
}
void Zentabi::GameResumeEvent() {
  GenericDesignEvent("game_resumed");
}

// Names are lower-cased on the way, so "Level_Start" and "level_start" end up as one event name.
// The progression forwarders below do the same.
void Zentabi::GenericDesignEvent(std::string_view name) {
  if (ZT_GameAnalytics* ga = _GameAnalytics.Get()) ga->GenericDesignEvent(ztlog::Lower(name));
}
void Zentabi::GenericProgressionStart(std::string_view name) {
  if (ZT_GameAnalytics* ga = _GameAnalytics.Get()) ga->GenericProgressionStart(ztlog::Lower(name));
}
void Zentabi::GenericProgressionComplete(std::string_view name) {
  if (ZT_GameAnalytics* ga = _GameAnalytics.Get())
    ga->GenericProgressionComplete(ztlog::Lower(name));
}
void Zentabi::GenericProgressionFail(std::string_view name) {
  if (ZT_GameAnalytics* ga = _GameAnalytics.Get()) ga->GenericProgressionFail(ztlog::Lower(name));
}
void Zentabi::ProgressionStart(std::string_view name, int32_t index) {
  if (ZT_GameAnalytics* ga = _GameAnalytics.Get()) ga->ProgressionStart(ztlog::Lower(name), index);
}
void Zentabi::ProgressionComplete(std::string_view name, int32_t index) {
  if (ZT_GameAnalytics* ga = _GameAnalytics.Get())
    ga->ProgressionComplete(ztlog::Lower(name), index);
}
void Zentabi::ProgressionFail(std::string_view name, int32_t index) {
  if (ZT_GameAnalytics* ga = _GameAnalytics.Get()) ga->ProgressionFail(ztlog::Lower(name), index);
}
// Unlike the event names, currency, type and item id keep their case, so callers must spell them
// the same way each time.
void Zentabi::ResourceAddedEvent(std::string_view currency, float amount,
                                 std::string_view resourceType, std::string_view itemId) {
  if (ZT_GameAnalytics* ga = _GameAnalytics.Get())
    ga->ResourceAddedEvent(std::string(currency), amount, std::string(resourceType),
                           std::string(itemId));
}
void Zentabi::ResourceSpentEvent(std::string_view currency, float amount,
                                 std::string_view resourceType, std::string_view itemId) {
  if (ZT_GameAnalytics* ga = _GameAnalytics.Get())
    ga->ResourceSpentEvent(std::string(currency), amount, std::string(resourceType),
                           std::string(itemId));
}
// In the ad events only the placement is lower-cased: ("Show", "MainMenu") is passed on as
// ("Show", "mainmenu").
void Zentabi::AppOpenEvent(std::string_view eventType, std::string_view placement) {
  if (ZT_GameAnalytics* ga = _GameAnalytics.Get())
    ga->AppOpenEvent(std::string(eventType), ztlog::Lower(placement));
}
void Zentabi::BannerEvent(std::string_view eventType, std::string_view placement) {
  if (ZT_GameAnalytics* ga = _GameAnalytics.Get())
    ga->BannerEvent(std::string(eventType), ztlog::Lower(placement));
}
void Zentabi::MRECEvent(std::string_view eventType, std::string_view placement) {
  if (ZT_GameAnalytics* ga = _GameAnalytics.Get())
    ga->MRECEvent(std::string(eventType), ztlog::Lower(placement));
}
void Zentabi::InterstitialEvent(std::string_view eventType, std::string_view placement) {
  if (ZT_GameAnalytics* ga = _GameAnalytics.Get())
    ga->InterstitialEvent(std::string(eventType), ztlog::Lower(placement));
}
void Zentabi::RewardedVideoEvent(std::string_view eventType, std::string_view placement) {
  if (ZT_GameAnalytics* ga = _GameAnalytics.Get())
    ga->RewardedVideoEvent(std::string(eventType), ztlog::Lower(placement));
}
// Called from the cross-promotion subscriptions in Awake; the app name is passed on with its case
// unchanged.
void Zentabi::VelmarAdDisplayed(std::string_view appName) {
  if (ZT_GameAnalytics* ga = _GameAnalytics.Get()) ga->VelmarAdDisplayed(std::string(appName));
}
void Zentabi::VelmarAdClicked(std::string_view appName) {
  if (ZT_GameAnalytics* ga = _GameAnalytics.Get()) ga->VelmarAdClicked(std::string(appName));
}

}  // namespace VelmarGames::Zentabi
