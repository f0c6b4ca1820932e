// The inmate walker, the armed guard, the runner and the alert list.
#include <engine/log.h>
#include <engine/physics.h>

#include <string>

#include "gameplay/ai/PrisonAi.h"
#include "gameplay/combat/Damage.h"
#include "gameplay/level/DadoruZadiviGameManager.h"
#include "humanoid/player/HumanoidHealth.h"
#include "humanoid/player/LayoutRefs.h"

namespace {

// On this day a walker that reaches its last waypoint stays there; on other days it starts the
// round again.
constexpr int kTutorialDay = 1;
constexpr int kInteractableDay = 3;
constexpr float kWaypointReach = 2;
constexpr float kPlayerReach = 30;
constexpr float kAttackDelay = 1;
constexpr float kRemoveDelay = 2.5f;
constexpr float kFullHealthOnDeath = 1000;
// The agent counts as arrived at a waypoint once less than this much path remains.
constexpr float kArrived = 0.5f;
constexpr float kStrikeWindow = 0.2f;  // strikers landing this close together are one punch
constexpr float kChestHeight = 1.2f;   // aim point above a body without a capsule

// Turns about the vertical axis only, because the height difference is dropped before the look
// rotation is built. Below a flat distance of 0.001 (squared, 1e-6) there is no usable direction,
// so the present rotation stays.
void FaceFlat(engine::Transform& self, const engine::Vec3& at) {
  engine::Vec3 to = at - self.position();
  to.y = 0;
  if (to.SqrLength() > 1e-6f) self.SetRotation(engine::Quat::LookRotation(to));
}

// A missing or disabled agent is left alone. The stop flag holds until code clears it, as the
// guard's Update does; zeroing the velocity also removes the speed the agent still carries.
void HaltAgent(engine::NavMeshAgent* a) {
  if (!a || !a->enabled()) return;
  a->isStopped = true;
  if (a->isActiveAndEnabled()) a->SetVelocity({});
}

// Fills the list by name only when it is empty, so objects already wired win. A name that isn't
// found is skipped and leaves no gap: of three names with the second missing, index 1 holds the
// third.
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
  // Invoke, IsInvoking and CancelInvoke below refer to these methods by string, so the names here
  // and there must stay identical.
  RegisterMethod("AttackFlags", &NpcBehaveforNewAI::AttackFlags);
  RegisterMethod("DeathEnd", &NpcBehaveforNewAI::DeathEnd);
  RegisterMethod("ClearStruck", &NpcBehaveforNewAI::ClearStruck);
  if (!agent) agent = GetComponent<engine::NavMeshAgent>();
  if (!animator) animator = GetComponentInChildren<engine::Animator>(true);
  // Reserving once lets the resize in Update reach full size each frame without a new allocation.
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
  // The starting health is kept apart in fullHealth_ because ApplyHit overwrites maxhealth at
  // death and the bar must still divide by the old value. A maximum of 0 or less becomes 1, so
  // that division never has a zero divisor.
  currenthealth = maxhealth;
  fullHealth_ = maxhealth > 0 ? maxhealth : 1;
  if (Fillbar) Fillbar->SetFillAmount(1);
}

// Picks the target first (waypoint, or player once detected), then probes for the player, then
// hands the target to the agent. The probe comes after the step, so a detection changes behaviour
// from the next frame. Nothing in these methods clears isDetected again, so the patrol does not
// resume by itself.
void NpcBehaveforNewAI::Update() {
  if (!isDetected) {
    // An empty list or an index out of range skips the patrol and leaves target as it was.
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
      // The reserve in Awake gives capacity but no elements, so the buffer must be sized before
      // the query can write into it. Only whether something overlaps matters here, not what it is.
      overlap_.resize(engine::kQueryBufferSize);
      isDetected =
          physics->OverlapSphereNonAlloc(transform().position(), radius, overlap_, mask).count > 0;
    }
  engine::NavMeshAgent* a = agent.Get();
  // Destinations stop once PlayerStep has set isagentstop or the walker is dead; without this
  // check a halted walker would keep getting new paths.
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
  // With four waypoints last is 3: indices 0 to 2 move on by one, while 3 goes back to 0, or stays
  // at 3 on the tutorial day.
  const int last = static_cast<int>(waypoints.size()) - 1;
  if (currentWaypoint < last)
    ++currentWaypoint;
  else if (prisonai::CurrentLevel() != kTutorialDay)
    currentWaypoint = 0;
  prisonai::ApplyFlags(animator.Get(), {.walking = true});
}

