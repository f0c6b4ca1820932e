#pragma once
// The walled yard the physics and humanoid benchmarks share: where the bodies start, where they
// walk, the walls, and the raw Bullet side that steps the same upright capsules built directly.
//
// Each body is an upright capsule (radius 0.3, height 1.8, mass 70, rotation frozen) walking
// towards a target in the yard; a body that arrives picks another. The yard is sized so the
// crowd keeps bumping.
#include <btBulletDynamicsCommon.h>
#include <engine/math.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace rawyard {

constexpr float kDt = 0.02f;
constexpr float kRadius = 0.3f;
constexpr float kHeight = 1.8f;
constexpr float kMass = 70;
constexpr int kWarmUpSteps = 50;

struct Yard {
  explicit Yard(float halfSize) : half(halfSize), rng(7) {}
  /// A yard sized for a crowd of n.
  static Yard For(int n) { return Yard(2.0f + std::sqrt(static_cast<float>(n)) * 0.8f); }

  /// Rows one metre apart from the south-west corner.
  engine::Vec3 Start(int i) const {
    int perRow = std::max(1, static_cast<int>(half * 2 - 1));
    float x = -half + 0.5f + static_cast<float>(i % perRow);
    float z = -half + 0.5f + static_cast<float>(i / perRow);
    return {x, 0.01f, z};
  }
  engine::Vec3 NextTarget() {
    std::uniform_real_distribution<float> d(-half + 0.5f, half - 0.5f);
    return {d(rng), 0, d(rng)};
  }
  /// Horizontal unit direction from `at` towards `target`, choosing a new target on arrival.
  engine::Vec3 Heading(const engine::Vec3& at, engine::Vec3& target) {
    engine::Vec3 to{target.x - at.x, 0, target.z - at.z};
    if (to.SqrLength() < 0.25f) {
      target = NextTarget();
      to = {target.x - at.x, 0, target.z - at.z};
    }
    return to.SqrLength() > 1e-8f ? to.Normalized() : engine::Vec3{0, 0, 1};
  }

  struct Box {
    engine::Vec3 centre, size;
  };
  /// The ground and the four walls, two metres high.
  std::array<Box, 5> Boxes() const {
    float h = half;
    return {{{{0, -0.5f, 0}, {h * 2 + 2, 1, h * 2 + 2}},
             {{0, 1, h + 0.5f}, {h * 2 + 2, 2, 1}},
             {{0, 1, -h - 0.5f}, {h * 2 + 2, 2, 1}},
             {{h + 0.5f, 1, 0}, {1, 2, h * 2}},
             {{-h - 0.5f, 1, 0}, {1, 2, h * 2}}}};
  }

  float half;
  std::mt19937 rng;
};

/// The same yard in plain Bullet: the bodies' velocities set directly, one step per call.
class RawYard {
 public:
  RawYard(int n, Yard yard, float walkSpeed)
      : yard_(yard),
        walkSpeed_(walkSpeed),
        dispatcher_(&config_),
        world_(&dispatcher_, &broadphase_, &solver_, &config_),
        capsule_(kRadius, kHeight - 2 * kRadius) {
    world_.setGravity(btVector3(0, -9.81f, 0));
    for (const Yard::Box& b : yard_.Boxes())
      Wall(b.centre, b.size);
    btVector3 inertia;
    capsule_.calculateLocalInertia(kMass, inertia);
    for (int i = 0; i < n; ++i) {
      engine::Vec3 at = yard_.Start(i);
      auto body = std::make_unique<btRigidBody>(
          btRigidBody::btRigidBodyConstructionInfo(kMass, nullptr, &capsule_, inertia));
      body->setWorldTransform(
          btTransform(btQuaternion::getIdentity(), btVector3(at.x, at.y + kHeight / 2, at.z)));
      body->setAngularFactor(btVector3(0, 0, 0));
      body->setFriction(std::sqrt(0.6f));
      world_.addRigidBody(body.get());
      walkers_.push_back(std::move(body));
      targets_.push_back(yard_.NextTarget());
    }
    for (int i = 0; i < kWarmUpSteps; ++i)
      Step();
  }
  RawYard(int n, float walkSpeed) : RawYard(n, Yard::For(n), walkSpeed) {}
  ~RawYard() {
    for (auto& b : walkers_)
      world_.removeRigidBody(b.get());
    for (auto& w : walls_)
      world_.removeRigidBody(w.body.get());
  }
  RawYard(const RawYard&) = delete;
  RawYard& operator=(const RawYard&) = delete;

  void Step() {
    for (size_t i = 0; i < walkers_.size(); ++i) {
      btRigidBody& b = *walkers_[i];
      const btVector3& o = b.getWorldTransform().getOrigin();
      engine::Vec3 v = yard_.Heading({o.x(), o.y() - kHeight / 2, o.z()}, targets_[i]) * walkSpeed_;
      b.setLinearVelocity(btVector3(v.x, b.getLinearVelocity().y(), v.z));
      b.activate(true);
    }
    world_.stepSimulation(kDt, 0, kDt);
  }

 private:
  struct Static {
    std::unique_ptr<btBoxShape> shape;
    std::unique_ptr<btRigidBody> body;
  };
  void Wall(const engine::Vec3& at, const engine::Vec3& size) {
    Static s;
    s.shape = std::make_unique<btBoxShape>(btVector3(size.x, size.y, size.z) * 0.5f);
    s.body = std::make_unique<btRigidBody>(
        btRigidBody::btRigidBodyConstructionInfo(0, nullptr, s.shape.get()));
    s.body->setWorldTransform(
        btTransform(btQuaternion::getIdentity(), btVector3(at.x, at.y, at.z)));
    s.body->setFriction(std::sqrt(0.6f));
    world_.addRigidBody(s.body.get());
    walls_.push_back(std::move(s));
  }

  Yard yard_;
  float walkSpeed_;
  btDefaultCollisionConfiguration config_;
  btCollisionDispatcher dispatcher_;
  btDbvtBroadphase broadphase_;
  btSequentialImpulseConstraintSolver solver_;
  btDiscreteDynamicsWorld world_;
  btCapsuleShape capsule_;
  std::vector<Static> walls_;
  std::vector<std::unique_ptr<btRigidBody>> walkers_;
  std::vector<engine::Vec3> targets_;
};

}  // namespace rawyard
