/*
 * Passes ad requests on to the Zentabi instance once they clear the checks here. Show and hide
 * calls go through IsZTAvailable first, and ShowAds also consults PLXSettings before it reaches
 * ShowAdvertisement. No request is queued or retried, so a caller that still wants a refused ad
 * must ask again. The two components at the end issue fixed sets of requests from Start.
 */
#include "framework/facades/AdsManager.h"

#include <string>

#include "framework/settings/PLXSettings.h"
#include "mediation/facade/Zentabi.h"
#include "shared/SharedUtils.h"

namespace VelmarGames::Pellux {
namespace {

using Shared::SharedUtils;
using Zentabi = VelmarGames::Zentabi::Zentabi;

void Info(const std::string& message) {
  SharedUtils::Log(message, SharedUtils::MessageSource::PLX, SharedUtils::MessageTypes::Info);
}

// A value without an enum name becomes its number in text, so log lines and the placement passed
// on are not blank.
std::string NameOf(Shared::PlacementNames placement) {
  std::string_view name = Shared::EnumName(placement);
  return name.empty() ? std::to_string(static_cast<int32_t>(placement)) : std::string(name);
}

}  // namespace

// Both failures log the same words. Source ZT with type Info means there is no instance; source
// PLX with type Warning means it exists but has not started.
bool AdsManager::IsZTAvailable() {
  Zentabi* z = Zentabi::Instance();
  if (!z) {
    SharedUtils::Log("Instance Not Available !", SharedUtils::MessageSource::ZT,
                     SharedUtils::MessageTypes::Info);
    return false;
  }
  if (!z->IsInitialized()) {
    SharedUtils::Log("Instance Not Available !", SharedUtils::MessageSource::PLX,
                     SharedUtils::MessageTypes::Warning);
    return false;
  }
  return true;
}

bool AdsManager::ShowAds(Shared::PlacementNames placement) {
  const PLXSettings::AdPlacements* entry = PLXSettings::GetPlacementByName(placement);
  if (!entry) {
    Info("Placement not defined for " + NameOf(placement) + " in PLXSettings !");
    return false;
  }
  // The project switch is tested first, so with ads off the log names the project and not the
  // placement.
  if (!PLXSettings::IsAdvertisementsEnabled())
    Info("Ads are turned off for this Project !");
  else if (entry->Use)
    ShowAdvertisement(placement);
  else
    Info("Ads are turned off for this Placement !");
  // True does not mean an ad appeared: ads turned off, an unused placement and a package that has
  // not started all end here too.
  return true;
}

// Does not look at the switches itself; ShowAds has done so before calling it.
void AdsManager::ShowAdvertisement(Shared::PlacementNames placement) {
  if (!IsZTAvailable()) return;
  Info("Show Advertisement Called ----------> Placement Name : " + NameOf(placement));
  // Instance() is used without a null test because IsZTAvailable has just found one.
  Zentabi::Instance()->ShowInterstitial(NameOf(placement), 0);
}

void AdsManager::ShowBanner() {
  if (!IsZTAvailable()) return;
  Info("Show Banner Called ----------> Default");
  Zentabi::Instance()->ShowBanner(0);
}

void AdsManager::HideBanner() {
  if (!IsZTAvailable()) return;
  Info("Hide Banner Called ---------->");
  Zentabi::Instance()->HideBanner();
}

void AdsManager::ShowMRECBanner() {
  if (!IsZTAvailable()) return;
  Info("Show MREC Banner Called ----------> Placement Name : Default");
  Zentabi::Instance()->ShowMRECBanner(0);
}

void AdsManager::HideMRECBanner() {
  if (!IsZTAvailable()) return;
  Info("Hide MREC Banner Called ---------->");
  Zentabi::Instance()->HideMRECBanner();
}

void AdsManager::ShowRewardedVideo(std::string_view placementName) {
  if (!IsZTAvailable()) return;
  // The line says "Generic" for all requests; the real name goes only to the package.
  Info("Rewarded Video Called ----------> Generic");
  Zentabi::Instance()->ShowRewardedVideo(placementName, 0);
}

// Goes around IsZTAvailable, so a check made often adds no lines from here to the log.
bool AdsManager::IsRewardVideoAvailable() {
  Zentabi* z = Zentabi::Instance();
  return z && z->IsRewardedVideoAvailable(0);
}

void AdsManager::ShowSpotlightVideo() {
  // Availability is tested first, so a missing package is logged even when cross-promotion is off.
  if (!IsZTAvailable() || !PLXSettings::IsCrossPromoEnabled()) return;
  Info("Show Crosspromo Video Called ---------->");
  Zentabi::Instance()->ShowSpotlightAd();
}

void AdsManager::HideSpotlightVideo() {
  if (!IsZTAvailable() || !PLXSettings::IsCrossPromoEnabled()) return;
  Info("Hide Crosspromo Video Called ---------->");
  Zentabi::Instance()->HideSpotlightAd();
}

void AdsManager::PauseBackgroundAds() {
  if (Zentabi* z = Zentabi::Instance()) z->PauseBackgroundAds();
}

void AdsManager::ResumeBackgroundAds() {
  if (Zentabi* z = Zentabi::Instance()) z->ResumeBackgroundAds();
}

// The three requests are independent: a refused interstitial does not hold back the MREC or the
// banner.
void AdsCaller::RunAds() {
  AdsManager::ShowAds(Shared::PlacementNames::PauseScreen);
  AdsManager::ShowMRECBanner();
  AdsManager::ShowBanner();
}

void RunAds::RunAdsFunc() {
  AdsManager::ShowMRECBanner();
  AdsManager::ShowBanner();
}

}  // namespace VelmarGames::Pellux
