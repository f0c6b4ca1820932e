/*
 * Carries a projectile from launch to burst. Start repairs the definition before using it, makes
 * sure there is a rigid body, gives the launch push and sets the lifetime timer. The first
 * collision leads to Explode, which gathers characters and bodies from one overlap query before it
 * changes anything. It then deals damage, switches ragdolls, pushes the bodies, spawns the effect,
 * detaches the trail and destroys the projectile. The exploded_ flag also ends the continuous
 * push.
 */
#include "humanoid/weapon/ProjectileBase.h"

#include <engine/log.h>
#include <engine/prefab.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "humanoid/core/CombatInterfaces.h"
#include "humanoid/player/HumanoidCore.h"
#include "humanoid/weapon/WeaponTemplates.h"

namespace Zerezevo_Zezezo::Weapon {

using engine::Vec3;
using Player::HumanoidCore;

namespace {
constexpr float kTrailLingerSeconds = 2;  // a detached trail fades out, then goes
}

int ProjectileBase::ExplosionDamage(int damage, float distance) {
  if (!std::isfinite(distance)) return 0;
  // Whole metres; under one counts as one, so the falloff never divides by zero.
  const int whole = distance < 1 ? 1 : static_cast<int>(distance);
  // Integer division after dropping the fraction: 70 damage gives 70 at 0.4 m, 35 at 2.9 m and 2
  // at 30 m. It reaches 0 once the whole metres exceed the damage.
  return damage / whole;
}

bool ProjectileBase::ValidateDefinition() {
  // A freshly constructed object supplies the defaults, so the replacement values stay in step
  // with the header.
  const ProjectileBase fallback;
  const std::string who = "ProjectileBase on '" + gameObject().name() + "': ";
  bool ok = true;
  auto fix = [&](bool bad, const char* what, auto& field, auto value) {
    if (!bad) return;
    engine::LogWarning(who + what + "; using " + std::to_string(value));
    field = value;
    ok = false;
  };
  // The test is written as a negated requirement so that NaN, which fails every comparison, counts
  // as bad too.
  fix(!(std::isfinite(explosionRadius) && explosionRadius > 0),
      "explosionRadius must be above 0 metres", explosionRadius, fallback.explosionRadius);
  fix(!std::isfinite(force), "force must be a finite number", force, fallback.force);
  fix(!(std::isfinite(explosionForce) && explosionForce >= 0), "explosionForce must be 0 or more",
      explosionForce, fallback.explosionForce);
  fix(damage < 0, "damage must not be negative", damage, 0);
  fix(!(std::isfinite(maxLifetime) && maxLifetime > 0), "maxLifetime must be above 0 seconds",
      maxLifetime, fallback.maxLifetime);
  if (addForce != DoForce::AtStart && addForce != DoForce::InFixedUpdate) {
    engine::LogWarning(who + "unknown addForce " + std::to_string(static_cast<int>(addForce)) +
                       "; using AtStart");
    addForce = DoForce::AtStart;
    ok = false;
  }
  return ok;
}

void ProjectileBase::SetShooter(HumanoidCore* core) {
  // Passing null only clears the shooter; collision pairs ignored earlier stay ignored.
  shooter = core;
  if (!core) return;
  std::vector<engine::Collider*> own, theirs;
  gameObject().GetComponentsInChildren<engine::Collider>(own, true);
  core->gameObject().GetComponentsInChildren<engine::Collider>(theirs, true);
  engine::PhysicsWorld& physics = engine::Physics(world());
  for (engine::Collider* a : own)
    for (engine::Collider* b : theirs)
      physics.IgnoreCollision(*a, *b);
}

void ProjectileBase::Start() {
  ValidateDefinition();
  if (!rb) rb = GetComponent<engine::Rigidbody>();
  if (!rb) {
    engine::LogWarning("ProjectileBase on '" + gameObject().name() +
                       "': no Rigidbody; adding one with a 0.1 m sphere");
    auto* body = gameObject().AddComponent<engine::Rigidbody>();
    // Without gravity the added body flies straight along its push.
    body->SetUseGravity(false);
    if (!GetComponent<engine::Collider>())
      gameObject().AddComponent<engine::SphereCollider>()->SetRadius(0.1f);
    rb = body;
  }
  if (!trail && !trailName.empty())
    if (engine::Transform* t = transform().FindDeep(trailName)) trail = &t->gameObject();
  if (addForce == DoForce::AtStart)
    rb->AddForce(transform().forward() * force, engine::ForceMode::Acceleration);
  // The timer destroys the object directly, so running out of time does not go through Explode.
  world().Destroy(&gameObject(), maxLifetime);
}

void ProjectileBase::FixedUpdate() {
  if (addForce != DoForce::InFixedUpdate || exploded_) return;
  if (engine::Rigidbody* body = rb.Get())
    body->AddForce(transform().forward() * force, engine::ForceMode::Acceleration);
}

void ProjectileBase::OnCollisionEnter(const engine::Collision& /*collision*/) {
  Explode();
}

void ProjectileBase::Explode() {
  if (exploded_) return;
  // Set before any other work, since several contacts may arrive before the object is really gone.
  exploded_ = true;
  const Vec3 at = transform().position();
  engine::PhysicsWorld& physics = engine::Physics(world());
  std::array<engine::Collider*, engine::kQueryBufferSize> found{};
  // The buffer has a fixed size, so at most kQueryBufferSize colliders take part in one burst.
  const size_t count = physics.OverlapSphereNonAlloc(at, explosionRadius, found);
  int humanoidLayer = engine::LayerMask::NameToLayer("Humanoid");
  if (humanoidLayer < 0) humanoidLayer = engine::layers::Humanoid;

  // Each character is damaged once, at its nearest body part, and each body is pushed once: a
  // ragdoll with several bone colliders in range would otherwise be hit once per bone.
  struct Victim {
    // Held as a handle because damaging one character may destroy objects that a later pass still
    // refers to.
    engine::Handle<HumanoidCore> core;
    float distance;
  };
  std::vector<Victim> victims;
  std::vector<engine::Handle<engine::Rigidbody>> bodies;
  for (size_t i = 0; i < count; ++i) {
    engine::Collider* c = found[i];
    engine::Rigidbody* body = c ? c->attachedRigidbody() : nullptr;
    // Colliders without a rigid body, such as fixed scenery, can be neither pushed nor traced to a
    // character.
    if (!body) continue;
    if (c->gameObject().layer() == humanoidLayer)
      if (auto* core = body->transform().root().gameObject().GetComponent<HumanoidCore>()) {
        // Measured to the body's position, not to the collider's surface. A character with bodies
        // at 6 m and 4 m takes the damage for 4 m.
        const float d = engine::Distance(at, body->position());
        bool seen = false;
        for (Victim& v : victims)
          if (v.core == core) {
            v.distance = std::min(v.distance, d);
            seen = true;
          }
        if (!seen) victims.push_back({core, d});
      }
    bool pushed = false;
    for (auto& b : bodies)
      pushed = pushed || b == body;
    if (!pushed) bodies.emplace_back(body);
  }
  for (const Victim& v : victims) {
    HumanoidCore* core = v.core.Get();
    if (!core) continue;
    if (Player::IDamageable* health = Player::FindDamageable(core->gameObject()))
      health->Damage(ExplosionDamage(damage, v.distance));
    // The handle is read again because Damage may have destroyed the character. Only an animated
    // one is toggled, as toggling a character already in ragdoll would switch it back.
    if ((core = v.core.Get()) &&
        core->ragdollState() == Player::HumanoidRagdoll::RagdollState::Animated)
      core->ToggleRagdoll();
  }
  // The push comes after the ragdoll switch, because a body that is still kinematic would not
  // react to a force.
  for (auto& b : bodies)
    if (engine::Rigidbody* body = b.Get())
      body->AddExplosionForce(explosionForce, at, explosionRadius);

  if (const engine::json::Json* effect = FindTemplate(particle))
    engine::Instantiate(world(), *effect, at, engine::Quat::Identity());
  if (engine::GameObject* t = trail.Get()) {
    // Detached first, or the trail would be destroyed together with its parent below.
    t->transform().SetParent(nullptr, true);
    world().Destroy(t, kTrailLingerSeconds);
  }
  world().Destroy(&gameObject());
}

}  // namespace Zerezevo_Zezezo::Weapon
