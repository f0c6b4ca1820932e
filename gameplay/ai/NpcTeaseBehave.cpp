#include <engine/log.h>
#include <engine/physics.h>

#include <array>
#include <cmath>
#include <string>

#include "framework/session/PLX_GameManager.h"
#include "gameplay/ai/PrisonAi.h"
#include "gameplay/combat/PlayerAnimatorRefrence.h"
#include "gameplay/level/DadoruZadiviGameManager.h"
#include "humanoid/player/LayoutRefs.h"

using VelmarGames::Pellux::PLX_GameManager;

namespace {

constexpr int kTalkingDay = 2;
constexpr float kMeleeEnterDistance = 2;  // detection goes straight to the punch this close
constexpr float kMeleeKeepDistance = 3;   // chase and punch hand over at this distance
constexpr float kSpawnedGuardDamage = 10;
constexpr float kIronRodDamage = 5;
constexpr float kHitCooldown = 0.2f;
constexpr float kDeathEventDelay = 1.5f;

float FlatDistance(const engine::Vec3& a, const engine::Vec3& b) {
  return engine::Distance(a, b);
}

// The level's rod component decides; without one the player punches bare-handed.
bool IronRodInHand() {
  const PlayerAnimatorRefrence* rod = PlayerAnimatorRefrence::Instance.Get();
  return rod && rod->ispicked;
}

}  // namespace

void NpcTeaseBehave::Awake() {
  RegisterMethod("changeboolian", &NpcTeaseBehave::changeboolian);
  RegisterMethod("FireDeathevent", &NpcTeaseBehave::FireDeathevent);
  if (!agent) agent = GetComponent<engine::NavMeshAgent>();
  if (!_Animator) _Animator = GetComponentInChildren<engine::Animator>(true);
  overlap_.reserve(engine::kQueryBufferSize);
}

void NpcTeaseBehave::Start() {
  using Zerezevo_Zezezo::Player::FindBelow;
  using Zerezevo_Zezezo::Player::FindInWorld;
  const char* owner = "NpcTeaseBehave";
  if (!NPCHealthBarObject)
    NPCHealthBarObject =
        FindBelow(gameObject(), layoutNames.NPCHealthBarObject, owner, "NPCHealthBarObject");
  if (!HealthBar)
    if (engine::GameObject* o = FindBelow(gameObject(), layoutNames.HealthBar, owner, "HealthBar"))
      HealthBar = o->GetComponent<engine::ui::Image>();
  if (patrolPoints.empty())
    for (const std::string& n : layoutNames.patrolPoints)
      if (engine::GameObject* p = FindInWorld(world(), n, owner, "patrolPoints"))
        patrolPoints.push_back(p);
  std::array<engine::Handle<engine::BoxCollider>*, 4> hands{
      &PunchColliderRighthand, &PunchColliderLefthand, &PunchColliderRighthie,
      &PunchColliderLefthie};
  for (size_t i = 0; i < hands.size() && i < layoutNames.punchColliders.size(); ++i)
    if (!*hands[i])
      if (engine::GameObject* o =
              FindBelow(gameObject(), layoutNames.punchColliders[i], owner, "punch colliders"))
        *hands[i] = o->GetComponent<engine::BoxCollider>();
  if (!agent)
    engine::LogWarning("NpcTeaseBehave on '" + name() + "': no NavMeshAgent; the guard stands");

  currenthealth = static_cast<float>(maxhealth);
  if (HealthBar) HealthBar->SetFillAmount(1);
  if (_Animator && !AnimatorTrigger.empty()) _Animator->SetTrigger(AnimatorTrigger);
  player = prisonai::LivePlayerBody();
  NPCState = ConversationHolds() ? State::Talking : State::Patrolling;
  patrolIndex = 0;
  if (!patrolPoints.empty() && patrolPoints[0]) SendTo(patrolPoints[0]->transform().position());
  SetPunchColliders(false);
}

bool NpcTeaseBehave::ConversationHolds() const {
  return prisonai::CurrentLevel() == kTalkingDay && !isConversationComplete;
}

void NpcTeaseBehave::Update() {
  if (!isDeath) {
    switch (NPCState) {
      case State::Chasing:
        ChaseStep();
        break;
      case State::MeleeAttack:
        MeleeStep();
        break;
      case State::Patrolling:
        PatrolStep();
        break;
      case State::Talking:
      case State::Shooting:
        break;
    }
    // A dead guard notices nothing: its state is final.
    DetectionStep();
  }
}

