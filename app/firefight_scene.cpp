/*
 * Builds a small gunfight entirely in code: a walled yard, two squads of three, a camera and a
 * sun. Each fighter is a humanoid with a gun and a shooter component that picks a target and fires
 * every frame. The squads are built first and only then told about each other, because a shooter
 * needs the roots of the other side. Targets are stored as chest objects, while life and death are
 * read from the character's root, so the shooter keeps converting between the two.
 */
#include "app/firefight_scene.h"

#include <engine/camera.h>
#include <engine/log.h>
#include <engine/physics.h>
#include <engine/prefab.h>
#include <engine/render.h>

#include <string>
#include <vector>

#include "humanoid/core/CombatInterfaces.h"
#include "humanoid/player/HumanoidFactory.h"
#include "humanoid/player/HumanoidInventory.h"
#include "humanoid/weapon/WeaponBase.h"

namespace game {
namespace {

using engine::Vec3;
using Zerezevo_Zezezo::Player::HumanoidCore;
using Zerezevo_Zezezo::Player::HumanoidHealth;
using Zerezevo_Zezezo::Weapon::WeaponBase;

constexpr float kChestHeight = 1.3f;  // metres above a character's feet where shots aim

/// Points a squad member's gun at the nearest living member of the other squad and pulls the
/// trigger; a hit turns the victim on its shooter (the gun calls SetTarget).
class FirefightShooter : public engine::Component, public Zerezevo_Zezezo::Npc::INpcTargeting {
 public:
  // Arm sets both handles after adding the component; a fighter whose gun failed to load has none,
  // and Update then does nothing for it.
  engine::Handle<HumanoidCore> core;
  engine::Handle<WeaponBase> gun;
  std::vector<engine::Handle<engine::GameObject>> enemies;  // the other squad's roots
  float firstShotDelay = 0;                                 // seconds, so the squads stagger

  // Takes any object of a character and stores its chest. Null clears the target, so the next
  // Update picks the nearest enemy again.
  void SetTarget(engine::GameObject* t) override { target_ = ChestOf(t); }
  engine::GameObject* GetTarget() const override { return target_.Get(); }

  // A target is kept until it dies or disappears, even if another enemy comes closer, unless
  // SetTarget replaces it.
  void Update() override {
    HumanoidCore* c = core.Get();
    WeaponBase* w = gun.Get();
    if (!c || !w || Dead(c->gameObject())) return;
    if (world().time().time < firstShotDelay) return;
    // The null test comes first because RootOf needs a real object. PickNearest can still leave no
    // target when the whole other squad is dead, hence the second test.
    if (!target_ || Dead(RootOf(*target_))) PickNearest();
    if (!target_) return;
    c->isAiming = true;
    // Tops up the reserve with four clips once clip and reserve are both empty, so the fight
    // doesn't end for lack of bullets: a clip of 30 gives 120. The clip itself stays at 0 here.
    if (w->weaponSettings.currentAmmo == 0 && w->weaponSettings.reloadBullets == 0)
      w->weaponSettings.reloadBullets = w->weaponSettings.maxInClipBullets * 4;
    w->Shoot();
  }

