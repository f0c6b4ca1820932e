#pragma once
// Wiring of the simulated SDKs for a host (the game, a tool, a test): the SDK clock on the
// world, the simulated networks, consent and analytics of a profile installed as the package's
// SDKs. The returned object uninstalls them again, in the order that leaves nothing dangling.
#include <engine/world.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "mediation/sdk/SdkClock.h"
#include "mediation/sdk/SdkServices.h"
#include "mediation/sdk/SimProfile.h"

namespace VelmarGames::Zentabi {

/// Owns the clock and the simulated SDKs while they are installed. Destroy it before the world.
class SimulatedSdkHost {
 public:
  SimulatedSdkHost(engine::World& world, Sdk::AdProfile profile, std::optional<uint32_t> seed);
  /// Uninstalls the SDKs first (the package then finds none), then frees them (they cancel
  /// their pending callbacks on the clock), then the clock.
  ~SimulatedSdkHost();
  SimulatedSdkHost(const SimulatedSdkHost&) = delete;
  SimulatedSdkHost& operator=(const SimulatedSdkHost&) = delete;

  Sdk::SdkClock& clock() { return *clock_; }
  const Sdk::SimulatedSdks& sdks() const { return sdks_; }
  const Sdk::AdProfile& profile() const { return profile_; }

 private:
  std::unique_ptr<Sdk::SdkClock> clock_;
  Sdk::AdProfile profile_;
  Sdk::SimulatedSdks sdks_;
};

/// Installs the simulated SDKs of the named preset (an unknown or damaged one falls back to
/// "default" with a warning) on `world`. `seed` replaces the profile's seed.
std::unique_ptr<SimulatedSdkHost> InstallSimulatedSdks(engine::World& world,
                                                       std::string_view profileName,
                                                       std::optional<uint32_t> seed = {});
/// The same with a profile at hand (tests, tools).
std::unique_ptr<SimulatedSdkHost> InstallSimulatedSdks(engine::World& world, Sdk::AdProfile profile,
                                                       std::optional<uint32_t> seed = {});

}  // namespace VelmarGames::Zentabi
