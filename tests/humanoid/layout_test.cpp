// A character, its controls and its camera rig built from a scene layout.
#include <engine/prefab.h>

#include "humanoid/camera/CameraCore.h"
#include "humanoid/core/Helpers.h"
#include "humanoid/player/ThirdPersonControls.h"
#include "humanoid_fixture.h"

namespace humanoidtest {
namespace {

using engine::json::Json;
using Zerezevo_Zezezo::Camera::CameraCore;

// Ground, Player and every layer but "Ignore Raycast", as layer bits.
constexpr uint32_t kGround = 1u << engine::layers::Ground;
// The layout spells this mask as 1040, which is 1024 + 16: bit 10 for Ground and bit 4 for Water.
// If either layer number changes, the literals in the layouts must change with it.
constexpr uint32_t kGroundAndWater = kGround | (1u << engine::layers::Water);

// Builds a fresh copy per call, so a test can overwrite entries without touching another test's
// layout. The tests reach entries by index: HumanoidCore must stay third in the root's components,
// and HumanoidBody second in Body's, or they will patch the wrong component.
Json PlayerLayout() {
  // References are written as object names or paths such as "Body/AimHelper". Spine and Head have
  // no entry of their own; they are expected from the skeleton the Animator is told to build.
  return Json::parse(R"({
    "name": "Player", "position": [0, 0.05, 0],
    "components": [
      {"type": "HumanoidController"},
      {"type": "HumanoidInventory"},
      {"type": "HumanoidCore", "humanoidType": 0, "groundLayers": 1024,
       "detectableLayers": 1040, "upwardsSensorLayerMask": 4294967291,
       "playerSettings": {"walkSpeed": 3.0}, "advancedSettings": {"switchWeaponTime": 0.8},
       "playerAnimator": "Body", "transformToRotate": "Body", "aimHelper": "Body/AimHelper",
       "aimHelperSpine": "Spine", "ikControl": "Body"}
    ],
    "children": [
      {"name": "Body", "layer": 8,
       "components": [
         {"type": "Animator", "controller": "Humanoid", "buildSkeleton": true},
         {"type": "HumanoidBody", "height": 1.8, "radius": 0.3, "mass": 70},
         {"type": "IKControl", "head": "Head"}
       ],
       "children": [
         {"name": "AimHelper", "position": [0, 1.4, 0]},
         {"name": "CameraTarget", "position": [0, 1.5, 0]}
       ]}
    ]})");
}

// The outer "objects" array leaves room for the player to be appended after the rig and the
// controls. Both refer to names that only the player brings, "CameraTarget" and "Player", so
// references must resolve even when their object comes later in the array.
Json RigAndControlsLayout() {
  return Json::parse(R"({"objects": [
    {"name": "CameraRig",
     "components": [{"type": "CameraCore", "target": "CameraTarget", "useTargetOffset": true,
                     "cameraPivot": ["YawPivot", "YawPivot/PitchPivot"], "targetDistance": 2.5,
                     "collisionLayers": 1024}],
     "children": [{"name": "YawPivot", "children": [{"name": "PitchPivot",
                   "children": [{"name": "Camera", "tag": "MainCamera"}]}]}]},
    {"name": "PlayerControls",
     "components": [{"type": "ThirdPersonControls", "controls": 1, "humanoidCore": "Player",
                     "mouseSensitivity": 5}]}
  ]})");
}

class LayoutTest : public YardTest {
 protected:
  // The layouts name components by type string, so both sets of types have to be registered before
  // a test builds anything.
  LayoutTest() {
    Zerezevo_Zezezo::Core::Helpers::RegisterComponentTypes();
    engine::RegisterAnimationComponentTypes();
    input = std::make_unique<engine::InputSystem>(world);
  }
  // Bound to the world in the constructor. As a member of the derived fixture it is destroyed
  // before anything the base class holds.
  std::unique_ptr<engine::InputSystem> input;
};

