/*
 * Animates values over time. A tween lives in a slot of a per-world system, and callers hold only
 * an index and a generation. The shorthands look up the system, wrap a getter and a setter and end
 * in Custom, which fills a slot. Update then advances the slots: it waits out the delay, reads the
 * start value once, turns elapsed time into a fraction, eases it and calls the setter. Ended slots
 * are only marked at first and become reusable at the end of a pass. Callbacks may kill tweens or
 * destroy the system, so liveness is checked again after them.
 */
#include <engine/log.h>
#include <engine/tween.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace engine {
namespace {

// One system per world; looked up by the shorthands. Entries leave with their system.
std::vector<std::pair<const World*, TweenSystem*>>& Systems() {
  static std::vector<std::pair<const World*, TweenSystem*>> s;
  return s;
}

// Captures may own resources; a finished tween lets go of them.
void ClearCallbacks(Tween::Slot& s) {
  s.begin = nullptr;
  s.apply = nullptr;
  s.onComplete = nullptr;
  s.onUpdate = nullptr;
}

// Zero is allowed and ends the tween on its first running update. NaN, infinite and negative
// lengths become 0, so Update never divides by one.
float SafeDuration(float d) {
  if (std::isfinite(d) && d >= 0) return d;
  LogWarning("Tween duration must be a finite number of 0 or more, got " + std::to_string(d) +
             "; using 0");
  return 0;
}

TweenSystem* SystemFor(const World& w, const char* what) {
  TweenSystem* s = TweenSystem::Of(w);
  if (!s) LogWarning(std::string(what) + ": this world has no TweenSystem; nothing tweens");
  return s;
}

}  // namespace

// ---------------------------------------------------------------- handle

Tween::Slot* Tween::Find() const {
  // The stored index is one higher than the slot number, so 0 marks an empty handle and 3 means
  // slots_[2]. The generation must match too: Release raises it, so a handle to an ended tween
  // does not reach the next tween in the same slot.
  TweenSystem* s = system_.Get();
  if (!s || index_ == 0 || index_ > s->slots_.size()) return nullptr;
  Slot& slot = s->slots_[index_ - 1];
  return slot.used && slot.generation == generation_ ? &slot : nullptr;
}

bool Tween::IsActive() const {
  return Find() != nullptr;
}
// A tween still waiting out its delay counts as playing.
bool Tween::IsPlaying() const {
  Slot* s = Find();
  return s && !s->paused;
}
// Time spent in the delay is not included. Update wraps the clock of an endless tween, so there
// the result stays below two durations.
float Tween::Elapsed() const {
  Slot* s = Find();
  return s ? static_cast<float>(s->elapsed) : 0;
}
int Tween::CompletedLoops() const {
  Slot* s = Find();
  if (!s || s->duration <= 0) return 0;
  return static_cast<int>(s->elapsed / s->duration);
}

// Like the other setters here, this does nothing on a stale handle and returns the handle so calls
// can be chained.
Tween& Tween::SetEase(Ease ease) {
  if (Slot* s = Find()) s->ease = ease;
  return *this;
}
Tween& Tween::SetDelay(float seconds) {
  if (Slot* s = Find()) {
    if (!std::isfinite(seconds) || seconds < 0) {
      LogWarning("Tween delay must be a finite number of 0 or more, got " +
                 std::to_string(seconds) + "; using 0");
      seconds = 0;
    }
    // Once the tween has started, its delay can no longer change.
    if (!s->started) s->delayLeft = seconds;
  }
  return *this;
}
Tween& Tween::SetLoops(int loops, LoopType type) {
  if (Slot* s = Find()) {
    if (loops == 0 || loops < -1) {
      LogWarning("Tween loops must be -1 (endless) or 1 or more, got " + std::to_string(loops) +
                 "; using 1");
      loops = 1;
    }
    s->loops = loops;
    s->loopType = type;
  }
  return *this;
}
Tween& Tween::SetUnscaledTime(bool unscaled) {
  if (Slot* s = Find()) s->unscaled = unscaled;
  return *this;
}
// Ties the tween to an object besides its target. Update drops the tween when either is gone, and
// TweenSystem::Kill finds it by either.
Tween& Tween::SetLink(const Object& owner) {
  if (Slot* s = Find()) s->link = owner.ref();
  return *this;
}
Tween& Tween::OnComplete(std::function<void()> fn) {
  if (Slot* s = Find()) s->onComplete = std::move(fn);
  return *this;
}
Tween& Tween::OnUpdate(std::function<void()> fn) {
  if (Slot* s = Find()) s->onUpdate = std::move(fn);
  return *this;
}
void Tween::Pause() {
  if (Slot* s = Find()) s->paused = true;
}
void Tween::Play() {
  if (Slot* s = Find()) s->paused = false;
}
// Without complete the value stays where it is and onComplete is not called; with it, Finish sets
// the end value first and then calls onComplete.
void Tween::Kill(bool complete) {
  if (Find()) system_->Finish(index_ - 1, complete, complete);
}

