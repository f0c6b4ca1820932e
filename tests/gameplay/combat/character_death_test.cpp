// What every character built by the factory does when it dies in the prison game: it drops into
// its ragdoll, and a killed guard reports its kill once, through its damage receiver on the
// gun day and through the level manager's objective step on the others.
#include <engine/physics.h>
#include <engine/world.h>
#include <gtest/gtest.h>

#include <string>

#include "framework/session/PLX_GameManager.h"
#include "gameplay/combat/Damage.h"
#include "humanoid/player/GameLinks.h"
#include "humanoid/player/HumanoidFactory.h"
#include "support/session_fixture.h"

namespace {

using engine::Vec3;
using Zerezevo_Zezezo::Player::GameLinks;
using Zerezevo_Zezezo::Player::HumanoidCore;
using Zerezevo_Zezezo::Player::HumanoidDef;
using Zerezevo_Zezezo::Player::HumanoidParts;
using RagdollState = Zerezevo_Zezezo::Player::HumanoidRagdoll::RagdollState;

constexpr float kDt = 0.02f;

struct DeathYard : testsupport::SessionTest {
  DeathYard() {
    GameLinks::Reset();
    engine::GameObject* ground = world.CreateObject("Ground");
    ground->SetLayer(engine::layers::Ground);
    ground->transform().SetPosition({0, -0.5f, 0});
    ground->AddComponent<engine::BoxCollider>()->SetSize({40, 1, 40});
  }
  ~DeathYard() override { GameLinks::Reset(); }

  HumanoidParts Character(const std::string& name, HumanoidCore::Type type, const Vec3& at) {
    HumanoidDef def;  // the factory's defaults, as the game's scenes build their people
    def.name = name;
    def.type = type;
    def.position = at;
    HumanoidParts p = Zerezevo_Zezezo::Player::BuildHumanoidParts(world, def);
    world.Step(10, kDt);
    return p;
  }
  void Run(float seconds) { world.Step(static_cast<int>(seconds / kDt + 0.5f), kDt); }
};

TEST_F(DeathYard, EveryCharacterGoesLimpWhenItsHealthRunsOut) {
  struct Case {
    const char* name;
    HumanoidCore::Type type;
    bool handedToTheGame;  // the player's fall goes to revival
  };
  const Case cases[] = {
      {"the player", HumanoidCore::Type::Player, true},
      {"a guard", HumanoidCore::Type::Npc, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int downs = 0;
    GameLinks::Get().playerKilled = [&](engine::GameObject&) { ++downs; };
    HumanoidParts p = Character("Npc", c.type, {0, 0.05f, 0});
    ASSERT_NE(p.health, nullptr);
    ASSERT_NE(p.ragdoll, nullptr);
    EXPECT_EQ(p.ragdoll->state, RagdollState::Animated);
    p.health->Damage(60);
    EXPECT_EQ(p.ragdoll->state, RagdollState::Animated);
    p.health->Damage(60);
    EXPECT_EQ(p.ragdoll->state, RagdollState::Ragdolled);
    EXPECT_EQ(p.core->humanoidStatus, HumanoidCore::Status::Dead);
    EXPECT_FALSE(p.core->playerAnimator->enabled());
    p.health->Damage(60);  // a dead body is not knocked down again
    Run(1);
    EXPECT_EQ(p.ragdoll->state, RagdollState::Ragdolled);
    EXPECT_EQ(downs, c.handedToTheGame ? 1 : 0);
    world.DestroyImmediate(p.root);
  }
}

TEST_F(DeathYard, AKilledGuardReportsItsKillOnce) {
  struct Case {
    const char* name;
    int level;
    float eventAfter;  // seconds from the kill to the report
    bool throughDamage;
  };
  const Case cases[] = {
      {"the gun day: the guard's Deathevent", 9, 3.0f, true},
      {"any other day: the level manager's objective step", 4, 0.5f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VelmarGames::Pellux::PLX_GameManager::Instance().CurrentLevel = c.level;
    HumanoidParts guard = Character("Npc", HumanoidCore::Type::Npc, {0, 0.05f, 0});
    guard.root->SetTag("Enemy");
    auto* receiver = guard.root->AddComponent<Damage>();  // installs the gun day's report
    int events = 0, objectives = 0;
    receiver->Deathevent.Subscribe([&] { ++events; });
    GameLinks::Get().completeObjective = [&] { ++objectives; };
    world.Step(1, kDt);

    guard.health->Damage(500);
    guard.health->Damage(500);  // shot again as it falls
    guard.health->Kill();
    Run(c.eventAfter - 0.1f);
    EXPECT_EQ(events + objectives, 0);
    Run(0.2f);
    EXPECT_EQ(events, c.throughDamage ? 1 : 0);
    EXPECT_EQ(objectives, c.throughDamage ? 0 : 1);
    Run(4);
    EXPECT_EQ(events + objectives, 1);
    world.DestroyImmediate(guard.root);
  }
}

}  // namespace
