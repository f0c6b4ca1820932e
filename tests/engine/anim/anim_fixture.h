#pragma once
// A world with one humanoid character and helpers to build controllers from inline JSON.
#include <engine/anim.h>
#include <engine/log.h>
#include <engine/world.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace animtest {

using engine::json::Json;

inline Json Parse(std::string_view text) {
  Json j = Json::parse(text.begin(), text.end(), nullptr, false);
  EXPECT_FALSE(j.is_discarded()) << "test JSON does not parse:\n" << text;
  return j;
}

/// A clip that only moves `bone` to bind + (1, 0, 0): its share of a blend reads straight off
/// that bone's local x.
inline Json MarkerClip(const std::string& name, const std::string& bone, float length = 1,
                       bool loop = true) {
  engine::HumanBodyBones b = *engine::HumanBoneFromName(bone);
  engine::Vec3 p = engine::Avatar::Humanoid()->bind(b).position + engine::Vec3{1, 0, 0};
  return Json{{"name", name},
              {"length", length},
              {"loop", loop},
              {"positions", {{bone, {{0, p.x, p.y, p.z}, {length, p.x, p.y, p.z}}}}}};
}

struct AnimFixture : ::testing::Test {
  AnimFixture() {
    world.MakeCurrent();
    character = world.CreateObject("Hero");
    engine::BuildHumanoidSkeleton(*character, *engine::Avatar::Humanoid());
    animator = character->AddComponent<engine::Animator>();
  }

  /// Builds the controller from JSON and gives it to the animator.
  void Use(const Json& controller) {
    animator->SetRuntimeAnimatorController(
        engine::AnimatorController::FromJson(controller, "test"));
  }

  /// One frame of `dt` seconds (the animator runs in the frame's animation step).
  void Frames(int n, float dt = 1.0f / 60.0f) { world.Step(n, dt); }

  engine::Transform& Bone(engine::HumanBodyBones b) { return *animator->GetBoneTransform(b); }
  /// The share of the marker clip that moves `b` in the current pose.
  float Share(engine::HumanBodyBones b) {
    return Bone(b).localPosition().x - engine::Avatar::Humanoid()->bind(b).position.x;
  }

  engine::LogCapture log;  // declared first: outlives the world, whose teardown may log
  engine::World world;
  engine::GameObject* character = nullptr;
  engine::Animator* animator = nullptr;
};

}  // namespace animtest
