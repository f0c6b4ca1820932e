#pragma once
// The adapter of the ADMOB network, reached directly through the direct ad SDK. It holds the
// loaded ads and views itself (one per format; a new request replaces the old one), gives
// app-open ads a one-hour life, and creates banner and MREC views that show themselves once
// loaded. SDK callbacks become log lines and parameterless notifications for the facade.
//
// Callbacks carry the ad's handle, so a late answer for an ad this adapter no longer holds is
// dropped; every callback dies with the component (its LifeToken).
#include <engine/event.h>
#include <engine/routine.h>

#include <string>
#include <vector>

#include "mediation/adapters/ZT_AdNetwork.h"
#include "mediation/sdk/DirectAdSdk.h"
#include "mediation/sdk/SdkTypes.h"
#include "mediation/settings/ZTSettings.h"

namespace VelmarGames::Zentabi {

class ZT_AdMob : public ZT_AdNetwork {
 public:
  static constexpr const char* prefix = "AdMob: ";
  static constexpr const char* networkName = "admob";
  static constexpr double APPOPEN_TIMEOUT = 3600;  // seconds a loaded app-open ad lives
  /// Seconds an ad that was shown is kept after its close once a new request replaced it, so
  /// that callbacks still due from its show (a reward after the close) are delivered.
  static constexpr double kRetiredAdLife = 10;
  /// A shown ad whose close never comes is let go after this many seconds.
  static constexpr double kShownAdMaxLife = 600;

  AdMobAdUnits adUnits;
  Sdk::AdHandle appOpenAd;
  double appOpenExpireTime = 0;  // real seconds (world clock) when the held app-open ad expires
  Sdk::AdHandle mrecBannerAd, bannerAd;
  Sdk::AdHandle interstitialAd, rewardedAd;
  bool isAppOpenRequestInQueue = false;
  bool isMRECRequestInQueue = false;
  bool isBannerRequestInQueue = false;
  bool isInterstitialRequestInQueue = false;
  bool isrewardedRequestInQueue = false;
  bool isMRECAdShowing = false;
  bool isBannerAdShowing = false;
  Sdk::ViewPosition mrecPosition = Sdk::ViewPosition::Bottom;

  // The notifications named as on this network only; the rest are ZT_AdNetwork's.
  engine::Event<> OnAppOpenClosedEvent;
  engine::Event<> OnBannerLoadSuccessEvent, OnBannerLoadFailedEvent;

  void Initialize();
  bool IsInitialized() const { return initialized_; }

  void RequestAppOpen() override;
  bool IsAppOpenAvailable() const override;
  void ShowAppOpen() override;
  engine::Event<>& AppOpenClosed() override { return OnAppOpenClosedEvent; }

  void RequestMRECBanner();
  bool IsMRECBannerAvailable() const { return !mrecBannerAd.IsNull(); }
  bool IsMRECBannerAdShowing() const { return isMRECAdShowing; }
  void ShowMRECBanner();
  void HideMRECBanner();
  void DestroyMRECBanner();

  void RequestBanner();
  bool IsBannerAvailable() const { return !bannerAd.IsNull(); }
  bool IsBannerAdShowing() const { return isBannerAdShowing; }
  void ShowBanner();
  void HideBanner();
  void DestroyBanner();

  void RequestInterstitial();
  bool IsInterstitialAvailable() const;
  void ShowInterstitial();

  void RequestRewarded();
  bool IsRewardedAvailable() const;
  void ShowRewarded();

  bool IsRequestInQueue(Sdk::AdFormat format) const override;
  void RequestFullScreen(Sdk::AdFormat format) override;
  bool IsFullScreenAvailable(Sdk::AdFormat format) const override;
  void ShowFullScreen(Sdk::AdFormat format) override;

  /// The sample units written into adUnits in test mode: Apple's on Apple, Google's on every
  /// other platform, so that test mode never asks for a live unit.
  static AdMobAdUnits TestAdUnits(Shared::Platforms platform);
  static Sdk::ViewPosition MRECPositionFor(MRECPositions position);

  void OnDestroy() override;

 private:
  void OnInitialized(const Sdk::InitializationStatus& status);
  Sdk::AdRequest NewRequest() const;
  /// Replaces the held ad of a format: an ad that was shown lives on a little (see
  /// kRetiredAdLife); any other is destroyed now.
  void Release(Sdk::AdHandle& ad, Sdk::AdFormat format);
  bool IsHeldOrShown(Sdk::AdHandle ad, Sdk::AdHandle held) const;
  engine::Routine DestroyLater(Sdk::AdHandle ad);
  void MarkClosed(Sdk::AdHandle ad);
  Sdk::DirectAdCallbacks FullScreenCallbacks(Sdk::AdFormat format);
  Sdk::DirectAdCallbacks ViewCallbacks(Sdk::AdFormat format);
  void OnFullScreenLoaded(Sdk::AdFormat format, Sdk::AdHandle ad, const Sdk::ResponseInfo& info);
  void OnFullScreenLoadFailed(Sdk::AdFormat format, Sdk::AdHandle ad,
                              const Sdk::DirectAdError& error);
  void OnViewLoaded(Sdk::AdFormat format, Sdk::AdHandle view, const Sdk::ResponseInfo& info);
  void OnViewLoadFailed(Sdk::AdFormat format, Sdk::AdHandle view, const Sdk::DirectAdError& e);
  double Now() const;

  // Handles belong to the SDK that made them; another one must never be handed them.
  const Sdk::DirectAdNetworkSdk* madeBy_ = nullptr;
  bool initialized_ = false;
  // Hidden by the game: a view that finishes loading afterwards stays hidden.
  bool mrecHeldBack_ = false, bannerHeldBack_ = false;
  // Ads handed to the SDK's show and not yet destroyed: their close and reward still count.
  struct ShownAd {
    Sdk::AdHandle ad;
    bool closed = false;
  };
  std::vector<ShownAd> shown_;
  const ShownAd* FindShown(Sdk::AdHandle ad) const;
};

/// Placeholder of a further network; it has no behaviour and nothing creates it.
class ZT_IronSource : public engine::Component {};

}  // namespace VelmarGames::Zentabi
