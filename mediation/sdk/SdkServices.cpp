/*
 * Keeps one process-wide set of SDK pointers, which Install replaces whole and the getters read as
 * raw pointers. Each getter answers null until a set holding that SDK is installed. The simulated
 * set is built separately on a clock and reaches the getters only once its AsSet result is
 * installed.
 */
#include "mediation/sdk/SdkServices.h"

#include "mediation/sdk/SimAnalytics.h"
#include "mediation/sdk/SimConsent.h"
#include "mediation/sdk/SimDirectAdNetwork.h"
#include "mediation/sdk/SimMediationNetwork.h"

namespace VelmarGames::Zentabi::Sdk {
namespace {
// Built on the first call, so a caller that runs during static initialisation finds an empty set.
SdkSet& Installed() {
  static SdkSet set;
  return set;
}
}  // namespace

void SdkServices::Install(SdkSet set) {
  Installed() = std::move(set);
}

void SdkServices::Uninstall() {
  Installed() = SdkSet{};
}

MediationNetworkSdk* SdkServices::Mediation() {
  return Installed().mediation.get();
}
DirectAdNetworkSdk* SdkServices::Direct() {
  return Installed().direct.get();
}
ConsentSdk* SdkServices::Consent() {
  return Installed().consent.get();
}
AnalyticsSdk* SdkServices::Analytics() {
  return Installed().analytics.get();
}

SdkSet SimulatedSdks::AsSet() const {
  return SdkSet{mediation, direct, consent, analytics};
}

SimulatedSdks MakeSimulatedSdks(SdkClock& clock, const AdProfile& profile,
                                std::optional<uint32_t> seed) {
  // Only an empty optional falls back to the profile: an explicit seed of 0 stays 0.
  uint32_t s = seed.value_or(profile.Seed);
  SimulatedSdks out;
  out.mediation = std::make_shared<SimMediationNetwork>(clock, profile.Mediation, s);
  out.direct = std::make_shared<SimDirectAdNetwork>(clock, profile.Direct, s);
  out.consent = std::make_shared<SimConsent>(clock, profile.Consent);
  out.analytics = std::make_shared<SimAnalytics>(clock, profile.Analytics);
  return out;
}

}  // namespace VelmarGames::Zentabi::Sdk
