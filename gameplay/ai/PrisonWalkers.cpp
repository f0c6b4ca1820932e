// The inmate walker, the armed guard, the runner and the alert list.
#include <engine/log.h>
#include <engine/physics.h>

#include <string>

#include "gameplay/ai/PrisonAi.h"
#include "humanoid/player/LayoutRefs.h"

namespace {

constexpr int kTutorialDay = 1;
constexpr int kInteractableDay = 3;
constexpr float kWaypointReach = 2;
constexpr float kPlayerReach = 30;
constexpr float kAttackDelay = 1;
constexpr float kRemoveDelay = 2.5f;
constexpr float kFullHealthOnDeath = 1000;
constexpr float kArrived = 0.5f;

void FaceFlat(engine::Transform& self, const engine::Vec3& at) {
  engine::Vec3 to = at - self.position();
  to.y = 0;
  if (to.SqrLength() > 1e-6f) self.SetRotation(engine::Quat::LookRotation(to));
}

void HaltAgent(engine::NavMeshAgent* a) {
  if (!a || !a->enabled()) return;
  a->isStopped = true;
  if (a->isActiveAndEnabled()) a->SetVelocity({});
}

void ResolveList(engine::World& w, std::vector<engine::Handle<engine::GameObject>>& field,
                 const std::vector<std::string>& names, const char* owner, const char* what) {
  if (!field.empty()) return;
  for (const std::string& n : names)
    if (engine::GameObject* o = Zerezevo_Zezezo::Player::FindInWorld(w, n, owner, what))
      field.push_back(o);
}

}  // namespace

// ----------------------------------------------------------------------------- inmate walker

void NpcBehaveforNewAI::Awake() {
  RegisterMethod("AttackFlags", &NpcBehaveforNewAI::AttackFlags);
  RegisterMethod("DeathEnd", &NpcBehaveforNewAI::DeathEnd);
  if (!agent) agent = GetComponent<engine::NavMeshAgent>();
  if (!animator) animator = GetComponentInChildren<engine::Animator>(true);
  overlap_.reserve(engine::kQueryBufferSize);
}

void NpcBehaveforNewAI::Start() {
  const char* owner = "NpcBehaveforNewAI";
  ResolveList(world(), waypoints, layoutNames.waypoints, owner, "waypoints");
  if (!player)
    player = Zerezevo_Zezezo::Player::FindInWorld(world(), layoutNames.player, owner, "player");
  if (!Fillbar)
    if (engine::GameObject* o =
            Zerezevo_Zezezo::Player::FindInWorld(world(), layoutNames.Fillbar, owner, "Fillbar"))
      Fillbar = o->GetComponent<engine::ui::Image>();
  if (engine::NavMeshAgent* a = agent.Get()) {
    a->speed = walkSpeed;
    a->stoppingDistance = stopDistance;
  }
  currenthealth = maxhealth;
  fullHealth_ = maxhealth > 0 ? maxhealth : 1;
  if (Fillbar) Fillbar->SetFillAmount(1);
}

void NpcBehaveforNewAI::Update() {
  if (!isDetected) {
    if (currentWaypoint >= 0 && currentWaypoint < static_cast<int>(waypoints.size())) {
      target = waypoints[static_cast<size_t>(currentWaypoint)];
      WaypointStep();
    }
  } else if (player) {
    target = player;
    PlayerStep();
  }
  if (!isdeath && !isDetected)
    if (engine::PhysicsWorld* physics = engine::FindPhysics(world())) {
      uint32_t mask = 1u << engine::layers::Player;
      if (prisonai::CurrentLevel() == kInteractableDay) mask |= 1u << engine::layers::Interactable;
      overlap_.resize(engine::kQueryBufferSize);
      isDetected =
          physics->OverlapSphereNonAlloc(transform().position(), radius, overlap_, mask).count > 0;
    }
  engine::NavMeshAgent* a = agent.Get();
  if (target && !isagentstop && !isdeath && a && a->isActiveAndEnabled())
    a->SetDestination(target->transform().position());
  if (islook && !isdeath && player) Face(player->transform().position());
}

