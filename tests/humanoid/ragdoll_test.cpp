// The ragdoll: bones built from the skeleton, the switch, the fall, the get-up and the blend.
#include <engine/prefab.h>

#include <cmath>

#include "humanoid/core/Helpers.h"
#include "humanoid/player/HumanoidHealth.h"
#include "humanoid/player/HumanoidRagdoll.h"
#include "humanoid_fixture.h"

namespace humanoidtest {
namespace {

using RagdollState = HumanoidRagdoll::RagdollState;
using engine::HumanBodyBones;

// Shared set-up for the ragdoll tests. SpawnRagdoll builds the character, KnockDown switches it to
// physics and topples it, and the Bone helpers reach single bodies through the animator. Tests
// then toggle the ragdoll again to follow the way back from Ragdolled through BlendToAnim to
// Animated.
class RagdollYard : public YardTest {
 protected:
  // Replaces parts, core and ragdoll with the new character's. It doesn't destroy an earlier one,
  // so a loop that spawns repeatedly has to destroy parts.root itself.
  HumanoidParts SpawnRagdoll(Vec3 at = {0, 0.05f, 0}) {
    HumanoidDef def;
    def.position = at;
    def.withRagdoll = true;
    parts = BuildHumanoidParts(world, def);
    core = parts.core;
    ragdoll = parts.ragdoll;
    return parts;
  }
  engine::Transform& Bone(HumanBodyBones b) { return *anim().GetBoneTransform(b); }
  engine::Rigidbody& BoneBody(HumanBodyBones b) {
    return *Bone(b).gameObject().GetComponent<engine::Rigidbody>();
  }
  /// Knocks the standing body over along `push` and lets it come to rest.
  void KnockDown(Vec3 push) {
    core->ToggleRagdoll();
    // A failed ASSERT leaves this helper only, not the test that called it, so callers go on to
    // their own checks.
    ASSERT_EQ(ragdoll->state, RagdollState::Ragdolled);
    BoneBody(HumanBodyBones::Spine).AddForce(push, engine::ForceMode::VelocityChange);
    // Pushing the head as well as the spine tips the upper body in the wanted direction, which
    // decides whether it ends face up or face down.
    BoneBody(HumanBodyBones::Head).AddForce(push, engine::ForceMode::VelocityChange);
    Run(3.0f);
  }
  bool BonesFinite() {
    // Body parts whose object is gone are passed over; one NaN or infinite position or rotation
    // among the rest is enough to fail.
    for (auto& h : ragdoll->bodyParts)
      if (engine::GameObject* o = h.transform.Get())
        if (!o->transform().position().IsFinite() || !o->transform().rotation().IsFinite())
          return false;
    return true;
  }

