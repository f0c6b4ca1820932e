// Hands on a drawn gun's grips and on a ledge, the head turning toward its look-at point, and the
// weights that blend them in and out.
#include "ik_fixture.h"

namespace iktest {
namespace {

using engine::AvatarIKGoal;
using B = HumanBodyBones;

// Body-local grips within easy reach of each shoulder, in front of the chest.
Vec3 GripNear(Yard& y, B shoulder, float side, float reachShare) {
  // The shoulder is read from the current pose, so callers spawn a character and run the yard
  // before asking. The result is body-local because AddGun parents the gun to the body and takes
  // its grips as local points.
  const Vec3 s = y.parts.body->transform().InverseTransformPoint(y.at(shoulder));
  // Measured on the right arm for either shoulder, so the left grip relies on both arms being
  // equally long.
  const float arm = y.LimbLength(B::RightUpperArm, B::RightLowerArm, B::RightHand);
  // `side` only sets the sign of the x part: callers pass 1 for the left shoulder and -1 for the
  // right. Normalizing makes `reachShare` a true share of the arm, so 0.92 stays just short of a
  // straight elbow.
  const Vec3 dir = Vec3{0.25f * side, -0.35f, 1}.Normalized();
  return s + dir * (arm * reachShare);
}

TEST(IKHands, HandsTakeTheGripsOfADrawnGun) {
  struct Case {
    const char* name;
    bool oneHanded;  // the gun's left hand only joins while aiming
    bool aiming;
    float reachShare;  // of the arm's length, from the shoulder
    bool leftOnGrip;
  };
  const Case cases[] = {
      {"two-handed gun", false, false, 0.75f, true},
      {"one-handed gun, not aiming: right hand only", true, false, 0.75f, false},
      {"one-handed gun, aiming: both hands", true, true, 0.75f, true},
      {"grips near the end of the arm's reach", false, false, 0.92f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new yard for each row, so no weight or pose eased in one case carries over into the next.
    Yard y;
    y.Spawn();
    y.Run(0.2f);
    TestWeapon* gun = y.AddGun(GripNear(y, B::LeftUpperArm, 1, c.reachShare),
                               GripNear(y, B::RightUpperArm, -1, c.reachShare));
    if (c.oneHanded)
      gun->positionSettings.useLeftHand = Zerezevo_Zezezo::Weapon::WeaponBase::UseLeftHand::No;
    // The gun needs a few frames to start and find its grips before it is drawn; the test after
    // this one covers drawing it without that wait.
    y.Run(0.1f);
    y.core->EquipWeaponToggle();
    if (c.aiming) y.core->SetAim(true);
    y.Run(1.0f);
    ASSERT_TRUE(y.core->equippedWeapon);
    // Grips are read after the last step, so hand and grip are compared in the same frame even if
    // aiming has moved the gun.
    const Vec3 left = Yard::GripAt(*gun, "LeftHand");
    const Vec3 right = Yard::GripAt(*gun, "RightHand");
    EXPECT_LT(engine::Distance(y.at(B::RightHand), right), 0.005f);
    // The two bounds are far apart on purpose: a held grip is within 5 mm, and a free left hand
    // must be more than 5 cm away, so a half-blended hand fails either way.
    if (c.leftOnGrip)
      EXPECT_LT(engine::Distance(y.at(B::LeftHand), left), 0.005f);
    else
      EXPECT_GT(engine::Distance(y.at(B::LeftHand), left), 0.05f);
  }
}

// A gun added and drawn inside one frame has not started yet, so it has not found its grips; the
// hands still go to them from that frame on.
class ArmInUpdate : public engine::Component {
 public:
  // Set by the test between AddComponent and the first step, because Update uses `core`, `left`
  // and `right` without checking them.
  HumanoidCore* core = nullptr;
  Vec3 left, right;
  TestWeapon* gun = nullptr;
  void Update() override {
    // `gun` doubles as the done flag: later frames return here, so one gun is added and the toggle
    // is not pressed again, which would put it away.
    if (gun) return;
    engine::GameObject* g = world().CreateObject("Gun", core->body());
    world().CreateObject("LeftHand", g)->transform().SetLocalPosition(left);
    world().CreateObject("RightHand", g)->transform().SetLocalPosition(right);
    gun = g->AddComponent<TestWeapon>();
    core->humanoidInventory->weapons.push_back(gun);
    // Drawing in the same Update call is the point of the class: the gun is in the inventory and
    // in the hand before its own first frame.
    core->EquipWeaponToggle();
  }
};

TEST(IKHands, AGunDrawnInTheFrameItIsAddedGetsItsHands) {
  Yard y;
  y.Spawn();
  y.Run(0.2f);
  auto* armer = y.world.CreateObject("Armer")->AddComponent<ArmInUpdate>();
  armer->core = y.core;
  armer->left = GripNear(y, B::LeftUpperArm, 1, 0.75f);
  armer->right = GripNear(y, B::RightUpperArm, -1, 0.75f);
  y.world.Step(1, kDt);  // the armer starts, then adds and draws
  // Proves that Update ran within the single step, and guards the uses of `gun` below.
  ASSERT_NE(armer->gun, nullptr);
  ASSERT_TRUE(y.core->equippedWeapon);
  // Kept for the check one second later too, which works because nothing moves the body in
  // between.
  const Vec3 right = Yard::GripAt(*armer->gun, "RightHand");
  // The goal must sit on the grip at once while the weight has only begun to rise. A goal that was
  // eased or left at its old value would pull the hand somewhere else during the blend.
  EXPECT_LT(engine::Distance(y.ik->rightHandPos, right), 1e-4f) << "goal set in the first pass";
  EXPECT_GT(y.ik->rightHandWeight, 0.0f);
  y.Run(1.0f);
  EXPECT_LT(engine::Distance(y.at(B::RightHand), right), 0.005f);
  EXPECT_LT(engine::Distance(y.at(B::LeftHand), Yard::GripAt(*armer->gun, "LeftHand")), 0.005f);
}

TEST(IKHands, AGripOutOfReachStraightensTheArmTowardIt) {
  Yard y;
  y.Spawn();
  y.Run(0.2f);
  const float arm = y.LimbLength(B::RightUpperArm, B::RightLowerArm, B::RightHand);
  const Vec3 shoulder = y.parts.body->transform().InverseTransformPoint(y.at(B::RightUpperArm));
  // Both grips lie 3 units ahead of the right shoulder, several arm lengths away, so neither hand
  // can arrive.
  TestWeapon* gun = y.AddGun(shoulder + Vec3{-0.2f, 0, 3}, shoulder + Vec3{0, 0.5f, 3});
  y.Run(0.1f);
  y.core->EquipWeaponToggle();
  y.Run(1.0f);
  // The shoulder is read again because the pose may have shifted since the grips were placed.
  const Vec3 s = y.at(B::RightUpperArm);
  const Vec3 toGrip = (Yard::GripAt(*gun, "RightHand") - s).Normalized();
  const Vec3 toHand = y.at(B::RightHand) - s;
  // Shoulder to hand equals upper arm plus forearm only when the elbow is fully open, so this one
  // distance tests straightness.
  EXPECT_NEAR(toHand.Length(), arm, 0.01f) << "the arm is straight";
  // A dot product of 0.999 allows about 2.6 degrees between the arm and the line to the grip.
  EXPECT_GT(engine::Dot(toHand.Normalized(), toGrip), 0.999f) << "and points at the grip";
  EXPECT_TRUE(y.at(B::RightLowerArm).IsFinite());
}

TEST(IKHands, ClimbingHandsReachTheLedgeGoals) {
  Yard y;
  // With the core held, `isClimbing` stays as the case sets it, and the kinematic body keeps the
  // shoulders where the goals were measured.
  y.Spawn({}, true);
  y.Run(0.2f);
  y.core->isClimbing = true;
  // World-space goals written straight into the IK, as no gun supplies them here. Each is about
  // 0.44 from its shoulder: the root of 0.01 + 0.09 + 0.09.
  y.ik->leftHandPos = y.at(B::LeftUpperArm) + Vec3{0.1f, 0.3f, 0.3f};
  y.ik->rightHandPos = y.at(B::RightUpperArm) + Vec3{-0.1f, 0.3f, 0.3f};
  y.Run(2.0f);
  EXPECT_LT(engine::Distance(y.at(B::LeftHand), y.ik->leftHandPos), 0.01f);
  EXPECT_LT(engine::Distance(y.at(B::RightHand), y.ik->rightHandPos), 0.01f);
}

TEST(IKHands, WeightsBlendInAndOutWithTheBodysState) {
  struct Weights {
    float left, right, leftRot, rightRot, look;
  };
  struct Case {
    const char* name;
    // A plain function pointer is enough because none of the lambdas captures anything; each
    // receives the yard and the gun it changes.
    void (*set)(Yard&, TestWeapon&);
    Weights want;
  };
  const Case cases[] = {
      {"gun drawn in locomotion",
       [](Yard& y, TestWeapon& g) {
         // The fields are set directly rather than through EquipWeaponToggle, since the core is
         // switched off and the case owns its state.
         y.core->equippedWeapon = true;
         y.core->currentWeapon = &g;
       },
       {1, 1, 1, 1, 0.5f}},
      {"gun drawn, left hand off it",
       [](Yard& y, TestWeapon& g) {
         y.core->equippedWeapon = true;
         y.core->currentWeapon = &g;
         g.usingLeftHand = false;
       },
       {0, 1, 0, 1, 0.5f}},
      {"climbing: hands placed, rotations free",
       [](Yard& y, TestWeapon&) { y.core->isClimbing = true; },
       {1, 1, 0, 0, 0}},
      {"unarmed with melee: nothing", [](Yard&, TestWeapon&) {}, {0, 0, 0, 0, 0}},
      {"unarmed without melee: head only",
       [](Yard& y, TestWeapon&) { y.core->playerFeatures.canMeleeAttack = false; },
       {0, 0, 0, 0, 0.5f}},
      {"gun drawn outside locomotion: hands only",
       [](Yard& y, TestWeapon& g) {
         y.core->equippedWeapon = true;
         y.core->currentWeapon = &g;
         // Leaving the move state takes away only the look-at; the hand weights still follow the
         // drawn gun.
         y.core->inMoveState = false;
       },
       {1, 1, 1, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Yard y;
    y.Spawn({}, true);
    // Every row gets a gun, also the unarmed ones, so their zero hand weights come from the gun
    // not being drawn rather than from there being none.
    TestWeapon* gun = y.AddGun({-0.1f, 1.2f, 0.4f}, {0.1f, 1.2f, 0.4f});
    y.Run(0.1f);
    c.set(y, *gun);
    const float halfway = 0.15f;  // every rate is at least 4 per second
    // 0.15 seconds is 9 steps, which catches the weights on their way; an overshoot would be
    // hidden if only the settled values were checked.
    y.Run(halfway);
    // A reference to the live component, so the checks after each later run see its new weights.
    const IKControl& ik = *y.ik;
    for (float w : {ik.leftHandWeight, ik.rightHandWeight, ik.leftHandRotWeight,
                    ik.rightHandRotWeight, ik.lookAtWeight})
      EXPECT_TRUE(w >= 0 && w <= 1) << "weights stay in 0..1 while blending";
    y.Run(2.0f);
    EXPECT_NEAR(ik.leftHandWeight, c.want.left, 0.01f);
    EXPECT_NEAR(ik.rightHandWeight, c.want.right, 0.01f);
    EXPECT_NEAR(ik.leftHandRotWeight, c.want.leftRot, 0.01f);
    EXPECT_NEAR(ik.rightHandRotWeight, c.want.rightRot, 0.01f);
    EXPECT_NEAR(ik.lookAtWeight, c.want.look, 0.01f);
    // Then holstered and idle: every hand weight lets go again.
    y.core->equippedWeapon = false;
    y.core->isClimbing = false;
    y.Run(2.0f);
    // The look-at weight is left out because it need not fall: without melee the head keeps its
    // 0.5 when no gun is drawn.
    for (float w :
         {ik.leftHandWeight, ik.rightHandWeight, ik.leftHandRotWeight, ik.rightHandRotWeight})
      EXPECT_NEAR(w, 0, 0.01f);
  }
}

TEST(IKHands, BrokenWeightsAndGoalsAreMendedWithAWarning) {
  Yard y;
  y.Spawn({}, true);
  y.Run(0.2f);
  // Capturing starts before the bad values are written, so a warning from the very first pass is
  // kept.
  engine::LogCapture log;
  // Any blend with NaN gives NaN again, so this weight could not recover by easing alone; it has
  // to be replaced.
  y.ik->leftHandWeight = std::nanf("");
  y.ik->lookAtWeight = 7;
  y.ik->rightHandPos = {std::nanf(""), 0, 0};
  y.ik->lookAtPosition = {0, std::numeric_limits<float>::infinity(), 0};
  // Climbing gives the hand weights a target of 1, so the mended left weight has somewhere to rise
  // to.
  y.core->isClimbing = true;
  y.Run(0.5f);
  EXPECT_TRUE(std::isfinite(y.ik->leftHandWeight));
  EXPECT_GT(y.ik->leftHandWeight, 0.5f) << "a mended weight blends on as usual";
  EXPECT_LE(y.ik->lookAtWeight, 1.0f);
  // The elbow is checked with the hand, since a bad goal would reach each joint of the arm that is
  // solved from it.
  for (B b : {B::RightHand, B::RightLowerArm, B::Head, B::LeftHand})
    EXPECT_TRUE(y.at(b).IsFinite());
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "IK weight"));
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "hand goal is not a number"));
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "lookAtPosition is not a number"));
}