// ---------------------------------------------------------------- system

TweenSystem::TweenSystem(World& world) : world_(&world) {
  auto& s = Systems();
  for (auto& e : s)
    if (e.first == &world) {
      LogWarning("A second TweenSystem for the same world; the newest one is used");
      e.second = this;
      world.AddSystem(this);
      return;
    }
  s.push_back({&world, this});
  world.AddSystem(this);
}

TweenSystem::~TweenSystem() {
  world_->RemoveSystem(this);
  // Matches the system, not the world: a system whose entry was taken over by a newer one must not
  // remove that entry.
  std::erase_if(Systems(), [this](const auto& e) { return e.second == this; });
}

TweenSystem* TweenSystem::Of(const World& world) {
  for (auto& e : Systems())
    if (e.first == &world) return e.second;
  return nullptr;
}

// Only records the tween. begin and apply first run in an update or a completing kill, so settings
// chained onto the returned handle take effect before anything moves.
Tween TweenSystem::Custom(float duration, ObjectRef target, std::function<void()> begin,
                          std::function<void(float)> apply) {
  uint32_t i;
  if (!free_.empty()) {
    i = free_.back();
    free_.pop_back();
  } else {
    i = static_cast<uint32_t>(slots_.size());
    slots_.emplace_back();
  }
  Tween::Slot& s = slots_[i];
  // The slot is reset so that no link, loop count or pause carries over, but its generation is
  // kept; falling back to the default could make old handles match the new tween.
  uint32_t gen = s.generation;
  s = Tween::Slot{};
  s.generation = gen;
  s.used = true;
  s.duration = SafeDuration(duration);
  s.target = target;
  s.begin = std::move(begin);
  s.apply = std::move(apply);
  active_.push_back(i);
  Tween t;
  t.system_ = this;
  t.index_ = i + 1;
  t.generation_ = gen;
  return t;
}

// get runs as begin, so the start value is the one found after the delay, not at creation. begin
// and apply are separate callables and share that value through the heap. From 2 to 10 at k =
// 0.25, the setter gets 2 + 8 * 0.25 = 4.
Tween TweenSystem::Float(std::function<float()> get, std::function<void(float)> set, float to,
                         float duration, ObjectRef target) {
  if (!get || !set) {
    LogWarning("Tween of a float needs a getter and a setter; nothing tweens");
    return {};
  }
  auto from = std::make_shared<float>(0);
  return Custom(
      duration, target, [get, from] { *from = get(); },
      [set, from, to](float k) { set(*from + (to - *from) * k); });
}

Tween TweenSystem::Vector(std::function<Vec3()> get, std::function<void(const Vec3&)> set,
                          const Vec3& to, float duration, ObjectRef target) {
  if (!get || !set) {
    LogWarning("Tween of a vector needs a getter and a setter; nothing tweens");
    return {};
  }
  auto from = std::make_shared<Vec3>();
  return Custom(
      duration, target, [get, from] { *from = get(); },
      [set, from, to](float k) { set(*from + (to - *from) * k); });
}

