/*
 * Turns the animation events of the character's clips into calls on the climb path and into a
 * reset of the melee state. Awake registers the four handlers by name; each then gets its partner
 * through Path or Core, which look it up on first need, keep the handle and warn once when it is
 * absent. Without a path maker the climb events do nothing.
 */
#include "humanoid/player/AnimationListener.h"

#include <engine/anim.h>
#include <engine/log.h>

#include <string>

#include "humanoid/player/HumanoidCore.h"

namespace Zerezevo_Zezezo::Player {

// Despite its name this is the hash of "CanAttack", the same parameter as
// HumanoidCore::CanAttackHash.
const int AnimationListener::IsAttacking = engine::Animator::StringToHash("CanAttack");
const int AnimationListener::CanAttackCombo = engine::Animator::StringToHash("CanAttackCombo");
const int AnimationListener::CanAttackComboFinish =
    engine::Animator::StringToHash("CanAttackComboFinish");

namespace {

enum WarnBit : uint32_t { kWarnNoPath = 1u << 0, kWarnNoCore = 1u << 1 };

}  // namespace

void AnimationListener::Awake() {
  RegisterMethod("PlayPathMaker", &AnimationListener::PlayPathMaker);
  RegisterMethod("ResetPathMaker", &AnimationListener::ResetPathMaker);
  RegisterMethod("NextClimbState", &AnimationListener::NextClimbState);
  RegisterMethod("ResetAttackState", &AnimationListener::ResetAttackState);
}

void AnimationListener::WarnOnce(uint32_t bit, const std::string& what) {
  if (warned_ & bit) return;
  warned_ |= bit;
  engine::LogWarning("AnimationListener on '" + gameObject().name() + "': " + what);
}

// A failed lookup leaves the handle empty, so the next event searches again and finds a path maker
// added later.
TransformPathMaker* AnimationListener::Path(const char* event) {
  if (!pathMaker) pathMaker = GetComponent<TransformPathMaker>();
  TransformPathMaker* p = pathMaker.Get();
  if (!p)
    WarnOnce(kWarnNoPath, std::string("no TransformPathMaker on the object; ") + event +
                              " and the other climb events are dropped");
  return p;
}

HumanoidCore* AnimationListener::Core(const char* event) {
  if (!humanoidCore) humanoidCore = gameObject().GetComponentInParent<HumanoidCore>();
  HumanoidCore* c = humanoidCore.Get();
  if (!c)
    WarnOnce(kWarnNoCore, std::string("no HumanoidCore above the object; ") + event +
                              " only clears the animator");
  return c;
}

void AnimationListener::PlayPathMaker() {
  if (TransformPathMaker* p = Path("PlayPathMaker")) p->Play();
}

void AnimationListener::ResetPathMaker() {
  if (TransformPathMaker* p = Path("ResetPathMaker")) p->Reset();
}

void AnimationListener::NextClimbState() {
  if (TransformPathMaker* p = Path("NextClimbState")) p->NextState();
}

// Clears the core's flag and the three animator parameters together so they agree. Without a core,
// or when the core has no animator, the Animator on this object is used.
void AnimationListener::ResetAttackState() {
  HumanoidCore* c = Core("ResetAttackState");
  if (c) c->isAttacking = false;
  engine::Animator* a = c ? c->playerAnimator.Get() : nullptr;
  if (!a) a = GetComponent<engine::Animator>();
  if (!a) return;
  a->SetBool(IsAttacking, false);
  a->SetBool(CanAttackCombo, false);
  a->SetBool(CanAttackComboFinish, false);
}

}  // namespace Zerezevo_Zezezo::Player
