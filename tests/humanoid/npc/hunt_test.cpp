// Hunting: when a walker shoots, fights hand to hand, keeps at it or lets go, and what sends it
// back to its route.
#include "npc_fixture.h"

namespace npctest {
namespace {

// Shooting and melee each use two distances: a near one to start and a farther one to stop.
// Between them the result depends on what the walker did in the frame before, which is why the
// same distance appears in pairs of rows with different outcomes.
TEST(NpcHunt, EngagesAndLetsGoByTheDistanceThresholds) {
  struct Case {
    const char* name;
    float distance;
    bool armed;
    int clip, reserve;
    bool drawn;  // the gun is out before the frame
    bool wasShooting, wasAttacking;
    // After one frame:
    AITarget mode;
    bool shooting, attacking;
    // Shots recorded by the test gun over the single frame; checked only for armed rows.
    int shots;
    bool drawnAfter;
  };
  // The rows bracket the thresholds. Shooting starts at 9 but not at 11, and an ongoing fight
  // holds at 11 and ends at 13. Melee starts at 1 but not at 1.6, and holds at 1.6 but not at 2.4.
  // Tracking holds at 49 and ends at 50. Changing a default distance can move a row to the other
  // side of its threshold.
  const Case cases[] = {
      {"inside distanceToShoot: draws and fires", 9, true, 12, 36, false, false, false,
       AITarget::Target, true, false, 1, true},
      {"between the shoot distances, not shooting yet: no start", 11, true, 12, 36, false, false,
       false, AITarget::Target, false, false, 0, true},
      {"between the shoot distances, already shooting: keeps on", 11, true, 12, 36, true, true,
       false, AITarget::Target, true, false, 1, true},
      {"at the lost distance: stops", 13, true, 12, 36, true, true, false, AITarget::Target, false,
       false, 0, true},
      {"a clip empty but a reserve left still fires (reloads)", 5, true, 0, 36, true, false, false,
       AITarget::Target, true, false, 1, true},
      {"empty gun and no reserve: holstered, then melee", 1, true, 0, 0, true, false, false,
       AITarget::Target, false, true, 0, false},
      {"empty gun and no reserve is never drawn", 5, true, 0, 0, false, false, false,
       AITarget::Target, false, false, 0, false},
      {"unarmed inside distanceToMelee: attacks", 1, false, 0, 0, false, false, false,
       AITarget::Target, false, true, 0, false},
      {"unarmed between the melee distances, not attacking yet: no start", 1.6f, false, 0, 0, false,
       false, false, AITarget::Target, false, false, 0, false},
      {"unarmed between the melee distances, attacking: keeps on", 1.6f, false, 0, 0, false, false,
       true, AITarget::Target, false, true, 0, false},
      {"unarmed beyond the lost distance: stops", 2.4f, false, 0, 0, false, false, true,
       AITarget::Target, false, false, 0, false},
      {"just inside distanceToTrack: still hunted", 49, false, 0, 0, false, false, false,
       AITarget::Target, false, false, 0, false},
      {"at distanceToTrack: dropped", 50, true, 12, 36, false, false, false, AITarget::Waypoints,
       false, false, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row gets its own world, so no gun, target or flag carries over from the row before.
    NpcWorld yard;
    yard.Bake();
    Walker w = yard.Npc({0, 0.05f, 0}, AITarget::Idle);
    HumanoidParts prey = yard.Target({0, 0.05f, c.distance});
    // Arm runs a frame of its own so that the gun can start, then sets clip and reserve, because
    // starting fills the clip. It has to come before the target is set, or that frame would
    // already count as hunting.
    humanoidtest::TestWeapon* gun = c.armed ? yard.Arm(w, c.clip, c.reserve) : nullptr;
    yard.world.Step(1, kDt);  // both standing on the ground
    // Slot 0 holds the gun Arm added, so rows that start with a drawn gun must also be armed.
    if (c.drawn) w.parts.core->SwitchWeapon(0);
    w.npc->SetTarget(prey.body);
    // These two flags are the walker's memory of the last frame. They are set after SetTarget and
    // right before the measured frame, so they are what that frame's decision reads.
    w.npc->wasShooting = c.wasShooting;
    w.npc->wasAttacking = c.wasAttacking;
    // Exactly one frame: a second could fire again or move the walker across a threshold.
    yard.world.Step(1, kDt);
    EXPECT_EQ(w.npc->aiType, c.mode);
    EXPECT_EQ(w.npc->wasShooting, c.shooting);
    EXPECT_EQ(w.npc->wasAttacking, c.attacking);
    EXPECT_EQ(w.parts.core->equippedWeapon, c.drawnAfter);
    if (gun) {
      EXPECT_EQ(gun->shots, c.shots);
    }
    // A walker in melee stands still, so its move input must be zero while it attacks.
    if (c.attacking) {
      EXPECT_TRUE(w.parts.core->isAttacking);
      EXPECT_TRUE(w.parts.core->moveAxis.SqrLength() < 1e-6f);
    }
    if (c.mode == AITarget::Waypoints) {
      EXPECT_EQ(w.npc->GetTarget(), nullptr);
    }
  }
}

// The wall spans x from -3 to 3 at z 4 to 5, right across the straight line from the walker at z 0
// to the prey at z 9. Reaching the prey therefore means following the path around it.
TEST_F(NpcTest, ChasesItsTargetOverTheNavmeshAndFightsItUpClose) {
  Wall({-3, 0, 4}, {3, 2, 5});  // between the two
  Bake();
  Walker w = Npc({0, 0.05f, 0}, AITarget::Idle);
  HumanoidParts prey = Target({0, 0.05f, 9});
  world.Step(1, kDt);
  w.npc->SetTarget(prey.body);
  // No step has run since SetTarget, so the call itself must switch the walker to running.
  EXPECT_TRUE(w.parts.core->isRunning);
  bool attacked = false;
  // Allows 15 seconds, about 750 frames, and stops at the first attack so that the distance below
  // is measured at that moment.
  for (int i = 0; i < static_cast<int>(15 / kDt) && !attacked; ++i) {
    world.Step(1, kDt);
    attacked = w.npc->wasAttacking;
  }
  EXPECT_TRUE(attacked);
  // The distance for letting go is the looser of the two melee limits, which leaves room for the
  // movement within the frame that started the attack.
  EXPECT_LT(Distance(w.position(), prey.body->transform().position()),
            w.npc->targetingAi.wasAttackingLostDistance);
}

TEST_F(NpcTest, ALostTargetSendsTheWalkerBackToItsRoute) {
  struct Case {
    const char* name;
    // Applies one way of losing the target. A plain function pointer is enough, since the lambdas
    // capture nothing and get all they need as arguments.
    void (*lose)(NpcWorld&, Walker&, HumanoidParts&);
  };
  // The last row leaves the target where it is and shrinks the tracking range instead: the prey
  // stands about 8.5 away at first, and a few frames of running do not bring it within 2.
  const Case cases[] = {
      {"destroyed", [](NpcWorld& y, Walker&, HumanoidParts& p) { y.world.Destroy(p.root); }},
      {"dead", [](NpcWorld&, Walker&,
                  HumanoidParts& p) { p.core->humanoidStatus = HumanoidCore::Status::Dead; }},
      {"set to none", [](NpcWorld&, Walker& w, HumanoidParts&) { w.npc->SetTarget(nullptr); }},
      {"out of reach",
       [](NpcWorld&, Walker& w, HumanoidParts&) { w.npc->targetingAi.distanceToTrack = 2; }}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto yard = std::make_unique<NpcWorld>();
    yard->Bake();
    // The route lies at x -6 and the prey at x 6, so the end of the path tells clearly which of
    // the two the walker is heading for.
    yard->Route("Route", {{"A", {-6, 0, 0}}, {"B", {-6, 0, 6}}});
    Walker w = yard->Npc({0, 0.05f, 0});
    HumanoidParts prey = yard->Target({6, 0.05f, 6});
    yard->world.Step(1, kDt);
    w.npc->SetTarget(prey.body);
    yard->world.Step(10, kDt);
    // Without this check a walker that never hunted would pass the ones below.
    ASSERT_EQ(w.npc->aiType, AITarget::Target);
    c.lose(*yard, w, prey);
    // Two frames leave time for the loss to be noticed and a new path to be made.
    yard->world.Step(2, kDt);
    EXPECT_EQ(w.npc->aiType, AITarget::Waypoints);
    EXPECT_EQ(w.npc->GetTarget(), nullptr);
    EXPECT_FALSE(w.parts.core->isRunning);
    // The path now leads to a waypoint of the route, not to where the target was.
    ASSERT_TRUE(w.npc->navMeshPath);
    ASSERT_FALSE(w.npc->navMeshPath->corners.empty());
    Waypoint* next = w.npc->waypointAi.nextWaypoint.Get();
    ASSERT_NE(next, nullptr);
    EXPECT_LT(Distance(w.npc->navMeshPath->corners.back(), next->transform().position()), 0.5f);
  }
}

// A plain object cannot be asked whether it is dead, but it still has a position to walk to. The
// walker warns and keeps it as its target.
TEST_F(NpcTest, ATargetWithoutABodyIsLoggedAndStillHunted) {
  Bake();
  Walker w = Npc({0, 0.05f, 0}, AITarget::Idle);
  engine::GameObject* post = world.CreateObject("Post");
  post->transform().SetPosition({0, 0, 5});
  engine::LogCapture log;
  w.npc->SetTarget(post);
  world.Step(1, kDt);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "has no HumanoidCore"));
  EXPECT_EQ(w.npc->aiType, AITarget::Target);
  EXPECT_EQ(w.npc->GetTarget(), post);
}

// Kill must take effect at once: no frame runs between it and the checks. The check before it
// proves the walker was really moving, so the zero input afterwards means it was stopped.
TEST_F(NpcTest, DeathStopsTheWalker) {
  Bake();
  Route("Route", {{"A", {0, 0, 6}}, {"B", {6, 0, 6}}});
  Walker w = Npc({0, 0.05f, 0});
  RunFor(1);
  ASSERT_GT(w.parts.core->moveAxis.SqrLength(), 0.5f);
  w.parts.health->Kill();
  EXPECT_EQ(w.npc->aiType, AITarget::Idle);
  EXPECT_TRUE(w.parts.core->moveAxis.SqrLength() < 1e-6f);
}

TEST_F(NpcTest, AimsHeadAndWeaponAtTheTarget) {
  Bake();
  Walker w = Npc({0, 0.05f, 0}, AITarget::Idle);
  // The diagonal makes both axes count. Looking straight along x or z would give a dot product of
  // about 0.71, well under the 0.99 asked for, which allows roughly 8 degrees.
  HumanoidParts prey = Target({4, 0.05f, 4});
  Arm(w, 12, 36);
  world.Step(1, kDt);
  w.npc->SetTarget(prey.body);
  world.Step(1, kDt);
  ASSERT_TRUE(w.parts.core->isAiming);
  IKControl* ik = w.parts.core->ikControl.Get();
  const Vec3 head = ik->head.Get()->transform().position();
  const Vec3 look = (ik->lookAtPosition - head).Normalized();
  // Measured from body to body, while the look direction starts at the head. The two agree only if
  // the walker looks at a point about as high above the prey's body as its own head is above its
  // body.
  const Vec3 toPrey = (prey.body->transform().position() - w.position()).Normalized();
  EXPECT_GT(look.x * toPrey.x + look.y * toPrey.y + look.z * toPrey.z, 0.99f);
  const Vec3 aim = w.parts.core->aimRotationAux * Vec3::Forward();
  // Leaves y out, so this checks the heading. An aim pitched far up or down would still fail,
  // because its x and z parts shrink.
  EXPECT_GT(aim.x * toPrey.x + aim.z * toPrey.z, 0.99f);
}

}  // namespace
}  // namespace npctest
