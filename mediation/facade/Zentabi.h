#pragma once
// The mediation package's one entry point: a persistent component on the object "Zentabi".
// It runs the start-up order (consent, ad configuration, AdMob and cross-promotion, the mediation
// network when a key exists, analytics, the first app-open once the networks are ready), reacts
// to the app's pause, focus and quit, and carries the ad operations of every format (their
// bodies live in mediation/formats/) and the analytics forwarders.
//
// Sections: static events · state (the package's own fields) · start-up · app lifecycle ·
// ad operations · analytics forwarders · internals.
#include <engine/event.h>
#include <engine/handle.h>
#include <engine/object.h>
#include <engine/routine.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mediation/sdk/SdkTypes.h"
#include "shared/Records.h"
#include "shared/Singleton.h"

namespace engine {
struct Scene;
}

namespace VelmarGames::Zentabi {

class ZT_PrivacyConsent;
class ZT_AppTracking;
class ZT_IronSource;
class ZT_AppLovin;
class ZT_AdMob;
class ZT_VelmarAds;
class ZT_GameAnalytics;

class Zentabi : public SingletonPersistent<Zentabi> {
 public:
  // ------------------------------------------------------------------------- static events
  // Plain notifications without arguments. They outlive any one facade: a subscriber removes
  // its own handler when it goes.
  static inline engine::Event<> OnNetworksInitializeEvent;
  static inline engine::Event<> OnNetworksInitializeFailEvent;  // declared; never raised
  static inline engine::Event<> OnAppOpenLoadSuccessEvent;
  static inline engine::Event<> OnAppOpenShowEvent;
  static inline engine::Event<> OnAppOpenLoadFailedEvent;
  static inline engine::Event<> OnAppOpenClosedEvent;
  static inline engine::Event<> OnBannerAdLoadSuccessEvent;
  static inline engine::Event<> OnBannerAdLoadFailedEvent;
  static inline engine::Event<> OnBannerAdShowEvent;
  static inline engine::Event<> OnBannerAdHideEvent;
  static inline engine::Event<> OnBannerAdDestroyEvent;
  static inline engine::Event<> OnMRECBannerAdLoadSuccessEvent;
  static inline engine::Event<> OnMRECBannerAdLoadFailedEvent;
  static inline engine::Event<> OnMRECBannerAdShowEvent;
  static inline engine::Event<> OnMRECBannerAdHideEvent;
  static inline engine::Event<> OnMRECBannerAdDestroyEvent;
  static inline engine::Event<> OnInterstitialAdLoadSuccessEvent;
  static inline engine::Event<> OnInterstitialAdLoadFailedEvent;
  static inline engine::Event<> OnInterstitialAdShownEvent;
  static inline engine::Event<> OnInterstitialAdClosedEvent;
  static inline engine::Event<> OnRewardedVideoLoadSuccessEvent;
  static inline engine::Event<> OnRewardedVideoLoadFailedEvent;
  static inline engine::Event<> OnRewardedVideoOpenEvent;
  static inline engine::Event<> OnRewardedVideoCompleteEvent;
  static inline engine::Event<> OnSpotlightAdLoadSuccessEvent;
  static inline engine::Event<> OnSpotlightAdShownEvent;
  static inline engine::Event<> OnSpotlightAdHideEvent;
  /// Drops every subscriber of the 27 events (a new run in the same process, tests).
  static void ClearStaticEvents();

