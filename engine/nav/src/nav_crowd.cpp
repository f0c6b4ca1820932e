// Agents: placement in the crowd, destinations, braking toward the stopping distance, and the
// read-back of positions, velocities and paths into the components and their transforms.
#include <DetourCommon.h>
#include <engine/log.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "nav_internal.h"

namespace engine {
namespace {

// Keeps each NavMeshAgent in step with an agent in a DetourCrowd. A component takes a slot in
// `agents` when enabled, and Place gives that entry a crowd index, which is -1 while the agent is
// not placed. UpdateAgents places what is waiting, follows outside moves, pushes parameters and
// steps the crowd; ReadBack then copies the results into the component and its transform. The
// remaining distance found by one ReadBack sets the braking of the next step. The component's own
// methods look up the world and hand over to Impl, where the slot must be valid before the crowd
// index means anything.
std::string Where(const Vec3& v) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "(%.2f, %.2f, %.2f)", v.x, v.y, v.z);
  return buf;
}

std::string AgentName(const NavMeshAgent& a) {
  return "NavMeshAgent on '" + a.name() + "'";
}

// A move request passes through these states before it settles as valid or failed. ReadBack
// already shows the corridor during them but still reports the path as pending.
bool Pending(unsigned char state) {
  return state == DT_CROWDAGENT_TARGET_REQUESTING ||
         state == DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE ||
         state == DT_CROWDAGENT_TARGET_WAITING_FOR_PATH;
}

// std::clamp and std::max do not filter out NaN, since comparisons with it are false, so float
// settings go through here before they are limited.
float Finite(float v, float fallback) {
  return std::isfinite(v) ? v : fallback;
}

}  // namespace

using Impl = NavigationWorld::Impl;

// ---------------------------------------------------------------- component

void NavMeshAgent::OnEnable() {
  NavigationWorld* n = NavigationWorld::Of(world());
  if (!n) {
    if (!warnedNoNavigation_)
      LogWarning(AgentName(*this) + ": this world has no NavigationWorld; the agent stays put");
    warnedNoNavigation_ = true;
    return;
  }
  // A slot already held is kept, so enabling twice cannot register the component twice.
  if (slot_ < 0) slot_ = n->impl_->AddAgent(*this);
}

void NavMeshAgent::OnDisable() {
  if (NavigationWorld* n = NavigationWorld::Of(world()); n && slot_ >= 0)
    n->impl_->RemoveAgent(*this);
  // Cleared only after RemoveAgent, which finds the entry through slot_.
  slot_ = -1;
  onMesh_ = false;
  hasDestination_ = false;
  pathPending_ = false;
  hasPath_ = false;
  velocity_ = desiredVelocity_ = {};
  remaining_ = std::numeric_limits<float>::infinity();
  path_.Clear();
}

bool NavMeshAgent::SetDestination(const Vec3& target) {
  NavigationWorld* n = NavigationWorld::Of(world());
  if (!n) {
    LogWarning(AgentName(*this) + ": SetDestination without a NavigationWorld");
    return false;
  }
  return n->impl_->SetDestination(*this, target);
}

void NavMeshAgent::ResetPath() {
  if (NavigationWorld* n = NavigationWorld::Of(world())) n->impl_->ResetPath(*this);
  hasDestination_ = false;
  pathPending_ = false;
  hasPath_ = false;
  remaining_ = std::numeric_limits<float>::infinity();
  path_.Clear();
}

bool NavMeshAgent::Warp(const Vec3& position) {
  NavigationWorld* n = NavigationWorld::Of(world());
  if (!n) {
    LogWarning(AgentName(*this) + ": Warp without a NavigationWorld");
    return false;
  }
  return n->impl_->Warp(*this, position);
}

void NavMeshAgent::SetVelocity(const Vec3& v) {
  if (!v.IsFinite()) {
    LogWarning(AgentName(*this) + ": velocity " + Where(v) + " is not finite; ignored");
    return;
  }
  velocity_ = v;
  if (NavigationWorld* n = NavigationWorld::Of(world())) n->impl_->SetVelocity(*this, v);
}

