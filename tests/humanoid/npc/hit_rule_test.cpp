// A gun hit on a walker's character makes it hunt the shooter, but only on a character object
// named "Npc" and tagged "Npc".
#include "humanoid/npc/NpcBehaviour.h"
#include "humanoid/weapon/weapon_fixture.h"

namespace weapontest {
namespace {

using Zerezevo_Zezezo::Npc::NpcBehaviour;

TEST_F(WeaponYard, AHitOnAnNpcNamedAndTaggedNpcMakesItHuntTheShooter) {
  struct Case {
    const char* name;
    std::string victimName, victimTag;
    bool hunts;
  };
  const Case cases[] = {
      {"named and tagged Npc", "Npc", "Npc", true},
      {"named Npc, tagged Enemy", "Npc", "Enemy", false},
      {"tagged Npc, named otherwise", "Guard", "Npc", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine::LogCapture quiet;  // no navigation here: the walker says so and stands
    HumanoidParts shooter = Character("Npc", {0, 0.05f, 0}, HumanoidCore::Type::Npc, "Npc");
    HumanoidParts victim =
        Character(c.victimName, {0, 0.05f, 8}, HumanoidCore::Type::Npc, c.victimTag);
    auto* walker = victim.root->AddComponent<NpcBehaviour>();
    walker->aiType = NpcBehaviour::AITarget::Idle;
    engine::GameObject* chest = world.CreateObject("Chest", victim.body);
    chest->transform().SetLocalPosition({0, 1.4f, 0});
    shooter.root->AddComponent<FakeHunter>()->target = chest;
    WeaponBase* gun = Mount(shooter, Settings());
    gun->Shoot();
    EXPECT_EQ(walker->GetTarget(), c.hunts ? shooter.body : nullptr);
    EXPECT_EQ(walker->aiType,
              c.hunts ? NpcBehaviour::AITarget::Target : NpcBehaviour::AITarget::Idle);
    for (engine::GameObject* o : {shooter.root, victim.root})
      world.DestroyImmediate(o);
  }
}

}  // namespace
}  // namespace weapontest
