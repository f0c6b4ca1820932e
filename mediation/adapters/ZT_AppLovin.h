#pragma once
// The adapter of the MEDIATION network. It turns the mediation SDK's callbacks into log lines and
// parameterless notifications for the facade, keeps per-format flags for a pending load, a
// loaded view and a view on screen, and maps the settings' positions to the SDK's. It never
// retries: the facade's priority walk decides when to ask again.
//
// The SDK is reached through SdkServices on every call, never kept; callbacks reach this
// component only while it lives (its LifeToken), and every listener is removed when it goes.
#include <engine/event.h>

#include <cstdint>
#include <string>

#include "mediation/adapters/ZT_AdNetwork.h"
#include "mediation/sdk/MediationSdk.h"
#include "mediation/sdk/SdkTypes.h"
#include "mediation/settings/ZTSettings.h"

namespace VelmarGames::Zentabi {

class ZT_AppLovin : public ZT_AdNetwork {
 public:
  bool isInitialized = false;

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

  // The notifications named as on this network only; the rest are ZT_AdNetwork's.
  engine::Event<> OnAppOpenCloseEvent;
  engine::Event<> OnBannerLoadSuccess, OnBannerLoadFailed;

  /// Starts the SDK. The key itself comes from the SDK's build configuration and is not logged.
  void Initialize(const std::string& sdkKey);

  bool IsAppOpenAvailable() const override;
  bool IsInterstitialAvailable() const;
  bool IsRewardedAvailable() const;
  bool IsBannerAvailable() const { return isBannerAvailable; }
  bool IsMRECBannerAvailable() const { return isMRECBannerAvailable; }
  bool IsBannerAdShowing() const { return isBannerAdShowing; }
  bool IsMRECBannerAdShowing() const { return isMRECBannerAdShowing; }
  bool IsRequestInQueue(Sdk::AdFormat format) const override;
  void RequestFullScreen(Sdk::AdFormat format) override;
  bool IsFullScreenAvailable(Sdk::AdFormat format) const override;
  void ShowFullScreen(Sdk::AdFormat format) override;

  void RequestAppOpen() override;
  void RequestBanner();
  void RequestMRECBanner();
  void RequestInterstitial();
  void RequestRewardedVideo();

  void ShowAppOpen() override;
  engine::Event<>& AppOpenClosed() override { return OnAppOpenCloseEvent; }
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

  // Listener ids belong to the SDK that gave them; only that one may be asked to drop them.
  const Sdk::MediationNetworkSdk* listenedTo_ = nullptr;
  Sdk::MediationNetworkSdk::ListenerId initListener_ = 0, adListener_ = 0;
  RoutineId interstitialShow_ = 0;
};

}  // namespace VelmarGames::Zentabi