Tween TweenSystem::Rotation(std::function<Quat()> get, std::function<void(const Quat&)> set,
                            const Quat& to, float duration, ObjectRef target) {
  if (!get || !set) {
    LogWarning("Tween of a rotation needs a getter and a setter; nothing tweens");
    return {};
  }
  auto from = std::make_shared<Quat>();
  Quat goal = to.Normalized();
  return Custom(
      duration, target, [get, from] { *from = get().Normalized(); },
      [set, from, goal](float k) { set(Quat::SlerpUnclamped(*from, goal, k).Normalized()); });
}

// Raising the generation makes existing handles stale at once, while the slot number stays in
// active_ until the next pass. The used check keeps a slot from entering released_ twice.
void TweenSystem::Release(uint32_t i) {
  Tween::Slot& s = slots_[i];
  if (!s.used) return;
  s.used = false;
  ++s.generation;
  // Its callbacks may be running during a pass; they go after it. The slot is reused only once
  // the next pass has taken it off the active list.
  if (!updating_) ClearCallbacks(s);
  released_.push_back(i);
}

// Ends one tween: complete drives it to its end value first, and callComplete decides whether
// onComplete runs. Update passes false for complete because it has just applied the last value
// itself.
void TweenSystem::Finish(uint32_t i, bool complete, bool callComplete) {
  if (i >= slots_.size() || !slots_[i].used) return;
  const uint32_t gen = slots_[i].generation;
  Handle<TweenSystem> self(this);
  auto alive = [&] { return self && slots_[i].used && slots_[i].generation == gen; };
  if (complete) {
    Tween::Slot& s = slots_[i];
    // A yoyo with an even loop count returns to its start: 2 loops end at 0, 3 loops end at 1. An
    // endless one has a count of -1 and completes at 1.
    bool endsAtStart = s.loopType == LoopType::Yoyo && s.loops > 0 && s.loops % 2 == 0;
    bool targetAlive = (s.target.IsNull() || detail::Registry::Get(s.target)) &&
                       (s.link.IsNull() || detail::Registry::Get(s.link));
    if (targetAlive) {
      // These are copies, so the callables stay whole while they run, even if they change the
      // slot. A tween completed before its first update still needs begin, or apply would work
      // from a start value that was never read.
      auto begin = s.started ? nullptr : s.begin;
      auto apply = s.apply;
      // Set before begin runs, so a completing kill from inside it does not call begin again.
      s.started = true;
      if (begin) begin();
      if (!alive()) return;
      if (apply) apply(endsAtStart ? 0.0f : 1.0f);
      if (!alive()) return;  // the setter killed it (or the system)
    } else {
      callComplete = false;  // never call back into a dead target's owner
    }
  }
  // The callback may start or kill tweens: take it out of the slot before calling.
  std::function<void()> done = callComplete ? std::move(slots_[i].onComplete) : nullptr;
  Release(i);
  // Must stay last: the callback may destroy the system, and no member is touched afterwards.
  if (done) done();
}

int TweenSystem::Kill(ObjectRef target, bool complete) {
  // A tween without a link holds a null reference there, so a null target would otherwise match
  // it.
  if (target.IsNull()) return 0;
  // Gathered first because Finish can run callbacks that add to active_, which would upset a loop
  // over it.
  std::vector<uint32_t> hits;
  for (uint32_t i : active_) {
    const Tween::Slot& s = slots_[i];
    if (s.used && (s.target == target || s.link == target)) hits.push_back(i);
  }
  // A callback of an earlier hit may already have ended a later one, so used is tested again and
  // that one is not counted.
  int n = 0;
  for (uint32_t i : hits)
    if (slots_[i].used) {
      Finish(i, complete, complete);
      ++n;
    }
  return n;
}

int TweenSystem::KillAll(bool complete) {
  // Tweens started by callbacks during the loop are not in this copy and keep running.
  std::vector<uint32_t> all = active_;
  int n = 0;
  for (uint32_t i : all)
    if (slots_[i].used) {
      Finish(i, complete, complete);
      ++n;
    }
  return n;
}

