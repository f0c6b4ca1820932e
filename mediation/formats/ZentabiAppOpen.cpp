// App-open ads: the request along the priority list with the start-up hook, the show with the
// loader and the banner / MREC put aside around it, and availability.
#include "mediation/formats/FormatsInternal.h"

namespace VelmarGames::Zentabi {

using namespace formats;

// Recursive walk: a position whose network has no adapter, or whose load fails, leads to a request
// for the next one. With two networks listed, position 2 equals the list size and ends the pass;
// an empty list ends it at position 0.
void Zentabi::RequestAppOpen(int32_t priority) {
  priority = CheckedPriority(priority, "RequestAppOpen");
  bool ads = ZTSettings::IsAdvertisementsEnabled();
  if (!ads) {
    ztlog::Info(std::string("App Open ad request refused. Ads enabled: ") + ztlog::Bool(ads));
    RequestAds();
    return;
  }
  if (priority >= ListSize()) {
    PassExhausted(AdFormat::AppOpen);
    return;
  }
  // The range checks above guarantee a value here, so the optional is dereferenced without a test.
  Networks n = *NetworkAt(priority);
  if (!IsKnown(n)) {
    ztlog::Warning("Invalid network value (" + NetworkName(n) + ") for App Open ad.");
    return;
  }
  if (!AdapterOf(*this, n)) {
    // A network that was never started is passed over, so the others still get asked.
    if (AnyListedAdapter(*this)) RequestAppOpen(priority + 1);
    return;
  }
  // Asked before the hook and appOpenPriorityIndex are touched, so a refused request leaves both
  // as they were.
  if (!MayRequest(AdFormat::AppOpen, n)) return;
  // The hook has to be in place before the load starts, because the load's success is what
  // triggers it.
  SetUpStartupAppOpenHook();
  appOpenPriorityIndex = priority;
  ztlog::Info("Requesting app open for network: " + NetworkName(n));
  LoadAppOpen(priority, n);
}

void Zentabi::SetUpStartupAppOpenHook() {
  // Each accepted request comes through here, so clearing first keeps the hook from piling up. It
  // drops every other listener of this event as well.
  OnAppOpenLoadSuccessEvent.Clear();
  if (appOpenShownAtfirstStart) return;
  if (ZTSettings::IsPlacementEnabled(Shared::PlacementNames::AppOpen)) {
    engine::Handle<Zentabi> self(this);
    OnAppOpenLoadSuccessEvent.Subscribe([self] {
      Zentabi* z = self.Get();
      // The chance is used once, by a show or a scene change, whichever comes first.
      if (!z || z->appOpenShownAtfirstStart) return;
      z->appOpenShownAtfirstStart = true;
      z->ToggleAppOpenLoader(true);
      // Starts at the top of the list; false leaves the banner and MREC untouched.
      z->ShowAppOpen(0, false);
    });
  } else {
    RequestAds();
  }
}

// The serial ties the load's callbacks to this attempt: EndLoad checks it and a rejected answer is
// dropped. The caller must have checked that the network has an adapter.
void Zentabi::LoadAppOpen(int32_t p, Networks n) {
  uint64_t serial = BeginLoad(AdFormat::AppOpen, n, p);
  auto loaded = [serial, n](Zentabi& z) { z.OnAppOpenLoaded(serial, n); };
  auto failed = [serial, n, p](Zentabi& z) { z.OnAppOpenLoadFailed(serial, n, p); };
  auto shown = [n](Zentabi& z) {
    // The displayed flag lets the show event fire once per open show, even if the adapter reports
    // it again.
    if (!z.appOpenShow_.open || z.appOpenShow_.displayed) return;
    z.appOpenShow_.displayed = true;
    ztlog::Info(HandlerName(n) + " App Open Ad Displayed !");
    OnAppOpenShowEvent.Invoke();
  };
  ZT_AdNetwork* a = AdapterOf(*this, n);
  // Handlers are attached before the request, so even an immediate answer is heard.
  Attach(a->OnAppOpenLoadSuccessEvent, this, loaded);
  Attach(a->OnAppOpenLoadFailedEvent, this, failed);
  Attach(a->OnAppOpenShowEvent, this, shown);
  a->RequestAppOpen();
}

void Zentabi::OnAppOpenLoaded(uint64_t serial, Networks n) {
  if (!EndLoad(AdFormat::AppOpen, serial)) return;
  ztlog::Info(HandlerName(n) + " App Open Ad Loaded !");
  appOpenRetryAttempt = 0;
  OnAppOpenLoadSuccessEvent.Invoke();
}

void Zentabi::OnAppOpenLoadFailed(uint64_t serial, Networks n, int32_t p) {
  if (!EndLoad(AdFormat::AppOpen, serial)) return;
  ztlog::Info(HandlerName(n) + " App Open Ad Failed to load !");
  OnAppOpenLoadFailedEvent.Invoke();
  // Continues from the position that failed, not from appOpenPriorityIndex: a failure at 0 asks
  // position 1.
  RequestAppOpen(p + 1);
}

// Only answers the question; unlike the interstitial query, it starts no load when nothing is
// ready.
bool Zentabi::IsAppOpenAvailable(int32_t priority) {
  std::optional<Networks> n = NetworkAt(priority);
  if (!n) return false;
  ztlog::Info("Checking availability of App Open for network: " + NetworkName(*n));
  if (!IsKnown(*n)) {
    ztlog::Warning("Invalid network value (" + NetworkName(*n) + ") for app open ad.");
    return false;
  }
  return NetworkHasReady(AdFormat::AppOpen, *n);
}

// Walks the list from the given position until a network has an ad ready. checkAds decides whether
// a visible banner and MREC are hidden for the ad and shown again afterwards.
void Zentabi::ShowAppOpen(int32_t priority, bool checkAds) {
  priority = CheckedPriority(priority, "ShowAppOpen");
  bool ads = ZTSettings::IsAdvertisementsEnabled();
  if (!ads || pauseBackgroundAds) {
    ToggleAppOpenLoader(false);
    RequestAds();
    ztlog::Info(std::string("App Open ad show refused. Ads enabled: ") + ztlog::Bool(ads) +
                ", background ads paused: " + ztlog::Bool(pauseBackgroundAds));
    return;
  }
  // One app-open at a time: a resume while one is up must not stack another on it.
  if (appOpenShow_.open) {
    ztlog::Info("App Open ad is already showing.");
    return;
  }
  if (priority >= ListSize()) {
    RequestAppOpenDelayed(kAppOpenNoFillDelay);
    ToggleAppOpenLoader(false);
    ztlog::Info("App Open Ad Failed to show: No Fill !");
    AppOpenEvent("fail", "background");
    return;
  }
  // Clearing also removes the first-start hook, so its id is reset with it; otherwise the test at
  // the end would take the hook for still subscribed.
  OnAppOpenClosedEvent.Clear();
  firstStartCloseHook_ = 0;
  Networks n = *NetworkAt(priority);
  if (!IsKnown(n)) {
    ztlog::Warning("Invalid network value (" + NetworkName(n) + ") for App Open ad.");
    return;
  }
  if (IsAppOpenAvailable(priority)) {
    // The banner and MREC step aside for the ad and come back when it goes.
    bool restoreMrec = checkAds && IsMRECBannerShowing();
    bool restoreBanner = checkAds && IsBannerShowing();
    if (restoreMrec) HideMRECBanner();
    if (restoreBanner) HideBanner();
    // Opened before the adapter is called, since the shown, closed and failed handlers ignore a
    // show that is not open.
    appOpenShow_ = ShowRun{++lastShowSerial_, true};
    uint64_t serial = appOpenShow_.serial;
    // Shared ending for a close and a failed show. Both request the next ad and restore what was
    // hidden, but only a close fires OnAppOpenClosedEvent, so a failed show does not run the
    // first-start hook.
    auto end = [serial, n, restoreMrec, restoreBanner](Zentabi& z, bool closed) {
      if (z.appOpenShow_.serial != serial || !z.appOpenShow_.open) return;  // a repeat
      z.OnFullScreenClosed(AdFormat::AppOpen);
      z.ToggleAppOpenLoader(false);
      if (closed) ztlog::Info(HandlerName(n) + " App Open Ad Closed !");
      // Resumes at the position last requested, which may lie below the top of the list.
      z.RequestAppOpen(z.appOpenPriorityIndex);
      if (closed) OnAppOpenClosedEvent.Invoke();
      if (restoreMrec) z.ShowMRECBanner(0);
      if (restoreBanner) z.ShowBanner(0);
    };
    auto closed = [end](Zentabi& z) { end(z, true); };
    auto failed = [end](Zentabi& z) { end(z, false); };
    AppOpenEvent("show", "background");
    ToggleAppOpenLoader(true);
    ZT_AdNetwork* a = AdapterOf(*this, n);
    Attach(a->AppOpenClosed(), this, closed);
    Attach(a->OnAppOpenShowFailedEvent, this, failed);
    ztlog::Info(n == Networks::MEDIATION
                    ? std::string("Showing Applovin App Open for network: AppLovin")
                    : "Showing App Open for network: " + NetworkName(n));
    a->ShowAppOpen();
  } else {
    ztlog::Warning(n == Networks::MEDIATION ? std::string("Cannot show AppLovin App Open ad.")
                                            : "Cannot show " + NetworkName(n) + " App Open ad.");
    ShowAppOpen(priority + 1, checkAds);
  }
  // One hook, however deep the walk went: the first round of requests follows the first close.
  if (firstStart && !firstStartCloseHook_) {
    engine::Handle<Zentabi> self(this);
    // The stored id marks the hook as present. If position 0 has no ad and position 1 shows one,
    // the inner call subscribes first and the outer call then finds the id set and skips this.
    firstStartCloseHook_ = OnAppOpenClosedEvent.Subscribe([self] {
      Zentabi* z = self.Get();
      if (!z) return;
      // Uses up the start-up chance, so a later load does not open an ad by itself.
      z->appOpenShownAtfirstStart = true;
      z->RequestAds();
    });
  }
}

}  // namespace VelmarGames::Zentabi
