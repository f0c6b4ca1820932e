#pragma once
// The game's one door to ads: it checks that the mediation package is there and has started,
// checks the project's and the placement's switches, logs what it does, and forwards with the
// first network of the priority list. A request made before the package has started is dropped.
#include <engine/object.h>

#include <string_view>

#include "shared/Records.h"

namespace VelmarGames::Pellux {

class AdsManager {
 public:
  /// A Zentabi instance that has finished starting; otherwise a line and false.
  static bool IsZTAvailable();
  /// Interstitial at a placement: false only when the placement is not defined.
  static bool ShowAds(Shared::PlacementNames placement);
  static void ShowAdvertisement(Shared::PlacementNames placement);
  static void ShowBanner();
  static void HideBanner();
  static void ShowMRECBanner();
  static void HideMRECBanner();
  static void ShowRewardedVideo(std::string_view placementName);
  /// Asks the mediation package even while it is starting; false without one.
  static bool IsRewardVideoAvailable();
  static void ShowSpotlightVideo();
  static void HideSpotlightVideo();
  /// Forwarded whenever a Zentabi instance exists, started or not.
  static void PauseBackgroundAds();
  static void ResumeBackgroundAds();
};

/// Asks for the pause-screen interstitial, an MREC and a banner when its scene opens.
class AdsCaller : public engine::Component {
 public:
  void Start() override { RunAds(); }
  void RunAds();
};

/// Asks for an MREC and a banner when its scene opens.
class RunAds : public engine::Component {
 public:
  void Start() override { RunAdsFunc(); }
  void RunAdsFunc();
};

}  // namespace VelmarGames::Pellux
