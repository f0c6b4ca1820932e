#pragma once
// What the simulated ad networks share: the seeded draws of one format and the plan of a
// full-screen show on its panel. Internal to the simulations.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "mediation/sdk/SdkTypes.h"
#include "mediation/sdk/SimAdSurface.h"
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

/// How one successful full-screen show plays out, with the misbehaviour switches applied. The ad
/// is up on its panel from the display until a close; the times are seconds after the display.
struct ShowPlan {
  float displayAfter = 0;               // from the show call to the display and the paid event
  float countdown = 0;                  // the ad's length; a rewarded ad earns its reward then
  std::optional<float> autoCloseAfter;  // the simulated user's close; none: a person's click
  std::optional<float> clickAfter;      // the simulated user's click on the ad
  int copies = 1;                       // reward and close callbacks per event
  bool rewardAtEnd = false;             // the reward comes when the countdown ends
  bool rewardAfterClose = false;        // it comes after the close of a completed view instead
};
inline constexpr float kRewardAfterCloseDelay = 0.5f;

/// `completes` and `clicked` are the simulated user's draws; `completes` matters for rewarded
/// ads only, and only with autoplay.
ShowPlan PlanShow(const FormatProfile& profile, const Misbehaviour& mis, bool autoplay,
                  AdFormat format, bool completes, bool clicked);

/// The panel of a planned show. `post(delay, kind)` schedules one SDK callback; `gone` runs once
/// when the ad leaves the screen, before its close callbacks are posted.
FullScreenSurfaceDef SurfaceFor(const ShowPlan& plan, std::string network, AdFormat format,
                                std::function<void(double, ShowStepKind)> post,
                                std::function<void()> gone);

/// The per-format profile of a network profile.
const FormatProfile& FormatOf(const NetworkProfile& profile, AdFormat format);
FormatProfile& FormatOf(NetworkProfile& profile, AdFormat format);

/// Seeds that differ per SDK and per format for one profile seed.
uint32_t DeriveSeed(uint32_t seed, uint32_t salt);

/// The draws of every format of a (validated) network profile, from the profile seed and the
/// SDK's own salt.
std::array<FormatDice, kAdFormatCount> DiceFor(const NetworkProfile& profile, uint32_t seed,
                                               uint32_t salt);

}  // namespace VelmarGames::Zentabi::Sdk::detail
