// Collider components and the shapes they build.
#include <algorithm>
#include <cmath>

#include "physics_internal.h"

namespace engine {

using detail::FromBt;
using detail::MakePose;
using detail::StateOf;
using detail::ToBt;

namespace {

// NaN, infinity and negative values all fail here; 0 passes, because BuildShape raises tiny sizes
// to a small minimum. The caller must return on false, which leaves the old value in place.
bool CheckFinite(const Collider& c, const char* what, float v) {
  if (std::isfinite(v) && v >= 0) return true;
  LogWarning(std::string(what) + " of '" + c.name() + "' must be a finite number of 0 or more");
  return false;
}

// A box keeps its collision margin inside the box; small boxes get a smaller margin.
std::unique_ptr<btCollisionShape> MakeBox(const Vec3& half) {
  // A size of 0 on an axis still gives a solid box: each half extent is at least 0.001, so that
  // axis ends up 0.002 thick.
  btVector3 h(std::max(half.x, 1e-3f), std::max(half.y, 1e-3f), std::max(half.z, 1e-3f));
  auto box = std::make_unique<btBoxShape>(h);
  float smallest = std::min({h.x(), h.y(), h.z()});
  // Caps the margin at a fifth of the smallest half extent: 0.1 allows at most 0.02. A margin
  // larger than the box's own half extent would leave no core inside it.
  if (smallest * 0.2f < box->getMargin()) box->setMargin(smallest * 0.2f);
  return box;
}

// Drops the sign of a mirrored scale, since half extents and radii cannot be negative.
Vec3 Abs(const Vec3& v) {
  return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)};
}

}  // namespace

namespace detail {

// Replaces the collider's shape with one made from its current parameters and scale. The old shape
// is released here, so no Bullet object may still use it when this is called.
void BuildShape(Collider& c, const Vec3& rawScale) {
  auto& s = StateOf(c);
  Vec3 scale = Abs(rawScale);
  std::unique_ptr<btCollisionShape> shape;
  if (auto* box = dynamic_cast<BoxCollider*>(&c)) {
    shape = MakeBox(Scale(box->size(), scale) * 0.5f);
  } else if (auto* sphere = dynamic_cast<SphereCollider*>(&c)) {
    // A sphere cannot be stretched, so the largest axis scale counts: radius 0.5 under scale (1,
    // 2, 3) becomes 1.5.
    float k = std::max({scale.x, scale.y, scale.z});
    shape = std::make_unique<btSphereShape>(std::max(sphere->radius() * k, 1e-3f));
  } else if (auto* capsule = dynamic_cast<CapsuleCollider*>(&c)) {
    int axis = capsule->direction();
    float axial = axis == 0 ? scale.x : axis == 1 ? scale.y : scale.z;
    // The radius follows the larger of the two scales across the axis, for the same reason as the
    // sphere.
    float across = axis == 0   ? std::max(scale.y, scale.z)
                   : axis == 1 ? std::max(scale.x, scale.z)
                               : std::max(scale.x, scale.y);
    float r = std::max(capsule->radius() * across, 1e-3f);
    // Bullet's capsule height leaves out the caps, while height() includes them. Height 2 with
    // radius 0.5 gives a straight part of 1; height 0.8 would give -0.2 and is clamped to 0, a
    // plain sphere.
    float straight = std::max(0.0f, capsule->height() * axial - 2 * r);
    if (axis == 0)
      shape = std::make_unique<btCapsuleShapeX>(r, straight);
    else if (axis == 2)
      shape = std::make_unique<btCapsuleShapeZ>(r, straight);
    else
      shape = std::make_unique<btCapsuleShape>(r, straight);
  } else if (auto* mesh = dynamic_cast<MeshCollider*>(&c)) {
    s.meshData.reset();
    if (mesh->indices().size() >= 3) {
      // Bullet reads the collider's own arrays in place; they live as long as the shape.
      auto data = std::make_unique<btTriangleIndexVertexArray>(
          static_cast<int>(mesh->indices().size() / 3),
          reinterpret_cast<int*>(const_cast<uint32_t*>(mesh->indices().data())),
          static_cast<int>(3 * sizeof(uint32_t)), static_cast<int>(mesh->vertices().size()),
          const_cast<btScalar*>(&mesh->vertices().data()->x), static_cast<int>(sizeof(Vec3)));
      auto bvh = std::make_unique<btBvhTriangleMeshShape>(data.get(), true);
      bvh->setLocalScaling(ToBt(scale));
      // The Bullet shape holds only a raw pointer to this array object, so the collider's state
      // must own it for as long as the shape is in use. Moving the unique_ptr does not change the
      // object's address.
      s.meshData = std::move(data);
      shape = std::move(bvh);
    } else {
      LogWarning("MeshCollider '" + c.name() + "' has no triangles; it collides with nothing");
    }
  }
  if (shape) {
    // Leads from a Bullet shape back to the component that built it.
    shape->setUserPointer(&c);
    shape->setUserIndex(kOurTag);
  }
  // May store null, for a mesh without triangles. That still counts as built, so users of the
  // shape have to test for null, as bounds() does.
  s.shape = std::move(shape);
  s.builtScale = rawScale;
  s.shapeDirty = false;
}

// Scale is not part of this pose; BuildShape has already put it into the shape's dimensions.
void ColliderPose(const Collider& c, Vec3& position, Quat& rotation) {
  const Transform& t = c.transform();
  position = t.TransformPoint(c.center());
  rotation = t.rotation();
}

}  // namespace detail

