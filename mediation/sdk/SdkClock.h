#pragma once
// The clock the simulated SDKs run on. It is a world system: timed SDK callbacks are delivered
// on the main thread in the frame's PostUpdate, in order of their due time, counted in real
// (unscaled) seconds, because an SDK does not slow down with the game's time scale.
//
// Lifetime: the world outlives the clock, and the clock outlives every SDK built on it.
#include <engine/world.h>

#include <cstdint>
#include <functional>
#include <map>
#include <unordered_map>
#include <vector>

namespace VelmarGames::Zentabi::Sdk {

struct SdkTaskOptions {
  uint32_t group = 0;  // SdkClock::GroupId; 0: no group
  /// Held while the app is paused and delivered `lateAfterResume` seconds after it resumes
  /// (the late-after-pause misbehaviour); otherwise a task runs on time, paused or not.
  bool holdWhilePaused = false;
  float lateAfterResume = 0;
};

class SdkClock final : public engine::WorldSystem {
 public:
  using TaskId = uint64_t;   // 0 means none
  using GroupId = uint32_t;  // 0: no group
  using HookId = uint64_t;

  using TaskOptions = SdkTaskOptions;

  explicit SdkClock(engine::World& world);
  ~SdkClock() override;
  SdkClock(const SdkClock&) = delete;
  SdkClock& operator=(const SdkClock&) = delete;

  engine::World& world() const { return world_; }
  /// Real seconds since the world started.
  double Now() const { return world_.time().unscaledTime; }

  /// Runs `fn` once `delaySeconds` of real time have passed (a negative or non-finite delay is
  /// 0). A task scheduled while tasks are being delivered waits for the next frame.
  TaskId Schedule(double delaySeconds, std::function<void()> fn, const TaskOptions& options = {});
  bool Cancel(TaskId id);
  void CancelGroup(GroupId group);
  GroupId NewGroup() { return ++lastGroup_; }
  bool IsPending(TaskId id) const { return byId_.count(id) != 0; }
  size_t PendingCount() const { return tasks_.size(); }
  size_t PendingCount(GroupId group) const;

  /// The app's pause state. The clock follows the world's pause notifications by itself (through
  /// a small component on a kept object named "SdkClock"); this is for hosts without one.
  void SetApplicationPaused(bool paused);
  bool ApplicationPaused() const { return paused_; }

  /// Called at the end of every frame (the analytics SDK flushes its file there).
  HookId AddFrameEndHook(std::function<void()> fn);
  void RemoveFrameEndHook(HookId id);

  void PostUpdate(engine::World&) override;
  void EndOfFrame(engine::World&) override;

 private:
  friend class SdkClockRelay;
  // Ordered by due time, then by the original due time (so held tasks keep their order when
  // they all come due at the same moment after a resume), then by scheduling order.
  struct Key {
    double due;
    double rank;
    TaskId seq;
    bool operator<(const Key& o) const {
      if (due != o.due) return due < o.due;
      if (rank != o.rank) return rank < o.rank;
      return seq < o.seq;
    }
  };
  struct Task {
    std::function<void()> fn;
    TaskOptions options;
  };

  void RelayGone();

  engine::World& world_;
  engine::Handle<engine::GameObject> relayObject_;
  std::map<Key, Task> tasks_;
  std::unordered_map<TaskId, Key> byId_;
  TaskId lastId_ = 0;
  GroupId lastGroup_ = 0;
  bool paused_ = false;
  std::vector<std::pair<HookId, std::function<void()>>> hooks_;
  HookId lastHook_ = 0;
};

}  // namespace VelmarGames::Zentabi::Sdk
