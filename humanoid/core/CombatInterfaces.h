#pragma once
// What a gun hit and an explosion need of the character they reach. The health component and the
// NPC walker implement these, so weapons do not depend on how either is built; a character
// without one simply takes no damage or does not hunt back.
#include <engine/math.h>
#include <engine/object.h>
#include <engine/physics.h>

namespace Zerezevo_Zezezo::Player {

/// A character's hit points as far as hits use them (`HumanoidHealth` implements it).
class IDamageable {
 public:
  virtual ~IDamageable() = default;
  virtual void Damage(int hp) = 0;
  virtual bool IsDead() const = 0;
};

/// The first enabled component on `o` that takes damage, or null.
inline IDamageable* FindDamageable(const engine::GameObject& o) {
  for (const auto& c : o.components())
    if (auto* d = dynamic_cast<IDamageable*>(c.get()); d && c->enabled()) return d;
  return nullptr;
}

}  // namespace Zerezevo_Zezezo::Player

namespace Zerezevo_Zezezo::Npc {

/// An NPC walker's hunting target (`NpcBehaviour` implements it): a hit sets it to the shooter,
/// and an NPC's gun aims at it.
class INpcTargeting {
 public:
  virtual ~INpcTargeting() = default;
  virtual void SetTarget(engine::GameObject* t) = 0;
  virtual engine::GameObject* GetTarget() const = 0;
};

inline INpcTargeting* FindNpcTargeting(const engine::GameObject& o) {
  for (const auto& c : o.components())
    if (auto* t = dynamic_cast<INpcTargeting*>(c.get()); t && c->enabled()) return t;
  return nullptr;
}

}  // namespace Zerezevo_Zezezo::Npc

namespace Zerezevo_Zezezo::Weapon {

/// Whoever holds a gun that no humanoid core carries: an armed guard driven by its own AI. Such
/// a holder always aims; its shots leave the barrel towards AimPoint, and every ray that lands
/// is handed to OnShotHit, then to the gun's own hit rule (so OnShotHit destroys nothing).
class IGunHolder {
 public:
  virtual ~IGunHolder() = default;
  /// Where the shots go; false to fire straight along the barrel.
  virtual bool AimPoint(engine::Vec3& out) const = 0;
  virtual void OnShotHit(const engine::RaycastHit& hit) = 0;
};

}  // namespace Zerezevo_Zezezo::Weapon
