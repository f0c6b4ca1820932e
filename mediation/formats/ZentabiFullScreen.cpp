// Interstitials and rewarded videos: one walk for both along the priority list, the show that
// holds background ads back until the ad is gone, and the reward, granted at most once per
// view. The two formats differ only in the words and events of the table below, in the ads
// gate (rewarded videos never ask it) and in when an availability query asks for a load.
#include "mediation/formats/FormatsInternal.h"

namespace VelmarGames::Zentabi {

using namespace formats;

struct Zentabi::FullScreenKind {
  AdFormat format;
  bool gated;                  // asks the ads switch before a request and a show
  bool appLovinNamed;          // the handler lines name the mediation network "AppLovin"
  const char* title;           // in the refusal lines: "Interstitial ad", "Rewarded video"
  const char* lower;           // "interstitial", "rewarded"
  const char* requestInvalid;  // the request's invalid-network word: "Interstitial", "rewarded"
  const char* loadWord;        // "{0} Interstitial Ad Loaded !", "{0} rewarded Ad Loaded !"
  const char* closeWord;       // "{0} Interstitial Ad Closed !", "{0} Rewarded Ad Closed !"
  const char* noFill;
  float noFillDelay;
  engine::Event<>* loadSuccess;
  engine::Event<>* loadFailed;
  engine::Event<>* shown;
  engine::Event<>* closed;  // none for rewarded videos: the game listens to the reward
  void (Zentabi::*adEvent)(std::string_view, std::string_view);

