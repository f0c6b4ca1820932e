/*
 * Play, NextState and Reset drive a climb, and FixedUpdate moves the body between those calls.
 * Play stores the body's pose, works out the first goal and makes the rigid body kinematic. Each
 * physics step then covers a share of the way left to correctPosition. Getting there does not
 * advance anything: the goal changes only when NextState raises state and recomputes it. Passing
 * the last point goes through Reset, which frees the body from geometry before physics takes over
 * again.
 */
#include "humanoid/player/TransformPathMaker.h"

#include <engine/log.h>
#include <engine/world.h>

#include <algorithm>
#include <cmath>

#include "humanoid/player/LayoutRefs.h"

namespace Zerezevo_Zezezo::Player {

using engine::Vec3;

namespace {
float Clamp01(float v) {
  return std::clamp(v, 0.0f, 1.0f);
}
}  // namespace

void TransformPathMaker::WarnOnce(uint32_t bit, const std::string& what) {
  if (warned_ & bit) return;
  warned_ |= bit;
  engine::LogWarning("TransformPathMaker on '" + gameObject().name() + "': " + what);
}

// Both lists must have the right length or neither array changes, so points and rates never come
// from different layouts. Point 1 reads flat entries 3, 4 and 5.
void TransformPathMaker::ApplyFields(const std::vector<float>& flat,
                                     const std::vector<float>& times) {
  if (flat.size() != 3 * kPointCount || times.size() != kPointCount) {
    engine::LogWarning("TransformPathMaker on '" + gameObject().name() +
                       "': points need 3 entries of x, y, z and pointsTime 3 rates; kept as they "
                       "were");
    return;
  }
  for (int i = 0; i < kPointCount; ++i) {
    points[i] = {flat[3 * i], flat[3 * i + 1], flat[3 * i + 2]};
    pointsTime[i] = times[i];
  }
}

void TransformPathMaker::Start() {
  if (!rb) rb = GetComponent<engine::Rigidbody>();
  if (!reference)
    if (engine::GameObject* o =
            FindInWorld(world(), referencePath, "TransformPathMaker", "reference"))
      reference = o;
}

void TransformPathMaker::Play() {
  // A second Play during a climb is ignored; it would otherwise replace the start pose with one
  // taken halfway up.
  if (play) return;
  if (!rb) rb = GetComponent<engine::Rigidbody>();
  frameOrigin_ = transform().position();
  frameRotation_ = transform().rotation();
  startPosition_ = frameOrigin_;
  // A valid state is kept, so a climb may begin at a later point; anything out of range starts at
  // the first.
  if (state < 0 || state >= kPointCount) state = 0;
  CorrectPosition();
  if (engine::Rigidbody* r = rb.Get()) r->SetIsKinematic(true);
  play = true;
}

void TransformPathMaker::NextState() {
  if (state >= kPointCount) return;
  // From state 2 this gives 3, which is kPointCount, so the climb ends instead of reading past the
  // points.
  ++state;
  if (state < kPointCount) {
    CorrectPosition();
    return;
  }
  Reset();
}

void TransformPathMaker::Reset() {
  // The climb animation ends here; a climb that went into a wall or under a ceiling must not
  // leave the body stuck inside it.
  if (play) SettleOnFreeSpot();
  // This follows the settling above, so the body is still kinematic while it is being moved out of
  // geometry.
  if (engine::Rigidbody* r = rb.Get()) r->SetIsKinematic(false);
  play = false;
  state = 0;
}

void TransformPathMaker::CorrectPosition() {
  if (state < 0 || state >= kPointCount) return;
  Vec3 origin = frameOrigin_;
  engine::Quat rotation = frameRotation_;
  if (engine::GameObject* r = reference.Get()) {
    origin = r->transform().position();
    rotation = r->transform().rotation();
  } else {
    WarnOnce(1u << 0, "no reference set; the key points follow the pose the climb started in");
  }
  const Vec3& p = points[static_cast<size_t>(state)];
  // Only the frame's position and heading count, because the height is overwritten below. With an
  // unrotated reference at (10, 4, 5), the point (1, 2, -0.5) gives (11, 2, 4.5).
  Vec3 goal = origin + rotation * Vec3::Right() * p.x + rotation * Vec3::Forward() * p.z;
  goal.y = p.y;
  if (!goal.IsFinite()) {
    WarnOnce(1u << 1, "key point " + std::to_string(state) + " is not finite; staying put");
    goal = transform().position();
  }
  correctPosition = goal;
}

void TransformPathMaker::MoveTo() {
  if (state < 0 || state >= kPointCount) return;
  float dt = world().time().deltaTime;
  if (!std::isfinite(dt)) return;
  const Vec3 at = transform().position();
  // The rate times the step is the share of the remaining distance covered now: a rate of 5 at
  // 0.02 s moves a tenth of it. Capping the share at 1 keeps a high rate or a long step from
  // overshooting.
  transform().SetPosition(at + (correctPosition - at) *
                                   Clamp01(pointsTime[static_cast<size_t>(state)] * dt));
}

void TransformPathMaker::FixedUpdate() {
  if (play) MoveTo();
}

bool TransformPathMaker::IsFree(const Vec3& feet) const {
  float radius = 0.3f, height = 1.8f;
  if (auto* capsule = GetComponent<engine::CapsuleCollider>()) {
    radius = capsule->radius();
    height = std::max(capsule->height(), 2 * radius);
  }
  // Slightly thinner than the capsule and lifted off the floor, so resting on the ledge or
  // brushing a wall is not counted as being inside it.
  const float r = radius * 0.9f;
  // Three spheres stand in for the capsule. With radius 0.3 and height 1.8 they have radius 0.27
  // and sit 0.35, 0.925 and 1.5 above the feet.
  const float lowest = radius + 0.05f, highest = std::max(lowest, height - radius);
  std::vector<engine::Collider*> hits;
  engine::PhysicsWorld& physics = engine::Physics(world());
  for (float y : {lowest, (lowest + highest) * 0.5f, highest}) {
    physics.OverlapSphere(feet + Vec3{0, y, 0}, r, hits, engine::kAllLayers,
                          engine::QueryTriggerInteraction::Ignore);
    for (engine::Collider* c : hits) {
      const engine::Transform& t = c->gameObject().transform();
      if (&c->gameObject() == &gameObject() || t.IsChildOf(transform())) continue;
      return false;
    }
  }
  return true;
}

void TransformPathMaker::SettleOnFreeSpot() {
  const Vec3 end = transform().position();
  if (IsFree(end)) return;
  // Back along the climb toward its start, a little higher at each try, until the capsule fits.
  const Vec3 back = startPosition_;
  for (float t : {0.0f, 0.25f, 0.5f, 0.75f})
    for (float lift : {0.0f, 0.25f, 0.5f}) {
      Vec3 p = Lerp(end, back, t);
      // Each try starts from the higher of the two ends. Ending at height 3 after starting at 1
      // tests 3, 3.25 and 3.5.
      p.y = std::max(end.y, back.y) + lift;
      if (!IsFree(p)) continue;
      engine::LogWarning("TransformPathMaker on '" + gameObject().name() +
                         "': the climb ended inside geometry; moved to the nearest free spot");
      transform().SetPosition(p);
      return;
    }
  engine::LogWarning("TransformPathMaker on '" + gameObject().name() +
                     "': the climb ended inside geometry; back where it started");
  transform().SetPosition(back);
}

}  // namespace Zerezevo_Zezezo::Player