TEST(IKHands, AGunWithoutGripsOrDestroyedWhileDrawnLetsTheHandsGo) {
  Yard y;
  y.Spawn();
  y.Run(0.2f);
  engine::LogCapture log;
  TestWeapon* bare = y.AddGun({}, {}, false);
  y.Run(0.1f);
  y.core->EquipWeaponToggle();
  y.Run(1.0f);
  EXPECT_NEAR(y.ik->rightHandWeight, 0, 1e-3f);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "has no \"RightHand\" grip"));

  // The second toggle holsters the bare gun. Emptying the list as well makes the next gun the
  // first entry, so the toggle further down draws that one.
  y.core->EquipWeaponToggle();
  y.core->humanoidInventory->weapons.clear();
  y.world.DestroyImmediate(&bare->gameObject());
  TestWeapon* gun =
      y.AddGun(GripNear(y, B::LeftUpperArm, 1, 0.75f), GripNear(y, B::RightUpperArm, -1, 0.75f));
  y.Run(0.1f);
  y.core->EquipWeaponToggle();
  y.Run(1.0f);
  // The weight must be nearly full first, or the fall to zero after the gun is destroyed would
  // prove nothing.
  ASSERT_GT(y.ik->rightHandWeight, 0.99f);
  // This gun goes while drawn and still listed in the inventory, unlike the bare one, so the IK
  // has to notice the loss by itself.
  y.world.Destroy(&gun->gameObject());
  y.Run(1.0f);
  EXPECT_NEAR(y.ik->rightHandWeight, 0, 0.01f);
  EXPECT_TRUE(y.at(B::RightHand).IsFinite());
}