float NavMeshAgent::remainingDistance() const {
  // Until the request settles, the straight line to the destination stands in for the path length.
  // Without a path remaining_ is infinity, so a test such as remainingDistance() < 1 does not pass
  // for an agent with nowhere to go.
  if (pathPending_ && hasDestination_) return Distance(position_, destination_);
  return remaining_;
}

// ---------------------------------------------------------------- tables

int Impl::AddAgent(NavMeshAgent& a) {
  int slot;
  if (!freeAgents.empty()) {
    slot = freeAgents.back();
    freeAgents.pop_back();
  } else {
    slot = static_cast<int>(agents.size());
    agents.emplace_back();
  }
  // The reference is taken after emplace_back, which may move the whole vector. A reused slot is
  // reset, so no crowd index or warning count carries over from its former agent.
  AgentEntry& e = agents[static_cast<size_t>(slot)];
  e = AgentEntry{};
  e.agent = &a;
  e.used = true;
  a.position_ = a.transform().position() - Vec3::Up() * a.baseOffset;
  return slot;
}

void Impl::RemoveAgent(NavMeshAgent& a) {
  if (a.slot_ < 0 || static_cast<size_t>(a.slot_) >= agents.size()) return;
  AgentEntry& e = agents[static_cast<size_t>(a.slot_)];
  Unplace(e);
  e = AgentEntry{};
  freeAgents.push_back(a.slot_);
}

void Impl::Unplace(AgentEntry& e) {
  if (crowd && e.crowd >= 0) crowd->removeAgent(e.crowd);
  e.crowd = -1;
}

// Entries keep their slots and components keep hasDestination_, so the next UpdateAgents places
// the agents again and Place repeats their requests.
void Impl::ResetCrowd() {
  for (AgentEntry& e : agents) {
    if (!e.used) continue;
    Unplace(e);
    if (NavMeshAgent* a = e.agent.Get()) a->onMesh_ = false;
  }
}

// Maps an area mask to one of the crowd's filters, claiming a new one on first use. Polygon flags
// are 16 bits wide, so only those bits count: masks 0x10003 and 3 share a filter. Area costs are
// copied when the filter is claimed; a later call with the same mask copies nothing. The crowd
// must exist.
int Impl::FilterType(int areaMask) {
  const int m = areaMask & 0xffff;
  for (int i = 0; i < crowdFilterCount; ++i)
    if (crowdMasks[static_cast<size_t>(i)] == m) return i;
  if (crowdFilterCount == DT_CROWD_MAX_QUERY_FILTER_TYPE) {
    filterFullWarn.Warn(
        "NavMeshAgent: more than 16 different area masks; agents beyond them "
        "use the first mask");
    return 0;
  }
  const int i = crowdFilterCount++;
  crowdMasks[static_cast<size_t>(i)] = m;
  dtQueryFilter* f = crowd->getEditableFilter(i);
  f->setIncludeFlags(static_cast<unsigned short>(m));
  f->setExcludeFlags(0);
  for (int area = 0; area < kNavAreaCount; ++area)
    f->setAreaCost(area, areaCost[static_cast<size_t>(area)]);
  return i;
}

void Impl::FillParams(const NavMeshAgent& a, int filterType, dtCrowdAgentParams& p) const {
  p = dtCrowdAgentParams{};
  p.radius = std::clamp(Finite(a.radius, 0.3f), 0.05f, owner->def_.maxAgentRadius);
  p.height = std::max(Finite(a.height, 1.8f), 0.1f);
  p.maxAcceleration = a.acceleration > 0 ? Finite(a.acceleration, 8.0f) : 8.0f;
  p.maxSpeed = std::max(Finite(a.speed, 0.0f), 0.0f);
  // Both ranges scale with the body: a radius of 0.3 gives 3.6 for neighbours and walls and 9 for
  // path shortcuts.
  p.collisionQueryRange = p.radius * 12;
  p.pathOptimizationRange = p.radius * 30;
  p.separationWeight = 2;
  p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO |
                  DT_CROWD_SEPARATION;
  // Quality 0 leaves obstacle avoidance off; 1 to 3 select the crowd's avoidance settings 0 to 2.
  const int quality = std::clamp(a.avoidanceQuality, 0, 3);
  if (quality > 0) {
    p.updateFlags |= DT_CROWD_OBSTACLE_AVOIDANCE;
    p.obstacleAvoidanceType = static_cast<unsigned char>(quality - 1);
  }
  p.queryFilterType = static_cast<unsigned char>(filterType);
}

