#pragma once
// On the animator's object: receives the animation events of the character's clips (the climb
// steps and the end of a melee attack) and hands them to the climb mover and the core.
#include <engine/handle.h>
#include <engine/object.h>

#include <cstdint>
#include <string>

#include "humanoid/player/TransformPathMaker.h"

namespace Zerezevo_Zezezo::Player {

class HumanoidCore;

class AnimationListener : public engine::Component {
 public:
  engine::Handle<TransformPathMaker> pathMaker;  // same object, found when first needed
  engine::Handle<HumanoidCore> humanoidCore;     // on a parent, found when first needed
  static const int IsAttacking, CanAttackCombo, CanAttackComboFinish;

  // The animation events, by these method names.
  void PlayPathMaker();
  void ResetPathMaker();
  void NextClimbState();
  void ResetAttackState();

  void Awake() override;

 private:
  TransformPathMaker* Path(const char* event);
  HumanoidCore* Core(const char* event);
  void WarnOnce(uint32_t bit, const std::string& what);
  uint32_t warned_ = 0;
};

}  // namespace Zerezevo_Zezezo::Player
