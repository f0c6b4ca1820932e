// The IK pass: when receivers are called, what the limb and look-at solvers do with reachable,
// unreachable and degenerate goals.
#include <engine/anim.h>
#include <engine/log.h>
#include <engine/world.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "anim_fixture.h"

using namespace engine;
using animtest::Json;
using animtest::Parse;
using B = HumanBodyBones;
using G = AvatarIKGoal;

namespace {

// Notes the layer index of each OnAnimatorIK call and then runs an optional callback, which lets a
// test set goals from inside the pass, where the setters take effect.
struct IKProbe : Component, IKReceiver {
  std::function<void(int)> onIK;
  std::vector<int> layers;
  void OnAnimatorIK(int layer) override {
    layers.push_back(layer);
    if (onIK) onIK(layer);
  }
};

bool Finite(const Vec3& v) {
  return v.IsFinite();
}

// The three layers test who gets an IK call: layer 0 has the pass on, layer 1 leaves it out, and
// layer 2 has it on at weight 0.
struct AnimIK : animtest::AnimFixture {
  AnimIK() {
    // Arms down and knees soft, from the shipped idle; placed away from the origin and turned
    // so the solvers work in world space.
    Use(Parse(
        R"({"layers": [{"name": "Base", "ikPass": true, "states": [{"name": "Idle", "clip": "Idle"}]},
                             {"name": "Plain", "states": [{"name": "Idle", "clip": "Idle"}]},
                             {"name": "Late", "ikPass": true, "weight": 0, "states": [{"name": "Idle"}]}]})"));
    character->transform().SetPositionAndRotation({3, 0, -2}, Quat::Euler(0, 30, 0));
    probe = character->AddComponent<IKProbe>();
  }
  /// Runs one frame with `fn` as the layer-0 IK callback.
  void WithIK(std::function<void()> fn) {
    // Layer 2 gets an IK call in the same frame, so without the layer check `fn` would run twice.
    probe->onIK = [this, fn](int layer) {
      if (layer == 0) fn();
    };
    Frames(1);
    // The callers' lambdas hold references to their locals, so the callback must not outlive this
    // call. Clearing it also lets the next plain frame show the clip's own pose.
    probe->onIK = nullptr;
  }
  Vec3 P(B b) { return Bone(b).position(); }
  IKProbe* probe = nullptr;
};

TEST_F(AnimIK, ReceiversRunOnIKLayersAfterTheBonesArePosed) {
  Frames(1);
  Vec3 posedFoot = P(B::LeftFoot);
  Quat posedElbow = Bone(B::LeftLowerArm).localRotation();
  probe->layers.clear();
  probe->onIK = [&](int layer) {
    if (layer != 0) return;
    EXPECT_LT(Distance(animator->GetIKPosition(G::LeftFoot), P(B::LeftFoot)), 1e-5f);
    EXPECT_LT(Distance(animator->bodyPosition(), P(B::Hips)), 1e-5f);
    EXPECT_GT(Quat::Angle(Bone(B::LeftLowerArm).localRotation(), Quat::Identity()), 5)
        << "the clip's pose, not the bind pose";
    EXPECT_FLOAT_EQ(animator->GetIKPositionWeight(G::LeftFoot), 0) << "weights start at zero";
  };
  Frames(1);
  // Calls come in layer order. Layer 2 is called despite its zero weight, and layer 1 is skipped
  // because it has no IK pass.
  EXPECT_EQ(probe->layers, (std::vector<int>{0, 2}));
  EXPECT_LT(Distance(P(B::LeftFoot), posedFoot), 1e-3f) << "no goal, no change";
  EXPECT_LT(Quat::Angle(Bone(B::LeftLowerArm).localRotation(), posedElbow), 0.5f);
}

