/*
 * Decides how simulated ads behave and turns each decision into a surface definition. FormatDice
 * answers for loads, shows, views and clicks, using up the profile's scripted outcomes, where
 * there are any, before drawing by chance. PlanShow works out the timings and rewards of one show
 * from such results, and SurfaceFor wraps that plan in callbacks that report steps through post.
 * Seeds are derived, not shared, so the same seed and profile repeat the same run.
 */
#include "mediation/sdk/SimCore.h"

#include <algorithm>

namespace VelmarGames::Zentabi::Sdk::detail {

uint32_t DeriveSeed(uint32_t seed, uint32_t salt) {
  // seed_seq's mixing is fixed by the standard, so the same inputs give the same result on each
  // platform, and nearby salts still give unrelated seeds.
  std::seed_seq seq{seed, salt, 0x5eedu};
  uint32_t out = 0;
  seq.generate(&out, &out + 1);
  return out;
}

std::array<FormatDice, kAdFormatCount> DiceFor(const NetworkProfile& profile, uint32_t seed,
                                               uint32_t salt) {
  uint32_t base = DeriveSeed(seed, salt);
  std::array<FormatDice, kAdFormatCount> dice;
  for (int i = 0; i < kAdFormatCount; ++i) {
    auto f = static_cast<AdFormat>(i);
    // Each format draws from its own generator, so extra loads of one do not shift the outcomes of
    // another.
    dice[i] = FormatDice(FormatOf(profile, f), base, f);
  }
  return dice;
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
  // The const_cast is sound because p came in as non-const; the mapping itself stays in one place.
  return const_cast<FormatProfile&>(FormatOf(static_cast<const NetworkProfile&>(p), f));
}

FormatDice::FormatDice(const FormatProfile& profile, uint32_t seed, AdFormat format)
    : profile_(profile), rng_(DeriveSeed(seed, 100 + static_cast<uint32_t>(format))) {
  // An outcome that does not parse is left out, so those after it move up one place in the script.
  for (const auto& s : profile.LoadOutcomes)
    if (auto o = ParseLoadOutcome(s)) loads_.push_back(*o);
  for (const auto& s : profile.ShowOutcomes)
    showFails_.push_back(s == "Fail");
  for (const auto& s : profile.ViewOutcomes)
    viewCompletes_.push_back(s == "Complete");
  // "Fill" is not accepted as a failure; with it, or with unparsable text, failure_ keeps its
  // default.
  if (auto o = ParseLoadOutcome(profile.FailureOutcome); o && *o != LoadOutcome::Fill)
    failure_ = *o;
}

double FormatDice::Uniform() {
  // Dividing by 2^32 maps a 32-bit draw to 0 or more and below 1.
  return static_cast<double>(rng_()) / 4294967296.0;
}

LoadOutcome FormatDice::NextLoad() {
  if (loadAt_ < loads_.size()) return loads_[loadAt_++];
  return Chance(profile_.FillRate) ? LoadOutcome::Fill : failure_;
}

double FormatDice::NextLatency() {
  // Without jitter no number is drawn, so the later chances are unaffected. A latency of 1 with
  // jitter 0.5 and a draw of 0.5 gives 1.25.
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

ShowPlan PlanShow(const FormatProfile& p, const Misbehaviour& mis, bool autoplay, AdFormat format,
                  bool completes, bool clicked) {
  ShowPlan plan;
  plan.displayAfter = p.DisplayLatency;
  plan.countdown = p.AdDuration;
  const bool rewarded = format == AdFormat::Rewarded;
  if (autoplay) {
    // A skip always comes before the end, whatever the two lengths are.
    float skipAt = p.SkipAfter < p.AdDuration ? p.SkipAfter : p.AdDuration / 2;
    plan.autoCloseAfter = rewarded && !completes ? skipAt : p.AdDuration;
  }
  float upFor = plan.autoCloseAfter.value_or(p.AdDuration);
  // Halfway through the time on screen, so the click precedes an automatic close: a skip at 2 puts
  // it at 1.
  if (clicked) plan.clickAfter = upFor / 2;
  plan.copies = mis.DuplicateRewardAndClose ? 2 : 1;
  // CloseWithoutReward overrides RewardAfterClose, and at most one of the two reward flags below
  // is set.
  const bool reward = rewarded && !mis.CloseWithoutReward;
  plan.rewardAfterClose = reward && mis.RewardAfterClose;
  plan.rewardAtEnd = reward && !mis.RewardAfterClose;
  return plan;
}

FullScreenSurfaceDef SurfaceFor(const ShowPlan& plan, std::string network, AdFormat format,
                                std::function<void(double, ShowStepKind)> post,
                                std::function<void()> gone) {
  FullScreenSurfaceDef def;
  def.network = std::move(network);
  def.format = format;
  def.countdown = plan.countdown;
  def.autoCloseAfter = plan.autoCloseAfter;
  const int copies = plan.copies;
  // This callback copies post, so it has to be built before onClosed moves post away.
  if (plan.rewardAtEnd)
    def.onCountdownDone = [post, copies] {
      for (int i = 0; i < copies; ++i)
        post(0, ShowStepKind::Reward);
    };
  const bool afterClose = plan.rewardAfterClose;
  def.onClosed = [post = std::move(post), gone = std::move(gone), copies,
                  afterClose](bool completed) {
    // Runs before the Closed steps are posted. With two copies, a completed ad posts Closed twice
    // and then, if the reward comes late, Reward twice; a skipped ad posts no late reward.
    if (gone) gone();
    for (int i = 0; i < copies; ++i)
      post(0, ShowStepKind::Closed);
    if (afterClose && completed)
      for (int i = 0; i < copies; ++i)
        post(kRewardAfterCloseDelay, ShowStepKind::Reward);
  };
  return def;
}

}  // namespace VelmarGames::Zentabi::Sdk::detail
