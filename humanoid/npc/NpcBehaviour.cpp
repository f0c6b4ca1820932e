/*
 * Steers a character by writing movement, aim and attack requests into its HumanoidCore. Update
 * measures the body's real speed and then, unless the character is dead or a ragdoll, walks a
 * waypoint route or hunts a target. Both modes get their paths from SetAgentDestination and follow
 * them in ProcessNpcPath; LateUpdate sets aim and gaze afterwards. The path, the corner index and
 * the stuck timer are shared by both modes, so a change of goal has to clear what belonged to the
 * old one.
 */
#include "humanoid/npc/NpcBehaviour.h"

#include <engine/log.h>
#include <engine/physics.h>
#include <engine/prefab.h>
#include <engine/world.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "humanoid/player/GameLinks.h"
#include "humanoid/player/HumanoidCore.h"
#include "humanoid/weapon/WeaponBase.h"

namespace Zerezevo_Zezezo::Npc {

using engine::Vec3;
using Player::HumanoidCore;
using RagdollState = Player::HumanoidRagdoll::RagdollState;

namespace {

// The limit applies to the squared length, so vectors shorter than 0.00001 count as zero.
bool IsZero(const Vec3& v) {
  return v.SqrLength() < 1e-10f;
}

// Ignores height, so a body standing above or below a point can still count as being at it.
float Flat(const Vec3& a, const Vec3& b) {
  return Distance(Vec3{a.x, 0, a.z}, Vec3{b.x, 0, b.z});
}

// Both counts must be used up; a weapon with no currentAmmo but some reloadBullets left is still
// usable.
bool OutOfAmmo(const Weapon::WeaponBase& w) {
  return w.weaponSettings.currentAmmo <= 0 && w.weaponSettings.reloadBullets <= 0;
}

// Warning bits, one per kind of bad input, so each is logged once until it clears.
enum : uint32_t {
  kNoCore = 1u << 0,
  kNoNavigation = 1u << 1,
  kNoRoute = 1u << 2,
  kEmptyRoute = 1u << 3,
  kOnePointRoute = 1u << 4,
  kNoCandidate = 1u << 5,
  kNoTargetBody = 1u << 6,
  kNoPathToTarget = 1u << 7,
  kNoWaypointToRepath = 1u << 8,
};

}  // namespace

// ---------------------------------------------------------------- waypoints

bool Waypoint::AvailableTo(const engine::GameObject& npc) const {
  if (!isOccupied) return true;
  // A claim of an NPC that is gone frees the waypoint; otherwise it would stay taken for good.
  const engine::GameObject* by = occupiedBy.Get();
  // An NPC's own claim does not block it, so NextWaypoint can send it to the same waypoint again.
  return !by || by == &npc;
}

// Lists the children in their order and gives a Waypoint to a child that has none, so the list
// ends up as long as the child count it is compared with elsewhere.
void WaypointGroup::Rebuild() {
  waypoints.clear();
  for (engine::GameObject* child : transform().children()) {
    auto* w = child->GetComponent<Waypoint>();
    if (!w) w = child->AddComponent<Waypoint>();
    waypoints.emplace_back(w);
  }
}

void WaypointGroup::Update() {
  const size_t children = transform().childCount();
  if (waypoints.size() > children) waypoints.clear();
  if (waypoints.size() < children)
    for (engine::GameObject* child : transform().children()) {
      auto* w = child->GetComponent<Waypoint>();
      if (!w) w = child->AddComponent<Waypoint>();
      waypoints.emplace_back(w);
    }
}

// ---------------------------------------------------------------- helpers

void NpcBehaviour::WarnOnce(uint32_t bit, const std::string& what) {
  if (warned_ & bit) return;
  warned_ |= bit;
  engine::LogWarning("NpcBehaviour on '" + gameObject().name() + "': " + what);
}

// Falls back to this object when the core has no separate body, so callers get a usable object
// without a null check.
engine::GameObject* NpcBehaviour::Body() const {
  HumanoidCore* core = humanoidCore.Get();
  engine::GameObject* b = core ? core->body() : nullptr;
  return b ? b : &gameObject();
}

Vec3 NpcBehaviour::BodyPosition() const {
  return Body()->transform().position();
}

// A negative or non-finite frame time becomes 0, so the timers that add it cannot run backwards or
// turn into NaN.
float NpcBehaviour::Dt() const {
  const float dt = world().time().deltaTime;
  return std::isfinite(dt) && dt > 0 ? dt : 0.0f;
}

// The remembered path goes too. After this call a failed SetAgentDestination has nothing to fall
// back on and the NPC is left without a path.
void NpcBehaviour::ClearPath() {
  currentCorner = 0;
  navMeshPath.reset();
  lastCorrectPath.reset();
}

// Clears only the request to move. A path that is still set would start the walk again in the next
// frame, so callers that want the NPC to stand clear the path as well.
void NpcBehaviour::StopMoving() {
  if (HumanoidCore* core = humanoidCore.Get()) {
    core->moveAxis = Vec3::Zero();
    core->yAxis = 0;
  }
}

bool NpcBehaviour::CanFight() const {
  HumanoidCore* core = humanoidCore.Get();
  return !(core && core->isSwimming && core->isClimbing);
}

// ---------------------------------------------------------------- paths

void NpcBehaviour::SetNavMeshPath(const engine::NavMeshPath& path) {
  navMeshPath = path;
  // Kept as the fallback for a later query that fails.
  lastCorrectPath = path;
  currentCorner = 0;
}

void NpcBehaviour::SetAgentDestination(std::optional<Vec3> destination, bool useLastCorrectPath) {
  // No destination leaves the present path untouched; NextWaypoint returns this when the NPC
  // should stand.
  if (!destination) return;
  // The NPC's own obstacle is switched off before the query so that it cannot block the start of
  // its own path. The walking code switches it on again.
  if (engine::NavMeshObstacle* o = navMeshObstacle.Get()) o->SetEnabled(false);
  engine::NavigationWorld* nav = engine::NavigationWorld::Of(world());
  engine::NavMeshPath path;
  bool found = false;
  if (!nav) {
    WarnOnce(kNoNavigation, "the world has no navigation; the NPC stands");
  } else if (destination->IsFinite()) {
    // Any status but Invalid is accepted, so a path that is not Complete is walked as well.
    // IsPathPossible is stricter.
    found = nav->CalculatePath(BodyPosition(), *destination, NavMeshAreaMask, path) !=
            engine::NavPathStatus::Invalid;
  }
  if (found) {
    SetNavMeshPath(path);
  } else if (useLastCorrectPath) {
    // The last good path is walked again from its first corner. Without useLastCorrectPath a
    // failed query leaves path and corner as they were.
    navMeshPath = lastCorrectPath;
    currentCorner = 0;
  }
}

// Runs a whole path query and throws the path away, so NextWaypoint pays for one query per free
// waypoint.
bool NpcBehaviour::IsPathPossible(const Vec3& p) const {
  engine::NavigationWorld* nav = engine::NavigationWorld::Of(world());
  if (!nav || !p.IsFinite()) return false;
  engine::NavMeshPath path;
  return nav->CalculatePath(BodyPosition(), p, NavMeshAreaMask, path) ==
         engine::NavPathStatus::Complete;
}

bool NpcBehaviour::AtNavMeshPathEnd() const {
  // Having no path is not an arrival; callers ask PathHasCorners as well to tell the two apart.
  if (!PathHasCorners()) return false;
  // A corner index past the last corner (the climb probe and the corner test both advance it)
  // means the path has been walked.
  if (currentCorner >= static_cast<int>(navMeshPath->corners.size())) return true;
  HumanoidCore* core = humanoidCore.Get();
  // A swimmer arrives within 0.5 m instead of 0.2 m. AtNavMeshPathCorner uses the same reach, so
  // the last corner and the path's end are reached together.
  const float reach = core && core->isSwimming ? 0.5f : 0.2f;
  return Distance(BodyPosition(), navMeshPath->corners.back()) <= reach;
}

bool NpcBehaviour::AtNavMeshPathCorner() const {
  // An index outside the path is not a corner, which keeps the element access below in range.
  if (!PathHasCorners() || currentCorner < 0 ||
      currentCorner >= static_cast<int>(navMeshPath->corners.size()))
    return false;
  HumanoidCore* core = humanoidCore.Get();
  const float reach = core && core->isSwimming ? 0.5f : 0.2f;
  return Distance(BodyPosition(), navMeshPath->corners[static_cast<size_t>(currentCorner)]) <=
         reach;
}

// ---------------------------------------------------------------- route choice

engine::Handle<WaypointGroup> NpcBehaviour::FindClosestWaypoints() {
  std::vector<WaypointsData> groups;
  const Vec3 from = BodyPosition();
  for (WaypointGroup* g : world().FindObjectsOfType<WaypointGroup>()) {
    // A group's own Update may not have run yet when an NPC starts, so a list of the wrong length
    // is rebuilt before it is measured.
    if (g->waypoints.size() != g->transform().childCount()) g->Rebuild();
    WaypointsData d;
    d.waypointGroup = g;
    bool any = false;
    for (const auto& h : g->waypoints) {
      const Waypoint* w = h.Get();
      if (!w) continue;
      const float dist = Distance(from, w->transform().position());
      if (!any || dist < d.closestDistance || d.closestDistance == 0) d.closestDistance = dist;
      any = true;
    }
    // A route without waypoints is never the closest one.
    if (!any) d.closestDistance = std::numeric_limits<float>::infinity();
    groups.push_back(d);
  }
  // The sort is stable, so of two equally close routes the one found first wins.
  std::stable_sort(groups.begin(), groups.end(),
                   [](const WaypointsData& a, const WaypointsData& b) {
                     return a.closestDistance < b.closestDistance;
                   });
  if (groups.empty()) return {};
  // When no route has a live waypoint this still returns one of them; NextWaypoint then warns that
  // it is empty.
  return groups.front().waypointGroup;
}

// Picks and claims a waypoint and returns its position, or nothing when the NPC should stand. On a
// route with several points a call releases the old claim and moves on, so use WalkGoal to ask for
// the present goal.
std::optional<Vec3> NpcBehaviour::NextWaypoint() {
  WaypointGroup* route = waypointAi.waypoints.Get();
  if (!route) {
    WarnOnce(kNoRoute, "no waypoint route; the NPC stands");
    return std::nullopt;
  }
  ClearWarning(kNoRoute);
  std::vector<Waypoint*> live;
  for (const auto& h : route->waypoints)
    if (Waypoint* w = h.Get()) live.push_back(w);
  if (live.empty()) {
    WarnOnce(kEmptyRoute,
             "route '" + route->gameObject().name() + "' has no waypoints; the NPC stands");
    return std::nullopt;
  }
  ClearWarning(kEmptyRoute);
  engine::GameObject& self = gameObject();
  if (live.size() == 1) {
    // One point is no route: walk to it once and stay there.
    WarnOnce(kOnePointRoute, "route '" + route->gameObject().name() +
                                 "' has a single waypoint; the NPC stays at it");
    Waypoint* only = live.front();
    // Another NPC holds the only point, so this one stands and asks again later.
    if (!only->AvailableTo(self)) return std::nullopt;
    // Already claimed, with no path left to walk and less than 1 m away on the ground: returning
    // nothing keeps the NPC from asking for a new path in each frame.
    if (waypointAi.nextWaypoint.Get() == only && (AtNavMeshPathEnd() || !navMeshPath))
      if (Flat(BodyPosition(), only->transform().position()) < 1.0f) return std::nullopt;
    only->isOccupied = true;
    only->occupiedBy = &self;
    waypointAi.nextWaypoint = only;
    return only->transform().position();
  }
  ClearWarning(kOnePointRoute);

  std::vector<Waypoint*> candidates;
  for (Waypoint* w : live)
    if (w->AvailableTo(self) && IsPathPossible(w->transform().position())) candidates.push_back(w);
  if (candidates.empty()) {
    WarnOnce(kNoCandidate, "no free reachable waypoint on route '" + route->gameObject().name() +
                               "'; the NPC stands");
    return std::nullopt;
  }
  ClearWarning(kNoCandidate);
  // The route follows the names compared as text, not the child order, so "P10" comes before "P2".
  std::stable_sort(candidates.begin(), candidates.end(), [](const Waypoint* a, const Waypoint* b) {
    return a->gameObject().name() < b->gameObject().name();
  });
  Waypoint* previous = waypointAi.nextWaypoint.Get();
  size_t index = 0;
  if (previous) {
    // Only its own claim, or one whose holder is gone, is released; another NPC's claim stays.
    // This comes after the candidates are gathered, and its own claim did not exclude the old
    // waypoint there.
    if (previous->occupiedBy.Get() == &self || !previous->occupiedBy) {
      previous->isOccupied = false;
      previous->occupiedBy = nullptr;
    }
    // With candidates A, B and C, coming from B gives index 2, which is C. Coming from C, or from
    // a point no longer among the candidates, leaves index 0, so the route starts over at A.
    auto it = std::find(candidates.begin(), candidates.end(), previous);
    if (it != candidates.end() && it + 1 != candidates.end())
      index = static_cast<size_t>(it - candidates.begin()) + 1;
  }
  Waypoint* next = candidates[index];
  next->isOccupied = true;
  next->occupiedBy = &self;
  waypointAi.nextWaypoint = next;
  return next->transform().position();
}

// ---------------------------------------------------------------- targets

void NpcBehaviour::SetTarget(engine::GameObject* t) {
  // Setting the same target again changes nothing, so repeated calls do not restart the path.
  if (t == target.Get()) return;
  if (!t) {
    LoseTarget("the target was cleared");
    return;
  }
  target = t;
  HumanoidCore* core = humanoidCore.Get();
  // The parents are searched too, so a part of a character can be given as the target.
  targetHumanoid = t->GetComponentInParent<HumanoidCore>();
  if (!targetHumanoid)
    WarnOnce(kNoTargetBody, "target '" + t->name() +
                                "' has no HumanoidCore on itself or a parent; hunted as a point");
  aiType = AITarget::Target;
  if (core) core->isRunning = true;
  // Cleared before the query, so if that fails the NPC cannot fall back on the path of its old
  // goal.
  ClearPath();
  SetAgentDestination(t->transform().position(), true);
}

void NpcBehaviour::LoseTarget(const std::string& why) {
  engine::LogInfo("NpcBehaviour on '" + gameObject().name() + "': " + why + "; back to the route");
  target = nullptr;
  targetHumanoid = nullptr;
  aiType = AITarget::Waypoints;
  wasShooting = wasAttacking = false;
  if (HumanoidCore* core = humanoidCore.Get()) {
    if (core->isAiming) core->SetAim(false);
    core->isRunning = false;
  }
  // The path led to the target; the route starts over from here.
  ClearPath();
  StopMoving();
  ResetStuck();
  // The route goes on after the waypoint last walked to. An NPC that has had no route set stands
  // here with a warning.
  SetAgentDestination(NextWaypoint(), true);
}

void NpcBehaviour::StopWalking() {
  // Idle makes Update skip both modes, so the movement cleared below is not requested again until
  // the mode changes.
  aiType = AITarget::Idle;
  SetAgentDestination(std::nullopt, false);
  StopMoving();
}

// ---------------------------------------------------------------- frame

void NpcBehaviour::Start() {
  if (!humanoidCore) humanoidCore = GetComponent<HumanoidCore>();
  if (!humanoidHealth) humanoidHealth = GetComponent<Player::HumanoidHealth>();
  HumanoidCore* core = humanoidCore.Get();
  if (!core) {
    WarnOnce(kNoCore, "no HumanoidCore on the object; the walker does nothing");
    return;
  }
  if (engine::GameObject* b = core->body())
    if (!navMeshObstacle) navMeshObstacle = b->GetComponent<engine::NavMeshObstacle>();
  // Without this the first speed would be measured from a position the body was not at.
  previousPosition = BodyPosition();
  ResetStuck();
  switch (aiType) {
    case AITarget::Waypoints:
      waypointAi.waypoints = FindClosestWaypoints();
      SetAgentDestination(NextWaypoint(), true);
      break;
    case AITarget::Target:
      // A target set before Start gets no path here; the first hunting frame that needs one asks
      // for it.
      if (engine::GameObject* t = target.Get(); t && !targetHumanoid)
        targetHumanoid = t->GetComponentInParent<HumanoidCore>();
      break;
    case AITarget::Idle:
    case AITarget::Fleeing:
      break;
  }
}

void NpcBehaviour::Update() {
  HumanoidCore* core = humanoidCore.Get();
  if (!core) return;
  if (core->humanoidStatus == HumanoidCore::Status::Dead) return;
  const float dt = Dt();
  const Vec3 at = BodyPosition();
  // The distance really covered, not the speed asked for: 0.05 m in 0.02 s gives 2.5 m/s.
  // ProcessNpcPath uses it to notice a body that is blocked.
  curSpeed = dt > 0 ? Distance(at, previousPosition) / dt : 0;
  previousPosition = at;
  // Position and speed are updated before this return, so the frame in which the character gets up
  // does not show as one big jump.
  if (core->ragdollState() != RagdollState::Animated) {
    core->SetStand();
    return;
  }
  switch (aiType) {
    case AITarget::Waypoints:
      WaypointAI();
      break;
    case AITarget::Target:
      HuntTarget();
      break;
    case AITarget::Idle:
    case AITarget::Fleeing:
      break;
  }
}

void NpcBehaviour::WaypointAI() {
  HumanoidCore* core = humanoidCore.Get();
  if (!AtNavMeshPathEnd() && PathHasCorners()) {
    if (engine::NavMeshObstacle* o = navMeshObstacle.Get()) o->SetEnabled(true);
    ProcessNpcPath();
  } else {
    // Reached at the path's end and also without a path, so a standing NPC asks NextWaypoint in
    // each frame until it gets a point.
    if (engine::NavMeshObstacle* o = navMeshObstacle.Get()) o->SetEnabled(false);
    // Nothing to walk until a new path comes; without this the body would keep its last step.
    core->moveAxis = Vec3::Zero();
    ResetStuck();
    SetAgentDestination(NextWaypoint(), true);
  }
  core->yAxis = IsZero(core->moveAxis) ? 0.0f : 1.0f;
}

void NpcBehaviour::HuntTarget() {
  HumanoidCore* core = humanoidCore.Get();
  engine::GameObject* t = target.Get();
  if (!t) {
    LoseTarget("the target is gone");
    return;
  }
  if (HumanoidCore* body = targetHumanoid.Get();
      body && body->humanoidStatus == HumanoidCore::Status::Dead) {
    LoseTarget("the target '" + t->name() + "' is dead");
    return;
  }
  distanceToTarget = Distance(BodyPosition(), t->transform().position());
  // Written as a negated comparison so that a NaN distance also ends the hunt.
  if (!(distanceToTarget < targetingAi.distanceToTrack)) {
    LoseTarget("the target '" + t->name() + "' is out of reach");
    return;
  }
  // The order matters: a weapon is drawn first, shooting is decided next, and melee is tried only
  // when wasShooting is not set.
  ProcessEquipmentMechanics();
  ProcessShootMechanics();
  if (!wasShooting) ProcessMeleeMechanics();

  core->isRunning = true;
  Weapon::WeaponBase* w = core->GetCurrentWeapon();
  if (!IsZero(core->moveAxis) && core->isAiming && !(wasAttacking && wasShooting) &&
      !(w && w->isShooting()))
    core->SetAim(false);

  // Comes last because it stands still for the attack and aim states the steps above may have
  // changed in this frame.
  ProcessHuntMovement();
  core->yAxis = IsZero(core->moveAxis) ? 0.0f : 1.0f;
}

void NpcBehaviour::ProcessEquipmentMechanics() {
  HumanoidCore* core = humanoidCore.Get();
  Player::HumanoidInventory* inventory = core->humanoidInventory.Get();
  if (!inventory || inventory->WeaponCount() == 0 || core->equippedWeapon || !CanFight()) return;
  if (core->isAttacking && core->switchingWeapons) return;
  Weapon::WeaponBase* first = inventory->WeaponAt(0);
  // Only the first slot is considered, and not when it is out of ammunition, since
  // ProcessShootMechanics would put such a weapon away again.
  if (first && !OutOfAmmo(*first)) core->SwitchWeapon(0);
}

void NpcBehaviour::ProcessShootMechanics() {
  HumanoidCore* core = humanoidCore.Get();
  const float lost = targetingAi.wasShootingLostDistance;
  // Two distances keep the NPC from switching back and forth at the edge. With distanceToShoot 10
  // and wasShootingLostDistance 15, it starts below 10 m and goes on until 15 m.
  const float threshold = wasShooting ? lost : targetingAi.distanceToShoot;
  Weapon::WeaponBase* w = core->equippedWeapon ? core->GetCurrentWeapon() : nullptr;
  if (distanceToTarget < threshold && w && CanFight()) {
    core->SetAim(true);
    if (OutOfAmmo(*w)) {
      wasShooting = false;
      core->SetAim(false);
      core->EquipWeaponToggle();  // holstered; the NPC closes in for melee
    } else {
      wasShooting = true;
      core->UseWeapon();
      // The NPC shoots standing. With the path gone, ProcessHuntMovement asks for a fresh one from
      // here once the shooting is over.
      ClearPath();
      StopMoving();
    }
  }
  if (wasShooting && distanceToTarget >= lost) {
    wasShooting = false;
    if (core->isAiming) core->SetAim(false);
  }
}

void NpcBehaviour::ProcessMeleeMechanics() {
  HumanoidCore* core = humanoidCore.Get();
  const float lost = targetingAi.wasAttackingLostDistance;
  const float threshold = wasAttacking ? lost : targetingAi.distanceToMelee;
  // Uses the same two-distance rule as shooting, but only while no weapon is equipped.
  if (distanceToTarget < threshold && !core->equippedWeapon && CanFight()) {
    core->SetAim(true);
    wasAttacking = true;
    core->UseWeapon();
    ClearPath();
    StopMoving();
  }
  if (wasAttacking && distanceToTarget >= lost) {
    wasAttacking = false;
    if (core->isAiming) core->SetAim(false);
  }
}

void NpcBehaviour::ProcessHuntMovement() {
  HumanoidCore* core = humanoidCore.Get();
  Weapon::WeaponBase* w = core->GetCurrentWeapon();
  if (core->isAttacking || (w && w->isShooting()) || core->isClimbing ||
      (core->isAiming && core->equippedWeapon)) {
    core->moveAxis = Vec3::Zero();
    return;
  }
  engine::GameObject* t = target.Get();
  const Vec3 targetAt = t->transform().position();
  const float dt = Dt();
  // Tested before PathHasCorners, which is also true for a path already walked to its end. A true
  // result guarantees corners, so corners.back() below is valid.
  if (AtNavMeshPathEnd()) {
    // The end of a path to where the target was: wait there, and follow once it has moved.
    core->moveAxis = Vec3::Zero();
    targetMovedTime += dt;
    if (targetMovedTime >= targetingAi.checkTargetUpdateEvery) {
      targetMovedTime = 0;
      // A target within 0.5 m of the path's end is close enough, and a new path would lead to
      // almost the same point.
      if (Distance(targetAt, navMeshPath->corners.back()) > 0.5f) {
        SetAgentDestination(targetAt, false);
        targetOldPosition = targetAt;
      }
    }
    return;
  }
  if (PathHasCorners()) {
    targetMovedTime += dt;
    if (targetMovedTime >= targetingAi.checkTargetUpdateEvery) {
      // A target that has moved by no more than 1 mm keeps its path, which saves a query and keeps
      // the corner already reached.
      if (Distance(targetAt, targetOldPosition) > 1e-3f) {
        // If the new query fails the NPC has no path, and the last branch of this method tries
        // again in the next frame.
        ClearPath();
        SetAgentDestination(targetAt, false);
        targetOldPosition = targetAt;
      }
      targetMovedTime = 0;
    }
    if (engine::NavMeshObstacle* o = navMeshObstacle.Get()) o->SetEnabled(true);
    ProcessNpcPath();
  } else {
    if (engine::NavMeshObstacle* o = navMeshObstacle.Get()) o->SetEnabled(false);
    core->moveAxis = Vec3::Zero();
    // Asked in each frame until a path is found; the warning is logged once and may come back
    // after a success.
    SetAgentDestination(targetAt, false);
    if (!PathHasCorners())
      WarnOnce(kNoPathToTarget, "no path to the target '" + t->name() + "'; the NPC waits");
    else
      ClearWarning(kNoPathToTarget);
  }
}

// Names the goal already being walked to without moving on along the route; it turns to
// NextWaypoint only when there is none.
std::optional<Vec3> NpcBehaviour::WalkGoal() {
  if (aiType == AITarget::Target) {
    if (engine::GameObject* t = target.Get()) return t->transform().position();
    return std::nullopt;
  }
  if (Waypoint* w = waypointAi.nextWaypoint.Get()) return w->transform().position();
  WarnOnce(kNoWaypointToRepath, "re-path without a waypoint being walked to; picking the next one");
  return NextWaypoint();
}

// Called where standing still is expected, so that time spent there is not counted as being stuck.
void NpcBehaviour::ResetStuck() {
  stuckAnchor_ = BodyPosition();
  stuckTime_ = 0;
  stuckStage_ = 0;
}

bool NpcBehaviour::CheckStuck(float dt) {
  const Vec3 at = BodyPosition();
  // Progress is measured from a fixed anchor and not from frame to frame, so trembling on the spot
  // does not count. While the player is talking the timer is held at zero.
  if (Flat(at, stuckAnchor_) > kStuckProgress || Player::IsPlayerTalking()) {
    stuckAnchor_ = at;
    stuckTime_ = 0;
    stuckStage_ = 0;
    return false;
  }
  stuckTime_ += dt;
  if (stuckTime_ < kStuckSeconds) return false;
  stuckTime_ = 0;
  // The first timeout asks for a new path to the same goal. If a second passes without progress, a
  // route walker gives the waypoint up, while a hunter keeps asking for new paths to its target.
  if (aiType == AITarget::Waypoints && stuckStage_ > 0) {
    // A fresh path did not help either: this waypoint cannot be reached from here.
    Waypoint* w = waypointAi.nextWaypoint.Get();
    engine::LogWarning("NpcBehaviour on '" + gameObject().name() +
                       "': no progress toward waypoint '" + (w ? w->gameObject().name() : "?") +
                       "'; skipping it");
    stuckStage_ = 0;
    ClearPath();
    SetAgentDestination(NextWaypoint(), true);
  } else {
    ++stuckStage_;
    ClearPath();
    SetAgentDestination(WalkGoal(), true);
  }
  StopMoving();
  // Tells ProcessNpcPath that the path has been replaced, so it must not go on with it in this
  // frame.
  return true;
}

void NpcBehaviour::ProcessNpcPath() {
  if (!navMeshPath) return;
  HumanoidCore* core = humanoidCore.Get();
  const float dt = Dt();
  checkRepathTime += dt;
  if (checkRepathTime >= targetingAi.checkRepathEvery) {
    // The path is planned again at intervals from where the body now stands, so corners start at 0
    // again and changes around the NPC are taken in.
    std::optional<Vec3> goal = WalkGoal();
    ClearPath();
    SetAgentDestination(goal, true);
    checkRepathTime = 0;
    return;
  }
  if (core->isClimbing) {
    // A climb makes little headway on the ground, so without this it would be taken for being
    // stuck.
    ResetStuck();
  } else if (CheckStuck(dt)) {
    return;
  }
  if (!PathHasCorners() || currentCorner >= static_cast<int>(navMeshPath->corners.size())) {
    core->moveAxis = Vec3::Zero();
    return;
  }
  // The body pauses for one frame at each corner and heads for the next in the following one.
  // After the last corner the index equals the corner count, which AtNavMeshPathEnd reads as
  // finished.
  if (AtNavMeshPathCorner()) {
    ++currentCorner;
    core->moveAxis = Vec3::Zero();
    return;
  }
  if (core->isClimbing) {
    core->moveAxis = Vec3::Zero();
    core->yAxis = 0;
    return;
  }
  engine::GameObject* b = Body();
  engine::Transform* turn = Player::Tf(core->transformToRotate);
  if (!turn) turn = &b->transform();
  const Vec3 at = b->transform().position();
  engine::RaycastHit hit;
  // Looks for a top edge ahead: the ray starts 0.55 m in front and 3.1 m up and runs 1 m down, so
  // on an upright body it meets surfaces 2.1 to 3.1 m above its origin.
  const bool probed = engine::Physics(world()).Raycast(
      at + turn->forward() * 0.55f + turn->up() * 3.1f, -b->transform().up(), hit, 1.0f);
  if (probed && hit.collider && hit.collider->CompareTag("Climbable")) {
    const float h = hit.point.y - at.y;
    if (h > 1.0f && h < 15.8f) {
      core->moveAxis = Vec3::Zero();
      core->yAxis = 0;
      // The corner counts as passed. This may carry the index beyond the last corner, so later
      // code has to check it before using it.
      ++currentCorner;
      return;
    }
  }
  // Something is in front and the body has not moved since the last frame, so the way is blocked.
  // A hunter asks for a new path to its target; a route walker goes on to the next waypoint.
  if (!probed && core->SomethingInFront() && curSpeed <= 0) {
    if (engine::NavMeshObstacle* o = navMeshObstacle.Get()) o->SetEnabled(false);
    if (aiType == AITarget::Target) {
      if (engine::GameObject* t = target.Get())
        SetAgentDestination(t->transform().position(), true);
    } else {
      SetAgentDestination(NextWaypoint(), true);
    }
  }
  // Checked again because the branch above may have replaced the path and reset the corner.
  if (!PathHasCorners() || currentCorner >= static_cast<int>(navMeshPath->corners.size())) {
    core->moveAxis = Vec3::Zero();
    return;
  }
  RotateTowards(navMeshPath->corners[static_cast<size_t>(currentCorner)]);
  // The body walks where it faces, not straight at the corner, so it takes a curve while it is
  // still turning.
  core->moveAxis = b->transform().forward();
}

void NpcBehaviour::RotateTowards(const Vec3& p) {
  engine::Transform& t = Body()->transform();
  Vec3 d = p - t.position();
  // A vector this short has no usable direction, so it is made zero and not normalized.
  d = d.Length() <= 1e-5f ? Vec3::Zero() : d.Normalized();
  const Vec3 flat{d.x, 0, d.z};
  if (flat.SqrLength() < 1e-10f) return;  // straight above or below: no heading to turn to
  const engine::Quat goal = engine::Quat::LookRotation(flat);
  // Covers a share of the remaining angle in each frame, so the turn slows down near the goal:
  // with agentRotationSpeed 5 and 0.02 s it is a tenth.
  t.SetRotation(engine::Quat::SlerpUnclamped(t.rotation(), goal, Dt() * agentRotationSpeed));
}

void NpcBehaviour::LateUpdate() {
  HumanoidCore* core = humanoidCore.Get();
  if (!core || core->humanoidStatus == HumanoidCore::Status::Dead) return;
  engine::GameObject* b = Body();
  engine::Transform* turn = Player::Tf(core->transformToRotate);
  if (!turn) turn = &b->transform();
  Player::IKControl* ik = core->ikControl.Get();
  // Used when there is no head object: a point 1.6 m up along the body.
  Vec3 head = b->transform().position() + b->transform().up() * 1.6f;
  if (ik)
    if (engine::GameObject* h = ik->head.Get()) head = h->transform().position();
  engine::GameObject* t = target.Get();
  if (!core->isAiming) {
    // While not aiming, the aim rotation follows the body, so a new aim starts from the present
    // heading.
    core->aimRotationAux = turn->rotation();
    if (ik)
      ik->lookAtPosition =
          head + (t && targetHumanoid ? turn->forward() : b->transform().forward());
    return;
  }
  // Aiming without a target keeps the last aim and gaze.
  if (!t) return;
  const Vec3 targetAt = t->transform().position();
  const Vec3 v = targetAt - turn->position();
  // With the target at the same point there is no direction to look in, so the previous rotation
  // stays.
  if (v.SqrLength() > 1e-10f) core->aimRotationAux = engine::Quat::LookRotation(v);
  // An armed NPC, or one that cannot melee, looks along the line to the target. Otherwise the gaze
  // goes straight ahead of the body by meleeAimOffset.
  if (ik)
    ik->lookAtPosition =
        core->equippedWeapon || !core->playerFeatures.canMeleeAttack
            ? head + v
            : head + b->transform().forward() * core->advancedSettings.meleeAimOffset;
  RotateTowards(targetAt);
}

// ---------------------------------------------------------------- layouts

void RegisterNpcComponentTypes() {
  using engine::ComponentTypes;
  // Layout entries name components by these strings, so changing one breaks the layouts that use
  // it.
  ComponentTypes::Register<NpcBehaviour>("NpcBehaviour");
  ComponentTypes::Register<Waypoint>("Waypoint");
  ComponentTypes::Register<WaypointGroup>("WaypointGroup");
}

}  // namespace Zerezevo_Zezezo::Npc
