/*
 * Plays a direct ad network on the SDK clock: the caller holds a handle per ad and hears back
 * through the callbacks given with it. Ads and views share reusable slots, and a handle names a
 * slot index plus its generation. LoadAd or LoadView draws an outcome from the format's dice and
 * posts FinishLoad, which settles the slot and then reports. ShowAd spends a loaded ad and posts
 * OpenPanel, which puts it on screen and sets up its later callbacks. Loads fail until Initialize
 * has completed, and Destroy ends the handle.
 */
#include "mediation/sdk/SimDirectAdNetwork.h"

#include <engine/log.h>

#include <cmath>

namespace VelmarGames::Zentabi::Sdk {
namespace {

constexpr const char* kLog = "Simulated direct ad SDK: ";

DirectAdError MakeError(DirectErrorCode code, std::string message) {
  return DirectAdError{static_cast<int32_t>(code), std::move(message), kDirectErrorDomain};
}

}  // namespace

std::string DirectAdError::ToString() const {
  return "Code: " + std::to_string(code) + ", Message: " + message + ", Domain: " + domain;
}

std::string ResponseInfo::ToString() const {
  return "{ResponseId: " + responseId + ", AdSource: " + adSourceName + "}";
}

SimDirectAdNetwork::SimDirectAdNetwork(SdkClock& clock, NetworkProfile profile, uint32_t seed)
    : clock_(clock),
      profile_(std::move(profile)),
      group_(clock.NewGroup()),
      surfaces_(clock.world(), "SimAdOverlay (direct)", 1) {
  // This comes first because DiceFor expects a validated profile.
  ValidateNetworkProfile(profile_, "direct network");
  // The salt 2 keeps these draws apart from the mediation simulation's, which passes 1, even when
  // both are given the same seed.
  dice_ = detail::DiceFor(profile_, seed, 2);
}

// Posted tasks hold a bare this pointer and the clock outlives this object, so the group must be
// cancelled or a waiting task would run on a dead SDK.
SimDirectAdNetwork::~SimDirectAdNetwork() {
  clock_.CancelGroup(group_);
}

// Puts the task in this SDK's group, which is what lets the destructor cancel it, and hands the
// profile's late-after-pause settings to the clock. New delayed work should go through here too.
SdkClock::TaskId SimDirectAdNetwork::Post(double delay, std::function<void()> fn) {
  const Misbehaviour& m = profile_.Misbehaviour;
  return clock_.Schedule(delay, std::move(fn),
                         {group_, m.LateAfterPause, m.LateAfterResumeSeconds});
}

// The token is tested at delivery, not when the task is posted, so a requester that dies while a
// callback waits is skipped and counted. A delivery is counted even if the caller left that
// particular callback empty.
template <class F>
void SimDirectAdNetwork::Deliver(const Liveness& alive, F&& call) {
  auto keep = alive.lock();  // the requester stays alive through its own callback
  if (!keep) {
    ++stats_.droppedForDeadRequester;
    return;
  }
  ++stats_.delivered;
  call();
}

// Callers that arrive before the start has finished queue in waiting_ and share one answer; later
// ones get a posted reply of their own. A failed start clears initializing_ and leaves
// initialized_ false, so the next call tries again.
void SimDirectAdNetwork::Initialize(std::function<void(const InitializationStatus&)> onComplete,
                                    Liveness alive) {
  if (initialized_) {
    Post(0, [this, onComplete = std::move(onComplete), alive = std::move(alive)] {
      Deliver(alive, [&] {
        if (onComplete) onComplete({true, "ready"});
      });
    });
    return;
  }
  waiting_.emplace_back(std::move(onComplete), std::move(alive));
  if (initializing_) return;
  initializing_ = true;
  // initializing_ stays true on this path, so later calls just join the queue and get no answer.
  if (profile_.InitNeverCompletes) {
    engine::LogDebug(std::string(kLog) + "initialisation will never complete (profile)");
    return;
  }
  Post(profile_.InitLatency, [this] {
    initializing_ = false;
    initialized_ = !profile_.InitFails;
    InitializationStatus status{initialized_,
                                initialized_ ? "ready" : "initialisation failed (profile)"};
    // The queue is taken out before the callbacks run, because one of them may call Initialize
    // again and add to waiting_ during the loop.
    auto waiting = std::move(waiting_);
    waiting_.clear();
    for (auto& [fn, alive] : waiting)
      Deliver(alive, [&] {
        if (fn) fn(status);
      });
  });
}

// The action runs from the clock and not inside this call, and is dropped if its requester has
// died by then.
void SimDirectAdNetwork::RunOnNextUpdate(std::function<void()> action, Liveness alive) {
  Post(0, [this, action = std::move(action), alive = std::move(alive)] {
    Deliver(alive, [&] {
      if (action) action();
    });
  });
}

// Takes the most recently freed slot, or grows the vector. Growing can move the slots, so no Slot
// reference may be kept across an allocation, nor across a caller's callback, which may load
// another ad. The callbacks go into a shared pointer so that waiting tasks can keep them after the
// slot is cleared.
AdHandle SimDirectAdNetwork::Allocate(AdFormat format, const std::string& adUnitId,
                                      DirectAdCallbacks callbacks, Liveness alive) {
  uint32_t index;
  if (!free_.empty()) {
    index = free_.back();
    free_.pop_back();
  } else {
    index = static_cast<uint32_t>(slots_.size());
    slots_.emplace_back();
  }
  Slot& s = slots_[index];
  // Slot{} would put the generation back to 1 and let old handles to this index match again, so it
  // is saved and restored.
  uint32_t generation = s.generation;
  s = Slot{};
  s.generation = generation;
  s.live = true;
  s.format = format;
  s.adUnitId = adUnitId;
  s.callbacks = std::make_shared<const DirectAdCallbacks>(std::move(callbacks));
  s.alive = std::move(alive);
  s.isView = IsView(format);
  return AdHandle{index, generation};
}

// A handle resolves only while its slot is live and the generations agree. For example, handle {3,
// 1} stops resolving once that ad is destroyed, because slot 3 then has generation 2, even if a
// new ad lives there.
SimDirectAdNetwork::Slot* SimDirectAdNetwork::Find(AdHandle h) {
  if (h.index == 0 || h.index >= slots_.size()) return nullptr;
  Slot& s = slots_[h.index];
  return s.live && s.generation == h.generation ? &s : nullptr;
}

const SimDirectAdNetwork::Slot* SimDirectAdNetwork::Find(AdHandle h) const {
  return const_cast<SimDirectAdNetwork*>(this)->Find(h);
}

bool SimDirectAdNetwork::IsValid(AdHandle ad) const {
  return Find(ad) != nullptr;
}

size_t SimDirectAdNetwork::LiveAdCount() const {
  size_t n = 0;
  for (const auto& s : slots_)
    n += s.live ? 1 : 0;
  return n;
}

// The outcome picks the code and a default text; a failure message in the format's profile
// replaces the text but not the code.
DirectAdError SimDirectAdNetwork::ErrorFor(AdFormat format, LoadOutcome outcome) const {
  DirectAdError e;
  switch (outcome) {
    case LoadOutcome::NoFill:
      e = MakeError(DirectErrorCode::NoFill, "No fill");
      break;
    case LoadOutcome::NetworkError:
      e = MakeError(DirectErrorCode::NetworkError, "Network error");
      break;
    case LoadOutcome::Timeout:
      e = MakeError(DirectErrorCode::Timeout, "Request timed out");
      break;
    case LoadOutcome::InvalidRequest:
      e = MakeError(DirectErrorCode::InvalidRequest, "Invalid request");
      break;
    default:
      e = MakeError(DirectErrorCode::Internal, "Internal error");
      break;
  }
  const FormatProfile& p = detail::FormatOf(profile_, format);
  if (!p.FailureMessage.empty()) e.message = p.FailureMessage;
  return e;
}

// Reports a failure from a posted task, so the caller has its handle back before the callback
// arrives. A failed show leaves the state alone: an ad that is still loading goes on loading, and
// a used one stays used.
void SimDirectAdNetwork::FailSoon(AdHandle h, Slot& slot, DirectErrorCode code, std::string message,
                                  bool onShow) {
  if (!onShow) slot.state = State::Failed;
  auto id = Post(0, [this, h, cb = slot.callbacks, alive = slot.alive, onShow,
                     e = MakeError(code, std::move(message))] {
    Deliver(alive, [&] {
      auto& fn = onShow ? cb->onFullScreenFailed : cb->onLoadFailed;
      if (fn) fn(h, e);
    });
  });
  slot.tasks.push_back(id);
}

void SimDirectAdNetwork::StartLoad(AdHandle h, Slot& slot, const AdRequest& request) {
  // Logged before the checks, so refused requests appear in the log as well.
  requestLog_.push_back({slot.format, slot.adUnitId, request.nonPersonalizedAds,
                         configuration_.childDirected, clock_.Now()});
  if (!initialized_) {
    FailSoon(h, slot, DirectErrorCode::NotInitialized, "The SDK is not initialised", false);
    return;
  }
  if (slot.adUnitId.empty()) {
    FailSoon(h, slot, DirectErrorCode::InvalidRequest, "The ad unit id is empty", false);
    return;
  }
  detail::FormatDice& dice = dice_[static_cast<int>(slot.format)];
  // Refused requests return above without a draw, so they use up none of the scripted outcomes.
  LoadOutcome outcome = dice.NextLoad();
  slot.state = State::Loading;
  // The state stays Loading with no task behind it, so a view in this position ignores further
  // LoadView calls until it is destroyed.
  if (outcome == LoadOutcome::NoAnswer) {
    engine::LogDebug(std::string(kLog) + "load of " + std::string(AdFormatName(slot.format)) +
                     " unit " + Redacted(slot.adUnitId) + " will never answer (profile)");
    return;
  }
  // A timeout takes its fixed wait from the profile and uses no latency draw.
  double delay = outcome == LoadOutcome::Timeout ? profile_.TimeoutSeconds : dice.NextLatency();
  // The format, callbacks and token are copied into the task because the slot may be gone when a
  // late load arrives.
  slot.loadTask =
      Post(delay, [this, h, format = slot.format, cb = slot.callbacks, alive = slot.alive,
                   outcome] { FinishLoad(h, format, cb, alive, outcome); });
}

// Updates the slot before calling back, so the requester can already show the ad from inside
// onLoaded. The slot pointer is not touched after Deliver, since the callback may destroy this ad
// or grow the slots. Without a slot the result is still delivered, from the copied arguments.
void SimDirectAdNetwork::FinishLoad(AdHandle h, AdFormat format, Callbacks cb, Liveness alive,
                                    LoadOutcome outcome) {
  Slot* slot = Find(h);
  if (!slot) ++stats_.lateAfterDestroy;  // only with LateLoadAfterDestroy
  if (outcome == LoadOutcome::Fill) {
    ResponseInfo info{"sim-response-" + std::to_string(++lastResponse_), profile_.NetworkName};
    if (slot) {
      slot->loadTask = 0;
      slot->state = State::Loaded;
      slot->response = info;
      slot->paidThisLoad = false;
      float expiry = detail::FormatOf(profile_, slot->format).ExpirySeconds;
      // Views and formats without an expiry get 0, meaning never. A full-screen ad filled at time
      // 100 with an expiry of 60 gets 160 and can no longer be shown at exactly 160.
      slot->expiresAt = expiry > 0 && !slot->isView ? clock_.Now() + expiry : 0;
      if (slot->isView && slot->visible) StartViewImpression(h, *slot);
      SyncPanel(*slot);
    }
    Deliver(alive, [&] {
      if (cb->onLoaded) cb->onLoaded(h, info);
    });
    return;
  }
  if (slot) {
    slot->loadTask = 0;
    slot->state = State::Failed;
    SyncPanel(*slot);
  }
  DirectAdError e = ErrorFor(format, outcome);
  Deliver(alive, [&] {
    if (cb->onLoadFailed) cb->onLoadFailed(h, e);
  });
}

AdHandle SimDirectAdNetwork::LoadAd(AdFormat format, const std::string& adUnitId,
                                    const AdRequest& request, DirectAdCallbacks callbacks,
                                    Liveness alive) {
  if (!IsFullScreen(format)) {
    engine::LogWarning(std::string(kLog) + "LoadAd is for full-screen formats, not " +
                       std::string(AdFormatName(format)));
    return {};
  }
  AdHandle h = Allocate(format, adUnitId, std::move(callbacks), std::move(alive));
  StartLoad(h, slots_[h.index], request);
  return h;
}

// Does not look at showing_, so ShowAd can still fail with ShowFailed while another full-screen ad
// is up.
bool SimDirectAdNetwork::CanShowAd(AdHandle ad) const {
  const Slot* s = Find(ad);
  return s && !s->isView && s->state == State::Loaded &&
         (s->expiresAt == 0 || clock_.Now() < s->expiresAt);
}

// The checks run from the most specific reason down: a used ad gets AdAlreadyUsed, not the general
// AdNotReady. A refusal by any of these checks leaves the state as it was, so an ad turned away
// because another is showing can be shown later.
void SimDirectAdNetwork::ShowAd(AdHandle ad) {
  Slot* slot = Find(ad);
  if (!slot || slot->isView) {
    engine::LogWarning(std::string(kLog) + "ShowAd with a handle that is no loaded ad");
    return;
  }
  if (slot->state == State::Used) {
    FailSoon(ad, *slot, DirectErrorCode::AdAlreadyUsed, "The ad was already shown", true);
    return;
  }
  if (slot->state != State::Loaded) {
    FailSoon(ad, *slot, DirectErrorCode::AdNotReady, "The ad is not loaded", true);
    return;
  }
  if (slot->expiresAt != 0 && clock_.Now() >= slot->expiresAt) {
    FailSoon(ad, *slot, DirectErrorCode::AdExpired, "The ad has expired", true);
    return;
  }
  if (showing_ > 0) {
    FailSoon(ad, *slot, DirectErrorCode::ShowFailed, "Another full-screen ad is showing", true);
    return;
  }
  slot->state = State::Used;  // an ad is shown once
  detail::FormatDice& dice = dice_[static_cast<int>(slot->format)];
  const FormatProfile& p = dice.profile();
  // A drawn show failure comes after the state became Used, so the ad is spent although it never
  // appeared.
  if (dice.NextShowFails()) {
    auto e = MakeError(DirectErrorCode::ShowFailed, p.ShowFailureMessage.empty()
                                                        ? "The ad could not be shown"
                                                        : p.ShowFailureMessage);
    slot->tasks.push_back(
        Post(p.DisplayLatency, [this, ad, cb = slot->callbacks, alive = slot->alive, e] {
          Deliver(alive, [&] {
            if (cb->onFullScreenFailed) cb->onFullScreenFailed(ad, e);
          });
        }));
    return;
  }
  // Only rewarded ads take a completion draw; other formats count as completed.
  bool completed = slot->format != AdFormat::Rewarded || dice.NextViewCompletes();
  bool clicked = dice.NextClick();
  // Counted from the call and not from the display, so a second ShowAd during the display latency
  // is refused.
  ++showing_;
  slot->onScreen = true;
  detail::ShowPlan plan = detail::PlanShow(p, profile_.Misbehaviour, profile_.Autoplay,
                                           slot->format, completed, clicked);
  slot->tasks.push_back(Post(plan.displayAfter, [this, ad, plan] { OpenPanel(ad, plan); }));
}

void SimDirectAdNetwork::OpenPanel(AdHandle ad, const detail::ShowPlan& plan) {
  using K = detail::ShowStepKind;
  Slot* slot = Find(ad);
  if (!slot) return;
  const FormatProfile& p = detail::FormatOf(profile_, slot->format);
  // Revenue is given in millionths of a dollar: 0.0123 becomes 12300. Rounding keeps a product
  // just below a whole number from losing a unit.
  AdValue value{static_cast<int64_t>(std::llround(p.Revenue * 1e6)), "USD"};
  DirectReward reward{p.RewardLabel, static_cast<double>(p.RewardAmount)};
  // Holds copies of all it needs, so it works without the slot, even after a callback has
  // destroyed the ad.
  auto emit = [this, ad, cb = slot->callbacks, alive = slot->alive, value, reward](K kind) {
    Deliver(alive, [&] {
      switch (kind) {
        case K::Displayed:
          if (cb->onFullScreenOpened) cb->onFullScreenOpened(ad);
          break;
        case K::Impression:
          if (cb->onImpression) cb->onImpression(ad);
          break;
        case K::Paid:
          if (cb->onPaid) cb->onPaid(ad, value);
          break;
        case K::Clicked:
          if (cb->onClicked) cb->onClicked(ad);
          break;
        case K::Reward:
          if (cb->onUserEarnedReward) cb->onUserEarnedReward(ad, reward);
          break;
        case K::Closed:
          if (cb->onFullScreenClosed) cb->onFullScreenClosed(ad);
          break;
      }
    });
  };
  // The callbacks of the show belong to the ad; destroying it cancels those still due.
  auto post = [this, ad, emit](double delay, K kind) {
    if (Slot* s = Find(ad)) s->tasks.push_back(Post(delay, [emit, kind] { emit(kind); }));
  };
  // onScreen makes sure this ad gives up its place in showing_ once at most through this path, and
  // a destroyed ad is not found at all.
  auto gone = [this, ad] {
    if (Slot* s = Find(ad); s && s->onScreen) {
      s->onScreen = false;
      --showing_;
    }
  };
  slot->panel = surfaces_.ShowFullScreen(
      detail::SurfaceFor(plan, profile_.NetworkName, slot->format, post, gone));
  lastPanel_ = slot->panel;
  // Posted before the callbacks below, so an ad destroyed from inside one of them takes its click
  // with it. The panel is tested again when the click is due, as it may have closed by then.
  if (plan.clickAfter)
    slot->tasks.push_back(Post(*plan.clickAfter, [this, ad, emit] {
      if (Slot* s = Find(ad); s && s->panel && !s->panel->closed()) emit(K::Clicked);
    }));
  for (K kind : {K::Displayed, K::Impression, K::Paid})
    emit(kind);
}

// Creates the panel but starts no load; that waits for LoadView. A slot starts out visible, so the
// view appears on its first fill without a ShowView call.
AdHandle SimDirectAdNetwork::CreateView(AdFormat format, const std::string& adUnitId, ViewSize size,
                                        ViewPosition position, DirectAdCallbacks callbacks,
                                        Liveness alive) {
  if (!IsView(format)) {
    engine::LogWarning(std::string(kLog) + "CreateView is for banners and MRECs, not " +
                       std::string(AdFormatName(format)));
    return {};
  }
  AdHandle h = Allocate(format, adUnitId, std::move(callbacks), std::move(alive));
  Slot& s = slots_[h.index];
  s.size = size;
  s.position = position;
  s.viewPanel =
      surfaces_.CreateView(profile_.NetworkName, format, AnchorOf(position),
                           {static_cast<float>(size.width), static_cast<float>(size.height)});
  return h;
}

void SimDirectAdNetwork::LoadView(AdHandle view, const AdRequest& request) {
  Slot* s = Find(view);
  if (!s || !s->isView) {
    engine::LogWarning(std::string(kLog) + "LoadView with a handle that is no view");
    return;
  }
  if (s->state == State::Loading) return;  // the running load answers
  StartLoad(view, *s, request);
  // The state has just left Loaded, so a view that was on screen is hidden until a new load fills.
  if (Slot* again = Find(view)) SyncPanel(*again);
}

// Runs from FinishLoad or ShowView, whichever makes the view both loaded and visible. paidThisLoad
// limits this to once per fill, so hiding and showing again pays nothing more.
void SimDirectAdNetwork::StartViewImpression(AdHandle h, Slot& slot) {
  if (slot.paidThisLoad) return;
  slot.paidThisLoad = true;
  detail::FormatDice& dice = dice_[static_cast<int>(slot.format)];
  const FormatProfile& p = dice.profile();
  AdValue value{static_cast<int64_t>(std::llround(p.Revenue * 1e6)), "USD"};
  slot.tasks.push_back(
      Post(p.DisplayLatency, [this, h, cb = slot.callbacks, alive = slot.alive, value] {
        Deliver(alive, [&] {
          if (cb->onImpression) cb->onImpression(h);
          if (cb->onPaid) cb->onPaid(h, value);
        });
      }));
  // The click follows the impression by one second: with a display latency of 0.5 it comes at 1.5.
  if (dice.NextClick())
    slot.tasks.push_back(
        Post(p.DisplayLatency + 1, [this, h, cb = slot.callbacks, alive = slot.alive] {
          Deliver(alive, [&] {
            if (cb->onClicked) cb->onClicked(h);
          });
        }));
}

void SimDirectAdNetwork::ShowView(AdHandle view) {
  Slot* s = Find(view);
  if (!s || !s->isView) return;
  s->visible = true;
  if (s->state == State::Loaded) StartViewImpression(view, *s);
  SyncPanel(*s);
}

void SimDirectAdNetwork::HideView(AdHandle view) {
  if (Slot* s = Find(view); s && s->isView) {
    s->visible = false;
    SyncPanel(*s);
  }
}

// A view's panel is on screen exactly while the view is wanted and filled. Call this after
// changing visible or state, or the panel falls out of step with IsViewVisible.
void SimDirectAdNetwork::SyncPanel(const Slot& slot) {
  if (slot.isView)
    SimAdSurfaces::SetViewVisible(slot.viewPanel, slot.visible && slot.state == State::Loaded);
}

engine::GameObject* SimDirectAdNetwork::ViewPanel(AdHandle view) const {
  const Slot* s = Find(view);
  return s ? s->viewPanel.Get() : nullptr;
}

bool SimDirectAdNetwork::IsViewVisible(AdHandle view) const {
  const Slot* s = Find(view);
  return s && s->isView && s->visible && s->state == State::Loaded;
}

std::optional<ViewPosition> SimDirectAdNetwork::PositionOf(AdHandle view) const {
  const Slot* s = Find(view);
  if (!s || !s->isView) return std::nullopt;
  return s->position;
}

std::optional<ViewSize> SimDirectAdNetwork::SizeOf(AdHandle view) const {
  const Slot* s = Find(view);
  if (!s || !s->isView) return std::nullopt;
  return s->size;
}

// Ends the ad without a callback of its own. An unknown or already destroyed handle is ignored.
void SimDirectAdNetwork::Destroy(AdHandle ad) {
  Slot* s = Find(ad);
  if (!s) return;
  // With LateLoadAfterDestroy the load task is left to run; FinishLoad then finds no slot, counts
  // it as late and still calls the requester.
  if (s->loadTask && !profile_.Misbehaviour.LateLoadAfterDestroy) clock_.Cancel(s->loadTask);
  for (auto t : s->tasks)
    clock_.Cancel(t);
  if (s->onScreen) --showing_;
  if (SimAdPanel* panel = s->panel.Get()) panel->Dismiss();  // the ad is gone: no close follows
  SimAdSurfaces::DestroyView(s->viewPanel);
  // The next generation makes old handles stale. If the 32-bit count wraps to 0 it restarts at 1,
  // so 0 is not used as a generation.
  uint32_t generation = s->generation + 1;
  *s = Slot{};
  s->generation = generation == 0 ? 1 : generation;
  free_.push_back(ad.index);
}

// An expired ad still has its response, since expiry does not change the state; a view that is
// reloading has none until it fills.
std::optional<ResponseInfo> SimDirectAdNetwork::GetResponseInfo(AdHandle ad) const {
  const Slot* s = Find(ad);
  if (!s || (s->state != State::Loaded && s->state != State::Used)) return std::nullopt;
  return s->response;
}

}  // namespace VelmarGames::Zentabi::Sdk
