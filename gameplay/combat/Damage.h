#pragma once
// The player body's damage receiver and the small health counters of the prison scenes. The
// player's damage hands a fall to the level manager (revival by rewarded video, or the day is
// lost); the manager gives the health back through IRevivableHealth.
#include <engine/anim.h>
#include <engine/event.h>
#include <engine/handle.h>
#include <engine/object.h>
#include <engine/physics.h>
#include <engine/routine.h>

#include "gameplay/level/PlayerRecords.h"

class Damage : public engine::Component, public engine::ContactReceiver, public IRevivableHealth {
 public:
  static constexpr float kPunchCooldown = 0.5f;  // seconds a punch blocks the next one
  static constexpr float kReviveGrace = 2.5f;    // seconds safe after the first contact
  static constexpr float kDeathEventDelay = 2.5f;

  float maxhealth = 100;
  float currenthealth = 100;
  float demage = 10;  // health lost per enemy punch
  engine::Handle<engine::Animator> animator;
  engine::Event<> Deathevent;
  bool isdeath = false;
  bool hitonece = false;
  float healthBarSpeed = 0.5f;

  /// Waits 2.5 s, then fires Deathevent; a second call while one runs or after it fired does
  /// nothing, so the death is reported once.
  engine::Routine callObjectiveComplete();
  /// Starts callObjectiveComplete as a routine of this component.
  void StartObjectiveComplete();
  /// One enemy punch: health, the health bar, and the fall when it runs out.
  void ApplyPunch();
  /// One bullet of `amount` health: the punch's rules without its half-second block. While a
  /// revival protects the player it counts as a contact (it starts the grace) and costs nothing.
  void TakeShot(float amount);
  /// The health is gone and the fall is being handled (panel open or day lost).
  bool IsDown() const { return down_; }

  void RestoreHealth(float max, float current) override;
  void OnTriggerEnter(engine::Collider& other) override;

  void Awake() override;
  void Start() override;

  template <class V>
  void Fields(V& v) {
    v("maxhealth", maxhealth);
    v("currenthealth", currenthealth);
    v("demage", demage);
    v("healthBarSpeed", healthBarSpeed);
  }

 private:
  void changeboolian() { hitonece = false; }
  void LoseHealth(float amount);
  void FallDown();
  /// True while a revival protects the player; the first contact starts the grace's clock.
  bool ReviveGrace();
  engine::Routine ClearReviveLater();
  bool IsOnLivePlayer() const;

  bool down_ = false;
  bool deathReported_ = false;
  RoutineId graceRoutine_ = 0;
};

/// A plain hit-point counter; contacts change nothing.
class Damageable : public engine::Component {
 public:
  int currenthealth = 100;
  void ApplyDamage(int demage) { currenthealth -= demage; }
  template <class V>
  void Fields(V& v) {
    v("currenthealth", currenthealth);
  }
};

/// A counter that refills to 100 whenever it runs out.
class healthmaker : public engine::Component, public engine::ContactReceiver {
 public:
  float maxHealth = 100;
  float currentHealth = 100;
  void PlayerChangeHealth(int demage);
  void OnTriggerEnter(engine::Collider& other) override;
  template <class V>
  void Fields(V& v) {
    v("maxHealth", maxHealth);
    v("currentHealth", currentHealth);
  }

 private:
  void Refill();
};

/// Scene marker with no behaviour.
class DiedCount : public engine::Component {};