  // ---------------------------------------------------------------------------------- state
  std::optional<std::string> MED_KEY;  // none or empty: no mediation network is started
  bool ConsentState = false;           // the user's consent, as the networks were told
  bool isInitiated = false;            // the start-up sequence has begun (set once)
  bool isInitialized = false;          // the networks of the priority list are ready
  float adTimer = 0;                   // the settings' timer, copied at start (not used)
  engine::Handle<ZT_PrivacyConsent> _Privacy;
  engine::Handle<ZT_AppTracking> _AppTracking;  // not created on Android
  engine::Handle<ZT_IronSource> _IronSource;    // never created
  engine::Handle<ZT_AppLovin> _AppLovin;
  engine::Handle<ZT_AdMob> _AdMob;
  engine::Handle<ZT_VelmarAds> _VelmarAds;
  engine::Handle<ZT_GameAnalytics> _GameAnalytics;
  int32_t maxNetworks = 0;     // networks of the effective priority list that were started
  int32_t networkCounter = 0;  // how many of them have reported ready
  int32_t appOpenPriorityIndex = 0, bannerPriorityIndex = 0, mrecPriorityIndex = 0,
          interstitialPriorityIndex = 0, rewardedPriorityIndex = 0;
  int32_t appOpenRetryAttempt = 0, bannerRetryAttempt = 0, mrecRetryAttempt = 0,
          interstitialRetryAttempt = 0, rewardedRetryAttempt = 0;
  bool firstStart = true;
  bool appOpenShownAtfirstStart = false;
  bool pauseBackgroundAds = false;
  engine::Handle<engine::GameObject> appOpenLoader;
  std::optional<std::vector<Shared::AdConfig>> adConfigs;
  std::optional<std::vector<Shared::CampaignData>> campaignsData;

  bool GetConsentState() const { return ConsentState; }
  ZT_AdMob* AdMob() const;
  std::optional<std::vector<Shared::CampaignData>>& CampaignsData() { return campaignsData; }

  // Timing (seconds).
  static constexpr float kBackgroundAdsResumeDelay = 2;  // real time
  static constexpr float kLoaderAutoHide = 2;            // real time
  static constexpr float kAppOpenNoFillDelay = 5, kMrecNoFillDelay = 5;
  static constexpr float kInterstitialNoFillDelay = 15, kRewardedNoFillDelay = 15;
  /// Readiness waits this long (real time, app pauses excluded) for every network; then ads
  /// start with the networks that did report.
  static constexpr float kNetworksReadyTimeout = 10;
  /// A load with no answer after this long (real time, pauses excluded) counts as failed, so a
  /// network that never answers does not hold the format back.
  static constexpr float kLoadAnswerTimeout = 45;
  /// A reward that arrives after its ad closed still counts within this long (real time since
  /// the close, or since the app came back when it was paused after the close).
  static constexpr float kRewardAfterCloseGrace = 5;
  static constexpr const char* kLoaderPath = "VelmarGames/Zentabi/Loader/Prefabs/Loader ({0})";
  /// 2^min(6, attempt) seconds: the wait after `attempt` full passes without a fill.
  static float BackoffSeconds(int32_t attempt);

  // ------------------------------------------------------------------------------ start-up
  /// Starts the package; either list may be absent. A repeated call only replaces the lists.
  void Initialize(std::optional<std::vector<Shared::AdConfig>> configs,
                  std::optional<std::vector<Shared::CampaignData>> campaigns);
  /// isInitiated and isInitialized both set.
  bool IsInitialized() const { return isInitiated && isInitialized; }
  bool IsConsentRequired() const;
  void ShowConsentDialogue();
  std::optional<std::string> GetTCFConsentString() const;
  void PauseBackgroundAds();
  /// Clears pauseBackgroundAds after 2 seconds of real time (a later call restarts the wait).
  void ResumeBackgroundAds();

  void StartMediation();
  void SetMediationKeys();
  void StartAppTracking();
  void OnAppTrackingComplete(int32_t state);
  void InitializeNetworks();
  void InitializeMediation();
  void InitializeAnalytics();
  void InitializeAttribution() {}
  /// One network reported ready (a repeated report of the same network counts once).
  void NetworkInitialized(Shared::Networks network);
  void RequestAds();

  // ------------------------------------------------------------------------- app lifecycle
  void Awake() override;
  void OnDestroy() override;
  void OnApplicationPause(bool paused) override;
  void OnApplicationFocus(bool focused) override;
  void OnApplicationQuit() override;
  bool IsApplicationPaused() const { return appPaused_; }