// Looks at the target alone; a link does not count here.
bool TweenSystem::IsTweening(ObjectRef target) const {
  for (uint32_t i : active_) {
    const Tween::Slot& s = slots_[i];
    if (s.used && s.target == target) return true;
  }
  return false;
}

// active_ keeps ended tweens until a pass removes them, so its size alone could be too high.
size_t TweenSystem::ActiveCount() const {
  size_t n = 0;
  for (uint32_t i : active_)
    n += slots_[i].used ? 1 : 0;
  return n;
}

void TweenSystem::PostUpdate(World& world) {
  Update(world.time().deltaTime, world.time().unscaledDeltaTime);
}

void TweenSystem::Update(float scaledDt, float unscaledDt) {
  // While this is set, Release leaves callbacks in place, since clearing a running one would
  // destroy it in mid-call. The early returns below skip the reset because the flag is gone with
  // the system.
  updating_ = true;
  Handle<TweenSystem> self(this);
  // Tweens started by callbacks during this pass wait for the next frame.
  size_t n = active_.size();
  for (size_t a = 0; a < n; ++a) {
    uint32_t i = active_[a];
    Tween::Slot* s = &slots_[i];
    if (!s->used) continue;
    uint32_t gen = s->generation;
    auto alive = [&] { return slots_[i].used && slots_[i].generation == gen; };
    // A null reference means none was given and passes. One that was set but no longer resolves
    // ends the tween without onComplete.
    if ((!s->target.IsNull() && !detail::Registry::Get(s->target)) ||
        (!s->link.IsNull() && !detail::Registry::Get(s->link))) {
      Release(i);  // the target is gone: never touch it again
      continue;
    }
    if (s->paused) continue;
    double dt = s->unscaled ? unscaledDt : scaledDt;
    if (s->delayLeft > 0) {
      s->delayLeft -= static_cast<float>(dt);
      if (s->delayLeft > 0) continue;
      // Time left over after the delay goes to the tween: with 0.1 s of delay left and a step of
      // 0.25 s, delayLeft becomes -0.15 and the tween advances by 0.15 s.
      dt = -s->delayLeft;
      s->delayLeft = 0;
    }
    if (!s->started) {
      s->started = true;
      if (s->begin) {
        s->begin();
        // This test comes before alive, which reads slots_ and so needs the system to exist.
        if (!self) return;
        if (!alive()) continue;
      }
    }
    s->elapsed += dt;

    bool done = false;
    float fraction;
    if (s->duration <= 0) {
      // With no length to divide by, the tween ends at once whatever its loop count, even when
      // endless.
      done = true;
      fraction = 1;
      if (s->loopType == LoopType::Yoyo && s->loops > 0 && s->loops % 2 == 0) fraction = 0;
    } else {
      double d = s->duration;
      // 3 loops of 2 s are done at 6 s. The fraction is then set to exactly 0 or 1, so a long
      // frame does not carry it past the end.
      if (s->loops > 0 && s->elapsed >= d * s->loops) {
        done = true;
        bool endsAtStart = s->loopType == LoopType::Yoyo && s->loops % 2 == 0;
        fraction = endsAtStart ? 0.0f : 1.0f;
      } else {
        // Endless tweens keep their clock within two cycles so floats never lose precision.
        if (s->loops < 0 && s->elapsed >= 2 * d) s->elapsed = std::fmod(s->elapsed, 2 * d);
        // With d = 2 and 3.5 s elapsed, cycle is 1 and local is 0.75; a yoyo is then on its way
        // back and gets 0.25. Wrapping by two cycles above, not one, keeps cycle odd or even as it
        // was, so the direction holds.
        double cycle = std::floor(s->elapsed / d);
        double local = (s->elapsed - cycle * d) / d;
        bool backwards = s->loopType == LoopType::Yoyo && static_cast<int64_t>(cycle) % 2 == 1;
        fraction = static_cast<float>(backwards ? 1 - local : local);
      }
    }
    // A backwards cycle eases the same curve in reverse, so yoyo retraces its path.
    float k = EaseValue(s->ease, fraction);
    if (s->apply) {
      s->apply(k);
      if (!self) return;
      if (!alive()) continue;
    }
    if (s->onUpdate) {
      s->onUpdate();
      if (!self) return;
      if (!alive()) continue;
    }
    if (done) Finish(i, false, true);
    if (!self) return;  // a callback destroyed the system
  }
  updating_ = false;
  // Forget finished tweens and make their slots reusable.
  std::erase_if(active_, [this](uint32_t i) { return !slots_[i].used; });
  // Runs after active_ has been cleaned: a slot reused while still listed there would appear twice
  // and advance twice per frame.
  for (uint32_t i : released_) {
    ClearCallbacks(slots_[i]);
    free_.push_back(i);
  }
  released_.clear();
}