// ---------------------------------------------------------------- placement and requests

bool Impl::Place(AgentEntry& e, NavMeshAgent& a) {
  if (!crowd) return false;
  // The crowd works at ground level while the transform sits baseOffset higher: with an offset of
  // 1, a transform at y 3 is looked up at y 2.
  const Vec3 p = a.transform().position() - Vec3::Up() * a.baseOffset;
  // Warns once per stretch off the mesh; a successful placement clears warnedPlacement, so an
  // agent that loses the ground later warns again.
  auto notOnMesh = [&] {
    if (!e.warnedPlacement)
      LogWarning(AgentName(a) + " at " + Where(p) + " is not on the navmesh; it waits until it is");
    e.warnedPlacement = true;
    a.onMesh_ = false;
    return false;
  };
  if (!p.IsFinite()) return notOnMesh();
  const int type = FilterType(a.areaMask);
  float ext[3], pt[3];
  detail::ToRc(owner->def_.pathEndExtents, ext);
  if (!Nearest(p, ext, *crowd->getFilter(type), pt)) return notOnMesh();
  dtCrowdAgentParams prm;
  FillParams(a, type, prm);
  const int idx = crowd->addAgent(pt, &prm);
  // The entry keeps its index at -1, so the next UpdateAgents tries again.
  if (idx < 0) {
    crowdFullWarn.Warn(AgentName(a) + ": the crowd is full (" +
                       std::to_string(owner->def_.maxAgents) + " agents); it waits");
    return false;
  }
  // addAgent runs its own polygon search and can hand out an index even when that finds nothing.
  // The index is given back here, or each retry would use up another crowd agent.
  if (crowd->getAgent(idx)->state == DT_CROWDAGENT_STATE_INVALID) {
    crowd->removeAgent(idx);
    return notOnMesh();
  }
  e.crowd = idx;
  e.warnedPlacement = false;
  // The transform as it stands, not the snapped point, is the reference for spotting outside
  // moves; otherwise the snap itself would look like one.
  e.lastWritten = a.transform().position();
  e.written = true;
  a.onMesh_ = true;
  a.position_ = detail::FromRc(pt);
  // A destination outlives the crowd agent, for instance across ResetCrowd, so it is requested
  // again for the new one.
  if (a.hasDestination_) {
    dtPolyRef ref = Nearest(a.destination_, ext, *crowd->getFilter(type), pt);
    if (ref) crowd->requestMoveTarget(idx, ref, pt);
    a.pathPending_ = ref != 0;
  }
  return true;
}

