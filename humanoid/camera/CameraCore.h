#pragma once
// The third-person camera rig: the root follows a target, two pivots carry yaw and pitch, and
// the camera sits behind them, pulled in when geometry is in the way. Updated every physics step.
#include <engine/camera.h>
#include <engine/handle.h>
#include <engine/input.h>
#include <engine/math.h>
#include <engine/object.h>
#include <engine/physics_layers.h>

#include <array>
#include <string>
#include <vector>

#include "shared/Singleton.h"

namespace Zerezevo_Zezezo::Camera {

class CameraCore : public Singleton<CameraCore> {
 public:
  static constexpr const char* Version = "0.1.0";

  engine::Handle<engine::Camera> cameraObject;
  engine::Handle<engine::GameObject> target;
  engine::Vec2 targetOffset{0.5f, 1.5f};  // x: shoulder offset (sign = side); y: not used here
  engine::Vec2 targetOffsetModifer{0, 0};
  engine::Vec2 currentOffset{};
  float targetDistance = 2;
  bool smoothCamera = false;
  float smoothCameraRate = 3;
  engine::LayerMask collisionLayers;
  float targetDistanceModifier = 0;
  engine::Vec3 targetPositionModifier{};  // not read
  engine::Quat targetRotationModifier{0, 0, 0, 0};
  std::array<engine::Handle<engine::GameObject>, 2> cameraPivot;  // [0] yaw, [1] pitch
  bool useTargetOffset = false;
  float currentCamDistance = 0;
  float cameraXAxis = 0;  // yaw, degrees
  float cameraZAxis = 0;  // pitch, degrees
  float cameraZClamp = 0;

  void SetTarget(engine::Transform* targetTransform) {
    target = targetTransform ? &targetTransform->gameObject() : nullptr;
  }
  engine::Transform* GetTarget() const;
  void SetCameraX(float xAxis);
  void SetCameraZ(float zAxis);
  float GetCameraXAxis() const { return cameraXAxis; }
  void SetTargetDistanceModifier(float modifier);
  void SetTargetOffsetModifier(engine::Vec2 modifier);

  void Start() override;
  void FixedUpdate() override;

  /// Names as scene layouts give them: the target anywhere in the scene, the pivots below the
  /// rig (yaw first).
  struct LayoutReferences {
    std::string target;
    std::vector<std::string> cameraPivot;
  };
  LayoutReferences layoutReferences;

  /// The editor fields a scene layout sets (the mask as layer bits).
  template <class V>
  void Fields(V& v) {
    v("targetOffset", targetOffset);
    v("targetOffsetModifer", targetOffsetModifer);
    v("targetDistance", targetDistance);
    v("smoothCamera", smoothCamera);
    v("smoothCameraRate", smoothCameraRate);
    v("collisionLayers", collisionLayers.value);
    v("targetDistanceModifier", targetDistanceModifier);
    v("useTargetOffset", useTargetOffset);
    v("cameraXAxis", cameraXAxis);
    v("cameraZAxis", cameraZAxis);
    v("target", layoutReferences.target);
    v("cameraPivot", layoutReferences.cameraPivot);
  }

 private:
  bool Finite(float v, const char* what);
  bool warnedRig_ = false;
};

/// Normalized linear interpolation of rotations, the factor clamped to 0..1. A zero target
/// leaves `a` as it is.
engine::Quat NLerp(const engine::Quat& a, const engine::Quat& b, float t);

}  // namespace Zerezevo_Zezezo::Camera

namespace Zerezevo_Zezezo::Camera {
/// Builds a rig in the active scene: root "CameraRig" → yaw pivot → pitch pivot → a camera
/// tagged "MainCamera". The world owns it.
CameraCore* BuildCameraRig(engine::World& world, uint32_t collisionLayers);
}  // namespace Zerezevo_Zezezo::Camera
