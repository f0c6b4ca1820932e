#pragma once
// State machines described in JSON: parameters, layers, states (a clip or a blend tree) and the
// transitions between them. A controller is read-only once built and shared between animators.
//
// Controller file (assets/Resources/Animation/Controllers/<Name>.json):
//   {"name": "Humanoid",
//    "parameters": [{"name": "Move", "type": "Float", "default": 0},
//                   {"name": "Grounded", "type": "Bool", "default": true},
//                   {"name": "Climb", "type": "Trigger"}],
//    "clips": [ {clip object, as in a clip file} ],          optional, looked up before files
//    "layers": [{
//      "name": "Base Layer", "weight": 1, "blending": "Override" | "Additive",
//      "mask": ["Spine", "Chest"],                           optional, default every bone
//      "ikPass": true, "defaultState": "Grounded",
//      "states": [
//        {"name": "Idle", "tag": "", "speed": 1, "speedParameter": "", "clip": "Idle"},
//        {"name": "Grounded", "blendTree": {"type": "1D", "parameter": "Move",
//           "children": [{"clip": "Idle", "threshold": 0}, {"clip": "Walk", "threshold": 1}]}},
//        {"name": "Strafe", "blendTree": {"type": "2D", "parameters": ["AxisX", "AxisY"],
//           "children": [{"clip": "Walk", "position": [0, 1]}, {"blendTree": {...},
//                         "position": [0, 0]}]}}],
//      "transitions": [{"from": "Idle" | "Any", "to": "Walk",
//        "conditions": [{"parameter": "Move", "mode": "Greater", "threshold": 0.1}],
//        "hasExitTime": false, "exitTime": 0.9, "duration": 0.25, "offset": 0,
//        "canTransitionToSelf": false}]}]}
// Condition modes: If / IfNot (bool, trigger), Greater / Less (float, int), Equals / NotEqual
// (int, float). "duration" is in seconds; "offset" and "exitTime" are normalized state time.
// A clip name is first looked up in "clips", then as Animation/Clips/<name>.
#include <engine/anim/clip.h>
#include <engine/json_record.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class AnimatorControllerParameterType : uint8_t { Float, Int, Bool, Trigger };

struct AnimatorControllerParameter {
  std::string name;
  int nameHash = 0;
  AnimatorControllerParameterType type = AnimatorControllerParameterType::Float;
  float defaultFloat = 0;
  int defaultInt = 0;
  bool defaultBool = false;  // bools and triggers
};

enum class AnimatorConditionMode : uint8_t { If, IfNot, Greater, Less, Equals, NotEqual };

struct AnimatorCondition {
  AnimatorConditionMode mode = AnimatorConditionMode::If;
  int parameter = 0;  // index into the controller's parameters
  float threshold = 0;
};

struct AnimatorTransition {
  int destination = 0;  // state index in the layer
  std::vector<AnimatorCondition> conditions;
  bool hasExitTime = false;
  float exitTime = 1;  // normalized; below 1 it applies to every loop of a looping state
  float duration = 0;  // seconds of cross-fade
  float offset = 0;    // normalized start time of the destination
  bool canTransitionToSelf = false;
};

/// A clip, or a blend tree of motions over one or two parameters.
struct Motion {
  static constexpr size_t kMaxBlendChildren = 32;
  enum class Kind : uint8_t { None, Clip, Blend1D, Blend2D };
  struct Child {
    std::shared_ptr<const Motion> motion;
    float threshold = 0;  // 1D
    float x = 0, y = 0;   // 2D position
  };
  Kind kind = Kind::None;
  std::shared_ptr<const AnimationClip> clip;
  int parameterX = -1, parameterY = -1;  // parameter indices of a blend tree
  std::vector<Child> children;           // 1D: sorted by threshold
  /// Index of the controller's curve-driven parameters into this clip's curves (-1: none).
  std::vector<int16_t> curveOfDriven;
};

struct AnimatorState {
  std::string name;
  int nameHash = 0;
  std::string tag;
  int tagHash = 0;
  float speed = 1;
  int speedParameter = -1;               // a float parameter multiplying the speed
  std::shared_ptr<const Motion> motion;  // never null; Kind::None when the state is empty
  std::vector<AnimatorTransition> transitions;
};

enum class AnimatorLayerBlendingMode : uint8_t { Override, Additive };

struct AnimatorControllerLayer {
  std::string name;
  float defaultWeight = 1;
  AnimatorLayerBlendingMode blending = AnimatorLayerBlendingMode::Override;
  uint32_t mask = ~0u;  // bits (1 << bone) the layer may pose
  bool ikPass = false;
  int defaultState = 0;  // -1 when the layer has no states
  std::vector<AnimatorState> states;
  std::vector<AnimatorTransition> anyStateTransitions;  // tried before the state's own
  /// Index of the state with this name hash, or -1.
  int FindState(int nameHash) const;
};

class AnimatorController {
 public:
  /// Builds a controller; bad parts (unknown clips, states, parameters) are dropped with a
  /// warning naming `source` and the part, so the result is always usable.
  static std::shared_ptr<const AnimatorController> FromJson(const json::Json& j,
                                                            std::string_view source);
  /// The controller at "Animation/Controllers/<name>", cached for the process. A missing or
  /// unreadable file gives an empty controller (no layers, no parameters) and a warning.
  static std::shared_ptr<const AnimatorController> Load(std::string_view name);
  static void ClearCache();

  const std::string& name() const { return name_; }
  const std::vector<AnimatorControllerParameter>& parameters() const { return parameters_; }
  const std::vector<AnimatorControllerLayer>& layers() const { return layers_; }
  /// Float parameters whose values come from clip curves of the same name.
  const std::vector<int>& curveDrivenParameters() const { return curveDriven_; }
  int FindParameter(int nameHash) const;
  int FindLayer(std::string_view name) const;

 private:
  friend struct ControllerBuilder;
  std::string name_;
  std::vector<AnimatorControllerParameter> parameters_;
  std::vector<AnimatorControllerLayer> layers_;
  std::vector<int> curveDriven_;
};

/// A stable 32-bit hash of a name (FNV-1a), the same on every run.
int StringToHash(std::string_view name);

}  // namespace engine
