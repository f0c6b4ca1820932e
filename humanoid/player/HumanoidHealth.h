#pragma once
// A character's hit points. Guns and explosions damage it, pickups heal it; at 0 the character
// dies once: it is marked dead, an NPC walker stops, the body drops into ragdoll and, half a
// second later, a killed "Npc" counts as an objective step of the prison day. The player's
// health changes are raised for the display.
#include <engine/event.h>
#include <engine/handle.h>
#include <engine/object.h>

#include <cstdint>
#include <string>

#include "humanoid/core/CombatInterfaces.h"

namespace Zerezevo_Zezezo::Npc {

/// What a death needs of an NPC walker (`NpcBehaviour` implements it): `aiType` := Idle and
/// `SetAgentDestination` with no destination, so the dead body stops walking.
class INpcWalker {
 public:
  virtual ~INpcWalker() = default;
  virtual void StopWalking() = 0;
};

inline INpcWalker* FindNpcWalker(const engine::GameObject& o) {
  for (const auto& c : o.components())
    if (auto* w = dynamic_cast<INpcWalker*>(c.get()); w && c->enabled()) return w;
  return nullptr;
}

}  // namespace Zerezevo_Zezezo::Npc

namespace Zerezevo_Zezezo::Player {

class HumanoidCore;

class HumanoidHealth : public engine::Component, public IDamageable {
 public:
  static constexpr const char* Version = "1.0.0";
  /// The level on which a killed "Npc" reports through its `Damage` component instead.
  static constexpr int kDamageReportLevel = 9;
  static constexpr float kObjectiveDelay = 0.5f;  // seconds after the kill

  engine::Handle<HumanoidCore> humanoidCore;  // unset: the core on this object
  int health = 100;
  int maxHealth = 100;
  bool isDead = false;
  engine::Handle<engine::GameObject> NextNpcon;  // not read
  /// The new health; raised for `Player` characters only.
  engine::Event<int> OnHealthChange;

  /// Ignored once dead; a negative amount is refused with a warning.
  void Damage(int hp) override;
  /// Up to `maxHealth`; ignored once dead; a negative amount is refused with a warning.
  void Heal(int hp);
  /// Death, once: later calls do nothing until a revival.
  void Kill();
  /// Back to `maxHealth` and alive, the body getting up through the ragdoll blend.
  void Revive();
  bool IsDead() const override { return isDead; }
  void SetHealth(int hp) { health = hp; }
  int GetHealth() const { return health; }

  void Start() override;

  template <class V>
  void Fields(V& v) {
    v("health", health);
    v("maxHealth", maxHealth);
  }

 private:
  engine::Routine ObjectiveRoutine();
  bool IsPlayer() const;
  void WarnOnce(uint32_t bit, const std::string& what);

  uint32_t warned_ = 0;
};

}  // namespace Zerezevo_Zezezo::Player
