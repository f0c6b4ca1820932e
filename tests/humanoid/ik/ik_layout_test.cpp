// An IKControl laid out in a scene file: its settings come from the entry and it finds the body
// and the head itself.
#include <engine/prefab.h>

#include "ik_fixture.h"

namespace iktest {
namespace {

TEST(IKLayout, AnEntrySetsTheSettingsAndTheBodyIsFoundAbove) {
  // Both registrations come before Instantiate, which needs them to turn the type names in the
  // entry into components.
  RegisterComponentTypes();
  engine::RegisterAnimationComponentTypes();
  Yard y;
  const auto layout = engine::json::Json::parse(R"({
    "name": "Npc", "position": [0, 0.05, 0],
    "components": [{"type": "HumanoidInventory"}, {"type": "HumanoidHealth"},
                   {"type": "HumanoidCore", "humanoidType": 1, "groundLayers": 1024,
                    "playerAnimator": "Body", "transformToRotate": "Body", "ikControl": "Body"}],
    "children": [{"name": "Body", "layer": 8, "components": [
      {"type": "Animator", "controller": "Humanoid", "buildSkeleton": true},
      {"type": "HumanoidBody"},
      {"type": "IKControl", "head": "Head", "enableFeetIkPelvisAdjustment": true,
       "weaponHandLerpSpeed": 12, "pelvisOffset": 0.02, "rightFootAnimVariableName": "RightFootCurve"}
    ]}]})");
  // Started before the entry is built, so warnings from loading count as well as those from the
  // first frames.
  engine::LogCapture log;
  engine::GameObject* npc = engine::Instantiate(y.world, layout);
  ASSERT_NE(npc, nullptr);
  y.Run(0.5f);
  EXPECT_EQ(log.Count(engine::LogLevel::Warning), 0u);
  auto* ik = y.world.Find("Body")->GetComponent<IKControl>();
  ASSERT_NE(ik, nullptr);
  EXPECT_TRUE(ik->enableFeetIkPelvisAdjustment);
  EXPECT_EQ(ik->weaponHandLerpSpeed, 12.0f);
  EXPECT_EQ(ik->defaultHandLerpSpeed, 6.0f) << "unset fields keep their defaults";
  // The entry gives only the name "Head"; that object is a bone of the skeleton the Animator
  // builds, so the reference has to resolve after the building.
  EXPECT_EQ(ik->head.Get(), y.world.Find("Head"));
  // The IKControl entry names no core, so it must have found the one on the parent object.
  EXPECT_EQ(ik->humanoidCore.Get(), npc->GetComponent<HumanoidCore>());
  EXPECT_EQ(ik->environmentLayer.value, 1024u) << "the core's ground when none is given";
  EXPECT_TRUE(ik->LeftFootGrounded());
  // The ground box is centred at -0.5 and 1 high, so its top is at 0 and the foot goal lands at
  // 0.02.
  EXPECT_NEAR(ik->leftFootIkPosition.y, 0.02f, 1e-4f) << "ground height plus the offset";
}

}  // namespace
}  // namespace iktest