bool Impl::SetDestination(NavMeshAgent& a, const Vec3& target) {
  if (!target.IsFinite()) {
    LogWarning(AgentName(a) + ": destination " + Where(target) + " is not finite; ignored");
    return false;
  }
  if (!mesh) {
    noMeshWarn.Warn(AgentName(a) + ": SetDestination in a world without a navmesh");
    return false;
  }
  if (a.slot_ < 0) {
    LogWarning(AgentName(a) + ": SetDestination on a disabled agent");
    return false;
  }
  AgentEntry& e = agents[static_cast<size_t>(a.slot_)];
  // An agent still waiting is placed right away, so a destination can be set before the first
  // update.
  if (e.crowd < 0 && !Place(e, a)) return false;
  const dtCrowdAgent* ag = crowd->getAgent(e.crowd);
  float ext[3], pt[3];
  detail::ToRc(owner->def_.pathEndExtents, ext);
  dtPolyRef ref = Nearest(target, ext, *crowd->getFilter(ag->params.queryFilterType), pt);
  if (!ref) {
    e.destinationWarn.Warn(AgentName(a) + ": destination " + Where(target) +
                           " is not on the navmesh");
    return false;
  }
  // The same destination again (a chase that asks every frame) keeps the path it has.
  const bool tracking = ag->targetState == DT_CROWDAGENT_TARGET_VALID || Pending(ag->targetState);
  // The limit is a squared distance, so points within 1 mm count as the same. A repeated request
  // would put the agent back to pending each time.
  if (tracking && a.hasDestination_ && dtVdistSqr(ag->targetPos, pt) < 1e-6f) return true;
  if (!crowd->requestMoveTarget(e.crowd, ref, pt)) {
    LogWarning(AgentName(a) + ": the crowd refused the destination " + Where(target));
    return false;
  }
  // The snapped point is stored, not the caller's target, so distances and later replans start
  // from a place on the mesh.
  a.destination_ = detail::FromRc(pt);
  a.hasDestination_ = true;
  a.pathPending_ = true;
  return true;
}

void Impl::ResetPath(NavMeshAgent& a) {
  if (a.slot_ < 0 || !crowd) return;
  AgentEntry& e = agents[static_cast<size_t>(a.slot_)];
  if (e.crowd >= 0) crowd->resetMoveTarget(e.crowd);
}

bool Impl::Warp(NavMeshAgent& a, const Vec3& position) {
  if (!position.IsFinite()) {
    LogWarning(AgentName(a) + ": Warp to " + Where(position) + " is not finite; ignored");
    return false;
  }
  if (!mesh) {
    noMeshWarn.Warn(AgentName(a) + ": Warp in a world without a navmesh");
    return false;
  }
  if (a.slot_ < 0) {
    LogWarning(AgentName(a) + ": Warp on a disabled agent");
    return false;
  }
  float ext[3], pt[3];
  detail::ToRc(owner->def_.pathEndExtents, ext);
  // Checked before anything changes, so a target off the mesh leaves the agent and its path as
  // they were.
  if (!Nearest(position, ext, Filter(a.areaMask), pt)) {
    LogWarning(AgentName(a) + ": Warp target " + Where(position) + " is not on the navmesh");
    return false;
  }
  AgentEntry& e = agents[static_cast<size_t>(a.slot_)];
  Unplace(e);
  // Must be cleared before Place, which would otherwise request the old destination from the new
  // spot.
  a.hasDestination_ = false;
  a.pathPending_ = false;
  a.hasPath_ = false;
  a.remaining_ = std::numeric_limits<float>::infinity();
  a.path_.Clear();
  a.velocity_ = a.desiredVelocity_ = {};
  // Place reads its start point from the transform, so the transform has to move first.
  a.transform().SetPosition(detail::FromRc(pt) + Vec3::Up() * a.baseOffset);
  return Place(e, a);
}

void Impl::SetVelocity(NavMeshAgent& a, const Vec3& v) {
  if (a.slot_ < 0 || !crowd) return;
  AgentEntry& e = agents[static_cast<size_t>(a.slot_)];
  if (e.crowd < 0) return;
  dtCrowdAgent* ag = crowd->getEditableAgent(e.crowd);
  // The next crowd update starts from this velocity and steers on from it, so the call is a push
  // and not a held speed.
  detail::ToRc(v, ag->vel);
  detail::ToRc(v, ag->nvel);
}

// ---------------------------------------------------------------- frame step

