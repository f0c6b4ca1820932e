/*
 * Drives one ad network through a shared SDK object that is looked up anew for each call.
 * Initialize copies the ad units, listens for the SDK's start, passes on the consent and starts
 * it; OnSdkInitialized then swaps that listener for the ad listener and tells the facade. From
 * there a Request method raises a pending flag and asks the SDK, and the answer comes back through
 * OnLoaded or OnLoadFailed, which lower the flag and notify. Shows follow the same path through
 * the display, hidden and reward callbacks. For banner and MREC the pending flag also decides
 * whether a late answer still counts.
 */
#include "mediation/adapters/ZT_AppLovin.h"

#include <engine/log.h>
#include <engine/routine.h>

#include <limits>

#include "mediation/facade/ZTLog.h"
#include "mediation/facade/Zentabi.h"
#include "mediation/sdk/SdkServices.h"

namespace VelmarGames::Zentabi {
namespace {

using Sdk::AdFormat;
using Sdk::ScreenPosition;
using Sdk::SdkServices;

// May be null when no SDK is installed, so callers test the result before they use it.
Sdk::MediationNetworkSdk* Net() {
  return SdkServices::Mediation();
}

// "Network '(name)' Revenue '(0.002)'" as every callback line ends.
std::string About(const Sdk::MediationAdInfo& info) {
  return "Network '(" + info.networkName + ")' Revenue '(" + ztlog::Number(info.revenue) + ")'";
}

std::string CodeName(const Sdk::MediationError& e) {
  return std::string(Sdk::MediationErrorName(e.code));
}

// Stops at 2147483647 rather than wrapping, because overflow of a signed integer is undefined
// behaviour.
void Saturating(int32_t& counter) {
  if (counter < std::numeric_limits<int32_t>::max()) ++counter;
}

}  // namespace

ScreenPosition ZT_AppLovin::BannerPositionFor(BannerPositions position) {
  switch (position) {
    case BannerPositions::TOP:
      return ScreenPosition::TopCenter;
    case BannerPositions::BOTTOM:
      return ScreenPosition::BottomCenter;
  }
  // Reached by any value other than TOP and BOTTOM, such as a number in the settings that has no
  // case here.
  ztlog::Warning("AppLovin Banner Position not set. Defaulting to Top Center.");
  return ScreenPosition::TopCenter;
}

ScreenPosition ZT_AppLovin::MRECPositionFor(MRECPositions position) {
  // The table is indexed by the distance from MRECPositions::TOP, so its order must follow that
  // enum: TOP itself is index 0 and gives TopCenter, and the value two above it is index 2 and
  // gives TopLeft. A value below TOP or more than six above it takes the fallback.
  return MrecPositionFrom<ScreenPosition>(
      position,
      {ScreenPosition::TopCenter, ScreenPosition::BottomCenter, ScreenPosition::TopLeft,
       ScreenPosition::TopRight, ScreenPosition::BottomLeft, ScreenPosition::BottomRight,
       ScreenPosition::Centered},
      ScreenPosition::BottomLeft, "AppLovin MREC Position not set. Defaulting to Bottom.");
}

void ZT_AppLovin::Initialize(const std::string& sdkKey) {
  (void)sdkKey;  // the SDK's own key comes from its build configuration
  // Checked before anything else, so a second call can neither change the ad units nor add another
  // listener.
  if (!FirstInitialize("AppLovin")) return;
  ztlog::Info("Initializing AppLovin SDK.");
  // The units are copied once, here; the load, show and readiness calls below use these copies, so
  // a later change in the settings does not reach them.
  if (auto units = ZTSettings::GetAppLovinAdUnits()) {
    AppOpenAdUnitId = units->AppOpen;
    BannerAdUnitId = units->Banner;
    MRECAdUnitId = units->Mrec;
    InterstitialAdUnitId = units->Interstitial;
    RewardedAdUnitId = units->Rewarded;
  } else {
    // Empty units make every load fail, which the facade treats as no fill on this network.
    ztlog::Warning("AppLovin ad units are not configured for platform " +
                   std::string(Shared::EnumName(ZTSettings::GetPlatform())) +
                   "; its loads will fail.");
  }
  Sdk::MediationNetworkSdk* sdk = Net();
  if (!sdk) {
    engine::LogWarning("Zentabi: no mediation SDK is installed; AppLovin stays uninitialized");
    return;
  }
  Sdk::MediationCallbacks init;
  init.onSdkInitialized = [this] { OnSdkInitialized(); };
  listenedTo_ = sdk;
  // Listening begins before the SDK is started below, so an answer given from inside its
  // Initialize is not lost. The format mask is 0 because this listener wants the start notice and
  // no ad callbacks.
  initListener_ = sdk->AddListener(std::move(init), life_.Watch(), 0);
  Zentabi* facade = Zentabi::Instance();
  // Without a facade nothing says the user agreed, so the SDK hears no consent.
  bool consent = facade && facade->GetConsentState();
  sdk->SetHasUserConsent(consent);
  // The two privacy settings are opposites of one answer: consent true gives HasUserConsent true
  // and DoNotSell false, and no consent gives false and true. Both are set before the SDK starts,
  // so that it starts with them in place.
  sdk->SetDoNotSell(!consent);
  if (ZTSettings::GetTestMode()) sdk->SetTestDeviceAdvertisingIds(ZTSettings::GetTestDeviceIds());
  sdk->Initialize(sdkKey);
}

void ZT_AppLovin::OnSdkInitialized() {
  // The SDK tells every listener again when anyone initializes it once more.
  if (isInitialized) return;
  // Set before the notification at the end, so listeners that look at the flag then already find
  // it true.
  isInitialized = true;
  ztlog::Info("AppLovin SDK initialization successful !");
  Sdk::MediationNetworkSdk* sdk = Net();
  if (!sdk) return;
  // The start notice has done its work, and the id goes back to 0, which means "no listener" in
  // OnDestroy as well.
  if (initListener_) sdk->RemoveListener(initListener_);
  initListener_ = 0;
  sdk->SetExtraParameter("pisw", "true");
  // Positions are read when the SDK is ready, not in Initialize, and each later banner or MREC
  // request uses the values stored here.
  bannerPosition = BannerPositionFor(ZTSettings::GetBannerPosition());
  mrecPosition = MRECPositionFor(ZTSettings::GetMRECPosition());
  // Must come before the notification: its listeners may request ads at once, and an answer to
  // those would go unheard without the ad listener.
  Subscribe();
  OnNetworkInitializeSuccess.Invoke();
}

void ZT_AppLovin::Subscribe() {
  Sdk::MediationNetworkSdk* sdk = Net();
  // Adds nothing if the installed SDK is not the one Initialize listened to, since OnDestroy
  // compares against that one before it removes ids. A nonzero adListener_ means the listener is
  // already in place; a second one would deliver each callback twice.
  if (!sdk || sdk != listenedTo_ || adListener_) return;
  Sdk::MediationCallbacks cb;
  cb.onLoaded = [this](AdFormat f, const Sdk::MediationAdInfo& i) { OnLoaded(f, i); };
  // The ad unit id is dropped here: the adapter has one unit per format, so the format alone tells
  // which flags and notifications are meant.
  cb.onLoadFailed = [this](AdFormat f, const std::string&, const Sdk::MediationError& e) {
    OnLoadFailed(f, e);
  };
  cb.onDisplayed = [this](AdFormat f, const Sdk::MediationAdInfo& i) { OnDisplayed(f, i); };
  cb.onDisplayFailed = [this](AdFormat f, const Sdk::MediationAdInfo&,
                              const Sdk::MediationError& e) { OnDisplayFailed(f, e); };
  cb.onHidden = [this](AdFormat f, const Sdk::MediationAdInfo& i) { OnHidden(f, i); };
  cb.onClicked = [this](AdFormat f, const Sdk::MediationAdInfo& i) { OnClicked(f, i); };
  cb.onRevenuePaid = [this](AdFormat f, const Sdk::MediationAdInfo& i) { OnRevenuePaid(f, i); };
  // The reward's content is not passed on; the facade learns only that a reward was earned.
  cb.onRewardReceived = [this](AdFormat, const Sdk::MediationAdInfo& i,
                               const Sdk::MediationReward&) { OnReward(i); };
  adListener_ = sdk->AddListener(std::move(cb), life_.Watch(), Sdk::kAllFormats);
}

void ZT_AppLovin::OnDestroy() {
  // An id means something only to the SDK that issued it, so nothing is removed if another SDK has
  // been installed since.
  if (Sdk::MediationNetworkSdk* sdk = Net(); sdk && sdk == listenedTo_) {
    if (initListener_) sdk->RemoveListener(initListener_);
    if (adListener_) sdk->RemoveListener(adListener_);
  }
  initListener_ = adListener_ = 0;
  // Ends the token that both listeners were registered with. Their lambdas hold a bare this, so no
  // callback may run once the component is gone.
  life_.Expire();
}

bool ZT_AppLovin::IsRequestInQueue(AdFormat format) const {
  // The flags are picked by the numeric value of the format, so their order must stay app-open,
  // banner, MREC, interstitial, rewarded; swapping two would report one format's load as
  // another's.
  return ByFormat(format,
                  {isAppOpenRequestInQueue, isBannerRequestInQueue, isMRECBannerRequestInQueue,
                   isInterstitialRequestInQueue, isRewardedRequestInQueue});
}

void ZT_AppLovin::RequestFullScreen(AdFormat format) {
  if (format == AdFormat::Interstitial) RequestInterstitial();
  if (format == AdFormat::Rewarded) RequestRewardedVideo();
}

bool ZT_AppLovin::IsFullScreenAvailable(AdFormat format) const {
  // App-open ads also answer false here; they have their own IsAppOpenAvailable.
  return format == AdFormat::Interstitial ? IsInterstitialAvailable()
         : format == AdFormat::Rewarded   ? IsRewardedAvailable()
                                          : false;
}

void ZT_AppLovin::ShowFullScreen(AdFormat format) {
  if (format == AdFormat::Interstitial) ShowInterstitial();
  if (format == AdFormat::Rewarded) ShowRewardedVideo();
}

bool ZT_AppLovin::IsAppOpenAvailable() const {
  Sdk::MediationNetworkSdk* sdk = Net();
  // Readiness of app-open, interstitial and rewarded ads is asked of the SDK each time, while
  // banner and MREC rely on flags kept by the load callbacks. Without an SDK the answer is false.
  return sdk && sdk->IsAdReady(AdFormat::AppOpen, AppOpenAdUnitId);
}
bool ZT_AppLovin::IsInterstitialAvailable() const {
  Sdk::MediationNetworkSdk* sdk = Net();
  return sdk && sdk->IsAdReady(AdFormat::Interstitial, InterstitialAdUnitId);
}
bool ZT_AppLovin::IsRewardedAvailable() const {
  Sdk::MediationNetworkSdk* sdk = Net();
  return sdk && sdk->IsAdReady(AdFormat::Rewarded, RewardedAdUnitId);
}

// ------------------------------------------------------------------------------------ requests

void ZT_AppLovin::RequestAppOpen() {
  if (isAppOpenRequestInQueue) {
    ztlog::Info("Request to load AppLovin AppOpen Ad already in queue.");
    return;
  }
  Sdk::MediationNetworkSdk* sdk = Net();
  // Leaves before the flag is raised: with no SDK no answer would come to lower it, and later
  // requests would be turned away as already in queue.
  if (!sdk) return;
  // Raised before the load call, so that an answer arriving from inside LoadAd lowers it for good
  // instead of being overwritten. The other requests keep the same order.
  isAppOpenRequestInQueue = true;
  ztlog::Info("Requesting AppLovin AppOpen Ad.");
  sdk->LoadAd(AdFormat::AppOpen, AppOpenAdUnitId);
}

void ZT_AppLovin::RequestBanner() {
  if (isBannerRequestInQueue) {
    ztlog::Info("Request to load AppLovin Banner Ad already in queue.");
    return;
  }
  Sdk::MediationNetworkSdk* sdk = Net();
  if (!sdk) return;
  isBannerRequestInQueue = true;
  ztlog::Info("Requesting AppLovin Banner Ad.");
  // Creating the view is also the request to load it; no LoadAd follows, and the result reaches
  // OnLoaded or OnLoadFailed.
  sdk->CreateView(AdFormat::Banner, BannerAdUnitId, bannerPosition);
  // White with an alpha of 0, so the area around the banner stays transparent.
  sdk->SetViewBackgroundColor(AdFormat::Banner, BannerAdUnitId, Sdk::Rgba{1, 1, 1, 0});
}

void ZT_AppLovin::RequestMRECBanner() {
  if (isMRECBannerRequestInQueue) {
    ztlog::Info("Request to load AppLovin  MREC Banner Ad already in queue.");
    return;
  }
  Sdk::MediationNetworkSdk* sdk = Net();
  if (!sdk) return;
  isMRECBannerRequestInQueue = true;
  ztlog::Info("Requesting AppLovin MREC Banner Ad.");
  sdk->CreateView(AdFormat::Mrec, MRECAdUnitId, mrecPosition);
}

void ZT_AppLovin::RequestInterstitial() {
  if (isInterstitialRequestInQueue) {
    ztlog::Info("Request to load AppLovin Interstitial Ad already in queue.");
    return;
  }
  Sdk::MediationNetworkSdk* sdk = Net();
  if (!sdk) return;
  isInterstitialRequestInQueue = true;
  ztlog::Info("Requesting AppLovin Interstitial Ad.");
  sdk->LoadAd(AdFormat::Interstitial, InterstitialAdUnitId);
}

void ZT_AppLovin::RequestRewardedVideo() {
  if (isRewardedRequestInQueue) return;
  Sdk::MediationNetworkSdk* sdk = Net();
  if (!sdk) return;
  isRewardedRequestInQueue = true;
  ztlog::Info("Requesting AppLovin Rewarded Ad.");
  sdk->LoadAd(AdFormat::Rewarded, RewardedAdUnitId);
}

// -------------------------------------------------------------------------------- load results

void ZT_AppLovin::OnLoaded(AdFormat format, const Sdk::MediationAdInfo& info) {
  switch (format) {
    case AdFormat::AppOpen:
      ztlog::Info("AppLovin AppOpen Ad Loaded: " + About(info));
      // Lowered before the notification, so a listener that asks for the next ad straight away is
      // not refused as already in queue.
      isAppOpenRequestInQueue = false;
      OnAppOpenLoadSuccessEvent.Invoke();
      break;
    case AdFormat::Banner:
      // A view destroyed while it loaded can still report (a known SDK fault); there is no
      // banner to make available then.
      if (!isBannerRequestInQueue) {
        ztlog::Info("AppLovin Banner load answered after the banner was destroyed; dropped.");
        return;
      }
      ztlog::Info("Banner Ad Loaded: " + About(info));
      isBannerRequestInQueue = false;
      isBannerAvailable = true;
      OnBannerLoadSuccess.Invoke();
      break;
    case AdFormat::Mrec:
      if (!isMRECBannerRequestInQueue) {
        ztlog::Info("AppLovin MREC Banner load answered after the MREC was destroyed; dropped.");
        return;
      }
      ztlog::Info("AppLovin MREC Banner Ad Loaded: " + About(info));
      isMRECBannerRequestInQueue = false;
      isMRECBannerAvailable = true;
      OnMRECBannerLoadSuccessEvent.Invoke();
      break;
    case AdFormat::Interstitial:
      ztlog::Info("AppLovin Interstitial Ad Ready: " + About(info));
      isInterstitialRequestInQueue = false;
      OnInterstitialLoadSuccessEvent.Invoke();
      // Reset after the notification, so listeners still read the number of failures that came
      // before this load: after three failures they see 3, and then it becomes 0.
      interstitialRetryAttempt = 0;
      break;
    case AdFormat::Rewarded:
      ztlog::Info("AppLovin Rewarded Ad Ready: " + About(info));
      isRewardedRequestInQueue = false;
      OnRewardedLoadSuccessEvent.Invoke();
      rewardedRetryAttempt = 0;
      break;
  }
}

void ZT_AppLovin::OnLoadFailed(AdFormat format, const Sdk::MediationError& error) {
  switch (format) {
    case AdFormat::AppOpen:
      ztlog::Info("AppLovin AppOpen Ad Failed to load: " + CodeName(error));
      isAppOpenRequestInQueue = false;
      OnAppOpenLoadFailedEvent.Invoke();
      break;
    case AdFormat::Banner:
      if (!isBannerRequestInQueue) return;  // the banner was destroyed meanwhile
      // A failed load leaves no usable banner, so the available and showing flags fall together
      // with the pending one.
      isBannerRequestInQueue = isBannerAvailable = isBannerAdShowing = false;
      OnBannerLoadFailed.Invoke();
      ztlog::Info("AppLovin Banner Failed to load: " + CodeName(error));
      break;
    case AdFormat::Mrec:
      // As with the banner, a lowered flag means the MREC was destroyed while it loaded.
      if (!isMRECBannerRequestInQueue) return;
      isMRECBannerRequestInQueue = isMRECBannerAvailable = isMRECBannerAdShowing = false;
      OnMRECBannerLoadFailedEvent.Invoke();
      ztlog::Info("AppLovin MREC Banner Failed to load: " + CodeName(error));
      break;
    case AdFormat::Interstitial:
      isInterstitialRequestInQueue = false;
      // Counted before the notification, unlike the reset on success, so listeners see this
      // failure included: the first one reads 1.
      Saturating(interstitialRetryAttempt);
      OnInterstitialLoadFailedEvent.Invoke();
      ztlog::Warning("AppLovin Interstitial failed to load with error code: " + CodeName(error));
      break;
    case AdFormat::Rewarded:
      ztlog::Warning("AppLovin Rewarded Ad failed to load with error code: " + CodeName(error));
      isRewardedRequestInQueue = false;
      Saturating(rewardedRetryAttempt);
      OnRewardedLoadFailedEvent.Invoke();
      break;
  }
}

// -------------------------------------------------------------------------------------- shows

void ZT_AppLovin::ShowAppOpen() {
  Sdk::MediationNetworkSdk* sdk = Net();
  if (!sdk) return;
  ztlog::Info("Showing AppLovin AppOpen Ad.");
  sdk->ShowAd(AdFormat::AppOpen, AppOpenAdUnitId);
}

void ZT_AppLovin::ShowBanner() {
  Sdk::MediationNetworkSdk* sdk = Net();
  if (!sdk) return;
  ztlog::Info("Showing AppLovin Banner Ad.");
  // Flag and notification record that the game asked for the banner. No callback confirms it
  // later, because OnDisplayed passes over banners.
  isBannerAdShowing = true;
  OnBannerShowEvent.Invoke();
  sdk->ShowView(AdFormat::Banner, BannerAdUnitId);
}

void ZT_AppLovin::HideBanner() {
  ztlog::Info("Hiding AppLovin Banner Ad.");
  // The available flag is left alone: a hidden view still exists and ShowBanner can bring it back,
  // whereas DestroyBanner clears it.
  isBannerAdShowing = false;
  OnBannerHideEvent.Invoke();
  if (Sdk::MediationNetworkSdk* sdk = Net()) sdk->HideView(AdFormat::Banner, BannerAdUnitId);
}

void ZT_AppLovin::DestroyBanner() {
  ztlog::Info("Destroying AppLovin Banner Ad.");
  // A pending load dies with the view, so it must not hold the next request back.
  isBannerAvailable = isBannerAdShowing = isBannerRequestInQueue = false;
  OnBannerDestroyEvent.Invoke();
  if (Sdk::MediationNetworkSdk* sdk = Net()) sdk->DestroyView(AdFormat::Banner, BannerAdUnitId);
}

void ZT_AppLovin::ShowMRECBanner() {
  Sdk::MediationNetworkSdk* sdk = Net();
  if (!sdk) return;
  ztlog::Info("Showing AppLovin MREC Banner Ad.");
  isMRECBannerAdShowing = true;
  OnMRECBannerShowEvent.Invoke();
  sdk->ShowView(AdFormat::Mrec, MRECAdUnitId);
}

void ZT_AppLovin::HideMRECBanner() {
  ztlog::Info("Hiding AppLovin MREC Banner Ad.");
  isMRECBannerAdShowing = false;
  OnMRECBannerHideEvent.Invoke();
  if (Sdk::MediationNetworkSdk* sdk = Net()) sdk->HideView(AdFormat::Mrec, MRECAdUnitId);
}

void ZT_AppLovin::DestroyMRECBanner() {
  ztlog::Info("Destroying AppLovin MREC Banner Ad.");
  // Lowering the pending flag does two things: the next request may go ahead, and a late answer
  // for the destroyed view is dropped by OnLoaded or OnLoadFailed.
  isMRECBannerAvailable = isMRECBannerAdShowing = isMRECBannerRequestInQueue = false;
  OnMRECBannerDestroyEvent.Invoke();
  if (Sdk::MediationNetworkSdk* sdk = Net()) sdk->DestroyView(AdFormat::Mrec, MRECAdUnitId);
}

void ZT_AppLovin::ShowInterstitial() {
  // Covers the time between the call and the delayed show. With a delay of 2 seconds, a second
  // call after 1 second is logged and ignored, so one ad is shown and not two.
  if (IsRoutineRunning(interstitialShow_)) {
    ztlog::Info("AppLovin Interstitial Ad is already about to show.");
    return;
  }
  ztlog::Info("Showing AppLovin Interstitial Ad.");
  interstitialShow_ = StartCoroutine(ShowInterstitialAfterDelay(ZTSettings::GetAdDelay()));
}

engine::Routine ZT_AppLovin::ShowInterstitialAfterDelay(float seconds) {
  co_await engine::WaitForSecondsRealtime{seconds};
  // Cleared once the wait is over, so the id no longer stands for a show still to come.
  interstitialShow_ = 0;
  // Looked up after the wait, not before it, because the installed SDK may have changed in the
  // meantime.
  Sdk::MediationNetworkSdk* sdk = Net();
  if (!sdk) co_return;
  sdk->ShowAd(AdFormat::Interstitial, InterstitialAdUnitId);
  // The interstitial's show notification comes from here; OnDisplayed raises none for this format,
  // which would otherwise be announced twice.
  OnInterstitialShowEvent.Invoke();
}

void ZT_AppLovin::ShowRewardedVideo() {
  Sdk::MediationNetworkSdk* sdk = Net();
  // Without a ready ad the call ends silently, with no notification, so a caller that needs to
  // know must ask IsRewardedAvailable first.
  if (!sdk || !sdk->IsAdReady(AdFormat::Rewarded, RewardedAdUnitId)) return;
  ztlog::Info("Showing AppLovin Rewarded Video.");
  sdk->ShowAd(AdFormat::Rewarded, RewardedAdUnitId);
}

// ---------------------------------------------------------------------------- show callbacks

void ZT_AppLovin::OnDisplayed(AdFormat format, const Sdk::MediationAdInfo& info) {
  // Only app-open and rewarded ads are announced from this callback; the interstitial, banner and
  // MREC notifications are raised by their own show methods.
  if (format == AdFormat::AppOpen) {
    ztlog::Info("AppLovin AppOpen Ad Displayed: " + About(info));
    OnAppOpenShowEvent.Invoke();
  } else if (format == AdFormat::Rewarded) {
    OnRewardedShowEvent.Invoke();
    ztlog::Info("AppLovin Rewarded Ad Opened: " + About(info));
  }
}

void ZT_AppLovin::OnDisplayFailed(AdFormat format, const Sdk::MediationError& error) {
  switch (format) {
    case AdFormat::AppOpen:
      ztlog::Warning("AppLovin AppOpen Ad failed to display with error code: " + CodeName(error));
      OnAppOpenShowFailedEvent.Invoke();
      break;
    case AdFormat::Interstitial:
      ztlog::Warning("AppLovin Interstitial failed to display with error code: " + CodeName(error));
      OnInterstitialShowFailedEvent.Invoke();
      break;
    case AdFormat::Rewarded:
      ztlog::Warning("AppLovin Rewarded Ad failed to display with error code: " + CodeName(error));
      OnRewardedShowFailedEvent.Invoke();
      break;
    // Banner and MREC failures are passed over: the show-failed notifications exist for
    // full-screen ads only.
    default:
      break;
  }
}

void ZT_AppLovin::OnHidden(AdFormat format, const Sdk::MediationAdInfo& info) {
  switch (format) {
    case AdFormat::AppOpen:
      ztlog::Info("AppLovin AppOpen Ad Dismissed: " + About(info));
      OnAppOpenCloseEvent.Invoke();
      break;
    case AdFormat::Interstitial:
      ztlog::Info("AppLovin Interstitial Ad dismissed: " + About(info));
      OnInterstitialCloseEvent.Invoke();
      break;
    case AdFormat::Rewarded:
      ztlog::Info("AppLovin Rewarded Ad dismissed: " + About(info));
      // A close says nothing about a reward; that arrives separately through OnReward.
      OnRewardedCloseEvent.Invoke();
      break;
    default:
      break;
  }
}

void ZT_AppLovin::OnClicked(AdFormat format, const Sdk::MediationAdInfo& info) {
  // Clicks are logged and go no further; app-open and interstitial clicks leave no line at all.
  if (format == AdFormat::Banner) {
    engine::LogInfo("Banner ad clicked");
  } else if (format == AdFormat::Mrec) {
    ztlog::Info("AppLovin MREC Banner Clicked");
  } else if (format == AdFormat::Rewarded) {
    ztlog::Info("AppLovin Rewarded Ad clicked: " + About(info));
  }
}

void ZT_AppLovin::OnRevenuePaid(AdFormat format, const Sdk::MediationAdInfo& info) {
  switch (format) {
    case AdFormat::AppOpen:
      ztlog::Info("AppLovin AppOpen Ad Revenue Paid: " + About(info));
      break;
    case AdFormat::Banner:
      engine::LogInfo("Banner ad revenue paid");
      break;
    case AdFormat::Interstitial:
      ztlog::Info("AppLovin Interstitial revenue paid: " + About(info));
      break;
    case AdFormat::Rewarded:
      ztlog::Info("AppLovin Rewarded Ad paid: " + About(info));
      break;
    // MREC revenue ends here without a log line. For the other formats the amount is at most
    // logged, never passed to the facade.
    default:
      break;
  }
}

void ZT_AppLovin::OnReward(const Sdk::MediationAdInfo& info) {
  ztlog::Info("AppLovin Rewarded Ad Completed: " + About(info));
  // Carries no amount or kind, so what the player receives has to be decided by whoever listens.
  OnRewardedCompleteEvent.Invoke();
}

}  // namespace VelmarGames::Zentabi