  // ------------------------------------------------------------------------- ad operations
  void RequestAppOpen(int32_t priority);
  void RequestBanner(int32_t priority);
  void RequestMRECBanner(int32_t priority);
  void RequestInterstitial(int32_t priority);
  void RequestRewarded(int32_t priority);
  void RequestAppOpenDelayed(float delay);
  void RequestBannerDelayed(float delay);
  void RequestMRECBannerDelayed(float delay);
  void RequestInterstitialDelayed(float delay);
  void RequestRewardedDelayed(float delay);

  bool IsAppOpenAvailable(int32_t priority);
  bool IsBannerAvailable(int32_t priority);
  bool IsMRECBannerAvailable(int32_t priority);
  /// Not ready: asks that network for a load and answers false.
  bool IsInterstitialAvailable(int32_t priority);
  /// MEDIATION not ready: asks it for a load and answers false.
  bool IsRewardedVideoAvailable(int32_t priority);
  bool IsBannerShowing() const;
  bool IsMRECBannerShowing() const;

  void ShowAppOpen(int32_t priority, bool checkAds);
  void ShowBanner(int32_t priority);
  void HideBanner();
  void DestroyBanner();
  void ShowMRECBanner(int32_t priority);
  void HideMRECBanner();
  void DestroyMRECBanner();
  void ShowInterstitial(std::string_view placement, int32_t priority);
  /// The game grants the reward on OnRewardedVideoCompleteEvent, raised at most once per
  /// completed view.
  void ShowRewardedVideo(std::string_view placement, int32_t priority);
  void ShowSpotlightAd();
  void HideSpotlightAd();
  bool IsSpotlightAdAvailable();
  void ToggleAppOpenLoader(bool state);

  // Called back by the cross-promotion adapter.
  void SpotlightAdLoaded();
  void SpotlightAdShown();
  void SpotlightAdHidden();

  // ------------------------------------------------------------------- analytics forwarders
  // Each does nothing while the analytics adapter is absent.
  void PlayButtonEvent();
  void ShopOpenEvent();
  void ShopExitEvent();
  void GamePauseEvent();
  void GameResumeEvent();
  void GenericDesignEvent(std::string_view name);
  void GenericProgressionStart(std::string_view name);
  void GenericProgressionComplete(std::string_view name);
  void GenericProgressionFail(std::string_view name);
  void ProgressionStart(std::string_view name, int32_t index);
  void ProgressionComplete(std::string_view name, int32_t index);
  void ProgressionFail(std::string_view name, int32_t index);
  void ResourceAddedEvent(std::string_view currency, float amount, std::string_view resourceType,
                          std::string_view itemId);
  void ResourceSpentEvent(std::string_view currency, float amount, std::string_view resourceType,
                          std::string_view itemId);
  void AppOpenEvent(std::string_view eventType, std::string_view placement);
  void BannerEvent(std::string_view eventType, std::string_view placement);
  void MRECEvent(std::string_view eventType, std::string_view placement);
  void InterstitialEvent(std::string_view eventType, std::string_view placement);
  void RewardedVideoEvent(std::string_view eventType, std::string_view placement);
  void VelmarAdDisplayed(std::string_view appName);
  void VelmarAdClicked(std::string_view appName);

  // ----------------------------------------------------------------------------- internals
  /// The network at a position of the priority list; none past its end.
  static std::optional<Shared::Networks> NetworkAt(int32_t priority);
  /// Whether a load of the format is pending in the facade's walk.
  bool IsLoadPending(Sdk::AdFormat format) const;
  /// Whether a delayed re-request of the format is waiting.
  bool IsRetryScheduled(Sdk::AdFormat format) const;

 private:
  // The request side of one format: at most one load and one delayed re-request at a time.
  struct FormatRun {
    bool loading = false;
    uint64_t serial = 0;  // bumped at each attach; a handler of another serial is stale
    RoutineId retry = 0;
    RoutineId answerTimeout = 0;
  };
  // One full-screen show, so that its close and reward count once.
  struct ShowRun {
    uint64_t serial = 0;
    bool open = false;  // shown and not yet closed or failed
    bool displayed = false;
    bool rewarded = false;
    bool closed = false;
    double closedAt = 0;
  };

