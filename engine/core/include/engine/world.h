#pragma once
// The world owns every scene object, runs the frame loop and the lifecycle calls, the scenes,
// the clock, timed invocations and routines.
//
// Frame order: pending Start calls; systems' PreUpdate (input, finished web requests); fixed
// steps (FixedUpdate, then each system's FixedStep) as the accumulator allows; Update; due
// invocations; routines; systems' PostUpdate (animation); LateUpdate; systems' PostLateUpdate
// (rendering); end of frame (destroys, scene loads, stored preferences).
#include <engine/event.h>
#include <engine/object.h>
#include <engine/scene.h>
#include <engine/time.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct WorldDef {
  float fixedDeltaTime = 0.02f;
  float maximumDeltaTime = 1.0f / 3.0f;
  int maxFixedStepsPerFrame = 8;  // catch-up cap; the rest of the backlog is dropped
};

/// An engine module that takes part in the frame (physics, input, animation, rendering).
class WorldSystem {
 public:
  virtual ~WorldSystem() = default;
  virtual void FixedStep(World&, float /*dt*/) {}
  virtual void PreUpdate(World&) {}
  virtual void PostUpdate(World&) {}
  virtual void PostLateUpdate(World&) {}
  virtual void EndOfFrame(World&) {}
};

class World {
 public:
  explicit World(const WorldDef& def = {});
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  /// The world that static game lookups (single-instance bases) search. Set by the app and by
  /// test fixtures; the most recently constructed world until then.
  static World* Current();
  void MakeCurrent();

  // Objects.
  /// Creates an active object in the active scene (or under `parent`).
  GameObject* CreateObject(std::string name, GameObject* parent = nullptr);
  /// Destroys at the end of the frame, or after `delay` seconds of scaled time.
  void Destroy(GameObject* object, float delay = 0);
  void Destroy(Component* component);
  /// Destroys now. Never from inside a callback of the object being destroyed.
  void DestroyImmediate(GameObject* object);
  /// Keeps the object's root across single scene loads.
  void DontDestroyOnLoad(GameObject* object);
  size_t ObjectCount() const { return liveObjects_; }

