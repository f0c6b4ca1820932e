// The stand-in body the renderer draws follows the ragdoll's bone bodies while it falls.
#include <engine/camera.h>
#include <engine/render.h>
#include <engine/render/gather.h>

#include "humanoid/player/HumanoidRagdoll.h"
#include "humanoid_fixture.h"

namespace humanoidtest {
namespace {

using engine::HumanBodyBones;

// A humanoid built with both ragdoll bones and a renderer, plus a tagged camera placed 8 back and
// 2 up. The test reads one joint by two routes: DrawnJoint goes through the gathered scene list
// and its skin matrices, BonePosition through the animator's bone transform. If the two agree, the
// drawn mesh follows the physics bodies.
class RagdollLookTest : public YardTest {
 protected:
  RagdollLookTest() {
    engine::GameObject* eye = world.CreateObject("Eye");
    eye->SetTag("MainCamera");
    eye->transform().SetPosition({0, 2, -8});
    eye->AddComponent<engine::Camera>();
    HumanoidDef def;
    def.position = {0, 0.05f, 0};
    def.withRagdoll = true;
    parts = BuildHumanoidParts(world, def);
    core = parts.core;
    parts.body->AddComponent<engine::HumanoidRenderer>();
  }
  /// Where the drawn body puts a bone's joint: its skin matrix applied to the bind position.
  Vec3 DrawnJoint(HumanBodyBones bone) {
    engine::render::SceneList list;
    engine::render::GatherScene(world, 16.0f / 9, engine::RenderSettings{}, list);
    EXPECT_EQ(list.humanoids.size(), 1u);
    // EXPECT_EQ doesn't stop the function, so this return keeps an empty list from being indexed.
    if (list.humanoids.empty()) return {};
    const engine::render::HumanoidItem& h = list.humanoids[0];
    const int b = static_cast<int>(bone);
    return h.skin[b].TransformPoint(h.avatar->bindModel(bone).position);
  }
  Vec3 BonePosition(HumanBodyBones bone) { return anim().GetBoneTransform(bone)->position(); }
};

TEST_F(RagdollLookTest, DrawnBodyLiesWhereTheBoneBodiesFell) {
  // The standing head height is checked first, so that the low heights after the fall prove a
  // change of pose.
  Run(0.5f);
  const Vec3 standingHead = DrawnJoint(HumanBodyBones::Head);
  EXPECT_GT(standingHead.y, 1.3f);

  core->ToggleRagdoll();
  ASSERT_TRUE(parts.ragdoll->Ragdolled());
  engine::Transform* spine = anim().GetBoneTransform(HumanBodyBones::Spine);
  // VelocityChange ignores mass, so the spine gains 3 m/s along +z whatever its bone weighs.
  spine->gameObject().GetComponent<engine::Rigidbody>()->AddForce(
      {0, 0, 3}, engine::ForceMode::VelocityChange);
  Run(2.5f);

  struct Case {
    const char* name;
    HumanBodyBones bone;
  };
  const Case cases[] = {
      {"hips", HumanBodyBones::Hips},
      {"head", HumanBodyBones::Head},
      {"left forearm", HumanBodyBones::LeftLowerArm},
      {"right shin", HumanBodyBones::RightLowerLeg},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Vec3 drawn = DrawnJoint(c.bone);
    // The comparison allows one centimetre; the ground check below uses the drawn point as well,
    // not the bone.
    EXPECT_LT(engine::Distance(drawn, BonePosition(c.bone)), 0.01f);
    EXPECT_LT(drawn.y, 0.7f);  // down on the ground, not standing
  }
}

}  // namespace
}  // namespace humanoidtest
