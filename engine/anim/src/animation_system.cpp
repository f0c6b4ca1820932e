// The world's animation step: every live animator, in the order they became live, once per frame
// after Update and before LateUpdate.
#include <engine/world.h>

#include <map>
#include <memory>

#include "animator_internal.h"

namespace engine::anim {
namespace {

class AnimationSystem final : public WorldSystem {
 public:
  void PostUpdate(World& world) override {
    float scaled = world.time().deltaTime;
    float unscaled = world.time().unscaledDeltaTime;
    // By index: an event may bring another animator to life, which then runs this frame.
    for (size_t i = 0; i < animators_.size(); ++i) {
      Animator* a = animators_[i].Get();
      if (!a || !a->isActiveAndEnabled()) continue;
      a->Evaluate(a->updateMode == Animator::UpdateMode::UnscaledTime ? unscaled : scaled);
    }
    if (dirty_) {
      std::erase_if(animators_, [](const Handle<Animator>& h) { return !h; });
      dirty_ = false;
    }
  }

  void Add(Animator* a) {
    for (auto& h : animators_)
      if (h == a) return;
    animators_.push_back(a);
  }
  void Remove(Animator* a) {
    for (auto& h : animators_)
      if (h == a) h.Reset();
    dirty_ = true;
  }

 private:
  std::vector<Handle<Animator>> animators_;
  bool dirty_ = false;
};

// One system per world, made with the world's first animator. The world holds systems by plain
// pointer and never removes one mid-frame safely, so systems live for the process; a world built
// later at the same address gets the system back when its first animator registers.
// Never destroyed, so a world that outlives static destruction can still unregister.
std::map<World*, std::unique_ptr<AnimationSystem>>& Systems() {
  static auto* systems = new std::map<World*, std::unique_ptr<AnimationSystem>>();
  return *systems;
}

}  // namespace

void Register(World& world, Animator* animator) {
  auto& slot = Systems()[&world];
  if (!slot) slot = std::make_unique<AnimationSystem>();
  world.AddSystem(slot.get());  // no-op when already added
  slot->Add(animator);
}

void Unregister(World& world, Animator* animator) {
  auto it = Systems().find(&world);
  if (it != Systems().end()) it->second->Remove(animator);
}

}  // namespace engine::anim