// The look-at weight of 0.5 turns the head half way; the clamp stops the whole turn at 90
// degrees, so a target behind gets at most a quarter turn.
TEST(IKHead, HeadTurnsTowardItsTargetWithinItsLimit) {
  struct Case {
    const char* name;
    float targetHeading;  // degrees from the body's forward
    bool melee;           // unarmed with melee on: no look-at
    // Half the clamped heading: 40 gives 20, while 170 is first cut to 90 and gives 45.
    float wantTurn;       // degrees
  };
  const Case cases[] = {
      {"target ahead to the right", 40, false, 20}, {"target ahead to the left", -40, false, -20},
      {"target straight ahead", 0, false, 0},       {"target behind: clamped", 170, false, 45},
      {"unarmed with melee: no turn", 40, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Yard y;
    y.Spawn({}, true);
    y.core->playerFeatures.canMeleeAttack = c.melee;
    y.Run(0.2f);
    // Turns are measured from this resting heading, so the head bone's forward need not match the
    // body's.
    const float rest = Heading(y.bone(B::Head).forward());
    const Vec3 headAt = y.at(B::Head);
    const float rad = c.targetHeading * engine::kDeg2Rad;
    // Sine on x and cosine on z undo Heading: 40 degrees puts the target near x 3.2, z 3.8. It
    // stays at head height, so the turn has no pitch in it.
    y.ik->lookAtPosition = headAt + Vec3{std::sin(rad), 0, std::cos(rad)} * 5.0f;
    y.Run(2.0f);
    EXPECT_NEAR(Heading(y.bone(B::Head).forward()) - rest, c.wantTurn, 3.0f);
  }
}

}  // namespace
}  // namespace iktest
