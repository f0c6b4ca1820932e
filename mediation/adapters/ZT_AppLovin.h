#pragma once
// The adapter of the MEDIATION network. It turns the mediation SDK's callbacks into log lines and
// parameterless notifications for the facade, keeps per-format flags for a pending load, a
// loaded view and a view on screen, and maps the settings' positions to the SDK's. It never
// retries: the facade's priority walk decides when to ask again.
//
// The SDK is reached through SdkServices on every call, never kept; callbacks reach this
// component only while it lives (its LifeToken), and every listener is removed when it goes.
#include <engine/event.h>
#include <engine/object.h>

#include <cstdint>
#include <string>

#include "mediation/sdk/MediationSdk.h"
#include "mediation/sdk/SdkTypes.h"
#include "mediation/settings/ZTSettings.h"

namespace VelmarGames::Zentabi {

class ZT_AppLovin : public engine::Component {
 public:
  bool isInitialized = false;
  engine::Event<> OnNetworkInitializeSuccess;

  std::string AppOpenAdUnitId, BannerAdUnitId, MRECAdUnitId, InterstitialAdUnitId, RewardedAdUnitId;

  bool isAppOpenRequestInQueue = false;
  bool isBannerRequestInQueue = false;
  bool isMRECBannerRequestInQueue = false;
  bool isInterstitialRequestInQueue = false;
  bool isRewardedRequestInQueue = false;
  bool isBannerAvailable = false;
  bool isMRECBannerAvailable = false;
  bool isBannerAdShowing = false;
  bool isMRECBannerAdShowing = false;
  Sdk::ScreenPosition bannerPosition = Sdk::ScreenPosition::TopCenter;
  Sdk::ScreenPosition mrecPosition = Sdk::ScreenPosition::BottomLeft;
  int32_t interstitialRetryAttempt = 0;
  int32_t rewardedRetryAttempt = 0;

  engine::Event<> OnAppOpenShowEvent, OnAppOpenLoadSuccessEvent, OnAppOpenLoadFailedEvent,
      OnAppOpenCloseEvent;
  engine::Event<> OnBannerShowEvent, OnBannerHideEvent, OnBannerDestroyEvent, OnBannerLoadSuccess,
      OnBannerLoadFailed;
  engine::Event<> OnMRECBannerShowEvent, OnMRECBannerHideEvent, OnMRECBannerDestroyEvent,
      OnMRECBannerLoadSuccessEvent, OnMRECBannerLoadFailedEvent;
  engine::Event<> OnInterstitialShowEvent, OnInterstitialCloseEvent, OnInterstitialLoadSuccessEvent,
      OnInterstitialLoadFailedEvent;
  engine::Event<> OnRewardedShowEvent, OnRewardedCloseEvent, OnRewardedCompleteEvent,
      OnRewardedLoadSuccessEvent, OnRewardedLoadFailedEvent;
  // A full-screen ad that could not be displayed: the facade lets background ads go again.
  engine::Event<> OnAppOpenShowFailedEvent, OnInterstitialShowFailedEvent,
      OnRewardedShowFailedEvent;

  /// Starts the SDK. The key itself comes from the SDK's build configuration and is not logged.
  void Initialize(const std::string& sdkKey);

  bool IsAppOpenAvailable() const;
  bool IsInterstitialAvailable() const;
  bool IsRewardedAvailable() const;
  bool IsBannerAvailable() const { return isBannerAvailable; }
  bool IsMRECBannerAvailable() const { return isMRECBannerAvailable; }
  bool IsBannerAdShowing() const { return isBannerAdShowing; }
  bool IsMRECBannerAdShowing() const { return isMRECBannerAdShowing; }
  /// Whether a load of that format is pending.
  bool IsRequestInQueue(Sdk::AdFormat format) const;

  void RequestAppOpen();
  void RequestBanner();
  void RequestMRECBanner();
  void RequestInterstitial();
  void RequestRewardedVideo();

  void ShowAppOpen();
  void ShowBanner();
  void ShowMRECBanner();
  /// Shows after the settings' AdDelay of real time, paused game or not.
  void ShowInterstitial();
  /// Shows only when the SDK has the ad ready.
  void ShowRewardedVideo();
  void HideBanner();
  void DestroyBanner();
  void HideMRECBanner();
  void DestroyMRECBanner();

  static Sdk::ScreenPosition BannerPositionFor(BannerPositions position);
  static Sdk::ScreenPosition MRECPositionFor(MRECPositions position);

  void OnDestroy() override;

 private:
  void OnSdkInitialized();
  void Subscribe();
  void OnLoaded(Sdk::AdFormat format, const Sdk::MediationAdInfo& info);
  void OnLoadFailed(Sdk::AdFormat format, const Sdk::MediationError& error);
  void OnDisplayed(Sdk::AdFormat format, const Sdk::MediationAdInfo& info);
  void OnDisplayFailed(Sdk::AdFormat format, const Sdk::MediationError& error);
  void OnHidden(Sdk::AdFormat format, const Sdk::MediationAdInfo& info);
  void OnClicked(Sdk::AdFormat format, const Sdk::MediationAdInfo& info);
  void OnRevenuePaid(Sdk::AdFormat format, const Sdk::MediationAdInfo& info);
  void OnReward(const Sdk::MediationAdInfo& info);
  engine::Routine ShowInterstitialAfterDelay(float seconds);

  Sdk::LifeToken life_;
  // Listener ids belong to the SDK that gave them; only that one may be asked to drop them.
  const Sdk::MediationNetworkSdk* listenedTo_ = nullptr;
  Sdk::MediationNetworkSdk::ListenerId initListener_ = 0, adListener_ = 0;
  RoutineId interstitialShow_ = 0;
  bool initializeCalled_ = false;
};

}  // namespace VelmarGames::Zentabi
