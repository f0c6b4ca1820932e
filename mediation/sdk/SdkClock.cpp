#include "mediation/sdk/SdkClock.h"

#include <engine/log.h>

#include <cmath>

namespace VelmarGames::Zentabi::Sdk {

// Forwards the world's pause notifications to the clock.
class SdkClockRelay final : public engine::Component {
 public:
  SdkClock* clock = nullptr;
  void OnApplicationPause(bool paused) override {
    if (clock) clock->SetApplicationPaused(paused);
  }
  void OnDestroy() override {
    if (clock) clock->RelayGone();
    clock = nullptr;
  }
};

namespace {
// Due checks allow for the rounding of a clock that sums float frame times.
constexpr double kDueSlack = 1e-6;
}  // namespace

SdkClock::SdkClock(engine::World& world) : world_(world) {
  world_.AddSystem(this);
  engine::GameObject* o = world_.CreateObject("SdkClock");
  world_.DontDestroyOnLoad(o);
  o->AddComponent<SdkClockRelay>()->clock = this;
  relayObject_ = o;
}

SdkClock::~SdkClock() {
  world_.RemoveSystem(this);
  if (engine::GameObject* o = relayObject_.Get()) {
    if (auto* relay = o->GetComponent<SdkClockRelay>()) relay->clock = nullptr;
    world_.Destroy(o);
  }
}

void SdkClock::RelayGone() {
  relayObject_.Reset();
  engine::LogWarning(
      "SdkClock: its pause relay object was destroyed; SDK callbacks no longer follow app "
      "pauses");
}

SdkClock::TaskId SdkClock::Schedule(double delaySeconds, std::function<void()> fn,
                                    const TaskOptions& options) {
  if (!(delaySeconds >= 0) || !std::isfinite(delaySeconds)) delaySeconds = 0;
  TaskId id = ++lastId_;
  double due = Now() + delaySeconds;
  Key key{due, due, id};
  tasks_.emplace(key, Task{std::move(fn), options});
  byId_.emplace(id, key);
  return id;
}

bool SdkClock::Cancel(TaskId id) {
  auto it = byId_.find(id);
  if (it == byId_.end()) return false;
  tasks_.erase(it->second);
  byId_.erase(it);
  return true;
}

void SdkClock::CancelGroup(GroupId group) {
  if (group == 0) return;
  for (auto it = tasks_.begin(); it != tasks_.end();) {
    if (it->second.options.group == group) {
      byId_.erase(it->first.seq);
      it = tasks_.erase(it);
    } else {
      ++it;
    }
  }
}

size_t SdkClock::PendingCount(GroupId group) const {
  size_t n = 0;
  for (const auto& [key, task] : tasks_)
    n += task.options.group == group ? 1 : 0;
  return n;
}

void SdkClock::SetApplicationPaused(bool paused) {
  if (paused == paused_) return;
  paused_ = paused;
  if (paused) return;
  // Held tasks that fell due during the pause, or would fall due before their lateness has
  // passed, arrive together that long after the resume, in their original order.
  double now = Now();
  std::vector<std::pair<Key, Task>> moved;
  for (auto it = tasks_.begin(); it != tasks_.end();) {
    const TaskOptions& o = it->second.options;
    double late = std::isfinite(o.lateAfterResume) && o.lateAfterResume > 0 ? o.lateAfterResume : 0;
    if (o.holdWhilePaused && it->first.due < now + late) {
      Key k = it->first;
      k.due = now + late;
      moved.emplace_back(k, std::move(it->second));
      it = tasks_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto& [key, task] : moved) {
    byId_[key.seq] = key;
    tasks_.emplace(key, std::move(task));
  }
}

void SdkClock::PostUpdate(engine::World&) {
  const double now = Now();
  const TaskId lastAtStart = lastId_;
  // One task at a time: a callback may schedule, cancel or destroy anything, its own SDK
  // included, so nothing is held across the call.
  for (;;) {
    auto it = tasks_.begin();
    while (it != tasks_.end() && it->first.due <= now + kDueSlack &&
           (it->first.seq > lastAtStart || (paused_ && it->second.options.holdWhilePaused)))
      ++it;
    if (it == tasks_.end() || it->first.due > now + kDueSlack) return;
    std::function<void()> fn = std::move(it->second.fn);
    byId_.erase(it->first.seq);
    tasks_.erase(it);
    if (fn) fn();
  }
}

SdkClock::HookId SdkClock::AddFrameEndHook(std::function<void()> fn) {
  hooks_.emplace_back(++lastHook_, std::move(fn));
  return lastHook_;
}

void SdkClock::RemoveFrameEndHook(HookId id) {
  for (auto& [hid, fn] : hooks_)
    if (hid == id) fn = nullptr;
}

void SdkClock::EndOfFrame(engine::World&) {
  for (size_t i = 0; i < hooks_.size(); ++i) {
    auto fn = hooks_[i].second;  // a hook may remove itself
    if (fn) fn();
  }
  std::erase_if(hooks_, [](const auto& h) { return !h.second; });
}

}  // namespace VelmarGames::Zentabi::Sdk