  std::string Name(Networks n) const { return appLovinNamed ? HandlerName(n) : NetworkName(n); }
};

namespace {

using Kind = Zentabi::FullScreenKind;

const Kind& KindOf(AdFormat f) {
  static const Kind interstitial{AdFormat::Interstitial,
                                 true,
                                 true,
                                 "Interstitial ad",
                                 "interstitial",
                                 "Interstitial",
                                 "Interstitial",
                                 "Interstitial",
                                 "Interstitial Ad Failed to show: No Fill !",
                                 Zentabi::kInterstitialNoFillDelay,
                                 &Zentabi::OnInterstitialAdLoadSuccessEvent,
                                 &Zentabi::OnInterstitialAdLoadFailedEvent,
                                 &Zentabi::OnInterstitialAdShownEvent,
                                 &Zentabi::OnInterstitialAdClosedEvent,
                                 &Zentabi::InterstitialEvent};
  static const Kind rewarded{AdFormat::Rewarded,
                             false,
                             false,
                             "Rewarded video",
                             "rewarded",
                             "rewarded",
                             "rewarded",
                             "Rewarded",
                             "Rewarded Ad Failed to show: No Fill !",
                             Zentabi::kRewardedNoFillDelay,
                             &Zentabi::OnRewardedVideoLoadSuccessEvent,
                             &Zentabi::OnRewardedVideoLoadFailedEvent,
                             &Zentabi::OnRewardedVideoOpenEvent,
                             nullptr,
                             &Zentabi::RewardedVideoEvent};
  return f == AdFormat::Rewarded ? rewarded : interstitial;
}

std::string InvalidNetwork(Networks n, const char* word) {
  return "Invalid network value (" + NetworkName(n) + ") for " + word + " ad.";
}

}  // namespace

// -------------------------------------------------------------------------------- requests

void Zentabi::RequestInterstitial(int32_t priority) {
  RequestFullScreen(KindOf(AdFormat::Interstitial), priority);
}
void Zentabi::RequestRewarded(int32_t priority) {
  RequestFullScreen(KindOf(AdFormat::Rewarded), priority);
}

void Zentabi::RequestFullScreen(const FullScreenKind& k, int32_t priority) {
  priority = CheckedPriority(
      priority, k.format == AdFormat::Rewarded ? "RequestRewarded" : "RequestInterstitial");
  if (k.gated) {
    bool ads = ZTSettings::IsAdvertisementsEnabled();
    if (!ads) {
      ztlog::Info(std::string(k.title) + " request refused. Ads enabled: " + ztlog::Bool(ads));
      return;
    }
  }
  if (priority >= ListSize()) {
    PassExhausted(k.format);
    return;
  }
  Networks n = *NetworkAt(priority);
  if (!IsKnown(n)) {
    ztlog::Warning(InvalidNetwork(n, k.requestInvalid));
    return;
  }
  if (!AdapterOf(*this, n)) {
    if (AnyListedAdapter(*this)) RequestFullScreen(k, priority + 1);
    return;
  }
  if (!MayRequest(k.format, n)) return;
  PriorityIndex(k.format) = priority;
  ztlog::Info(std::string("Requesting ") + k.lower + " for network: " + NetworkName(n));
  LoadFullScreen(k, priority, n);
}

void Zentabi::LoadFullScreen(const FullScreenKind& k, int32_t p, Networks n) {
  const AdFormat f = k.format;
  uint64_t serial = BeginLoad(f, n, p);
  auto loaded = [&k, serial, n](Zentabi& z) {
    if (!z.EndLoad(k.format, serial)) return;
    ztlog::Info(k.Name(n) + " " + k.loadWord + " Ad Loaded !");
    z.RetryAttempt(k.format) = 0;
    k.loadSuccess->Invoke();
  };
  auto failed = [&k, serial, n, p](Zentabi& z) {
    if (!z.EndLoad(k.format, serial)) return;
    ztlog::Info(k.Name(n) + " " + k.loadWord + " Ad Failed to load !");
    k.loadFailed->Invoke();
    z.RequestFullScreen(k, p + 1);
  };
  auto shown = [&k, n](Zentabi& z) {
    ShowRun& show = z.ShowOf(k.format);
    if (!show.open || show.displayed) return;
    show.displayed = true;
    ztlog::Info(k.Name(n) + " " + k.loadWord + " Ad Displayed !");
    k.shown->Invoke();
  };
  ZT_AdNetwork* a = AdapterOf(*this, n);
  ZT_AdNetwork::FullScreenEvents events = a->EventsOf(f);
  Attach(events.loadSuccess, this, loaded);
  Attach(events.loadFailed, this, failed);
  Attach(events.shown, this, shown);
  a->RequestFullScreen(f);
}

// ---------------------------------------------------------------------------- availability

bool Zentabi::IsInterstitialAvailable(int32_t priority) {
  return IsFullScreenAvailable(KindOf(AdFormat::Interstitial), priority);
}
bool Zentabi::IsRewardedVideoAvailable(int32_t priority) {
  return IsFullScreenAvailable(KindOf(AdFormat::Rewarded), priority);
}

bool Zentabi::IsFullScreenAvailable(const FullScreenKind& k, int32_t priority) {
  std::optional<Networks> n = NetworkAt(priority);
  if (!n) return false;
  ztlog::Info(std::string("Checking availability of ") + k.lower +
              " for network: " + NetworkName(*n));
  if (!IsKnown(*n)) {
    ztlog::Warning(InvalidNetwork(*n, k.lower));
    return false;
  }
  if (NetworkHasReady(k.format, *n)) return true;
  // Rewarded: AdMob answers without loading, and a missing mediation adapter is no network.
  if (k.format == AdFormat::Rewarded && (*n == Networks::ADMOB || !_AppLovin)) return false;
  // Through the walk, so the answer is heard and no second load starts while one runs.
  RequestFullScreen(k, priority);
  return false;
}

// ------------------------------------------------------------------------------------ shows

void Zentabi::ShowInterstitial(std::string_view placement, int32_t priority) {
  ShowFullScreen(KindOf(AdFormat::Interstitial), placement, priority);
}
void Zentabi::ShowRewardedVideo(std::string_view placement, int32_t priority) {
  ShowFullScreen(KindOf(AdFormat::Rewarded), placement, priority);
}

void Zentabi::ShowFullScreen(const FullScreenKind& k, std::string_view placement,
                             int32_t priority) {
  const AdFormat f = k.format;
  priority =
      CheckedPriority(priority, f == AdFormat::Rewarded ? "ShowRewardedVideo" : "ShowInterstitial");
  if (k.gated) {
    bool ads = ZTSettings::IsAdvertisementsEnabled();
    if (!ads) {
      ztlog::Info(std::string(k.title) + " show refused. Ads enabled: " + ztlog::Bool(ads));
      return;
    }
  }
  if (interstitialShow_.open || rewardedShow_.open) {
    ztlog::Info(std::string(k.title) + " show refused: a full-screen ad is already on screen.");
    return;
  }
  if (priority >= ListSize()) {
    RequestDelayed(f, k.noFillDelay);
    ztlog::Info(k.noFill);
    (this->*k.adEvent)("fail", placement);
    return;
  }
  Networks n = *NetworkAt(priority);
  if (!IsKnown(n)) {
    ztlog::Warning(InvalidNetwork(n, k.lower));
    return;
  }
  ZT_AdNetwork* a = AdapterOf(*this, n);
  if (!a || !IsFullScreenAvailable(k, priority)) {
    if (a) ztlog::Warning("Cannot show " + k.Name(n) + " " + k.lower + " ad.");
    ShowFullScreen(k, placement, priority + 1);
    return;
  }
  ShowRun& show = ShowOf(f);
  show = ShowRun{++lastShowSerial_, true};
  uint64_t serial = show.serial;
  // The next ad is asked for when this one is gone, whether or not it paid: a request while it
  // is up would replace the ad on screen.
  auto end = [&k, serial, n](Zentabi& z, bool closed) {
    ShowRun& s = z.ShowOf(k.format);
    if (s.serial != serial || !s.open) return;  // a repeat
    z.OnFullScreenClosed(k.format);
    if (closed) ztlog::Info(k.Name(n) + " " + k.closeWord + " Ad Closed !");
    z.ResumeBackgroundAds();
    z.RequestFullScreen(k, z.PriorityIndex(k.format));
    if (closed && k.closed) k.closed->Invoke();
  };
  ZT_AdNetwork::FullScreenEvents events = a->EventsOf(f);
  Attach(events.closed, this, [end](Zentabi& z) { end(z, true); });
  Attach(events.showFailed, this, [end](Zentabi& z) { end(z, false); });
  if (f == AdFormat::Rewarded)
    Attach(a->OnRewardedCompleteEvent, this, [serial, n](Zentabi& z) {
      if (z.rewardedShow_.serial != serial || !z.AcceptReward()) return;
      ztlog::Info(NetworkName(n) + " Rewarded Ad complete !");
      z.ResumeBackgroundAds();
      OnRewardedVideoCompleteEvent.Invoke();
    });

  std::string where(placement);
  const std::string showing =
      std::string("Showing ") + (f == AdFormat::Rewarded ? "rewarded" : "Interstitial") +
      " for network: " + (f == AdFormat::Rewarded ? NetworkName(n) : HandlerName(n));
  if (f == AdFormat::Interstitial && n == Networks::ADMOB) {
    // AdMob's interstitial is shown before the analytics hear of it, as its lines are ordered.
    PauseBackgroundAds();
    a->ShowFullScreen(f);
    (this->*k.adEvent)("show", where);
    ztlog::Info(showing);
    return;
  }
  ztlog::Info(showing);
  PauseBackgroundAds();
  (this->*k.adEvent)("show", where);
  a->ShowFullScreen(f);
}

}  // namespace VelmarGames::Zentabi
