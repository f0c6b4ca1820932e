/*
 * Builds a clock on the given world, creates the simulated SDKs of a profile on that clock and
 * installs them for the package; destroying the host takes the same steps backwards. The two free
 * functions differ in whether they look the profile up by name or receive it.
 */
#include "mediation/facade/ZentabiHost.h"

#include <engine/log.h>

#include "mediation/sdk/SimAnalytics.h"
#include "mediation/sdk/SimConsent.h"
#include "mediation/sdk/SimDirectAdNetwork.h"
#include "mediation/sdk/SimMediationNetwork.h"

namespace VelmarGames::Zentabi {

SimulatedSdkHost::SimulatedSdkHost(engine::World& world, Sdk::AdProfile profile,
                                   std::optional<uint32_t> seed)
    : clock_(std::make_unique<Sdk::SdkClock>(world)), profile_(std::move(profile)) {
  // The parameter was moved into profile_ above, so the member has to be read here.
  sdks_ = Sdk::MakeSimulatedSdks(*clock_, profile_, seed);
  Sdk::SdkServices::Install(sdks_.AsSet());
  engine::LogInfo("Zentabi: simulated SDKs of profile '" + profile_.Name + "' installed");
}

SimulatedSdkHost::~SimulatedSdkHost() {
  Sdk::SdkServices::Uninstall();
  // Assigning an empty set frees the SDKs while clock_ still exists for their cancellations.
  sdks_ = {};
  clock_.reset();
}

std::unique_ptr<SimulatedSdkHost> InstallSimulatedSdks(engine::World& world,
                                                       std::string_view profileName,
                                                       std::optional<uint32_t> seed) {
  return InstallSimulatedSdks(world, Sdk::LoadAdProfileOrDefault(profileName), seed);
}

std::unique_ptr<SimulatedSdkHost> InstallSimulatedSdks(engine::World& world, Sdk::AdProfile profile,
                                                       std::optional<uint32_t> seed) {
  return std::make_unique<SimulatedSdkHost>(world, std::move(profile), seed);
}

}  // namespace VelmarGames::Zentabi