// ---------------------------------------------------------------- shorthands

namespace {

Tween FloatFor(const World& w, ObjectRef target, std::function<float()> get,
               std::function<void(float)> set, float to, float duration, bool clamp01) {
  TweenSystem* s = SystemFor(w, clamp01 ? "TweenFade" : "TweenFloat");
  if (!s) return {};
  if (clamp01) {
    // The finite test is needed because clamp would let a NaN through.
    to = std::clamp(std::isfinite(to) ? to : 0.0f, 0.0f, 1.0f);
    // Each value is clamped as well, for a k past 1: from 0.2 to 1 at k = 1.1 gives 1.08, which is
    // set as 1. An empty setter is not wrapped, since the wrapper would pass the check in Float.
    if (set) set = [inner = std::move(set)](float v) { inner(std::clamp(v, 0.0f, 1.0f)); };
  }
  return s->Float(std::move(get), std::move(set), to, duration, target);
}

// Transform tweens are filed under the game object, which is why KillTweens on a transform
// forwards to its object.
ObjectRef OwnerOf(Transform& t) {
  return t.gameObject().ref();
}

}  // namespace

Tween TweenFloat(const Component& target, std::function<float()> get,
                 std::function<void(float)> set, float to, float duration) {
  return FloatFor(target.world(), target.ref(), std::move(get), std::move(set), to, duration,
                  false);
}
Tween TweenFloat(const GameObject& target, std::function<float()> get,
                 std::function<void(float)> set, float to, float duration) {
  return FloatFor(target.world(), target.ref(), std::move(get), std::move(set), to, duration,
                  false);
}
Tween TweenFade(const Component& target, std::function<float()> get, std::function<void(float)> set,
                float to, float duration) {
  return FloatFor(target.world(), target.ref(), std::move(get), std::move(set), to, duration, true);
}
Tween TweenFade(const GameObject& target, std::function<float()> get,
                std::function<void(float)> set, float to, float duration) {
  return FloatFor(target.world(), target.ref(), std::move(get), std::move(set), to, duration, true);
}

// Transform tweens capture a handle, not the transform: the system drops them when the object
// dies, and the handle keeps even a callback made late from touching freed memory.

Tween TweenMove(Transform& t, const Vec3& to, float duration, TweenSpace space) {
  TweenSystem* s = SystemFor(t.gameObject().world(), "TweenMove");
  if (!s) return {};
  Handle<GameObject> h(&t.gameObject());
  bool local = space == TweenSpace::Local;
  // The getter does not test h because it runs as begin, after Update or Finish has found the
  // target alive.
  return s->Vector(
      [h, local] { return local ? h->transform().localPosition() : h->transform().position(); },
      [h, local](const Vec3& p) {
        if (!h) return;
        if (local)
          h->transform().SetLocalPosition(p);
        else
          h->transform().SetPosition(p);
      },
      to, duration, OwnerOf(t));
}

