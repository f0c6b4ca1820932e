// Where hit-scan shots land: the aimed body, a wall in the way, the shooter's own collider.
#include "weapon_fixture.h"

namespace weapontest {
namespace {

// Counts the bullet holes parented directly to one object, so a test can tell which surface took
// the mark. Holes deeper in the hierarchy are not counted, and an object without children gives 0.
size_t DecalsUnder(engine::GameObject* o) {
  size_t n = 0;
  for (engine::GameObject* c : o->transform().children())
    if (c->name() == "BulletHole") ++n;
  return n;
}

// The rows share one world, so each builds its own scene and tears it down. The camera stands to
// the right and looks at the target while the barrel fires from the shooter, and the cover row
// depends on these being two different lines.
TEST_F(WeaponYard, PlayerShotHitsWhatTheBarrelReaches) {
  struct Case {
    const char* name;
    int targetLayer;
    bool wallInTheWay;
    int damage;
    const char* decalOn;  // "Cover", "Backstop" or nothing
  };
  const Case cases[] = {
      {"body on a hittable layer", engine::layers::Humanoid, false, 25, nullptr},
      {"body on the ignore-raycast layer", engine::layers::IgnoreRaycast, false, 0, "Backstop"},
      {"wall between barrel and crosshair", engine::layers::Humanoid, true, 0, "Cover"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HumanoidParts shooter = Character("Player", {0, 0.05f, 0}, HumanoidCore::Type::Player, "Player",
                                      engine::layers::Player);
    HumanoidParts target =
        Character("Npc", {0, 0.05f, 10}, HumanoidCore::Type::Npc, "Npc", c.targetLayer);
    engine::GameObject* backstop = AddBox(world, "Backstop", {0, 1.5f, 20.5f}, {20, 3, 1});
    // Out of the camera's line (it passes 0.6 m to the side there), across the barrel's.
    engine::GameObject* cover =
        c.wallInTheWay ? AddBox(world, "Cover", {0, 1.2f, 5}, {0.4f, 1.0f, 0.2f}) : nullptr;
    engine::Camera* cam = PlayerCamera({1.5f, 1.5f, -2}, {0, 1.0f, 10});
    WeaponBase* gun = Mount(shooter, Settings());
    gun->Shoot();
    world.Step(1, kDt);
    auto* health = target.root->GetComponent<FakeHealth>();
    EXPECT_EQ(health->health, 100 - c.damage);
    // The null test comes first because building a std::string from a null pointer is undefined.
    // In the ignore-raycast row the shot passes through the body and marks the backstop behind it.
    EXPECT_EQ(DecalsUnder(backstop), c.decalOn && std::string(c.decalOn) == "Backstop" ? 1u : 0u);
    if (cover) {
      EXPECT_EQ(DecalsUnder(cover), 1u);
    }
    EXPECT_TRUE(shooter.root->GetComponent<FakeHealth>()->hits.empty());
    // Anything left standing would be in the next row's line of fire. The cover is destroyed
    // separately because it is null in the rows without a wall.
    for (engine::GameObject* o : {shooter.root, target.root, backstop, &cam->gameObject()})
      world.DestroyImmediate(o);
    if (cover) world.DestroyImmediate(cover);
  }
}

TEST_F(WeaponYard, NpcShotDamagesItsTargetWhoHuntsBack) {
  HumanoidParts shooter = Character("Npc", {0, 0.05f, 0}, HumanoidCore::Type::Npc, "Npc");
  HumanoidParts victim = Character("Npc", {0, 0.05f, 8}, HumanoidCore::Type::Npc, "Npc");
  auto* hunter = victim.root->AddComponent<FakeHunter>();
  // The barrel sits at chest height; the target's origin is at its feet, so aim at its chest.
  engine::GameObject* chest = world.CreateObject("Chest", victim.body);
  chest->transform().SetLocalPosition({0, 1.4f, 0});
  shooter.root->AddComponent<FakeHunter>()->target = chest;
  WeaponBase* gun = Mount(shooter, Settings());
  gun->Shoot();
  // Comparing the whole list checks the damage and that it landed once. No step follows Shoot, so
  // with the aim already up the hit must land inside the call.
  EXPECT_EQ(victim.root->GetComponent<FakeHealth>()->hits, std::vector<int>{25});
  // The victim's new target is the shooter's body object, not its root.
  EXPECT_EQ(hunter->GetTarget(), shooter.body);
  EXPECT_EQ(CountNamed(world, "BulletHole"), 0u);  // no decals on characters
}

TEST_F(WeaponYard, OwnColliderTakesNoDamageAndNoDecal) {
  struct Case {
    const char* name;
    bool own;
  };
  const Case cases[] = {{"the shooter's own body", true}, {"another body", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // "Enemy" bodies take decals, so a missing decal shows the own-body rule.
    HumanoidParts shooter = Character("Npc", {0, 0.05f, 0}, HumanoidCore::Type::Npc, "Enemy");
    HumanoidParts other = Character("Npc", {0, 0.05f, 5}, HumanoidCore::Type::Npc, "Enemy");
    WeaponBase* gun = Mount(shooter, Settings());
    const float z = c.own ? 0.0f : 5.0f;
    engine::RaycastHit hit;
    // Casts from the side at height 1 to get a real hit on the chosen body: z = 0 strikes the
    // shooter, z = 5 the other. HandleHit then receives it directly, whatever the barrel points
    // at.
    ASSERT_TRUE(engine::Physics(world).Raycast({3, 1, z}, {-1, 0, 0}, hit));
    gun->HandleHit(hit);
    HumanoidParts& struck = c.own ? shooter : other;
    EXPECT_EQ(struck.root->GetComponent<FakeHealth>()->hits.size(), c.own ? 0u : 1u);
    EXPECT_EQ(DecalsUnder(struck.body), c.own ? 0u : 1u);
    world.DestroyImmediate(shooter.root);
    world.DestroyImmediate(other.root);
  }
}

}  // namespace
}  // namespace weapontest