TEST_F(LayoutTest, ALaidOutPlayerIsWiredAndWalksWithTheKeys) {
  Json layout = RigAndControlsLayout();
  layout["objects"].push_back(PlayerLayout());
  engine::LogCapture cap;
  // Counts top-level entries only: the rig, the controls and the player give 3, however many
  // children they bring.
  ASSERT_EQ(engine::BuildLayout(world, layout), 3u);
  // The engine's camera has no layout entry; the rig finds it among its children at start.
  world.Find("Camera")->AddComponent<engine::Camera>();
  // Gives the components time to start and the body, placed 0.05 above the ground, time to land
  // before grounded is checked. The log capture spans build and start, so a reference that fails
  // in either phase shows up as a warning.
  world.Step(30);
  EXPECT_EQ(cap.Count(engine::LogLevel::Warning), 0u);

  core = world.FindObjectOfType<HumanoidCore>();
  ASSERT_NE(core, nullptr);
  engine::GameObject* body = world.Find("Body");
  EXPECT_EQ(core->playerAnimator.Get(), body->GetComponent<engine::Animator>());
  // The HumanoidCore entry names neither a rigidbody nor a capsule. Both come with Body's
  // HumanoidBody entry, and the core has to pick them up from there.
  EXPECT_EQ(core->rb.Get(), body->GetComponent<engine::Rigidbody>());
  EXPECT_EQ(core->capsuleCollider.Get(), body->GetComponent<engine::CapsuleCollider>());
  EXPECT_EQ(core->transformToRotate.Get(), body);
  EXPECT_EQ(core->aimHelper.Get(), world.Find("AimHelper"));
  ASSERT_TRUE(core->aimHelperSpine);
  EXPECT_EQ(core->aimHelperSpine->name(), "Spine");
  ASSERT_TRUE(core->ikControl);
  EXPECT_EQ(core->ikControl->head.Get(), world.Find("Head"));
  EXPECT_EQ(core->groundLayers, kGround);
  EXPECT_EQ(core->detectableLayers, kGroundAndWater);
  // Only walkSpeed is given in playerSettings, so this and the next check together show that a
  // nested object is merged field by field rather than replacing the whole struct.
  EXPECT_EQ(core->playerSettings.walkSpeed, 3.0f);
  EXPECT_EQ(core->playerSettings.runSpeed, 4.6f);  // unset fields keep their defaults
  EXPECT_EQ(core->advancedSettings.switchWeaponTime, 0.8f);
  EXPECT_TRUE(core->grounded);
  EXPECT_TRUE(core->inMoveState);

  auto* controls = world.FindObjectOfType<ThirdPersonControls>();
  auto* rig = CameraCore::Instance();
  ASSERT_NE(rig, nullptr);
  EXPECT_EQ(controls->humanoidCore.Get(), core);
  // The layout gives the controls no camera, so they must have found the rig on their own.
  EXPECT_EQ(controls->cameraCore.Get(), rig);
  EXPECT_EQ(controls->mouseSensitivity, 5);
  EXPECT_EQ(rig->cameraPivot[1].Get(), world.Find("PitchPivot"));
  EXPECT_EQ(rig->GetTarget(), &world.Find("CameraTarget")->transform());

  const Vec3 start = body->transform().position();
  input->SetKey(engine::KeyCode::W, true);
  world.Step(60);  // 1 s at the laid-out walk speed
  const Vec3 moved = body->transform().position() - start;
  // At 3 units per second the body could cover 3 in one second. The bound of 2.1 leaves room for
  // speeding up from rest, while the velocity check below holds the final speed to the full 3.
  EXPECT_GT(moved.z, 3.0f * 0.7f);
  EXPECT_NEAR(moved.x, 0, 0.2f);
  EXPECT_NEAR(core->rb->velocity().z, 3.0f, 0.2f);
  // The rig follows in the fixed step, before the physics step moves the body on.
  const Vec3 target = world.Find("CameraTarget")->transform().position();
  // The rig may lag by one fixed step of walking: 3.0 * 0.02 = 0.06, and 10% slack makes 0.066.
  EXPECT_LT(Distance(rig->transform().position(), target), 3.0f * 0.02f * 1.1f);
  // The camera sits behind the pivot at the laid-out targetDistance of 2.5, hence the negative z;
  // nothing in the yard should have pulled it closer.
  EXPECT_NEAR(rig->cameraObject->transform().localPosition().z, -2.5f, 1e-3f);
}

TEST_F(LayoutTest, BadEntriesAreNamedAndTheRestStillBuilds) {
  struct Case {
    const char* name;
    const char* key;  // in the HumanoidCore entry
    Json value;
    const char* warning;
  };
  // Each row breaks one reference or value in a different way: a name that matches no object, an
  // object that lacks the component, and a string where a number belongs.
  const Case cases[] = {
      {"missing animator object", "playerAnimator", "Nobody", "no object 'Nobody'"},
      {"object without the component", "ikControl", "AimHelper", "has no ikControl"},
      {"wrong type", "playerSettings", Json::parse(R"({"walkSpeed": "fast"})"),
       "playerSettings.walkSpeed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json player = PlayerLayout();
    player["components"][2][c.key] = c.value;
    engine::LogCapture cap;
    engine::GameObject* root = engine::Instantiate(world, player);
    ASSERT_NE(root, nullptr);
    // The warning may come while building or only once components start, so the capture stays open
    // over both.
    world.Step(5);
    EXPECT_TRUE(cap.Contains(engine::LogLevel::Warning, c.warning));
    auto* built = root->GetComponent<HumanoidCore>();
    ASSERT_NE(built, nullptr);
    EXPECT_TRUE(root->transform().position().IsFinite());
    // The next case builds objects with the same names. Removing this player first keeps lookups
    // such as "Body" from finding the old one.
    world.DestroyImmediate(root);
  }
}

TEST_F(LayoutTest, ABodyThatMakesNoCapsuleFallsBackToTheDefaults) {
  Json player = PlayerLayout();
  // A capsule needs a height of at least twice its radius: 0.2 is below 2 * 0.3 = 0.6, so the
  // shape is refused. The negative mass is a separate error with its own warning.
  player["children"][0]["components"][1] =
      Json::parse(R"({"type": "HumanoidBody", "height": 0.2, "radius": 0.3, "mass": -5})");
  engine::LogCapture cap;
  engine::GameObject* root = engine::Instantiate(world, player);
  world.Step(5);
  EXPECT_TRUE(cap.Contains(engine::LogLevel::Warning, "make no upright capsule"));
  EXPECT_TRUE(cap.Contains(engine::LogLevel::Warning, "mass must be above 0"));
  auto* capsule =
      root->transform().Find("Body")->gameObject().GetComponent<engine::CapsuleCollider>();
  ASSERT_NE(capsule, nullptr);
  // The height shows the fallback, going from 0.2 to 1.8. The radius equals the one in the entry,
  // so it would read 0.3 either way.
  EXPECT_EQ(capsule->height(), 1.8f);
  EXPECT_EQ(capsule->radius(), 0.3f);
}

}  // namespace
}  // namespace humanoidtest