// ---------------------------------------------------------------- Collider

Collider::Collider() : state_(std::make_unique<detail::ColliderState>(*this)) {}

// The derived part is already destroyed at this point, so a dynamic_cast to BoxCollider and the
// like gives null; nothing called from here may rely on the concrete shape type.
Collider::~Collider() {
  // OnDisable has normally taken it out; this covers a collider freed without its lifecycle.
  if (PhysicsWorld* w = state_->world)
    detail::PhysicsAccess::ImplOf(*w).RemoveCollider(*this, false);
}

// Physics() creates the world's simulation if this is the first component to need it.
void Collider::OnEnable() {
  detail::PhysicsAccess::ImplOf(Physics(world())).AddCollider(*this);
}

// A null state_->world means the collider is not in a simulation, so there is nothing to remove.
void Collider::OnDisable() {
  if (PhysicsWorld* w = state_->world) detail::PhysicsAccess::ImplOf(*w).RemoveCollider(*this);
}

// Looks the simulation up through the object's world, not state_->world, because ignored pairs
// outlast disabling and the collider may already have been taken out. FindPhysics does not create
// a simulation just to clean up.
void Collider::OnDestroy() {
  if (state_->ignoreCount == 0) return;
  if (PhysicsWorld* w = FindPhysics(world()))
    detail::PhysicsAccess::ImplOf(*w).ForgetCollider(*this);
}

// Every shape setter ends here. A collider in a simulation is handed to it to be updated;
// otherwise the dirty flag records that the shape must be rebuilt.
void Collider::ShapeChanged() {
  if (PhysicsWorld* w = state_->world)
    detail::PhysicsAccess::ImplOf(*w).ColliderChanged(*this, false);
  else
    state_->shapeDirty = true;
}

// Bypasses ShapeChanged because ColliderChanged needs true here, where a mere shape edit passes
// false.
void Collider::SetIsTrigger(bool on) {
  if (on == trigger_) return;
  if (on && dynamic_cast<MeshCollider*>(this)) {
    LogWarning("MeshCollider '" + name() + "' cannot be a trigger");
    return;
  }
  trigger_ = on;
  if (PhysicsWorld* w = state_->world)
    detail::PhysicsAccess::ImplOf(*w).ColliderChanged(*this, true);
  else
    state_->shapeDirty = true;
}

void Collider::SetCenter(const Vec3& c) {
  if (!c.IsFinite()) {
    LogWarning("Collider '" + name() + "': refused a centre that is not finite");
    return;
  }
  if (c == center_) return;
  center_ = c;
  ShapeChanged();
}

void Collider::SetMaterial(const PhysicMaterial& m) {
  bool ok = std::isfinite(m.dynamicFriction) && m.dynamicFriction >= 0 &&
            std::isfinite(m.staticFriction) && m.staticFriction >= 0 &&
            std::isfinite(m.bounciness) && m.bounciness >= 0 && m.bounciness <= 1;
  if (!ok) {
    LogWarning("Collider '" + name() +
               "': refused a material (frictions must be 0 or more, bounciness within 0..1)");
    return;
  }
  if (m == material_) return;
  material_ = m;
  // Takes the same route as a shape edit although no geometry changed; the equality test above
  // spares that work when nothing differs.
  ShapeChanged();
}

