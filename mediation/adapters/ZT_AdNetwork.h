#pragma once
// What the two network adapters share: the notifications the facade listens to that carry the
// same name on both, the full-screen operations the facade drives alike on either network, and
// the scaffolding of an adapter (its callbacks' liveness, the once-only start, the pending
// flags by format, the MREC position table).
#include <engine/event.h>
#include <engine/object.h>

#include <array>

#include "mediation/sdk/SdkTypes.h"
#include "mediation/settings/ZTSettings.h"

namespace VelmarGames::Zentabi {

class ZT_AdNetwork : public engine::Component {
 public:
  engine::Event<> OnNetworkInitializeSuccess;
  engine::Event<> OnAppOpenShowEvent, OnAppOpenLoadSuccessEvent, OnAppOpenLoadFailedEvent;
  engine::Event<> OnBannerShowEvent, OnBannerHideEvent, OnBannerDestroyEvent;
  engine::Event<> OnMRECBannerShowEvent, OnMRECBannerHideEvent, OnMRECBannerDestroyEvent,
      OnMRECBannerLoadSuccessEvent, OnMRECBannerLoadFailedEvent;
  engine::Event<> OnInterstitialShowEvent, OnInterstitialCloseEvent, OnInterstitialLoadSuccessEvent,
      OnInterstitialLoadFailedEvent;
  engine::Event<> OnRewardedShowEvent, OnRewardedCloseEvent, OnRewardedCompleteEvent,
      OnRewardedLoadSuccessEvent, OnRewardedLoadFailedEvent;
  // A full-screen ad that could not be displayed: the facade lets background ads go again.
  engine::Event<> OnAppOpenShowFailedEvent, OnInterstitialShowFailedEvent,
      OnRewardedShowFailedEvent;

  /// Whether a load of that format is pending.
  virtual bool IsRequestInQueue(Sdk::AdFormat format) const = 0;

  // App-open ads.
  virtual void RequestAppOpen() = 0;
  virtual bool IsAppOpenAvailable() const = 0;
  virtual void ShowAppOpen() = 0;
  /// The app-open close notification, named differently on each network.
  virtual engine::Event<>& AppOpenClosed() = 0;

  // Interstitials and rewarded videos, by format (another format does nothing, answers false).
  virtual void RequestFullScreen(Sdk::AdFormat format) = 0;
  virtual bool IsFullScreenAvailable(Sdk::AdFormat format) const = 0;
  virtual void ShowFullScreen(Sdk::AdFormat format) = 0;

  /// The notifications of an interstitial or a rewarded video (a reward only for the latter).
  struct FullScreenEvents {
    engine::Event<>& loadSuccess;
    engine::Event<>& loadFailed;
    engine::Event<>& shown;
    engine::Event<>& closed;
    engine::Event<>& showFailed;
  };
  FullScreenEvents EventsOf(Sdk::AdFormat format);

 protected:
  /// True the first time; later calls log that `network` is already starting.
  bool FirstInitialize(const char* network);
  /// The one of five flags (app-open, banner, MREC, interstitial, rewarded) for `format`.
  static bool ByFormat(Sdk::AdFormat format, std::array<bool, Sdk::kAdFormatCount> flags) {
    return flags[static_cast<size_t>(format)];
  }
  /// The SDK position of each settings MREC position TOP .. CENTER; any other value logs
  /// `warning` and gives `fallback`.
  template <class Position>
  static Position MrecPositionFrom(MRECPositions position, const std::array<Position, 7>& table,
                                   Position fallback, const char* warning) {
    const auto i = static_cast<int32_t>(position) - static_cast<int32_t>(MRECPositions::TOP);
    if (i >= 0 && i < static_cast<int32_t>(table.size())) return table[static_cast<size_t>(i)];
    WarnPosition(warning);
    return fallback;
  }

  Sdk::LifeToken life_;  // the SDK calls back only while it lives

 private:
  static void WarnPosition(const char* warning);
  bool initializeCalled_ = false;
};

}  // namespace VelmarGames::Zentabi
