#pragma once
// The explosive a projectile gun fires: pushed forward by force, and on its first collision it
// damages and ragdolls the characters around it, throws every rigid body in its radius, leaves
// its effect and trail behind and goes.
#include <engine/handle.h>
#include <engine/object.h>
#include <engine/physics.h>

#include <cstdint>
#include <string>

namespace Zerezevo_Zezezo::Player {
class HumanoidCore;
}

namespace Zerezevo_Zezezo::Weapon {

class ProjectileBase : public engine::Component, public engine::ContactReceiver {
 public:
  enum class DoForce : int32_t { AtStart = 0, InFixedUpdate = 1 };

  float force = 2000;  // forward acceleration, m/s², mass ignored
  DoForce addForce = DoForce::AtStart;
  engine::Handle<engine::Rigidbody> rb;
  int damage = 70;
  float explosionForce = 1000;
  float explosionRadius = 30;  // metres, > 0
  std::string particle;        // resource path of the explosion effect
  engine::Handle<engine::GameObject> trail;
  std::string trailName;  // object below the projectile for `trail`, as prefabs give it
  /// Seconds a projectile that never hits anything lives; it then goes without exploding.
  float maxLifetime = 10;
  /// Who fired it, so it does not burst on the shooter's own body; may be destroyed in flight.
  engine::Handle<Player::HumanoidCore> shooter;

  /// The damage at `distance`: `damage` over the whole metres of the distance, where anything
  /// under one metre counts as one (a direct hit deals the full damage).
  static int ExplosionDamage(int damage, float distance);

  /// Puts a bad definition right with a log line each (a radius of 0 or less, forces that are
  /// not finite, ...); runs at start. True when nothing had to change.
  bool ValidateDefinition();
  /// Stops colliding with every collider of `core`'s character and remembers it as the shooter.
  void SetShooter(Player::HumanoidCore* core);
  /// Bursts at the projectile's position (the first collision calls this); only once.
  void Explode();
  bool exploded() const { return exploded_; }

  void Start() override;
  void FixedUpdate() override;
  void OnCollisionEnter(const engine::Collision& collision) override;

  template <class V>
  void Fields(V& v) {
    v("force", force);
    v("addForce", addForce);
    v("damage", damage);
    v("explosionForce", explosionForce);
    v("explosionRadius", explosionRadius);
    v("particle", particle);
    v("trail", trailName);
    v("maxLifetime", maxLifetime);
  }

 private:
  bool exploded_ = false;
};

}  // namespace Zerezevo_Zezezo::Weapon
