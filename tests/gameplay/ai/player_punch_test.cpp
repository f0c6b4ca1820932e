// The player's own fists reaching a guard: the striking colliders of the factory's body, on only
// while the core attacks, and a swing landing once on the guard's trigger volume.
#include <engine/physics.h>

#include <string>

#include "gameplay/ai/ai_fixture.h"
#include "gameplay/combat/PlayerAnimatorRefrence.h"
#include "humanoid/player/HumanoidFactory.h"
#include "humanoid/player/HumanoidStrikers.h"

namespace {

using aitest::AiYard;
using engine::Vec3;
using Zerezevo_Zezezo::Player::HumanoidCore;
using Zerezevo_Zezezo::Player::HumanoidDef;
using Zerezevo_Zezezo::Player::HumanoidParts;
using Zerezevo_Zezezo::Player::HumanoidStrikers;

constexpr float kBarePunch = 3.5f;  // a guard's own damage per punch
constexpr float kIronRod = 5;

// The factory's player standing at the yard's centre, facing +z, as the live body.
struct PunchYard : AiYard {
  HumanoidParts body;

  PunchYard() {
    PlacePlayer({10, 0, -10});  // the fixture's stand-in body, out of the way
    HumanoidDef def;
    def.name = "Inmate";
    def.position = {0, 0.02f, 0};
    body = Zerezevo_Zezezo::Player::BuildHumanoidParts(world, def);
    manager->PlayerDatas[0].PlayersGameObject = body.root;
    manager->PlayerDatas[0].AnimatorPlayers = body.body;
    StepFor(0.3f);  // standing
  }

  /// A guard just ahead whose trigger volume takes in where the player's hands and feet are.
  NpcTeaseBehave* GuardAhead(float health) {
    NpcTeaseBehave* g = Guard({0, 0, 0.75f}, {}, 0.1f);  // too small a radius to notice anyone
    // The volume stands for the whole guard: a fist that went on into a body collider later
    // than the 0.2 s clear would be a second entry.
    g->GetComponent<engine::CapsuleCollider>()->SetEnabled(false);
    auto* volume = g->gameObject().AddComponent<engine::BoxCollider>();
    volume->SetIsTrigger(true);
    // Large enough to hold every pose of a swing, so each swing enters it once.
    volume->SetSize({1.8f, 2.2f, 2.8f});
    volume->SetCenter({0, 1.1f, -0.3f});
    g->maxhealth = static_cast<int>(health + 0.5f);
    world.Step(1, aitest::kDt);
    g->currenthealth = health;
    return g;
  }

  HumanoidCore& core() { return *body.core; }
  void Swing() { core().UseWeapon(); }
  // The swing's animation end clears the attack and the combo, as its event does.
  void EndSwing() {
    core().isAttacking = false;
    for (const char* b : {"CanAttack", "CanAttackCombo", "CanAttackComboFinish"})
      core().playerAnimator->SetBool(b, false);
  }
};

bool AllStrikers(const HumanoidStrikers& s, bool on) {
  for (const auto& h : s.strikers)
    if (!h || h->enabled() != on) return false;
  return true;
}

TEST_F(PunchYard, ThePlayersFistsAndFeetStrikeOnlyWhileAttacking) {
  ASSERT_NE(body.strikers, nullptr);
  for (const auto& h : body.strikers->strikers) {
    ASSERT_TRUE(h);
    EXPECT_TRUE(h->isTrigger());
    EXPECT_TRUE(h->gameObject().CompareTag("PunchCollider"));
  }
  EXPECT_TRUE(AllStrikers(*body.strikers, false));
  Swing();
  world.Step(1, aitest::kDt);
  EXPECT_TRUE(AllStrikers(*body.strikers, true));
  EndSwing();
  world.Step(1, aitest::kDt);
  EXPECT_TRUE(AllStrikers(*body.strikers, false));

  // A body knocked down strikes nothing, even mid-swing.
  Swing();
  core().ToggleRagdoll();
  world.Step(1, aitest::kDt);
  EXPECT_TRUE(AllStrikers(*body.strikers, false));

  // An NPC body has no player fists.
  HumanoidDef npc;
  npc.type = HumanoidCore::Type::Npc;
  npc.position = {5, 0.02f, 5};
  EXPECT_EQ(Zerezevo_Zezezo::Player::BuildHumanoidParts(world, npc).strikers, nullptr);
}

TEST_F(PunchYard, ASwingLandsOnceOnAGuardAndADeadGuardTakesNoMore) {
  struct Case {
    const char* name;
    float health;
    int swings;
    float hold;  // seconds each swing lasts
    float gap;   // seconds from the end of a swing to the next
    float healthAfter;
    bool dead;
    bool ironRod = false;
  };
  const Case cases[] = {
      {"standing in reach without a swing", 100, 0, 0, 0, 100, false},
      {"one swing, all four strikers in the volume", 100, 1, 0.6f, 0, 100 - kBarePunch, false},
      {"two swings", 100, 2, 0.6f, 0.3f, 100 - 2 * kBarePunch, false},
      {"a quick second swing within 0.2 s of the first hit", 100, 2, 0.05f, 0.05f, 100 - kBarePunch,
       false},
      {"the swing that kills, then one at the body", kBarePunch, 2, 0.6f, 0.3f, 0, true},
      {"a swing with the iron rod in hand", 100, 1, 0.6f, 0, 100 - kIronRod, false, true},
  };
  engine::GameObject* level = world.CreateObject("IronRod");
  auto* rod = level->AddComponent<PlayerAnimatorRefrence>();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NpcTeaseBehave* g = GuardAhead(c.health);
    rod->ispicked = c.ironRod;
    StepFor(0.5f);  // the player's idle fists sit inside the guard's volume, switched off
    for (int i = 0; i < c.swings; ++i) {
      Swing();
      StepFor(c.hold);  // the strikers stay in the volume for the whole swing
      EndSwing();
      StepFor(c.gap);
    }
    StepFor(0.3f);
    EXPECT_FLOAT_EQ(g->currenthealth, c.healthAfter);
    EXPECT_EQ(g->isDeath, c.dead);
    EndSwing();
    world.Step(1, aitest::kDt);
    world.DestroyImmediate(&g->gameObject());
  }
}

TEST_F(PunchYard, AnInmateTakesOneHitPerSwing) {
  NpcBehaveforNewAI* inmate = nullptr;
  Character({0, 0, 0.75f}, "Inmate", [&](engine::GameObject& o) {
    inmate = o.AddComponent<NpcBehaveforNewAI>();
    o.GetComponent<engine::CapsuleCollider>()->SetEnabled(false);  // the volume is the body
    auto* volume = o.AddComponent<engine::BoxCollider>();
    volume->SetIsTrigger(true);
    volume->SetSize({1.8f, 2.2f, 2.8f});
    volume->SetCenter({0, 1.1f, -0.3f});
  });
  StepFor(0.5f);
  const float before = inmate->currenthealth;
  for (int i = 0; i < 2; ++i) {
    Swing();
    StepFor(0.6f);
    EndSwing();
    StepFor(0.3f);
  }
  EXPECT_FLOAT_EQ(inmate->currenthealth, before - 2 * inmate->demage);
}

}  // namespace
