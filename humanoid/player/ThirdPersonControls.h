#pragma once
// The player's input turned into the wanted movement and actions of a HumanoidCore and into the
// look angles of the follow camera. Two schemes: the touch-controls kit and keyboard-and-mouse.
#include <engine/handle.h>
#include <engine/input.h>
#include <engine/math.h>
#include <engine/object.h>
#include <engine/routine.h>

#include <array>
#include <string>
#include <vector>

#include "humanoid/camera/CameraCore.h"
#include "humanoid/player/Companions.h"
#include "humanoid/player/HumanoidCore.h"

enum class GameplayControls : int32_t { Mobile = 0, Pc = 1 };

namespace Zerezevo_Zezezo::Player {

class ThirdPersonControls : public engine::Component {
 public:
  enum class AimMode : int32_t { Hold = 0, Toggle = 1 };
  enum class RunMode : int32_t { Hold = 0, Toggle = 1 };
  using KeyCode = engine::KeyCode;

  GameplayControls controls = GameplayControls::Mobile;
  engine::Handle<HumanoidCore> humanoidCore;
  engine::Handle<HumanoidEmotes> humanoidEmotes;
  engine::Handle<HumanoidEquipment> humanoidEquipment;
  engine::Handle<HumanoidPickup> humanoidPickup;
  engine::Handle<Camera::CameraCore> cameraCore;
  bool canSwitchAimSide = true;
  bool autoLean = true;
  AimMode aimMode = AimMode::Hold;
  float aimCameraDifference = 0.3f;
  float swimCameraDifference = -0.3f;
  float aimIsRightSide = 0;  // not read
  bool useDebug = false;     // the debug rays are an editor aid and are not drawn
  float targetOffsetYGrounded = 1.5f;
  float targetOffsetYSwimming = 2.5f;
  RunMode runMode = RunMode::Hold;
  KeyCode jumpKey = KeyCode::Space;  // not read
  KeyCode runKey = KeyCode::LeftShift;
  KeyCode shootKey = KeyCode::Mouse0;
  KeyCode aimKey = KeyCode::Mouse1;
  KeyCode switchAimSideKey = KeyCode::T;
  KeyCode reloadKey = KeyCode::R;
  KeyCode pickUpWeaponKey = KeyCode::E;
  KeyCode equipWeaponKey = KeyCode::Tab;
  float mouseSensitivity = 3;
  engine::Vec2 movementAxis{0, 0};
  engine::Vec2 cameraAxis{0, 0};  // not read
  std::vector<KeyCode> keyCodes = {KeyCode::Alpha1, KeyCode::Alpha2, KeyCode::Alpha3,
                                   KeyCode::Alpha4, KeyCode::Alpha5, KeyCode::Alpha6,
                                   KeyCode::Alpha7, KeyCode::Alpha8, KeyCode::Alpha9};
  std::vector<KeyCode> numKeys = {KeyCode::Keypad0, KeyCode::Keypad1};
  bool loadedEquipmentPlugin = false, loadedPickupPlugin = false;
  bool sideCollision = false, currentSideCollision = false, oppositeSideCollision = false;
  float originalSide = 0;
  engine::Vec3 lookRotation{};
  bool istalkingCon = false;
  int indexisunlocked = -1;  // not read
  bool Aiming = false;

  void Start() override;
  void Update() override;
  void FixedUpdate() override;

  /// Names of the objects carrying the referenced components, as scene layouts give them.
  struct LayoutReferences {
    std::string humanoidCore, humanoidEmotes, humanoidEquipment, humanoidPickup;
  };
  LayoutReferences layoutReferences;

  /// The editor fields a scene layout sets (keys as key-code numbers).
  template <class V>
  void Fields(V& v) {
    v("controls", controls);
    v("canSwitchAimSide", canSwitchAimSide);
    v("autoLean", autoLean);
    v("aimMode", aimMode);
    v("aimCameraDifference", aimCameraDifference);
    v("swimCameraDifference", swimCameraDifference);
    v("aimIsRightSide", aimIsRightSide);
    v("useDebug", useDebug);
    v("targetOffsetYGrounded", targetOffsetYGrounded);
    v("targetOffsetYSwimming", targetOffsetYSwimming);
    v("runMode", runMode);
    v("jumpKey", jumpKey);
    v("runKey", runKey);
    v("shootKey", shootKey);
    v("aimKey", aimKey);
    v("switchAimSideKey", switchAimSideKey);
    v("reloadKey", reloadKey);
    v("pickUpWeaponKey", pickUpWeaponKey);
    v("equipWeaponKey", equipWeaponKey);
    v("mouseSensitivity", mouseSensitivity);
    v("keyCodes", keyCodes);
    v("numKeys", numKeys);
    v("indexisunlocked", indexisunlocked);
    v("humanoidCore", layoutReferences.humanoidCore);
    v("humanoidEmotes", layoutReferences.humanoidEmotes);
    v("humanoidEquipment", layoutReferences.humanoidEquipment);
    v("humanoidPickup", layoutReferences.humanoidPickup);
  }

  void HandleCameraTarget();
  void HandleKeyPress();
  void PlayerMovement();
  bool SomethingInFrontAim(float distance);
  void SwitchCameraSide();

 private:
  engine::Routine TutorialRoutine();
  void ReadMovement(engine::Vec2 axis);
  void TutorialPunchStep();
  /// The view step of the tutorial: turned far enough, on to the punch.
  void TutorialViewStep(Camera::CameraCore* cam);
  bool warnedNoCore_ = false, warnedAxis_ = false;
};

}  // namespace Zerezevo_Zezezo::Player
