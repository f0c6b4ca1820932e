#include "mediation/sdk/SimCore.h"

#include <algorithm>

namespace VelmarGames::Zentabi::Sdk::detail {

uint32_t DeriveSeed(uint32_t seed, uint32_t salt) {
  std::seed_seq seq{seed, salt, 0x5eedu};
  uint32_t out = 0;
  seq.generate(&out, &out + 1);
  return out;
}

const FormatProfile& FormatOf(const NetworkProfile& p, AdFormat f) {
  switch (f) {
    case AdFormat::AppOpen:
      return p.AppOpen;
    case AdFormat::Banner:
      return p.Banner;
    case AdFormat::Mrec:
      return p.Mrec;
    case AdFormat::Interstitial:
      return p.Interstitial;
    case AdFormat::Rewarded:
      return p.Rewarded;
  }
  return p.Interstitial;
}

FormatProfile& FormatOf(NetworkProfile& p, AdFormat f) {
  return const_cast<FormatProfile&>(FormatOf(static_cast<const NetworkProfile&>(p), f));
}

FormatDice::FormatDice(const FormatProfile& profile, uint32_t seed, AdFormat format)
    : profile_(profile), rng_(DeriveSeed(seed, 100 + static_cast<uint32_t>(format))) {
  for (const auto& s : profile.LoadOutcomes)
    if (auto o = ParseLoadOutcome(s)) loads_.push_back(*o);
  for (const auto& s : profile.ShowOutcomes)
    showFails_.push_back(s == "Fail");
  for (const auto& s : profile.ViewOutcomes)
    viewCompletes_.push_back(s == "Complete");
  if (auto o = ParseLoadOutcome(profile.FailureOutcome); o && *o != LoadOutcome::Fill)
    failure_ = *o;
}

double FormatDice::Uniform() {
  return static_cast<double>(rng_()) / 4294967296.0;
}

LoadOutcome FormatDice::NextLoad() {
  if (loadAt_ < loads_.size()) return loads_[loadAt_++];
  return Chance(profile_.FillRate) ? LoadOutcome::Fill : failure_;
}

double FormatDice::NextLatency() {
  double extra = profile_.LoadLatencyJitter > 0 ? Uniform() * profile_.LoadLatencyJitter : 0;
  return profile_.LoadLatency + extra;
}

bool FormatDice::NextShowFails() {
  if (showAt_ < showFails_.size()) return showFails_[showAt_++];
  return profile_.ShowFailRate > 0 && Chance(profile_.ShowFailRate);
}

bool FormatDice::NextViewCompletes() {
  if (viewAt_ < viewCompletes_.size()) return viewCompletes_[viewAt_++];
  return profile_.CompletionRate >= 1 || Chance(profile_.CompletionRate);
}

bool FormatDice::NextClick() {
  return profile_.ClickRate > 0 && Chance(profile_.ClickRate);
}

std::vector<ShowStep> BuildShowScript(const FormatProfile& p, const Misbehaviour& mis,
                                      AdFormat format, bool completed, bool clicked) {
  std::vector<ShowStep> steps;
  const double shown = p.DisplayLatency;
  steps.push_back({shown, ShowStepKind::Displayed});
  steps.push_back({shown, ShowStepKind::Impression});
  steps.push_back({shown, ShowStepKind::Paid});
  const bool rewarded = format == AdFormat::Rewarded;
  const double end = shown + (rewarded && !completed ? p.SkipAfter : p.AdDuration);
  if (clicked) steps.push_back({shown + (end - shown) / 2, ShowStepKind::Clicked});

  const bool reward = rewarded && completed && !mis.CloseWithoutReward;
  const int copies = mis.DuplicateRewardAndClose ? 2 : 1;
  auto add = [&](double at, ShowStepKind kind) {
    for (int i = 0; i < copies; ++i)
      steps.push_back({at, kind});
  };
  if (reward && mis.RewardAfterClose) {
    add(end, ShowStepKind::Closed);
    add(end + 0.5, ShowStepKind::Reward);
  } else {
    if (reward) add(end, ShowStepKind::Reward);
    add(end, ShowStepKind::Closed);
  }
  return steps;
}

}  // namespace VelmarGames::Zentabi::Sdk::detail