TEST_F(AnimIK, LimbsReachReachableGoals) {
  struct Case {
    const char* name;
    G goal;
    B root, end;
    Vec3 offset;  // from the limb's root, in the character's space
  };
  const Case cases[] = {
      {"hand forward", G::LeftHand, B::LeftUpperArm, B::LeftHand, {0.05f, -0.2f, 0.35f}},
      {"hand out", G::RightHand, B::RightUpperArm, B::RightHand, {0.4f, -0.1f, 0.1f}},
      {"hand up", G::RightHand, B::RightUpperArm, B::RightHand, {0.1f, 0.35f, 0.2f}},
      {"foot forward", G::LeftFoot, B::LeftUpperLeg, B::LeftFoot, {0, -0.7f, 0.25f}},
      {"foot raised", G::RightFoot, B::RightUpperLeg, B::RightFoot, {0.05f, -0.45f, 0.3f}},
  };
  const Quat facing = character->transform().rotation();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A frame without goals drops the previous case's solved limb, so the target is built from the
    // animated root.
    Frames(1);
    // The character is turned by 30 degrees, so the offset has to be turned with it before it is
    // added to a world position.
    Vec3 target = P(c.root) + facing * c.offset;
    WithIK([&] {
      animator->SetIKPosition(c.goal, target);
      animator->SetIKPositionWeight(c.goal, 1);
    });
    EXPECT_LT(Distance(P(c.end), target), 2e-3f);
  }
}

TEST_F(AnimIK, UnreachableOrDegenerateGoalsStayFinite) {
  Frames(1);
  const Vec3 shoulder = P(B::LeftUpperArm);
  // Upper plus lower arm length: the farthest the hand can get from the shoulder, with a straight
  // elbow.
  const float reach =
      Distance(shoulder, P(B::LeftLowerArm)) + Distance(P(B::LeftLowerArm), P(B::LeftHand));
  const Vec3 hand = P(B::LeftHand);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    Vec3 target;
    float weight;
  };
  // The far target is about 5.1 away from the shoulder (the root of 16 + 1 + 9), well past the
  // arm. A target at the shoulder gives the solver no direction to aim along.
  const Case cases[] = {
      {"far away", shoulder + Vec3{-4, 1, 3}, 1},
      {"at the shoulder", shoulder, 1},
      {"where the hand is", hand, 1},
      {"not a number", {nan, 0, 0}, 1},
      {"half weight, far", shoulder + Vec3{-4, 1, 3}, 0.5f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WithIK([&] {
      animator->SetIKPosition(G::LeftHand, c.target);
      animator->SetIKPositionWeight(G::LeftHand, c.weight);
    });
    // The head is outside the arm's chain; it is checked so that a bad goal cannot spread to it
    // unnoticed.
    for (B b : {B::LeftUpperArm, B::LeftLowerArm, B::LeftHand, B::Head})
      EXPECT_TRUE(Finite(P(b)) && Bone(b).rotation().IsFinite());
    EXPECT_LE(Distance(P(B::LeftUpperArm), P(B::LeftHand)), reach + 1e-3f);
  }
  // Full weight on a far goal stretches the arm straight at it.
  WithIK([&] {
    animator->SetIKPosition(G::LeftHand, shoulder + Vec3{-4, 1, 3});
    animator->SetIKPositionWeight(G::LeftHand, 1);
  });
  Vec3 along = (P(B::LeftHand) - shoulder).Normalized();
  EXPECT_GT(Dot(along, Vec3{-4, 1, 3}.Normalized()), 0.999f);
  EXPECT_NEAR(Distance(shoulder, P(B::LeftHand)), reach, 0.01f);
  // This comes from the NaN case in the loop; the log has been kept since the test began.
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "not finite"));
}

TEST_F(AnimIK, RotationGoalTurnsTheEndBone) {
  const Quat want = Quat::Euler(20, -40, 10);
  WithIK([&] {
    animator->SetIKRotation(G::RightHand, want);
    animator->SetIKRotationWeight(G::RightHand, 1);
  });
  EXPECT_LT(Quat::Angle(Bone(B::RightHand).rotation(), want), 0.1f);
}