 private:
  // A character without a health component counts as living.
  static bool Dead(const engine::GameObject& root) {
    const auto* h = root.GetComponent<HumanoidHealth>();
    return h && h->IsDead();
  }
  // Climbs to the first object carrying a HumanoidCore, or to the topmost parent if there is none.
  static engine::GameObject& RootOf(engine::GameObject& o) {
    engine::Transform* t = &o.transform();
    while (t->parent() && !t->gameObject().GetComponent<HumanoidCore>())
      t = t->parent();
    return t->gameObject();
  }
  // Falls back to the object it was given when the character has no "Chest", so a target is still
  // usable.
  static engine::GameObject* ChestOf(engine::GameObject* o) {
    if (!o) return nullptr;
    engine::Transform* chest = RootOf(*o).transform().Find("Chest");
    return chest ? &chest->gameObject() : o;
  }
  // Clearing the target first means that no living enemy leaves it null. From the starting spots,
  // the middle inmate is about 13.8, 14.0 and 13.1 metres from the three guards, so he picks the
  // third, the one in the open.
  void PickNearest() {
    target_ = nullptr;
    float best = 1e9f;
    for (auto& e : enemies) {
      engine::GameObject* root = e.Get();
      if (!root || Dead(*root)) continue;
      const float d = engine::Distance(root->transform().position(), transform().position());
      // The comma keeps both assignments under the if; split into two statements without braces,
      // the target would change for every living enemy.
      if (d < best) best = d, target_ = ChestOf(root);
    }
  }
  engine::Handle<engine::GameObject> target_;
};

void Block(engine::World& w, const std::string& name, Vec3 centre, Vec3 size, int layer,
           const char* tag) {
  engine::GameObject* o = w.CreateObject(name);
  o->SetLayer(layer);
  o->SetTag(tag);
  o->transform().SetPosition(centre);
  o->AddComponent<engine::BoxCollider>()->SetSize(size);
}

struct Fighter {
  Zerezevo_Zezezo::Player::HumanoidParts parts;
  FirefightShooter* shooter = nullptr;
};

// Builds one character, hangs a gun on its aim helper and adds the shooter. A missing gun only
// logs a warning: the fighter still stands there and can be shot at.
Fighter Arm(engine::World& w, Vec3 at, float yaw, const char* tag, const char* gunPrefab,
            int health) {
  Zerezevo_Zezezo::Player::HumanoidDef def;
  def.name = "Npc";  // guns and health find characters by this name
  def.position = at;
  def.yawDegrees = yaw;
  def.type = HumanoidCore::Type::Npc;
  def.layer = engine::layers::Humanoid;
  def.withRagdoll = true;
  def.withHealth = true;
  Fighter f;
  f.parts = Zerezevo_Zezezo::Player::BuildHumanoidParts(w, def);
  f.parts.root->SetTag(tag);
  f.parts.body->SetTag(tag);
  if (f.parts.health) f.parts.health->SetHealth(health);
  // The name must match the one ChestOf looks up, or shots aim at the root instead.
  engine::GameObject* chest = w.CreateObject("Chest", f.parts.root);
  chest->transform().SetLocalPosition({0, kChestHeight, 0});

  HumanoidCore* core = f.parts.core;
  engine::GameObject* gunObject = engine::InstantiateResource(w, gunPrefab, core->aimHelper.Get());
  auto* gun = gunObject ? gunObject->GetComponent<WeaponBase>() : nullptr;
  if (!gun) {
    engine::LogWarning(std::string("Firefight: no gun from '") + gunPrefab + "'; unarmed");
  } else {
    gunObject->transform().SetLocalPosition({0.15f, 0, 0.3f});
    // Gun and holder are linked both ways: the gun knows its core, and the core has it in the
    // inventory and as the current weapon.
    gun->humanoidCore = core;
    core->humanoidInventory->weapons.push_back(gun);
    core->currentWeapon = gun;
    // A stand-in for the gun's model on its animator's object, which would otherwise be
    // dressed as a character.
    engine::Transform* model = gunObject->transform().Find("Model");
    auto* look = (model ? &model->gameObject() : gunObject)->AddComponent<engine::MeshRenderer>();
    look->size = {0.05f, 0.09f, 0.5f};
    look->center = {0, 0.02f, 0.15f};
    look->color = {0.12f, 0.12f, 0.13f, 1};
  }
  f.shooter = f.parts.root->AddComponent<FirefightShooter>();
  f.shooter->core = core;
  f.shooter->gun = gun;
  return f;
}

void BuildFirefight(engine::World& w, bool closeUp) {
  Zerezevo_Zezezo::Player::RegisterComponentTypes();
  Zerezevo_Zezezo::Weapon::RegisterComponentTypes();
  engine::Physics(w);
  // The centre lies half the block's height below zero, which puts the ground's top at y = 0; the
  // fighters start 0.05 above it. The cover wall further down reaches 1.6, above the 1.3 chest
  // height.
  Block(w, "Ground", {0, -0.5f, 0}, {40, 1, 40}, engine::layers::Ground, "Untagged");
  Block(w, "WallNorth", {0, 2, 14}, {30, 4, 1}, engine::layers::Default, "Wall");
  Block(w, "WallSouth", {0, 2, -14}, {30, 4, 1}, engine::layers::Default, "Wall");
  Block(w, "WallWest", {-12, 2, 0}, {1, 4, 28}, engine::layers::Default, "Wall");
  // The guards' cover takes most of the inmates' fire (and theirs back).
  Block(w, "CoverWall", {-1.5f, 0.8f, 4.5f}, {6, 1.6f, 0.4f}, engine::layers::Default, "Wall");

  struct Spot {
    Vec3 at;
    const char* gun;
    int health;
  };
  // Inmates (south, rifles) against guards (north, pistols); the guard out in the open is hurt
  // already and falls within the first second.
  const Spot inmates[] = {{{-4, 0.05f, -7}, "Weapons/Rifle", 100},
                          {{-0.5f, 0.05f, -7.5f}, "Weapons/Rifle", 100},
                          {{3.5f, 0.05f, -7}, "Weapons/Rifle", 100}};
  const Spot guards[] = {{{-3.5f, 0.05f, 6}, "Weapons/Pistol", 100},
                         {{-0.5f, 0.05f, 6.5f}, "Weapons/Pistol", 100},
                         {{3.5f, 0.05f, 5}, "Weapons/Pistol", 20}};
  std::vector<Fighter> south, north;
  for (const Spot& s : inmates)
    south.push_back(Arm(w, s.at, 0, "Npc", s.gun, s.health));
  for (const Spot& s : guards)
    north.push_back(Arm(w, s.at, 180, "Enemy", s.gun, s.health));
  // The delay runs on across both squads: 0.3, 0.37 and 0.44 seconds for the inmates, then 0.51,
  // 0.58 and 0.65 for the guards.
  float delay = 0.3f;
  for (auto* side : {&south, &north})
    for (Fighter& f : *side) {
      const std::vector<Fighter>& other = side == &south ? north : south;
      for (const Fighter& e : other)
        f.shooter->enemies.emplace_back(e.parts.root);
      f.shooter->firstShotDelay = delay;
      delay += 0.07f;
    }

  engine::GameObject* eye = w.CreateObject("MainView");
  eye->SetTag("MainCamera");
  // The whole yard from behind the inmates' right, or the hurt guard up close as he falls.
  eye->transform().SetPosition(closeUp ? Vec3{7.5f, 1.8f, 1} : Vec3{8, 3.2f, -8.5f});
  // The close-up looks at x 3.5, z 5, the hurt guard's spot; if he is moved, this has to follow.
  eye->transform().LookAt(closeUp ? Vec3{3.5f, 0.7f, 5} : Vec3{-0.5f, 1, 3});
  auto* cam = eye->AddComponent<engine::Camera>();
  cam->fieldOfView = 50;
  cam->backgroundColor = {0.5f, 0.62f, 0.78f};
  engine::GameObject* sun = w.CreateObject("Sun");
  sun->transform().SetRotation(engine::Quat::Euler(50, -30, 0));
  sun->AddComponent<engine::DirectionalLight>();
}

}  // namespace

// Both names lead to the same builder, so a change to the yard or the squads shows in both scenes;
// only the camera differs.
void RegisterFirefightScene(engine::World& world) {
  world.RegisterScene(kFirefightScene,
                      [](engine::World& w, const engine::Scene&) { BuildFirefight(w, false); });
  world.RegisterScene(kFirefightCloseUpScene,
                      [](engine::World& w, const engine::Scene&) { BuildFirefight(w, true); });
}

}  // namespace game