void NpcTeaseBehave::LateUpdate() {
  if (isDeath) return;
  const engine::Vec3 e = transform().eulerAngles();
  if (e.x != 0 || e.z != 0) transform().SetRotation(engine::Quat::Euler(0, e.y, 0));
}

void NpcTeaseBehave::DetectionStep() {
  engine::PhysicsWorld* physics = engine::FindPhysics(world());
  if (!physics) return;
  overlap_.resize(engine::kQueryBufferSize);
  const engine::QueryCount n = physics->OverlapSphereNonAlloc(
      transform().position(), radius, overlap_, 1u << engine::layers::Player,
      engine::QueryTriggerInteraction::Ignore);
  for (size_t i = 0; i < n.count; ++i) {
    engine::Collider* c = overlap_[i];
    if (!c || c->gameObject().layer() != engine::layers::Player) continue;
    isDetected = true;
    engine::Rigidbody* rb = c->attachedRigidbody();
    target = rb ? &rb->gameObject() : &c->gameObject();
    if (ConversationHolds())
      SetState(State::Talking);
    else if (FlatDistance(transform().position(), TargetPosition()) <= kMeleeEnterDistance)
      SetState(State::MeleeAttack);
    else
      SetState(State::Chasing);
    return;
  }
  if (!isDetected && !target) SetState(State::Patrolling);
}

void NpcTeaseBehave::SetState(State s) {
  if (s == NPCState) return;
  const State was = NPCState;
  NPCState = s;
  // Leaving the punch: fists off and the agent free at once, not a frame later.
  if (was == State::MeleeAttack && s == State::Chasing) RunStep();
  // Back on the route: walk to the current point again rather than to where the chase ended.
  if (s == State::Patrolling && (was == State::Chasing || was == State::MeleeAttack)) {
    SetPunchColliders(false);
    SetStopped(false);
    if (patrolIndex >= 0 && patrolIndex < static_cast<int>(patrolPoints.size()) &&
        patrolPoints[static_cast<size_t>(patrolIndex)])
      SendTo(patrolPoints[static_cast<size_t>(patrolIndex)]->transform().position());
  }
}

void NpcTeaseBehave::PatrolStep() {
  if (patrolPoints.empty()) {
    IdleStep();
    return;
  }
  prisonai::ApplyFlags(_Animator.Get(), {.walking = true});
  SetStopped(false);
  if (patrolWaitTimer > 0) {
    patrolWaitTimer -= world().time().deltaTime;
    return;
  }
  engine::NavMeshAgent* a = agent.Get();
  if (!a || !a->enabled() || a->pathPending() || a->remainingDistance() > a->stoppingDistance)
    return;
  patrolWaitTimer = patrolWaitTime;
  const int count = static_cast<int>(patrolPoints.size());
  if (!isReturning) {
    if (++patrolIndex >= count) {
      patrolIndex = count - 1;
      isReturning = true;
    }
  } else if (--patrolIndex < 0) {
    patrolIndex = 0;
    isReturning = false;
  }
  if (engine::GameObject* p = patrolPoints[static_cast<size_t>(patrolIndex)].Get())
    SendTo(p->transform().position());
}

void NpcTeaseBehave::ChaseStep() {
  if (!target || isDeath) {
    target.Reset();
    SetState(State::Patrolling);
    return;
  }
  if (FlatDistance(transform().position(), TargetPosition()) <= kMeleeKeepDistance) {
    SetState(State::MeleeAttack);
    return;
  }
  RunStep();
  SendTo(TargetPosition());
}

void NpcTeaseBehave::MeleeStep() {
  if (isDeath) return;
  if (!target) {
    // The target is gone (destroyed mid-fight): stop punching the air and patrol again.
    target.Reset();
    SetState(State::Patrolling);
    return;
  }
  if (FlatDistance(transform().position(), TargetPosition()) > kMeleeKeepDistance) {
    SetState(State::Chasing);
    return;
  }
  engine::NavMeshAgent* a = agent.Get();
  if (!a || !a->enabled() || a->remainingDistance() <= a->stoppingDistance) {
    AttackStep();
  } else {
    RunStep();
    SendTo(TargetPosition());
  }
}

void NpcTeaseBehave::IdleStep() {
  prisonai::ApplyFlags(_Animator.Get(), {});
  SetStopped(true);
  SetPunchColliders(false);
}

