#pragma once
// The SDKs the package talks to, installed once by the host (the game, a test fixture). The
// adapters and the settings asset reach them here, as they would reach a platform SDK's static
// entry points; an SDK that is not installed answers null and is skipped by its callers.
#include <cstdint>
#include <memory>
#include <optional>

#include "mediation/sdk/AnalyticsSdk.h"
#include "mediation/sdk/ConsentSdk.h"
#include "mediation/sdk/DirectAdSdk.h"
#include "mediation/sdk/MediationSdk.h"
#include "mediation/sdk/SimProfile.h"

namespace VelmarGames::Zentabi::Sdk {

class SdkClock;
class SimMediationNetwork;
class SimDirectAdNetwork;
class SimConsent;
class SimAnalytics;

struct SdkSet {
  std::shared_ptr<MediationNetworkSdk> mediation;
  std::shared_ptr<DirectAdNetworkSdk> direct;
  std::shared_ptr<ConsentSdk> consent;
  std::shared_ptr<AnalyticsSdk> analytics;
};

class SdkServices {
 public:
  /// Replaces the installed set. The host keeps the SDKs' clock alive until Uninstall.
  static void Install(SdkSet set);
  static void Uninstall();
  static MediationNetworkSdk* Mediation();
  static DirectAdNetworkSdk* Direct();
  static ConsentSdk* Consent();
  static AnalyticsSdk* Analytics();
};

/// The simulated SDKs of a profile on `clock`, each with its own seed derived from `seed` (the
/// profile's seed when none is given).
struct SimulatedSdks {
  std::shared_ptr<SimMediationNetwork> mediation;
  std::shared_ptr<SimDirectAdNetwork> direct;
  std::shared_ptr<SimConsent> consent;
  std::shared_ptr<SimAnalytics> analytics;
  SdkSet AsSet() const;
};
SimulatedSdks MakeSimulatedSdks(SdkClock& clock, const AdProfile& profile,
                                std::optional<uint32_t> seed = std::nullopt);

}  // namespace VelmarGames::Zentabi::Sdk
