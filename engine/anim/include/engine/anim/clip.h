#pragma once
// Keyframed clips: per-bone local rotations, bone and root positions, float curves and events.
//
// Clip file (assets/Resources/Animation/Clips/<Name>.json):
//   {"name": "Walk", "length": 1.0, "loop": true,
//    "rotations": {"LeftUpperLeg": [[0, -25, 0, 0], [0.5, 25, 0, 0], [1, -25, 0, 0]]},
//    "positions": {"Hips": [[0, 0, 0.98, 0], ...], "Root": [[0, 0, 0, 0], [1, 0, 0, 1.4]]},
//    "curves": {"LeftFootCurve": [[0, 1], [0.6, 0], [1, 1]]},
//    "events": [{"time": 0.9, "function": "ResetAttackState", "string": "", "int": 0,
//                "float": 0}]}
// Rotation keys are [time, x, y, z] in euler degrees or [time, x, y, z, w] as a quaternion;
// position keys are [time, x, y, z] in metres; curve keys are [time, value]. Times are seconds
// from the clip start. "Root" is the character's own motion, applied only with root motion on.
#include <engine/anim/skeleton.h>
#include <engine/json_record.h>
#include <engine/math.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class AnimationClip;

/// A call to a method by name at a clip time. The animator fills the context fields when firing.
struct AnimationEvent {
  float time = 0;  // seconds from the clip start
  std::string functionName;
  std::string stringParameter;
  int intParameter = 0;
  float floatParameter = 0;
  // Context of the firing.
  const AnimationClip* clip = nullptr;
  int layerIndex = 0;
  float weight = 0;  // the clip's share of its layer's pose when it fired
};

struct RotationTrack {
  HumanBodyBones bone = HumanBodyBones::Hips;
  std::vector<float> times;
  std::vector<Quat> values;
};

struct PositionTrack {
  HumanBodyBones bone = HumanBodyBones::Hips;  // LastBone: the root track
  std::vector<float> times;
  std::vector<Vec3> values;
};

struct FloatCurve {
  std::string name;
  std::vector<float> times;
  std::vector<float> values;
  float Evaluate(float time) const;
};

class AnimationClip {
 public:
  /// Reads a clip; bad parts are skipped with a warning naming `source` and what was wrong, so
  /// the result is always a usable clip (at worst empty, one second long).
  static std::shared_ptr<const AnimationClip> FromJson(const json::Json& j,
                                                       std::string_view source);
  /// The clip at resource path "Animation/Clips/<name>", cached for the process; null (with a
  /// warning) when there is no such file.
  static std::shared_ptr<const AnimationClip> Load(std::string_view name);
  static void ClearCache();

  const std::string& name() const { return name_; }
  float length() const { return length_; }  // seconds, > 0
  bool isLooping() const { return loop_; }
  const std::vector<RotationTrack>& rotations() const { return rotations_; }
  const std::vector<PositionTrack>& positions() const { return positions_; }
  const std::vector<FloatCurve>& curves() const { return curves_; }
  const std::vector<AnimationEvent>& events() const { return events_; }  // by time
  bool hasRootMotion() const { return !root_.times.empty(); }

  /// Index into curves() of the named curve, or -1.
  int FindCurve(std::string_view name) const;
  /// Bits (1 << bone) of the bones this clip rotates / moves.
  uint32_t rotationMask() const { return rotationMask_; }
  uint32_t positionMask() const { return positionMask_; }

  static Quat SampleRotation(const RotationTrack& track, float time);
  static Vec3 SamplePosition(const PositionTrack& track, float time);
  /// The root track's position at `time` (zero without one).
  Vec3 RootPosition(float time) const;

 private:
  std::string name_;
  float length_ = 1;
  bool loop_ = false;
  std::vector<RotationTrack> rotations_;
  std::vector<PositionTrack> positions_;
  PositionTrack root_;
  std::vector<FloatCurve> curves_;
  std::vector<AnimationEvent> events_;
  uint32_t rotationMask_ = 0, positionMask_ = 0;
};

}  // namespace engine