void NpcTeaseBehave::RunStep() {
  prisonai::ApplyFlags(_Animator.Get(), {.running = true});
  SetStopped(false);
  SetPunchColliders(false);
}

void NpcTeaseBehave::AttackStep() {
  if (target) {
    engine::Vec3 to = TargetPosition() - transform().position();
    to.y = 0;
    if (to.SqrLength() > 1e-6f) transform().SetRotation(engine::Quat::LookRotation(to));
  }
  prisonai::ApplyFlags(_Animator.Get(), {.attacking = true});
  SetStopped(true);
  SetPunchColliders(true);
}

void NpcTeaseBehave::SetPunchColliders(bool on) {
  for (auto* h : {&PunchColliderRighthand, &PunchColliderLefthand, &PunchColliderRighthie,
                  &PunchColliderLefthie})
    if (engine::BoxCollider* c = h->Get(); c && c->enabled() != on) c->SetEnabled(on);
}

void NpcTeaseBehave::SendTo(const engine::Vec3& p) {
  engine::NavMeshAgent* a = agent.Get();
  if (a && a->enabled() && a->isActiveAndEnabled()) a->SetDestination(p);
}

void NpcTeaseBehave::SetStopped(bool stopped) {
  if (engine::NavMeshAgent* a = agent.Get(); a && a->enabled()) a->isStopped = stopped;
}

engine::Vec3 NpcTeaseBehave::TargetPosition() const {
  const engine::GameObject* t = target.Get();
  return t ? t->transform().position() : transform().position();
}

void NpcTeaseBehave::ChaseTarget(engine::GameObject* t) {
  if (isDeath || !t) return;
  target = t;
  SetState(State::Chasing);
}

// ----------------------------------------------------------------------------- hits and death

void NpcTeaseBehave::OnTriggerEnter(engine::Collider& other) {
  if (!other.gameObject().CompareTag("PunchCollider") || hitonece) return;
  hitonece = true;
  ApplyHit();
  Invoke("changeboolian", kHitCooldown);
}

void NpcTeaseBehave::changeboolian() {
  hitonece = false;
}

void NpcTeaseBehave::ApplyHit() {
  // A dead guard keeps its body but takes nothing: no health, no kill counted again.
  if (isDeath) return;
  if (isnpcSpawn) {
    damage = kSpawnedGuardDamage;
  } else if (ironRodHeld ? ironRodHeld() : IronRodInHand()) {
    damage = kIronRodDamage;
  }
  currenthealth -= damage;
  if (HealthBar) HealthBar->SetFillAmount(maxhealth > 0 ? currenthealth / maxhealth : 0);
  if (currenthealth > 0) {
    AttackStep();
    return;
  }
  Die();
}

void NpcTeaseBehave::Die() {
  isDeath = true;
  if (_Animator) _Animator->SetTrigger("Death");
  SetPunchColliders(false);
  if (engine::NavMeshAgent* a = agent.Get()) {
    // Stopped first so it halts where it fell, then switched off.
    a->isStopped = true;
    if (a->isActiveAndEnabled()) {
      a->SetVelocity({});
      a->ResetPath();
    }
    a->SetEnabled(false);
  }
  if (NPCHealthBarObject) NPCHealthBarObject->SetActive(false);
  if (engine::Rigidbody* rb = GetComponent<engine::Rigidbody>()) {
    rb->SetIsKinematic(true);
    rb->SetConstraints(rb->constraints() | engine::RigidbodyConstraints::FreezePosition);
  }
  const int needed = prisonai::CurrentNpcObjective();
  if (needed < 1) return;
  DadoruZadiviGameManager* m = DadoruZadiviGameManager::Instance.Get();
  if (!m) {
    engine::LogWarning("NpcTeaseBehave on '" + name() +
                       "': a kill objective without a level manager; the kill is not counted");
    return;
  }
  ++m->Currentnpc;
  engine::LogInfo("CURRENT nPC" + std::to_string(m->Currentnpc));
  if (m->Currentnpc == needed) {
    deathObjective_ = PLX_GameManager::Instance().CurrentObjective;
    Invoke("FireDeathevent", kDeathEventDelay);
  }
}

void NpcTeaseBehave::FireDeathevent() {
  // The objective may have been completed some other way meanwhile; report only the one counted.
  if (PLX_GameManager::Instance().CurrentObjective != deathObjective_) {
    engine::LogInfo("NpcTeaseBehave on '" + name() +
                    "': the kill objective was already completed; Deathevent not fired");
    return;
  }
  Deathevent.Invoke();
}
