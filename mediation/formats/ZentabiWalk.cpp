// The request side every format shares: positions in the priority list, one load and one
// delayed re-request per format at a time, the growing waits, and the loader and background-ads
// helpers of the full-screen shows.
#include <engine/world.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "mediation/crosspromo/ZT_VelmarAds.h"
#include "mediation/formats/FormatsInternal.h"

namespace VelmarGames::Zentabi {

using namespace formats;

namespace {

const char* FormatTitle(AdFormat f) {
  switch (f) {
    case AdFormat::AppOpen:
      return "App Open";
    case AdFormat::Banner:
      return "Banner";
    case AdFormat::Mrec:
      return "MREC Banner";
    case AdFormat::Interstitial:
      return "Interstitial";
    case AdFormat::Rewarded:
      return "Rewarded";
  }
  return "?";
}

// Retry counters saturate rather than wrap when a network never fills for a very long run.
constexpr int32_t kRetryCeiling = std::numeric_limits<int32_t>::max() / 2;

}  // namespace

std::optional<Networks> Zentabi::NetworkAt(int32_t priority) {
  const auto& list = ZTSettings::Instance().NetworkPriority;
  if (priority < 0 || priority >= static_cast<int32_t>(list.size())) return std::nullopt;
  return list[static_cast<size_t>(priority)];
}

int32_t& Zentabi::PriorityIndex(AdFormat f) {
  switch (f) {
    case AdFormat::AppOpen:
      return appOpenPriorityIndex;
    case AdFormat::Banner:
      return bannerPriorityIndex;
    case AdFormat::Mrec:
      return mrecPriorityIndex;
    case AdFormat::Interstitial:
      return interstitialPriorityIndex;
    case AdFormat::Rewarded:
      break;
  }
  return rewardedPriorityIndex;
}

int32_t& Zentabi::RetryAttempt(AdFormat f) {
  switch (f) {
    case AdFormat::AppOpen:
      return appOpenRetryAttempt;
    case AdFormat::Banner:
      return bannerRetryAttempt;
    case AdFormat::Mrec:
      return mrecRetryAttempt;
    case AdFormat::Interstitial:
      return interstitialRetryAttempt;
    case AdFormat::Rewarded:
      break;
  }
  return rewardedRetryAttempt;
}

bool Zentabi::IsLoadPending(AdFormat f) const {
  return runs_[static_cast<size_t>(f)].loading;
}

bool Zentabi::IsRetryScheduled(AdFormat f) const {
  RoutineId id = runs_[static_cast<size_t>(f)].retry;
  return id != 0 && IsRoutineRunning(id);
}

namespace {
// Both adapters answer availability with the same calls.
template <class Adapter>
bool AdapterHasReady(const Adapter* a, AdFormat f) {
  if (!a) return false;
  switch (f) {
    case AdFormat::AppOpen:
      return a->IsAppOpenAvailable();
    case AdFormat::Banner:
      return a->IsBannerAvailable();
    case AdFormat::Mrec:
      return a->IsMRECBannerAvailable();
    case AdFormat::Interstitial:
      return a->IsInterstitialAvailable();
    case AdFormat::Rewarded:
      return a->IsRewardedAvailable();
  }
  return false;
}
}  // namespace

bool Zentabi::NetworkHasReady(AdFormat f, Networks n) const {
  if (n == Networks::MEDIATION) return AdapterHasReady(_AppLovin.Get(), f);
  if (n == Networks::ADMOB) return AdapterHasReady(_AdMob.Get(), f);
  return false;
}

bool Zentabi::MayRequest(AdFormat f, Networks n) {
  if (Run(f).loading) {
    ztlog::Info(std::string(FormatTitle(f)) + " request for network " + NetworkName(n) +
                " skipped: a load is already pending.");
    return false;
  }
  // A second request would replace (and so destroy) the ad that is waiting to be shown.
  if (NetworkHasReady(f, n)) {
    ztlog::Info(std::string(FormatTitle(f)) + " request for network " + NetworkName(n) +
                " skipped: an ad is already loaded.");
    return false;
  }
  return true;
}

void Zentabi::PassExhausted(AdFormat f) {
  PriorityIndex(f) = 0;
  if (ListSize() == 0) {
    // Nothing to walk: waiting and asking again would only repeat this line.
    ztlog::Warning(std::string("The network priority list is empty; no ") + FormatTitle(f) +
                   " ad is requested.");
    return;
  }
  int32_t& attempt = RetryAttempt(f);
  if (attempt < kRetryCeiling) ++attempt;
  RequestDelayed(f, BackoffSeconds(attempt));
}

uint64_t Zentabi::BeginLoad(AdFormat f, Networks n, int32_t priority) {
  FormatRun& run = Run(f);
  run.loading = true;
  uint64_t serial = ++run.serial;
  if (run.answerTimeout) StopCoroutine(run.answerTimeout);
  run.answerTimeout = StartCoroutine(LoadAnswerTimeout(f, serial, priority, n));
  return serial;
}

bool Zentabi::EndLoad(AdFormat f, uint64_t serial) {
  FormatRun& run = Run(f);
  if (!run.loading || run.serial != serial) return false;
  run.loading = false;
  if (run.answerTimeout) StopCoroutine(run.answerTimeout);
  run.answerTimeout = 0;
  return true;
}

engine::Routine Zentabi::LoadAnswerTimeout(AdFormat f, uint64_t serial, int32_t priority,
                                           Networks n) {
  float waited = 0;
  constexpr float kStep = 0.5f;
  while (waited < kLoadAnswerTimeout) {
    co_await engine::WaitForSecondsRealtime{kStep};
    if (!appPaused_) waited += kStep;
  }
  FormatRun& run = Run(f);
  run.answerTimeout = 0;
  if (!run.loading || run.serial != serial) co_return;
  run.loading = false;
  ++run.serial;  // its answer, should it still come, belongs to no load any more
  ztlog::Warning(NetworkName(n) + " did not answer the " + FormatTitle(f) + " load within " +
                 ztlog::Number(kLoadAnswerTimeout) + " seconds; trying the next network.");
  RequestAt(f, priority + 1);
}

void Zentabi::RequestAt(AdFormat f, int32_t priority) {
  switch (f) {
    case AdFormat::AppOpen:
      RequestAppOpen(priority);
      break;
    case AdFormat::Banner:
      RequestBanner(priority);
      break;
    case AdFormat::Mrec:
      RequestMRECBanner(priority);
      break;
    case AdFormat::Interstitial:
      RequestInterstitial(priority);
      break;
    case AdFormat::Rewarded:
      RequestRewarded(priority);
      break;
  }
}

void Zentabi::RequestDelayed(AdFormat f, float delay) {
  if (!std::isfinite(delay) || delay < 0) {
    ztlog::Warning(std::string(FormatTitle(f)) + " re-request delay " + ztlog::Number(delay) +
                   " is not a number of seconds; 0 is used.");
    delay = 0;
  }
  delay = std::min(delay, 3600.0f);
  FormatRun& run = Run(f);
  if (run.retry && IsRoutineRunning(run.retry)) {
    ztlog::Info(std::string(FormatTitle(f)) + " re-request is already scheduled.");
    return;
  }
  run.retry = StartCoroutine(DelayedRequest(f, delay));
}

engine::Routine Zentabi::DelayedRequest(AdFormat f, float delay) {
  co_await engine::WaitForSeconds{delay};
  // Nothing is asked of the networks while the app is in the background.
  if (appPaused_) {
    engine::WaitWhile paused{[this] { return appPaused_; }};
    co_await std::move(paused);
  }
  Run(f).retry = 0;
  if (ListSize() == 0) co_return;
  if (Run(f).loading) {
    ztlog::Info(std::string(FormatTitle(f)) + " re-request skipped: a load is already pending.");
    co_return;
  }
  RequestAt(f, 0);
}

void Zentabi::RequestAppOpenDelayed(float delay) {
  RequestDelayed(AdFormat::AppOpen, delay);
}
void Zentabi::RequestBannerDelayed(float delay) {
  RequestDelayed(AdFormat::Banner, delay);
}
void Zentabi::RequestMRECBannerDelayed(float delay) {
  RequestDelayed(AdFormat::Mrec, delay);
}
void Zentabi::RequestInterstitialDelayed(float delay) {
  RequestDelayed(AdFormat::Interstitial, delay);
}
void Zentabi::RequestRewardedDelayed(float delay) {
  RequestDelayed(AdFormat::Rewarded, delay);
}

// ---------------------------------------------------------------------- full-screen shows

void Zentabi::ToggleAppOpenLoader(bool state) {
  ztlog::Info(std::string("Toggling App Open Loader: ") + ztlog::Bool(state));
  if (engine::GameObject* loader = appOpenLoader.Get()) loader->SetActive(state);
  if (loaderRoutine_) StopCoroutine(loaderRoutine_);
  loaderRoutine_ = state ? StartCoroutine(LoaderAutoHide()) : 0;
}

engine::Routine Zentabi::LoaderAutoHide() {
  co_await engine::WaitForSecondsRealtime{kLoaderAutoHide};
  loaderRoutine_ = 0;
  if (engine::GameObject* loader = appOpenLoader.Get()) loader->SetActive(false);
}

bool Zentabi::AcceptReward() {
  ShowRun& s = rewardedShow_;
  if (s.serial == 0 || s.rewarded) {
    ztlog::Info("Rewarded video reward already granted for this view; the repeat is ignored.");
    return false;
  }
  if (!s.displayed) {
    ztlog::Info("Rewarded video reward for a view that was never displayed; ignored.");
    return false;
  }
  if (s.closed) {
    // A reward that follows its close still belongs to a watched view, but only briefly.
    double since = world().time().unscaledTime - std::max(s.closedAt, lastResumeTime_);
    if (since > kRewardAfterCloseGrace) {
      ztlog::Info("Rewarded video reward arrived long after its ad closed; ignored.");
      return false;
    }
  }
  s.rewarded = true;
  return true;
}

Zentabi::ShowRun& Zentabi::ShowOf(AdFormat f) {
  return f == AdFormat::AppOpen        ? appOpenShow_
         : f == AdFormat::Interstitial ? interstitialShow_
                                       : rewardedShow_;
}

void Zentabi::OnFullScreenClosed(AdFormat f) {
  ShowRun& s = ShowOf(f);
  s.open = false;
  s.closed = true;
  s.closedAt = world().time().unscaledTime;
}

// ---------------------------------------------------------------------------- spotlight

bool Zentabi::SpotlightAllowed() {
  bool ads = ZTSettings::IsAdvertisementsEnabled();
  if (!ads) ztlog::Info(std::string("Spotlight ad show refused. Ads enabled: ") + ztlog::Bool(ads));
  return ads;
}

void Zentabi::ShowSpotlightAd() {
  if (!SpotlightAllowed()) return;
  ZT_VelmarAds* velmar = _VelmarAds.Get();
  if (!velmar) return;
  if (velmar->IsSpotlightAdAvailable())
    velmar->ShowSpotlightAd();
  else
    velmar->RequestSpotlightAd();
}

void Zentabi::HideSpotlightAd() {
  if (ZT_VelmarAds* velmar = _VelmarAds.Get()) velmar->HideSpotlightAd();
}

bool Zentabi::IsSpotlightAdAvailable() {
  ZT_VelmarAds* velmar = _VelmarAds.Get();
  if (!velmar) return false;
  if (velmar->IsSpotlightAdAvailable()) return true;
  velmar->RequestSpotlightAd();
  return false;
}

}  // namespace VelmarGames::Zentabi