void NpcBehaveforNewAI::WaypointStep() {
  const engine::Vec3 here = transform().localPosition();
  const engine::Vec3 there = target->transform().localPosition();
  if (engine::Distance(here, there) > kWaypointReach) {
    prisonai::ApplyFlags(animator.Get(), {});
    return;
  }
  const int last = static_cast<int>(waypoints.size()) - 1;
  if (currentWaypoint < last)
    ++currentWaypoint;
  else if (prisonai::CurrentLevel() != kTutorialDay)
    currentWaypoint = 0;
  prisonai::ApplyFlags(animator.Get(), {.walking = true});
}

void NpcBehaveforNewAI::PlayerStep() {
  if (engine::Distance(transform().localPosition(), player->transform().localPosition()) >
      kPlayerReach)
    return;
  if (Aistate == EnemyAistate::Fighting) {
    if (currenthealth <= 0) {
      target.Reset();
      return;
    }
    Halt();
    Face(player->transform().position());
    // One pending swing at a time, not one per frame.
    if (!IsInvoking("AttackFlags")) Invoke("AttackFlags", kAttackDelay);
  } else {
    Halt();
    isagentstop = true;
  }
}

void NpcBehaveforNewAI::Halt() {
  if (engine::Rigidbody* rb = GetComponent<engine::Rigidbody>()) rb->SetFreezeRotation(true);
  if (animator) animator->SetBool("isWalking", false);
  HaltAgent(agent.Get());
}

void NpcBehaveforNewAI::Face(const engine::Vec3& at) {
  FaceFlat(transform(), at);
}

void NpcBehaveforNewAI::AttackFlags() {
  if (isdeath) return;
  prisonai::ApplyFlags(animator.Get(), {.attacking = true});
}

void NpcBehaveforNewAI::OnTriggerEnter(engine::Collider& other) {
  if (other.gameObject().CompareTag("PunchCollider") || other.CompareTag("Npc")) ApplyHit();
}

void NpcBehaveforNewAI::ApplyHit() {
  if (isdeath) return;
  currenthealth -= demage;
  // The bar shows health against the full health it started with.
  if (Fillbar) Fillbar->SetFillAmount(currenthealth / fullHealth_);
  if (currenthealth <= 0) {
    if (animator) animator->SetTrigger("Death");
    maxhealth = kFullHealthOnDeath;
    isdeath = true;
    CancelInvoke("AttackFlags");
    prisonai::ApplyFlags(animator.Get(), {});
    HaltAgent(agent.Get());
    if (engine::Rigidbody* rb = GetComponent<engine::Rigidbody>()) rb->SetFreezeRotation(true);
    Invoke("DeathEnd", kRemoveDelay);
    return;
  }
  if (Aistate == EnemyAistate::Fighting) {
    if (animator) animator->SetBool("isWalking", false);
    HaltAgent(agent.Get());
    if (!IsInvoking("AttackFlags")) Invoke("AttackFlags", kAttackDelay);
    islook = true;
  }
}

void NpcBehaveforNewAI::DeathEnd() {
  Deathevent.Invoke();
  world().Destroy(&gameObject());
}

// ----------------------------------------------------------------------------- armed guard

void NPCShooterRaycastWithAnimator::Awake() {
  if (!agent) agent = GetComponent<engine::NavMeshAgent>();
  if (!npcAnimator) npcAnimator = GetComponentInChildren<engine::Animator>(true);
}