void Impl::UpdateAgents(float dt) {
  if (!crowd) {
    for (AgentEntry& e : agents)
      if (NavMeshAgent* a = e.used ? e.agent.Get() : nullptr) a->onMesh_ = false;
    return;
  }
  for (size_t i = 0; i < agents.size(); ++i) {
    AgentEntry& e = agents[i];
    if (!e.used) continue;
    NavMeshAgent* a = e.agent.Get();
    if (!a) {  // destroyed without being disabled first
      Unplace(e);
      e = AgentEntry{};
      freeAgents.push_back(static_cast<int>(i));
      continue;
    }
    if (e.crowd < 0 && !Place(e, *a)) continue;
    dtCrowdAgent* ag = crowd->getEditableAgent(e.crowd);
    // Someone else moved the object: the agent follows along the surface, or is placed anew
    // after a jump.
    if (a->updatePosition && e.written) {
      const Vec3 now = a->transform().position();
      // The limit is squared, so differences up to 0.1 mm are not taken for an outside move.
      if ((now - e.lastWritten).SqrLength() > 1e-8f) {
        const Vec3 ground = now - Vec3::Up() * a->baseOffset;
        float p[3];
        detail::ToRc(ground, p);
        if (ground.IsFinite() && dtVdist(p, ag->npos) < 2.0f) {
          // movePosition slides along the polygons and stops at walls, so its result, not p,
          // becomes the agent's position. The corridor survives, and with it the path.
          ag->corridor.movePosition(p, query.get(), crowd->getFilter(ag->params.queryFilterType));
          dtVcopy(ag->npos, ag->corridor.getPos());
        } else {
          Unplace(e);
          if (!Place(e, *a)) continue;
          // The new placement may have another index, so the old pointer may no longer be this
          // agent's.
          ag = crowd->getEditableAgent(e.crowd);
        }
      }
    }
    // Rebuilt on each update, so changed component settings take effect without a setter.
    dtCrowdAgentParams prm;
    FillParams(*a, FilterType(a->areaMask), prm);
    // Braking: the speed that still halts at the stopping distance under this acceleration.
    const float stop = std::max(Finite(a->stoppingDistance, 0.0f), 0.0f);
    if (a->isStopped) {
      prm.maxSpeed = 0;
    } else if (a->hasPath_ && !a->pathPending_ && std::isfinite(a->remaining_)) {
      // remaining_ comes from the last ReadBack. With 5 remaining and a stopping distance of 1,
      // left is 4, and an acceleration of 8 allows sqrt(2 * 8 * 4) = 8; when left is 1 the limit
      // is down to 4.
      const float left = a->remaining_ - stop;
      if (left <= 0) {
        prm.maxSpeed = 0;
      } else if (a->autoBraking) {
        prm.maxSpeed = std::min(prm.maxSpeed, std::sqrt(2 * prm.maxAcceleration * left));
      }
    }
    crowd->updateAgentParameters(e.crowd, &prm);
  }
  // With dt at 0 nothing moves, but the read-back below still runs and picks up requests made
  // meanwhile.
  if (dt > 0) crowd->update(dt, nullptr);
  for (AgentEntry& e : agents) {
    if (!e.used || e.crowd < 0) continue;
    if (NavMeshAgent* a = e.agent.Get()) ReadBack(e, *a, dt);
  }
}

