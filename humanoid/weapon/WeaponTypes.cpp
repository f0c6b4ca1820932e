// Prefab types of the weapons and the cache of the templates guns spawn.
#include <engine/log.h>
#include <engine/physics.h>
#include <engine/prefab.h>
#include <engine/resources.h>

#include <map>
#include <optional>
#include <string>

#include "humanoid/weapon/ProjectileBase.h"
#include "humanoid/weapon/WeaponBase.h"
#include "humanoid/weapon/WeaponEffect.h"
#include "humanoid/weapon/WeaponTemplates.h"

namespace Zerezevo_Zezezo::Weapon {

const engine::json::Json* FindTemplate(std::string_view resourcePath) {
  if (resourcePath.empty()) return nullptr;
  // Misses are kept too, so a missing prefab is reported once and not looked for on every shot.
  static std::map<std::string, std::optional<engine::json::Json>, std::less<>> cache;
  auto it = cache.find(resourcePath);
  if (it == cache.end()) {
    std::optional<engine::json::Json> j = engine::Resources::LoadJson(resourcePath, true);
    if (j && !j->is_object()) {
      engine::LogWarning("Weapon template '" + std::string(resourcePath) +
                         "' is not a prefab description; ignored");
      j.reset();
    }
    it = cache.emplace(std::string(resourcePath), std::move(j)).first;
  }
  return it->second ? &*it->second : nullptr;
}

namespace {

/// A rigid body with one collider, or (with `rigidbody` false) only the collider: projectiles,
/// shells and magazines, and a gun's own box collider that stays off until the gun is dropped.
struct WeaponPhysicsDef {
  std::string shape = "Box";  // "Box" or "Sphere"
  engine::Vec3 size{0.1f, 0.1f, 0.1f};
  engine::Vec3 center{};
  float radius = 0.1f;
  bool rigidbody = true;
  float mass = 0.1f;
  float drag = 0;
  bool useGravity = true;
  bool enabled = true;  // the collider
  bool isTrigger = false;
  template <class V>
  void Fields(V& v) {
    v("shape", shape);
    VectorField(v, "size", size);
    VectorField(v, "center", center);
    v("radius", radius);
    v("rigidbody", rigidbody);
    v("mass", mass);
    v("drag", drag);
    v("useGravity", useGravity);
    v("enabled", enabled);
    v("isTrigger", isTrigger);
  }
};

bool AddWeaponPhysics(engine::GameObject& o, const engine::json::Json& entry, std::string& err) {
  WeaponPhysicsDef def;
  if (auto r = engine::json::FromJsonInPlace(entry, def); !r) {
    err = r.error;
    return false;
  }
  if (def.rigidbody) {
    auto* body = o.AddComponent<engine::Rigidbody>();
    if (def.mass > 0)
      body->SetMass(def.mass);
    else
      engine::LogWarning("WeaponPhysics on '" + o.name() + "': mass must be above 0; using 1");
    body->SetDrag(def.drag);
    body->SetUseGravity(def.useGravity);
  }
  engine::Collider* collider = nullptr;
  if (def.shape == "Sphere") {
    auto* s = o.AddComponent<engine::SphereCollider>();
    s->SetRadius(def.radius);
    collider = s;
  } else {
    if (def.shape != "Box")
      engine::LogWarning("WeaponPhysics on '" + o.name() + "': unknown shape '" + def.shape +
                         "'; using a box");
    auto* b = o.AddComponent<engine::BoxCollider>();
    b->SetSize(def.size);
    collider = b;
  }
  collider->SetCenter(def.center);
  collider->SetIsTrigger(def.isTrigger);
  collider->SetEnabled(def.enabled);
  return true;
}

}  // namespace

void RegisterComponentTypes() {
  using engine::ComponentTypes;
  ComponentTypes::Register<WeaponBase>("WeaponBase");
  ComponentTypes::Register<ProjectileBase>("ProjectileBase");
  ComponentTypes::Register<WeaponEffect>("WeaponEffect");
  ComponentTypes::RegisterFactory("WeaponPhysics", AddWeaponPhysics);
  engine::RegisterEffectComponentTypes();  // the bullet hole's decal and effect prefabs
}

}  // namespace Zerezevo_Zezezo::Weapon
