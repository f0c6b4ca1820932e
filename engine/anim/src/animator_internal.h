#pragma once
// The animator's run-time state, shared by its source files.
#include <engine/anim.h>
#include <engine/handle.h>

#include <array>
#include <string>
#include <unordered_set>
#include <vector>

namespace engine {

class World;

namespace anim {

struct Param {
  AnimatorControllerParameterType type;
  int hash;
  float f = 0;
  int i = 0;
  bool b = false;
};

struct Playback {
  int state = -1;
  double time = 0;      // normalized, unbounded
  double prevTime = 0;  // before this frame's advance
  float length = 1;     // seconds of one loop, from the motion's current blend
  bool loop = false;
  float speed = 1;
};

/// One clip of a layer's pose with its share of the layer.
struct Leaf {
  const Motion* motion = nullptr;  // Kind::Clip
  float weight = 0;
  double prevTime = 0, time = 0;  // the playback's normalized times
};

struct Layer {
  float weight = 1;
  Playback current, next;
  bool inTransition = false;
  float fadeTime = 0, fadeDuration = 0;
  std::vector<Leaf> currentLeaves, nextLeaves, leaves;
  float Fade() const { return fadeDuration > 0 ? std::min(fadeTime / fadeDuration, 1.0f) : 1.0f; }
};

struct FiredEvent {
  const AnimationEvent* event;
  int layer;
  float weight;
  double order;  // state time it fired at, for ordering within a layer
};

struct IKData {
  bool inPass = false;
  std::array<Vec3, 4> goalPosition{};
  std::array<Quat, 4> goalRotation{};
  std::array<float, 4> positionWeight{}, rotationWeight{};
  Vec3 lookAt{};
  float lookWeight = 0, bodyWeight = 0, headWeight = 1, eyesWeight = 0, clampWeight = 0.5f;
  Vec3 bodyPosition{};
  bool bodySet = false;
  // Pose in world space during the pass.
  std::array<Vec3, kHumanBoneCount> worldPosition{};
  std::array<Quat, kHumanBoneCount> worldRotation{};
  Vec3 rootPosition{};
  Quat rootRotation{};
  float rootScale = 1;
};

}  // namespace anim

struct Animator::Runtime {
  std::shared_ptr<const AnimatorController> controller;
  std::vector<anim::Param> params;
  std::vector<anim::Layer> layers;

  std::array<Handle<GameObject>, kHumanBoneCount> bones{};
  bool bonesBound = false;
  std::array<BonePose, kHumanBoneCount> pose{};  // local pose of the last evaluation

  // Per-layer accumulators, reused.
  std::array<Quat, kHumanBoneCount> rotSum{};
  std::array<float, kHumanBoneCount> rotWeight{};
  std::array<Vec3, kHumanBoneCount> posSum{};
  std::array<float, kHumanBoneCount> posWeight{};

  std::vector<anim::FiredEvent> fired;
  anim::IKData ik;
  std::unordered_set<std::string> warned;
  bool evaluating = false;
  bool registered = false;

  /// Logs `message` the first time `key` comes up for this animator.
  void WarnOnce(const std::string& key, const std::string& message);
  int FindParam(int hash) const {
    for (size_t i = 0; i < params.size(); ++i)
      if (params[i].hash == hash) return static_cast<int>(i);
    return -1;
  }
  float Numeric(int index) const {
    const anim::Param& p = params[index];
    return p.type == AnimatorControllerParameterType::Int ? static_cast<float>(p.i) : p.f;
  }
};

namespace anim {
/// Leaves of the playback's state with their weights; fills its length, loop flag and speed.
void PrepareState(const Animator& a, const Animator::Runtime& rt,
                  const AnimatorControllerLayer& layer, Playback& pb, std::vector<Leaf>& leaves);
/// The animation step of a world, created with its first animator.
void Register(World& world, Animator* animator);
void Unregister(World& world, Animator* animator);
}  // namespace anim

}  // namespace engine
