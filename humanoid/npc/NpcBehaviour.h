#pragma once
// The framework's NPC walker. It patrols a route of waypoints, hunts a target when one is set
// (chasing it over the navmesh, drawing and firing a gun or closing in for melee), gets up after
// a knock-down and turns head and weapon toward the target. It moves the body only through the
// core's wanted-movement fields, so the core's speeds, animation and gravity apply as they do to
// the player; paths come from the navmesh as corner lists that the walker steers along itself.
#include <engine/handle.h>
#include <engine/math.h>
#include <engine/nav.h>
#include <engine/object.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "humanoid/core/CombatInterfaces.h"
#include "humanoid/player/HumanoidHealth.h"

namespace Zerezevo_Zezezo::Player {
class HumanoidCore;
}

namespace Zerezevo_Zezezo::Npc {

/// A point of a route; an NPC claims the one it walks to and frees it when it picks the next.
class Waypoint : public engine::Component {
 public:
  bool isOccupied = false;
  engine::Handle<engine::GameObject> occupiedBy;  // the NPC that claimed it

  /// Free, claimed by `npc`, or claimed by an NPC that no longer exists.
  bool AvailableTo(const engine::GameObject& npc) const;
};

/// A route: the waypoints on the object's children.
class WaypointGroup : public engine::Component {
 public:
  std::vector<engine::Handle<Waypoint>> waypoints;
  struct Colour {
    float r = 1, g = 0, b = 1, a = 1;
  } waypointsColor;  // the editor's drawing of the route

  /// Follows the children: a list longer than the children is emptied, a shorter one gets every
  /// child's waypoint appended (a child without one is given one), so it settles in two frames.
  void Update() override;
  /// The list made from the children at once.
  void Rebuild();
  void Start() override { Rebuild(); }
};

class NpcBehaviour : public engine::Component, public INpcTargeting, public INpcWalker {
 public:
  enum class AITarget : int32_t { Idle = 0, Waypoints = 1, Target = 2, Fleeing = 3 };

  struct TargetingAi {
    float distanceToTrack = 50;             // beyond this the target is dropped
    float distanceToShoot = 10;             // start shooting inside this
    float wasShootingLostDistance = 13;     // keep shooting inside this once shooting
    float distanceToMelee = 1.2f;           // start melee inside this
    float wasAttackingLostDistance = 2.2f;  // keep attacking inside this once attacking
    float checkTargetUpdateEvery = 1;       // seconds between checks whether the target moved
    float checkRepathEvery = 5;             // seconds between forced re-paths
    template <class V>
    void Fields(V& v) {
      v("distanceToTrack", distanceToTrack);
      v("distanceToShoot", distanceToShoot);
      v("wasShootingLostDistance", wasShootingLostDistance);
      v("distanceToMelee", distanceToMelee);
      v("wasAttackingLostDistance", wasAttackingLostDistance);
      v("checkTargetUpdateEvery", checkTargetUpdateEvery);
      v("checkRepathEvery", checkRepathEvery);
    }
  };
  struct WaypointAi {
    engine::Handle<Waypoint> nextWaypoint;    // the one being walked to
    engine::Handle<WaypointGroup> waypoints;  // the route
  };
  struct WaypointsData {
    engine::Handle<WaypointGroup> waypointGroup;
    float closestDistance = 0;
  };

  /// Areas 0 (walkable) and 2 (jump).
  static constexpr int NavMeshAreaMask = 5;
  /// Without progress for this long while walking a path the NPC re-paths; as long again and it
  /// gives up on the waypoint.
  static constexpr float kStuckSeconds = 3;
  static constexpr float kStuckProgress = 0.25f;  // metres that count as progress

  engine::Handle<Player::HumanoidCore> humanoidCore;
  engine::Handle<Player::HumanoidHealth> humanoidHealth;
  WaypointAi waypointAi;
  TargetingAi targetingAi;
  AITarget aiType = AITarget::Waypoints;
  float agentRotationSpeed = 5;
  engine::Handle<engine::GameObject> target;
  engine::Handle<Player::HumanoidCore> targetHumanoid;
  engine::Vec3 previousPosition{};
  float curSpeed = 0;
  engine::Vec3 targetOldPosition{};
  float targetMovedTime = 0, checkRepathTime = 0;
  bool wasAttacking = false, wasShooting = false;
  float distanceToTarget = 0;
  std::optional<engine::NavMeshPath> navMeshPath, lastCorrectPath;
  int currentCorner = 0;
  engine::Handle<engine::NavMeshObstacle> navMeshObstacle;

  // INpcTargeting: a gun hit sets the shooter; the NPC's own gun aims at the target.
  void SetTarget(engine::GameObject* t) override;
  engine::GameObject* GetTarget() const override { return target.Get(); }
  // INpcWalker: on death.
  void StopWalking() override;

  void SetNavMeshPath(const engine::NavMeshPath& path);
  /// True unless the body is both swimming and climbing.
  bool CanFight() const;
  void SetAgentDestination(std::optional<engine::Vec3> destination, bool useLastCorrectPath);
  bool IsPathPossible(const engine::Vec3& p) const;
  engine::Handle<WaypointGroup> FindClosestWaypoints();
  std::optional<engine::Vec3> NextWaypoint();

  void WaypointAI();
  void HuntTarget();
  void ProcessEquipmentMechanics();
  void ProcessShootMechanics();
  void ProcessMeleeMechanics();
  void ProcessHuntMovement();
  void ProcessNpcPath();
  bool AtNavMeshPathEnd() const;
  bool AtNavMeshPathCorner() const;
  void RotateTowards(const engine::Vec3& p);

  void Start() override;
  void Update() override;
  void LateUpdate() override;

  template <class V>
  void Fields(V& v) {
    v("aiType", aiType);
    v("agentRotationSpeed", agentRotationSpeed);
    v("targetingAi", targetingAi);
  }

 private:
  engine::GameObject* Body() const;
  engine::Vec3 BodyPosition() const;
  bool PathHasCorners() const { return navMeshPath && !navMeshPath->corners.empty(); }
  void ClearPath();
  /// The route's destination or the target's position, for the mode being walked.
  std::optional<engine::Vec3> WalkGoal();
  /// The target is gone (none, destroyed, dead or out of range): back to the route.
  void LoseTarget(const std::string& why);
  /// No progress for a while: re-path, then give up on the waypoint.
  bool CheckStuck(float dt);
  void ResetStuck();
  float Dt() const;
  void StopMoving();
  void WarnOnce(uint32_t bit, const std::string& what);
  void ClearWarning(uint32_t bit) { warned_ &= ~bit; }

  engine::Vec3 stuckAnchor_{};
  float stuckTime_ = 0;
  int stuckStage_ = 0;
  uint32_t warned_ = 0;
};

/// Makes the walker and the route components available to scene layouts by class name.
void RegisterNpcComponentTypes();

}  // namespace Zerezevo_Zezezo::Npc
