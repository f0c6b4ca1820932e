#pragma once
// The iron rod the player carries and swings. One per level; the controls and the guards read
// it through `Instance` (and the humanoid framework through its game links).
#include <engine/anim.h>
#include <engine/handle.h>
#include <engine/object.h>

class PlayerAnimatorRefrence : public engine::Component {
 public:
  static inline engine::Handle<PlayerAnimatorRefrence> Instance;

  engine::Handle<engine::Animator> DefaultPersonAnimator;  // the live body's animator
  engine::Handle<engine::GameObject> IronRodStick;         // the live body's SwardObject
  bool ispicked = false;                                   // the rod is in hand
  bool ispressed = false;                                  // the rod button's toggle

  /// Sets "IronRodHit" on the live body's animator.
  void PlayIronRodAnimation();
  /// The rod button: takes the rod in hand or puts it away.
  void IronRodHit();
  /// End of a swing (the "IronHit" animation event): the rod goes away.
  void IronHit();
  /// Reads the live body's animator and rod from the level manager.
  void GiveValue();
  void EnableIronRodCollider();

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

 private:
  void PutRodAway();
  void ShowRod(bool on);
};

/// On the body's animator object: hands the swing's "IronHit" event to the rod component.
class IronRodEventRelay : public engine::Component {
 public:
  void Awake() override;
};
