// Projectiles: falloff, who an explosion reaches, shooters gone in flight, bad definitions.
#include <cmath>

#include "weapon_fixture.h"

namespace weapontest {
namespace {

// The distance is cut to whole metres, at least 1, and divides the damage: 2.99 m counts as 2, so
// 70 / 2 = 35, while 0.6 m and 1.5 m both count as 1 and keep 70. A distance that is not a number
// gives 0 instead of reaching the division.
TEST(ProjectileDamage, FallsOffWithWholeMetres) {
  struct Case {
    const char* name;
    float distance;
    int expected;
  };
  const Case cases[] = {
      {"direct hit", 0.0f, 70},         {"under a metre", 0.6f, 70},
      {"a metre and a half", 1.5f, 70}, {"just under three", 2.99f, 35},
      {"ten metres", 10.0f, 7},         {"not a number", std::nanf(""), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ProjectileBase::ExplosionDamage(70, c.distance), c.expected);
  }
}

// Adds to the yard a projectile that needs no gun and loose crates that show the push of a burst.
class ExplosionYard : public WeaponYard {
 protected:
  /// A projectile built in code, flying along +z from `at`.
  ProjectileBase* Launch(Vec3 at, float force, float radius) {
    engine::GameObject* o = world.CreateObject("Projectile");
    o->SetLayer(engine::layers::IgnoreRaycast);
    o->transform().SetPosition(at);
    // Without this the projectile would drop about 1.2 m in half a second, more than the 1 m
    // height the tests launch it from, and burst on the ground.
    o->AddComponent<engine::Rigidbody>()->SetUseGravity(false);
    // With this radius the projectile touches a wall while its centre is still 0.1 m short of the
    // face, which is where bursts are measured from in the distances below.
    o->AddComponent<engine::SphereCollider>()->SetRadius(0.1f);
    auto* p = o->AddComponent<ProjectileBase>();
    p->force = force;
    p->explosionRadius = radius;
    return p;
  }
  engine::Rigidbody* Crate(Vec3 at) {
    engine::GameObject* o = AddBox(world, "Crate", at, {0.5f, 0.5f, 0.5f});
    auto* rb = o->AddComponent<engine::Rigidbody>();
    // At mass 1 an impulse and the speed it gives are the same number.
    rb->SetMass(1);
    return rb;
  }
};

// The burst comes at about z = 2.7, just before the wall. Around it stand a near and a far
// character, one on another layer, and two crates, one of them out of reach, so a single explosion
// checks damage, layer filter, ragdoll and push together.
TEST_F(ExplosionYard, DamagesEachCharacterOnceRagdollsAndPushes) {
  AddBox(world, "Wall", {0, 1.5f, 3.8f}, {2, 3, 2});  // its face at z = 2.8
  // Two colliders on the Humanoid layer: the capsule and a ragdoll bone.
  HumanoidParts near = Character("Npc", {2.2f, 0.05f, 2}, HumanoidCore::Type::Npc);
  engine::GameObject* hips = world.CreateObject("Hips", near.body);
  hips->SetLayer(engine::layers::Humanoid);
  hips->transform().SetLocalPosition({0, 1, 0});
  auto* bone = hips->AddComponent<engine::Rigidbody>();
  // Kinematic, so the bone stays at the hips instead of falling during the settling time.
  bone->SetIsKinematic(true);
  hips->AddComponent<engine::BoxCollider>()->SetSize({0.3f, 0.3f, 0.3f});
  auto* ragdoll = near.root->AddComponent<FakeRagdoll>();
  near.core->humanoidRagdoll = ragdoll;
  near.core->boneRb = {bone};
  near.core->hipsParent = near.body;
  HumanoidParts far = Character("Npc", {-4.5f, 0.05f, 2}, HumanoidCore::Type::Npc);
  HumanoidParts otherLayer =
      Character("Npc", {0, 0.05f, 5.5f}, HumanoidCore::Type::Npc, "Npc", engine::layers::Player);
  engine::Rigidbody* crate = Crate({-1.8f, 0.25f, 2.2f});
  engine::Rigidbody* distantCrate = Crate({0, 0.25f, -20});
  Run(0.3f);  // everyone settles

  ProjectileBase* p = Launch({0, 1, 0}, 500, 6);
  // The handle turns false once the projectile is destroyed. The raw pointer would dangle by then
  // and must not be read after the run.
  engine::Handle<ProjectileBase> handle = p;
  Run(0.5f);
  EXPECT_FALSE(handle);  // gone after its burst
  // About 2.3 m away counts as 2, so 70 / 2 = 35. A single entry shows that the capsule and the
  // bone did not each deal damage.
  EXPECT_EQ(near.root->GetComponent<FakeHealth>()->hits, std::vector<int>{35});
  // About 4.5 m away counts as 4, and 70 / 4 = 17.5 is cut to 17.
  EXPECT_EQ(far.root->GetComponent<FakeHealth>()->hits, std::vector<int>{17});
  // This one stands about 2.8 m from the burst, well within the radius of 6, but on the Player
  // layer.
  EXPECT_TRUE(otherLayer.root->GetComponent<FakeHealth>()->hits.empty());
  EXPECT_EQ(ragdoll->state, HumanoidRagdoll::RagdollState::Ragdolled);
  EXPECT_LT(crate->velocity().x, -1.0f);  // thrown away from the burst
  EXPECT_LT(distantCrate->velocity().Length(), 0.1f);
}

// The rocket keeps a handle to its shooter, which may be gone when it bursts. Both rows expect the
// same damage and effects, so the burst must not depend on the shooter still existing.
TEST_F(ExplosionYard, ShooterMayGoWhileItsRocketFlies) {
  struct Case {
    const char* name;
    bool destroyShooter;
  };
  const Case cases[] = {{"shooter stays", false}, {"shooter destroyed mid-flight", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine::GameObject* wall = AddBox(world, "Wall", {0, 1.5f, 15}, {6, 3, 2});  // face z = 14
    HumanoidParts shooter = Character("Npc", {0, 0.05f, 0}, HumanoidCore::Type::Npc, "Enemy");
    HumanoidParts target = Character("Npc", {2, 0.05f, 13}, HumanoidCore::Type::Npc);
    engine::GameObject* mark = world.CreateObject("Mark");
    // The mark is behind the wall on the line of flight, so the rocket meets the wall face first.
    mark->transform().SetPosition({0, 1.4f, 20});
    shooter.root->AddComponent<FakeHunter>()->target = mark;
    WeaponBase* gun = MountPrefab(shooter, "Weapons/Rpg");
    ASSERT_NE(gun, nullptr);
    // Dangles in the row that destroys the shooter, so it is read only in the branch where the
    // shooter stays.
    auto* shooterHealth = shooter.root->GetComponent<FakeHealth>();
    gun->Shoot();
    auto* rocket = world.FindObjectOfType<ProjectileBase>();
    ASSERT_NE(rocket, nullptr);
    engine::Handle<ProjectileBase> flying = rocket;
    EXPECT_EQ(rocket->shooter.Get(), shooter.core);
    world.Step(3, kDt);
    ASSERT_TRUE(flying);  // did not burst on its own shooter
    if (c.destroyShooter) world.Destroy(shooter.root);
    Run(1.0f);
    EXPECT_FALSE(flying);
    // The burst near z = 13.9 is about 2.2 m from the target, which counts as 2 and halves 70 to
    // 35.
    EXPECT_EQ(target.root->GetComponent<FakeHealth>()->hits, std::vector<int>{35});
    EXPECT_EQ(CountNamed(world, "Explosion"), 1u);
    EXPECT_EQ(CountNamed(world, "Trail"), 1u);  // left behind, fading
    if (!c.destroyShooter) {
      EXPECT_TRUE(shooterHealth->hits.empty());  // ten metres away and more
      world.DestroyImmediate(shooter.root);
    }
    world.DestroyImmediate(target.root);
    world.DestroyImmediate(wall);
    world.DestroyImmediate(mark);
    // The next row counts explosions and trails by name in the same world, so these must be gone
    // before it starts.
    Run(3.0f);  // the effect and the trail go
    EXPECT_EQ(CountNamed(world, "Explosion"), 0u);
    EXPECT_EQ(CountNamed(world, "Trail"), 0u);
  }
}

TEST_F(ExplosionYard, RocketThatHitsNothingGoesAfterItsLifetime) {
  ProjectileBase* p = Launch({0, 1, 0}, 100, 6);
  // Set before the first step, so the projectile starts with this lifetime. It must still fly
  // after 0.4 s and be gone by 0.6 s.
  p->maxLifetime = 0.5f;
  engine::Handle<ProjectileBase> handle = p;
  Run(0.4f);
  EXPECT_TRUE(handle);
  Run(0.2f);
  EXPECT_FALSE(handle);
}

// Each row spoils one value of a new projectile before its first step, which logs a warning naming
// the field and puts a fallback in its place: radius 30, force 2000, damage 0 or lifetime 10. The
// lambdas capture nothing, so they convert to the plain function pointers in the table.
TEST_F(ExplosionYard, BadProjectileDefinitionsAreLoggedAndMadeSafe) {
  struct Case {
    const char* name;
    void (*spoil)(ProjectileBase&);
    const char* logged;
    bool (*fixed)(const ProjectileBase&);
  };
  const Case cases[] = {
      {"zero radius", [](ProjectileBase& p) { p.explosionRadius = 0; }, "explosionRadius",
       [](const ProjectileBase& p) { return p.explosionRadius == 30; }},
      {"negative radius", [](ProjectileBase& p) { p.explosionRadius = -2; }, "explosionRadius",
       [](const ProjectileBase& p) { return p.explosionRadius == 30; }},
      {"force not a number", [](ProjectileBase& p) { p.force = std::nanf(""); }, "force",
       [](const ProjectileBase& p) { return p.force == 2000; }},
      {"negative damage", [](ProjectileBase& p) { p.damage = -10; }, "damage",
       [](const ProjectileBase& p) { return p.damage == 0; }},
      {"no lifetime", [](ProjectileBase& p) { p.maxLifetime = 0; }, "maxLifetime",
       [](const ProjectileBase& p) { return p.maxLifetime == 10; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new capture for each row, so a warning from an earlier row cannot satisfy this one.
    engine::LogCapture log;
    ProjectileBase* p = Launch({0, 1, 0}, 100, 6);
    c.spoil(*p);
    world.Step(1, kDt);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, c.logged));
    EXPECT_TRUE(c.fixed(*p));
    p->Explode();  // bursts without trouble on the made-safe values
    world.Step(1, kDt);
  }
}

}  // namespace
}  // namespace weapontest