TEST_F(AnimIK, LookAtTurnsTheHeadWithinItsClamp) {
  Frames(1);
  const Vec3 head = P(B::Head);
  const Quat facing = character->transform().rotation();
  const Vec3 before = Bone(B::Head).rotation() * Vec3::Forward();
  struct Case {
    const char* name;
    Vec3 offset;  // from the head, in the character's space
    float weight, clamp;
    float maxError;  // degrees between the head's facing and the target, < 0: not checked
    float maxTurn;   // degrees the head may turn
  };
  // Clamp 0 leaves the turn free, 1 forbids it, and 0.5 is expected to stop it at 90 degrees, half
  // of 180. The extra 0.5 degrees leaves room for the idle clip's own motion since `before` was
  // read.
  const Case cases[] = {
      {"to the front right", {1, 0.3f, 1}, 1, 0, 1.0f, 180},
      {"straight behind, clamped", {0, 0, -1}, 1, 0.5f, -1, 90.5f},
      {"no weight", {1, 0, 0}, 0, 0, -1, 0.5f},
      {"fully clamped", {1, 0, 0}, 1, 1, -1, 0.5f},
      {"at the head itself", {0, 0, 0}, 1, 0, -1, 0.5f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Vec3 target = head + facing * c.offset;
    WithIK([&] {
      animator->SetLookAtPosition(target);
      animator->SetLookAtWeight(c.weight, 0.3f, 1, 0, c.clamp);
    });
    Vec3 now = Bone(B::Head).rotation() * Vec3::Forward();
    ASSERT_TRUE(Finite(now));
    // Rounding can push the dot product of two unit vectors slightly past 1, where acos returns
    // NaN.
    float turned = std::acos(std::clamp(Dot(now, before), -1.0f, 1.0f)) * kRad2Deg;
    EXPECT_LE(turned, c.maxTurn);
    if (c.maxError >= 0) {
      // Measured from the head's place after the solve, which need not be the `head` read a frame
      // earlier.
      Vec3 to = (target - P(B::Head)).Normalized();
      EXPECT_LT(std::acos(std::clamp(Dot(now, to), -1.0f, 1.0f)) * kRad2Deg, c.maxError);
    }
  }
}

TEST_F(AnimIK, LoweringTheBodyKeepsPlantedFeet) {
  Frames(1);
  const Vec3 hips = P(B::Hips);
  const Vec3 left = P(B::LeftFoot), right = P(B::RightFoot);
  WithIK([&] {
    animator->SetBodyPosition(animator->bodyPosition() - Vec3{0, 0.12f, 0});
    for (G g : {G::LeftFoot, G::RightFoot}) {
      // The goal is read after the body was lowered, yet the feet must hold their place, so goals
      // stay at the posed foot rather than sinking by 0.12 with the body.
      animator->SetIKPosition(g, animator->GetIKPosition(g));
      animator->SetIKPositionWeight(g, 1);
    }
  });
  EXPECT_NEAR(P(B::Hips).y, hips.y - 0.12f, 1e-3f);
  EXPECT_LT(Distance(P(B::LeftFoot), left), 2e-3f);
  EXPECT_LT(Distance(P(B::RightFoot), right), 2e-3f);
}

TEST_F(AnimIK, GoalsOutsideThePassAreIgnoredWithAWarning) {
  Frames(1);
  const Vec3 hand = P(B::LeftHand);
  // No IK pass is running here. Had these calls counted, the next frame would pull the hand
  // towards a point 1 above it.
  animator->SetIKPosition(G::LeftHand, hand + Vec3{0, 1, 0});
  animator->SetIKPositionWeight(G::LeftHand, 1);
  Frames(1);
  EXPECT_LT(Distance(P(B::LeftHand), hand), 1e-3f);
  EXPECT_EQ(log.Count(LogLevel::Warning, "outside OnAnimatorIK"), 2u);  // one per setter
}

}  // namespace
