/*
 * Owns the game objects, scenes, timed calls and routines, and drives them one frame at a time.
 * Frame runs pending Start calls, fixed steps, Update, timed calls, routines and LateUpdate, then
 * EndOfFrame carries out queued destroys and scene loads. Callbacks may create or destroy almost
 * anything, so the code holds Handles across them, empties list slots instead of erasing, and
 * compacts the lists at the end of the frame. The slot numbers stored in objects and components
 * must match their list positions.
 */
#include <engine/log.h>
#include <engine/prefs.h>
#include <engine/world.h>

#include <algorithm>

namespace engine {
namespace {
// Null until a World is constructed or made current.
World*& CurrentWorld() {
  static World* w = nullptr;
  return w;
}
constexpr const char* kPersistentSceneName = "DontDestroyOnLoad";

// Visits a parent before its children, so an activation wakes from the top down.
template <class F>
void ForEachInHierarchy(GameObject* o, F&& f) {
  f(o);
  // Children may be re-parented by callbacks: walk a copy.
  auto children = o->transform().children();
  for (GameObject* c : children)
    ForEachInHierarchy(c, f);
}
}  // namespace

World::World(const WorldDef& def) : def_(def) {
  time_.fixedDeltaTime = def.fixedDeltaTime;
  time_.maximumDeltaTime = def.maximumDeltaTime;
  persistentScene_ = ++lastSceneId_;
  // Both built-in scenes have build index -1 because no registered builder stands behind them.
  scenes_.push_back({persistentScene_, kPersistentSceneName, -1, true});
  // Objects made before any scene loads live in an untitled scene, as in an empty project.
  activeScene_ = ++lastSceneId_;
  scenes_.push_back({activeScene_, "Untitled", -1, true});
  CurrentWorld() = this;
}

World::~World() {
  // Only roots are destroyed here, as DestroyNow takes their children along. It empties slots
  // without removing them, so the index stays valid.
  destroying_ = true;
  // OnDestroy handlers may create objects; index so the list can grow meanwhile.
  for (size_t i = 0; i < objects_.size(); ++i)
    if (GameObject* o = objects_[i].get(); o && !o->transform_.parent_) DestroyNow(o);
  for (auto& r : routines_)
    if (r.handle) Routine::DestroyChain(r.handle);
  routines_.clear();
  // Leaves the pointer alone if another world has become current since.
  if (CurrentWorld() == this) CurrentWorld() = nullptr;
}

World* World::Current() {
  return CurrentWorld();
}
void World::MakeCurrent() {
  CurrentWorld() = this;
}

// ---------------------------------------------------------------- objects

GameObject* World::CreateObject(std::string name, GameObject* parent) {
  auto owned = std::make_unique<GameObject>(*this, std::move(name));
  GameObject* o = owned.get();
  o->scene_ = activeScene_;
  // slot_ is the object's index in objects_; DestroyNow relies on it to free the right entry.
  o->slot_ = objects_.size();
  objects_.push_back(std::move(owned));
  ++liveObjects_;
  if (parent) o->transform_.SetParent(&parent->transform_, false);
  return o;
}

std::vector<GameObject*> World::AllObjects() const {
  std::vector<GameObject*> out;
  out.reserve(liveObjects_);
  for (auto& o : objects_)
    if (o) out.push_back(o.get());
  return out;
}

void World::Destroy(GameObject* object, float delay) {
  if (!object || object->destroyRequested_) return;
  // A delayed object is not marked yet, so the Find functions still return it until it is due.
  // With time at 10 and a delay of 2, it goes at the end of the first frame whose time reaches 12.
  // The delay runs on scaled time.
  if (delay > 0) {
    delayedDestroys_.push_back({time_.time + delay, Handle<GameObject>(object)});
    return;
  }
  // The whole hierarchy is marked so lookups skip it at once, but only its top is queued because
  // DestroyNow handles the children.
  ForEachInHierarchy(object, [](GameObject* o) { o->destroyRequested_ = true; });
  destroyQueue_.push_back(Handle<GameObject>(object));
}

// The component stays live until the end of the frame, so its Update can still run in the
// meantime.
void World::Destroy(Component* component) {
  if (!component || component->destroyRequested_) return;
  component->destroyRequested_ = true;
  componentDestroyQueue_.push_back(Handle<Component>(component));
}

// Bypasses the queue: the object is freed before this returns, and plain pointers to it dangle.
void World::DestroyImmediate(GameObject* object) {
  if (!object) return;
  DestroyNow(object);
}

void World::DontDestroyOnLoad(GameObject* object) {
  if (!object) return;
  // Unloading a scene collects root objects by their scene, so the root is what has to move; the
  // whole tree survives with it.
  GameObject* root = &object->transform_.root().gameObject();
  root->scene_ = persistentScene_;
}

// Disables the object, destroys its children, calls OnDestroy, then unlinks and frees it. The
// handle is tested after each round of callbacks because a handler may already have destroyed this
// same object.
void World::DestroyNow(GameObject* o) {
  Handle<GameObject> h(o);
  if (o->activeInHierarchy()) Deactivate(o);
  if (!h) return;
  // Children go first so their OnDestroy still finds the parent.
  auto children = o->transform_.children_;
  for (GameObject* c : children)
    if (Handle<GameObject>(c)) DestroyNow(c);
  if (!h) return;
  for (auto& c : o->components_) {
    // A component that never woke gets no OnDestroy. The flag is cleared before the call so a
    // nested destroy can't send it twice.
    if (c->awoken_) {
      c->awoken_ = false;
      c->OnDestroy();
    }
  }
  if (!h) return;
  // The phase lists hold plain pointers, so every component must be off them before its memory
  // goes.
  for (auto& c : o->components_) {
    CancelInvocations(c.get());
    StopRoutines(c.get());
    Unlist(c.get());
  }
  if (o->transform_.parent_) std::erase(o->transform_.parent_->transform_.children_, o);
  // Children still attached now become roots instead of pointing at a freed parent.
  for (GameObject* c : o->transform_.children_)
    c->transform_.parent_ = nullptr;
  size_t slot = o->slot_;
  --liveObjects_;
  objectsDirty_ = true;
  // Only empties the slot. Removing it here would shift the indexes of later objects and upset
  // loops over objects_.
  objects_[slot].reset();
}

// Follows the order of DestroyNow for a single component, with the same handle tests after
// OnDisable and OnDestroy.
void World::DestroyComponentNow(Component* c) {
  GameObject* o = c->owner_;
  Handle<Component> h(c);
  if (c->live_) ComponentDead(c);
  if (!h) return;
  if (c->awoken_) {
    c->awoken_ = false;
    c->OnDestroy();
  }
  if (!h) return;
  CancelInvocations(c);
  StopRoutines(c);
  Unlist(c);
  auto& list = o->components_;
  for (auto it = list.begin(); it != list.end(); ++it)
    if (it->get() == c) {
      list.erase(it);
      break;
    }
}

// Lifecycle of a hierarchy that becomes active: Awake (first time), then OnEnable.
void World::Activate(GameObject* root) {
  // Collected before any callback runs, so changes to the hierarchy made in Awake don't disturb
  // the walk.
  std::vector<Handle<GameObject>> objs;
  ForEachInHierarchy(root, [&](GameObject* o) {
    if (o->activeSelf_) objs.push_back(Handle<GameObject>(o));
  });
  for (auto& h : objs) {
    GameObject* o = h.Get();
    // Needed because the walk also goes below inactive objects: with the root on, a child off and
    // a grandchild on, the grandchild is collected but must not wake.
    if (!o || !o->activeInHierarchy()) continue;
    // The size is read again each round because Awake may add components to this object.
    for (size_t i = 0; i < o->components_.size(); ++i) {
      Component* c = o->components_[i].get();
      if (!c->awoken_) {
        Handle<Component> ch(c);
        // Set before the call, so an activation triggered from inside Awake doesn't run it a
        // second time.
        c->awoken_ = true;
        c->Awake();
        if (!ch || !h) break;
      }
      // A disabled component still gets Awake, but OnEnable and its place in the lists wait until
      // it is enabled.
      if (c->enabled_ && !c->live_ && !c->destroyRequested_ && o->activeInHierarchy())
        ComponentLive(c);
      if (!h) break;
    }
  }
}

// Gathers the live components first, then tests each again, because one OnDisable may disable or
// destroy others.
void World::Deactivate(GameObject* root) {
  std::vector<Handle<Component>> comps;
  ForEachInHierarchy(root, [&](GameObject* o) {
    for (auto& c : o->components_)
      if (c->live_) comps.push_back(Handle<Component>(c.get()));
  });
  for (auto& h : comps)
    if (Component* c = h.Get(); c && c->live_) ComponentDead(c);
}

void World::ComponentLive(Component* c) {
  c->live_ = true;
  // A slot below 0 means "not listed". Disabling leaves a component in its lists and RunPhase
  // skips it, so this test stops a second entry when it is enabled again.
  if (c->usesFixed_ && c->fixedSlot_ < 0) {
    c->fixedSlot_ = static_cast<int32_t>(fixedList_.size());
    fixedList_.push_back(c);
  }
  if (c->usesUpdate_ && c->updateSlot_ < 0) {
    c->updateSlot_ = static_cast<int32_t>(updateList_.size());
    updateList_.push_back(c);
  }
  if (c->usesLate_ && c->lateSlot_ < 0) {
    c->lateSlot_ = static_cast<int32_t>(lateList_.size());
    lateList_.push_back(c);
  }
  // Start runs once in a component's life, so one that has started is not queued again.
  if (!c->started_ && c->startSlot_ < 0) {
    c->startSlot_ = static_cast<int32_t>(startList_.size());
    startList_.push_back(c);
  }
  c->OnEnable();
}

void World::ComponentDead(Component* c) {
  // Cleared before OnDisable so that code running inside the callback already sees the component
  // as not live.
  c->live_ = false;
  Handle<Component> h(c);
  c->OnDisable();
  if (!h) return;
  // Timed calls and routines end when their component stops being live.
  CancelInvocations(c);
  StopRoutines(c);
}

void World::Unlist(Component* c) {
  auto drop = [&](std::vector<Component*>& list, int32_t& slot) {
    if (slot >= 0 && static_cast<size_t>(slot) < list.size() && list[slot] == c) {
      // Emptied rather than erased, because a phase may be looping over this list by index.
      list[slot] = nullptr;
      listsDirty_ = true;
    }
    slot = -1;
  };
  drop(fixedList_, c->fixedSlot_);
  drop(updateList_, c->updateSlot_);
  drop(lateList_, c->lateSlot_);
  drop(startList_, c->startSlot_);
}

// ---------------------------------------------------------------- lookups

GameObject* World::Find(std::string_view name) const {
  for (auto& o : objects_)
    if (o && !o->destroyRequested_ && o->name_ == name && o->activeInHierarchy()) return o.get();
  return nullptr;
}

GameObject* World::FindWithTag(std::string_view tag) const {
  for (auto& o : objects_)
    if (o && !o->destroyRequested_ && o->tag_ == tag && o->activeInHierarchy()) return o.get();
  return nullptr;
}

std::vector<GameObject*> World::FindGameObjectsWithTag(std::string_view tag) const {
  std::vector<GameObject*> out;
  for (auto& o : objects_)
    if (o && !o->destroyRequested_ && o->tag_ == tag && o->activeInHierarchy())
      out.push_back(o.get());
  return out;
}

// Unlike the tag lookups, this includes inactive objects, which UnloadScene needs in order to
// clear the whole scene.
std::vector<GameObject*> World::RootObjects(SceneId scene) const {
  std::vector<GameObject*> out;
  for (auto& o : objects_)
    if (o && !o->transform_.parent_ && o->scene_ == scene) out.push_back(o.get());
  return out;
}

// ---------------------------------------------------------------- frame

void World::SyncRoutineClock() {
  detail::RoutineClock::scaledNow = time_.time;
  detail::RoutineClock::realNow = time_.unscaledTime;
  detail::RoutineClock::frame = time_.frameCount;
}

void World::SetTimeScale(float scale) {
  // The negated comparison also catches NaN. A scale of 0 is allowed and stops scaled time while
  // unscaled time goes on.
  if (!(scale >= 0) || !std::isfinite(scale)) {
    LogWarning("time scale must be a finite number of 0 or more; kept " +
               std::to_string(time_.timeScale));
    return;
  }
  time_.timeScale = scale;
}

void World::RunStarts() {
  // Start may enable more components; they start in the same pass.
  for (size_t i = 0; i < startList_.size(); ++i) {
    Component* c = startList_[i];
    if (!c) continue;
    // Slot and entry are cleared before Start runs, so the component can be queued again if need
    // be. One disabled before its turn is dropped here and queued again by ComponentLive.
    startList_[i] = nullptr;
    c->startSlot_ = -1;
    if (c->started_ || !c->live_) continue;
    c->started_ = true;
    c->Start();
  }
  startList_.clear();
}

void World::RunPhase(std::vector<Component*>& list, void (Component::*fn)()) {
  size_t n = list.size();  // components added during the phase wait for the next frame
  for (size_t i = 0; i < n; ++i) {
    Component* c = list[i];
    // The started_ test keeps a component enabled earlier in this phase from updating before its
    // Start.
    if (c && c->live_ && c->started_) (c->*fn)();
  }
}

void World::Frame(float realDelta) {
  // A negative, infinite or NaN delta counts as 0, so the frame still runs but time stands still.
  if (!(realDelta >= 0) || !std::isfinite(realDelta)) realDelta = 0;
  inFrame_ = true;
  ++time_.frameCount;
  time_.unscaledDeltaTime = realDelta;
  time_.unscaledTime += realDelta;
  time_.realtimeSinceStartup += realDelta;
  // The cap applies before the scale. With a real delta of 0.5, a maximum of 0.1 and a scale of 2,
  // unscaled time gains 0.5 and deltaTime is 0.2.
  float clamped = std::min(realDelta, time_.maximumDeltaTime);
  time_.deltaTime = clamped * time_.timeScale;
  double frameEnd = time_.time + time_.deltaTime;

  RunStarts();
  // Input and finished requests arrive before the fixed steps, so physics-step code sees this
  // frame's input.
  ForEachSystem([&](WorldSystem* s) { s->PreUpdate(*this); });
  // Systems may have enabled components in PreUpdate; they start before the first fixed step.
  RunStarts();

  // Fixed steps run on scaled time; a long frame runs at most maxFixedStepsPerFrame of them.
  fixedAccumulator_ += time_.deltaTime;
  int steps = 0;
  float frameDelta = time_.deltaTime;
  // The small slack keeps float rounding of many tiny frames from losing a step.
  while (time_.fixedDeltaTime > 0 && fixedAccumulator_ + 1e-6 >= time_.fixedDeltaTime) {
    // At the step limit the backlog is dropped; carrying it on would make the following frames
    // slow too.
    if (steps == def_.maxFixedStepsPerFrame) {
      fixedAccumulator_ = 0;
      break;
    }
    fixedAccumulator_ = std::max(0.0, fixedAccumulator_ - time_.fixedDeltaTime);
    ++steps;
    time_.inFixedStep = true;
    // During a step, deltaTime and time show the fixed values, so code shared with Update reads
    // the right ones. Both are put back after the loop.
    time_.deltaTime = time_.fixedDeltaTime;
    time_.fixedTime += time_.fixedDeltaTime;
    time_.time = time_.fixedTime;
    RunPhase(fixedList_, &Component::FixedUpdate);
    ForEachSystem([&](WorldSystem* s) { s->FixedStep(*this, time_.fixedDeltaTime); });
    time_.inFixedStep = false;
    // Components enabled in this step can take part in the next one.
    RunStarts();
  }
  time_.deltaTime = frameDelta;
  time_.time = frameEnd;

  RunStarts();
  RunPhase(updateList_, &Component::Update);
  // Timed calls and routines run after Update and before LateUpdate, so LateUpdate sees the
  // results of all three.
  RunInvocations();
  RunRoutines();
  ForEachSystem([&](WorldSystem* s) { s->PostUpdate(*this); });
  RunPhase(lateList_, &Component::LateUpdate);
  ForEachSystem([&](WorldSystem* s) { s->PostLateUpdate(*this); });
  EndOfFrame();
  inFrame_ = false;
}

void World::Step(int frames, float dt) {
  for (int i = 0; i < frames; ++i)
    Frame(dt);
}

void World::RunInvocations() {
  // Calls due this frame run in order of their due time, then of scheduling; new ones wait
  // for the next frame. Spent calls are only marked while the frame's calls run, so ids can
  // be found by a binary search however many calls are due.
  struct Due {
    double when;
    uint64_t id;
    size_t at;  // where it was; a cancel during the calls can move it
    bool operator<(const Due& o) const { return when != o.when ? when < o.when : id < o.id; }
  };
  // Holds copies of the key values, not pointers, because the calls may add to or erase from
  // invocations_.
  std::vector<Due> due;
  for (size_t i = 0; i < invocations_.size(); ++i) {
    const Invocation& v = invocations_[i];
    if (!v.spent && v.due <= time_.time) due.push_back({v.due, v.id, i});
  }
  if (due.empty()) return;
  if (!std::is_sorted(due.begin(), due.end())) std::sort(due.begin(), due.end());
  // Tries the remembered position first. If a cancel has shifted the list, it falls back to a
  // search that needs invocations_ sorted by id, so new entries must keep ids rising.
  auto find = [&](const Due& d) -> Invocation* {
    if (d.at < invocations_.size() && invocations_[d.at].id == d.id)
      return invocations_[d.at].spent ? nullptr : &invocations_[d.at];
    auto it = std::lower_bound(invocations_.begin(), invocations_.end(), d.id,
                               [](const Invocation& i, uint64_t v) { return i.id < v; });
    return it != invocations_.end() && it->id == d.id && !it->spent ? &*it : nullptr;
  };
  for (const Due& d : due) {
    Invocation* it = find(d);
    if (!it) continue;  // cancelled by an earlier call
    Component* c = it->owner.Get();
    // A call whose owner is gone or disabled is dropped for good, not held until the owner
    // returns.
    if (!c || !c->live_) {
      it->spent = true;
      continue;
    }
    // A negative rate marks a one-time call. Otherwise, a call due at 1.0 with rate 0.5 at time
    // 2.2 moves to 2.5, keeping its rhythm. The entry is updated before the call because the call
    // can invalidate the pointer.
    if (it->rate < 0) {
      it->spent = true;
    } else {
      // Several periods may have passed in a long frame; the call runs once and catches up.
      do
        it->due += it->rate;
      while (it->due <= time_.time);
    }
    auto m = c->methods_.find(it->name);
    if (m != c->methods_.end()) {
      auto fn = m->second;  // the call may schedule more and move the list
      fn();
    }
  }
  std::erase_if(invocations_, [](const Invocation& i) { return i.spent; });
}

void World::RunRoutines() {
  SyncRoutineClock();
  // Fixed in advance, so routines started during this pass get their first tick here in the next
  // frame.
  size_t n = routines_.size();
  for (size_t i = 0; i < n; ++i) {
    if (!routines_[i].handle) continue;
    Component* c = routines_[i].owner.Get();
    if (!c || !c->live_) {
      // The entry is emptied before its frame is destroyed, so code run by the destruction can't
      // reach the same handle again.
      DestroyRoutine(std::exchange(routines_[i].handle, {}));
      continue;
    }
    Routine::Handle h = routines_[i].handle;
    // A separate copy that TickRoutine clears if it destroyed the chain itself; the test further
    // down then avoids destroying it twice.
    Routine::Handle ticked = h;
    bool more = TickRoutine(ticked);
    // The routine may have stopped itself or its owner meanwhile.
    if (i < routines_.size() && routines_[i].handle == h && !more) {
      routines_[i].handle = {};
      if (ticked) Routine::DestroyChain(h);
    }
  }
  std::erase_if(routines_, [](const RunningRoutine& r) { return !r.handle; });
}

bool World::TickRoutine(Routine::Handle& h) {
  // While a handle is on this stack, DestroyRoutine puts off its destruction instead of freeing
  // the running frame.
  tickingRoutines_.push_back(h);
  bool more = Routine::Tick(h);
  tickingRoutines_.pop_back();
  // Destroying a coroutine frame while it runs is undefined, so a stop from inside waits
  // until the routine has suspended.
  auto doomed = std::find(doomedRoutines_.begin(), doomedRoutines_.end(), h);
  if (doomed == doomedRoutines_.end()) return more;
  doomedRoutines_.erase(doomed);
  Routine::DestroyChain(std::exchange(h, {}));
  return false;
}

// A running routine is noted once in doomedRoutines_ and freed by TickRoutine after it suspends;
// any other is freed at once.
void World::DestroyRoutine(Routine::Handle h) {
  if (!h) return;
  if (std::find(tickingRoutines_.begin(), tickingRoutines_.end(), h) != tickingRoutines_.end()) {
    if (std::find(doomedRoutines_.begin(), doomedRoutines_.end(), h) == doomedRoutines_.end())
      doomedRoutines_.push_back(h);
    return;
  }
  Routine::DestroyChain(h);
}

// An empty name matches every call. Matching entries whose owner no longer exists are removed
// along the way.
void World::CancelInvocations(Component* c, std::string_view name) {
  std::erase_if(invocations_, [&](const Invocation& i) {
    Component* o = i.owner.Get();
    return (o == c || !o) && (name.empty() || i.name == name);
  });
}

// An id of 0 stops all of the component's routines. Entries are only emptied here, since
// RunRoutines may be looping over the list; it removes them when its pass ends.
void World::StopRoutines(Component* c, Component::RoutineId id) {
  for (auto& r : routines_) {
    if (!r.handle) continue;
    if (r.owner.Get() != c && r.owner.Get()) continue;
    if (id && r.id != id) continue;
    DestroyRoutine(std::exchange(r.handle, {}));
  }
}

// Destroys come before scene loads, and the lists are compacted last, after the callbacks that
// might still be using slot numbers.
void World::EndOfFrame() {
  for (auto it = delayedDestroys_.begin(); it != delayedDestroys_.end();) {
    if (it->first <= time_.time) {
      // Goes through the normal queue, which the loop below empties in this same frame.
      if (GameObject* o = it->second.Get()) Destroy(o);
      it = delayedDestroys_.erase(it);
    } else {
      ++it;
    }
  }
  // Destroys requested by OnDestroy handlers run in the same pass.
  while (!componentDestroyQueue_.empty() || !destroyQueue_.empty()) {
    // Each batch is moved out first, because handlers may add to the queues while it is being
    // worked through.
    auto comps = std::move(componentDestroyQueue_);
    componentDestroyQueue_.clear();
    for (auto& h : comps)
      if (Component* c = h.Get()) DestroyComponentNow(c);
    auto objs = std::move(destroyQueue_);
    destroyQueue_.clear();
    for (auto& h : objs)
      if (GameObject* o = h.Get()) DestroyNow(o);
  }
  ProcessLoads();
  ForEachSystem([&](WorldSystem* s) { s->EndOfFrame(*this); });
  // Joins all preference changes of a frame into one write. A failed save stays dirty and is tried
  // again next frame.
  if (PlayerPrefs::IsDirty()) PlayerPrefs::Save();
  std::erase(systems_, nullptr);
  if (objectsDirty_) {
    std::erase_if(objects_, [](const std::unique_ptr<GameObject>& o) { return !o; });
    // Removing empty slots shifts the objects behind them, so each slot_ has to be renumbered.
    for (size_t i = 0; i < objects_.size(); ++i)
      objects_[i]->slot_ = i;
    objectsDirty_ = false;
  }
  if (listsDirty_) {
    auto compact = [](std::vector<Component*>& list, int32_t Component::*slot) {
      std::erase(list, nullptr);
      for (size_t i = 0; i < list.size(); ++i)
        list[i]->*slot = static_cast<int32_t>(i);
    };
    // startList_ is left out because RunStarts clears it as a whole.
    compact(fixedList_, &Component::fixedSlot_);
    compact(updateList_, &Component::updateSlot_);
    compact(lateList_, &Component::lateSlot_);
    listsDirty_ = false;
  }
}

// ---------------------------------------------------------------- scenes

void World::RegisterScene(std::string name, SceneBuilder builder) {
  // Replacing a builder keeps the name's first place in the order, so its build index doesn't
  // change.
  if (builders_.find(name) == builders_.end()) builderOrder_.push_back(name);
  builders_[std::move(name)] = std::move(builder);
}

bool World::HasScene(std::string_view name) const {
  return builders_.find(name) != builders_.end();
}

std::vector<std::string> World::SceneNames() const {
  return builderOrder_;
}

// Only queues the request. The builder runs in ProcessLoads, so the current scene stays intact for
// the rest of the frame's phases.
bool World::LoadScene(std::string_view name, LoadSceneMode mode) {
  if (!HasScene(name)) {
    LogError("Scene '" + std::string(name) + "' couldn't be loaded because it is not registered");
    return false;
  }
  loads_.push_back({std::string(name), mode, nullptr, 0});
  return true;
}

std::shared_ptr<AsyncLoad> World::LoadSceneAsync(std::string_view name, LoadSceneMode mode) {
  if (!HasScene(name)) {
    LogError("Scene '" + std::string(name) + "' couldn't be loaded because it is not registered");
    return nullptr;
  }
  auto op = std::make_shared<AsyncLoad>();
  op->sceneName = std::string(name);
  op->mode = mode;
  // At least one frame of waiting, whatever asyncLoadFrames says.
  loads_.push_back({op->sceneName, mode, op, std::max(1, asyncLoadFrames)});
  return op;
}

// Builds before returning. In Single mode this destroys the objects of the loaded scenes, the
// caller's own included unless it is in the persistent scene.
bool World::LoadSceneNow(std::string_view name, LoadSceneMode mode) {
  if (!HasScene(name)) {
    LogError("Scene '" + std::string(name) + "' couldn't be loaded because it is not registered");
    return false;
  }
  Build(std::string(name), mode);
  return true;
}

void World::ProcessLoads() {
  // One load activates per frame, in request order; background loads advance meanwhile.
  bool activated = false;
  for (size_t i = 0; i < loads_.size();) {
    PendingLoad& l = loads_[i];
    if (l.async) {
      if (l.framesLeft > 0) {
        --l.framesLeft;
        // With asyncLoadFrames at 4, progress goes 0.225, 0.45, 0.675, 0.9, then stays at 0.9
        // until the scene is activated.
        l.async->progress = 0.9f * (1.0f - static_cast<float>(l.framesLeft) /
                                               static_cast<float>(std::max(1, asyncLoadFrames)));
      }
      // Only the head of the queue may activate, so a load held back by allowSceneActivation also
      // holds back those requested after it.
      bool ready = l.framesLeft == 0 && l.async->allowSceneActivation && i == 0 && !activated;
      if (!ready) {
        ++i;
        continue;
      }
    } else if (activated || i != 0) {
      ++i;
      continue;
    }
    // Taken out of the queue before Build, because the builder may request further loads and
    // invalidate the reference l.
    PendingLoad load = std::move(l);
    loads_.erase(loads_.begin() + static_cast<long>(i));
    Build(load.name, load.mode);
    activated = true;
    if (load.async) {
      load.async->progress = 1;
      load.async->isDone = true;
      // A copy, so a callback may add to the list while it is being walked.
      auto callbacks = load.async->completed;
      for (auto& cb : callbacks)
        cb(*load.async);
    }
  }
}

void World::UnloadScene(SceneId id) {
  if (id == persistentScene_) return;
  auto it =
      std::find_if(scenes_.begin(), scenes_.end(), [&](const Scene& s) { return s.id == id; });
  if (it == scenes_.end()) return;
  // Copied because the entry is gone by the time listeners are told.
  Scene gone = *it;
  for (GameObject* o : RootObjects(id))
    if (Handle<GameObject>(o)) DestroyNow(o);
  // Searched again, since OnDestroy handlers may have changed scenes_ and invalidated the
  // iterator.
  it = std::find_if(scenes_.begin(), scenes_.end(), [&](const Scene& s) { return s.id == id; });
  if (it != scenes_.end()) scenes_.erase(it);
  gone.isLoaded = false;
  sceneUnloaded.Invoke(gone);
}

void World::Build(const std::string& name, LoadSceneMode mode) {
  // Read before unloading, or listeners could no longer be told which scene was replaced.
  Scene old = GetActiveScene();
  if (mode == LoadSceneMode::Single) {
    // UnloadScene erases from scenes_, so the ids are collected first.
    std::vector<SceneId> ids;
    for (auto& s : scenes_)
      if (s.id != persistentScene_) ids.push_back(s.id);
    for (SceneId id : ids)
      UnloadScene(id);
  }
  Scene scene{++lastSceneId_, name, 0, true};
  auto pos = std::find(builderOrder_.begin(), builderOrder_.end(), name);
  scene.buildIndex = static_cast<int>(pos - builderOrder_.begin());
  // Listed before the builder runs, so GetActiveScene already finds the new scene from inside it.
  scenes_.push_back(scene);
  SceneId previousActive = activeScene_;
  activeScene_ = scene.id;  // objects the builder creates belong to the new scene
  builders_[name](*this, scene);
  // An additive load leaves the earlier scene active; objects created later go there, not into the
  // new one.
  if (mode == LoadSceneMode::Additive) activeScene_ = previousActive;
  sceneLoaded.Invoke(scene, mode);
  if (mode == LoadSceneMode::Single) activeSceneChanged.Invoke(old, scene);
}

Scene World::GetActiveScene() const {
  return GetScene(activeScene_);
}

bool World::SetActiveScene(SceneId id) {
  Scene s = GetScene(id);
  // The persistent scene can't be made active, so new objects never land there by default.
  if (!s.IsValid() || id == persistentScene_) return false;
  Scene old = GetActiveScene();
  activeScene_ = id;
  activeSceneChanged.Invoke(old, s);
  return true;
}

// Returns a copy, which stays usable after the scene is unloaded. An unknown id gives a default
// Scene, which SetActiveScene tests with IsValid.
Scene World::GetScene(SceneId id) const {
  for (auto& s : scenes_)
    if (s.id == id) return s;
  return {};
}

std::vector<Scene> World::LoadedScenes() const {
  std::vector<Scene> out;
  for (auto& s : scenes_)
    if (s.id != persistentScene_) out.push_back(s);
  return out;
}

// ---------------------------------------------------------------- application

namespace {
template <class F>
void ForEachLive(const std::vector<std::unique_ptr<GameObject>>& objects, F&& f) {
  // Handles are gathered first, so handlers may create or destroy objects; those destroyed before
  // their turn are skipped.
  std::vector<Handle<Component>> live;
  for (auto& o : objects)
    if (o)
      for (auto& c : o->components())
        if (c->isActiveAndEnabled()) live.push_back(Handle<Component>(c.get()));
  for (auto& h : live)
    if (Component* c = h.Get()) f(c);
}
}  // namespace

void World::SendApplicationPause(bool paused) {
  ForEachLive(objects_, [&](Component* c) { c->OnApplicationPause(paused); });
}
void World::SendApplicationFocus(bool focused) {
  ForEachLive(objects_, [&](Component* c) { c->OnApplicationFocus(focused); });
}
void World::SendApplicationQuit() {
  ForEachLive(objects_, [&](Component* c) { c->OnApplicationQuit(); });
}

void World::AddSystem(WorldSystem* system) {
  // Adding a system twice keeps a single entry, so its hooks are not called twice in a phase.
  if (std::find(systems_.begin(), systems_.end(), system) == systems_.end())
    systems_.push_back(system);
}
void World::RemoveSystem(WorldSystem* system) {
  std::erase(systems_, system);
}

}  // namespace engine
