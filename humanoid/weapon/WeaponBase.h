#pragma once
// What the character core needs of a gun. The gun itself (ammunition, firing, poses) fills
// these in; the core only calls through them and never assumes one is held.
#include <engine/handle.h>
#include <engine/object.h>

namespace Zerezevo_Zezezo::Player {
class HumanoidCore;
}

namespace Zerezevo_Zezezo::Weapon {

class WeaponBase : public engine::Component {
 public:
  /// The owner, set when the inventory takes the gun.
  engine::Handle<Player::HumanoidCore> humanoidCore;
  /// Grip targets for the hands; null until the gun model provides them.
  engine::Handle<engine::GameObject> leftHand, rightHand;
  bool usingLeftHand = true;
  bool shootProgress = false;   // a shot routine runs
  bool reloadProgress = false;  // a reload runs

  bool isReloading() const { return reloadProgress; }
  bool isShooting() const { return shootProgress; }

  virtual void Shoot() = 0;
  virtual void Reload() = 0;
  /// Shows the model (drawn) or hides it and puts it in its holster pose.
  virtual void ToggleRenderer(bool value) = 0;
  /// Eases into the pose for the owner's state; called every physics step while drawn.
  virtual void MoveTo(engine::Transform* reference) = 0;
  virtual void AimAudio() = 0;
};

}  // namespace Zerezevo_Zezezo::Weapon
