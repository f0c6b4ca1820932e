// Interstitials and rewarded videos: the request along the priority list, the show that holds
// background ads back until the ad is gone, and the reward, granted at most once per view.
#include "mediation/formats/FormatsInternal.h"

namespace VelmarGames::Zentabi {

using namespace formats;

namespace {
bool AnyFullScreenNetwork(const Zentabi& z) {
  for (Networks n : ZTSettings::Instance().NetworkPriority)
    if ((n == Networks::ADMOB && z._AdMob) || (n == Networks::MEDIATION && z._AppLovin))
      return true;
  return false;
}
}  // namespace

// ---------------------------------------------------------------------------- interstitial

void Zentabi::RequestInterstitial(int32_t priority) {
  priority = CheckedPriority(priority, "RequestInterstitial");
  bool ads = ZTSettings::IsAdvertisementsEnabled();
  if (!ads) {
    ztlog::Info(std::string("Interstitial ad request refused. Ads enabled: ") + ztlog::Bool(ads));
    return;
  }
  if (priority >= ListSize()) {
    PassExhausted(AdFormat::Interstitial);
    return;
  }
  Networks n = *NetworkAt(priority);
  if (!IsKnown(n)) {
    ztlog::Warning("Invalid network value (" + NetworkName(n) + ") for Interstitial ad.");
    return;
  }
  bool exists = n == Networks::ADMOB ? static_cast<bool>(_AdMob) : static_cast<bool>(_AppLovin);
  if (!exists) {
    if (AnyFullScreenNetwork(*this)) RequestInterstitial(priority + 1);
    return;
  }
  if (!MayRequest(AdFormat::Interstitial, n)) return;
  interstitialPriorityIndex = priority;
  ztlog::Info("Requesting interstitial for network: " + NetworkName(n));
  LoadInterstitial(priority, n);
}

void Zentabi::LoadInterstitial(int32_t p, Networks n) {
  uint64_t serial = BeginLoad(AdFormat::Interstitial, n, p);
  auto loaded = [serial, n](Zentabi& z) {
    if (!z.EndLoad(AdFormat::Interstitial, serial)) return;
    ztlog::Info(HandlerName(n) + " Interstitial Ad Loaded !");
    z.interstitialRetryAttempt = 0;
    OnInterstitialAdLoadSuccessEvent.Invoke();
  };
  auto failed = [serial, n, p](Zentabi& z) {
    if (!z.EndLoad(AdFormat::Interstitial, serial)) return;
    ztlog::Info(HandlerName(n) + " Interstitial Ad Failed to load !");
    OnInterstitialAdLoadFailedEvent.Invoke();
    z.RequestInterstitial(p + 1);
  };
  auto shown = [n](Zentabi& z) {
    if (!z.interstitialShow_.open || z.interstitialShow_.displayed) return;
    z.interstitialShow_.displayed = true;
    ztlog::Info(HandlerName(n) + " Interstitial Ad Displayed !");
    OnInterstitialAdShownEvent.Invoke();
  };
  if (n == Networks::MEDIATION) {
    ZT_AppLovin* a = _AppLovin.Get();
    Attach(a->OnInterstitialLoadSuccessEvent, this, loaded);
    Attach(a->OnInterstitialLoadFailedEvent, this, failed);
    Attach(a->OnInterstitialShowEvent, this, shown);
    a->RequestInterstitial();
  } else {
    ZT_AdMob* a = _AdMob.Get();
    Attach(a->OnInterstitialLoadSuccessEvent, this, loaded);
    Attach(a->OnInterstitialLoadFailedEvent, this, failed);
    Attach(a->OnInterstitialShowEvent, this, shown);
    a->RequestInterstitial();
  }
}

bool Zentabi::IsInterstitialAvailable(int32_t priority) {
  std::optional<Networks> n = NetworkAt(priority);
  if (!n) return false;
  ztlog::Info("Checking availability of interstitial for network: " + NetworkName(*n));
  if (!IsKnown(*n)) {
    ztlog::Warning("Invalid network value (" + NetworkName(*n) + ") for interstitial ad.");
    return false;
  }
  if (NetworkHasReady(AdFormat::Interstitial, *n)) return true;
  // Through the walk, so the answer is heard and no second load starts while one runs.
  RequestInterstitial(priority);
  return false;
}

void Zentabi::ShowInterstitial(std::string_view placement, int32_t priority) {
  priority = CheckedPriority(priority, "ShowInterstitial");
  bool ads = ZTSettings::IsAdvertisementsEnabled();
  if (!ads) {
    ztlog::Info(std::string("Interstitial ad show refused. Ads enabled: ") + ztlog::Bool(ads));
    return;
  }
  if (interstitialShow_.open || rewardedShow_.open) {
    ztlog::Info("Interstitial ad show refused: a full-screen ad is already on screen.");
    return;
  }
  if (priority >= ListSize()) {
    RequestInterstitialDelayed(kInterstitialNoFillDelay);
    ztlog::Info("Interstitial Ad Failed to show: No Fill !");
    InterstitialEvent("fail", placement);
    return;
  }
  Networks n = *NetworkAt(priority);
  if (!IsKnown(n)) {
    ztlog::Warning("Invalid network value (" + NetworkName(n) + ") for interstitial ad.");
    return;
  }
  bool exists = n == Networks::ADMOB ? static_cast<bool>(_AdMob) : static_cast<bool>(_AppLovin);
  if (!exists || !IsInterstitialAvailable(priority)) {
    if (exists)
      ztlog::Warning(n == Networks::MEDIATION
                         ? std::string("Cannot show AppLovin interstitial ad.")
                         : "Cannot show " + NetworkName(n) + " interstitial ad.");
    ShowInterstitial(placement, priority + 1);
    return;
  }
  interstitialShow_ = ShowRun{++lastShowSerial_, true};
  uint64_t serial = interstitialShow_.serial;
  auto end = [serial, n](Zentabi& z, bool closed) {
    if (z.interstitialShow_.serial != serial || !z.interstitialShow_.open) return;  // a repeat
    z.OnFullScreenClosed(AdFormat::Interstitial);
    if (closed) ztlog::Info(HandlerName(n) + " Interstitial Ad Closed !");
    z.ResumeBackgroundAds();
    z.RequestInterstitial(z.interstitialPriorityIndex);
    if (closed) OnInterstitialAdClosedEvent.Invoke();
  };
  auto closed = [end](Zentabi& z) { end(z, true); };
  auto failed = [end](Zentabi& z) { end(z, false); };
  std::string where(placement);
  if (n == Networks::MEDIATION) {
    ZT_AppLovin* a = _AppLovin.Get();
    Attach(a->OnInterstitialCloseEvent, this, closed);
    Attach(a->OnInterstitialShowFailedEvent, this, failed);
    ztlog::Info("Showing Interstitial for network: AppLovin");
    PauseBackgroundAds();
    InterstitialEvent("show", where);
    a->ShowInterstitial();
  } else {
    ZT_AdMob* a = _AdMob.Get();
    Attach(a->OnInterstitialCloseEvent, this, closed);
    Attach(a->OnInterstitialShowFailedEvent, this, failed);
    PauseBackgroundAds();
    a->ShowInterstitial();
    InterstitialEvent("show", where);
    ztlog::Info("Showing Interstitial for network: " + NetworkName(n));
  }
}

// -------------------------------------------------------------------------------- rewarded

void Zentabi::RequestRewarded(int32_t priority) {
  priority = CheckedPriority(priority, "RequestRewarded");
  if (priority >= ListSize()) {
    PassExhausted(AdFormat::Rewarded);
    return;
  }
  Networks n = *NetworkAt(priority);
  if (!IsKnown(n)) {
    ztlog::Warning("Invalid network value (" + NetworkName(n) + ") for rewarded ad.");
    return;
  }
  bool exists = n == Networks::ADMOB ? static_cast<bool>(_AdMob) : static_cast<bool>(_AppLovin);
  if (!exists) {
    if (AnyFullScreenNetwork(*this)) RequestRewarded(priority + 1);
    return;
  }
  if (!MayRequest(AdFormat::Rewarded, n)) return;
  rewardedPriorityIndex = priority;
  ztlog::Info("Requesting rewarded for network: " + NetworkName(n));
  LoadRewarded(priority, n);
}

void Zentabi::LoadRewarded(int32_t p, Networks n) {
  uint64_t serial = BeginLoad(AdFormat::Rewarded, n, p);
  auto loaded = [serial, n](Zentabi& z) {
    if (!z.EndLoad(AdFormat::Rewarded, serial)) return;
    ztlog::Info(NetworkName(n) + " rewarded Ad Loaded !");
    z.rewardedRetryAttempt = 0;
    OnRewardedVideoLoadSuccessEvent.Invoke();
  };
  auto failed = [serial, n, p](Zentabi& z) {
    if (!z.EndLoad(AdFormat::Rewarded, serial)) return;
    ztlog::Info(NetworkName(n) + " rewarded Ad Failed to load !");
    OnRewardedVideoLoadFailedEvent.Invoke();
    z.RequestRewarded(p + 1);
  };
  auto shown = [n](Zentabi& z) {
    if (!z.rewardedShow_.open || z.rewardedShow_.displayed) return;
    z.rewardedShow_.displayed = true;
    ztlog::Info(NetworkName(n) + " rewarded Ad Displayed !");
    OnRewardedVideoOpenEvent.Invoke();
  };
  if (n == Networks::MEDIATION) {
    ZT_AppLovin* a = _AppLovin.Get();
    Attach(a->OnRewardedLoadSuccessEvent, this, loaded);
    Attach(a->OnRewardedLoadFailedEvent, this, failed);
    Attach(a->OnRewardedShowEvent, this, shown);
    a->RequestRewardedVideo();
  } else {
    ZT_AdMob* a = _AdMob.Get();
    Attach(a->OnRewardedLoadSuccessEvent, this, loaded);
    Attach(a->OnRewardedLoadFailedEvent, this, failed);
    Attach(a->OnRewardedShowEvent, this, shown);
    a->RequestRewarded();
  }
}

bool Zentabi::IsRewardedVideoAvailable(int32_t priority) {
  std::optional<Networks> n = NetworkAt(priority);
  if (!n) return false;
  ztlog::Info("Checking availability of rewarded for network: " + NetworkName(*n));
  if (!IsKnown(*n)) {
    ztlog::Warning("Invalid network value (" + NetworkName(*n) + ") for rewarded ad.");
    return false;
  }
  if (*n == Networks::ADMOB) return NetworkHasReady(AdFormat::Rewarded, *n);
  if (!_AppLovin) return false;
  if (NetworkHasReady(AdFormat::Rewarded, *n)) return true;
  RequestRewarded(priority);
  return false;
}

void Zentabi::ShowRewardedVideo(std::string_view placement, int32_t priority) {
  priority = CheckedPriority(priority, "ShowRewardedVideo");
  if (rewardedShow_.open || interstitialShow_.open) {
    ztlog::Info("Rewarded video show refused: a full-screen ad is already on screen.");
    return;
  }
  if (priority >= ListSize()) {
    RequestRewardedDelayed(kRewardedNoFillDelay);
    ztlog::Info("Rewarded Ad Failed to show: No Fill !");
    RewardedVideoEvent("fail", placement);
    return;
  }
  Networks n = *NetworkAt(priority);
  if (!IsKnown(n)) {
    ztlog::Warning("Invalid network value (" + NetworkName(n) + ") for rewarded ad.");
    return;
  }
  bool exists = n == Networks::ADMOB ? static_cast<bool>(_AdMob) : static_cast<bool>(_AppLovin);
  if (!exists || !IsRewardedVideoAvailable(priority)) {
    if (exists) ztlog::Warning("Cannot show " + NetworkName(n) + " rewarded ad.");
    ShowRewardedVideo(placement, priority + 1);
    return;
  }
  rewardedShow_ = ShowRun{++lastShowSerial_, true};
  uint64_t serial = rewardedShow_.serial;
  auto reward = [serial, n](Zentabi& z) {
    if (z.rewardedShow_.serial != serial || !z.AcceptReward()) return;
    ztlog::Info(NetworkName(n) + " Rewarded Ad complete !");
    z.ResumeBackgroundAds();
    OnRewardedVideoCompleteEvent.Invoke();
  };
  // The next ad is asked for when this one is gone, whether or not it paid: a request while it
  // is up would replace the ad on screen.
  auto end = [serial, n](Zentabi& z, bool closed) {
    if (z.rewardedShow_.serial != serial || !z.rewardedShow_.open) return;  // a repeat
    z.OnFullScreenClosed(AdFormat::Rewarded);
    if (closed) ztlog::Info(NetworkName(n) + " Rewarded Ad Closed !");
    z.ResumeBackgroundAds();
    z.RequestRewarded(z.rewardedPriorityIndex);
  };
  auto closed = [end](Zentabi& z) { end(z, true); };
  auto failed = [end](Zentabi& z) { end(z, false); };
  std::string where(placement);
  ztlog::Info("Showing rewarded for network: " + NetworkName(n));
  PauseBackgroundAds();
  RewardedVideoEvent("show", where);
  if (n == Networks::MEDIATION) {
    ZT_AppLovin* a = _AppLovin.Get();
    Attach(a->OnRewardedCompleteEvent, this, reward);
    Attach(a->OnRewardedCloseEvent, this, closed);
    Attach(a->OnRewardedShowFailedEvent, this, failed);
    a->ShowRewardedVideo();
  } else {
    ZT_AdMob* a = _AdMob.Get();
    Attach(a->OnRewardedCompleteEvent, this, reward);
    Attach(a->OnRewardedCloseEvent, this, closed);
    Attach(a->OnRewardedShowFailedEvent, this, failed);
    a->ShowRewarded();
  }
}

}  // namespace VelmarGames::Zentabi