  HumanoidRagdoll* ragdoll = nullptr;
};

TEST_F(RagdollYard, BonesComeFromTheSkeletonAndAMissingOneIsSkipped) {
  struct Case {
    const char* name;
    const char* missing;  // renamed away before the bones are made; null for none
    size_t bodies;
    const char* warning;
  };
  const Case cases[] = {
      {"whole skeleton", nullptr, 11, nullptr},
      {"no left forearm", "LeftLowerArm", 10, "no bone 'LeftLowerArm'"},
      {"no hips", "Hips", 0, "no hips bone; no ragdoll built"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HumanoidDef bare;
    bare.withRagdoll = false;  // the bones are made below, from the skeleton as it is then
    HumanoidParts p = BuildHumanoidParts(world, bare);
    auto& animator = *p.core->playerAnimator.Get();
    if (c.missing) {
      // Renaming hides the bone from a lookup by name while its children stay in place. The Rebind
      // after it makes the animator search the skeleton again; without it the old bone mapping
      // could still be in use.
      p.body->transform().FindDeep(c.missing)->gameObject().SetName("Stump");
      animator.Rebind();
    }
    engine::LogCapture cap;
    std::vector<engine::Rigidbody*> bones = AddRagdollBones(animator, {});
    EXPECT_EQ(bones.size(), c.bodies);
    // The warning text is checked where a bone is missing: losing the forearm costs one body, 11 -
    // 1 = 10, while losing the hips gives up the whole ragdoll and returns an empty list.
    if (c.warning) {
      EXPECT_TRUE(cap.Contains(engine::LogLevel::Warning, c.warning));
    }
    if (!bones.empty()) {
      // Hips come first in the returned list. The bodies start kinematic, so they follow the
      // animation until the ragdoll is switched on.
      EXPECT_EQ(bones[0]->gameObject().name(), "Hips");
      for (engine::Rigidbody* b : bones) {
        EXPECT_TRUE(b->isKinematic());
        EXPECT_EQ(b->gameObject().layer(), engine::layers::Humanoid);
        EXPECT_TRUE(b->gameObject().CompareTag("Bone"));
      }
    }
    // Of the three cases this selects the missing forearm: the whole skeleton has no missing name,
    // and without hips there are no bodies to drop.
    if (c.missing && c.bodies > 0) {
      // The hand's bone hangs from the upper arm now, and the ragdoll still falls whole.
      HumanoidCore* c2 = p.core;
      // The character was built without a ragdoll, so the core's bone list, hips parent and
      // ragdoll link are filled in by hand before the component runs its first frame.
      c2->boneRb.assign(bones.begin(), bones.end());
      c2->hipsParent = p.body;
      auto* r = p.root->AddComponent<HumanoidRagdoll>();
      c2->humanoidRagdoll = r;
      Run(0.2f);
      c2->ToggleRagdoll();
      Run(2.0f);
      EXPECT_EQ(r->state, RagdollState::Ragdolled);
      for (engine::Rigidbody* b : bones)
        EXPECT_TRUE(b->position().IsFinite());
    }
    // Each case builds its own character at the same place, so it is removed before the next one
    // is spawned.
    world.DestroyImmediate(p.root);
  }
}

TEST_F(RagdollYard, FallenBodyLandsAndSettlesInOnePiece) {
  SpawnRagdoll();
  Run(0.3f);
  KnockDown({0, 0, 2});
  // While ragdolled the animator is off and the main body is kinematic, so neither of them fights
  // the bone bodies.
  EXPECT_FALSE(anim().enabled());
  EXPECT_TRUE(body().isKinematic());
  const Vec3 hips = BoneBody(HumanBodyBones::Hips).position();
  EXPECT_LT(hips.y, 0.45f);  // down on the ground
  // The lambda turns the core's handles into plain pointers. The temporary vector lives until the
  // loop ends, because the range expression keeps it alive.
  for (engine::Rigidbody* b : [&] {
         std::vector<engine::Rigidbody*> v;
         for (auto& h : core->boneRb)
           v.push_back(h.Get());
         return v;
       }()) {
    EXPECT_GT(b->position().y, -0.05f) << b->name();              // not through the floor
    EXPECT_LT(b->velocity().Length(), 0.3f) << b->name();         // at rest
    EXPECT_LT(Distance(b->position(), hips), 1.1f) << b->name();  // the joints held
  }
  // The character's root stays with the fallen hips.
  EXPECT_NEAR(bodyPos().x, hips.x, 0.05f);
  // Height is left out here: the hips lie some way above the floor, so just x and z have to match.
  EXPECT_NEAR(bodyPos().z, hips.z, 0.05f);
}

TEST_F(RagdollYard, GetUpClipFollowsWhichWayTheBodyLies) {
  struct Case {
    const char* name;
    Vec3 push;
    bool swimming;
    const char* state;  // expected after the ragdoll ends; null: no get-up clip
  };
  const Case cases[] = {
      {"fell forward, face down", {0, 0, 2.5f}, false, "Get Up Front"},
      {"fell backward, face up", {0, 0, -2.5f}, false, "Get Up Back"},
      {"in the water", {0, 0, 2.5f}, true, nullptr},
  };
  float x = -12;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // x grows before it is used, so the three cases spawn at -6, 0 and 6.
    SpawnRagdoll({x += 6, 0.05f, 0});
    Run(0.3f);
    KnockDown(c.push);
    // Swimming is set after the fall and before the toggle, because the choice of get-up clip is
    // made inside the toggle. The checks that follow run without a world step in between.
    core->isSwimming = c.swimming;
    core->ToggleRagdoll();
    ASSERT_EQ(ragdoll->state, RagdollState::BlendToAnim);
    EXPECT_TRUE(anim().enabled());
    // The hips hang under the animated body again as soon as the blend begins, so that the
    // animator can drive them.
    EXPECT_EQ(BoneBody(HumanBodyBones::Hips).transform().parent(), &parts.body->transform());
    if (c.state) {
      EXPECT_TRUE(anim().GetCurrentAnimatorStateInfo(0).IsName(c.state));
    } else {
      EXPECT_FALSE(anim().GetCurrentAnimatorStateInfo(0).IsTag("GetUp"));
    }
    core->isSwimming = false;
    // The hip position stored at the switch is kept here for comparison, since the blend should
    // hold the hips there at first although the animator is already running.
    const Vec3 restingHips = ragdoll->ragdolledHipPosition;
    Run(0.1f);  // inside the get-up time the stored pose shows
    EXPECT_LT(Distance(BoneBody(HumanBodyBones::Hips).position(), restingHips), 0.02f);
    EXPECT_NEAR(bodyPos().y, 0.0f, 0.05f);  // the root stands on the floor under the hips
    // Together with the 0.1 s before, 0.8 s have passed since the switch, enough for get-up and
    // blend to finish and for the main body and capsule to take over again.
    Run(0.7f);
    EXPECT_EQ(ragdoll->state, RagdollState::Animated);
    EXPECT_FALSE(body().isKinematic());
    EXPECT_TRUE(core->capsuleCollider->enabled());
    EXPECT_TRUE(BonesFinite());
    world.DestroyImmediate(parts.root);
  }
}

// The weight is the share of the stored ragdoll pose: 1 through the get-up time, then falling in a
// straight line to 0 over the blend time. At 0.45 s, with 0.15 get-up and 0.6 blend, (0.45 - 0.15)
// / 0.6 = 0.5 of the blend is done, so 0.5 remains.
TEST(RagdollBlend, WeightOverTheGetUpAndBlendTimes) {
  struct Case {
    const char* name;
    float blendTime, getUpTime;
    double since;  // seconds after the ragdoll ended
    float weight;
  };
  const Case cases[] = {
      {"inside the get-up time", 0.6f, 0.15f, 0.10, 1.0f},
      {"half way through the blend", 0.6f, 0.15f, 0.45, 0.5f},
      {"blend over", 0.6f, 0.15f, 0.75, 0.0f},
      {"long after", 0.6f, 0.15f, 30.0, 0.0f},
      {"no blend, get-up time not over", 0.0f, 0.15f, 0.15, 1.0f},
      {"no blend, get-up time over", 0.0f, 0.15f, 0.1501, 0.0f},
      {"no blend and no get-up time", 0.0f, 0.0f, 0.0001, 0.0f},
  };
  engine::World world;
  engine::GameObject* o = world.CreateObject("Ragdoll");
  auto* r = o->AddComponent<HumanoidRagdoll>();
  // A fixed end time of 100 lets BlendWeight be asked about chosen moments without stepping the
  // world.
  r->ragdollingEndTime = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    r->advancedSettings.ragdollBlendTime = c.blendTime;
    r->advancedSettings.ragdollGetUpTime = c.getUpTime;
    const float b = r->BlendWeight(100 + c.since);
    // With a blend time of 0 a plain division could give 0 / 0, hence the separate NaN check. At
    // exactly 0.15 s the get-up time still counts as running; at 0.1501 s the weight drops
    // straight to 0.
    EXPECT_FALSE(std::isnan(b));
    EXPECT_NEAR(b, c.weight, 1e-3f);
  }
}

TEST_F(RagdollYard, ZeroBlendTimeEndsTheBlendRightAfterTheGetUpTime) {
  SpawnRagdoll();
  ragdoll->advancedSettings.ragdollBlendTime = 0;
  Run(0.3f);
  KnockDown({0, 0, 2});
  core->ToggleRagdoll();
  ASSERT_EQ(ragdoll->state, RagdollState::BlendToAnim);
  // The two short runs straddle the end of the get-up time: at 0.1 s the state is still blending,
  // at 0.2 s it has finished. The blend time is left at 0, so nothing else can prolong it.
  Run(0.1f);
  EXPECT_EQ(ragdoll->state, RagdollState::BlendToAnim);
  Run(0.1f);
  EXPECT_EQ(ragdoll->state, RagdollState::Animated);
  EXPECT_TRUE(BonesFinite());
}

// Walks the switch through its states. Ending is accepted from Ragdolled and starting from
// Animated; a request that doesn't fit the present state leaves it unchanged.
TEST_F(RagdollYard, SwitchOnlyMovesBetweenNeighbouringStates) {
  SpawnRagdoll();
  Run(0.3f);
  ragdoll->SetRagdolled(false);  // not ragdolled: nothing to end
  EXPECT_EQ(ragdoll->state, RagdollState::Animated);
  EXPECT_TRUE(anim().enabled());
  ragdoll->SetRagdolled(true);
  EXPECT_EQ(ragdoll->state, RagdollState::Ragdolled);
  EXPECT_FALSE(anim().enabled());
  for (auto& h : ragdoll->rigidBodyComponents)
    if (engine::Rigidbody* b = h.Get(); b && &b->gameObject() != parts.body) {
      EXPECT_FALSE(b->isKinematic()) << b->name();
    }
  EXPECT_FALSE(body().isKinematic());  // the core's own body is left to the core
  ragdoll->SetRagdolled(false);
  EXPECT_EQ(ragdoll->state, RagdollState::BlendToAnim);
  ragdoll->SetRagdolled(true);  // not from the blend
  EXPECT_EQ(ragdoll->state, RagdollState::BlendToAnim);
}

// Builds the character from JSON instead of the fixture's helper. The components have to find one
// another and the bones have to be made from the skeleton while the layout loads and runs its
// first frames.
TEST_F(YardTest, ALaidOutCharacterGetsItsRagdollAndHealth) {
  engine::RegisterAnimationComponentTypes();
  // Component types must be registered before Instantiate, which looks them up by the names in the
  // layout.
  Zerezevo_Zezezo::Core::Helpers::RegisterComponentTypes();
  const auto layout = engine::json::Json::parse(R"({
    "name": "Npc", "position": [0, 0.05, 0],
    "components": [
      {"type": "HumanoidInventory"},
      {"type": "HumanoidRagdoll", "advancedSettings": {"ragdollBlendTime": 0.3}},
      {"type": "HumanoidHealth", "health": 150, "maxHealth": 150},
      {"type": "HumanoidCore", "humanoidType": 1, "groundLayers": 1024,
       "playerAnimator": "Body", "transformToRotate": "Body", "aimHelper": "Body/AimHelper",
       "aimHelperSpine": "Spine"}
    ],
    "children": [
      {"name": "Body", "layer": 11,
       "components": [
         {"type": "Animator", "controller": "Humanoid", "buildSkeleton": true},
         {"type": "HumanoidBody"},
         {"type": "HumanoidRagdollBones", "mass": 80}
       ],
       "children": [{"name": "AimHelper", "position": [0, 1.4, 0]}]}
    ]})");
  engine::LogCapture cap;
  engine::GameObject* npc = engine::Instantiate(world, layout);
  ASSERT_NE(npc, nullptr);
  Run(0.3f);
  // A missing bone, an unresolved reference or an absent core would show up as a warning, so a
  // count of zero covers the wiring as a whole.
  EXPECT_EQ(cap.Count(engine::LogLevel::Warning), 0u);
  auto* c = npc->GetComponent<HumanoidCore>();
  auto* r = npc->GetComponent<HumanoidRagdoll>();
  auto* h = npc->GetComponent<HumanoidHealth>();
  ASSERT_TRUE(c && r && h);
  EXPECT_EQ(c->humanoidRagdoll.Get(), r);
  ASSERT_EQ(c->boneRb.size(), 11u);
  EXPECT_EQ(c->boneRb[0]->gameObject().name(), "Hips");
  EXPECT_EQ(r->advancedSettings.ragdollBlendTime, 0.3f);
  EXPECT_EQ(h->GetHealth(), 150);
  // Damage equal to the full health of 150 kills, and death turns on the ragdoll in the same call,
  // without a world step.
  h->Damage(150);
  EXPECT_TRUE(h->IsDead());
  EXPECT_EQ(r->state, HumanoidRagdoll::RagdollState::Ragdolled);
}

TEST_F(YardTest, RagdollWithoutACoreSaysSoAndDoesNothing) {
  engine::LogCapture cap;
  engine::GameObject* o = world.CreateObject("Loose");
  auto* r = o->AddComponent<HumanoidRagdoll>();
  // One step gives the component its first frame before the switch is tried; without a core the
  // request is refused and the state stays Animated.
  world.Step(1);
  r->SetRagdolled(true);
  EXPECT_EQ(r->state, HumanoidRagdoll::RagdollState::Animated);
  EXPECT_TRUE(cap.Contains(engine::LogLevel::Warning, "no HumanoidCore"));
}

}  // namespace
}  // namespace humanoidtest
