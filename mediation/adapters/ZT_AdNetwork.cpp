/*
 * Picks the set of notifications for an interstitial or a rewarded video and lets an adapter's
 * start go ahead just once; the warning helper lives here so that the header's position template
 * needs no logging include.
 */
#include "mediation/adapters/ZT_AdNetwork.h"

#include <string>

#include "mediation/facade/ZTLog.h"

namespace VelmarGames::Zentabi {

using Sdk::AdFormat;

ZT_AdNetwork::FullScreenEvents ZT_AdNetwork::EventsOf(AdFormat format) {
  if (format == AdFormat::Rewarded)
    return {OnRewardedLoadSuccessEvent, OnRewardedLoadFailedEvent, OnRewardedShowEvent,
            OnRewardedCloseEvent, OnRewardedShowFailedEvent};
  // Any format other than Rewarded lands here, app-open and the view formats included.
  return {OnInterstitialLoadSuccessEvent, OnInterstitialLoadFailedEvent, OnInterstitialShowEvent,
          OnInterstitialCloseEvent, OnInterstitialShowFailedEvent};
}

bool ZT_AdNetwork::FirstInitialize(const char* network) {
  if (initializeCalled_) {
    ztlog::Warning(std::string(network) +
                   " is already initializing; the second Initialize is ignored.");
    return false;
  }
  initializeCalled_ = true;
  return true;
}

void ZT_AdNetwork::WarnPosition(const char* warning) {
  ztlog::Warning(warning);
}

}  // namespace VelmarGames::Zentabi