// Runs each frame after detection. Beyond kPlayerReach it changes nothing, so Update keeps
// steering the walker towards the player. Within reach a fighter halts, faces the player and
// queues a swing, while a walker in another state stops for good through isagentstop.
void NpcBehaveforNewAI::PlayerStep() {
  if (engine::Distance(transform().localPosition(), player->transform().localPosition()) >
      kPlayerReach)
    return;
  if (Aistate == EnemyAistate::Fighting) {
    // Update sets target to the player again before each call, so it has to be dropped each time
    // here.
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
  // With rotation frozen, physics contacts can't spin the body that Face turns by script.
  if (engine::Rigidbody* rb = GetComponent<engine::Rigidbody>()) rb->SetFreezeRotation(true);
  if (animator) animator->SetBool("isWalking", false);
  HaltAgent(agent.Get());
}

void NpcBehaveforNewAI::Face(const engine::Vec3& at) {
  FaceFlat(transform(), at);
}

// Runs a second after it was queued, so the walker may have died in between; the check keeps a
// dead one from swinging.
void NpcBehaveforNewAI::AttackFlags() {
  if (isdeath) return;
  prisonai::ApplyFlags(animator.Get(), {.attacking = true});
}

// Contacts tagged "Npc" cost health each time, with no strike window between them. Player strikers
// go through struck_, which groups them into one punch.
void NpcBehaveforNewAI::OnTriggerEnter(engine::Collider& other) {
  if (other.CompareTag("Npc")) {
    ApplyHit();
    return;
  }
  if (!other.gameObject().CompareTag("PunchCollider")) return;
  // A swing's fists and feet arrive together: one punch, not one per striker.
  if (struck_) return;
  struck_ = true;
  ApplyHit();
  // The window runs from the first striker and is not extended: a fist at 0 s and a foot at 0.15 s
  // cost one hit, a striker at 0.25 s costs another.
  Invoke("ClearStruck", kStrikeWindow);
}

void NpcBehaveforNewAI::ClearStruck() {
  struck_ = false;
}

// Common end of both contact kinds. With maxhealth 100 and demage 10, the first hit sets the bar
// to 0.9 and the tenth brings health to 0 and starts the death. Hits after that return at once, so
// DeathEnd is queued only once.
void NpcBehaveforNewAI::ApplyHit() {
  if (isdeath) return;
  currenthealth -= demage;
  // The bar shows health against the full health it started with.
  if (Fillbar) Fillbar->SetFillAmount(currenthealth / fullHealth_);
  if (currenthealth <= 0) {
    if (animator) animator->SetTrigger("Death");
    maxhealth = kFullHealthOnDeath;
    // From here Update neither probes, steers nor turns the walker, and further hits are ignored.
    isdeath = true;
    // A swing queued before the fatal hit must not switch the attack flags on during the death.
    CancelInvoke("AttackFlags");
    prisonai::ApplyFlags(animator.Get(), {});
    HaltAgent(agent.Get());
    if (engine::Rigidbody* rb = GetComponent<engine::Rigidbody>()) rb->SetFreezeRotation(true);
    // The body stays for kRemoveDelay seconds before DeathEnd removes it, which leaves time for
    // the death animation.
    Invoke("DeathEnd", kRemoveDelay);
    return;
  }
  // A fighter that is hit strikes back even if its own probe has not found the player yet. Setting
  // islook makes Update turn it to the player each frame from now on.
  if (Aistate == EnemyAistate::Fighting) {
    if (animator) animator->SetBool("isWalking", false);
    HaltAgent(agent.Get());
    if (!IsInvoking("AttackFlags")) Invoke("AttackFlags", kAttackDelay);
    islook = true;
  }
}

void NpcBehaveforNewAI::DeathEnd() {
  // Listeners are called before the destroy, while the walker still exists.
  Deathevent.Invoke();
  world().Destroy(&gameObject());
}

// ----------------------------------------------------------------------------- armed guard

void NPCShooterRaycastWithAnimator::Awake() {
  if (!agent) agent = GetComponent<engine::NavMeshAgent>();
  if (!npcAnimator) npcAnimator = GetComponentInChildren<engine::Animator>(true);
}

namespace {

/// The player's damage receiver on or above `body`.
Damage* DamageOf(engine::GameObject& body) {
  // The body itself is tried first, then its parents, since the receiver may sit above the object
  // that carries the body.
  if (Damage* d = body.GetComponent<Damage>()) return d;
  return body.GetComponentInParent<Damage>();
}

/// The player is down (panel open, or shot dead by the framework's health) or the day is lost.
bool PlayerOut(engine::GameObject& body) {
  if (DadoruZadiviGameManager* m = DadoruZadiviGameManager::Instance.Get(); m && m->isclosegametrue)
    return true;
  if (Damage* d = DamageOf(body); d && d->IsDown()) return true;
  auto* h = body.GetComponentInParent<Zerezevo_Zezezo::Player::HumanoidHealth>();
  return h && h->isDead;
}

}  // namespace

void NPCShooterRaycastWithAnimator::Start() {
  const char* owner = "NPCShooterRaycastWithAnimator";
  ResolveList(world(), waypoints, layoutNames.waypoints, owner, "waypoints");
  if (!gunObject)
    gunObject =
        Zerezevo_Zezezo::Player::FindBelow(gameObject(), layoutNames.gunObject, owner, "gunObject");
  player = prisonai::LivePlayerBody();
  if (!weapon)
    if (engine::GameObject* g = gunObject.Get())
      weapon = g->GetComponentInChildren<Zerezevo_Zezezo::Weapon::WeaponBase>(true);
  // The gun learns its holder here, before the first ShootStep can call Shoot.
  if (Zerezevo_Zezezo::Weapon::WeaponBase* w = weapon.Get())
    w->SetHolder(this);
  else
    engine::LogWarning("NPCShooterRaycastWithAnimator on '" + name() +
                       "': no WeaponBase under the gun; it draws and never fires");
  ShowGun(false);
  // Checks the very entry the patrol starts from. A guard that fails gets idleOnly_, and Update
  // then returns before detection, so it neither chases nor shoots but can still die. Passing also
  // proves the list isn't empty, which the modulo in Update relies on.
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

// Death is checked first, so even an idle guard can fall. After that each frame moves the patrol
// on, measures the distance to the player and lets that distance decide between patrol, chase and
// fire, overriding what the patrol part set.
void NPCShooterRaycastWithAnimator::Update() {
  if (isdeath) return;
  if (GuardDown()) {
    Die();
    return;
  }
  engine::NavMeshAgent* a = agent.Get();
  if (idleOnly_ || !a || !a->isActiveAndEnabled()) return;
  engine::Animator* anim = npcAnimator.Get();
  // A gun shown this frame has not started yet (its clip fills at its start): fire from the next.
  const engine::GameObject* g = gunObject.Get();
  // Must be read before ShowGun(true) further down, or a gun activated in this frame would already
  // count as ready. A guard without a gun object passes here, and ShootStep still asks for a
  // weapon.
  const bool gunReady = !g || g->activeInHierarchy();
  // This is last frame's result; the distance check below renews it.
  if (playerDetected) {
    if (anim) anim->SetBool("walk", false);
    a->isStopped = true;
  } else if (!a->pathPending() && a->remainingDistance() < kArrived) {
    if (anim) anim->SetBool("walk", true);
    // Wraps round: with four waypoints index 3 is followed by 0. A waypoint destroyed in the
    // meantime gets no destination, and the next frame can step past it.
    currentWaypoint = (currentWaypoint + 1) % static_cast<int>(waypoints.size());
    if (engine::GameObject* w = waypoints[static_cast<size_t>(currentWaypoint)].Get())
      a->SetDestination(w->transform().position());
  }

  // The body may change (uniform swap, a later spawn); follow the live one.
  if (!player) player = prisonai::LivePlayerBody();
  engine::GameObject* p = player.Get();
  if (!p) return;
  // The distance gives three bands. With a detectionRange of 20 and a shootingRange of 10, a
  // player at 25 is ignored, at 15 is chased with the gun out, and at exactly 10 is shot at.
  const float d = engine::Distance(transform().position(), p->transform().position());
  if (d > detectionRange) {
    isShooting = false;
    playerDetected = false;
    ShowGun(false);
    if (anim) {
      anim->SetBool("idle", false);
      anim->SetBool("walk", true);
    }
    // Only the stop is lifted; the destination stays. After a chase the guard first walks to the
    // last point where it followed the player, then the arrival check above sends it to the next
    // waypoint.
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
  if (d <= shootingRange) {
    ShootStep(*p, gunReady);
    return;
  }
  // Undoes the stop set a few lines above, which is meant for the firing band only. The chase
  // point is set anew each frame, so it follows a moving player.
  a->isStopped = false;
  a->SetDestination(p->transform().position());
  HoldFire();
}

// Called each frame, so it switches the object only when the state really differs.
void NPCShooterRaycastWithAnimator::ShowGun(bool on) {
  if (engine::GameObject* g = gunObject.Get(); g && g->activeSelf() != on) g->SetActive(on);
}

void NPCShooterRaycastWithAnimator::HoldFire() {
  isShooting = false;
  // A trigger set but not yet consumed would otherwise still play a shot after the firing has
  // ended.
  if (weaponAnimator) weaponAnimator->ResetTrigger("ShootTrigger");
}

// A player who is out ends the fire before the guard turns. Otherwise the guard faces the player
// and counts as shooting even while the gun isn't ready to fire.
void NPCShooterRaycastWithAnimator::ShootStep(engine::GameObject& target, bool gunReady) {
  if (PlayerOut(target)) {
    HoldFire();
    return;
  }
  FaceFlat(transform(), target.transform().position());
  isShooting = true;
  Zerezevo_Zezezo::Weapon::WeaponBase* w = weapon.Get();
  if (!gunReady || !w || !w->isActiveAndEnabled()) return;
  // The gun keeps its own fire rate and reloads itself when the clip runs dry.
  const int before = w->ShotsFired();
  w->Shoot();
  // Shoot may decline because of fire rate or reload, so only a changed counter proves a shot and
  // starts the animation.
  if (w->ShotsFired() != before && weaponAnimator) weaponAnimator->SetTrigger("ShootTrigger");
}

// Returns false and leaves out untouched when there is no player body. The capsule centre is a
// local point, so it goes through the body's transform; without a capsule, a body at height 0 is
// aimed at 1.2 above its position.
bool NPCShooterRaycastWithAnimator::AimPoint(engine::Vec3& out) const {
  const engine::GameObject* p = player.Get();
  if (!p) return false;
  // The middle of the body, not its feet: a ray at the feet grazes the floor first.
  if (const auto* c = p->GetComponent<engine::CapsuleCollider>())
    out = p->transform().TransformPoint(c->center());
  else
    out = p->transform().position() + engine::Vec3{0, kChestHeight, 0};
  return true;
}

void NPCShooterRaycastWithAnimator::OnShotHit(const engine::RaycastHit& hit) {
  engine::GameObject* p = player.Get();
  engine::Transform* t = hit.transform();
  Zerezevo_Zezezo::Weapon::WeaponBase* w = weapon.Get();
  if (!p || !t || !w || isdeath) return;
  if (t != &p->transform() && !t->IsChildOf(p->transform())) return;  // a wall, another body
  // Several rays of one shot (a shotgun) cost the player once.
  if (w->ShotsFired() == lastShotLanded_) return;
  // Remembers the shot by its number. If shot 7 sends eight rays into the player, the first stores
  // 7 and takes the health, and the other seven return at the check above.
  lastShotLanded_ = w->ShotsFired();
  if (Damage* d = DamageOf(*p)) d->TakeShot(static_cast<float>(w->weaponSettings.damage));
}

// Climbs from the guard's own object to the root, because the health that records the death may
// sit on a parent. Any one of the three kinds reporting death is enough.
bool NPCShooterRaycastWithAnimator::GuardDown() const {
  for (const engine::Transform* t = &transform(); t; t = t->parent()) {
    const engine::GameObject& o = t->gameObject();
    if (auto* h = Zerezevo_Zezezo::Player::FindDamageable(o); h && h->IsDead()) return true;
    if (auto* d = o.GetComponent<Damage>(); d && d->IsDown()) return true;
    if (auto* g = o.GetComponent<NpcTeaseBehave>(); g && g->isDeath) return true;
  }
  return false;
}

void NPCShooterRaycastWithAnimator::Die() {
  // Update returns on this flag from the next frame, so the death trigger is set once.
  isdeath = true;
  HoldFire();
  playerDetected = false;
  if (engine::Animator* anim = npcAnimator.Get()) {
    anim->SetBool("walk", false);
    anim->SetBool("idle", false);
    anim->SetTrigger("Death");
  }
  HaltAgent(agent.Get());
}

// ----------------------------------------------------------------------------- runner

void NpcRunner::Awake() {
  if (!agent) agent = GetComponent<engine::NavMeshAgent>();
  if (!animator) animator = GetComponentInChildren<engine::Animator>(true);
}

// A Destination already wired wins over the name. The agent gets its position once, so a
// Destination that moves later is not followed.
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
  // The manager that wakes last takes over the shared reference.
  instance = this;
}

void NpcManager::OnDestroy() {
  // Cleared only while it still points here, so an old manager destroyed late can't erase its
  // successor.
  if (instance.Get() == this) instance.Reset();
}

// Sends the main NPC's target to the rest of the list. Without a main NPC or a target it returns
// early and isnotify stays as it was. Empty handles, the main NPC itself and dead ones are
// skipped.
void NpcManager::NotifyNearbyNPCs() {
  NpcTeaseBehave* main = MainNpc.Get();
  engine::GameObject* t = main ? main->target.Get() : nullptr;
  if (!t) return;
  for (const auto& h : nearbyNPCs)
    if (NpcTeaseBehave* g = h.Get(); g && g != main && !g->isDeath) g->ChaseTarget(t);
  isnotify = true;
}