void Impl::ReadBack(AgentEntry& e, NavMeshAgent& a, float dt) {
  const dtCrowdAgent* ag = crowd->getAgent(e.crowd);
  if (!ag || !ag->active || ag->state == DT_CROWDAGENT_STATE_INVALID) {
    // The ground went away under it (a carved tile); it is placed again when it can be.
    Unplace(e);
    a.onMesh_ = false;
    return;
  }
  a.onMesh_ = true;
  a.position_ = detail::FromRc(ag->npos);
  a.velocity_ = detail::FromRc(ag->vel);
  a.desiredVelocity_ = detail::FromRc(ag->dvel);

  const unsigned char state = ag->targetState;
  a.pathPending_ = a.hasDestination_ && Pending(state);
  if (a.hasDestination_ && (state == DT_CROWDAGENT_TARGET_VALID || Pending(state))) {
    const dtPathCorridor& c = ag->corridor;
    int n = 0;
    // The corridor is a list of polygons; this pulls it tight into corner points. The size of
    // straightFlags limits the corner count, so straight must hold three floats for each of its
    // entries.
    query->findStraightPath(c.getPos(), c.getTarget(), c.getPath(), c.getPathCount(),
                            straight.data(), straightFlags.data(), straightRefs.data(), &n,
                            static_cast<int>(straightFlags.size()));
    a.path_.corners.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
      a.path_.corners[static_cast<size_t>(i)] =
          detail::FromRc(&straight[static_cast<size_t>(i) * 3]);
    a.path_.status = ag->partial ? NavPathStatus::Partial : NavPathStatus::Complete;
    a.remaining_ = a.path_.Length();
    a.hasPath_ = true;
  } else {
    if (a.hasDestination_ && state == DT_CROWDAGENT_TARGET_FAILED) {
      e.pathWarn.Warn(AgentName(a) + ": no path to " + Where(a.destination_));
      // Dropping the destination ends the request, so it is not retried and the warning counts
      // once per failure.
      a.hasDestination_ = false;
    }
    a.hasPath_ = false;
    a.path_.Clear();
    a.remaining_ = std::numeric_limits<float>::infinity();
  }

  Transform& t = a.transform();
  if (a.updatePosition) {
    // A still agent leaves its transform untouched, so systems watching its version rest too.
    const Vec3 p = a.position_ + Vec3::Up() * a.baseOffset;
    if ((t.position() - p).SqrLength() > 1e-12f) t.SetPosition(p);
    // Read back instead of copying p, so a position left alone or rounded by the transform does
    // not look like an outside move next time.
    e.lastWritten = t.position();
    e.written = true;
  }
  const Vec3 flat{a.velocity_.x, 0, a.velocity_.z};
  // Vertical speed is left out, and the limit is squared: at 0.01 per second or slower the heading
  // is held, since so small a velocity gives no steady direction.
  if (a.updateRotation && flat.SqrLength() > 1e-4f && dt > 0) {
    const Vec3 f = t.forward();
    const float current = std::atan2(f.x, f.z) * kRad2Deg;
    const float wanted = std::atan2(flat.x, flat.z) * kRad2Deg;
    // std::remainder picks the short way round. From 170 to -170 the difference is -340, which
    // becomes 20; at 120 degrees per second and a dt of 0.05 the step is 6, so the new heading is
    // 176.
    float delta = std::remainder(wanted - current, 360.0f);
    const float step = std::max(Finite(a.angularSpeed, 120.0f), 0.0f) * dt;
    delta = std::clamp(delta, -step, step);
    if (delta != 0) t.SetRotation(Quat::Euler(0, current + delta, 0));
  }
}

// Requests new paths where a corridor or its target uses a polygon that is gone. Detour gives a
// replaced tile new references, so the old ones fail the check even where the ground looks the
// same.
void Impl::ReplanBrokenPaths() {
  if (!crowd) return;
  float ext[3], pt[3];
  detail::ToRc(owner->def_.pathEndExtents, ext);
  for (AgentEntry& e : agents) {
    NavMeshAgent* a = e.used && e.crowd >= 0 ? e.agent.Get() : nullptr;
    if (!a || !a->hasDestination_) continue;
    const dtCrowdAgent* ag = crowd->getAgent(e.crowd);
    const dtPathCorridor& c = ag->corridor;
    bool broken = !mesh->isValidPolyRef(ag->targetRef);
    for (int i = 0; i < c.getPathCount() && !broken; ++i)
      broken = !mesh->isValidPolyRef(c.getPath()[i]);
    if (!broken) continue;
    // The stored position is searched again, because the old target reference may no longer name a
    // polygon.
    dtPolyRef ref =
        Nearest(a->destination_, ext, *crowd->getFilter(ag->params.queryFilterType), pt);
    if (ref) {
      crowd->requestMoveTarget(e.crowd, ref, pt);
      a->pathPending_ = true;
    }
  }
}

}  // namespace engine
