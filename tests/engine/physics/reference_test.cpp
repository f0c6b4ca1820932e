// Our step against Bullet stepping the same bodies built by hand: the layer must not change
// what the solver computes.
#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

#include "engine/physics/physics_fixture.h"

namespace physicstest {
namespace {

struct BodyDef {
  bool sphere;
  Vec3 size;  // box size, or (radius, -, -)
  Vec3 at;
  engine::Quat rotation;
  float mass;
};

// A plain Bullet world of the same bodies, set up the way the layer sets up default-material
// colliders (friction whose product is 0.6, no bounce, no damping).
class RawWorld {
 public:
  explicit RawWorld(const std::vector<BodyDef>& defs)
      : dispatcher_(&config_), world_(&dispatcher_, &broadphase_, &solver_, &config_) {
    // Gravity is set before the bodies are added, as Bullet hands it to each dynamic body on
    // adding.
    world_.setGravity(btVector3(0, -9.81f, 0));
    // Bullet multiplies the friction of the two touching bodies, so each gets the root: 0.7746 *
    // 0.7746 = 0.6.
    const float friction = std::sqrt(0.6f);
    // btBoxShape takes half extents. The slab is 1 thick and centred at y = -0.5, which puts its
    // top at y = 0; mass 0 makes it static.
    ground_ = std::make_unique<btBoxShape>(btVector3(20, 0.5f, 20));
    groundBody_ = std::make_unique<btRigidBody>(
        btRigidBody::btRigidBodyConstructionInfo(0, nullptr, ground_.get()));
    groundBody_->setWorldTransform(
        btTransform(btQuaternion::getIdentity(), btVector3(0, -0.5f, 0)));
    groundBody_->setFriction(friction);
    world_.addRigidBody(groundBody_.get());
    for (const BodyDef& s : defs) {
      std::unique_ptr<btCollisionShape> shape;
      if (s.sphere)
        shape = std::make_unique<btSphereShape>(s.size.x);
      else
        shape = std::make_unique<btBoxShape>(btVector3(s.size.x, s.size.y, s.size.z) * 0.5f);
      btVector3 inertia;
      // Without the inertia the body would count as unable to turn, and tilted boxes would slide
      // and land without tumbling.
      shape->calculateLocalInertia(s.mass, inertia);
      auto body = std::make_unique<btRigidBody>(
          btRigidBody::btRigidBodyConstructionInfo(s.mass, nullptr, shape.get(), inertia));
      body->setWorldTransform(
          btTransform(btQuaternion(s.rotation.x, s.rotation.y, s.rotation.z, s.rotation.w),
                      btVector3(s.at.x, s.at.y, s.at.z)));
      body->setFriction(friction);
      // Bodies enter in the order of the list, after the ground. The sequential solver works
      // through contacts one by one, so a different order can change the result.
      world_.addRigidBody(body.get());
      shapes_.push_back(std::move(shape));
      bodies_.push_back(std::move(body));
    }
  }
  // The bodies are destroyed before world_, being declared after it, so they must leave the world
  // first or it would clean up through dangling pointers.
  ~RawWorld() {
    for (auto& b : bodies_)
      world_.removeRigidBody(b.get());
    world_.removeRigidBody(groundBody_.get());
  }
  // Zero substeps makes Bullet advance by exactly dt in one step, with no leftover time and no
  // interpolation.
  void Step(float dt) { world_.stepSimulation(dt, 0, dt); }
  Vec3 Position(size_t i) const {
    const btVector3& p = bodies_[i]->getWorldTransform().getOrigin();
    return {p.x(), p.y(), p.z()};
  }

 private:
  // The order matters: world_ is built from pointers to the four members above it and must be
  // destroyed before them. Shapes come before bodies so that they outlive them.
  btDefaultCollisionConfiguration config_;
  btCollisionDispatcher dispatcher_;
  btDbvtBroadphase broadphase_;
  btSequentialImpulseConstraintSolver solver_;
  btDiscreteDynamicsWorld world_;
  std::unique_ptr<btCollisionShape> ground_;
  std::unique_ptr<btRigidBody> groundBody_;
  std::vector<std::unique_ptr<btCollisionShape>> shapes_;
  std::vector<std::unique_ptr<btRigidBody>> bodies_;
};

TEST_F(PhysicsTest, FallingBodiesMatchRawBullet) {
  const std::vector<BodyDef> defs = {
      {false, {1, 1, 1}, {0, 2, 0}, {}, 1},
      {false, {1, 0.5f, 2}, {0.3f, 4, 0.2f}, engine::Quat::Euler(20, 30, 10), 3},
      {true, {0.4f, 0, 0}, {-0.2f, 6, 0.1f}, {}, 0.5f},
      {true, {0.3f, 0, 0}, {3, 1, -2}, {}, 2},
      {false, {0.5f, 0.5f, 0.5f}, {3.1f, 3, -2}, engine::Quat::Euler(45, 0, 45), 1},
  };
  Ground();
  std::vector<engine::GameObject*> ours;
  for (const BodyDef& s : defs) {
    engine::GameObject* o = world.CreateObject("Body");
    o->transform().SetPositionAndRotation(s.at, s.rotation);
    if (s.sphere)
      o->AddComponent<engine::SphereCollider>()->SetRadius(s.size.x);
    else
      o->AddComponent<engine::BoxCollider>()->SetSize(s.size);
    auto* rb = o->AddComponent<engine::Rigidbody>();
    rb->SetMass(s.mass);
    // The raw bodies have no damping, so any angular drag here would make the two drift apart.
    rb->SetAngularDrag(0);
    ours.push_back(o);
  }
  // The raw bodies start from the pose the transforms hold (rotations stored normalised).
  std::vector<BodyDef> placed = defs;
  for (size_t i = 0; i < defs.size(); ++i)
    placed[i].rotation = ours[i]->transform().rotation();
  RawWorld raw(placed);
  for (int step = 1; step <= 150; ++step) {
    Steps(1);
    raw.Step(kDt);
    // Both worlds advance in lockstep and are compared at steps 25, 50 and so on to 150, by
    // position only. A difference early on grows through later contacts, so the small tolerance
    // also covers what led up to each check.
    if (step % 25 != 0) continue;
    for (size_t i = 0; i < defs.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "body " << i << " step " << step);
      Vec3 a = ours[i]->transform().position(), b = raw.Position(i);
      EXPECT_LT(Distance(a, b), 1e-5f);
    }
  }
}

}  // namespace
}  // namespace physicstest
