/*
 * Walks a navigation agent along a list of waypoints during the tutorial run, then stops it and
 * turns it toward a chosen object. Start fills the unset references and either begins the walk or,
 * outside the tutorial, swaps two scene objects and leaves Update idle. Update asks for the next
 * waypoint once the agent is within stopDistance, and GotoNextWaypoint sends it on or ends the
 * walk. isreached is true while the walk goes on and false once the end was handled.
 */
#include <engine/log.h>
#include <engine/world.h>

#include <string>

#include "framework/save/SaveData.h"
#include "gameplay/tutorial/Tutorial.h"
#include "gameplay/tutorial/TutorialSupport.h"

using VelmarGames::Pellux::SaveData;

void CutsceneController::Start() {
  engine::World& w = world();
  const LayoutReferences& r = layoutReferences;
  const char* who = "CutsceneController";
  if (waypoints.empty())
    for (const std::string& n : r.waypoints)
      if (engine::GameObject* o = tutorial::FindAnywhere(w, n, who, "waypoints"))
        waypoints.push_back(o);
  tutorial::Resolve(w, LookAfterObejct, r.LookAfterObejct, who, "LookAfterObejct");
  tutorial::Resolve(w, NextObject, r.NextObject, who, "NextObject");
  tutorial::Resolve(w, PreviousObject, r.PreviousObject, who, "PreviousObject");

  if (!SaveData::Instance || !SaveData::Instance->istetorial) {
    // Outside the tutorial the walk never starts; Update then has nothing to do.
    tutorial::Show(NextObject, true);
    tutorial::Show(PreviousObject, false);
    return;
  }
  if (!agent) agent = GetComponent<engine::NavMeshAgent>();
  if (!animator) animator = GetComponent<engine::Animator>();
  if (!agent) {
    engine::LogWarning("CutsceneController on '" + gameObject().name() +
                       "': no navigation agent; the walk does not start");
    return;
  }
  walking_ = true;
  GotoNextWaypoint();
}

void CutsceneController::Update() {
  if (!walking_) return;
  engine::NavMeshAgent* a = agent.Get();
  if (!a) return;  // the agent went away mid-walk
  // While a path is pending, the remaining distance may not yet describe the new destination;
  // without this test one arrival could use up several waypoints.
  if (!a->pathPending() && a->remainingDistance() < stopDistance && !a->isStopped)
    GotoNextWaypoint();
  if (engine::Animator* anim = animator.Get()) anim->SetBool("isWalking", isreached);
}

void CutsceneController::GotoNextWaypoint() {
  if (waypoints.empty()) return;
  engine::NavMeshAgent* a = agent.Get();
  if (!a) return;
  const int n = static_cast<int>(waypoints.size());
  while (isreached && currentWaypointIndex < n &&
         !waypoints[static_cast<size_t>(currentWaypointIndex)]) {
    engine::LogWarning("CutsceneController on '" + gameObject().name() + "': waypoint " +
                       std::to_string(currentWaypointIndex) + " is gone; skipped");
    ++currentWaypointIndex;
  }
  // The index has passed the last waypoint. With three, the first three calls head for 0, 1 and 2,
  // and the fourth, made on arrival at 2, ends the walk.
  if (currentWaypointIndex >= n) {
    if (!isreached) return;  // already standing at the end
    a->isStopped = true;
    a->SetVelocity({});
    a->updateRotation = false;  // the agent would turn it back along its last velocity
    if (engine::Animator* anim = animator.Get()) anim->SetBool("isWalking", false);
    if (auto* rb = GetComponent<engine::Rigidbody>()) rb->SetIsKinematic(true);
    isreached = false;
    if (engine::GameObject* look = LookAfterObejct.Get()) {
      engine::Vec3 at = look->transform().position();
      at.y = transform().position().y;  // turn about the vertical only
      // An object straight above or below gives no horizontal direction to face, so the turn is
      // skipped.
      if ((at - transform().position()).Length() > 1e-4f) transform().LookAt(at);
    }
    return;
  }
  if (!isreached) return;
  engine::GameObject* next = waypoints[static_cast<size_t>(currentWaypointIndex)].Get();
  // Advanced on departure, not on arrival: during a leg the index already names the waypoint after
  // the one being walked to.
  ++currentWaypointIndex;
  a->SetDestination(next->transform().position());
}
