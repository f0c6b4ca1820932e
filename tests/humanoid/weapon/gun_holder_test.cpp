// A gun held by something that is not a humanoid core (an armed guard's own AI): it always aims,
// fires from the barrel at the holder's aim point and hands every landed ray to the holder.
#include "weapon_fixture.h"

namespace weapontest {
namespace {

class RecordingHolder : public engine::Component, public Zerezevo_Zezezo::Weapon::IGunHolder {
 public:
  bool aims = true;
  Vec3 at{};
  std::vector<std::string> hit;  // names of what each landed ray hit
  bool AimPoint(Vec3& out) const override {
    out = at;
    return aims;
  }
  void OnShotHit(const engine::RaycastHit& h) override { hit.push_back(h.gameObject()->name()); }
};

class NotAHolder : public engine::Component {};

struct HeldGun {
  RecordingHolder* holder = nullptr;
  WeaponBase* gun = nullptr;
};

HeldGun Hold(engine::World& world, const WeaponBase::WeaponSettings& s) {
  HeldGun h;
  engine::GameObject* guard = world.CreateObject("Guard");
  h.holder = guard->AddComponent<RecordingHolder>();
  engine::GameObject* g = world.CreateObject("Gun", guard);
  g->transform().SetLocalPosition({0, 1.4f, 0});
  world.CreateObject("Barrel", g)->transform().SetLocalPosition({0, 0, 0.5f});
  h.gun = g->AddComponent<WeaponBase>();
  h.gun->weaponSettings = s;
  h.gun->SetHolder(h.holder);
  world.Step(1, kDt);
  return h;
}

TEST_F(WeaponYard, AHeldGunFiresAtItsHoldersAimPoint) {
  struct Case {
    const char* name;
    bool aims;
    const char* landsOn;
  };
  const Case cases[] = {
      {"aimed at the target to the side", true, "Target"},
      {"no aim point: straight along the barrel", false, "Ahead"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine::GameObject* target = AddBox(world, "Target", {4, 1.4f, 4}, {1, 1, 1});
    engine::GameObject* ahead = AddBox(world, "Ahead", {0, 1.4f, 8}, {1, 1, 1});
    HeldGun h = Hold(world, Settings(12, 0, 0.3f));
    h.holder->aims = c.aims;
    h.holder->at = target->transform().position();
    h.gun->Shoot();  // no aim to wait for
    EXPECT_EQ(h.gun->ShotsFired(), 1);
    EXPECT_EQ(h.holder->hit, std::vector<std::string>{c.landsOn});
    h.gun->Shoot();  // within the fire rate
    Run(0.35f);
    h.gun->Shoot();
    EXPECT_EQ(h.gun->ShotsFired(), 2);
    for (engine::GameObject* o : {target, ahead, &h.holder->gameObject()})
      world.DestroyImmediate(o);
  }
}

TEST_F(WeaponYard, AHolderThatCannotHoldAGunIsRefusedWithALogLine) {
  engine::LogCapture log;
  engine::GameObject* o = world.CreateObject("Crate");
  auto* gun = world.CreateObject("Gun", o)->AddComponent<WeaponBase>();
  gun->SetHolder(o->AddComponent<NotAHolder>());
  world.Step(1, kDt);
  EXPECT_EQ(gun->Holder(), nullptr);
  EXPECT_EQ(log.Count(engine::LogLevel::Warning, "cannot hold a gun"), 1u);
  gun->Shoot();
  EXPECT_EQ(gun->ShotsFired(), 0);
}

}  // namespace
}  // namespace weapontest
