/*
 * Drives one ad network through a direct SDK for five ad formats: app open, interstitial,
 * rewarded, banner and MREC. A request sets the format's in-queue flag and stores a new handle;
 * the SDK's answer counts only while it carries that handle, then clears the flag and raises the
 * format's events. Full-screen ads are also listed in `shown_` from the moment they are shown, so
 * late closes and rewards are still accepted after a new request has replaced the handle, and a
 * coroutine destroys them later. Banner and MREC views are destroyed at once when replaced, and a
 * held-back flag remembers a hide made while a view was loading. Initialize must run first, since
 * it fills the ad unit ids, and OnDestroy ends the callbacks' life watch.
 */
#include "mediation/adapters/ZT_AdMob.h"

#include <engine/log.h>
#include <engine/world.h>

#include <algorithm>

#include "mediation/facade/ZTLog.h"
#include "mediation/facade/Zentabi.h"
#include "mediation/sdk/SdkServices.h"
#include "shared/SharedUtils.h"

namespace VelmarGames::Zentabi {
namespace {

using Sdk::AdFormat;
using Sdk::AdHandle;
using Sdk::ViewPosition;

// Looked up anew on each use instead of being cached, so callers test it for null and OnDestroy
// can compare it with the SDK seen at Initialize.
Sdk::DirectAdNetworkSdk* Net() {
  return Sdk::SdkServices::Direct();
}

// The value is printed in micros, unconverted: 12500 micros of USD ends the text with "(currency:
// USD, value: 12500)".
std::string Paid(std::string_view text, const Sdk::AdValue& v) {
  return std::string(text) + " (currency: " + v.currencyCode +
         ", value: " + std::to_string(v.valueMicros);
}

std::string PaidShort(std::string_view what, const Sdk::AdValue& v) {
  return std::string(ZT_AdMob::prefix) + std::string(what) + " ad paid (" +
         std::to_string(v.valueMicros) + " " + v.currencyCode + ").";
}

}  // namespace

// Google's public sample units, which serve test ads. Any platform other than Apple gets the
// second set, and banner and MREC share one id in both.
AdMobAdUnits ZT_AdMob::TestAdUnits(Shared::Platforms platform) {
  AdMobAdUnits u;
  if (platform == Shared::Platforms::Apple) {
    u.BannerId = u.MrecId = "ca-app-pub-3940256099942544/2934735716";
    u.AppOpenId = "ca-app-pub-3940256099942544/5575463023";
    u.InterstitialId = "ca-app-pub-3940256099942544/4411468910";
    u.RewardedId = "ca-app-pub-3940256099942544/1712485313";
  } else {
    u.BannerId = u.MrecId = "ca-app-pub-3940256099942544/6300978111";
    u.AppOpenId = "ca-app-pub-3940256099942544/9257395921";
    u.InterstitialId = "ca-app-pub-3940256099942544/1033173712";
    u.RewardedId = "ca-app-pub-3940256099942544/5224354917";
  }
  return u;
}

ViewPosition ZT_AdMob::MRECPositionFor(MRECPositions position) {
  return MrecPositionFrom<ViewPosition>(
      position,
      {ViewPosition::Top, ViewPosition::Bottom, ViewPosition::TopLeft, ViewPosition::TopRight,
       ViewPosition::BottomLeft, ViewPosition::BottomRight, ViewPosition::Center},
      ViewPosition::BottomLeft, "AdMob: MREC Position not set. Defaulting to Bottom.");
}

// Unscaled time, so app open expiry and the waits in DestroyLater keep running while the game's
// time scale is zero.
double ZT_AdMob::Now() const {
  return world().time().unscaledTime;
}

// Built for each load, so a change of consent takes effect with the next request; ads already
// loaded keep the setting they were requested with.
Sdk::AdRequest ZT_AdMob::NewRequest() const {
  Sdk::AdRequest r;
  Zentabi* facade = Zentabi::Instance();
  // Without a known consent the network gets no personal data.
  r.nonPersonalizedAds = !(facade && facade->GetConsentState());
  return r;
}

// Ad units are settled before the SDK is looked at, so they are filled in even when no SDK is
// installed. In that case `madeBy_` stays unset and no ready event is raised from here.
void ZT_AdMob::Initialize() {
  if (!FirstInitialize("AdMob")) return;
  Sdk::DirectAdNetworkSdk* sdk = Net();
  const bool testMode = ZTSettings::GetTestMode();
  if (auto units = ZTSettings::GetAdmobAdUnits()) {
    adUnits = *units;
  } else if (!testMode) {
    ztlog::Warning("AdMob ad units are not configured for platform " +
                   std::string(Shared::EnumName(ZTSettings::GetPlatform())) +
                   "; its requests will be refused.");
  }
  // Comes after the configured units are read, so test mode replaces them and a test build doesn't
  // request live ads by mistake.
  if (testMode) adUnits = TestAdUnits(ZTSettings::GetPlatform());
  if (!sdk) {
    engine::LogWarning("Zentabi: no direct ad SDK is installed; AdMob stays uninitialized");
    return;
  }
  // Remembered so that OnDestroy hands the handles back only to the SDK that was installed here.
  madeBy_ = sdk;
  sdk->SetPauseAppInBackground(true);
  sdk->SetRaiseAdEventsOnMainThread(true);
  Sdk::RequestConfiguration config;
  config.childDirected = ZTSettings::IsChildDirected() ? Sdk::TagState::True : Sdk::TagState::False;
  if (testMode) config.testDeviceIds = ZTSettings::GetTestDeviceIds();
  // Set before Initialize so that the child-directed tag and test devices are in place before the
  // first ad request.
  sdk->SetRequestConfiguration(config);
  sdk->Initialize([this](const Sdk::InitializationStatus& s) { OnInitialized(s); }, life_.Watch());
}

// Only a ready status sets `initialized_`, so a success that follows a failure is still accepted,
// while a repeated success is dropped and can't raise the event twice.
void ZT_AdMob::OnInitialized(const Sdk::InitializationStatus& status) {
  if (initialized_) return;
  if (!status.ready) {
    // Not counted as ready: the facade's ready timeout lets the other networks serve.
    ztlog::Warning("AdMob: Initialization failed: " + status.description);
    return;
  }
  initialized_ = true;
  ztlog::Info("AdMob: Initialization complete.");
  OnNetworkInitializeSuccess.Invoke();
  // The MREC position is read on the next update, not inside this callback. An MREC view created
  // before then uses whatever `mrecPosition` held earlier.
  if (Sdk::DirectAdNetworkSdk* sdk = Net())
    sdk->RunOnNextUpdate([this] { mrecPosition = MRECPositionFor(ZTSettings::GetMRECPosition()); },
                         life_.Watch());
}

void ZT_AdMob::OnDestroy() {
  // Handles mean something only to the SDK that issued them. If another one has been installed
  // since Initialize, they are just forgotten below.
  if (Sdk::DirectAdNetworkSdk* sdk = Net(); sdk && sdk == madeBy_) {
    for (AdHandle* h : {&appOpenAd, &mrecBannerAd, &bannerAd, &interstitialAd, &rewardedAd})
      if (!h->IsNull()) sdk->Destroy(*h);
    for (const ShownAd& s : shown_)
      sdk->Destroy(s.ad);
  }
  appOpenAd = mrecBannerAd = bannerAd = interstitialAd = rewardedAd = {};
  shown_.clear();
  // The callbacks given to the SDK capture `this` and were registered with a watch on `life_`;
  // expiring it marks them as outlived.
  life_.Expire();
}

// The flags are picked by position, so their order here (app open, banner, MREC, interstitial,
// rewarded) has to stay the one ByFormat uses.
bool ZT_AdMob::IsRequestInQueue(AdFormat format) const {
  return ByFormat(format, {isAppOpenRequestInQueue, isBannerRequestInQueue, isMRECRequestInQueue,
                           isInterstitialRequestInQueue, isrewardedRequestInQueue});
}

void ZT_AdMob::RequestFullScreen(AdFormat format) {
  if (format == AdFormat::Interstitial) RequestInterstitial();
  if (format == AdFormat::Rewarded) RequestRewarded();
}

// Formats other than interstitial and rewarded report false, matching RequestFullScreen and
// ShowFullScreen, which ignore them. App open ads go through their own methods.
bool ZT_AdMob::IsFullScreenAvailable(AdFormat format) const {
  return format == AdFormat::Interstitial ? IsInterstitialAvailable()
         : format == AdFormat::Rewarded   ? IsRewardedAvailable()
                                          : false;
}

void ZT_AdMob::ShowFullScreen(AdFormat format) {
  if (format == AdFormat::Interstitial) ShowInterstitial();
  if (format == AdFormat::Rewarded) ShowRewarded();
}

// Empties the caller's handle in each case, so the slot is free for the next load, but destroys
// the ad at once only if it was never shown.
void ZT_AdMob::Release(AdHandle& ad, AdFormat format) {
  (void)format;
  if (ad.IsNull()) return;
  Sdk::DirectAdNetworkSdk* sdk = Net();
  if (FindShown(ad)) {
    // Its show may still deliver a reward or a close; it goes a little after its close.
    StartCoroutine(DestroyLater(ad));
  } else if (sdk) {
    sdk->Destroy(ad);
  }
  ad = {};
}

// Takes the handle by value because Release clears its own copy as soon as the coroutine has been
// started.
engine::Routine ZT_AdMob::DestroyLater(AdHandle ad) {
  const double start = Now();
  // A named wait: a temporary holding a large closure in a co_await is freed twice by GCC 12.
  engine::WaitUntil closedOrGone{[this, ad, start] {
    const ShownAd* s = FindShown(ad);
    // Three ways out of the wait: the entry is gone because the show failed, the ad was closed, or
    // `kShownAdMaxLife` seconds passed without a close, so a lost close callback can't keep the ad
    // for good.
    return !s || s->closed || Now() - start > kShownAdMaxLife;
  }};
  co_await std::move(closedOrGone);
  // The entry stays in `shown_` during this extra delay, which is what lets a reward arriving
  // after the close still pass IsHeldOrShown.
  co_await engine::WaitForSecondsRealtime{static_cast<float>(kRetiredAdLife)};
  std::erase_if(shown_, [ad](const ShownAd& s) { return s.ad == ad; });
  if (Sdk::DirectAdNetworkSdk* sdk = Net()) sdk->Destroy(ad);
}

// The result points into `shown_`, so use it at once; adding or erasing an entry can invalidate
// it.
const ZT_AdMob::ShownAd* ZT_AdMob::FindShown(AdHandle ad) const {
  for (const ShownAd& s : shown_)
    if (s.ad == ad) return &s;
  return nullptr;
}

void ZT_AdMob::MarkClosed(AdHandle ad) {
  for (ShownAd& s : shown_)
    if (s.ad == ad) s.closed = true;
}

// Decides whether a callback still concerns this adapter. Say ad A was shown and a new request
// stored ad B: A no longer equals `held`, but it is accepted as long as it is in `shown_`. A null
// handle never matches `held`.
bool ZT_AdMob::IsHeldOrShown(AdHandle ad, AdHandle held) const {
  return (!ad.IsNull() && ad == held) || FindShown(ad) != nullptr;
}

// ------------------------------------------------------------------------- full-screen ads

Sdk::DirectAdCallbacks ZT_AdMob::FullScreenCallbacks(AdFormat format) {
  // One set of callbacks serves the three full-screen formats. Apart from app open and
  // interstitial, any format passed in is treated as rewarded.
  Sdk::DirectAdCallbacks cb;
  cb.onLoaded = [this, format](AdHandle h, const Sdk::ResponseInfo& i) {
    OnFullScreenLoaded(format, h, i);
  };
  cb.onLoadFailed = [this, format](AdHandle h, const Sdk::DirectAdError& e) {
    OnFullScreenLoadFailed(format, h, e);
  };
  // Reads the member when a callback fires, not when the callbacks are built. At build time LoadAd
  // has not returned yet, so the member doesn't hold the new handle.
  auto held = [this, format]() -> AdHandle {
    return format == AdFormat::AppOpen        ? appOpenAd
           : format == AdFormat::Interstitial ? interstitialAd
                                              : rewardedAd;
  };
  cb.onPaid = [this, format, held](AdHandle h, const Sdk::AdValue& v) {
    if (!IsHeldOrShown(h, held())) return;
    if (format == AdFormat::AppOpen)
      ztlog::Info(Paid("AdMob: App open ad received a paid event.", v));
    else
      ztlog::Info(PaidShort(format == AdFormat::Interstitial ? "Interstitial" : "Rewarded", v));
  };
  cb.onImpression = [this, format, held](AdHandle h) {
    if (!IsHeldOrShown(h, held())) return;
    ztlog::Info(format == AdFormat::AppOpen ? "AdMob: App open ad recorded an impression."
                : format == AdFormat::Interstitial
                    ? "AdMob: Interstitial ad recorded an impression."
                    : "AdMob: Rewarded ad recorded an impression.");
  };
  cb.onClicked = [this, format, held](AdHandle h) {
    if (!IsHeldOrShown(h, held())) return;
    ztlog::Info(format == AdFormat::AppOpen        ? "AdMob: App open ad recorded a click."
                : format == AdFormat::Interstitial ? "AdMob: Interstitial ad was clicked."
                                                   : "AdMob: Rewarded ad was clicked.");
  };
  cb.onFullScreenOpened = [this, format, held](AdHandle h) {
    if (!IsHeldOrShown(h, held())) return;
    ztlog::Info(format == AdFormat::AppOpen ? "AdMob: App open ad opened."
                : format == AdFormat::Interstitial
                    ? "AdMob: Interstitial ad full screen content opened."
                    : "AdMob: Rewarded ad full screen content opened.");
  };
  cb.onFullScreenClosed = [this, format, held](AdHandle h) {
    if (!IsHeldOrShown(h, held())) return;
    // Marked before the event goes out, so if a handler requests the next ad straight away,
    // DestroyLater finds this one already closed and waits only `kRetiredAdLife`.
    MarkClosed(h);
    if (format == AdFormat::AppOpen) {
      ztlog::Info("AdMob: App open ad closed.");
      OnAppOpenClosedEvent.Invoke();
    } else if (format == AdFormat::Interstitial) {
      ztlog::Info("AdMob: Interstitial ad full screen content closed.");
      OnInterstitialCloseEvent.Invoke();
    } else {
      ztlog::Info("AdMob: Rewarded ad full screen content closed.");
      OnRewardedCloseEvent.Invoke();
    }
  };
  cb.onFullScreenFailed = [this, format](AdHandle h, const Sdk::DirectAdError& e) {
    // A reference, since the slot may have to be cleared below.
    AdHandle& ad = format == AdFormat::AppOpen        ? appOpenAd
                   : format == AdFormat::Interstitial ? interstitialAd
                                                      : rewardedAd;
    if (!IsHeldOrShown(h, ad)) return;
    // An ad that failed to open is of no further use; the next availability query loads anew.
    std::erase_if(shown_, [h](const ShownAd& s) { return s.ad == h; });
    // The failed ad can be an older one still listed in `shown_` while the slot holds its
    // replacement; only a matching slot is emptied. This is done before the failure event, so a
    // handler can request a new ad at once.
    if (h == ad) ad = {};
    if (Sdk::DirectAdNetworkSdk* sdk = Net()) sdk->Destroy(h);
    if (format == AdFormat::AppOpen) {
      ztlog::Warning("AdMob: App open ad failed to open full screen content with error: " +
                     e.message);
      OnAppOpenShowFailedEvent.Invoke();
    } else if (format == AdFormat::Interstitial) {
      ztlog::Info(
          std::string(prefix) +
          "Interstitial ad failed to open full screen content with error : " + e.ToString());
      OnInterstitialShowFailedEvent.Invoke();
    } else {
      ztlog::Info(std::string(prefix) +
                  "Rewarded ad failed to open full screen content with error : " + e.ToString());
      OnRewardedShowFailedEvent.Invoke();
    }
  };
  if (format == AdFormat::Rewarded) {
    cb.onUserEarnedReward = [this](AdHandle h, const Sdk::DirectReward& r) {
      // Checks the shown list as well as the slot, so a player's reward isn't lost when the next
      // rewarded ad was requested before the reward arrived.
      if (!IsHeldOrShown(h, rewardedAd)) return;
      ztlog::Info("Rewarded ad granted a reward: " + ztlog::Number(r.amount) + " " + r.type);
      OnRewardedCompleteEvent.Invoke();
    };
  }
  return cb;
}

// Accepts a load only for the handle now in the format's slot. The queue flag is cleared before
// the event, so handlers see the request as finished.
void ZT_AdMob::OnFullScreenLoaded(AdFormat format, AdHandle ad, const Sdk::ResponseInfo& info) {
  AdHandle& held = format == AdFormat::AppOpen        ? appOpenAd
                   : format == AdFormat::Interstitial ? interstitialAd
                                                      : rewardedAd;
  if (ad != held) {
    // The answer of an ad replaced or destroyed meanwhile (a known SDK fault): not ours.
    ztlog::Info(std::string(prefix) + "a load answered for an ad no longer held; dropped.");
    // An ad in `shown_` is left alone here because DestroyLater owns its end; a handle the SDK no
    // longer knows needs no destroying.
    if (Sdk::DirectAdNetworkSdk* sdk = Net(); sdk && sdk->IsValid(ad) && !FindShown(ad))
      sdk->Destroy(ad);
    return;
  }
  switch (format) {
    case AdFormat::AppOpen:
      ztlog::Info("AdMob: App open ad loaded.");
      isAppOpenRequestInQueue = false;
      // Set before the event so that a handler calling ShowAppOpen passes the expiry test. An ad
      // loaded at time 100 is usable while Now() is below 100 + APPOPEN_TIMEOUT.
      appOpenExpireTime = Now() + APPOPEN_TIMEOUT;
      OnAppOpenLoadSuccessEvent.Invoke();
      break;
    case AdFormat::Interstitial:
      ztlog::Info(std::string(prefix) +
                  "Interstitial ad loaded with response : " + info.ToString());
      isInterstitialRequestInQueue = false;
      OnInterstitialLoadSuccessEvent.Invoke();
      break;
    default:
      ztlog::Info(std::string(prefix) + "Rewarded ad loaded with response : " + info.ToString());
      isrewardedRequestInQueue = false;
      OnRewardedLoadSuccessEvent.Invoke();
      break;
  }
}

void ZT_AdMob::OnFullScreenLoadFailed(AdFormat format, AdHandle ad,
                                      const Sdk::DirectAdError& error) {
  AdHandle& held = format == AdFormat::AppOpen        ? appOpenAd
                   : format == AdFormat::Interstitial ? interstitialAd
                                                      : rewardedAd;
  if (ad != held) return;  // a replaced ad's answer
  if (Sdk::DirectAdNetworkSdk* sdk = Net()) sdk->Destroy(held);
  // The slot and the queue flag are both cleared before the failure event; otherwise a handler
  // that retries at once would be refused as already in queue.
  held = {};
  switch (format) {
    case AdFormat::AppOpen:
      ztlog::Warning("App open ad failed to load an ad with error: " + error.ToString());
      isAppOpenRequestInQueue = false;
      OnAppOpenLoadFailedEvent.Invoke();
      break;
    case AdFormat::Interstitial:
      ztlog::Warning("AdMob: Interstitial ad failed to load an ad with error : " +
                     error.ToString());
      isInterstitialRequestInQueue = false;
      OnInterstitialLoadFailedEvent.Invoke();
      break;
    default:
      ztlog::Warning("AdMob: Rewarded ad failed to load an ad with error : " + error.message);
      isrewardedRequestInQueue = false;
      OnRewardedLoadFailedEvent.Invoke();
      break;
  }
}

// Doesn't look at the advertisements setting; ShowAppOpen does. So an app open ad can be loaded
// while ads are disabled, but not shown.
void ZT_AdMob::RequestAppOpen() {
  if (isAppOpenRequestInQueue) {
    ztlog::Warning("AdMob: Cannot show App Open ad, another request is already in queue.");
    return;
  }
  Sdk::DirectAdNetworkSdk* sdk = Net();
  if (!sdk) return;
  // Raised before LoadAd, so a second request made while this one is pending is turned away. It
  // comes down when an answer for the held ad arrives.
  isAppOpenRequestInQueue = true;
  Release(appOpenAd, AdFormat::AppOpen);
  ztlog::Info("AdMob: Requesting App Open ad.");
  appOpenAd = sdk->LoadAd(AdFormat::AppOpen, adUnits.AppOpenId, NewRequest(),
                          FullScreenCallbacks(AdFormat::AppOpen), life_.Watch());
  // A null handle means there is no ad to wait for; leaving the flag up would block later
  // requests.
  if (appOpenAd.IsNull()) isAppOpenRequestInQueue = false;
}

// Adds an age limit that the interstitial and rewarded checks don't have: a loaded app open ad
// stops being available at `appOpenExpireTime`, even if the SDK could still show it.
bool ZT_AdMob::IsAppOpenAvailable() const {
  Sdk::DirectAdNetworkSdk* sdk = Net();
  return sdk && !appOpenAd.IsNull() && sdk->CanShowAd(appOpenAd) && Now() < appOpenExpireTime;
}

// Both refusals only log. Unlike ShowInterstitial and ShowRewarded, they don't raise the
// show-failed event, so callers shouldn't wait for one.
void ZT_AdMob::ShowAppOpen() {
  bool ads = ZTSettings::IsAdvertisementsEnabled();
  if (!ads) {
    ztlog::Warning(std::string("AdMob: Cannot show App Open ad. Ads enabled: ") + ztlog::Bool(ads));
    return;
  }
  if (!IsAppOpenAvailable()) {
    ztlog::Warning("AdMob: App Open ad is not available.");
    return;
  }
  OnAppOpenShowEvent.Invoke();
  // Listed before ShowAd, so callbacks fired from inside that call find the entry. `appOpenAd`
  // keeps the handle too, until the next request passes it to Release, which then picks the
  // delayed destroy.
  shown_.push_back({appOpenAd});
  Net()->ShowAd(appOpenAd);
}

// Refused while advertisements are disabled, while a request is pending, or without an ad unit id.
// No event is raised for a refusal.
void ZT_AdMob::RequestInterstitial() {
  bool ads = ZTSettings::IsAdvertisementsEnabled();
  if (!ads || isInterstitialRequestInQueue) {
    ztlog::Info(std::string("AdMob: Cannot request Interstitial ad. Ads enabled: ") +
                ztlog::Bool(ads) +
                ", request in queue: " + ztlog::Bool(isInterstitialRequestInQueue));
    return;
  }
  if (!Shared::SharedUtils::IsStringValid(adUnits.InterstitialId)) {
    ztlog::Warning("Cannot show AdMob Interstitial ad: AdUnit is empty");
    return;
  }
  Sdk::DirectAdNetworkSdk* sdk = Net();
  if (!sdk) return;
  isInterstitialRequestInQueue = true;
  // The previous interstitial goes before the new one is loaded. If it was shown, its handle lives
  // on in `shown_` and its close event still gets through.
  Release(interstitialAd, AdFormat::Interstitial);
  ztlog::Info("AdMob: Requesting Interstitial Ad");
  interstitialAd = sdk->LoadAd(AdFormat::Interstitial, adUnits.InterstitialId, NewRequest(),
                               FullScreenCallbacks(AdFormat::Interstitial), life_.Watch());
  if (interstitialAd.IsNull()) isInterstitialRequestInQueue = false;
}

bool ZT_AdMob::IsInterstitialAvailable() const {
  Sdk::DirectAdNetworkSdk* sdk = Net();
  return sdk && !interstitialAd.IsNull() && sdk->CanShowAd(interstitialAd);
}

// Being not ready counts as a failed show, so a caller gets either the show event or the
// show-failed event from this call.
void ZT_AdMob::ShowInterstitial() {
  if (!IsInterstitialAvailable()) {
    ztlog::Warning("AdMob: Interstitial ad is not ready to show.");
    OnInterstitialShowFailedEvent.Invoke();
    return;
  }
  ztlog::Info("AdMob: Showing Interstitial Ad.");
  OnInterstitialShowEvent.Invoke();
  shown_.push_back({interstitialAd});
  Net()->ShowAd(interstitialAd);
}

// Unlike interstitials, rewarded ads are requested even when the advertisements setting is off;
// only the unit id and the queue flag are checked.
void ZT_AdMob::RequestRewarded() {
  if (!Shared::SharedUtils::IsStringValid(adUnits.RewardedId)) {
    ztlog::Warning("Cannot show AdMob Rewarded ad: AdUnit is empty");
    return;
  }
  if (isrewardedRequestInQueue) {
    ztlog::Info("AdMob: Cannot show Rewarded ad, another request is already in queue.");
    return;
  }
  Sdk::DirectAdNetworkSdk* sdk = Net();
  if (!sdk) return;
  isrewardedRequestInQueue = true;
  Release(rewardedAd, AdFormat::Rewarded);
  ztlog::Info("AdMob: Requesting Rewarded Ad");
  rewardedAd = sdk->LoadAd(AdFormat::Rewarded, adUnits.RewardedId, NewRequest(),
                           FullScreenCallbacks(AdFormat::Rewarded), life_.Watch());
  if (rewardedAd.IsNull()) isrewardedRequestInQueue = false;
}

bool ZT_AdMob::IsRewardedAvailable() const {
  Sdk::DirectAdNetworkSdk* sdk = Net();
  return sdk && !rewardedAd.IsNull() && sdk->CanShowAd(rewardedAd);
}

void ZT_AdMob::ShowRewarded() {
  if (!IsRewardedAvailable()) {
    ztlog::Warning("AdMob: Rewarded ad is not ready to show.");
    OnRewardedShowFailedEvent.Invoke();
    return;
  }
  ztlog::Info("AdMob: Showing Rewarded Ad.");
  OnRewardedShowEvent.Invoke();
  // The entry made here is what onUserEarnedReward relies on once `rewardedAd` has been replaced,
  // so it must exist before the ad is shown.
  shown_.push_back({rewardedAd});
  Net()->ShowAd(rewardedAd);
}

// ---------------------------------------------------------------------------------- views

Sdk::DirectAdCallbacks ZT_AdMob::ViewCallbacks(AdFormat format) {
  // Anything but MREC is treated as the plain banner, here and in the two view handlers.
  const bool mrec = format == AdFormat::Mrec;
  const std::string what = mrec ? "MREC Banner" : "Banner";
  Sdk::DirectAdCallbacks cb;
  cb.onLoaded = [this, format](AdHandle h, const Sdk::ResponseInfo& i) {
    OnViewLoaded(format, h, i);
  };
  cb.onLoadFailed = [this, format](AdHandle h, const Sdk::DirectAdError& e) {
    OnViewLoadFailed(format, h, e);
  };
  // Compares with the live handle only. Replaced views are destroyed immediately and have no
  // counterpart to `shown_`, so their late callbacks are ignored.
  auto current = [this, mrec](AdHandle h) { return h == (mrec ? mrecBannerAd : bannerAd); };
  cb.onPaid = [current, what](AdHandle h, const Sdk::AdValue& v) {
    if (current(h)) ztlog::Info(Paid("AdMob: " + what + " ad received a paid event.", v));
  };
  cb.onImpression = [current, what](AdHandle h) {
    if (current(h)) ztlog::Info("AdMob: " + what + " view recorded an impression.");
  };
  cb.onClicked = [current, what](AdHandle h) {
    if (current(h)) ztlog::Info("AdMob: " + what + " view was clicked.");
  };
  cb.onFullScreenOpened = [current, what](AdHandle h) {
    if (current(h)) ztlog::Info("AdMob: " + what + " view full screen content opened.");
  };
  cb.onFullScreenClosed = [current, what](AdHandle h) {
    if (current(h)) ztlog::Info("AdMob: " + what + " view full screen content closed.");
  };
  return cb;
}

// A loaded view normally counts as showing straight away, without a call to Show. The exception is
// a view hidden while loading: it reports the load but no show event, and `showing` stays false
// until a Show method is called.
void ZT_AdMob::OnViewLoaded(AdFormat format, AdHandle view, const Sdk::ResponseInfo& info) {
  const bool mrec = format == AdFormat::Mrec;
  if (view != (mrec ? mrecBannerAd : bannerAd)) {
    ztlog::Info(std::string(prefix) + "a view load answered after the view was replaced; dropped.");
    return;
  }
  bool& pending = mrec ? isMRECRequestInQueue : isBannerRequestInQueue;
  bool& showing = mrec ? isMRECAdShowing : isBannerAdShowing;
  ztlog::Info(std::string(prefix) + (mrec ? "MREC Banner" : "Banner") +
              " view loaded an ad with response : " + info.ToString());
  pending = false;
  if (mrec ? mrecHeldBack_ : bannerHeldBack_) {
    // Hidden while it loaded: loaded, but not on screen until shown.
    (mrec ? OnMRECBannerLoadSuccessEvent : OnBannerLoadSuccessEvent).Invoke();
    return;
  }
  showing = true;
  // The two formats raise their events in opposite orders: MREC reports show and then load, the
  // banner load and then show. Handlers shared between them can't rely on one order.
  if (mrec) {
    OnMRECBannerShowEvent.Invoke();
    OnMRECBannerLoadSuccessEvent.Invoke();
  } else {
    OnBannerLoadSuccessEvent.Invoke();
    OnBannerShowEvent.Invoke();
  }
}

// Clears the flags but keeps the view handle, where a failed full-screen ad loses its handle. The
// next request destroys the view and creates another.
void ZT_AdMob::OnViewLoadFailed(AdFormat format, AdHandle view, const Sdk::DirectAdError& e) {
  const bool mrec = format == AdFormat::Mrec;
  if (view != (mrec ? mrecBannerAd : bannerAd)) return;
  ztlog::Warning(std::string("AdMob: ") + (mrec ? "MREC Banner" : "Banner") +
                 " ad failed to load with error: " + e.message);
  (mrec ? isMRECRequestInQueue : isBannerRequestInQueue) = false;
  (mrec ? isMRECAdShowing : isBannerAdShowing) = false;
  (mrec ? OnMRECBannerLoadFailedEvent : OnBannerLoadFailedEvent).Invoke();
}

void ZT_AdMob::RequestMRECBanner() {
  bool ads = ZTSettings::IsAdvertisementsEnabled();
  if (!ads || isMRECRequestInQueue) {
    ztlog::Info(std::string("AdMob: MREC Banner ad cannot be shown. Ads enabled: ") +
                ztlog::Bool(ads));
    return;
  }
  if (!Shared::SharedUtils::IsStringValid(adUnits.MrecId)) {
    ztlog::Warning("Cannot show AdMob MREC ad: AdUnit is empty");
    return;
  }
  Sdk::DirectAdNetworkSdk* sdk = Net();
  if (!sdk) return;
  isMRECRequestInQueue = true;
  // A new request forgets an earlier hide, so the new view counts as showing when it loads.
  mrecHeldBack_ = false;
  // Destroyed directly, not through Release, because a view has no reward or close that must still
  // be delivered.
  if (!mrecBannerAd.IsNull()) sdk->Destroy(mrecBannerAd);
  ztlog::Info("AdMob: Requesting MREC Banner Ad");
  mrecBannerAd = sdk->CreateView(AdFormat::Mrec, adUnits.MrecId, Sdk::ViewSize::MediumRectangle(),
                                 mrecPosition, ViewCallbacks(AdFormat::Mrec), life_.Watch());
  // Loading is a separate step after the handle is stored, so the answer can be matched against
  // `mrecBannerAd` in OnViewLoaded.
  sdk->LoadView(mrecBannerAd, NewRequest());
}

void ZT_AdMob::ShowMRECBanner() {
  if (mrecBannerAd.IsNull()) {
    RequestMRECBanner();  // the view shows itself once it loads
    return;
  }
  ztlog::Info("Showing AdMob MREC Banner Ad.");
  // Also cancels a hide made during loading; otherwise OnViewLoaded would still treat the view as
  // held back.
  mrecHeldBack_ = false;
  OnMRECBannerShowEvent.Invoke();
  if (Sdk::DirectAdNetworkSdk* sdk = Net()) sdk->ShowView(mrecBannerAd);
  isMRECAdShowing = true;
}

void ZT_AdMob::HideMRECBanner() {
  if (mrecBannerAd.IsNull()) return;
  isMRECAdShowing = false;
  // Read by OnViewLoaded. Without it, a view hidden while loading would be marked as showing when
  // its load finished.
  mrecHeldBack_ = true;
  ztlog::Info("Hiding AdMob MREC Banner Ad.");
  OnMRECBannerHideEvent.Invoke();
  if (Sdk::DirectAdNetworkSdk* sdk = Net()) sdk->HideView(mrecBannerAd);
}

void ZT_AdMob::DestroyMRECBanner() {
  if (mrecBannerAd.IsNull()) return;
  ztlog::Info("Destroying AdMob MREC Banner Ad.");
  if (Sdk::DirectAdNetworkSdk* sdk = Net()) sdk->Destroy(mrecBannerAd);
  mrecBannerAd = {};
  OnMRECBannerDestroyEvent.Invoke();
  // The pending flag has to be cleared here: an answer for the destroyed view no longer matches
  // the handle and is dropped, so it would never clear the flag itself.
  isMRECRequestInQueue = isMRECAdShowing = false;
}

// Follows the same steps as RequestMRECBanner, but reads its position from the settings at each
// request, so a changed setting applies from the next banner.
void ZT_AdMob::RequestBanner() {
  bool ads = ZTSettings::IsAdvertisementsEnabled();
  if (!ads || isBannerRequestInQueue) {
    ztlog::Info(std::string("AdMob: Banner ad cannot be shown. Ads enabled: ") + ztlog::Bool(ads));
    return;
  }
  if (!Shared::SharedUtils::IsStringValid(adUnits.BannerId)) {
    ztlog::Warning("Cannot show AdMob banner ad: AdUnit is empty");
    return;
  }
  Sdk::DirectAdNetworkSdk* sdk = Net();
  if (!sdk) return;
  isBannerRequestInQueue = true;
  bannerHeldBack_ = false;
  if (!bannerAd.IsNull()) sdk->Destroy(bannerAd);
  ztlog::Info("AdMob: Requesting Banner Ad");
  // Any setting other than BOTTOM puts the banner at the top.
  ViewPosition position = ZTSettings::GetBannerPosition() == BannerPositions::BOTTOM
                              ? ViewPosition::Bottom
                              : ViewPosition::Top;
  bannerAd = sdk->CreateView(AdFormat::Banner, adUnits.BannerId,
                             Sdk::ViewSize::AnchoredAdaptive(Sdk::ScreenOrientation::Current, 320),
                             position, ViewCallbacks(AdFormat::Banner), life_.Watch());
  sdk->LoadView(bannerAd, NewRequest());
}

// Without a view this only starts a request; OnViewLoaded raises the show event once the load
// succeeds. With a view, the show event is raised here.
void ZT_AdMob::ShowBanner() {
  if (bannerAd.IsNull()) {
    RequestBanner();
    return;
  }
  ztlog::Info("Showing AdMob Banner Ad.");
  bannerHeldBack_ = false;
  OnBannerShowEvent.Invoke();
  if (Sdk::DirectAdNetworkSdk* sdk = Net()) sdk->ShowView(bannerAd);
  isBannerAdShowing = true;
}

// The showing flag is cleared even when there is no view, but the hide event is raised only if a
// view exists.
void ZT_AdMob::HideBanner() {
  isBannerAdShowing = false;
  if (bannerAd.IsNull()) return;
  bannerHeldBack_ = true;
  ztlog::Info("Hiding AdMob Banner Ad.");
  OnBannerHideEvent.Invoke();
  if (Sdk::DirectAdNetworkSdk* sdk = Net()) sdk->HideView(bannerAd);
}

void ZT_AdMob::DestroyBanner() {
  if (bannerAd.IsNull()) return;
  ztlog::Info("Destroying AdMob Banner Ad.");
  if (Sdk::DirectAdNetworkSdk* sdk = Net()) sdk->Destroy(bannerAd);
  bannerAd = {};
  OnBannerDestroyEvent.Invoke();
  // As with the MREC view, an answer for the destroyed banner will be ignored, so its pending flag
  // is cleared here to let new requests through.
  isBannerRequestInQueue = isBannerAdShowing = false;
}

}  // namespace VelmarGames::Zentabi
