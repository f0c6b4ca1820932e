/*
 * Keeps a character's health and carries out its death and revival. Damage and Heal change the
 * number, and damage that uses it up goes on to Kill, which marks the core dead, stops an NPC,
 * drops the body and starts the delayed objective report. Revive reverses the state and lets the
 * body get up. isDead gates all of these, so a death is handled once until a revival clears it.
 */
#include "humanoid/player/HumanoidHealth.h"

#include <engine/log.h>
#include <engine/world.h>

#include <algorithm>
#include <climits>
#include <cstdint>

#include "framework/session/PLX_GameManager.h"
#include "humanoid/player/GameLinks.h"
#include "humanoid/player/HumanoidCore.h"

namespace Zerezevo_Zezezo::Player {

namespace {

enum WarnBit : uint32_t {
  kWarnNoCore = 1u << 0,
  kWarnMaxHealth = 1u << 1,
  kWarnNegativeDamage = 1u << 2,
  kWarnNegativeHeal = 1u << 3,
  kWarnNoReport = 1u << 4,
  kWarnNoDamageComponent = 1u << 5,
};

// Health sums are made in 64 bits and brought back here, because an int overflow would be
// undefined behaviour.
int ClampToInt(int64_t v) {
  return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX));
}

}  // namespace

void HumanoidHealth::WarnOnce(uint32_t bit, const std::string& what) {
  if (warned_ & bit) return;
  warned_ |= bit;
  engine::LogWarning("HumanoidHealth on '" + gameObject().name() + "': " + what);
}

void HumanoidHealth::Start() {
  if (!humanoidCore) humanoidCore = GetComponent<HumanoidCore>();
  if (!humanoidCore) WarnOnce(kWarnNoCore, "no HumanoidCore on this object; death only counts");
  if (maxHealth <= 0) {
    WarnOnce(kWarnMaxHealth, "maxHealth must be above 0; using 100");
    maxHealth = 100;
  }
}

// Without a core this is false, so no health change is raised.
bool HumanoidHealth::IsPlayer() const {
  HumanoidCore* core = humanoidCore.Get();
  return core && core->humanoidType == HumanoidCore::Type::Player;
}

// From 30 health, a hit of 10 raises 20. A hit of 50 gives -20 and goes to Kill, which sets 0 and
// raises that instead, so listeners never see a negative value.
void HumanoidHealth::Damage(int hp) {
  if (isDead) return;
  if (hp < 0) {
    // Negative damage would heal past maxHealth.
    WarnOnce(kWarnNegativeDamage, "refused negative damage " + std::to_string(hp));
    return;
  }
  health = ClampToInt(static_cast<int64_t>(health) - hp);
  if (health <= 0) {
    Kill();  // raises the one change to 0
    return;
  }
  if (IsPlayer()) OnHealthChange.Invoke(health);
}

void HumanoidHealth::Heal(int hp) {
  if (isDead) return;
  if (hp < 0) {
    // Negative healing would take health away without ever killing.
    WarnOnce(kWarnNegativeHeal, "refused negative healing " + std::to_string(hp));
    return;
  }
  // The cap is applied to the wide sum: 100 plus 2147483647 does not fit an int, but becomes
  // maxHealth before it is narrowed.
  health = ClampToInt(std::min<int64_t>(static_cast<int64_t>(health) + hp, maxHealth));
  if (IsPlayer()) OnHealthChange.Invoke(health);
}

// isDead is set before anything else is called, so a listener or callback that kills again returns
// at once.
void HumanoidHealth::Kill() {
  if (isDead) return;  // a second kill would report the death again
  isDead = true;
  health = 0;
  HumanoidCore* core = humanoidCore.Get();
  // Covers a kill that arrives before Start has found the core.
  if (!core) core = GetComponent<HumanoidCore>();
  if (core) {
    core->humanoidStatus = HumanoidCore::Status::Dead;
    if (core->humanoidType == HumanoidCore::Type::Npc) {
      if (Npc::INpcWalker* walker = Npc::FindNpcWalker(core->gameObject())) walker->StopWalking();
      core->xAxis = 0;
      core->yAxis = 0;
    }
    // ToggleRagdoll works both ways, so a body already down must not be toggled or it would start
    // getting up.
    if (core->ragdollState() == HumanoidRagdoll::RagdollState::Animated) core->ToggleRagdoll();
  }
  // The callbacks below may destroy or revive this character. The handle tells whether the object
  // still exists, and isDead whether the death still stands.
  engine::Handle<HumanoidHealth> self(this);
  if (IsPlayer()) {
    OnHealthChange.Invoke(0);
    // Without this a player shot dead lies there with no revival offered and no day lost.
    if (self && isDead)
      if (const auto& down = GameLinks::Get().playerKilled) down(gameObject());
  }
  if (self && isDead) StartCoroutine(ObjectiveRoutine());
}

// Health is tested again after the wait, so an "Npc" revived during the delay is not reported.
// Without a game manager the level counts as 0 and the ordinary report is used.
engine::Routine HumanoidHealth::ObjectiveRoutine() {
  co_await engine::WaitForSeconds{kObjectiveDelay};
  if (gameObject().name() != "Npc" || health > 0) co_return;
  const GameLinks& links = GameLinks::Get();
  const int level = VelmarGames::Pellux::PLX_GameManager::HasInstance()
                        ? VelmarGames::Pellux::PLX_GameManager::Instance().CurrentLevel
                        : 0;
  if (level == kDamageReportLevel) {
    if (!links.callObjectiveComplete || !links.callObjectiveComplete(gameObject()))
      WarnOnce(kWarnNoDamageComponent, "no Damage component to report the kill on level 9");
    co_return;
  }
  if (links.completeObjective)
    links.completeObjective();
  else
    WarnOnce(kWarnNoReport, "no level manager; the kill is not reported as an objective");
}

void HumanoidHealth::Revive() {
  if (!isDead) return;
  health = maxHealth;
  // Revived means alive: otherwise the body ignores every later hit and never moves again.
  isDead = false;
  HumanoidCore* core = humanoidCore.Get();
  if (core) {
    core->humanoidStatus = HumanoidCore::Status::Active;
    core->StartUp();
    // Only a body that went down gets up; toggling a standing one would knock it over.
    if (core->ragdollState() == HumanoidRagdoll::RagdollState::Ragdolled) core->ToggleRagdoll();
  }
  if (IsPlayer()) OnHealthChange.Invoke(health);
}

}  // namespace Zerezevo_Zezezo::Player