  // Start-up.
  void OnConsentInitialized();
  void OnAllNetworksReady(bool timedOut);
  void CreateAppOpenLoader();
  void CheckNetworksReady();
  engine::Routine NetworksReadyTimeout();
  engine::Routine ResumeBackgroundAdsRoutine();
  void OnSceneChanged(const engine::Scene& from, const engine::Scene& to);
  void Unsubscribe();

  // Walk helpers (mediation/formats/).
  FormatRun& Run(Sdk::AdFormat format) { return runs_[static_cast<size_t>(format)]; }
  int32_t& PriorityIndex(Sdk::AdFormat format);
  int32_t& RetryAttempt(Sdk::AdFormat format);
  /// Refuses (with a line) a request while a load of the format is pending or the network
  /// already holds a ready ad.
  bool MayRequest(Sdk::AdFormat format, Shared::Networks network);
  /// The list is exhausted: back to position 0, one more pass counted, re-request after the
  /// backoff.
  void PassExhausted(Sdk::AdFormat format);
  uint64_t BeginLoad(Sdk::AdFormat format, Shared::Networks network, int32_t priority);
  /// True when `serial` is the current load of the format; ends it.
  bool EndLoad(Sdk::AdFormat format, uint64_t serial);
  bool NetworkHasReady(Sdk::AdFormat format, Shared::Networks network) const;
  void RequestAt(Sdk::AdFormat format, int32_t priority);
  void RequestDelayed(Sdk::AdFormat format, float delay);
  engine::Routine DelayedRequest(Sdk::AdFormat format, float delay);
  engine::Routine LoadAnswerTimeout(Sdk::AdFormat format, uint64_t serial, int32_t priority,
                                    Shared::Networks network);
  engine::Routine LoaderAutoHide();
  /// A reward notification of the current rewarded show: true when it is paid now.
  bool AcceptReward();
  void OnFullScreenClosed(Sdk::AdFormat format);
  ShowRun& ShowOf(Sdk::AdFormat format);

  // Interstitials and rewarded videos share one walk (mediation/formats/ZentabiFullScreen.cpp).
 public:
  struct FullScreenKind;  // what tells the two apart

 private:
  void RequestFullScreen(const FullScreenKind& kind, int32_t priority);
  void LoadFullScreen(const FullScreenKind& kind, int32_t p, Shared::Networks n);
  bool IsFullScreenAvailable(const FullScreenKind& kind, int32_t priority);
  void ShowFullScreen(const FullScreenKind& kind, std::string_view placement, int32_t priority);

  // Per format.
  void LoadAppOpen(int32_t p, Shared::Networks n);
  void LoadBanner(int32_t p);
  void LoadMrec(int32_t p);
  void OnAppOpenLoaded(uint64_t serial, Shared::Networks n);
  void OnAppOpenLoadFailed(uint64_t serial, Shared::Networks n, int32_t p);
  void SetUpStartupAppOpenHook();
  bool SpotlightAllowed();

  std::array<FormatRun, Sdk::kAdFormatCount> runs_;
  ShowRun appOpenShow_, interstitialShow_, rewardedShow_;
  uint64_t lastShowSerial_ = 0;
  bool appPaused_ = false;
  double lastResumeTime_ = -1;
  bool networksStarted_ = false;
  bool requiredKnown_ = false;
  std::array<bool, 2> required_{};  // per Networks value: started and in the effective list
  std::array<bool, 2> reported_{};
  RoutineId resumeRoutine_ = 0;
  RoutineId loaderRoutine_ = 0;
  RoutineId readyTimeout_ = 0;
  engine::SubscriptionId consentSub_ = 0, consentChangedSub_ = 0, pauseAdsSub_ = 0,
                         resumeAdsSub_ = 0, trackingSub_ = 0, sceneSub_ = 0;
  engine::SubscriptionId spotlightLoadedSub_ = 0, spotlightShownSub_ = 0, spotlightHiddenSub_ = 0,
                         velmarDisplayedSub_ = 0, velmarClickedSub_ = 0;
  engine::SubscriptionId firstStartCloseHook_ = 0;  // on OnAppOpenClosedEvent
  bool sceneSubscribed_ = false;
};

}  // namespace VelmarGames::Zentabi