Rigidbody* Collider::attachedRigidbody() const {
  return state_->body;  // the body it is part of, or that it rides along with as a trigger
}

// Uses the collider's own Bullet object when it has one, otherwise the pose of the body whose
// shape it is part of.
Bounds Collider::bounds() const {
  const auto& s = *state_;
  if (!s.shape) return {};
  btTransform pose;
  if (s.object) {
    pose = s.object->getWorldTransform();
  } else if (s.inBodyShape && s.body && StateOf(*s.body).inWorld) {
    const auto& bs = StateOf(*s.body);
    pose = bs.body.getWorldTransform();
    if (bs.compound) {
      // A compound's children are placed relative to the body: with no rotation, a body at x = 5
      // and a child at x = 1 give x = 6. Each match multiplies into the pose, so a shape may
      // appear only once in the compound.
      for (int i = 0; i < bs.compound->getNumChildShapes(); ++i)
        if (bs.compound->getChildShape(i) == s.shape.get())
          pose = pose * bs.compound->getChildTransform(i);
    }
  } else {
    return {};
  }
  // The box is aligned to the world axes, so it grows as a long shape turns. Corners (0, 0, 0) and
  // (2, 4, 6) give centre and extents of (1, 2, 3).
  btVector3 lo, hi;
  s.shape->getAabb(pose, lo, hi);
  return {FromBt((lo + hi) * 0.5f), FromBt((hi - lo) * 0.5f)};
}

// ---------------------------------------------------------------- shapes

void BoxCollider::SetSize(const Vec3& s) {
  if (!s.IsFinite() || s.x < 0 || s.y < 0 || s.z < 0) {
    LogWarning("BoxCollider '" + name() + "': refused a size that is negative or not finite");
    return;
  }
  if (s == size_) return;
  size_ = s;
  ShapeChanged();
}

void SphereCollider::SetRadius(float r) {
  if (!CheckFinite(*this, "SphereCollider radius", r) || r == radius_) return;
  radius_ = r;
  ShapeChanged();
}

void CapsuleCollider::SetRadius(float r) {
  if (!CheckFinite(*this, "CapsuleCollider radius", r) || r == radius_) return;
  radius_ = r;
  ShapeChanged();
}

// A height below twice the radius is accepted and stored as given, so radius and height can be set
// in either order.
void CapsuleCollider::SetHeight(float h) {
  if (!CheckFinite(*this, "CapsuleCollider height", h) || h == height_) return;
  height_ = h;
  ShapeChanged();
}

void CapsuleCollider::SetDirection(int axis) {
  if (axis < 0 || axis > 2) {
    LogWarning("CapsuleCollider '" + name() + "': direction must be 0 (X), 1 (Y) or 2 (Z), not " +
               std::to_string(axis));
    return;
  }
  if (axis == direction_) return;
  direction_ = axis;
  ShapeChanged();
}

// Checks everything before changing anything, so a refused mesh leaves the old one intact. Empty
// spans pass and clear the mesh; BuildShape then makes no shape.
bool MeshCollider::SetMesh(std::span<const Vec3> vertices, std::span<const uint32_t> indices) {
  std::string problem;
  // Only the first problem found is reported. The vertex limit is there because BuildShape passes
  // the count to Bullet as an int.
  if (indices.size() % 3 != 0)
    problem = "the index count is not a multiple of 3";
  else if (vertices.size() > 0x7FFFFFFFu)
    problem = "too many vertices";
  for (size_t i = 0; i < indices.size() && problem.empty(); ++i)
    if (indices[i] >= vertices.size()) problem = "index " + std::to_string(i) + " is out of range";
  // Covers all vertices, including those no triangle uses.
  for (size_t i = 0; i < vertices.size() && problem.empty(); ++i)
    if (!vertices[i].IsFinite()) problem = "vertex " + std::to_string(i) + " is not finite";
  if (!problem.empty()) {
    LogWarning("MeshCollider '" + name() + "': refused the mesh: " + problem);
    return false;
  }
  ShapeChanged();  // out of the simulation before the arrays it reads change
  vertices_.assign(vertices.begin(), vertices.end());
  indices_.assign(indices.begin(), indices.end());
  return true;
}

}  // namespace engine
