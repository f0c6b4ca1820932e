#pragma once
// What the simulated ad networks share: the seeded draws of one format and the timeline of a
// full-screen show. Internal to the simulations.
#include <cstdint>
#include <random>
#include <vector>

#include "mediation/sdk/SdkTypes.h"
#include "mediation/sdk/SimProfile.h"

namespace VelmarGames::Zentabi::Sdk::detail {

/// The draws of one format, from its own generator, so the formats do not disturb each other's
/// sequences. Scripted outcomes come first.
class FormatDice {
 public:
  FormatDice() = default;
  FormatDice(const FormatProfile& profile, uint32_t seed, AdFormat format);

  LoadOutcome NextLoad();
  double NextLatency();
  bool NextShowFails();
  bool NextViewCompletes();
  bool NextClick();
  const FormatProfile& profile() const { return profile_; }

 private:
  double Uniform();  // [0, 1), the same on every standard library
  bool Chance(float p) { return Uniform() < p; }

  FormatProfile profile_;
  std::mt19937 rng_;
  std::vector<LoadOutcome> loads_;
  std::vector<bool> showFails_, viewCompletes_;
  size_t loadAt_ = 0, showAt_ = 0, viewAt_ = 0;
  LoadOutcome failure_ = LoadOutcome::NoFill;
};

enum class ShowStepKind { Displayed, Impression, Paid, Clicked, Reward, Closed };

struct ShowStep {
  double at;  // seconds after the show call
  ShowStepKind kind;
};

/// The callbacks of one successful full-screen show, in delivery order, with the misbehaviour
/// switches applied. `completed` matters for rewarded ads only.
std::vector<ShowStep> BuildShowScript(const FormatProfile& profile, const Misbehaviour& mis,
                                      AdFormat format, bool completed, bool clicked);

/// The per-format profile of a network profile.
const FormatProfile& FormatOf(const NetworkProfile& profile, AdFormat format);
FormatProfile& FormatOf(NetworkProfile& profile, AdFormat format);

/// Seeds that differ per SDK and per format for one profile seed.
uint32_t DeriveSeed(uint32_t seed, uint32_t salt);

}  // namespace VelmarGames::Zentabi::Sdk::detail
