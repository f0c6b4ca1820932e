#pragma once
// Physics components: rigid bodies, colliders, their materials and the joints of a ragdoll.
//
// A collider without a Rigidbody on its object or an ancestor is static. The colliders below a
// Rigidbody (down to the next object that has its own Rigidbody) move with it as one compound;
// trigger colliders below it follow it. Setters refuse values that are not finite (or out of
// range) with a warning and keep the old value.
#include <engine/handle.h>
#include <engine/math.h>
#include <engine/object.h>

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace engine {

class PhysicsWorld;
class Rigidbody;
namespace detail {
struct BodyState;
struct ColliderState;
struct JointState;
class PhysicsAccess;
}  // namespace detail

enum class ForceMode {
  Force,           // newtons, over the step; scaled by mass
  Acceleration,    // m/s², over the step; mass ignored
  Impulse,         // newton-seconds, at once; scaled by mass
  VelocityChange,  // m/s, at once; mass ignored
};

/// Axes a body may not move along or turn about, in world axes.
enum class RigidbodyConstraints : uint32_t {
  None = 0,
  FreezePositionX = 1u << 1,
  FreezePositionY = 1u << 2,
  FreezePositionZ = 1u << 3,
  FreezeRotationX = 1u << 4,
  FreezeRotationY = 1u << 5,
  FreezeRotationZ = 1u << 6,
  FreezePosition = (1u << 1) | (1u << 2) | (1u << 3),
  FreezeRotation = (1u << 4) | (1u << 5) | (1u << 6),
  FreezeAll = FreezePosition | FreezeRotation,
};
constexpr RigidbodyConstraints operator|(RigidbodyConstraints a, RigidbodyConstraints b) {
  return static_cast<RigidbodyConstraints>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}
constexpr RigidbodyConstraints operator&(RigidbodyConstraints a, RigidbodyConstraints b) {
  return static_cast<RigidbodyConstraints>(static_cast<uint32_t>(a) & static_cast<uint32_t>(b));
}
constexpr RigidbodyConstraints operator~(RigidbodyConstraints a) {
  return static_cast<RigidbodyConstraints>(~static_cast<uint32_t>(a) & 0x7Eu);
}
constexpr bool HasAny(RigidbodyConstraints set, RigidbodyConstraints bits) {
  return (static_cast<uint32_t>(set) & static_cast<uint32_t>(bits)) != 0;
}

/// How two colliders' friction or bounciness combine; the higher-ranked mode of the two wins
/// (Maximum > Multiply > Minimum > Average).
enum class PhysicMaterialCombine { Average, Minimum, Multiply, Maximum };

struct PhysicMaterial {
  float dynamicFriction = 0.6f;  // [0, inf); the one the solver uses
  float staticFriction = 0.6f;   // [0, inf); kept for game code, the solver has one coefficient
  float bounciness = 0;          // [0, 1]
  PhysicMaterialCombine frictionCombine = PhysicMaterialCombine::Average;
  PhysicMaterialCombine bounceCombine = PhysicMaterialCombine::Average;
  bool operator==(const PhysicMaterial&) const = default;
};

/// An axis-aligned box in world space.
struct Bounds {
  Vec3 center;
  Vec3 extents;  // half the size
  Vec3 min() const { return center - extents; }
  Vec3 max() const { return center + extents; }
  Vec3 size() const { return extents * 2.0f; }
};

class Rigidbody final : public Component {
 public:
  Rigidbody();
  ~Rigidbody() override;

  float mass() const { return mass_; }
  void SetMass(float kg);  // > 0
  float drag() const { return drag_; }
  void SetDrag(float drag);  // >= 0, per second
  float angularDrag() const { return angularDrag_; }
  void SetAngularDrag(float drag);  // >= 0, per second
  bool useGravity() const { return useGravity_; }
  void SetUseGravity(bool on);
  /// A kinematic body is moved by MovePosition / MoveRotation or its transform and pushes
  /// dynamic bodies; forces do not move it.
  bool isKinematic() const { return kinematic_; }
  void SetIsKinematic(bool on);
  RigidbodyConstraints constraints() const { return constraints_; }
  void SetConstraints(RigidbodyConstraints c);
  bool freezeRotation() const;
  void SetFreezeRotation(bool on);

  Vec3 velocity() const;
  void SetVelocity(const Vec3& v);  // m/s; frozen axes stay still
  Vec3 angularVelocity() const;
  void SetAngularVelocity(const Vec3& w);  // rad/s
  /// Velocity of a world point fixed to the body.
  Vec3 GetPointVelocity(const Vec3& worldPoint) const;

  /// Pose of the body's object (its pivot, not its centre of mass).
  Vec3 position() const;
  Quat rotation() const;
  /// Teleports the body and its object at once.
  void SetPosition(const Vec3& p);
  void SetRotation(const Quat& q);
  Vec3 worldCenterOfMass() const;

  void AddForce(const Vec3& force, ForceMode mode = ForceMode::Force);
  /// Force in the body's local axes.
  void AddRelativeForce(const Vec3& force, ForceMode mode = ForceMode::Force);
  void AddTorque(const Vec3& torque, ForceMode mode = ForceMode::Force);
  void AddRelativeTorque(const Vec3& torque, ForceMode mode = ForceMode::Force);
  /// Force applied at a world point; off the centre of mass it also turns the body.
  void AddForceAtPosition(const Vec3& force, const Vec3& worldPoint,
                          ForceMode mode = ForceMode::Force);
  /// Pushes the body away from `centre` (lowered by `upwardsModifier` metres, which lifts the
  /// push), falling off linearly to nothing at `radius`. A radius of 0 applies the full force
  /// at any distance; a negative radius is refused.
  void AddExplosionForce(float force, const Vec3& centre, float radius, float upwardsModifier = 0,
                         ForceMode mode = ForceMode::Force);

  /// Moves to the pose over the next step: a kinematic body sweeps there (pushing what it
  /// meets), a dynamic one is placed there.
  void MovePosition(const Vec3& p);
  void MoveRotation(const Quat& q);

  void Sleep();
  void WakeUp();
  bool IsSleeping() const;

  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class detail::PhysicsAccess;
  void ApplySettings();

  float mass_ = 1;
  float drag_ = 0;
  float angularDrag_ = 0.05f;
  bool useGravity_ = true;
  bool kinematic_ = false;
  RigidbodyConstraints constraints_ = RigidbodyConstraints::None;
  std::unique_ptr<detail::BodyState> state_;
};

/// Base of the collider shapes. Enabling and disabling the component adds and removes it.
class Collider : public Component {
 public:
  ~Collider() override;

  bool isTrigger() const { return trigger_; }
  void SetIsTrigger(bool on);
  /// Offset of the shape in the object's local space.
  Vec3 center() const { return center_; }
  void SetCenter(const Vec3& c);
  const PhysicMaterial& material() const { return material_; }
  void SetMaterial(const PhysicMaterial& m);
  /// The body this collider moves with (as part of it, or as a trigger riding along), or null
  /// when it is static. Known once the collider is in the simulation (after a step or query).
  Rigidbody* attachedRigidbody() const;
  /// World bounds of the shape as last placed in the simulation (zero when not placed).
  Bounds bounds() const;

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 protected:
  Collider();
  /// Called when a shape parameter changes, so the shape is rebuilt before the next use.
  void ShapeChanged();

 private:
  friend class detail::PhysicsAccess;
  bool trigger_ = false;
  Vec3 center_{};
  PhysicMaterial material_{};
  std::unique_ptr<detail::ColliderState> state_;
};

class BoxCollider final : public Collider {
 public:
  Vec3 size() const { return size_; }
  void SetSize(const Vec3& s);  // each axis >= 0, metres before the object's scale

 private:
  Vec3 size_{1, 1, 1};
};

class SphereCollider final : public Collider {
 public:
  float radius() const { return radius_; }
  void SetRadius(float r);  // >= 0

 private:
  float radius_ = 0.5f;
};

class CapsuleCollider final : public Collider {
 public:
  float radius() const { return radius_; }
  void SetRadius(float r);  // >= 0
  /// Total height, caps included; below twice the radius the capsule is a sphere.
  float height() const { return height_; }
  void SetHeight(float h);  // >= 0
  /// Axis of the capsule: 0 = X, 1 = Y, 2 = Z.
  int direction() const { return direction_; }
  void SetDirection(int axis);

 private:
  float radius_ = 0.5f;
  float height_ = 2;
  int direction_ = 1;
};

/// A static triangle mesh (level geometry). It never moves with a dynamic body and cannot be a
/// trigger; the collider keeps its own copy of the arrays.
class MeshCollider final : public Collider {
 public:
  /// Three indices per triangle, each below vertices.size(); bad data is refused with a warning.
  bool SetMesh(std::span<const Vec3> vertices, std::span<const uint32_t> indices);
  const std::vector<Vec3>& vertices() const { return vertices_; }
  const std::vector<uint32_t>& indices() const { return indices_; }

 private:
  std::vector<Vec3> vertices_;
  std::vector<uint32_t> indices_;
};

/// Base of the joints between this object's Rigidbody and a connected one (or the world when
/// none is set). Anchor and axes are in this object's local space, taken when the joint forms.
class Joint : public Component {
 public:
  ~Joint() override;

  Rigidbody* connectedBody() const { return connected_.Get(); }
  void SetConnectedBody(Rigidbody* body);
  Vec3 anchor() const { return anchor_; }
  void SetAnchor(const Vec3& a);
  Vec3 axis() const { return axis_; }
  void SetAxis(const Vec3& a);  // not zero
  /// Whether the two joined bodies still collide with each other (off by default).
  bool enableCollision() const { return enableCollision_; }
  void SetEnableCollision(bool on);
  /// Whether the joint currently holds in the simulation.
  bool IsFormed() const;

  void OnEnable() override;
  void OnDisable() override;

 protected:
  Joint();
  void Changed();       // limits or options: the joint forms again from the same frames
  void FrameChanged();  // anchor or axes: the frames are taken again from the current poses

 private:
  friend class detail::PhysicsAccess;
  Handle<Rigidbody> connected_;
  bool hadConnected_ = false;
  Vec3 anchor_{};
  Vec3 axis_{1, 0, 0};
  bool enableCollision_ = false;
  std::unique_ptr<detail::JointState> state_;
};

/// Turns about `axis` only; with limits, between `minAngle` and `maxAngle` degrees.
class HingeJoint final : public Joint {
 public:
  bool useLimits() const { return useLimits_; }
  void SetUseLimits(bool on);
  float minAngle() const { return minAngle_; }
  float maxAngle() const { return maxAngle_; }
  void SetLimits(float minDegrees, float maxDegrees);  // within [-180, 180], min <= max

 private:
  bool useLimits_ = false;
  float minAngle_ = -90, maxAngle_ = 90;
};

/// A ball joint with a cone limit for the swing and a range for the twist about `axis`
/// (a ragdoll's shoulders, hips and spine). Limits are in degrees.
class CharacterJoint final : public Joint {
 public:
  Vec3 swingAxis() const { return swingAxis_; }
  void SetSwingAxis(const Vec3& a);  // not zero nor along `axis`
  float lowTwistLimit() const { return lowTwist_; }
  float highTwistLimit() const { return highTwist_; }
  void SetTwistLimits(float low, float high);  // within [-180, 180], low <= high
  float swing1Limit() const { return swing1_; }
  float swing2Limit() const { return swing2_; }
  void SetSwingLimits(float swing1, float swing2);  // within [0, 180]

 private:
  Vec3 swingAxis_{0, 1, 0};
  float lowTwist_ = -20, highTwist_ = 70;
  float swing1_ = 40, swing2_ = 40;
};

/// Lets prefabs and scene layouts hold "Rigidbody", "BoxCollider", "SphereCollider",
/// "CapsuleCollider" and "MeshCollider" entries (their keys: physics/src/prefab_types.cpp).
/// Call once at start-up, before any layout is built.
void RegisterPhysicsComponentTypes();

}  // namespace engine