  // Lookups (active objects only unless stated).
  GameObject* Find(std::string_view name) const;
  GameObject* FindWithTag(std::string_view tag) const;
  std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag) const;
  template <class T>
  T* FindObjectOfType(bool includeInactive = false) const;
  template <class T>
  std::vector<T*> FindObjectsOfType(bool includeInactive = false) const;
  std::vector<GameObject*> RootObjects(SceneId scene) const;
  /// Every object, active or not, in creation order.
  std::vector<GameObject*> AllObjects() const;

  // Scenes.
  void RegisterScene(std::string name, SceneBuilder builder);
  bool HasScene(std::string_view name) const;
  std::vector<std::string> SceneNames() const;
  /// Loads at the end of the frame. False (with an error line) for an unknown name.
  bool LoadScene(std::string_view name, LoadSceneMode mode = LoadSceneMode::Single);
  /// Loads over several frames; null (with an error line) for an unknown name.
  std::shared_ptr<AsyncLoad> LoadSceneAsync(std::string_view name,
                                            LoadSceneMode mode = LoadSceneMode::Single);
  /// Builds a scene right now (start-up and tests).
  bool LoadSceneNow(std::string_view name, LoadSceneMode mode = LoadSceneMode::Single);
  void UnloadScene(SceneId id);
  Scene GetActiveScene() const;
  bool SetActiveScene(SceneId id);
  Scene GetScene(SceneId id) const;
  std::vector<Scene> LoadedScenes() const;
  SceneId PersistentSceneId() const { return persistentScene_; }
  int asyncLoadFrames = 3;  // frames a background load takes before it can activate

  Event<const Scene&, LoadSceneMode> sceneLoaded;
  Event<const Scene&> sceneUnloaded;
  Event<const Scene&, const Scene&> activeSceneChanged;

  // Frame loop.
  /// Runs one frame of `realDeltaSeconds` of wall time.
  void Frame(float realDeltaSeconds);
  /// Runs `frames` frames of `dt` each (deterministic test clock).
  void Step(int frames, float dt = 1.0f / 60.0f);
  Time& time() { return time_; }
  const Time& time() const { return time_; }
  void SetTimeScale(float scale);

  // Application notifications, delivered to every live component.
  void SendApplicationPause(bool paused);
  void SendApplicationFocus(bool focused);
  void SendApplicationQuit();
  bool quitRequested = false;  // set by game code asking the app to end

  void AddSystem(WorldSystem* system);
  void RemoveSystem(WorldSystem* system);

 private:
  friend class GameObject;
  friend class Component;
  friend class Transform;

  struct Invocation {
    Handle<Component> owner;
    std::string name;
    double due;
    float rate;          // < 0: once
    uint64_t id;         // grows with every call scheduled, so the list stays sorted by it
    bool spent = false;  // ran once or lost its owner; dropped after the frame's calls
  };
  struct RunningRoutine {
    Handle<Component> owner;
    Routine::Handle handle;
    Component::RoutineId id;
  };
  struct PendingLoad {
    std::string name;
    LoadSceneMode mode;
    std::shared_ptr<AsyncLoad> async;
    int framesLeft;
  };

  void Register(GameObject* o);
  void Activate(GameObject* o);    // hierarchy became active
  void Deactivate(GameObject* o);  // hierarchy became inactive
  void ComponentLive(Component* c);
  void ComponentDead(Component* c);
  void Unlist(Component* c);
  void DestroyNow(GameObject* o);
  void DestroyComponentNow(Component* c);
  void RunStarts();
  void RunPhase(std::vector<Component*>& list, void (Component::*fn)());
  void RunInvocations();
  void RunRoutines();
  void EndOfFrame();
  void ProcessLoads();
  void Build(const std::string& name, LoadSceneMode mode);
  void CancelInvocations(Component* c, std::string_view name = {});
  void StopRoutines(Component* c, Component::RoutineId id = 0);
  /// Resumes `h`; a routine stopped while it runs is destroyed here, once it has suspended
  /// (then `h` is cleared). True while it has more to do.
  bool TickRoutine(Routine::Handle& h);
  /// Destroys a routine chain, or defers that while the routine is running.
  void DestroyRoutine(Routine::Handle h);
  void SyncRoutineClock();
  // Systems may be added or removed while they are being called.
  template <class F>
  void ForEachSystem(F&& f) {
    for (size_t i = 0; i < systems_.size(); ++i)
      if (WorldSystem* s = systems_[i]) f(s);
  }
  // Calls `visit` for each matching component until it returns false.
  template <class T, class F>
  bool VisitComponents(bool includeInactive, F&& visit) const;

  WorldDef def_;
  Time time_;
  double fixedAccumulator_ = 0;
  // Owned objects in creation order; destroyed ones leave a null until the end of the frame.
  std::vector<std::unique_ptr<GameObject>> objects_;
  size_t liveObjects_ = 0;
  bool objectsDirty_ = false;
  std::vector<Component*> fixedList_, updateList_, lateList_, startList_;
  bool listsDirty_ = false;
  std::vector<Handle<GameObject>> destroyQueue_;
  std::vector<Handle<Component>> componentDestroyQueue_;
  std::vector<std::pair<double, Handle<GameObject>>> delayedDestroys_;
  std::vector<Invocation> invocations_;
  uint64_t lastInvocationId_ = 0;
  std::vector<RunningRoutine> routines_;
  std::vector<Routine::Handle> tickingRoutines_;  // being resumed now, innermost last
  std::vector<Routine::Handle> doomedRoutines_;   // stopped while running
  Component::RoutineId lastRoutineId_ = 0;
  std::vector<WorldSystem*> systems_;

  std::map<std::string, SceneBuilder, std::less<>> builders_;
  std::vector<std::string> builderOrder_;
  std::vector<Scene> scenes_;  // loaded, including the persistent one
  SceneId activeScene_ = 0;
  SceneId persistentScene_ = 0;
  SceneId lastSceneId_ = 0;
  std::vector<PendingLoad> loads_;
  bool inFrame_ = false;
  bool destroying_ = false;
};

template <class T, class F>
bool World::VisitComponents(bool includeInactive, F&& visit) const {
  for (auto& owned : objects_) {
    GameObject* o = owned.get();
    if (!o || o->IsDestroyRequested()) continue;
    if (!includeInactive && !o->activeInHierarchy()) continue;
    for (auto& c : o->components())
      if (auto* t = dynamic_cast<T*>(c.get()))
        if ((includeInactive || t->enabled()) && !visit(t)) return false;
  }
  return true;
}

template <class T>
T* World::FindObjectOfType(bool includeInactive) const {
  T* found = nullptr;
  VisitComponents<T>(includeInactive, [&](T* t) {
    found = t;
    return false;
  });
  return found;
}

template <class T>
std::vector<T*> World::FindObjectsOfType(bool includeInactive) const {
  std::vector<T*> out;
  VisitComponents<T>(includeInactive, [&](T* t) {
    out.push_back(t);
    return true;
  });
  return out;
}

}  // namespace engine
