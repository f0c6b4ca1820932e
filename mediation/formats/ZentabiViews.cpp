// Banners and medium rectangles. Banners are served by the mediation network only; an MREC is
// preloaded there, or loaded and shown in one go by AdMob when AdMob stands at the position.
#include <limits>

#include "mediation/formats/FormatsInternal.h"

namespace VelmarGames::Zentabi {

using namespace formats;

namespace {
// Only the mediation adapter serves banners and preloads MRECs.
bool AnyViewNetwork(const Zentabi& z) {
  if (!z._AppLovin) return false;
  for (Networks n : ZTSettings::Instance().NetworkPriority)
    if (n == Networks::MEDIATION) return true;
  return false;
}
}  // namespace

// ---------------------------------------------------------------------------------- banner

void Zentabi::RequestBanner(int32_t priority) {
  priority = CheckedPriority(priority, "RequestBanner");
  bool ads = ZTSettings::IsAdvertisementsEnabled();
  if (!ads) {
    ztlog::Info(std::string("Banner ad request refused. Ads enabled: ") + ztlog::Bool(ads));
    return;
  }
  if (priority >= ListSize()) {
    PassExhausted(AdFormat::Banner);
    return;
  }
  Networks n = *NetworkAt(priority);
  if (n != Networks::MEDIATION || !_AppLovin) {
    if (n != Networks::MEDIATION)
      ztlog::Warning("Invalid network value (" + NetworkName(n) + ") for banner.");
    // The walk goes on to a network that serves banners, if the list has one.
    if (AnyViewNetwork(*this)) RequestBanner(priority + 1);
    return;
  }
  if (!MayRequest(AdFormat::Banner, n)) return;
  bannerPriorityIndex = priority;
  ztlog::Info("Requesting Banner for network: " + NetworkName(n));
  LoadBanner(priority);
}

void Zentabi::LoadBanner(int32_t p) {
  ZT_AppLovin* a = _AppLovin.Get();
  uint64_t serial = BeginLoad(AdFormat::Banner, Networks::MEDIATION, p);
  Attach(a->OnBannerLoadSuccess, this, [serial](Zentabi& z) {
    if (!z.EndLoad(AdFormat::Banner, serial)) return;
    ztlog::Info("MEDIATION Banner Ad Loaded !");
    z.bannerRetryAttempt = 0;
    z.ShowBanner(0);
    OnBannerAdLoadSuccessEvent.Invoke();
  });
  Attach(a->OnBannerLoadFailed, this, [serial, p](Zentabi& z) {
    if (!z.EndLoad(AdFormat::Banner, serial)) return;
    ztlog::Info("MEDIATION Banner Ad Failed to load !");
    OnBannerAdLoadFailedEvent.Invoke();
    z.BannerEvent("fail", "generic");
    z.RequestBanner(p + 1);
  });
  Attach(a->OnBannerShowEvent, this, [](Zentabi&) {
    ztlog::Info("MEDIATION Banner Ad Displayed !");
    OnBannerAdShowEvent.Invoke();
  });
  a->RequestBanner();
}

bool Zentabi::IsBannerAvailable(int32_t priority) {
  std::optional<Networks> n = NetworkAt(priority);
  if (!n) return false;
  ztlog::Info("Checking availability of Banner for network: " + NetworkName(*n));
  if (!IsKnown(*n)) {
    ztlog::Warning("Invalid network value (" + NetworkName(*n) + ") for Banner ad.");
    return false;
  }
  return *n == Networks::MEDIATION && _AppLovin && _AppLovin->IsBannerAvailable();
}

bool Zentabi::IsBannerShowing() const {
  const ZT_AppLovin* a = _AppLovin.Get();
  return a && a->IsBannerAdShowing();
}

void Zentabi::ShowBanner(int32_t priority) {
  priority = CheckedPriority(priority, "ShowBanner");
  bool ads = ZTSettings::IsAdvertisementsEnabled();
  if (!ads || !ZTSettings::IsPlacementEnabled(Shared::PlacementNames::Banner)) {
    ztlog::Info(std::string("Banner ad show refused. Ads enabled: ") + ztlog::Bool(ads));
    return;
  }
  if (IsBannerShowing()) return;
  if (priority >= ListSize()) {
    if (bannerRetryAttempt < std::numeric_limits<int32_t>::max() / 2) ++bannerRetryAttempt;
    RequestBannerDelayed(BackoffSeconds(bannerRetryAttempt));
    ztlog::Info("Banner Failed to show: No Fill !");
    BannerEvent("fail", "generic");
    return;
  }
  Networks n = *NetworkAt(priority);
  bannerPriorityIndex = priority;
  ztlog::Info("Showing Banner for network: " + NetworkName(n));
  if (n != Networks::MEDIATION) {
    if (AnyViewNetwork(*this)) ShowBanner(priority + 1);
    return;
  }
  if (!IsBannerAvailable(priority)) {
    ztlog::Warning("Cannot show AppLovin banner ad.");
    ShowBanner(priority + 1);
    return;
  }
  ZT_AppLovin* a = _AppLovin.Get();
  Attach(a->OnBannerHideEvent, this, [](Zentabi&) {
    ztlog::Info("AppLovin Banner Ad Hidden !");
    OnBannerAdHideEvent.Invoke();
  });
  Attach(a->OnBannerDestroyEvent, this, [](Zentabi&) {
    ztlog::Info("AppLovin Banner Ad Destroyed !");
    OnBannerAdDestroyEvent.Invoke();
  });
  Attach(a->OnBannerShowEvent, this, [](Zentabi& z) {
    ztlog::Info("AppLovin Banner Ad Displayed !");
    z.BannerEvent("show", "generic");
    OnBannerAdShowEvent.Invoke();
  });
  a->ShowBanner();
}

void Zentabi::HideBanner() {
  ZT_AppLovin* a = _AppLovin.Get();
  if (!a || !a->IsBannerAdShowing()) return;
  Attach(a->OnBannerHideEvent, this, [](Zentabi&) {
    ztlog::Info("AppLovin Banner Ad Hidden !");
    OnBannerAdHideEvent.Invoke();
  });
  a->HideBanner();
}

void Zentabi::DestroyBanner() {
  ZT_AppLovin* a = _AppLovin.Get();
  if (!a || !a->IsBannerAdShowing()) return;
  Attach(a->OnBannerDestroyEvent, this, [](Zentabi&) {
    ztlog::Info("AppLovin Banner Ad Destroyed !");
    OnBannerAdDestroyEvent.Invoke();
  });
  a->DestroyBanner();
}

// ------------------------------------------------------------------------------------ MREC

void Zentabi::RequestMRECBanner(int32_t priority) {
  priority = CheckedPriority(priority, "RequestMRECBanner");
  bool ads = ZTSettings::IsAdvertisementsEnabled();
  if (!ads) {
    ztlog::Info(std::string("MREC ad request refused. Ads enabled: ") + ztlog::Bool(ads));
    return;
  }
  if (priority >= ListSize()) {
    PassExhausted(AdFormat::Mrec);
    return;
  }
  Networks n = *NetworkAt(priority);
  if (!IsKnown(n)) {
    ztlog::Warning("Invalid network value (" + NetworkName(n) + ") for MREC banner.");
    return;
  }
  if (n == Networks::ADMOB) {
    // AdMob loads its MREC when one is shown.
    ztlog::Info(NetworkName(n) + " MREC Banner request is not needed on start.");
    return;
  }
  if (!_AppLovin) return;
  if (!MayRequest(AdFormat::Mrec, n)) return;
  mrecPriorityIndex = priority;
  ztlog::Info("Requesting MREC Banner for network: " + NetworkName(n));
  LoadMrec(priority);
}

void Zentabi::LoadMrec(int32_t p) {
  ZT_AppLovin* a = _AppLovin.Get();
  uint64_t serial = BeginLoad(AdFormat::Mrec, Networks::MEDIATION, p);
  Attach(a->OnMRECBannerLoadSuccessEvent, this, [serial](Zentabi& z) {
    if (!z.EndLoad(AdFormat::Mrec, serial)) return;
    ztlog::Info("AppLovin MREC Banner Ad Loaded !");
    z.mrecRetryAttempt = 0;
    OnMRECBannerAdLoadSuccessEvent.Invoke();
  });
  Attach(a->OnMRECBannerLoadFailedEvent, this, [serial, p](Zentabi& z) {
    if (!z.EndLoad(AdFormat::Mrec, serial)) return;
    ztlog::Info("AppLovin MREC Banner Ad Failed to load !");
    z.MRECEvent("fail", "generic");
    z.RequestMRECBanner(p + 1);
    OnMRECBannerAdLoadFailedEvent.Invoke();
  });
  a->RequestMRECBanner();
}

bool Zentabi::IsMRECBannerAvailable(int32_t priority) {
  std::optional<Networks> n = NetworkAt(priority);
  if (!n) return false;
  ztlog::Info("Checking availability of MREC Banner for network: " + NetworkName(*n));
  if (!IsKnown(*n)) {
    ztlog::Warning("Invalid network value (" + NetworkName(*n) + ") for MREC Banner ad.");
    return false;
  }
  return NetworkHasReady(AdFormat::Mrec, *n);
}

bool Zentabi::IsMRECBannerShowing() const {
  const ZT_AppLovin* a = _AppLovin.Get();
  const ZT_AdMob* m = _AdMob.Get();
  return (a && a->IsMRECBannerAdShowing()) || (m && m->IsMRECBannerAdShowing());
}

void Zentabi::ShowMRECBanner(int32_t priority) {
  priority = CheckedPriority(priority, "ShowMRECBanner");
  bool ads = ZTSettings::IsAdvertisementsEnabled();
  if (!ads || !ZTSettings::IsPlacementEnabled(Shared::PlacementNames::MediumRectangle)) {
    ztlog::Info(std::string("MREC ad show refused. Ads enabled: ") + ztlog::Bool(ads));
    return;
  }
  // As with banners: one on screen is enough, and a repeat would raise its events again.
  if (IsMRECBannerShowing()) return;
  if (priority >= ListSize()) {
    RequestMRECBannerDelayed(kMrecNoFillDelay);
    ztlog::Info("MREC Banner Failed to show: No Fill !");
    MRECEvent("fail", "generic");
    return;
  }
  Networks n = *NetworkAt(priority);
  mrecPriorityIndex = priority;
  ztlog::Info("Requesting MREC Banner for network: " + NetworkName(n));
  if (n == Networks::MEDIATION) {
    if (!IsMRECBannerAvailable(priority)) {
      ztlog::Warning("Cannot show AppLovin MREC banner ad.");
      ShowMRECBanner(priority + 1);
      return;
    }
    ZT_AppLovin* a = _AppLovin.Get();
    Attach(a->OnMRECBannerHideEvent, this, [](Zentabi&) {
      ztlog::Info("AppLovin MREC Banner Ad Hidden !");
      OnMRECBannerAdHideEvent.Invoke();
    });
    Attach(a->OnMRECBannerDestroyEvent, this, [](Zentabi&) {
      ztlog::Info("AppLovin MREC Banner Ad Destroyed !");
      OnMRECBannerAdDestroyEvent.Invoke();
    });
    Attach(a->OnMRECBannerShowEvent, this, [](Zentabi& z) {
      ztlog::Info("AppLovin MREC Banner Ad Displayed !");
      z.MRECEvent("show", "generic");
      OnMRECBannerAdShowEvent.Invoke();
    });
    a->ShowMRECBanner();
  } else if (n == Networks::ADMOB) {
    ZT_AdMob* m = _AdMob.Get();
    if (!m) {
      ShowMRECBanner(priority + 1);
      return;
    }
    Attach(m->OnMRECBannerLoadSuccessEvent, this, [](Zentabi& z) {
      ztlog::Info("AdMob MREC Banner Ad Loaded !");
      z.mrecRetryAttempt = 0;
      OnMRECBannerAdLoadSuccessEvent.Invoke();
    });
    Attach(m->OnMRECBannerLoadFailedEvent, this, [priority](Zentabi& z) {
      ztlog::Info("AdMob MREC Banner Ad Failed to load !");
      z.MRECEvent("fail", "generic");
      z.RequestMRECBanner(priority + 1);
      OnMRECBannerAdLoadFailedEvent.Invoke();
    });
    Attach(m->OnMRECBannerHideEvent, this, [](Zentabi&) {
      ztlog::Info("AdMob MREC Banner Ad Hidden !");
      OnMRECBannerAdHideEvent.Invoke();
    });
    Attach(m->OnMRECBannerDestroyEvent, this, [](Zentabi&) {
      ztlog::Info("AdMob MREC Banner Ad Destroyed !");
      OnMRECBannerAdDestroyEvent.Invoke();
    });
    Attach(m->OnMRECBannerShowEvent, this, [](Zentabi& z) {
      ztlog::Info("AdMob MREC Banner Ad Displayed !");
      z.MRECEvent("show", "generic");
      OnMRECBannerAdShowEvent.Invoke();
    });
    m->ShowMRECBanner();
  }
}

void Zentabi::HideMRECBanner() {
  if (ZT_AdMob* m = _AdMob.Get(); m && m->IsMRECBannerAdShowing()) {
    Attach(m->OnMRECBannerHideEvent, this, [](Zentabi&) {
      ztlog::Info("AdMob MREC Banner Ad Hidden !");
      OnMRECBannerAdHideEvent.Invoke();
    });
    m->HideMRECBanner();
  }
  if (ZT_AppLovin* a = _AppLovin.Get(); a && a->IsMRECBannerAdShowing()) {
    Attach(a->OnMRECBannerHideEvent, this, [](Zentabi&) {
      ztlog::Info("AppLovin MREC Banner Ad Hidden !");
      OnMRECBannerAdHideEvent.Invoke();
    });
    a->HideMRECBanner();
  }
}

void Zentabi::DestroyMRECBanner() {
  if (ZT_AdMob* m = _AdMob.Get(); m && m->IsMRECBannerAdShowing()) {
    Attach(m->OnMRECBannerDestroyEvent, this, [](Zentabi&) {
      ztlog::Info("AdMob MREC Banner Ad Destroyed !");
      OnMRECBannerAdDestroyEvent.Invoke();
    });
    m->DestroyMRECBanner();
  }
  if (ZT_AppLovin* a = _AppLovin.Get(); a && a->IsMRECBannerAdShowing()) {
    Attach(a->OnMRECBannerDestroyEvent, this, [](Zentabi&) {
      ztlog::Info("AppLovin MREC Banner Ad Destroyed !");
      OnMRECBannerAdDestroyEvent.Invoke();
    });
    a->DestroyMRECBanner();
  }
}

}  // namespace VelmarGames::Zentabi
