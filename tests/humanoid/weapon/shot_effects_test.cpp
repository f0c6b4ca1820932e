// What a shot shows, as components the renderer draws: the muzzle flash, the tracer from the
// barrel to where the bullet ends, the burst at the hit, the bullet hole and the victim's flash.
#include <engine/render/effects.h>

#include "weapon_fixture.h"

namespace weapontest {
namespace {

std::vector<engine::LineRenderer*> Tracers(engine::World& w) {
  std::vector<engine::LineRenderer*> out;
  for (engine::FadingLine* f : w.FindObjectsOfType<engine::FadingLine>())
    if (auto* line = f->gameObject().GetComponent<engine::LineRenderer>()) out.push_back(line);
  return out;
}

size_t BurstsNamed(engine::World& w, const std::string& name) {
  size_t n = 0;
  for (engine::ParticleEmitter* e : w.FindObjectsOfType<engine::ParticleEmitter>())
    if (e->gameObject().name() == name && e->aliveCount() > 0) ++n;
  return n;
}

TEST_F(WeaponYard, AShotShowsItsFlashTracerAndWhatItHit) {
  struct Case {
    const char* name;
    int layer;          // of the thing in the way; -1 for nothing there
    const char* tag;    // of the thing in the way
    bool character;     // a body (with health) stands there instead of a block
    Vec3 aim;           // the point the shooter aims at
    float tracerEndZ;   // where the bullet stops, when it hits
    const char* burst;  // the impact's particles; null for none
    bool decal;
  };
  const Case cases[] = {
      {"wall", engine::layers::Default, "Wall", false, {0, 1.4f, 8}, 7.8f, "Sparks", true},
      {"water", engine::layers::Water, "Untagged", false, {0, 1.4f, 8}, 7.8f, "Splash", true},
      {"character", engine::layers::Humanoid, "Npc", true, {0, 1.2f, 8}, 7.7f, "Blood", false},
      {"nothing within range", -1, "", false, {0, 1.4f, 100}, 0, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HumanoidParts shooter = Character("Shooter", {0, 0.05f, 0}, HumanoidCore::Type::Npc, "Npc");
    auto* hunter = shooter.root->AddComponent<FakeHunter>();
    engine::GameObject* mark = world.CreateObject("Mark");
    mark->transform().SetPosition(c.aim);
    hunter->target = mark;
    engine::GameObject* thing = nullptr;
    HumanoidParts victim;
    if (c.character) {
      victim = Character("Npc", {0, 0.05f, 8}, HumanoidCore::Type::Npc, "Npc");
      thing = victim.root;
    } else if (c.layer >= 0) {
      thing = AddBox(world, "Block", {0, 1.5f, 8}, {4, 3, 0.4f}, c.layer, c.tag);
    }
    WeaponBase* gun = MountPrefab(shooter, "Weapons/Rifle");
    ASSERT_NE(gun, nullptr);
    gun->weaponSettings.range = 30;
    gun->weaponSettings.recoil = gun->currentRecoil = 0;
    gun->Shoot();
    world.Step(1, kDt);

    Zerezevo_Zezezo::Weapon::WeaponEffect* flash = gun->effects.muzzleFlashFX.Get();
    ASSERT_NE(flash, nullptr);
    ASSERT_NE(flash->Emitter(), nullptr);
    EXPECT_GT(flash->Emitter()->aliveCount(), 0);

    std::vector<engine::LineRenderer*> tracers = Tracers(world);
    ASSERT_EQ(tracers.size(), 1u);
    const std::vector<Vec3>& line = tracers[0]->positions();
    ASSERT_EQ(line.size(), 2u);
    EXPECT_LT(engine::Distance(line.front(), gun->barrel->transform().position()), 0.1f);
    if (c.layer >= 0)
      EXPECT_NEAR(line.back().z, c.tracerEndZ, 0.05f);
    else
      EXPECT_NEAR(engine::Distance(line.front(), line.back()), 30, 0.3f);  // the gun's range

    for (const char* name : {"Sparks", "Splash", "Blood"}) {
      const bool want = c.burst && std::string(name) == c.burst;
      EXPECT_EQ(BurstsNamed(world, name) > 0, want) << name;
    }
    EXPECT_EQ(CountNamed(world, "BulletHole") > 0, c.decal);
    if (c.decal) {
      EXPECT_EQ(engine::Effects(world).decalCount(), 1);
    }
    if (c.character) {
      auto* hit = victim.root->GetComponent<engine::HitFlash>();
      ASSERT_NE(hit, nullptr);
      EXPECT_EQ(hit->flashes(), 1);
      EXPECT_GT(hit->strength(), 0);
    }

    // Everything the shot left goes on its own; the decals stay until their own timer.
    Run(1.0f);
    EXPECT_TRUE(Tracers(world).empty());
    for (const char* name : {"Sparks", "Splash", "Blood", "Dust"})
      EXPECT_EQ(CountNamed(world, name), 0u) << name;
    for (engine::GameObject* o : {shooter.root, mark, thing})  // the holes go with their block
      if (o) world.DestroyImmediate(o);
  }
}

}  // namespace
}  // namespace weapontest
