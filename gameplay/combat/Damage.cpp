/*
 * Takes punches and bullets for a body and turns lost health into a fall. Both kinds of hit meet
 * in LoseHealth, which updates the bar for the live player and calls FallDown at zero; the level
 * manager then offers revival and gives the health back through RestoreHealth. The manager's
 * isrevive flag suspends damage until a grace period has run out.
 */
#include "gameplay/combat/Damage.h"

#include <engine/log.h>
#include <engine/physics_components.h>
#include <engine/ui.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "gameplay/level/DadoruZadiviGameManager.h"
#include "humanoid/player/GameLinks.h"

using Zerezevo_Zezezo::Player::GameLinks;

void Damage::Awake() {
  if (!animator) animator = GetComponent<engine::Animator>();
  RegisterMethod("changeboolian", &Damage::changeboolian);
  // Stateless, so whichever Damage installs it last serves every killed "Npc" of level 9.
  GameLinks::Get().callObjectiveComplete = [](engine::GameObject& killed) {
    Damage* d = killed.GetComponent<Damage>();
    if (!d) return false;
    d->StartObjectiveComplete();
    return true;
  };
}

void Damage::Start() {
  currenthealth = maxhealth;
}

// Bar and revival belong to the player alone, and the same component can sit on other bodies.
// Without a manager or a live body the answer is false.
bool Damage::IsOnLivePlayer() const {
  DadoruZadiviGameManager* m = DadoruZadiviGameManager::Instance.Get();
  engine::GameObject* live = m ? m->LivePlayersGameObject() : nullptr;
  return live && gameObject().transform().IsChildOf(live->transform());
}

bool Damage::ReviveGrace() {
  DadoruZadiviGameManager* m = DadoruZadiviGameManager::Instance.Get();
  if (!m || !m->isrevive) return false;
  // One grace period from the first contact; later contacts in it do not extend it.
  if (!IsRoutineRunning(graceRoutine_)) graceRoutine_ = StartCoroutine(ClearReviveLater());
  return true;
}

void Damage::OnTriggerEnter(engine::Collider& other) {
  // Asked before the tag check, so a contact of any kind starts the grace clock, not just a punch.
  if (ReviveGrace()) return;
  if (!other.gameObject().CompareTag("EnemyPunchCollider") || hitonece) return;
  hitonece = true;
  ApplyPunch();
  Invoke("changeboolian", kPunchCooldown);
}

engine::Routine Damage::ClearReviveLater() {
  co_await engine::WaitForSeconds{kReviveGrace};
  // The manager is looked up again because it may have gone during the wait.
  if (DadoruZadiviGameManager* m = DadoruZadiviGameManager::Instance.Get()) m->isrevive = false;
}

void Damage::ApplyPunch() {
  LoseHealth(demage);
}

void Damage::TakeShot(float amount) {
  // A NaN would pass a plain sign check and make health NaN, which never compares as 0 or less, so
  // the body could not fall. A negative amount would heal.
  if (!std::isfinite(amount) || amount < 0) {
    engine::LogWarning("Damage: refused a shot of " + std::to_string(amount) + " on " +
                       gameObject().name());
    return;
  }
  if (ReviveGrace()) return;
  LoseHealth(amount);
}

void Damage::LoseHealth(float amount) {
  // A fallen player waits for the revival or the loss; more hits would report it again.
  if (down_) return;
  currenthealth -= amount;
  DadoruZadiviGameManager* m = DadoruZadiviGameManager::Instance.Get();
  if (m && IsOnLivePlayer()) {
    if (engine::ui::Image* bar = m->Fillbar.Get()) {
      // Health may go below zero: -5 of 100 gives -0.05, which the clamp shows as an empty bar.
      float fill = 0;
      if (maxhealth > 0)
        fill = std::clamp(currenthealth / maxhealth, 0.0f, 1.0f);
      else
        engine::LogWarning("Damage: maxhealth is not above 0 on " + gameObject().name() +
                           "; the health bar shows empty");
      bar->SetFillAmount(fill);
    }
  }
  if (currenthealth <= 0) FallDown();
}

void Damage::FallDown() {
  // Set before the checks below, so later hits are ignored whichever way this ends.
  down_ = true;
  isdeath = true;
  DadoruZadiviGameManager* m = DadoruZadiviGameManager::Instance.Get();
  if (!m) {
    engine::LogWarning("Damage: " + gameObject().name() +
                       " is down but there is no level manager to offer revival");
    return;
  }
  if (m->isclosegametrue) return;  // revival already declined: the day is lost
  if (!IsOnLivePlayer()) return;   // a guard's receiver: nothing to revive
  m->OpenRevivalPanel();
}

void Damage::RestoreHealth(float max, float current) {
  maxhealth = max;
  currenthealth = current;
  down_ = false;
  isdeath = false;
  hitonece = false;
  // The old cooldown must go too. After a punch at 0 s, a revival at 0.3 s and a punch at 0.4 s,
  // it would lift the new block at 0.5 s, after only 0.1 s.
  CancelInvoke("changeboolian");
}

void Damage::StartObjectiveComplete() {
  if (deathReported_) return;
  deathReported_ = true;
  StartCoroutine(callObjectiveComplete());
}

engine::Routine Damage::callObjectiveComplete() {
  co_await engine::WaitForSeconds{kDeathEventDelay};
  Deathevent.Invoke();
}

// ----------------------------------------------------------------------------- counters

void healthmaker::Refill() {
  // The overshoot is dropped: 1 less 2 gives -1, and the counter goes back to 100.
  if (currentHealth <= 0) currentHealth = 100;
}

void healthmaker::PlayerChangeHealth(int demage) {
  currentHealth -= static_cast<float>(demage);
  Refill();
}

void healthmaker::OnTriggerEnter(engine::Collider& other) {
  if (!other.gameObject().CompareTag("Enemy")) return;
  currentHealth -= 2;
  Refill();
}
