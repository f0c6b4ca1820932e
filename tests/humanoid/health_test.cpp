// Health: damage, healing, death once, the kill report, revival, and hits on a ragdoll's bones.
#include <climits>
#include <vector>

#include "framework/session/PLX_GameManager.h"
#include "humanoid/player/HumanoidHealth.h"
#include "humanoid/weapon/ProjectileBase.h"
#include "humanoid_fixture.h"

namespace humanoidtest {
namespace {

using RagdollState = HumanoidRagdoll::RagdollState;

/// An NPC walker as far as a death uses it.
class FakeWalker : public engine::Component, public Zerezevo_Zezezo::Npc::INpcWalker {
 public:
  // A count rather than a flag, so that a second stop from repeated blows would show.
  int stops = 0;
  void StopWalking() override { ++stops; }
};

// Builds characters with health and a ragdoll, which the base fixture's Spawn leaves out, and
// records what their health event reports.
class HealthYard : public YardTest {
 protected:
  HumanoidParts Character(const std::string& name, HumanoidCore::Type type, Vec3 at = {}) {
    HumanoidDef def;
    def.name = name;
    def.type = type;
    def.position = at;
    def.layer = engine::layers::Humanoid;
    def.withRagdoll = true;
    def.withHealth = true;
    HumanoidParts p = BuildHumanoidParts(world, def);
    // Emptied for each new character, so the record never mixes two of them. The subscription
    // captures the fixture, which outlives the characters.
    changes.clear();
    p.health->OnHealthChange.Subscribe([this](int hp) { changes.push_back(hp); });
    return p;
  }
  std::vector<int> changes;
};

// Each case sets a starting health, applies its steps in order and then compares health, status,
// ragdoll and the reported changes. Results are clamped: 30 - 50 gives 0 and 80 + 50 gives 100. A
// repeated blow on a dead body adds no second 0 to the list.
TEST_F(HealthYard, DamageHealingAndDeathOnce) {
  enum Op { Hit, Heal, Kill };
  struct Step {
    Op op;
    int amount;
  };
  struct Case {
    const char* name;
    HumanoidCore::Type type;
    int start;
    std::vector<Step> steps;
    int health;
    bool dead;
    std::vector<int> changes;  // what the player's display is told
  };
  const auto P = HumanoidCore::Type::Player, N = HumanoidCore::Type::Npc;
  const Case cases[] = {
      {"a hit takes health", P, 100, {{Hit, 30}}, 70, false, {70}},
      {"healing stops at the maximum", P, 80, {{Heal, 50}}, 100, false, {100}},
      {"a hit to exactly 0 kills", P, 25, {{Hit, 25}}, 0, true, {0}},
      {"overkill kills once, told once", P, 30, {{Hit, 50}}, 0, true, {0}},
      {"nothing after death", P, 30, {{Hit, 50}, {Hit, 10}, {Heal, 40}, {Kill, 0}}, 0, true, {0}},
      {"a huge hit does not wrap round", P, 10, {{Hit, INT_MAX}, {Hit, INT_MAX}}, 0, true, {0}},
      {"negative damage is refused", P, 50, {{Hit, -20}}, 50, false, {}},
      {"negative healing is refused", P, 50, {{Heal, -20}}, 50, false, {}},
      {"an NPC's changes are not raised", N, 40, {{Hit, 10}, {Hit, 40}}, 0, true, {}},
  };
  float x = -20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own spot 4 m along, from x = -16 for the first to 16 for the ninth, which
    // stays on the 60 m wide ground.
    HumanoidParts p = Character("Guard", c.type, {x += 4, 0.05f, 0});
    Run(0.2f);
    // Setting the start value must raise no event, as the expected lists hold only what the steps
    // cause.
    p.health->SetHealth(c.start);
    engine::LogCapture cap;
    for (const Step& s : c.steps) {
      if (s.op == Hit) p.health->Damage(s.amount);
      if (s.op == Heal) p.health->Heal(s.amount);
      if (s.op == Kill) p.health->Kill();
    }
    EXPECT_EQ(p.health->GetHealth(), c.health);
    EXPECT_EQ(p.health->IsDead(), c.dead);
    EXPECT_EQ(changes, c.changes);
    // Checked both ways: the warning must appear in the negative cases and in no other. The case
    // is recognised by its name, so a new refusal case has to start with "negative".
    EXPECT_EQ(cap.Contains(engine::LogLevel::Warning, "refused negative"),
              std::string(c.name).starts_with("negative"));
    EXPECT_EQ(p.core->humanoidStatus,
              c.dead ? HumanoidCore::Status::Dead : HumanoidCore::Status::Active);
    EXPECT_EQ(p.ragdoll->state, c.dead ? RagdollState::Ragdolled : RagdollState::Animated);
    world.DestroyImmediate(p.root);
  }
}

// All three are of type Npc; only the object's name decides whether the death counts, and a
// revival before the delay is over cancels the report.
TEST_F(HealthYard, KilledNpcIsReportedHalfASecondLaterOnce) {
  struct Case {
    const char* name;
    const char* objectName;
    bool reviveInBetween;
    int reports;
  };
  const Case cases[] = {
      {"an \"Npc\" counts", "Npc", false, 1},
      {"another name does not", "Guard", false, 0},
      {"revived before the report", "Npc", true, 0},
  };
  int reports = 0;
  // Captures a local counter. The fixture resets the links when the test ends, so the callback
  // does not stay behind for the next one.
  GameLinks::Get().completeObjective = [&] { ++reports; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reports = 0;
    HumanoidParts p = Character(c.objectName, HumanoidCore::Type::Npc);
    auto* walker = p.root->AddComponent<FakeWalker>();
    Run(0.2f);
    // Non-zero input, so that the zeros checked after death prove it was cleared.
    p.core->xAxis = 0.5f;
    p.core->yAxis = 1;
    p.health->Damage(150);
    p.health->Damage(10);  // a second hit in the same burst
    p.health->Kill();
    EXPECT_EQ(walker->stops, 1);
    EXPECT_EQ(p.core->xAxis, 0);
    EXPECT_EQ(p.core->yAxis, 0);
    // At 0.4 s the report must still be pending, and 0.2 s more takes it past the half second. The
    // two seconds after that would reveal a repeat from the extra blows.
    Run(0.4f);
    EXPECT_EQ(reports, 0);
    if (c.reviveInBetween) p.health->Revive();
    Run(0.2f);
    EXPECT_EQ(reports, c.reports);
    Run(2.0f);
    EXPECT_EQ(reports, c.reports);
    world.DestroyImmediate(p.root);
  }
}

// Both callbacks are installed, so the test shows that this level uses the one and leaves the
// other alone.
TEST_F(HealthYard, OnLevelNineTheKillIsReportedThroughTheDamageComponent) {
  int levelReports = 0, damageReports = 0;
  GameLinks::Get().completeObjective = [&] { ++levelReports; };
  GameLinks::Get().callObjectiveComplete = [&](engine::GameObject& o) {
    // Adds 1 only when the object handed over is the character itself, by name.
    damageReports += o.name() == "Npc";
    return true;
  };
  // The session is a single instance that outlives the test body, so without this guard its level
  // number would carry over into later tests.
  struct EndSession {
    ~EndSession() { VelmarGames::Pellux::PLX_GameManager::DestroyInstance(); }
  } endSession;
  auto& session = VelmarGames::Pellux::PLX_GameManager::Instance();
  session.CurrentLevel = HumanoidHealth::kDamageReportLevel;
  HumanoidParts p = Character("Npc", HumanoidCore::Type::Npc);
  Run(0.2f);
  p.health->Damage(100);
  Run(0.6f);
  EXPECT_EQ(damageReports, 1);
  EXPECT_EQ(levelReports, 0);
}

// The base fixture has reset the links and none is set here, so there is nobody to report to. The
// warning comes with the delayed report, hence the 0.6 s.
TEST_F(HealthYard, KillWithoutALevelManagerSaysTheKillGoesUnreported) {
  HumanoidParts p = Character("Npc", HumanoidCore::Type::Npc);
  Run(0.2f);
  engine::LogCapture cap;
  p.health->Damage(200);
  Run(0.6f);
  EXPECT_TRUE(cap.Contains(engine::LogLevel::Warning, "the kill is not reported"));
}

// 100 falls to 40 and then to 0; the third hit finds a dead body, so there is one call and no
// further change. Revival adds 100 to the same list, and the next hit of 30 adds 70.
TEST_F(HealthYard, PlayerDownIsHandedToTheGameAndRevivalBringsThemBack) {
  int downs = 0;
  GameLinks::Get().playerKilled = [&](engine::GameObject&) { ++downs; };
  HumanoidParts p = Character("Player", HumanoidCore::Type::Player);
  Run(0.2f);
  p.health->Damage(60);
  p.health->Damage(60);
  p.health->Damage(60);
  EXPECT_EQ(downs, 1);
  EXPECT_EQ(changes, (std::vector<int>{40, 0}));
  Run(3.0f);  // the body comes to rest
  p.health->Revive();
  EXPECT_FALSE(p.health->IsDead());
  EXPECT_EQ(p.health->GetHealth(), 100);
  EXPECT_EQ(p.core->humanoidStatus, HumanoidCore::Status::Active);
  // Revival takes the ragdoll into its blend first; only after the following second is the body
  // fully animated again.
  EXPECT_EQ(p.ragdoll->state, RagdollState::BlendToAnim);  // getting up
  Run(1.0f);
  EXPECT_EQ(p.ragdoll->state, RagdollState::Animated);
  p.health->Damage(30);  // hits count again
  EXPECT_EQ(p.health->GetHealth(), 70);
  EXPECT_EQ(changes, (std::vector<int>{40, 0, 100, 70}));
}

TEST_F(HealthYard, ExplosionAmongTheBonesDamagesTheBodyOnce) {
  HumanoidParts p = Character("Npc", HumanoidCore::Type::Npc, {0, 0.05f, 0});
  Run(0.3f);
  engine::GameObject* o = world.CreateObject("Projectile");
  o->transform().SetPosition({0, 1, 2});  // two metres from the hips, every bone in range
  auto* projectile = o->AddComponent<Zerezevo_Zezezo::Weapon::ProjectileBase>();
  projectile->damage = 70;
  projectile->explosionRadius = 6;
  // Explode runs with no world step before it, so the moved transforms must be handed to the
  // physics here.
  engine::Physics(world).SyncTransforms();
  projectile->Explode();
  // Half of the 70 counts at this distance, leaving 65. Every bone lies in range, so counting the
  // blast for just one more bone would already leave 30.
  EXPECT_EQ(p.health->GetHealth(), 100 - 70 / 2);
  EXPECT_FALSE(p.health->IsDead());
  // The blast throws the body down although it survives: a ragdoll does not imply death here.
  EXPECT_EQ(p.ragdoll->state, RagdollState::Ragdolled);
}

}  // namespace
}  // namespace humanoidtest
