#pragma once
// Tweens: values, transforms and fades that move towards a goal over time, updated once per
// frame after Update (after routines, before LateUpdate) by the world's TweenSystem.
//
//   engine::TweenScale(button.transform(), {1.5f, 1.5f, 1.5f}, 0.5f)
//       .SetEase(engine::Ease::Linear)
//       .SetLoops(-1);
//   engine::TweenFade(group, [&g] { return g.alpha; }, [&g](float a) { g.alpha = a; }, 0, 1)
//       .SetUnscaledTime()
//       .OnComplete([] { ... });
//
// A tween has a target object; when the target is destroyed the tween is dropped without
// touching it again and without its completion callback. Start values are read when the tween
// starts (after its delay), not when it is created.
#include <engine/handle.h>
#include <engine/math.h>
#include <engine/object.h>
#include <engine/world.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

namespace engine {

enum class Ease : uint8_t {
  Linear,
  InSine,
  OutSine,
  InOutSine,
  InQuad,
  OutQuad,
  InOutQuad,
  InCubic,
  OutCubic,
  InOutCubic,
  InExpo,
  OutExpo,
  InOutExpo,
  InBack,
  OutBack,
  InOutBack,
  InBounce,
  OutBounce,
  InOutBounce,
};

/// The eased fraction for `t` in [0, 1] (clamped). 0 maps to 0 and 1 to 1; the Back eases
/// overshoot in between.
float EaseValue(Ease ease, float t);

enum class LoopType : uint8_t {
  Restart,  // every cycle runs start → end
  Yoyo,     // cycles alternate start → end, end → start
};

enum class TweenAxis : uint8_t { X, Y, Z };
enum class TweenSpace : uint8_t { World, Local };

class TweenSystem;

/// A weak reference to a running tween; every call on a finished or killed tween (or one whose
/// system is gone) does nothing. Setters return the handle for chaining.
class Tween {
 public:
  Tween() = default;

  bool IsActive() const;   // running, paused or waiting out its delay
  bool IsPlaying() const;  // active and not paused
  /// Seconds of its own clock since the delay ended, across loops.
  float Elapsed() const;
  /// Completed cycles so far.
  int CompletedLoops() const;

  /// OutQuad unless set.
  Tween& SetEase(Ease ease);
  /// Seconds (on the tween's clock) before it starts; 0 or more.
  Tween& SetDelay(float seconds);
  /// Number of cycles; -1 repeats until killed. 0 or less than -1 is refused with a warning.
  Tween& SetLoops(int loops, LoopType type = LoopType::Restart);
  /// Real (unscaled) frame time instead of scaled game time: runs during pauses.
  Tween& SetUnscaledTime(bool unscaled = true);
  /// Also dies with `owner` (the component whose callbacks the tween calls, for example).
  Tween& SetLink(const Object& owner);
  /// Once, after the last cycle (or on Kill(true)); not when killed otherwise or when the
  /// target dies.
  Tween& OnComplete(std::function<void()> fn);
  /// After every update that changed the value.
  Tween& OnUpdate(std::function<void()> fn);

  void Pause();
  void Play();
  /// Stops the tween. With `complete`, the value jumps to its final state and OnComplete runs.
  void Kill(bool complete = false);

  bool operator==(const Tween&) const = default;

  struct Slot;  // the system's bookkeeping, below

 private:
  friend class TweenSystem;
  Slot* Find() const;
  Handle<TweenSystem> system_;
  uint32_t index_ = 0;  // slot + 1; 0 means none
  uint32_t generation_ = 0;
};

// The state behind a handle, kept in the system's slot table.
struct Tween::Slot {
  uint32_t generation = 1;
  bool used = false;
  bool started = false;
  bool paused = false;
  bool unscaled = false;
  Ease ease = Ease::OutQuad;
  LoopType loopType = LoopType::Restart;
  int loops = 1;
  float duration = 0;
  float delayLeft = 0;
  double elapsed = 0;
  ObjectRef target, link;
  std::function<void()> begin;       // reads the start value
  std::function<void(float)> apply;  // applies an eased fraction
  std::function<void()> onComplete, onUpdate;
};

/// Drives the tweens of one world. Create it after the world and destroy it before; it adds
/// itself to the world's systems and removes itself again.
class TweenSystem final : public Object, public WorldSystem {
 public:
  explicit TweenSystem(World& world);
  ~TweenSystem() override;