Tween TweenMoveAxis(Transform& t, TweenAxis axis, float to, float duration, TweenSpace space) {
  TweenSystem* s = SystemFor(t.gameObject().world(), "TweenMoveAxis");
  if (!s) return {};
  Handle<GameObject> h(&t.gameObject());
  bool local = space == TweenSpace::Local;
  // Returns a reference into the caller's vector, so one helper both reads and writes the chosen
  // axis.
  auto pick = [axis](Vec3& v) -> float& {
    return axis == TweenAxis::X ? v.x : axis == TweenAxis::Y ? v.y : v.z;
  };
  return s->Float(
      [h, local, pick] {
        Vec3 p = local ? h->transform().localPosition() : h->transform().position();
        return pick(p);
      },
      [h, local, pick](float value) {
        if (!h) return;
        Transform& tr = h->transform();
        // The position is read again on each call and only one axis replaced, so something else,
        // such as a second axis tween, can move the other two meanwhile.
        Vec3 p = local ? tr.localPosition() : tr.position();
        pick(p) = value;
        if (local)
          tr.SetLocalPosition(p);
        else
          tr.SetPosition(p);
      },
      to, duration, OwnerOf(t));
}

Tween TweenRotate(Transform& t, const Vec3& eulerDegrees, float duration, TweenSpace space) {
  TweenSystem* s = SystemFor(t.gameObject().world(), "TweenRotate");
  if (!s) return {};
  Handle<GameObject> h(&t.gameObject());
  bool local = space == TweenSpace::Local;
  return s->Rotation(
      [h, local] { return local ? h->transform().localRotation() : h->transform().rotation(); },
      [h, local](const Quat& q) {
        if (!h) return;
        if (local)
          h->transform().SetLocalRotation(q);
        else
          h->transform().SetRotation(q);
      },
      Quat::Euler(eulerDegrees), duration, OwnerOf(t));
}

Tween TweenScale(Transform& t, const Vec3& to, float duration) {
  TweenSystem* s = SystemFor(t.gameObject().world(), "TweenScale");
  if (!s) return {};
  Handle<GameObject> h(&t.gameObject());
  return s->Vector([h] { return h->transform().localScale(); },
                   [h](const Vec3& v) {
                     if (h) h->transform().SetLocalScale(v);
                   },
                   to, duration, OwnerOf(t));
}

Tween TweenScale(Transform& t, float uniform, float duration) {
  return TweenScale(t, Vec3{uniform, uniform, uniform}, duration);
}

Tween TweenLookAt(Transform& t, const Vec3& worldPoint, float duration, const Vec3& up) {
  TweenSystem* s = SystemFor(t.gameObject().world(), "TweenLookAt");
  if (!s) return {};
  Handle<GameObject> h(&t.gameObject());
  // The goal depends on where the object stands when the tween starts, so it is found then.
  struct Span {
    Quat from, to;
  };
  auto span = std::make_shared<Span>();
  return s->Custom(
      duration, OwnerOf(t),
      [h, span, worldPoint, up] {
        Transform& tr = h->transform();
        span->from = tr.rotation().Normalized();
        // Closer than about 1e-6 (1e-12 squared) there is no usable direction, so the goal becomes
        // the start rotation and the object does not turn.
        Vec3 dir = worldPoint - tr.position();
        span->to = dir.SqrLength() > 1e-12f ? Quat::LookRotation(dir, up).Normalized() : span->from;
      },
      [h, span](float k) {
        if (h)
          h->transform().SetRotation(Quat::SlerpUnclamped(span->from, span->to, k).Normalized());
      });
}

int KillTweens(const GameObject& target, bool complete) {
  TweenSystem* s = TweenSystem::Of(target.world());
  if (!s) return 0;
  // Tweens made through a component are filed under that component's reference, so the loop covers
  // those too. A tween that matches both ways is counted once, as the first Kill has already ended
  // it.
  int n = s->Kill(target.ref(), complete);
  for (auto& c : target.components())
    n += s->Kill(c->ref(), complete);
  return n;
}
int KillTweens(const Component& target, bool complete) {
  TweenSystem* s = TweenSystem::Of(target.world());
  return s ? s->Kill(target.ref(), complete) : 0;
}
int KillTweens(const Transform& target, bool complete) {
  return KillTweens(target.gameObject(), complete);
}
bool IsTweening(const GameObject& target) {
  TweenSystem* s = TweenSystem::Of(target.world());
  if (!s) return false;
  if (s->IsTweening(target.ref())) return true;
  for (auto& c : target.components())
    if (s->IsTweening(c->ref())) return true;
  return false;
}

}  // namespace engine
