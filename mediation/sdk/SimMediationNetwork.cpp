/*
 * Plays a mediation SDK on the SDK clock, where ads are named by format and ad unit and events go
 * to all listeners that follow the format. LoadAd and CreateView pass AcceptLoad, then StartLoad
 * draws an outcome and posts FinishLoad, which updates the slot and emits the result. ShowAd
 * spends a ready ad and posts OpenPanel, whose panel feeds later steps to EmitShowStep. Views load
 * as soon as they are created and are paid once they are both filled and visible. Loads are
 * refused until Initialize has completed.
 */
#include "mediation/sdk/SimMediationNetwork.h"

#include <engine/log.h>

#include <algorithm>
#include <memory>

#include "mediation/sdk/SimListeners.h"

namespace VelmarGames::Zentabi::Sdk {
namespace {

constexpr const char* kLog = "Simulated mediation SDK: ";

std::string Describe(AdFormat format, const std::string& adUnitId) {
  return std::string(AdFormatName(format)) + " unit " + Redacted(adUnitId);
}

}  // namespace

// There is no default case, so a value outside the listed codes falls through to "Unknown".
std::string_view MediationErrorName(MediationErrorCode code) {
  switch (code) {
    case MediationErrorCode::Unspecified:
      return "Unspecified";
    case MediationErrorCode::NoFill:
      return "NoFill";
    case MediationErrorCode::NetworkError:
      return "NetworkError";
    case MediationErrorCode::Timeout:
      return "Timeout";
    case MediationErrorCode::InvalidAdUnit:
      return "InvalidAdUnit";
    case MediationErrorCode::NotInitialized:
      return "NotInitialized";
    case MediationErrorCode::AdNotReady:
      return "AdNotReady";
    case MediationErrorCode::AlreadyShowing:
      return "AlreadyShowing";
    case MediationErrorCode::DisplayFailed:
      return "DisplayFailed";
  }
  return "Unknown";
}

SimMediationNetwork::SimMediationNetwork(SdkClock& clock, NetworkProfile profile, uint32_t seed)
    : clock_(clock),
      profile_(std::move(profile)),
      group_(clock.NewGroup()),
      surfaces_(clock.world(), "SimAdOverlay (mediation)", 0) {
  // This comes first because DiceFor expects a validated profile.
  ValidateNetworkProfile(profile_, "mediation network");
  // The salt 1 gives this SDK other draws than the direct network, which passes 2, for the same
  // seed.
  dice_ = detail::DiceFor(profile_, seed, 1);
}

// Posted tasks hold a bare this pointer, so none may stay on the clock once this object is gone.
SimMediationNetwork::~SimMediationNetwork() {
  clock_.CancelGroup(group_);
}

// Puts the task in this SDK's group, so that the destructor can cancel it, and applies the
// profile's late-after-pause settings.
SdkClock::TaskId SimMediationNetwork::Post(double delay, std::function<void()> fn) {
  const Misbehaviour& m = profile_.Misbehaviour;
  return clock_.Schedule(delay, std::move(fn),
                         {group_, m.LateAfterPause, m.LateAfterResumeSeconds});
}

// Sends one event to the listeners whose mask includes the format. They are picked before the
// first call, so a listener added during the event does not hear it, and one removed during it is
// skipped. A delivery is counted for each listener called, even if it left this callback empty.
template <class F>
void SimMediationNetwork::Emit(AdFormat format, F&& call) {
  detail::CallLiveListeners(
      listeners_, [&](const Listener& l) { return (l.formats & MaskOf(format)) != 0; },
      [this] { ++stats_.droppedForDeadListener; },
      [&](const MediationCallbacks& cb) {
        ++stats_.delivered;
        call(cb);
      });
}

// Every listener hears of the start, whatever formats it follows.
void SimMediationNetwork::EmitInitialized() {
  detail::CallLiveListeners(
      listeners_, [](const Listener&) { return true; }, [this] { ++stats_.droppedForDeadListener; },
      [&](const MediationCallbacks& cb) {
        ++stats_.delivered;
        if (cb.onSdkInitialized) cb.onSdkInitialized();
      });
}

// Keys stay unique: a known key gets the new value in its old place, a new one goes to the end.
void SimMediationNetwork::SetExtraParameter(const std::string& key, const std::string& value) {
  for (auto& [k, v] : extras_)
    if (k == key) {
      v = value;
      return;
    }
  extras_.emplace_back(key, value);
}

std::optional<std::string> SimMediationNetwork::ExtraParameter(const std::string& key) const {
  for (const auto& [k, v] : extras_)
    if (k == key) return v;
  return std::nullopt;
}

// An empty key is only logged, with no callback. Once started, a further call announces the start
// again to all listeners; during the start it adds nothing, because the running one will announce.
void SimMediationNetwork::Initialize(const std::string& sdkKey) {
  if (sdkKey.empty()) {
    engine::LogError(std::string(kLog) +
                     "initialise called without an SDK key; it stays "
                     "uninitialised");
    return;
  }
  if (initialized_) {
    Post(0, [this] { EmitInitialized(); });
    return;
  }
  if (initializing_) return;
  initializing_ = true;
  // The direct network's "init fails" has no counterpart here: an SDK that cannot start
  // simply never reports.
  if (profile_.InitNeverCompletes || profile_.InitFails) {
    engine::LogDebug(std::string(kLog) + "initialisation will never complete (profile)");
    return;
  }
  Post(profile_.InitLatency, [this] {
    // The flags are set before the listeners are told, so a listener can start loading from inside
    // onSdkInitialized.
    initialized_ = true;
    initializing_ = false;
    EmitInitialized();
  });
}

// Ids count up and are not handed out again; CallLiveListeners finds listeners by id during an
// event, and a reused id could reach the wrong one.
SimMediationNetwork::ListenerId SimMediationNetwork::AddListener(MediationCallbacks callbacks,
                                                                 Liveness alive,
                                                                 FormatMask formats) {
  listeners_.push_back({++lastListener_, std::move(callbacks), std::move(alive), formats});
  return lastListener_;
}

// May be called from inside a callback, because the event loop looks each listener up again and
// calls a copy of its callbacks. An unknown id does nothing.
void SimMediationNetwork::RemoveListener(ListenerId id) {
  std::erase_if(listeners_, [&](const Listener& l) { return l.id == id; });
}

// Built from the profile alone, so it also serves units that have no slot.
MediationAdInfo SimMediationNetwork::InfoFor(AdFormat format, const std::string& adUnitId) const {
  const FormatProfile& p = detail::FormatOf(profile_, format);
  return MediationAdInfo{adUnitId, format, profile_.NetworkName, p.Revenue};
}

// A failure message in the format's profile replaces the default text; the code still follows the
// outcome.
MediationError SimMediationNetwork::ErrorFor(AdFormat format, LoadOutcome outcome) const {
  const FormatProfile& p = detail::FormatOf(profile_, format);
  MediationError e;
  switch (outcome) {
    case LoadOutcome::NoFill:
      e = {MediationErrorCode::NoFill, "No ad to show"};
      break;
    case LoadOutcome::NetworkError:
      e = {MediationErrorCode::NetworkError, "The network request failed"};
      break;
    case LoadOutcome::Timeout:
      e = {MediationErrorCode::Timeout, "The ad request timed out"};
      break;
    case LoadOutcome::InvalidRequest:
      e = {MediationErrorCode::InvalidAdUnit, "The ad request was refused"};
      break;
    default:
      e = {MediationErrorCode::Unspecified, "Internal error"};
      break;
  }
  if (!p.FailureMessage.empty()) e.message = p.FailureMessage;
  return e;
}

// Touches no slot: a refused load leaves whatever the unit already holds as it was. The error goes
// out from a posted task, not inside the caller's own call.
void SimMediationNetwork::FailSoon(AdFormat format, const std::string& adUnitId,
                                   MediationErrorCode code, std::string message) {
  Post(0, [this, format, adUnitId, e = MediationError{code, std::move(message)}] {
    Emit(format, [&](const MediationCallbacks& cb) {
      if (cb.onLoadFailed) cb.onLoadFailed(format, adUnitId, e);
    });
  });
}

// Expiry is tested against the clock and does not change the state. An ad filled at time 10 with
// an expiry of 5 is ready at 14.9 but not at 15, and the next LoadAd then fetches a new one.
bool SimMediationNetwork::Ready(const Slot& slot) const {
  return slot.state == State::Ready && (slot.expiresAt == 0 || clock_.Now() < slot.expiresAt);
}

void SimMediationNetwork::StartLoad(AdFormat format, const std::string& adUnitId, Slot& slot) {
  detail::FormatDice& dice = dice_[static_cast<int>(format)];
  LoadOutcome outcome = dice.NextLoad();
  slot.state = State::Loading;
  // The slot stays in Loading with no task behind it, so later LoadAd calls for this unit are
  // taken as already running.
  if (outcome == LoadOutcome::NoAnswer) {
    engine::LogDebug(std::string(kLog) + "load of " + Describe(format, adUnitId) +
                     " will never answer (profile)");
    return;
  }
  // A timeout uses the profile's fixed wait and takes no latency draw.
  double delay = outcome == LoadOutcome::Timeout ? profile_.TimeoutSeconds : dice.NextLatency();
  // The task carries the key and generation instead of the slot, which DestroyView may have erased
  // by then.
  Key key{format, adUnitId};
  uint64_t generation = slot.generation;
  slot.loadTask =
      Post(delay, [this, key, generation, outcome] { FinishLoad(key, generation, outcome); });
}

// A result is applied only if the slot still has the generation the load started with. If a view
// of generation 4 is destroyed and created again as 5, a late result for 4 leaves the new view
// alone, yet listeners still hear of it.
void SimMediationNetwork::FinishLoad(Key key, uint64_t generation, LoadOutcome outcome) {
  auto [format, adUnitId] = key;
  auto it = slots_.find(key);
  bool current = it != slots_.end() && it->second.generation == generation;
  if (!current) ++stats_.lateAfterDestroy;  // only with LateLoadAfterDestroy
  if (outcome == LoadOutcome::Fill) {
    MediationAdInfo info = InfoFor(format, adUnitId);
    if (current) {
      Slot& s = it->second;
      s.loadTask = 0;
      s.state = State::Ready;
      s.info = info;
      s.paidThisLoad = false;
      float expiry = detail::FormatOf(profile_, format).ExpirySeconds;
      s.expiresAt = expiry > 0 && !s.isView ? clock_.Now() + expiry : 0;
      if (s.isView) {
        // Needs the state, info and cleared paidThisLoad set above: it tests the state and the
        // flag, and copies the info into its tasks.
        MaybePayView(key, s);
        SyncPanel(s);
      }
    }
    // The slot is not used from here on, because a listener may destroy the view or start another
    // load.
    Emit(format, [&](const MediationCallbacks& cb) {
      if (cb.onLoaded) cb.onLoaded(format, info);
    });
    return;
  }
  if (current) {
    it->second.loadTask = 0;
    // Back to Idle, so a full-screen unit can be loaded again at once, even from inside
    // onLoadFailed.
    it->second.state = State::Idle;
  }
  MediationError e = ErrorFor(format, outcome);
  Emit(format, [&](const MediationCallbacks& cb) {
    if (cb.onLoadFailed) cb.onLoadFailed(format, adUnitId, e);
  });
}

// A format that does not fit the call is only logged, with no record and no callback. Other
// requests are recorded with the consent flags of that moment before the remaining checks, so the
// log includes refused ones.
bool SimMediationNetwork::AcceptLoad(AdFormat format, const std::string& adUnitId, bool fits,
                                     const char* call) {
  if (!fits) {
    engine::LogWarning(std::string(kLog) + call + " is not for " +
                       std::string(AdFormatName(format)) + " ads");
    return false;
  }
  loadLog_.push_back({format, adUnitId, consent_, doNotSell_, clock_.Now()});
  if (!initialized_) {
    FailSoon(format, adUnitId, MediationErrorCode::NotInitialized, "The SDK is not initialised");
    return false;
  }
  if (adUnitId.empty()) {
    FailSoon(format, adUnitId, MediationErrorCode::InvalidAdUnit, "The ad unit id is empty");
    return false;
  }
  return true;
}

// The slot is created on the first accepted load. What happens next depends on it: a running load
// is left to answer, a ready ad is announced again, and an idle or expired one is loaded.
void SimMediationNetwork::LoadAd(AdFormat format, const std::string& adUnitId) {
  if (!AcceptLoad(format, adUnitId, IsFullScreen(format), "LoadAd")) return;
  Slot& slot = slots_[{format, adUnitId}];
  if (slot.state == State::Loading) {
    engine::LogDebug(std::string(kLog) + "a load of " + Describe(format, adUnitId) +
                     " is already running");
    return;
  }
  if (Ready(slot)) {
    // Already holding an ad: the SDK says so again instead of fetching another.
    MediationAdInfo info = slot.info;
    Post(0, [this, format, info] {
      Emit(format, [&](const MediationCallbacks& cb) {
        if (cb.onLoaded) cb.onLoaded(format, info);
      });
    });
    return;
  }
  StartLoad(format, adUnitId, slot);
}

// Uses find and not the index operator, so asking about an unknown unit creates no slot.
bool SimMediationNetwork::IsAdReady(AdFormat format, const std::string& adUnitId) const {
  auto it = slots_.find({format, adUnitId});
  return it != slots_.end() && !it->second.isView && Ready(it->second);
}

// Failures reach listeners through onDisplayFailed from a posted task. Having no ready ad or
// another ad showing leaves the slot unchanged, so in the second case the ad can be shown later.
void SimMediationNetwork::ShowAd(AdFormat format, const std::string& adUnitId) {
  if (!IsFullScreen(format)) {
    engine::LogWarning(std::string(kLog) + "ShowAd is for full-screen formats, not " +
                       std::string(AdFormatName(format)));
    return;
  }
  auto displayFailed = [this, format](MediationAdInfo info, MediationError e, double delay) {
    Post(delay, [this, format, info = std::move(info), e = std::move(e)] {
      Emit(format, [&](const MediationCallbacks& cb) {
        if (cb.onDisplayFailed) cb.onDisplayFailed(format, info, e);
      });
    });
  };
  auto it = slots_.find({format, adUnitId});
  if (it == slots_.end() || it->second.isView || !Ready(it->second)) {
    // The info is made afresh here, since there may be no slot to take it from.
    displayFailed(InfoFor(format, adUnitId),
                  {MediationErrorCode::AdNotReady, "No ad is ready to show"}, 0);
    return;
  }
  if (showing_ > 0) {
    displayFailed(it->second.info,
                  {MediationErrorCode::AlreadyShowing, "Another ad is already showing"}, 0);
    return;
  }
  Slot& slot = it->second;
  // Copied because the slot turns Idle next: listeners may load the following ad while this one is
  // on screen, and that load overwrites slot.info.
  MediationAdInfo info = slot.info;
  slot.state = State::Idle;  // an ad is shown once
  detail::FormatDice& dice = dice_[static_cast<int>(format)];
  const FormatProfile& p = dice.profile();
  // The ad is already spent at this point, so after a drawn failure the unit has to be loaded
  // again.
  if (dice.NextShowFails()) {
    std::string msg =
        p.ShowFailureMessage.empty() ? "The ad could not be displayed" : p.ShowFailureMessage;
    displayFailed(info, {MediationErrorCode::DisplayFailed, msg}, p.DisplayLatency);
    return;
  }
  bool completed = format != AdFormat::Rewarded || dice.NextViewCompletes();
  bool clicked = dice.NextClick();
  // Counted before the display, so a second ShowAd during the display latency gets AlreadyShowing.
  // The panel's gone callback takes it back before the close is reported, which lets a listener
  // show the next ad from onHidden.
  ++showing_;
  detail::ShowPlan plan =
      detail::PlanShow(p, profile_.Misbehaviour, profile_.Autoplay, format, completed, clicked);
  Post(plan.displayAfter, [this, format, info, plan] { OpenPanel(format, info, plan); });
}

// Display and payment are emitted directly, in that order; the steps that depend on the panel come
// back through post.
void SimMediationNetwork::OpenPanel(AdFormat format, const MediationAdInfo& info,
                                    const detail::ShowPlan& plan) {
  using K = detail::ShowStepKind;
  auto post = [this, format, info](double delay, K kind) {
    Post(delay, [this, format, info, kind] { EmitShowStep(format, info, kind); });
  };
  panel_ = surfaces_.ShowFullScreen(
      detail::SurfaceFor(plan, profile_.NetworkName, format, post, [this] { --showing_; }));
  EmitShowStep(format, info, K::Displayed);
  EmitShowStep(format, info, K::Paid);
  if (plan.clickAfter)
    Post(*plan.clickAfter, [this, format, info, panel = panel_] {
      if (SimAdPanel* p = panel.Get(); p && !p->closed()) EmitShowStep(format, info, K::Clicked);
    });
}

// Turns one step of the show into the matching listener callback. The reward is read from the
// profile and used by the Reward step alone.
void SimMediationNetwork::EmitShowStep(AdFormat format, const MediationAdInfo& info,
                                       detail::ShowStepKind kind) {
  using K = detail::ShowStepKind;
  const FormatProfile& p = detail::FormatOf(profile_, format);
  MediationReward reward{p.RewardLabel, p.RewardAmount};
  Emit(format, [&](const MediationCallbacks& cb) {
    switch (kind) {
      case K::Displayed:
        if (cb.onDisplayed) cb.onDisplayed(format, info);
        break;
      case K::Paid:
        if (cb.onRevenuePaid) cb.onRevenuePaid(format, info);
        break;
      case K::Clicked:
        if (cb.onClicked) cb.onClicked(format, info);
        break;
      case K::Reward:
        if (cb.onRewardReceived) cb.onRewardReceived(format, info, reward);
        break;
      case K::Closed:
        if (cb.onHidden) cb.onHidden(format, info);
        break;
      case K::Impression:
        break;  // this SDK reports the impression as the display
    }
  });
}

// Unlike the direct network's CreateView, this starts the load itself. A refused call returns
// before the old view is replaced, so that view stays.
void SimMediationNetwork::CreateView(AdFormat format, const std::string& adUnitId,
                                     ScreenPosition position) {
  if (!AcceptLoad(format, adUnitId, IsView(format), "CreateView")) return;
  Key key{format, adUnitId};
  if (slots_.count(key)) DestroyView(format, adUnitId);  // a second create replaces the view
  Slot& slot = slots_[key];
  slot.isView = true;
  // Set before StartLoad, which copies it into the load task. A fresh number tells this view from
  // an earlier one under the same key.
  slot.generation = ++lastGeneration_;
  slot.position = position;
  slot.panel = surfaces_.CreateView(
      profile_.NetworkName, format, AnchorOf(position),
      format == AdFormat::Mrec ? engine::Vec2{300, 250} : engine::Vec2{320, 50});
  StartLoad(format, adUnitId, slot);
}

// The colour is only stored for ViewBackground to report. It goes with the slot, so a view created
// again has to be given its colour anew.
void SimMediationNetwork::SetViewBackgroundColor(AdFormat format, const std::string& adUnitId,
                                                 Rgba color) {
  auto it = slots_.find({format, adUnitId});
  if (it == slots_.end() || !it->second.isView) return;
  it->second.background = color;
}

// Called after a fill and after ShowView, so whichever comes last starts the payment. paidThisLoad
// keeps it to one payment per fill, however often the view is hidden and shown.
void SimMediationNetwork::MaybePayView(const Key& key, Slot& slot) {
  if (!slot.visible || slot.state != State::Ready || slot.paidThisLoad) return;
  slot.paidThisLoad = true;
  auto [format, adUnitId] = key;
  detail::FormatDice& dice = dice_[static_cast<int>(format)];
  MediationAdInfo info = slot.info;
  // With a display latency of 0.5 the payment comes at 0.5 seconds and a drawn click at 1.5. Both
  // tasks are kept in viewTasks so that DestroyView can cancel them.
  double shown = dice.profile().DisplayLatency;
  slot.viewTasks.push_back(Post(shown, [this, format, info] {
    Emit(format, [&](const MediationCallbacks& cb) {
      if (cb.onRevenuePaid) cb.onRevenuePaid(format, info);
    });
  }));
  if (dice.NextClick())
    slot.viewTasks.push_back(Post(shown + 1, [this, format, info] {
      Emit(format, [&](const MediationCallbacks& cb) {
        if (cb.onClicked) cb.onClicked(format, info);
      });
    }));
}

// Showing a view that is still loading only marks it visible; FinishLoad then pays for it and puts
// it on screen.
void SimMediationNetwork::ShowView(AdFormat format, const std::string& adUnitId) {
  Key key{format, adUnitId};
  auto it = slots_.find(key);
  if (it == slots_.end() || !it->second.isView) {
    engine::LogWarning(std::string(kLog) + "no view for " + Describe(format, adUnitId) +
                       " to show; create it first");
    return;
  }
  it->second.visible = true;
  MaybePayView(key, it->second);
  SyncPanel(it->second);
}

// Only the visible flag changes, so a running load goes on and a filled view can return without a
// new one.
void SimMediationNetwork::HideView(AdFormat format, const std::string& adUnitId) {
  auto it = slots_.find({format, adUnitId});
  if (it == slots_.end() || !it->second.isView) return;
  it->second.visible = false;
  SyncPanel(it->second);
}

// Removes a view without telling the listeners; full-screen slots are left alone. With
// LateLoadAfterDestroy a running load is not cancelled and reports later as a stale generation.
void SimMediationNetwork::DestroyView(AdFormat format, const std::string& adUnitId) {
  auto it = slots_.find({format, adUnitId});
  if (it == slots_.end() || !it->second.isView) return;
  Slot& s = it->second;
  if (s.loadTask && !profile_.Misbehaviour.LateLoadAfterDestroy) clock_.Cancel(s.loadTask);
  for (auto t : s.viewTasks)
    clock_.Cancel(t);
  SimAdSurfaces::DestroyView(s.panel);
  // This comes last, since erasing ends the life of s and of its task list.
  slots_.erase(it);
}

// Call this after changing visible or state, so that the panel matches what IsViewVisible reports.
void SimMediationNetwork::SyncPanel(const Slot& slot) {
  SimAdSurfaces::SetViewVisible(slot.panel, slot.visible && slot.state == State::Ready);
}

engine::GameObject* SimMediationNetwork::ViewPanel(AdFormat format,
                                                   const std::string& adUnitId) const {
  auto it = slots_.find({format, adUnitId});
  return it == slots_.end() ? nullptr : it->second.panel.Get();
}

bool SimMediationNetwork::HasView(AdFormat format, const std::string& adUnitId) const {
  auto it = slots_.find({format, adUnitId});
  return it != slots_.end() && it->second.isView;
}

bool SimMediationNetwork::IsViewVisible(AdFormat format, const std::string& adUnitId) const {
  auto it = slots_.find({format, adUnitId});
  return it != slots_.end() && it->second.isView && it->second.visible &&
         it->second.state == State::Ready;
}

std::optional<ScreenPosition> SimMediationNetwork::ViewPosition(AdFormat format,
                                                                const std::string& adUnitId) const {
  auto it = slots_.find({format, adUnitId});
  if (it == slots_.end() || !it->second.isView) return std::nullopt;
  return it->second.position;
}

std::optional<Rgba> SimMediationNetwork::ViewBackground(AdFormat format,
                                                        const std::string& adUnitId) const {
  auto it = slots_.find({format, adUnitId});
  if (it == slots_.end()) return std::nullopt;
  return it->second.background;
}

}  // namespace VelmarGames::Zentabi::Sdk