void NPCShooterRaycastWithAnimator::Start() {
  const char* owner = "NPCShooterRaycastWithAnimator";
  ResolveList(world(), waypoints, layoutNames.waypoints, owner, "waypoints");
  if (!gunObject)
    gunObject =
        Zerezevo_Zezezo::Player::FindBelow(gameObject(), layoutNames.gunObject, owner, "gunObject");
  player = prisonai::LivePlayerBody();
  ShowGun(false);
  if (waypoints.empty() || currentWaypoint < 0 ||
      currentWaypoint >= static_cast<int>(waypoints.size()) ||
      !waypoints[static_cast<size_t>(currentWaypoint)]) {
    engine::LogWarning("NPCShooterRaycastWithAnimator on '" + name() +
                       "': no waypoints; the guard stands and does nothing");
    idleOnly_ = true;
    if (npcAnimator) npcAnimator->SetBool("idle", true);
    return;
  }
  if (engine::NavMeshAgent* a = agent.Get(); a && a->isActiveAndEnabled())
    a->SetDestination(waypoints[static_cast<size_t>(currentWaypoint)]->transform().position());
  if (npcAnimator) npcAnimator->SetBool("walk", true);
}

void NPCShooterRaycastWithAnimator::Update() {
  engine::NavMeshAgent* a = agent.Get();
  if (idleOnly_ || !a || !a->isActiveAndEnabled()) return;
  engine::Animator* anim = npcAnimator.Get();
  if (playerDetected) {
    if (anim) anim->SetBool("walk", false);
    a->isStopped = true;
  } else if (!a->pathPending() && a->remainingDistance() < kArrived) {
    if (anim) anim->SetBool("walk", true);
    currentWaypoint = (currentWaypoint + 1) % static_cast<int>(waypoints.size());
    if (engine::GameObject* w = waypoints[static_cast<size_t>(currentWaypoint)].Get())
      a->SetDestination(w->transform().position());
  }

  // The body may change (uniform swap, a later spawn); follow the live one.
  if (!player) player = prisonai::LivePlayerBody();
  engine::GameObject* p = player.Get();
  if (!p) return;
  const float d = engine::Distance(transform().position(), p->transform().position());
  if (d > detectionRange) {
    isShooting = false;
    playerDetected = false;
    ShowGun(false);
    if (anim) {
      anim->SetBool("idle", false);
      anim->SetBool("walk", true);
    }
    a->isStopped = false;
    return;
  }
  playerDetected = true;
  if (anim) {
    anim->SetBool("walk", false);
    anim->SetBool("idle", true);
  }
  a->isStopped = true;
  ShowGun(true);
  if (d <= shootingRange) return;
  a->isStopped = false;
  a->SetDestination(p->transform().position());
  isShooting = false;
  if (weaponAnimator) weaponAnimator->ResetTrigger("ShootTrigger");
}

void NPCShooterRaycastWithAnimator::ShowGun(bool on) {
  if (engine::GameObject* g = gunObject.Get(); g && g->activeSelf() != on) g->SetActive(on);
}

// ----------------------------------------------------------------------------- runner

void NpcRunner::Awake() {
  if (!agent) agent = GetComponent<engine::NavMeshAgent>();
  if (!animator) animator = GetComponentInChildren<engine::Animator>(true);
}

void NpcRunner::Start() {
  if (!Destination)
    Destination =
        Zerezevo_Zezezo::Player::FindInWorld(world(), DestinationName, "NpcRunner", "Destination");
  if (animator) animator->SetBool("isRunning", true);
  engine::NavMeshAgent* a = agent.Get();
  if (!Destination) {
    engine::LogWarning("NpcRunner on '" + name() + "': no Destination; it runs on the spot");
    return;
  }
  if (a && a->isActiveAndEnabled()) a->SetDestination(Destination->transform().position());
}

// ----------------------------------------------------------------------------- alert list

void NpcManager::Awake() {
  instance = this;
}

void NpcManager::OnDestroy() {
  if (instance.Get() == this) instance.Reset();
}

void NpcManager::NotifyNearbyNPCs() {
  NpcTeaseBehave* main = MainNpc.Get();
  engine::GameObject* t = main ? main->target.Get() : nullptr;
  if (!t) return;
  for (const auto& h : nearbyNPCs)
    if (NpcTeaseBehave* g = h.Get(); g && g != main && !g->isDeath) g->ChaseTarget(t);
  isnotify = true;
}