  /// The system created for `world`, or null.
  static TweenSystem* Of(const World& world);

  /// Interpolates from `get()` (read at start) to `to`, calling `set` each frame. With a
  /// non-null target the tween dies with it.
  Tween Float(std::function<float()> get, std::function<void(float)> set, float to, float duration,
              ObjectRef target = {});
  Tween Vector(std::function<Vec3()> get, std::function<void(const Vec3&)> set, const Vec3& to,
               float duration, ObjectRef target = {});
  /// Slerps the rotation the shortest way.
  Tween Rotation(std::function<Quat()> get, std::function<void(const Quat&)> set, const Quat& to,
                 float duration, ObjectRef target = {});

  /// Any other tween: `begin` runs when it starts (after the delay) to read start values,
  /// `apply` gets the eased fraction each frame (0 → start, 1 → goal; Back eases overshoot).
  Tween Custom(float duration, ObjectRef target, std::function<void()> begin,
               std::function<void(float)> apply);

  /// Kills every tween whose target or link is `target`; returns how many.
  int Kill(ObjectRef target, bool complete = false);
  int KillAll(bool complete = false);
  bool IsTweening(ObjectRef target) const;
  size_t ActiveCount() const;

  void PostUpdate(World& world) override;

 private:
  friend class Tween;
  void Update(float scaledDt, float unscaledDt);
  void Finish(uint32_t slot, bool complete, bool callComplete);
  void Release(uint32_t slot);

  World* world_;
  std::deque<Tween::Slot> slots_;  // stable addresses: callbacks may add tweens
  std::vector<uint32_t> active_;   // slot indices in creation order
  std::vector<uint32_t> free_;
  std::vector<uint32_t> released_;  // finished; reusable after the next pass
  bool updating_ = false;
};

// Shorthands that find the target's world's TweenSystem. Without one they log a warning and
// return an empty handle.

/// A float owned by `target`: the tween dies with it. For alpha fades of canvas groups, images
/// or materials, `TweenFade` clamps the goal and every value to [0, 1].
Tween TweenFloat(const Component& target, std::function<float()> get,
                 std::function<void(float)> set, float to, float duration);
Tween TweenFloat(const GameObject& target, std::function<float()> get,
                 std::function<void(float)> set, float to, float duration);
Tween TweenFade(const Component& target, std::function<float()> get, std::function<void(float)> set,
                float to, float duration);
Tween TweenFade(const GameObject& target, std::function<float()> get,
                std::function<void(float)> set, float to, float duration);

Tween TweenMove(Transform& t, const Vec3& to, float duration, TweenSpace space = TweenSpace::World);
/// Moves along one axis only; the other coordinates stay free for other code to change.
Tween TweenMoveAxis(Transform& t, TweenAxis axis, float to, float duration,
                    TweenSpace space = TweenSpace::World);
/// Turns to the euler angles (degrees) along the shortest way.
Tween TweenRotate(Transform& t, const Vec3& eulerDegrees, float duration,
                  TweenSpace space = TweenSpace::World);
Tween TweenScale(Transform& t, const Vec3& to, float duration);
Tween TweenScale(Transform& t, float uniform, float duration);
/// Turns to face `worldPoint` (fixed when the tween starts), keeping `up`.
Tween TweenLookAt(Transform& t, const Vec3& worldPoint, float duration,
                  const Vec3& up = Vec3::Up());

/// Kills the tweens of an object and of its components; returns how many.
int KillTweens(const GameObject& target, bool complete = false);
int KillTweens(const Component& target, bool complete = false);
int KillTweens(const Transform& target, bool complete = false);
bool IsTweening(const GameObject& target);

}  // namespace engine
